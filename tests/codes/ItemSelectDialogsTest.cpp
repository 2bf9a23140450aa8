/*
 * Drives the two item selection dialogs, for budget items and for origins, through real mouse and
 * key events and checks ticks, images, the selected list and recorded messages. A test inserts its
 * rows through the host's database, creates a dialog, looks up tree nodes by code and presses on
 * them. Rows have to be in the table before the dialog is created, because the tests use its top
 * level nodes straight away. Lower levels are read when a node is expanded, so node lookup expands
 * the branches it walks through. The same scenario runs for both dialogs where the selection limit
 * is concerned.
 */
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "tests/codes/ScreenshotImages.h"
#include "tests/support/TestHost.h"

#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace {

class ItemSelectDialogs : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so each has its own host. As a fixture
    // member it also outlives the dialogs, which are locals of the test bodies.
    TestHost host;

    /// A row of CFB_BUDITEM or CFB_ORIGIN; the parent is the Id without its last level.
    void addRow(const QString &table, const QString &id, const QString &name, bool isClass = false)
    {
        // Ids end with a dot, and the last one has to go before the parent can be cut off.
        // "2.01.03." becomes "2.01.03", and the text up to its last dot gives the parent "2.01.".
        // "1." becomes "1", which has no dot left, so its parent is the root ".".
        QString parent = id.left(id.size() - 1);
        parent = parent.contains(QLatin1Char('.')) ? parent.left(parent.lastIndexOf(QLatin1Char('.')) + 1) : QStringLiteral(".");
        // The item is the last level without its dot: "2.01.03." minus "2.01." leaves "03.", then
        // "03". The root parent "." is not a prefix of the id, so nothing is skipped for it;
        // skipping its length would cut the "1" out of "1.".
        const QString item = id.mid(parent == u"." ? 0 : parent.size()).chopped(1);
        // Only CFB_BUDITEM gets an IsIn column and value. Both strings carry their own leading
        // comma, so the same statement stays valid for CFB_ORIGIN when they are empty.
        const QString isIn = table == u"CFB_BUDITEM" ? QStringLiteral(", IsIn") : QString();
        const QString isInValue = table == u"CFB_BUDITEM" ? QStringLiteral(", 0") : QString();
        // The first arg call fills %1 to %6 in one pass. The two after it each take the lowest
        // placeholder left, so IsClass has to come before the IsIn value.
        host.db().exec(QStringLiteral("INSERT INTO %1 (Inc, Id, Item, Parent, Name, IsClass%2) VALUES (1, '%3', '%4', '%5', '%6', %7%8)")
                           .arg(table, isIn, id, item, parent, name)
                           .arg(isClass ? 1 : 0)
                           .arg(isInValue));
    }
    void addItem(const QString &id, const QString &name, bool isClass = false) { addRow(QStringLiteral("CFB_BUDITEM"), id, name, isClass); }

    /// Items: a group 1. with two leaves, three leaves at the top, and a third level under 2.01.
    void someItems()
    {
        // Inserted out of code order on purpose for the checks: 1.02. comes before 1.01., and 10.
        // before 2. The tree shows the top level in text order: 1., 10., 2., 3., 4.
        addItem(QStringLiteral("1."), QStringLiteral("一般公共服务"), true);
        addItem(QStringLiteral("1.02."), QStringLiteral("政府办公厅"));
        addItem(QStringLiteral("1.01."), QStringLiteral("人大事务"));
        addItem(QStringLiteral("10."), QStringLiteral("社会保障和就业"));
        addItem(QStringLiteral("2."), QStringLiteral("国防"), true);
        addItem(QStringLiteral("2.01."), QStringLiteral("现役部队"), true);
        addItem(QStringLiteral("2.01.03."), QStringLiteral("机关服务"));
        addItem(QStringLiteral("3."), QStringLiteral("公共安全"));
        addItem(QStringLiteral("4."), QStringLiteral("教育"));
    }

    // Shows the dialog and waits until it is on screen, so that row rectangles can be measured for
    // mouse presses. EXPECT is used because ASSERT cannot return from a function with a result.
    // The caller owns the dialog.
    template<typename Dialog>
    std::unique_ptr<Dialog> open()
    {
        auto dialog = std::unique_ptr<Dialog>(CreateUserForm<Dialog>(nullptr));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    // Depth first search for a row by its full code, null when there is none. It has a side
    // effect: the ancestors of the row end up expanded, while the row found is left as it was.
    static TreeNode *find(TItemSelectDialog &dialog, const QString &id)
    {
        // A std::function, because the lambda has to call itself through its captured name.
        std::function<TreeNode *(TreeNode *)> below = [&](TreeNode *node) -> TreeNode * {
            if (TTreeItemForm::NodeCode(node) == id)
                return node;
            // A node can only hold the row if its code is a prefix of the id. The closing dot
            // makes this exact: "10." does not start with "1.", so that branch is neither opened
            // nor loaded. For "2.01.03." the walk expands "2." and "2.01." only.
            if (!id.startsWith(TTreeItemForm::NodeCode(node)))
                return nullptr;
            // Children have to be loaded before they are counted; an unopened group holds just one
            // blank child.
            node->expand();
            for (int i = 0; i < node->count(); ++i)
                if (TreeNode *found = below(node->child(i)))
                    return found;
            return nullptr;
        };
        for (int i = 0; i < dialog.ItemTree->topLevelCount(); ++i)
            if (TreeNode *found = below(dialog.ItemTree->topLevelNode(i)))
                return found;
        return nullptr;
    }

    // Places on a row where a press can land. Only Box is meant to change a tick.
    enum class Spot { Box, Image, Label, RightOfLabel };
    static QPoint spot(TreeView *tree, TreeNode *node, Spot where)
    {
        // Scroll first: the rectangles below depend on the scroll position, and a row out of view
        // would give a point that cannot be pressed.
        tree->scrollToItem(node);
        const QRect text = tree->displayRect(node);
        switch (where) {
        case Spot::Box: {
            // Group rows have none: the press then goes where a check box would be drawn.
            const QRect box = tree->stateImageRect(node);
            return box.isEmpty() ? QPoint(text.left() - 25, text.center().y()) : box.center();
        }
        case Spot::Image: return tree->imageRect(node).center();
        case Spot::Label: return text.center();
        // Still at the height of the row, but 20 pixels past the end of its text.
        case Spot::RightOfLabel: return QPoint(text.right() + 20, text.center().y());
        }
        return {};
    }
    static void click(TItemSelectDialog &dialog, TreeNode *node, Spot where = Spot::Box, Qt::MouseButton button = Qt::LeftButton)
    {
        // The point is in viewport coordinates, so the event goes to the viewport and not to the
        // tree widget around it.
        QTest::mouseClick(dialog.ItemTree->viewport(), button, {}, spot(dialog.ItemTree, node, where));
    }
    // Looks the index up by name, so expectations don't depend on the order of the images. Two
    // names are used as pairs: "Selected" is the ticked box and the next index the empty one;
    // "Folder" is followed by its expanded form.
    int image(const char *name) { return host.services().GetImageIndex(QString::fromUtf8(name)); }
};

} // namespace

