/*
 * Checks the budget item and project forms against a test database: the code column's title
 * follows the selected tree level, codes in use cannot be deleted, and a project's support mode is
 * shown by caption but stored by key. The rows are put in before a form is opened, and what the
 * form then shows or saves is compared with the grid, the tools and the tables.
 */
#include "TreeEditFixture.h"

#include "codes/BudgetItems.h"
#include "codes/BudgetProjects.h"

namespace {

using BudgetItems = TreeEditTest;

} // namespace

TEST_F(BudgetItems, CodeColumnNamesTheLevelShown)
{
    threeLevels();
    // Ids carry the whole path, so these two rows hang below 2.01.03. as levels four and five.
    addItem(1, QStringLiteral("2.01.03.04."), QStringLiteral("04"), QStringLiteral("2.01.03."), QStringLiteral("细目"), true);
    addItem(1, QStringLiteral("2.01.03.04.05."), QStringLiteral("05"), QStringLiteral("2.01.03.04."), QStringLiteral("更细"), false);
    auto form = open<TBudgetItem>();
    EXPECT_EQ(form->ItemTitle, QStringLiteral("编码"));
    DataGridColumn *code = form->ItemGrid->columnByFieldName(QStringLiteral("Item"));
    EXPECT_EQ(code->title(), QStringLiteral("编码|[类]"));
    // The bar in a title separates its levels, so one text yields two stacked headings.
    EXPECT_EQ(code->titleLevels(), (QStringList{QStringLiteral("编码"), QStringLiteral("[类]")}));

    // Walk down: each selected node names the level of its children; the fifth keeps the fourth's.
    const char *titles[] = {"编码|[款]", "编码|[项]", "编码|[细]", "编码|[细]"};
    TreeNode *node = form->RootNode;
    for (const char *title : titles) {
        node->expand();
        // Stops the test before child(0) is taken from a node without children.
        ASSERT_EQ(node->count(), 1);
        node = node->child(0);
        form->ItemTree->setSelected(node);
        EXPECT_EQ(code->title(), QString::fromUtf8(title)) << TTreeItemForm::NodeCode(node).toStdString();
    }
    form->ItemTree->setSelected(form->RootNode);
    EXPECT_EQ(code->title(), QStringLiteral("编码|[类]"));
}

TEST_F(BudgetItems, UsedItemsAndProjectsNeverEnableDelete)
{
    addItem(1, QStringLiteral("7."), QStringLiteral("7"), QStringLiteral("."), QStringLiteral("已用科目"), false);
    addNode("CFB_PROJECT", 1, QStringLiteral("8."), QStringLiteral("8"), QStringLiteral("."), QStringLiteral("已用项目"), false);
    addNode("CFB_PROJECT", 1, QStringLiteral("9."), QStringLiteral("9"), QStringLiteral("."), QStringLiteral("空闲项目"), false);
    // Puts project 8. and item 7. in use; project 9. stays free.
    addBudgetUse(QStringLiteral("1."), QStringLiteral("8."), QStringLiteral("7."));
    auto items = open<TBudgetItem>();
    goToCode(items.get(), QStringLiteral("7"));
    EXPECT_FALSE(tool(items.get(), tbDelete));
    // UsedIds holds full ids with their closing dot, whereas goToCode takes the code without it.
    EXPECT_TRUE(items->UsedIds.contains(QStringLiteral("7.")));

    auto projects = open<TBudgetProject>();
    struct Case { const char *code; bool deletable; };
    // Project 9 is the counter-check: Delete is refused because of the use, not for projects in
    // general.
    for (const Case &c : {Case{"8", false}, Case{"9", true}}) {
        goToCode(projects.get(), QString::fromLatin1(c.code));
        EXPECT_EQ(tool(projects.get(), tbDelete), c.deletable) << c.code;
    }
}

TEST_F(BudgetItems, NewProjectAppliesToAllSupportModes)
{
    // Inserted out of order and with a mode of unit 2, so that the lists below prove both the
    // sorting by key and the restriction to unit 1.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 2, '差额拨款'), (1, 1, '全额拨款'), (2, 5, '别的单位')"));
    auto form = open<TBudgetProject>();
    DataGridColumn *fend = form->ItemGrid->columnByFieldName(QStringLiteral("Fend_Id"));
    // Keys and captions pair up by position; the leading 0 is an extra entry without a row in
    // CFB_FEND.
    EXPECT_EQ(fend->keyList(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(fend->pickList(), (QStringList{QStringLiteral("【所有单位】"), QStringLiteral("全额拨款"), QStringLiteral("差额拨款")}));

    GridDriver grid(form->ItemGrid);
    form->AppendClick();
    EXPECT_EQ(grid.text(0, QStringLiteral("Fend_Id")), QStringLiteral("【所有单位】"));
    EXPECT_FALSE(form->ItemGrid->fieldValue(0, QStringLiteral("IsSpecial")).toBool());
    grid.enter(QStringLiteral("Item"), QStringLiteral("1"));
    grid.enter(QStringLiteral("Name"), QStringLiteral("人员经费"));
    form->SaveClick();
    // The id is built from parent and code: "1" under the root "." becomes "1.".
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_PROJECT WHERE Inc = 1 AND Id = '1.' AND Parent = '.' AND Fend_Id = 0"
                                    " AND IsSpecial = 0 AND IsDept = 0 AND IsNoDept = 0 AND IsClass = 0")),
              QStringLiteral("1"));

    // A support mode picked from the list stores its key.
    form->AppendClick();
    grid.enter(QStringLiteral("Item"), QStringLiteral("2"));
    grid.enter(QStringLiteral("Name"), QStringLiteral("专项"));
    grid.enter(QStringLiteral("Fend_Id"), QStringLiteral("差额拨款"));
    form->SaveClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Fend_Id FROM CFB_PROJECT WHERE Inc = 1 AND Id = '2.'")), QStringLiteral("2"));
    // The grid turns the stored key 2 back into its caption.
    EXPECT_EQ(grid.text(1, QStringLiteral("Fend_Id")), QStringLiteral("差额拨款"));
}
