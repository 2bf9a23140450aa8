/*
 * Opens the code windows for departments, fiscal modes and funding sources under chosen sets of
 * rights and checks that the toolbar, the grid, the commands and the stored rows agree on what is
 * allowed. A test puts the withheld rights into the host, opens a real form, types through
 * GridDriver or calls the command methods, then reads the outcome from the database, the dataset's
 * state and the host's recorded messages. The host is shared by all the runs inside one test, so
 * tables and messages have to be emptied between runs, or one case would be judged by what another
 * left behind.
 */
#include "codes/BudgetDepts.h"
#include "codes/FiscalFends.h"
#include "codes/OriginEdits.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestHost.h"

#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The full set that grantOnly subtracts from, so a right missing here could not be withheld.
// "Origin" is granted by none of the cases below and is therefore denied in each run that goes
// through grantOnly.
const QSet<QString> allRights = {QStringLiteral("Edit"), QStringLiteral("Delete"), QStringLiteral("Admin"),
                                 QStringLiteral("Origin")};

// One set of rights with the outcome expected from it. Rights are not simply added up: "Admin"
// alone allows nothing here, and the operators column opens only when "Edit" is granted with it.
struct RightsCase
{
    const char *name;
    QSet<QString> granted;
    // The edit flag covers typing, Append and Insert. In the flat windows deleteByToolbar also
    // decides Ctrl+Delete, while operators is looked at for CFB_DEPT alone, which has that column.
    bool edit, deleteByToolbar, operators;
};

// What each set of rights may do in a flat code window.
const RightsCase rightsCases[] = {
    {"none", {}, false, false, false},
    {"Edit", {QStringLiteral("Edit")}, true, false, false},
    {"Delete", {QStringLiteral("Delete")}, false, true, false},
    {"EditDelete", {QStringLiteral("Edit"), QStringLiteral("Delete")}, true, true, false},
    {"Admin", {QStringLiteral("Admin")}, false, false, false},
    {"EditAdmin", {QStringLiteral("Edit"), QStringLiteral("Admin")}, true, false, true},
};

class FlatCodeRights : public ::testing::Test
{
protected:
    TestHost host;

    // Works by exclusion, because the host keeps the rights that are denied: granting "Edit"
    // leaves "Delete", "Admin" and "Origin" in deniedRights. The whole set is replaced, so nothing
    // carries over from the case before.
    void grantOnly(const QSet<QString> &granted) { host.deniedRights = allRights - granted; }

    // The caller owns the form, so each run destroys its window on leaving the scope, before the
    // next run changes the tables and the rights.
    template<class Form>
    std::unique_ptr<Form> open()
    {
        std::unique_ptr<Form> form(CreateUserForm<Form>(nullptr));
        form->show();
        return form;
    }
    // Looks for the right's name inside the curly quotes “ ” that a refusal puts round it. The
    // quotes matter: the ordinary delete question also contains 删除, and without them it would pass
    // for a refusal.
    bool anyMessageNames(const QString &right) const
    {
        for (const auto &m : host.messages)
            if (m.text.contains(QStringLiteral("“") + right + QStringLiteral("”")))
                return true;
        return false;
    }
    QString caption(const QString &table, int id)
    {
        return host.db().scalar(QStringLiteral("SELECT Caption FROM %1 WHERE Inc = 1 AND Id = %2").arg(table).arg(id));
    }

    // Rows 1 to 3 in unit 1; then every way to change them, as the operator would try.
    template<class Form>
    void tryEverything(const RightsCase &c, const QString &table, DataGrid *Form::*gridMember)
    {
        // Both %2 marks take the id, so row 2 gets the caption 旧2 and an unchanged caption can be
        // told from a typed 新.
        for (int id : {1, 2, 3})
            host.db().exec(QStringLiteral("INSERT INTO %1 (Inc, Id, Caption) VALUES (1, %2, '旧%2')").arg(table).arg(id));
        // A known starting value makes a refused change visible: the column has to read 001
        // afterwards, not just differ from 9.
        if (table == u"CFB_DEPT")
            host.db().exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = '001' WHERE Inc = 1"));
        // The rights are set before the form is created, so this checks the state a window opens
        // with; changes made while it is open have a test of their own below.
        grantOnly(c.granted);
        auto form = open<Form>();
        DataGrid *grid = (*form).*gridMember;
        GridDriver driver(grid);

        // A button whose state the form has not reported counts as switched off here.
        EXPECT_EQ(host.toolState(form.get(), tbAppend).value_or(false), c.edit);
        EXPECT_EQ(host.toolState(form.get(), tbInsert).value_or(false), c.edit);
        EXPECT_EQ(host.toolState(form.get(), tbDelete).value_or(false), c.deleteByToolbar);
        EXPECT_EQ(grid->isReadOnly(), !c.edit);

        // Typing into a cell.
        driver.select(0, QStringLiteral("Caption"));
        driver.type(QStringLiteral("新"));
        driver.key(Qt::Key_Return);
        EXPECT_EQ(caption(table, 1), c.edit ? QStringLiteral("新") : QStringLiteral("旧1"));

        if (table == u"CFB_DEPT") {
            driver.select(0, QStringLiteral("Operators"));
            driver.type(QStringLiteral("9"));
            driver.key(Qt::Key_Return);
            // Cancelling before the database is read means that a 9 which was typed but not stored
            // does not count as a change.
            form->CancelClick();
            EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 1")),
                      c.operators ? QStringLiteral("9") : QStringLiteral("001"));
        }

