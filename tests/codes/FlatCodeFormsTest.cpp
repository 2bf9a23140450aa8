/*
 * Drives the department and fiscal mode windows the way an operator would and compares the result
 * with the database. GridDriver sends the typing, the forms' command methods stand for the
 * toolbar, and the outcome is read from the dataset's state, the stored rows and what the host
 * recorded: messages, status texts and button states. Typing goes through three stages, the cell's
 * editor, the record and the table, and many tests stop between two of them on purpose. The host's
 * lists grow through a test, so a message count is a running total unless the list was cleared.
 */
#include "codes/BudgetDepts.h"
#include "codes/FiscalFends.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestHost.h"

#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FlatCodeForms : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each has a host of its own. Forms are
    // local to the test body and are destroyed before it.
    TestHost host;

    std::unique_ptr<TBudgetDept> openDepartments()
    {
        std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
        form->show();
        return form;
    }
    // The caption goes into the SQL between plain quotes, so it must not contain an apostrophe.
    // Left out, operators is stored as an empty text and not as NULL.
    void addDepartment(int inc, int id, const QString &caption, const QString &operators = QString())
    {
        host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (%1, %2, '%3', '%4')")
                           .arg(inc).arg(id).arg(caption, operators));
    }
    // Makes department dept a used one. The mode and the source that the organisation names are
    // inserted before it, and the caller has to have added the department already.
    void addOrganisationUsing(int dept)
    {
        host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
        host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '财政拨款')"));
        host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id)"
                                      " VALUES (1, '1.', '1', '一中', '.', 1, %1, '1.')").arg(dept));
    }
    // The toolbar as the form last pushed it: Open, Save, Cancel, Append, Insert, Delete.
    std::vector<bool> toolbar(QObject *form)
    {
        // The order of the buttons here is the order of the expected lists in the test below, so
        // the two must be changed together. A button the form has not reported counts as off.
        std::vector<bool> states;
        for (TUserToolBar button : {tbOpen, tbSave, tbCancel, tbAppend, tbInsert, tbDelete})
            states.push_back(host.toolState(form, button).value_or(false));
        return states;
    }
};

} // namespace

TEST_F(FlatCodeForms, ToolbarFollowsTheSituation)
{
    auto form = openDepartments();
    //                                    Open  Save   Cancel Append Insert Delete
    EXPECT_EQ(toolbar(form.get()), (std::vector<bool>{true, false, false, true, false, false}));

    // Typing into the empty grid starts a new row without Append. Save and Cancel come on, and
    // Open stays on because nothing has been stored for the unit yet.
    GridDriver grid(form->DeptGrid);
    grid.enter(QStringLiteral("Caption"), QStringLiteral("教育"));
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Insert);
    EXPECT_EQ(toolbar(form.get()), (std::vector<bool>{true, true, true, true, false, false}));

    grid.enter(QStringLiteral("Id"), QStringLiteral("1"));
    form->SaveClick();
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);
    // One stored row turns the picture round: Open goes off, since copying is meant for an empty
    // table, and Insert and Delete come on.
    EXPECT_EQ(toolbar(form.get()), (std::vector<bool>{false, false, false, true, true, true}));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1 AND Id = 1")), 1);
}

TEST_F(FlatCodeForms, TypedRowsAreStoredWithTheUnitAndShownInIdOrder)
{
    addDepartment(2, 5, QStringLiteral("别的单位"));
    auto form = openDepartments();
    EXPECT_EQ(form->ADOTable1->recordCount(), 0); // other units' rows stay invisible
    GridDriver grid(form->DeptGrid);
    // Saved as 7 and then 3, so entry order and code order differ; row 0 must show 3 (教育) for the
    // sorting to be proved.
    for (const auto &[id, caption] : {std::pair{"7", "卫生"}, std::pair{"3", "教育"}}) {
        form->AppendClick();
        grid.enter(QStringLiteral("Id"), QString::fromUtf8(id));
        grid.enter(QStringLiteral("Caption"), QString::fromUtf8(caption));
        grid.enter(QStringLiteral("Operators"), QStringLiteral("001,002"));
        form->SaveClick();
    }
    ASSERT_EQ(form->ADOTable1->recordCount(), 2);
    EXPECT_EQ(grid.text(0, QStringLiteral("Caption")), QStringLiteral("教育"));
    EXPECT_EQ(grid.text(1, QStringLiteral("Caption")), QStringLiteral("卫生"));
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 7")), QStringLiteral("001,002"));
}

