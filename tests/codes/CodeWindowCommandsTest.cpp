// The toolbar commands every code window shares, driven through each real window: where the
// cursor goes after Append and Insert, the delete question, Refresh, Print and Preview.

#include "TreeEditFixture.h"

#include "codes/BudgetDepts.h"
#include "codes/BudgetItems.h"
#include "codes/BudgetProjects.h"
#include "codes/FiscalFends.h"
#include "codes/Organises.h"
#include "codes/OriginEdits.h"
#include "platform/data/DataSet.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

// One row of the parameter table. The tests below are written once against these fields, so
// whatever differs between a flat list and a tree has to be expressed here or in the fixture's
// helpers.
struct CodeWindow
{
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char *name;
    const char *table;
    const char *codeField; ///< where a new row's code is typed
    const char *nameField;
    // Decides how a code is kept: a tree has the text '3' in Item and '3.' in Id, a flat table has
    // the number 3 in Id.
    bool tree;
    // Returns a new form that the caller has to own; openWindow puts it into a unique_ptr.
    std::function<TUserForm *()> create;
};

// GoogleTest uses this to print the parameter of a failed test; without it the struct would be
// shown as raw bytes. It has to stay in the namespace of CodeWindow to be found.
std::ostream &operator<<(std::ostream &out, const CodeWindow &window) { return out << window.name; }

// Wraps creation in one common signature, so that forms of different classes fit into one table as
// pointers to their base.
template<class Form>
std::function<TUserForm *()> factory()
{
    return [] { return CreateUserForm<Form>(nullptr); };
}

// Adding a line here runs all the shared tests on another window, provided addStored knows how to
// fill its table.
const CodeWindow kWindows[] = {
    {"BudgetDept", "CFB_DEPT", "Id", "Caption", false, factory<TBudgetDept>()},
    {"FiscalFend", "CFB_FEND", "Id", "Caption", false, factory<TFiscalFend>()},
    {"BudgetItem", "CFB_BUDITEM", "Item", "Name", true, factory<TBudgetItem>()},
    {"BudgetProject", "CFB_PROJECT", "Item", "Name", true, factory<TBudgetProject>()},
    {"Organise", "CFB_ORGANISE", "Item", "Name", true, factory<TOrganise>()},
    {"OriginEdit", "CFB_ORIGIN", "Item", "Name", true, factory<TOriginEdit>()},
};

// TreeEditTest already brings the GoogleTest base class, so only the parameter interface is added;
// deriving from TestWithParam as well would bring that base in twice.
class CodeWindowCommands : public TreeEditTest, public ::testing::WithParamInterface<CodeWindow>
{
protected:
    const CodeWindow &window() const { return GetParam(); }
    QString table() const { return QString::fromLatin1(window().table); }
    QString codeField() const { return QString::fromLatin1(window().codeField); }
    QString nameField() const { return QString::fromLatin1(window().nameField); }

    /// A stored top-level row of the window's table with code \a code.
    void addStored(int code, const QString &name)
    {
        // For code 3 a tree row gets Item '3', Id '3.' and parent '.', while a flat row uses the
        // same digits as its numeric Id. The two tables with their own helper are picked out
        // first, and the other trees share addNode.
        const QString item = QString::number(code);
        const QString t = table();
        if (!window().tree)
            host.db().exec(QStringLiteral("INSERT INTO %1 (Inc, Id, Caption) VALUES (1, %2, %3)").arg(t, item, sqlQuoted(name)));
        else if (t == u"CFB_ORGANISE")
            addOrganisation(item + QLatin1Char('.'), item, QStringLiteral("."), name, false);
        else if (t == u"CFB_BUDITEM")
            addItem(1, item + QLatin1Char('.'), item, QStringLiteral("."), name, false);
        else
            addNode(window().table, 1, item + QLatin1Char('.'), item, QStringLiteral("."), name, false);
    }
    /// Where the window keeps a row with code \a code.
    QString whereCode(int code) const
    {
        // The counterpart of addStored: code 3 becomes Id = '3.' in a tree and Id = 3 in a flat
        // table.
        return window().tree ? QStringLiteral("Inc = 1 AND Id = '%1.'").arg(code) : QStringLiteral("Inc = 1 AND Id = %1").arg(code);
    }

    void SetUp() override
    {
        if (table() == u"CFB_ORGANISE")
            referenceData(); // what an organisation refers to
    }