        // The Append and Insert commands, as a key or a menu would run them.
        host.messages.clear();
        form->AppendClick();
        EXPECT_EQ(form->ADOTable1->state() == DataSet::State::Insert, c.edit);
        EXPECT_EQ(anyMessageNames(QStringLiteral("编辑")), !c.edit);
        // Leaves insert mode before the next command. Without this the state would still be Insert
        // from Append, and the check after InsertClick would pass whatever that call did.
        form->CancelClick();
        form->InsertClick();
        EXPECT_EQ(form->ADOTable1->state() == DataSet::State::Insert, c.edit);
        form->CancelClick();

        // Ctrl+Delete in the grid on the last row is the Delete command (it asks first; the
        // answer is Ok), refused with the reason without the right.
        host.messages.clear();
        form->ADOTable1->last();
        driver.key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(host.db().count(table, QStringLiteral("Inc = 1 AND Id = 3")), c.deleteByToolbar ? 0 : 1);
        EXPECT_EQ(anyMessageNames(QStringLiteral("删除")), !c.deleteByToolbar);

        // The Delete command on the second row.
        host.messages.clear();
        // The delete before this may have moved the cursor, so row 2 is looked up again. A failed
        // ASSERT leaves this helper only; the loop in the test goes on to the next case.
        ASSERT_TRUE(form->ADOTable1->locate(QStringLiteral("Id"), 2));
        form->DeleteClick();
        EXPECT_EQ(host.db().count(table, QStringLiteral("Inc = 1 AND Id = 2")), c.deleteByToolbar ? 0 : 1);
        EXPECT_EQ(anyMessageNames(QStringLiteral("删除")), !c.deleteByToolbar);
    }

    // The same tries in a tree editor (funding sources): three leaves under the root.
    void tryEverythingInATree(const RightsCase &c)
    {
        // A tree row's Id is its path with a closing point and Item is its own part of it: 2 gives
        // Id '2.', Item '2' and name 旧2, directly under the root '.'.
        for (int id : {1, 2, 3})
            host.db().exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name, IsClass)"
                                          " VALUES (1, '%1.', '%1', '.', '旧%1', 0)").arg(id));
        grantOnly(c.granted);
        auto form = open<TOriginEdit>();
        GridDriver driver(form->ItemGrid);
        const auto name = [&](int id) {
            return host.db().scalar(QStringLiteral("SELECT Name FROM CFB_ORIGIN WHERE Inc = 1 AND Id = '%1.'").arg(id));
        };
        EXPECT_EQ(host.toolState(form.get(), tbAppend).value_or(false), c.edit);
        EXPECT_EQ(host.toolState(form.get(), tbInsert).value_or(false), c.edit);
        EXPECT_EQ(host.toolState(form.get(), tbDelete).value_or(false), c.deleteByToolbar);
        EXPECT_EQ(form->ItemGrid->isReadOnly(), !c.edit);

        driver.select(0, QStringLiteral("Name"));
        driver.type(QStringLiteral("新"));
        driver.key(Qt::Key_Return);
        EXPECT_EQ(name(1), c.edit ? QStringLiteral("新") : QStringLiteral("旧1"));

        host.messages.clear();
        form->AppendClick();
        EXPECT_EQ(form->ItemDataSet->state() == DataSet::State::Insert, c.edit);
        EXPECT_EQ(anyMessageNames(QStringLiteral("编辑")), !c.edit);
        form->CancelClick();
        form->InsertClick();
        EXPECT_EQ(form->ItemDataSet->state() == DataSet::State::Insert, c.edit);
        form->CancelClick();

        // The tree's rows go only through the Delete command, which knows the tree's rules.
        ASSERT_TRUE(form->ItemDataSet->locate(QStringLiteral("Item"), QStringLiteral("3")));
        driver.key(Qt::Key_Delete, Qt::ControlModifier);
        // Unlike in the flat windows the row has to survive for each set of rights, including
        // those with "Delete".
        EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORIGIN"), QStringLiteral("Inc = 1 AND Id = '3.'")), 1);

        // Drops whatever Ctrl+Delete may have reported, so that the check below sees the messages
        // of DeleteClick alone.
        host.messages.clear();
        ASSERT_TRUE(form->ItemDataSet->locate(QStringLiteral("Item"), QStringLiteral("2")));
        form->DeleteClick();
        EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORIGIN"), QStringLiteral("Inc = 1 AND Id = '2.'")), c.deleteByToolbar ? 0 : 1);
        EXPECT_EQ(anyMessageNames(QStringLiteral("删除")), !c.deleteByToolbar);
    }
};

} // namespace