TEST_F(FlatCodeForms, ARefusedRowSaysWhyOnceAndStaysForCorrection)
{
    // Code 1 is taken beforehand, which is what the first case collides with.
    addDepartment(1, 1, QStringLiteral("教育"));
    struct Case { const char *name; QString id, caption, status; };
    // The texts are compared in full. A caption of 65 characters is one over the limit of 64, two
    // spaces count as empty and so leave no name in brackets, and the NUL case carries the
    // character itself into the message.
    const Case cases[] = {
        {"duplicate code", QStringLiteral("1"), QStringLiteral("重复"),
         QStringLiteral("编码 1（重复）未能保存：与已有的记录重复（编码已存在）。")},
        {"too long", QStringLiteral("2"), QString(65, QChar(u'长')),
         QStringLiteral("编码 2（%1）未能保存：“部门名称”太长，最多 64 个字符。").arg(QString(65, QChar(u'长')))},
        {"empty name", QStringLiteral("3"), QStringLiteral("  "),
         QStringLiteral("编码 3未能保存：“部门名称”不能为空。")},
        {"NUL", QStringLiteral("4"), QStringLiteral("a") + QChar(0),
         QStringLiteral("编码 4（a%1）未能保存：“部门名称”含有数据库不能保存的空字符。").arg(QChar(0))},
    };
    auto form = openDepartments();
    GridDriver grid(form->DeptGrid);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The whole list is compared with a single text below, so it has to start empty for each
        // case; a second report of the same refusal would fail.
        host.statusTexts.clear();
        form->AppendClick();
        grid.enter(QStringLiteral("Id"), k.id);
        // Set on the record and not typed, so that the cell's editor has no part in what happens
        // to the 65 characters or the NUL.
        form->ADOTable1->fieldByName(QStringLiteral("Caption")).setValue(k.caption);
        form->SaveClick();
        EXPECT_EQ(host.statusTexts, QStringList{k.status});
        EXPECT_TRUE(host.messages.isEmpty());
        // Kept as typed; the operator corrects it and it is stored.
        ASSERT_EQ(form->ADOTable1->state(), DataSet::State::Insert);
        EXPECT_EQ(form->ADOTable1->fieldByName(QStringLiteral("Id")).asString(), k.id);
        // Moves to a free code: 1 to 4 become 11 to 14, so no corrected row meets a stored one.
        form->ADOTable1->fieldByName(QStringLiteral("Id")).setValue(k.id.toInt() + 10);
        form->ADOTable1->fieldByName(QStringLiteral("Caption")).setValue(QStringLiteral("改正"));
        form->SaveClick();
        EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);
    }
    // The row added at the start and four corrected ones.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 5);
}

TEST_F(FlatCodeForms, ALockedDatabaseSaysSoInABoxAndKeepsTheRow)
{
    auto form = openDepartments();
    // A second connection plays the other user. It leaves an insert of the same code 9
    // uncommitted, so the form's save runs into it even on a database that locks by row or key and
    // not as a whole.
    auto holder = Connection::open(host.db().connectionString());
    holder->beginTransaction();
    holder->execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 9, '占用')"));
    form->AppendClick();
    GridDriver grid(form->DeptGrid);
    grid.enter(QStringLiteral("Id"), QStringLiteral("9"));
    grid.enter(QStringLiteral("Caption"), QStringLiteral("教育"));
    form->SaveClick();
    // Takes back both the lock and the other row 9; had it been committed, the second save would
    // meet a duplicate code instead of succeeding.
    holder->rollback();
    // A lock is reported in a message box, while the refusals in the test above go to the status
    // text; exactly one of the two may be used.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("编码 9（教育）未能保存：数据库正被其他用户使用（已锁定），请稍后再试。"
                                                    "\n输入的内容仍保留在表格中。"));
    EXPECT_TRUE(host.statusTexts.isEmpty());
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Insert);
    form->SaveClick(); // free again: the same row is stored
    // The caption is part of the condition because it tells the operator's row from the one the
    // other connection had inserted with the same code.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Id = 9 AND Caption = '教育'")), 1);
}