    // Waits until the window is active, because Qt reports a focus widget only for an active
    // window and the cursor test depends on it. EXPECT is used since ASSERT cannot appear in a
    // function that returns a value.
    std::unique_ptr<TUserForm> openWindow()
    {
        std::unique_ptr<TUserForm> form(window().create());
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
    // Finds the grid by its type, which lets flat and tree windows be handled alike without
    // knowing their member names. It takes the first one found.
    static DataGrid *gridOf(TUserForm *form) { return form->findChild<DataGrid *>(); }
    static DataSet *dataOf(TUserForm *form) { return gridOf(form)->dataSet(); }
    /// The current row's value of a field, as the grid holds it.
    static QString current(TUserForm *form, const QString &field) { return dataOf(form)->fieldByName(field).asString(); }
    /// Makes the row with \a code current.
    void goTo(TUserForm *form, int code)
    {
        // The value's type follows the field: Item is text, Id in a flat table is a number. A
        // failed ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(dataOf(form)->locate(codeField(), window().tree ? QVariant(QString::number(code)) : QVariant(code)));
    }
};

} // namespace

TEST_P(CodeWindowCommands, AppendAndInsertPutTheCursorOnTheNewRowsCode)
{
    addStored(1, QStringLiteral("甲"));
    auto form = openWindow();
    DataGrid *grid = gridOf(form.get());
    // Both commands start from the same place, with the cursor deliberately away from the code
    // column, so it can only get there through the command.
    for (const auto command : {&TUserForm::AppendClick, &TUserForm::InsertClick}) {
        // Where the user was before: the name column of the grid, or the tree.
        GridDriver(grid).selectField(nameField());
        // The cast gives null for the flat windows, which have no tree; there the focus stays
        // where the grid selection left it.
        if (auto *edit = dynamic_cast<TTreeItemEdit *>(form.get()))
            edit->ItemTree->setFocus();
        (form.get()->*command)();
        ASSERT_EQ(dataOf(form.get())->state(), DataSet::State::Insert);
        EXPECT_EQ(grid->selectedFieldName(), codeField());
        QWidget *focus = QApplication::focusWidget();
        // The focus must have moved into the grid, since in a tree editor it was on the tree a
        // moment ago. The null test comes first because there may be no focus widget at all.
        ASSERT_TRUE(focus && grid->isAncestorOf(focus));
        // What the user types next is the new row's code.
        QTest::keyClicks(focus, QStringLiteral("7"));
        // The digit is still in the cell's editor at this point; committing puts it into the
        // record, where current() reads it.
        DataGrid::commitPendingEdits(form.get());
        EXPECT_EQ(current(form.get(), codeField()), QStringLiteral("7"));
        // Drops the new row so that the second command does not begin in insert mode.
        form->CancelClick();
    }
}

TEST_P(CodeWindowCommands, DeleteAsksForAStoredRowAndCancelsANewOneAtOnce)
{
    addStored(1, QStringLiteral("甲"));
    addStored(2, QStringLiteral("乙"));
    auto form = openWindow();
    goTo(form.get(), 2);
    ASSERT_TRUE(tool(form.get(), tbDelete));

    // One answer is queued for the first question. The second DeleteClick finds none left and gets
    // OK.
    host.messageAnswers = {QMessageBox::Cancel};
    form->DeleteClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.first().text, QStringLiteral("删除当前记录?"));
    EXPECT_EQ(host.db().count(table(), whereCode(2)), 1);

    form->DeleteClick(); // answered OK
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.db().count(table(), whereCode(2)), 0);
    EXPECT_EQ(host.db().count(table(), whereCode(1)), 1);

    // A new row that exists only in the window: deleting it has to bring the dataset back to
    // Browse while the message count stays at 2.
    form->AppendClick();
    form->DeleteClick();
    EXPECT_EQ(host.messages.size(), 2); // no question for a row that was never stored
    EXPECT_EQ(dataOf(form.get())->state(), DataSet::State::Browse);
    EXPECT_EQ(dataOf(form.get())->recordCount(), 1);
}