// Runs through places and buttons on one leaf. The one case that ticks comes last, because the
// checks after the loop read the entry it leaves behind.
TEST_F(ItemSelectDialogs, OnlyAPressOnTheCheckBoxTicks)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    TreeNode *leaf = find(*dialog, QStringLiteral("3."));
    ASSERT_TRUE(leaf);
    ASSERT_FALSE(dialog->ItemTree->stateImageRect(leaf).isEmpty());

    struct Case { Spot where; Qt::MouseButton button; bool ticks; };
    const Case cases[] = {
        {Spot::Label, Qt::LeftButton, false},
        {Spot::Image, Qt::LeftButton, false},
        {Spot::RightOfLabel, Qt::LeftButton, false},
        {Spot::Box, Qt::RightButton, false},
        {Spot::Box, Qt::LeftButton, true},
    };
    for (const Case &c : cases) {
        dialog->ClearSelection();
        // Puts the selection on another row, so that finding the leaf selected afterwards proves
        // that this press moved it.
        dialog->ItemTree->setSelected(dialog->ItemTree->topLevelNode(0));
        click(*dialog, leaf, c.where, c.button);
        SCOPED_TRACE(int(c.where));
        EXPECT_EQ(dialog->ItemTree->selected(), leaf); // every press selects
        EXPECT_EQ(dialog->isTicked(leaf), c.ticks);
        EXPECT_EQ(leaf->stateIndex(), c.ticks ? image("Selected") : image("Selected") + 1);
        EXPECT_EQ(dialog->selectedCount(), c.ticks ? 1 : 0);
    }
    EXPECT_EQ(dialog->selectedId(0), QStringLiteral("3."));
    EXPECT_EQ(dialog->selectedName(0), QStringLiteral("公共安全"));
    // The list entry links back to its tree node, and shows the plain item image.
    EXPECT_EQ(dialog->SelectedList->item(0)->link(), leaf);
    EXPECT_EQ(dialog->SelectedList->item(0)->imageIndex(), image("Item"));

    click(*dialog, leaf); // again: unticked, entry gone
    EXPECT_FALSE(dialog->isTicked(leaf));
    EXPECT_EQ(dialog->selectedCount(), 0);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ItemSelectDialogs, GroupRowsHaveNoCheckBox)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    TreeNode *group = find(*dialog, QStringLiteral("1."));
    ASSERT_TRUE(group);
    // Index -1 means no state image, which is why the rectangle checked next is empty.
    EXPECT_EQ(group->stateIndex(), -1);
    EXPECT_TRUE(dialog->ItemTree->stateImageRect(group).isEmpty());
    for (Spot where : {Spot::Box, Spot::Image, Spot::Label}) {
        click(*dialog, group, where);
        // Tries the keyboard after each press as well, so neither way of ticking may reach a group
        // row.
        QTest::keyClick(dialog->ItemTree, Qt::Key_Space);
        EXPECT_EQ(group->stateIndex(), -1);
        EXPECT_EQ(dialog->selectedCount(), 0);
    }
}