TEST_F(FlatCodeForms, TwoWindowsNeverOverwriteEachOther)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    addDepartment(1, 2, QStringLiteral("卫生"));
    // Both windows are open before either one changes anything, so each holds the original
    // captions.
    auto first = openDepartments();
    auto second = openDepartments();
    GridDriver one(first->DeptGrid), two(second->DeptGrid);
    one.select(0, QStringLiteral("Caption"));
    one.type(QStringLiteral("教育局"));
    one.key(Qt::Key_Return);
    first->SaveClick();
    ASSERT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Id = 1")), QStringLiteral("教育局"));

    // The second window still shows the old name: its save is refused and the row reloaded.
    two.select(0, QStringLiteral("Caption"));
    two.type(QStringLiteral("文教"));
    two.key(Qt::Key_Return);
    second->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    // The message names the row by the caption just typed (文教), although the table holds 教育局.
    EXPECT_EQ(host.messages[0].text, QStringLiteral("编码 1（文教）未能保存：该记录已被其他操作员修改。\n已重新读取该行，请查看后再修改。"));
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Id = 1")), QStringLiteral("教育局"));
    // Unlike a refused new row, this one does not stay in edit state: the typing is dropped and
    // the grid shows what the other window stored.
    EXPECT_EQ(second->ADOTable1->state(), DataSet::State::Browse);
    EXPECT_EQ(two.text(0, QStringLiteral("Caption")), QStringLiteral("教育局"));

    // A row the first window deleted: the second is told and no longer shows it.
    first->ADOTable1->last();
    first->DeleteClick();
    ASSERT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 1);
    // The first window's delete question went to the same host, so it is removed before the second
    // window's message is counted.
    host.messages.clear();
    // Row 1 is code 2, which this window still lists although it is gone from the table; the save
    // is what finds that out.
    two.select(1, QStringLiteral("Caption"));
    two.type(QStringLiteral("医疗"));
    two.key(Qt::Key_Return);
    second->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("该记录已被其他操作员删除")));
    EXPECT_EQ(second->ADOTable1->recordCount(), 1);
}

TEST_F(FlatCodeForms, SavedIdIsReadOnlyButCaptionCanChange)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    auto form = openDepartments();
    DataGrid *dg = form->DeptGrid;
    // The Id column is closed for a stored row, and the keystroke below must not even put the
    // dataset into edit state.
    EXPECT_FALSE(dg->canEdit(dg->columnByFieldName(QStringLiteral("Id"))));
    GridDriver grid(dg);
    grid.select(0, QStringLiteral("Id"));
    grid.type(QStringLiteral("9"));
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);

    grid.select(0, QStringLiteral("Caption"));
    grid.type(QStringLiteral("教育局"));
    grid.key(Qt::Key_Return);
    form->SaveClick();
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Inc = 1 AND Id = 1")), QStringLiteral("教育局"));
}

TEST_F(FlatCodeForms, UsedDepartmentCannotBeDeleted)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    addDepartment(1, 2, QStringLiteral("卫生"));
    addOrganisationUsing(1);
    auto form = openDepartments();

    form->ADOTable1->first();
    form->DeleteClick();
    // The question comes first and the refusal after the OK, so a used row gives two messages.
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.first().text, QStringLiteral("删除当前记录?"));
    EXPECT_EQ(host.messages.last().text, QStringLiteral("记录已被引用!"));
    EXPECT_EQ(form->ADOTable1->recordCount(), 2);

    // The second department is not referenced. Its deletion adds one message, bringing the total
    // from 2 to 3.
    form->ADOTable1->last();
    form->DeleteClick();
    EXPECT_EQ(host.messages.size(), 3); // only the question
    EXPECT_EQ(form->ADOTable1->recordCount(), 1);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 1);
}