TEST_P(CodeWindowCommands, RefreshShowsOtherWindowsChangesAndKeepsTheCurrentRow)
{
    addStored(1, QStringLiteral("甲"));
    addStored(3, QStringLiteral("丙"));
    auto form = openWindow();
    EXPECT_TRUE(tool(form.get(), tbRefresh));
    goTo(form.get(), 3);

    // Another operator adds a row before it, renames it and removes another.
    addStored(2, QStringLiteral("乙"));
    const QString nameColumn = window().tree ? QStringLiteral("Name") : QStringLiteral("Caption");
    host.db().exec(QStringLiteral("UPDATE %1 SET %2 = '丙二' WHERE %3").arg(table(), nameColumn, whereCode(3)));
    host.db().exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table(), whereCode(1)));
    form->RefreshClick();
    // Rows 1 and 3, plus the added 2, less the removed 1, leave two.
    EXPECT_EQ(dataOf(form.get())->recordCount(), 2);
    EXPECT_EQ(current(form.get(), codeField()), QStringLiteral("3"));
    EXPECT_EQ(current(form.get(), nameField()), QStringLiteral("丙二"));
    // In a tree editor the nodes must follow the table as well as the grid does. A node's text is
    // its code, a point and the name.
    if (auto *edit = dynamic_cast<TTreeItemEdit *>(form.get()))
        EXPECT_EQ(childTexts(edit->RootNode), (QStringList{QStringLiteral("2. 乙"), QStringLiteral("3. 丙二")}));

    // A name still being typed is stored first, not thrown away.
    GridDriver grid(gridOf(form.get()));
    grid.selectField(nameField());
    grid.type(QStringLiteral("丁"));
    // After this the name is in the record but not in the database, so the refresh has to store it
    // before it reads the table again.
    DataGrid::commitPendingEdits(form.get());
    form->RefreshClick();
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(nameColumn, table(), whereCode(3))),
              QStringLiteral("丁"));
    EXPECT_EQ(current(form.get(), nameField()), QStringLiteral("丁"));
}

TEST_P(CodeWindowCommands, PrintAndPreviewPrintTheGridWithTheWindowsTitle)
{
    addStored(1, QStringLiteral("甲"));
    auto form = openWindow();
    EXPECT_TRUE(tool(form.get(), tbPrinter));
    EXPECT_TRUE(tool(form.get(), tbPreview));
    form->PrinterClick();
    form->PreviewClick();
    // An ASSERT, because the entries are indexed below. The order follows the calls: the first
    // entry is Printer, the second Preview.
    ASSERT_EQ(host.printCalls.size(), 2u);
    for (const TestHost::PrintCall &call : host.printCalls) {
        EXPECT_EQ(call.grid, gridOf(form.get()));
        EXPECT_EQ(call.title, form->windowTitle());
        EXPECT_TRUE(call.subtitle.contains(host.incName));
    }
    EXPECT_FALSE(host.printCalls[0].preview);
    EXPECT_TRUE(host.printCalls[1].preview);
}

// Runs each TEST_P above once per window, four tests for six windows, and names them after the
// window instead of a running number.
INSTANTIATE_TEST_SUITE_P(EveryWindow, CodeWindowCommands, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<CodeWindow> &info) { return std::string(info.param.name); });

// Tree editors: the levels that were open and the selected node survive a refresh, and a
// selected node that another operator deleted gives way to its parent.
TEST_F(TreeEditTest, RefreshKeepsTheOpenLevelsAndTheSelectedNode)
{
    threeLevels();
    // Gives 2.01. a second child, so that the grid's current row can be one that is not simply the
    // first.
    addItem(1, QStringLiteral("2.01.04."), QStringLiteral("04"), QStringLiteral("2.01."), QStringLiteral("会议"), false);
    auto form = open<TBudgetItem>();
    TreeNode *two = form->RootNode->child(0);
    // Two levels are opened, 2. and then 2.01., and the inner node is selected; the grid lists
    // that node's children, among them 04.
    two->expand();
    two->child(0)->expand();
    form->ItemTree->setSelected(two->child(0));
    goToCode(form.get(), QStringLiteral("04"));

    host.db().exec(QStringLiteral("UPDATE CFB_BUDITEM SET Name = '人大会议' WHERE Id = '2.01.04.'"));
    form->RefreshClick();
    // The node is asked for again after the refresh; the pointer taken before it is not used any
    // further.
    TreeNode *selected = form->ItemTree->selected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(TTreeItemForm::NodeCode(selected), QStringLiteral("2.01."));
    EXPECT_TRUE(selected->expanded());
    EXPECT_EQ(childTexts(selected), (QStringList{QStringLiteral("03. 机关服务"), QStringLiteral("04. 人大会议")}));
    EXPECT_EQ(form->ItemDataSet->fieldByName(QStringLiteral("Item")).asString(), QStringLiteral("04"));

    // The children go before their parent, so no row names a missing parent in between.
    host.db().exec(QStringLiteral("DELETE FROM CFB_BUDITEM WHERE Parent = '2.01.'"));
    host.db().exec(QStringLiteral("DELETE FROM CFB_BUDITEM WHERE Id = '2.01.'"));
    form->RefreshClick();
    // With 2.01. gone the selection moves up to 2., which has no children left, and so the grid is
    // empty.
    EXPECT_EQ(TTreeItemForm::NodeCode(form->ItemTree->selected()), QStringLiteral("2."));
    EXPECT_TRUE(form->ItemDataSet->isEmpty());
}
