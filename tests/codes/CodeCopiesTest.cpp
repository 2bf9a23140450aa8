// The copy of a code table from another unit: one transaction, all rows or none, progress
// over the rows, and a kill in the middle leaves the table empty.

#include "codes/BudgetDepts.h"
#include "codes/CodeCopies.h"
#include "codes/Organises.h"
#include "platform/widgets/TreeNode.h"
#include "tests/support/TestHost.h"

#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests copy from unit 2 into unit 1. A new fixture object is made for each test, so messages,
// progress and tool states do not carry over from one to the next.
class CodeCopiesTest : public ::testing::Test
{
protected:
    TestHost host;

    /// Departments 1..n of unit 2, named "部门 i".
    void sourceRows(int n)
    {
        // Both statements number the rows from 1 to n: for n = 3 the recursion starts at 1 and
        // adds 2 and 3, stopping when i < 3 fails. Keep n at 1 or more, since the recursive form
        // yields row 1 even for 0, where generate_series yields none.
        host.db().exec(TestDatabase::usesPostgreSql()
                           ? QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) SELECT 2, i, '部门 ' || i "
                                            "FROM generate_series(1, %1) AS i").arg(n)
                           : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                            "INSERT INTO CFB_DEPT (Inc, Id, Caption) SELECT 2, i, '部门 ' || i FROM n").arg(n));
    }
    std::unique_ptr<TBudgetDept> openDepartments()
    {
        std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
        form->show();
        return form;
    }
    // Makes the database refuse an insert into CFB_DEPT with this caption, in any unit. The source
    // row must therefore get its caption before the trigger exists, or by an UPDATE, which the
    // trigger does not watch. The names are fixed, so call it once per database.
    void refuseCaption(const QString &caption)
    {
        if (TestDatabase::usesPostgreSql()) {
            // PostgreSQL wants the trigger's action in a function; the condition stays in the
            // trigger, so the function can raise unconditionally.
            host.db().exec(QStringLiteral("CREATE FUNCTION refuse_caption() RETURNS trigger LANGUAGE plpgsql AS"
                                          " $$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
            host.db().exec(QStringLiteral("CREATE TRIGGER refuse_caption BEFORE INSERT ON CFB_DEPT FOR EACH ROW"
                                          " WHEN (NEW.Caption = '%1') EXECUTE FUNCTION refuse_caption()").arg(caption));
        } else {
            host.db().exec(QStringLiteral("CREATE TRIGGER refuse_caption BEFORE INSERT ON CFB_DEPT"
                                          " WHEN NEW.Caption = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(caption));
        }
    }
};

} // namespace

TEST_F(CodeCopiesTest, ACopyShowsProgressOverTheRowsAndTheGridReadsThemOnce)
{
    sourceRows(250);
    host.copySourceInc = 2;
    auto form = openDepartments();
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 250);
    // A grid that added the copied rows to a second reading of the table would show 500.
    EXPECT_EQ(form->ADOTable1->recordCount(), 250);
    // The total comes first as a negative number, then a step per hundred rows and one for the
    // last row, then 0 to end the display.
    EXPECT_EQ(host.progress, (QList<int>{-250, 100, 200, 250, 0}));
    EXPECT_TRUE(host.messages.isEmpty());
    // With rows in the table, Open is no longer offered.
    EXPECT_EQ(host.toolState(form.get(), tbOpen), false);
}

TEST_F(CodeCopiesTest, ARefusedRowStopsTheCopyNamesItAndNothingIsCopied)
{
    sourceRows(3);
    host.db().exec(QStringLiteral("UPDATE CFB_DEPT SET Caption = '拒绝' WHERE Inc = 2 AND Id = 2"));
    refuseCaption(QStringLiteral("拒绝"));
    host.copySourceInc = 2;
    auto form = openDepartments();
    form->OpenClick();
    // Row 1 was accepted before row 2 was refused, so a count of 0 shows that it was rolled back.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 0);
    ASSERT_EQ(host.messages.size(), 1);
    // The message gives the row's position, its code and its caption, followed by the database's
    // own reason.
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("复制没有完成，没有复制任何记录：第 2 行编码 2（拒绝）未能保存：")))
        << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("refused"))) << host.messages[0].text.toStdString();
    EXPECT_EQ(host.progress.last(), 0);
    EXPECT_EQ(form->ADOTable1->recordCount(), 0);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true); // Open can run again

    // The cause removed, the same Open copies everything.
    host.db().exec(QStringLiteral("UPDATE CFB_DEPT SET Caption = '部门 2' WHERE Inc = 2 AND Id = 2"));
    // The trigger is still there; it lets row 2 through because the caption no longer matches.
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 3);
}