TEST_F(FlatCodeForms, DeleteAfterARefusedEditDeletesTheRow)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    addDepartment(1, 2, QStringLiteral("卫生"));
    // The database refuses one caption, as it refuses an over-long entry.
    if (TestDatabase::usesPostgreSql()) {
        // PostgreSQL needs the trigger's action as a function of its own, so it is created before
        // the trigger that names it.
        host.db().exec(QStringLiteral("CREATE FUNCTION refuse_caption() RETURNS trigger LANGUAGE plpgsql AS"
                                      " $$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        host.db().exec(QStringLiteral("CREATE TRIGGER refuse_caption BEFORE UPDATE ON CFB_DEPT FOR EACH ROW"
                                      " WHEN (NEW.Caption = '拒绝') EXECUTE FUNCTION refuse_caption()"));
    } else {
        // The other database takes the action inside the trigger. In both forms only an UPDATE to
        // 拒绝 is refused, so the rows inserted above are not affected.
        host.db().exec(QStringLiteral("CREATE TRIGGER refuse_caption BEFORE UPDATE ON CFB_DEPT"
                                      " WHEN NEW.Caption = '拒绝' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    auto form = openDepartments();
    GridDriver grid(form->DeptGrid);
    // Row 1 is the department with code 2, the one whose removal is checked at the end.
    grid.select(1, QStringLiteral("Caption"));
    grid.type(QStringLiteral("拒绝"));
    DataGrid::commitPendingEdits(form.get()); // as the host does before a command
    ASSERT_EQ(form->ADOTable1->state(), DataSet::State::Edit);

    // The edit cannot be stored, yet the row is to be deleted anyway. The refused change must
    // neither block the command nor cause a second message.
    form->DeleteClick();
    ASSERT_EQ(host.messages.size(), 1); // the question only: the row is not referenced
    EXPECT_EQ(host.messages.first().text, QStringLiteral("删除当前记录?"));
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1 AND Id = 2")), 0);
    EXPECT_EQ(form->ADOTable1->recordCount(), 1);
}

TEST_F(FlatCodeForms, DeletingAUsedRowKeepsItsStoredEdit)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    addOrganisationUsing(1);
    auto form = openDepartments();
    GridDriver grid(form->DeptGrid);
    grid.select(0, QStringLiteral("Operators"));
    grid.type(QStringLiteral("001"));
    // The typed 001 is now in the record but not yet in the table.
    DataGrid::commitPendingEdits(form.get());

    form->DeleteClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.last().text, QStringLiteral("记录已被引用!"));
    // SaveClick is not called in this test, so the value can only have been stored on the way
    // through DeleteClick. The delete is refused afterwards and must not take the edit back.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 1")), QStringLiteral("001"));
}

TEST_F(FlatCodeForms, GridTitlesAndFootersUseTahoma)
{
    auto departments = openDepartments();
    std::unique_ptr<TFiscalFend> modes(CreateUserForm<TFiscalFend>(nullptr));
    // The fiscal mode window is not shown at all, so the fonts have to be in place once the form
    // is created.
    for (DataGrid *grid : {departments->DeptGrid, modes->FendGrid}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        for (const QFont &font : {grid->titleFont(), grid->footerFont()}) {
            EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
            // Qt gives -1 here for a font sized in points, so this also checks that the size was
            // set in pixels.
            EXPECT_EQ(font.pixelSize(), 12);
        }
    }
}

TEST_F(FlatCodeForms, DeleteWhileInsertingOnlyCancels)
{
    addDepartment(1, 1, QStringLiteral("教育"));
    auto form = openDepartments();
    form->InsertClick();
    // The new row was never stored, so the delete amounts to a cancel: department 1 must stay both
    // in the grid and in the table.
    form->DeleteClick();
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);
    EXPECT_EQ(form->ADOTable1->recordCount(), 1);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 1);
}

TEST_F(FlatCodeForms, CopyFromAnotherUnitKeepsItsCodes)
{
    addDepartment(2, 4, QStringLiteral("教育"), QStringLiteral("007"));
    addDepartment(2, 9, QStringLiteral("卫生"));
    // The unit the host will name as the source when the form asks for one.
    host.copySourceInc = 2;
    auto form = openDepartments();
    form->OpenClick();
    ASSERT_EQ(host.copySourceCalls.size(), 1u);
    EXPECT_EQ(host.copySourceCalls[0].table, QStringLiteral("CFB_DEPT"));
    EXPECT_EQ(host.copySourceCalls[0].incField, QStringLiteral("Inc"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 2);
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 4")), QStringLiteral("007"));
    EXPECT_EQ(form->ADOTable1->recordCount(), 2);
    // The copied rows fill the table, so Open is withdrawn, just as after saving a first row by
    // hand.
    EXPECT_EQ(host.toolState(form.get(), tbOpen), false);
    EXPECT_EQ(host.statusTexts, QStringList{QStringLiteral("已从其他核算单位复制 2 条记录。")});

    // A table with rows receives nothing, and nothing is said to be copied.
    host.statusTexts.clear();
    // Gives unit 2 a row that unit 1 lacks. A second copy that wrongly went ahead would then show
    // as a third row.
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (2, 11, '农业')"));
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 2);
    EXPECT_TRUE(host.statusTexts.isEmpty());
}