TEST_F(FlatCodeRights, EachSetOfRightsDoesWhatItAllowsAndNoMore)
{
    for (const RightsCase &c : rightsCases) {
        // Six sets of rights in three windows give 18 runs. Each one inserts ids 1 to 3 again,
        // which is why the three tables are emptied first.
        for (const char *window : {"departments", "fiscal modes", "funding sources"}) {
            // The helpers are shared by all runs, so a failure inside them could not be placed
            // without this label, for example "EditAdmin departments".
            SCOPED_TRACE(std::string(c.name) + " " + window);
            host.db().exec(QStringLiteral("DELETE FROM CFB_DEPT"));
            host.db().exec(QStringLiteral("DELETE FROM CFB_FEND"));
            host.db().exec(QStringLiteral("DELETE FROM CFB_ORIGIN"));
            host.messages.clear();
            // One side has to be a std::string so that the text is compared and not two pointers.
            if (window == std::string("departments"))
                tryEverything<TBudgetDept>(c, QStringLiteral("CFB_DEPT"), &TBudgetDept::DeptGrid);
            else if (window == std::string("fiscal modes"))
                tryEverything<TFiscalFend>(c, QStringLiteral("CFB_FEND"), &TFiscalFend::FendGrid);
            else
                tryEverythingInATree(c);
        }
    }
}

TEST_F(FlatCodeRights, CopyFromAnotherUnitNeedsEditAndCopiesOperatorsOnlyWithAdmin)
{
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (2, 4, '教育', '007')"));
    host.copySourceInc = 2;
    // An empty operators value stands for a copied row whose Operators column came over blank.
    // QString treats null and empty as equal, so either form passes.
    const struct { const char *name; QSet<QString> granted; int rows; QString operators; } cases[] = {
        {"none", {}, 0, QString()},
        {"Edit", {QStringLiteral("Edit")}, 1, QString()},
        {"EditAdmin", {QStringLiteral("Edit"), QStringLiteral("Admin")}, 1, QStringLiteral("007")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the receiving unit only; the source row in unit 2 is needed by all three cases.
        // The table has to be empty for unit 1, because Open is offered only then.
        host.db().exec(QStringLiteral("DELETE FROM CFB_DEPT WHERE Inc = 1"));
        host.messages.clear();
        host.copySourceCalls.clear();
        grantOnly(c.granted);
        auto form = open<TBudgetDept>();
        EXPECT_EQ(host.toolState(form.get(), tbOpen).value_or(false), c.rows != 0);
        form->OpenClick();
        EXPECT_EQ(host.copySourceCalls.empty(), c.rows == 0); // no source is asked for without Edit
        EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1")), c.rows);
        EXPECT_EQ(anyMessageNames(QStringLiteral("编辑")), c.rows == 0);
        if (c.rows)
            EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 4")), c.operators);
    }
}

TEST_F(FlatCodeRights, ARightWithdrawnWhileTheWindowIsOpenStopsTheNextChange)
{
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption, Operators) VALUES (1, 1, '教育', '001')"));
    auto form = open<TBudgetDept>();
    GridDriver driver(form->DeptGrid);

    // "Admin" goes while the operators are being typed: the row is not stored, the typing stays.
    driver.select(0, QStringLiteral("Operators"));
    driver.type(QStringLiteral("002"));
    // Moves the text from the cell's editor into the record, so the row is already in edit state
    // with 002 when the right disappears.
    DataGrid::commitPendingEdits(form.get());
    // Each assignment replaces the whole set. "Admin" is denied here, then "Edit" alone, then
    // "Delete" alone, so each step tests a single missing right.
    host.deniedRights = {QStringLiteral("Admin")};
    form->SaveClick();
    EXPECT_TRUE(anyMessageNames(QStringLiteral("核定")));
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Edit);
    EXPECT_EQ(form->ADOTable1->fieldByName(QStringLiteral("Operators")).asString(), QStringLiteral("002"));
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Id = 1")), QStringLiteral("001"));
    EXPECT_TRUE(form->DeptGrid->columnByFieldName(QStringLiteral("Operators"))->readOnly());
    // Gives up the refused row; otherwise the dataset would still be in edit state and the Browse
    // check in the next step could not hold.
    form->CancelClick();

    // "Edit" goes: the next keystroke is refused with the reason and the grid turns read-only.
    host.messages.clear();
    host.deniedRights = {QStringLiteral("Edit")};
    driver.select(0, QStringLiteral("Caption"));
    driver.type(QStringLiteral("X"));
    EXPECT_TRUE(anyMessageNames(QStringLiteral("编辑")));
    EXPECT_EQ(form->ADOTable1->state(), DataSet::State::Browse);
    EXPECT_TRUE(form->DeptGrid->isReadOnly());
    // Compared without value_or, so this holds only if the form really reported the button as off;
    // a state that was not reported would fail.
    EXPECT_EQ(host.toolState(form.get(), tbAppend), false);

    // "Delete" goes: the toolbar command is refused.
    host.messages.clear();
    host.deniedRights = {QStringLiteral("Delete")};
    form->DeleteClick();
    EXPECT_TRUE(anyMessageNames(QStringLiteral("删除")));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 1);
    EXPECT_EQ(host.toolState(form.get(), tbDelete), false);
}
