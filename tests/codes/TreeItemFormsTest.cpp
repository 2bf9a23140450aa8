/*
 * Checks a tree form that shows a hierarchical code table and reads it level by level. The tests
 * write rows into CFB_BUDITEM through the host, open an ItemBrowser, whose creation loads the top
 * level, and then expand or select nodes to look at texts, codes, images and state marks. Rows
 * must therefore be in place before the form is opened, unless a test wants the tree to be out of
 * date. The host also records statements and messages and can make a statement fail, which the
 * tests of loading and errors rely on.
 */
#include "codes/TreeItemForms.h"
#include "tests/support/TestHost.h"

#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The base is never shown by itself; a minimal derived form sets the table as editors do.
class ItemBrowser : public TTreeItemForm
{
public:
    // The mode waits in a field of its own because it is applied in FormCreate, after the base has
    // done its part.
    explicit ItemBrowser(QWidget *owner, bool checkMode = false) : TTreeItemForm(owner), m_checkMode(checkMode) {}

protected:
    void FormCreate(QObject *sender) override
    {
        // The base goes first. Mode and table must be set before the load, which reads that table
        // and gives the new nodes their marks by that mode.
        TTreeItemForm::FormCreate(sender);
        CheckMode = m_checkMode;
        CodeTable = QStringLiteral("CFB_BUDITEM");
        // A null node stands for the root, whose code is ".", so this loads the rows with Parent
        // '.'.
        LoadChildren(nullptr);
    }

private:
    bool m_checkMode;
};

class TreeItemForms : public ::testing::Test
{
protected:
    TestHost host;

    // Quotes in the three codes are doubled, so A'B. is written as 'A''B.'. The name goes in as it
    // is and must not hold a quote.
    void addItem(const QString &id, const QString &item, const QString &parent, const QString &name, bool isClass)
    {
        QString quoted = id;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        QString quotedItem = item;
        quotedItem.replace(QLatin1Char('\''), QStringLiteral("''"));
        QString quotedParent = parent;
        quotedParent.replace(QLatin1Char('\''), QStringLiteral("''"));
        host.db().exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass)"
                                      " VALUES (1, '%1', '%2', '%3', '%4', 0, %5)")
                           .arg(quoted, quotedItem, quotedParent, name).arg(isClass ? 1 : 0));
    }
    // The top level is read while the form is created, so the tree can be inspected without
    // showing the form.
    std::unique_ptr<ItemBrowser> open(bool checkMode = false)
    {
        return std::unique_ptr<ItemBrowser>(CreateUserForm<ItemBrowser>(nullptr, checkMode));
    }
    int image(const char *name) { return host.services().GetImageIndex(QString::fromUtf8(name)); }
    // The blanks around the last name are deliberate: the node's text and name are expected
    // without them.
    void threeLevels()
    {
        addItem(QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("一般公共服务"), true);
        addItem(QStringLiteral("2.01."), QStringLiteral("01"), QStringLiteral("2."), QStringLiteral("人大事务"), true);
        addItem(QStringLiteral("2.01.03."), QStringLiteral("03"), QStringLiteral("2.01."), QStringLiteral(" 机关服务 "), false);
    }
};

} // namespace