TEST_F(ItemSelectDialogs, TheSpaceBarTicksTheSelectedLeaf)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    // The lookup also expands "1.", which brings the leaf into the tree for the key presses.
    TreeNode *leaf = find(*dialog, QStringLiteral("1.01."));
    dialog->ItemTree->setSelected(leaf);
    dialog->ItemTree->setFocus();
    QTest::keyClick(dialog->ItemTree, Qt::Key_Space);
    EXPECT_TRUE(dialog->isTicked(leaf));
    EXPECT_EQ(dialog->selectedIds(), QStringList{QStringLiteral("1.01.")});
    QTest::keyClick(dialog->ItemTree, Qt::Key_Space);
    EXPECT_FALSE(dialog->isTicked(leaf));
    EXPECT_EQ(dialog->selectedCount(), 0);
}

namespace {

// The table picks the dialog class, the limit is what that class must allow. PrintTo has to stay
// in the same namespace as this type, since gtest finds it by argument-dependent lookup.
struct LimitCase { const char *table; int limit; };

// Without this gtest prints the case's bytes, padding and all.
void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << c.table << " " << c.limit;
}

// Adds the parameter to the fixture, so the parameterized test keeps the helpers for rows, nodes
// and clicks.
class ItemSelectLimits : public ItemSelectDialogs, public ::testing::WithParamInterface<LimitCase> {};

} // namespace