TEST_F(FlatCodeForms, NoSourcePickedCopiesNothing)
{
    addDepartment(2, 4, QStringLiteral("教育"));
    auto form = openDepartments();
    // No source unit has been set in the host, so the form is told of none. The table stays empty
    // and Open therefore stays available.
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), 0);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true);
}

TEST_F(FlatCodeForms, FiscalModesTypeTheFirstIdAtOnceAndRefuseUsedRows)
{
    std::unique_ptr<TFiscalFend> form(CreateUserForm<TFiscalFend>(nullptr));
    DataGrid *grid = form->FendGrid;
    // With no rows stored the Id column is open from the start, even before the window is shown;
    // it closes once the first row has been saved.
    EXPECT_FALSE(grid->columnByFieldName(QStringLiteral("Id"))->readOnly());
    EXPECT_EQ(grid->columnCount(), 2);

    GridDriver driver(grid);
    form->show();
    driver.enter(QStringLiteral("Id"), QStringLiteral("1"));
    driver.enter(QStringLiteral("Caption"), QStringLiteral("全额拨款"));
    form->SaveClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_FEND"), QStringLiteral("Inc = 1")), 1);
    EXPECT_TRUE(grid->columnByFieldName(QStringLiteral("Id"))->readOnly());

    // The department and the source are there only so that an organisation can be stored; mode 1,
    // which it also names, was typed in through the window above.
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '财政拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id)"
                                  " VALUES (1, '1.', '1', '一中', '.', 1, 1, '1.')"));
    // The row saved above is still the current one, so no locate is needed before the delete.
    form->DeleteClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.last().text, QStringLiteral("记录已被引用!"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_FEND")), 1);
}

TEST_F(FlatCodeForms, AModeAProjectUsesIsNotDeletedThoughNoKeyGuardsIt)
{
    // Code 1 exists in both units on purpose, and the projects below use mode 2 in unit 1 and mode
    // 1 in unit 2.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款'), (1, 2, '差额拨款'), (2, 1, '别的单位')"));
    // A project of unit 1 names mode 2; one of unit 2 names mode 1 of its own unit.
    host.db().exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, Fend_Id) VALUES "
                                  "(1, '1.', '1', '.', '设备购置', 2), (2, '1.', '1', '.', '房屋维修', 1)"));
    std::unique_ptr<TFiscalFend> form(CreateUserForm<TFiscalFend>(nullptr));
    form->show();
    ASSERT_TRUE(form->ADOTable1->locate(QStringLiteral("Id"), 2));
    form->DeleteClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.last().text, QStringLiteral("记录已被引用!"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_FEND"), QStringLiteral("Inc = 1 AND Id = 2")), 1);
    EXPECT_EQ(form->ADOTable1->recordCount(), 2);

    // Mode 1 is named by a project, but by one of unit 2. It has to be deletable in unit 1, which
    // shows that the search for uses compares the unit as well as the code.
    ASSERT_TRUE(form->ADOTable1->locate(QStringLiteral("Id"), 1));
    form->DeleteClick();
    EXPECT_EQ(host.messages.size(), 3); // the question only
    // Mode 2, whose deletion was refused, is the one left.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_FEND"), QStringLiteral("Inc = 1")), 1);
}

TEST_F(FlatCodeForms, ClosingTheWindowAsksAboutTheRowBeingTyped)
{
    auto form = openDepartments();
    GridDriver grid(form->DeptGrid);
    form->AppendClick();
    grid.enter(QStringLiteral("Id"), QStringLiteral("5")); // Tab leads on to the name
    grid.type(QStringLiteral("教育"));                   // still in the cell's editor
    // Makes sure that the name has not left the cell's editor yet; closing has to take account of
    // text at this earliest stage too.
    ASSERT_TRUE(form->DeptGrid->isEditing());
    // Cancel must keep the window open with the row still being typed, so that the second close
    // can ask again and store it.
    host.messageAnswers = {QMessageBox::Cancel};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("保存修改吗?"));
    EXPECT_TRUE(form->isVisible());
    host.messageAnswers = {QMessageBox::Save};
    EXPECT_TRUE(form->close());
    // Neither Return nor SaveClick was used for the name, so answering Save has to carry it from
    // the editor through the record into the table.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Inc = 1 AND Id = 5")), QStringLiteral("教育"));
}