TEST_F(TreeItemForms, ThreeLevelsGiveCodesAndNames)
{
    threeLevels();
    auto form = open();
    ASSERT_EQ(form->ItemTree->topLevelCount(), 1);
    TreeNode *top = form->ItemTree->topLevelNode(0);
    EXPECT_EQ(top->text(), QStringLiteral("2. 一般公共服务"));
    top->expand();
    TreeNode *second = top->child(0);
    EXPECT_EQ(second->text(), QStringLiteral("01. 人大事务"));
    second->expand();
    TreeNode *third = second->child(0);
    EXPECT_EQ(third->text(), QStringLiteral("03. 机关服务"));

    EXPECT_EQ(TTreeItemForm::NodeCode(top), QStringLiteral("2."));
    EXPECT_EQ(TTreeItemForm::NodeCode(second), QStringLiteral("2.01."));
    EXPECT_EQ(TTreeItemForm::NodeCode(third), QStringLiteral("2.01.03."));
    EXPECT_EQ(TTreeItemForm::NodeName(third), QStringLiteral("机关服务"));
    EXPECT_EQ(TTreeItemForm::NodeCode(nullptr), QStringLiteral("."));

    // A text without a code and dot is taken for the root: its code is ".", as for a null node,
    // and its name is the whole text, trimmed.
    TreeNode *root = form->ItemTree->addChild(nullptr, QStringLiteral("  预算支出科目 "));
    EXPECT_EQ(TTreeItemForm::NodeCode(root), QStringLiteral("."));
    EXPECT_EQ(TTreeItemForm::NodeName(root), QStringLiteral("预算支出科目"));
}

// Two things are kept apart here: the image follows IsClass, while the placeholder follows whether
// rows with this parent exist.
TEST_F(TreeItemForms, PlaceholdersAndImagesFollowTheRows)
{
    addItem(QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("空类"), true);      // group, no children
    addItem(QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("有子项"), false);    // leaf with a child
    addItem(QStringLiteral("2.1."), QStringLiteral("1"), QStringLiteral("2."), QStringLiteral("子项"), false);
    addItem(QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("类"), true);
    addItem(QStringLiteral("3.1."), QStringLiteral("1"), QStringLiteral("3."), QStringLiteral("子类"), false);
    auto form = open();
    TreeView *tree = form->ItemTree;
    ASSERT_EQ(tree->topLevelCount(), 3);
    TreeNode *emptyGroup = tree->topLevelNode(0), *leafWithChild = tree->topLevelNode(1), *group = tree->topLevelNode(2);

    EXPECT_EQ(emptyGroup->count(), 0);
    EXPECT_EQ(emptyGroup->imageIndex(), image("Folder"));
    EXPECT_EQ(leafWithChild->imageIndex(), image("Item"));
    ASSERT_EQ(leafWithChild->count(), 1);
    // The child with the empty text is the placeholder, which lets the node be expanded before its
    // level has been read.
    EXPECT_TRUE(leafWithChild->child(0)->text().isEmpty());
    for (TreeNode *node : {emptyGroup, leafWithChild, group}) {
        EXPECT_EQ(node->selectedIndex(), node->imageIndex());
        EXPECT_EQ(node->stateIndex(), -1);
    }

    group->expand();
    EXPECT_EQ(group->imageIndex(), image("Folder") + 1);
    EXPECT_EQ(group->selectedIndex(), image("Folder") + 1);
    group->collapse();
    EXPECT_EQ(group->imageIndex(), image("Folder"));
    // The image after Folder is for an open group. A leaf keeps the Item image even when its
    // children are showing.
    leafWithChild->expand();
    EXPECT_EQ(leafWithChild->imageIndex(), image("Item"));
}

TEST_F(TreeItemForms, SelectionMovesTheMarker)
{
    threeLevels();
    addItem(QStringLiteral("5."), QStringLiteral("5"), QStringLiteral("."), QStringLiteral("其他"), false);
    auto form = open();
    TreeNode *first = form->ItemTree->topLevelNode(0), *second = form->ItemTree->topLevelNode(1);
    form->ItemTree->setSelected(first);
    EXPECT_EQ(first->stateIndex(), image("State"));
    // The marker is a state image on one node, so moving the selection has to clear the old node
    // as well as mark the new one.
    form->ItemTree->setSelected(second);
    EXPECT_EQ(first->stateIndex(), -1);
    EXPECT_EQ(second->stateIndex(), image("State"));
    EXPECT_EQ(form->MarkedNode, second);
}