TEST_P(ItemSelectLimits, TicksBeyondTheLimitAreRefused)
{
    const LimitCase c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    // One row more than the limit. Ids are padded to three digits so that text order is number
    // order: "002." comes before "010.", whereas "2." would come after "10.". With a limit of 64
    // they run from "001." to "065.".
    for (int i = 1; i <= c.limit + 1; ++i)
        addRow(table, QStringLiteral("%1.").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("项目%1").arg(i));
    std::unique_ptr<TItemSelectDialog> dialog;
    if (table == u"CFB_BUDITEM")
        dialog = open<TSelectBudgetItem>();
    else
        dialog = open<TSelectOrigin>();
    EXPECT_EQ(dialog->MaxSelected, c.limit);
    TreeView *tree = dialog->ItemTree;
    ASSERT_EQ(tree->topLevelCount(), c.limit + 1);
    // Tick from the last row up, so the refused one is the first.
    for (int i = c.limit; i >= 1; --i)
        click(*dialog, tree->topLevelNode(i));
    ASSERT_EQ(dialog->selectedCount(), c.limit);
    // No message so far, so the single one expected below must come from the press beyond the
    // limit.
    ASSERT_TRUE(host.messages.isEmpty());
    const QStringList before = dialog->selectedIds();

    TreeNode *extra = tree->topLevelNode(0);
    click(*dialog, extra);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("项目选择太多, 最多%1个!!!").arg(c.limit));
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("提示"));
    EXPECT_FALSE(dialog->isTicked(extra));
    EXPECT_EQ(dialog->selectedIds(), before);

    // Unticking one makes room.
    click(*dialog, tree->topLevelNode(c.limit));
    // The last row was just unticked, which leaves limit - 1 entries. The refused row now fits,
    // and its code "001." puts it at the head of the list.
    click(*dialog, extra);
    EXPECT_TRUE(dialog->isTicked(extra));
    EXPECT_EQ(dialog->selectedCount(), c.limit);
    EXPECT_EQ(dialog->selectedId(0), QStringLiteral("001."));
    // Still the one message from the refusal; the accepted press added none.
    EXPECT_EQ(host.messages.size(), 1);
}

// Runs the test once per dialog: 65 rows against the budget item limit, 33 against the origin
// limit.
INSTANTIATE_TEST_SUITE_P(ItemsAndSources, ItemSelectLimits,
                         ::testing::Values(LimitCase{"CFB_BUDITEM", 64}, LimitCase{"CFB_ORIGIN", 32}));

// The lock covers the rows ticked at the moment of the call, not ones ticked later. Three rows
// tell this apart: one ticked before the lock, one after it, and one not ticked until the end.
TEST_F(ItemSelectDialogs, ALockedRowCannotBeChanged)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    TreeNode *locked = find(*dialog, QStringLiteral("3."));
    TreeNode *free = find(*dialog, QStringLiteral("4."));
    TreeNode *freeTicked = find(*dialog, QStringLiteral("10."));
    click(*dialog, locked);
    dialog->LockSelection(true);
    click(*dialog, freeTicked); // ticked after the lock: stays free
    EXPECT_EQ(locked->imageIndex(), image("Lock"));
    // Both image indexes change, so the lock shows whether or not the row is the selected one.
    EXPECT_EQ(locked->selectedIndex(), image("Lock"));
    EXPECT_TRUE(dialog->isLocked(locked));

    click(*dialog, locked);
    dialog->ItemTree->setSelected(locked);
    QTest::keyClick(dialog->ItemTree, Qt::Key_Space);
    EXPECT_TRUE(dialog->isTicked(locked));
    // Codes compare as text, so "10." stands before "3.".
    EXPECT_EQ(dialog->selectedIds(), (QStringList{QStringLiteral("10."), QStringLiteral("3.")}));

    click(*dialog, free);
    click(*dialog, freeTicked);
    EXPECT_TRUE(dialog->isTicked(free));
    EXPECT_FALSE(dialog->isTicked(freeTicked));
    EXPECT_EQ(dialog->selectedIds(), (QStringList{QStringLiteral("3."), QStringLiteral("4.")}));

    // Unlocking gives the item image back but leaves the tick; it takes the press after it to
    // remove the row.
    dialog->LockSelection(false);
    EXPECT_EQ(locked->imageIndex(), image("Item"));
    click(*dialog, locked);
    EXPECT_FALSE(dialog->isTicked(locked));
}