TEST_F(CodeCopiesTest, AKillDuringTheCopyLeavesTheTableEmpty)
{
    sourceRows(3000);
    QProcess writer;
    // A separate process is needed, as killing it must not take the test down. It gets the source
    // unit 2, the target unit 1 and 1500, half of the 3000 rows.
    writer.start(QStringLiteral(COPY_WRITER_PATH),
                 {host.db().connectionString(), QStringLiteral("CFB_DEPT"), QStringLiteral("2"), QStringLiteral("1"),
                  QStringLiteral("1500")});
    ASSERT_TRUE(writer.waitForStarted());
    // Halfway, inside its transaction, the writer says so and waits; it is killed there.
    while (!writer.canReadLine() && writer.state() == QProcess::Running)
        writer.waitForReadyRead(10000);
    // If the writer ends early, the loop above ends too, and this fails with what it wrote to its
    // error output.
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("copying")) << writer.readAllStandardError().toStdString();
    // A killed process runs no rollback of its own, so undoing the half copy is left to the
    // database.
    writer.kill();
    // The tables are looked at after the process has ended, when it can no longer hold its
    // transaction open.
    writer.waitForFinished();

    if (!TestDatabase::usesPostgreSql())
        EXPECT_EQ(host.db().scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 0);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 2")), 3000);

    // Open runs again, in full.
    host.copySourceInc = 2;
    auto form = openDepartments();
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 3000);
}

TEST_F(CodeCopiesTest, OrganisationsCopiedIntoAUnitWithoutTheirReferencesCopyNothing)
{
    // Unit 2 has its organisations and their reference data; unit 1 has none of either.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (2, 1, '全额拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (2, 1, '教育')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (2, '1.', '1', '.', '财政拨款')"));
    // Comes last because the foreign keys need the mode, department and source of unit 2. For unit
    // 1 the same keys would refuse a copied organisation, as they include Inc.
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) VALUES "
                                  "(2, '1.', '1', '教育局', '.', 1, 1, '1.'), (2, '1.01.', '01', '一中', '1.', 1, 1, '1.')"));
    host.copySourceInc = 2;
    std::unique_ptr<TOrganise> form(CreateUserForm<TOrganise>(nullptr));
    form->show();
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1")), 0);
    ASSERT_EQ(host.messages.size(), 1);
    // Told before the copy starts, with the tables to copy first.
    EXPECT_TRUE(host.messages[0].text.startsWith(
        QStringLiteral("组织机构没有复制：所选核算单位的组织机构用到的“财政供养方式”、“预算归口部门”、“资金来源”在本单位还没有")))
        << host.messages[0].text.toStdString();
    // The refusal leaves the tree with its root alone.
    EXPECT_EQ(form->RootNode->count(), 0);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true);
}

TEST_F(CodeCopiesTest, ALockedDatabaseStopsTheCopyWithAWord)
{
    sourceRows(3);
    host.copySourceInc = 2;
    auto form = openDepartments();
    auto holder = Connection::open(host.db().connectionString());
    holder->beginTransaction();
    // The uncommitted row blocks the copy on both databases: SQLite allows one writer at a time,
    // while PostgreSQL makes an insert of the same key wait. Id 2 must therefore lie within the 1
    // to 3 being copied.
    holder->execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 2, '占用')"));
    form->OpenClick();
    // Takes the holder's own row away, so that the count below speaks for the copy alone.
    holder->rollback();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("数据库正被其他用户使用"))) << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("复制没有完成，没有复制任何记录：")));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 0);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true);
}