// In check mode the state image is the check box, so selecting a node must not overwrite it with
// the marker.
TEST_F(TreeItemForms, CheckModeGivesLeavesEmptyBoxesAndGroupsNone)
{
    threeLevels();
    addItem(QStringLiteral("5."), QStringLiteral("5"), QStringLiteral("."), QStringLiteral("其他"), false);
    auto form = open(true);
    EXPECT_EQ(form->ItemTree->topLevelNode(0)->stateIndex(), -1);
    EXPECT_EQ(form->ItemTree->topLevelNode(1)->stateIndex(), image("Selected") + 1);
    form->ItemTree->setSelected(form->ItemTree->topLevelNode(1));
    EXPECT_EQ(form->ItemTree->topLevelNode(1)->stateIndex(), image("Selected") + 1); // no marker
}

TEST_F(TreeItemForms, AFailingLevelLeavesTheNodeWithoutChildren)
{
    threeLevels();
    auto form = open();
    TreeNode *top = form->ItemTree->topLevelNode(0);
    // Set after opening, so that the top level loads normally. The text matched is the quoted
    // parent code in the statement that reads the children of "2.".
    host.failStatement = [](const QString &statement) { return statement.contains(QStringLiteral("'2.'")); };
    top->expand();
    EXPECT_EQ(top->count(), 0);
}

TEST_F(TreeItemForms, ChildrenDeletedMeanwhileLeaveTheNodeEmpty)
{
    threeLevels();
    auto form = open();
    // The node got its placeholder while the children still existed. Expanding then finds no rows,
    // and the placeholder has to go too.
    host.db().exec(QStringLiteral("DELETE FROM CFB_BUDITEM WHERE Parent <> '.'"));
    TreeNode *top = form->ItemTree->topLevelNode(0);
    top->expand();
    EXPECT_EQ(top->count(), 0);
}

TEST_F(TreeItemForms, QuotesInCodesReachTheDatabaseAsText)
{
    addItem(QStringLiteral("A'B."), QStringLiteral("A'B"), QStringLiteral("."), QStringLiteral("引号"), true);
    addItem(QStringLiteral("A'B.1."), QStringLiteral("1"), QStringLiteral("A'B."), QStringLiteral("子项"), false);
    auto form = open();
    TreeNode *top = form->ItemTree->topLevelNode(0);
    EXPECT_EQ(TTreeItemForm::NodeCode(top), QStringLiteral("A'B."));
    top->expand();
    ASSERT_EQ(top->count(), 1);
    EXPECT_EQ(TTreeItemForm::NodeCode(top->child(0)), QStringLiteral("A'B.1."));
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(TreeItemForms, OneStatementPerOpenedLevelOnALargeTable)
{
    // 100 groups of 999 items each: 100,000 rows.
    host.db().exec(QStringLiteral(
        "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
        " SELECT 1, 'G' || i || '.', 'G' || i, '.', 'Group ' || i, 0, 1 FROM n"));
    // Row i goes to group i % 100 + 1, so G1 receives 100, 200 and so on up to 99900, which makes
    // 999 items. Having i in the Id keeps it unique.
    host.db().exec(QStringLiteral(
        "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn, IsClass)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99900)"
        " SELECT 1, 'G' || (i % 100 + 1) || '.' || i || '.', '' || i, 'G' || (i % 100 + 1) || '.', 'Item ' || i, 0, 0 FROM n"));
    ASSERT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 100000);

    auto form = open();
    // One statement must yield both the groups and the knowledge of which have children; a query
    // per group would make 101.
    EXPECT_EQ(host.statements.size(), 1);
    EXPECT_EQ(form->ItemTree->topLevelCount(), 100);
    EXPECT_EQ(form->ItemTree->nodeCount(), 200); // each group with its placeholder

    TreeNode *group = form->ItemTree->topLevelNode(0);
    group->expand();
    EXPECT_EQ(host.statements.size(), 2);
    EXPECT_EQ(group->count(), 999);
    // Collapsing keeps the loaded nodes, so the second expansion needs no statement.
    group->collapse();
    group->expand();
    EXPECT_EQ(host.statements.size(), 2); // a level is loaded once
}