TEST_F(ItemSelectDialogs, TheListIsInAscendingOrderOfCodes)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    // Text order, not number order. "1.02." comes before "10." because '.' sorts before '0', and
    // "10." before "3." because '1' sorts before '3'.
    const QStringList sorted = {QStringLiteral("1.01."), QStringLiteral("1.02."), QStringLiteral("10."),
                                QStringLiteral("3."), QStringLiteral("4.")};
    const QList<QStringList> orders = {
        sorted,
        {QStringLiteral("4."), QStringLiteral("3."), QStringLiteral("10."), QStringLiteral("1.02."), QStringLiteral("1.01.")},
        {QStringLiteral("10."), QStringLiteral("4."), QStringLiteral("1.02."), QStringLiteral("3."), QStringLiteral("1.01.")},
    };
    for (const QStringList &order : orders) {
        SCOPED_TRACE(order.join(QLatin1Char(' ')).toStdString());
        dialog->ClearSelection();
        for (const QString &id : order)
            click(*dialog, find(*dialog, id));
        EXPECT_EQ(dialog->selectedIds(), sorted);
        // Index 2 is "10.", so this checks that the name moved along with its code.
        EXPECT_EQ(dialog->selectedName(2), QStringLiteral("社会保障和就业"));
    }
    // Unticking from the middle keeps the order; SelectById inserts in place.
    click(*dialog, find(*dialog, QStringLiteral("10.")));
    dialog->ClearSelection();
    dialog->SelectById(QStringLiteral("4."));
    dialog->SelectById(QStringLiteral("2.01.03."));
    dialog->SelectById(QStringLiteral("1.02."));
    // Each call here had to insert at the front: "2.01.03." before "4.", then "1.02." before both.
    EXPECT_EQ(dialog->selectedIds(), (QStringList{QStringLiteral("1.02."), QStringLiteral("2.01.03."), QStringLiteral("4.")}));
}

TEST_F(ItemSelectDialogs, SelectByIdLoadsAndExpandsTheLevelsAboveTheRow)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    TreeView *tree = dialog->ItemTree;
    // Taken after the dialog is open, so that the statements for the top level are not counted
    // below.
    const int statements = int(host.statements.size());
    TreeNode *top = tree->topLevelNode(2);
    ASSERT_EQ(TTreeItemForm::NodeCode(top), QStringLiteral("2."));
    // A single child without text stands in for the level until the node is expanded.
    ASSERT_EQ(top->count(), 1);
    ASSERT_TRUE(top->child(0)->text().isEmpty()); // not loaded yet

    dialog->SelectById(QStringLiteral("2.01.03."));
    // One statement reads the children of "2.", the other those of "2.01.".
    EXPECT_EQ(host.statements.size(), statements + 2); // the two levels below 2.
    EXPECT_TRUE(top->expanded());
    TreeNode *middle = top->child(0);
    // The label is built from the last level of the code and the name, not from the full code.
    EXPECT_EQ(middle->text(), QStringLiteral("01. 现役部队"));
    EXPECT_TRUE(middle->expanded());
    TreeNode *row = middle->child(0);
    EXPECT_EQ(TTreeItemForm::NodeCode(row), QStringLiteral("2.01.03."));
    EXPECT_TRUE(dialog->isTicked(row));
    EXPECT_EQ(dialog->selectedIds(), QStringList{QStringLiteral("2.01.03.")});
    EXPECT_EQ(dialog->selectedName(0), QStringLiteral("机关服务"));
    EXPECT_FALSE(tree->topLevelNode(0)->expanded()); // other branches stay closed

    // Unknown ids tick nothing and say nothing; a second call lists the row once.
    for (const char *id : {"2.01.09.", "9.", "2.01.03", "2.01.03.", ""})
        dialog->SelectById(QString::fromLatin1(id));
    // The calls covered a missing leaf in a loaded level, a missing top row, a code without its
    // closing dot, the row already listed, and an empty id. The match has to be exact, and a
    // repeat adds no second entry.
    EXPECT_EQ(dialog->selectedIds(), QStringList{QStringLiteral("2.01.03.")});
    EXPECT_TRUE(host.messages.isEmpty());

    // The owner's lock: the row is fixed and SelectById neither checks locks nor the limit.
    dialog->LockSelection(true);
    // One row is listed already, so the limit is reached before the next call.
    dialog->MaxSelected = 1;
    dialog->SelectById(QStringLiteral("3."));
    EXPECT_EQ(dialog->selectedCount(), 2);
    click(*dialog, row);
    EXPECT_TRUE(dialog->isTicked(row));
}

// Mixes a deep leaf, a top leaf and a group, since a group can be listed and locked without having
// a check box. Node pointers taken before the clear are used after it, so clearing must keep the
// tree's nodes.
TEST_F(ItemSelectDialogs, ClearingUnticksAndUnlocks)
{
    someItems();
    auto dialog = open<TSelectBudgetItem>();
    dialog->SelectById(QStringLiteral("2.01.03."));
    dialog->SelectById(QStringLiteral("3."));
    dialog->SelectById(QStringLiteral("1.")); // a group: listed, no check box
    EXPECT_EQ(dialog->selectedCount(), 3);
    TreeNode *group = find(*dialog, QStringLiteral("1."));
    EXPECT_EQ(group->stateIndex(), -1);
    dialog->LockSelection(true);
    EXPECT_EQ(group->imageIndex(), image("Lock"));

    dialog->ClearSelection();
    EXPECT_EQ(dialog->selectedCount(), 0);
    TreeNode *deep = find(*dialog, QStringLiteral("2.01.03."));
    TreeNode *top = find(*dialog, QStringLiteral("3."));
    for (TreeNode *leaf : {deep, top}) {
        EXPECT_EQ(leaf->stateIndex(), image("Selected") + 1);
        EXPECT_EQ(leaf->imageIndex(), image("Item"));
        EXPECT_EQ(leaf->selectedIndex(), image("Item"));
    }
    EXPECT_EQ(group->stateIndex(), -1);
    // The folder image follows the expanded state, so the expected index is chosen from the node
    // itself.
    EXPECT_EQ(group->imageIndex(), group->expanded() ? image("Folder") + 1 : image("Folder"));
    // This group was expanded on the way to "2.01.03.", hence the second folder image.
    EXPECT_EQ(find(*dialog, QStringLiteral("2.01."))->imageIndex(), image("Folder") + 1); // never locked: as it was

    // The next budget's rows can be ticked by the user again.
    click(*dialog, top);
    EXPECT_TRUE(dialog->isTicked(top));
}

TEST_F(ItemSelectDialogs, TheOwnerRunsItModallyAndReadsTheList)
{
    addRow(QStringLiteral("CFB_ORIGIN"), QStringLiteral("1."), QStringLiteral("财政拨款"));
    addRow(QStringLiteral("CFB_ORIGIN"), QStringLiteral("2."), QStringLiteral("其他资金"), true);
    addRow(QStringLiteral("CFB_ORIGIN"), QStringLiteral("2.1."), QStringLiteral("事业收入"));
    // Created but not shown here; the modal hook shows it. One dialog serves both runs, so ticks
    // from the first are still there in the second.
    std::unique_ptr<TSelectOrigin> dialog(CreateUserForm<TSelectOrigin>(nullptr));
    dialog->setWindowTitle(QStringLiteral("财政拨款预算表 - 选择来源"));
    dialog->SelectById(QStringLiteral("1."));
    dialog->LockSelection(true);

    struct Case { const char *button; int result; };
    for (const Case c : {Case{"BtnCancel", QDialog::Rejected}, Case{"BtnOk", QDialog::Accepted}}) {
        // Stands in for the user while RunModal is running. It captures the case by reference, so
        // it may only run within this pass of the loop.
        host.onModal = [&](QDialog *shown) {
            shown->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            auto *form = static_cast<TSelectOrigin *>(shown);
            TreeNode *group = form->ItemTree->topLevelNode(1);
            // Expanding loads the level, so that child(0) is the real row "2.1.".
            group->expand();
            click(*form, group->child(0));
            // The button is found by its object name. Pressing it sets the result that is returned
            // here and hides the dialog.
            QTest::mouseClick(shown->findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
            return shown->result();
        };
        EXPECT_EQ(RunModal(dialog.get()), c.result);
        EXPECT_FALSE(dialog->isVisible());
    }
    // Cancel kept its tick, OK's click took it off again.
    EXPECT_EQ(host.modalRuns, 2);
    EXPECT_EQ(dialog->selectedIds(), QStringList{QStringLiteral("1.")});
    EXPECT_EQ(dialog->selectedName(0), QStringLiteral("财政拨款"));
    EXPECT_EQ(dialog->SelectedList->columnCaption(0), QStringLiteral("编码"));
    EXPECT_EQ(dialog->SelectedList->columnCaption(1), QStringLiteral("名称"));
}

// Writes pictures of both dialogs for viewing, and is skipped unless a target directory is set.
TEST_F(ItemSelectDialogs, Screenshot)
{
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    someItems();
    // Stays unticked, so the picture shows a ticked, a locked and an empty row within one group.
    addItem(QStringLiteral("1.03."), QStringLiteral("政协事务"));
    auto dialog = open<TSelectBudgetItem>();
    ImageList images;
    fillScreenshotImages(images, host.services());
    dialog->ItemTree->setImageList(&images);
    dialog->ItemTree->setStateImageList(&images);
    dialog->SelectedList->setImageList(&images);
    dialog->setWindowTitle(QStringLiteral("财政拨款预算表 - 选择科目"));
    dialog->SelectById(QStringLiteral("2.01.03."));
    dialog->SelectById(QStringLiteral("1.02."));
    // Has to stand between the two groups of ticks: rows selected above appear locked, those
    // clicked below appear free.
    dialog->LockSelection(true);
    click(*dialog, find(*dialog, QStringLiteral("4.")));
    click(*dialog, find(*dialog, QStringLiteral("1.01.")));
    dialog->ItemTree->setSelected(find(*dialog, QStringLiteral("3.")));
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    // save returns false when the file cannot be written, for example when the directory does not
    // exist, and the test then fails.
    EXPECT_TRUE(dialog->grab().save(QDir(dir).filePath(QStringLiteral("selectbudgetitem.png"))));

    const QString origin = QStringLiteral("CFB_ORIGIN");
    addRow(origin, QStringLiteral("1."), QStringLiteral("财政拨款"));
    addRow(origin, QStringLiteral("2."), QStringLiteral("其他资金"), true);
    addRow(origin, QStringLiteral("2.1."), QStringLiteral("事业收入"));
    addRow(origin, QStringLiteral("2.2."), QStringLiteral("经营收入"));
    addRow(origin, QStringLiteral("3."), QStringLiteral("上年结转"));
    auto sources = open<TSelectOrigin>();
    sources->ItemTree->setImageList(&images);
    sources->ItemTree->setStateImageList(&images);
    sources->SelectedList->setImageList(&images);
    sources->SelectById(QStringLiteral("1."));
    sources->LockSelection(true);
    // Ticked after the lock, so this picture too has a locked and a free entry, with "2.1." left
    // empty beside it.
    click(*sources, find(*sources, QStringLiteral("2.2.")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sources->grab().save(QDir(dir).filePath(QStringLiteral("selectorigin.png"))));
}
