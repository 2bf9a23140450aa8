/*
 * Drives the tree editor over the budget item table the way an operator would, then compares the
 * tree, the grid, the toolbar, the reported texts and the stored rows. The selected tree node
 * decides which level the grid shows and which parent a new row gets, so tests select a node
 * before adding below it. Rows written before a form is opened are known to it; rows written
 * afterwards, or through a second form, stand for changes it has not seen. Refusals arrive either
 * in the host's status texts or in its messages, and tests often check that the other list stayed
 * empty.
 */
#include "TreeEditFixture.h"

#include "codes/BudgetItems.h"

#include <QCoreApplication>

namespace {

using TreeItemEdits = TreeEditTest;

} // namespace

// Builds three levels from an empty table using the grid and tree alone. The child counts are
// asserted, not just expected, because the next step selects the node that the save before it
// should have created.
TEST_F(TreeItemEdits, ThreeLevelsTypedThroughGridAndTree)
{
    auto form = open<TBudgetItem>();
    TreeNode *root = form->RootNode;
    EXPECT_EQ(root->text(), QStringLiteral("预算支出科目"));
    EXPECT_TRUE(tool(form.get(), tbOpen)); // an empty table may be copied
    EXPECT_FALSE(form->ItemGrid->columnByFieldName(QStringLiteral("Item"))->readOnly());

    addRow(form.get(), QStringLiteral("2"), QStringLiteral("一般公共服务"));
    ASSERT_EQ(root->count(), 1);
    form->ItemTree->setSelected(root->child(0));
    EXPECT_EQ(form->SelectedLabel->text(), QStringLiteral("2.  一般公共服务"));
    // The selected node is now the parent, so the Id becomes its Id, the typed code and a dot:
    // "2." and "01" give "2.01.".
    addRow(form.get(), QStringLiteral("01"), QStringLiteral("人大事务"));
    ASSERT_EQ(root->child(0)->count(), 1);
    form->ItemTree->setSelected(root->child(0)->child(0));
    addRow(form.get(), QStringLiteral("03"), QStringLiteral("机关服务"));

    // The Id keeps a dot after every level, while Code joins the levels without dots: "2.01.03."
    // is stored with the Code "20103".
    struct Expected { const char *id, *parent, *item, *code; };
    for (const Expected &e : {Expected{"2.", ".", "2", "2"}, Expected{"2.01.", "2.", "01", "201"},
                              Expected{"2.01.03.", "2.01.", "03", "20103"}}) {
        // The text starts at FROM, so each check puts its own select list in front, and the count
        // can append further conditions.
        const QString where = QStringLiteral(" FROM CFB_BUDITEM WHERE Inc = 1 AND Id = '%1'").arg(QString::fromLatin1(e.id));
        EXPECT_EQ(scalar(QStringLiteral("SELECT Parent") + where), QString::fromLatin1(e.parent)) << e.id;
        EXPECT_EQ(scalar(QStringLiteral("SELECT Item") + where), QString::fromLatin1(e.item)) << e.id;
        EXPECT_EQ(scalar(QStringLiteral("SELECT Code") + where), QString::fromLatin1(e.code)) << e.id;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + where + QStringLiteral(" AND IsIn = 0 AND IsClass = 0")), QStringLiteral("1")) << e.id;
    }
    TreeNode *third = root->child(0)->child(0)->child(0);
    // A node made from a row saved in this window has no blank after the dot. One loaded from the
    // table has, as in "2. 一般公共服务", so the expected texts also tell the two apart.
    EXPECT_EQ(third->text(), QStringLiteral("03.机关服务"));
    EXPECT_EQ(TTreeItemForm::NodeCode(third), QStringLiteral("2.01.03."));
    EXPECT_FALSE(tool(form.get(), tbSave));
    EXPECT_TRUE(form->ItemGrid->columnByFieldName(QStringLiteral("Item"))->readOnly()); // a stored row's code is fixed
}

TEST_F(TreeItemEdits, TypedCodesLoseDotsAndBlanks)
{
    auto form = open<TBudgetItem>();
    struct Case { const char *typed, *item; };
    // The last code has an ideographic space between its digits, given as UTF-8 bytes. The literal
    // is split before the 8 because a hex escape would otherwise take that digit in as well.
    const Case cases[] = {{"2.1", "21"}, {" 0 3 ", "03"}, {"A.B C.", "ABC"}, {"7\xE3\x80\x80" "8", "78"}};
    for (const Case &c : cases) {
        addRow(form.get(), QString::fromUtf8(c.typed), QStringLiteral("名称"));
        const QString item = QString::fromUtf8(c.item);
        // The row is found by its cleaned code and must carry the matching Id: "2.1" is stored as
        // Item "21" with Id "21.", not as a second level below "2.".
        EXPECT_EQ(scalar(QStringLiteral("SELECT Id FROM CFB_BUDITEM WHERE Item = ") + sqlQuoted(item)), item + QLatin1Char('.')) << c.typed;
    }
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 4);
}

TEST_F(TreeItemEdits, ARefusedRowSaysWhyOnceAndStaysForCorrection)
{
    threeLevels();
    auto form = open<TBudgetItem>();
    // Code 2 at the top level would get the Id "2.", which threeLevels has already stored, so the
    // save is refused as a duplicate and the row stays in Insert state.
    addRow(form.get(), QStringLiteral("2"), QStringLiteral("重复"));
    EXPECT_EQ(host.statusTexts, QStringList{QStringLiteral("编码 2（重复）未能保存：与已有的记录重复（编码已存在）。")});
    EXPECT_TRUE(host.messages.isEmpty());
    ASSERT_EQ(form->ItemDataSet->state(), DataSet::State::Insert);
    // The row is kept while it waits for correction: the tree does not move away from it.
    TreeNode *top = form->RootNode->child(0);
    // Selecting another node would normally load its level into the grid and lose the pending row,
    // so the selection must stay on the root.
    form->ItemTree->setSelected(top);
    EXPECT_EQ(form->ItemTree->selected(), form->RootNode);
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Insert);
    // Corrected, it is stored with the Id of its new code.
    GridDriver grid(form->ItemGrid);
    grid.enter(QStringLiteral("Item"), QStringLiteral("3"));
    form->SaveClick();
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Id = '3.'")), QStringLiteral("重复"));
    EXPECT_EQ(childTexts(form->RootNode), (QStringList{QStringLiteral("2. 一般公共服务"), QStringLiteral("3.重复")}));

    // An empty name, a name too long: a status line each, nothing stored.
    host.statusTexts.clear();
    // A name made of one blank counts as empty, and the status line then leaves out the bracketed
    // name. The row is cancelled so that the next one starts from a clean state.
    addRow(form.get(), QStringLiteral("4"), QStringLiteral(" "));
    form->CancelClick();
    // (The grid's editor stops at the column's length; code may set more.)
    addRow(form.get(), QStringLiteral("5"), QStringLiteral("长"));
    // The row is first stored with a valid name and then edited in the data set with 65
    // characters, one over the limit of 64. After the cancel the table must still hold the valid
    // name.
    form->ItemDataSet->edit();
    form->ItemDataSet->fieldByName(QStringLiteral("Name")).setString(QString(65, QChar(u'长')));
    form->SaveClick();
    form->CancelClick();
    EXPECT_EQ(host.statusTexts, (QStringList{QStringLiteral("编码 4未能保存：“名称”不能为空。"),
                                             QStringLiteral("编码 5（%1）未能保存：“名称”太长，最多 64 个字符。")
                                                 .arg(QString(65, QChar(u'长')))}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Id = '5.'")), QStringLiteral("长"));

    // A row with a name but no code would take its parent's Id: refused with a status line.
    host.statusTexts.clear();
    form->AppendClick();
    grid.enter(QStringLiteral("Name"), QStringLiteral("无编码"));
    form->SaveClick();
    // Unlike the refusals above, a row without a code is not kept for correction: the data set is
    // back in Browse state.
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Browse);
    // Five rows are the three from threeLevels plus the saved codes 3 and 5; code 4 and the row
    // without a code were never stored.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 5);
    EXPECT_EQ(host.statusTexts.size(), 1);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(TreeItemEdits, TheDeepestLevelSaysHowDeepTheTableCanGo)
{
    // Codes of eight characters: the Id (32) fits three levels, the Code (16) two.
    addItem(1, QStringLiteral("AAAAAAAA."), QStringLiteral("AAAAAAAA"), QStringLiteral("."), QStringLiteral("一"), true);
    addItem(1, QStringLiteral("AAAAAAAA.BBBBBBBB."), QStringLiteral("BBBBBBBB"), QStringLiteral("AAAAAAAA."),
            QStringLiteral("二"), true);
    auto form = open<TBudgetItem>();
    TreeNode *first = form->RootNode->child(0);
    // Before the first expansion the node has only a placeholder child, so it must be expanded for
    // child(0) to be the real second level.
    first->expand();
    form->ItemTree->setSelected(first->child(0));
    addRow(form.get(), QStringLiteral("CCCCCCCC"), QStringLiteral("三"));
    // The new Id would have 27 characters, three times eight and a dot, and still fits in 32. The
    // Code would have 24 and does not fit in 16, so Code sets the limit, and 16 / 8 gives the two
    // levels named in the text.
    EXPECT_EQ(host.statusTexts,
              QStringList{QStringLiteral("编码 CCCCCCCC（三）未能保存：“标准编码”将有 24 个字符，最多 16 个字符，"
                                         "这一分支最多只能分到第 2 级。")});
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Insert);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 2);
}

// Both forms read row 2 before either of them saves. The second save therefore starts from an
// outdated row and must be refused, leaving the first window's name in the table.
TEST_F(TreeItemEdits, TwoWindowsNeverOverwriteEachOther)
{
    threeLevels();
    auto first = open<TBudgetItem>();
    auto second = open<TBudgetItem>();
    GridDriver one(first->ItemGrid), two(second->ItemGrid);
    one.select(0, QStringLiteral("Name"));
    one.type(QStringLiteral("一般公共服务支出"));
    one.key(Qt::Key_Return);
    first->SaveClick();
    two.select(0, QStringLiteral("Name"));
    two.type(QStringLiteral("别的名称"));
    two.key(Qt::Key_Return);
    second->SaveClick();
    // This refusal is a message, not a status text, and the typed name is dropped: the row is read
    // again, so the operator sees the other window's change before editing further.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("编码 2（别的名称）未能保存：该记录已被其他操作员修改。\n已重新读取该行，请查看后再修改。"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Id = '2.'")), QStringLiteral("一般公共服务支出"));
    // The second window shows the row and its node as they are now.
    EXPECT_EQ(second->ItemDataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(two.text(0, QStringLiteral("Name")), QStringLiteral("一般公共服务支出"));
    EXPECT_EQ(childTexts(second->RootNode), QStringList{QStringLiteral("2.一般公共服务支出")});
}

TEST_F(TreeItemEdits, DeleteFollowsUseChildrenAndLoadedLevels)
{
    threeLevels();
    addItem(1, QStringLiteral("2.02."), QStringLiteral("02"), QStringLiteral("2."), QStringLiteral("叶子"), false);
    addItem(1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("叶子"), false);
    addItem(1, QStringLiteral("4."), QStringLiteral("4"), QStringLiteral("."), QStringLiteral("已用"), false);
    // Item 4 already exists, so only the organisation, the project and their reference data are
    // created along with the budget line. This has to happen before the form opens, because the
    // editor reads the used ids then.
    addBudgetUse(QStringLiteral("1."), QStringLiteral("1."), QStringLiteral("4."));
    auto form = open<TBudgetItem>();
    struct Case { const char *code; bool deletable; };
    // 2 has children, 4 is used by budget data, 3 is a free leaf.
    for (const Case &c : {Case{"2", false}, Case{"3", true}, Case{"4", false}}) {
        goToCode(form.get(), QString::fromLatin1(c.code));
        EXPECT_EQ(tool(form.get(), tbDelete), c.deletable) << c.code;
        // The group flag is locked under the same conditions as deletion: a row that has children
        // or is in use may not change between group and leaf.
        EXPECT_EQ(form->IsClassColumn->readOnly(), !c.deletable) << c.code;
    }
    goToCode(form.get(), QStringLiteral("2"));
    form->DeleteClick(); // a node with children is left alone, silently
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '2.'")), 1);
    EXPECT_TRUE(host.messages.isEmpty());

    // The rows under 2 wait until its level is loaded by a first expansion.
    TreeNode *top = form->RootNode->child(0);
    // Selecting the node fills the grid with its two rows but does not load its level in the tree.
    // Until then the editor cannot tell whether a row has children, so even the free leaf 02
    // cannot be deleted.
    form->ItemTree->setSelected(top);
    ASSERT_EQ(form->ItemDataSet->recordCount(), 2);
    goToCode(form.get(), QStringLiteral("02"));
    EXPECT_FALSE(tool(form.get(), tbDelete));
    EXPECT_TRUE(form->IsClassColumn->readOnly());
    top->expand();
    goToCode(form.get(), QStringLiteral("01"));
    EXPECT_FALSE(tool(form.get(), tbDelete)); // its own level is still a placeholder child
    goToCode(form.get(), QStringLiteral("02"));
    EXPECT_TRUE(tool(form.get(), tbDelete));
    EXPECT_FALSE(form->IsClassColumn->readOnly());
    form->DeleteClick();
    EXPECT_EQ(childTexts(top), QStringList{QStringLiteral("01. 人大事务")});
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '2.02.'")), 0);
}

// The budget line is written after the form has opened, so the toolbar still offers the deletion
// and the refusal only comes once it is tried.
TEST_F(TreeItemEdits, RefusedDeleteShowsTheMessageAndKeepsTheRow)
{
    addItem(1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("叶子"), false);
    addItem(1, QStringLiteral("4."), QStringLiteral("4"), QStringLiteral("."), QStringLiteral("后来被用"), false);
    auto form = open<TBudgetItem>();
    addBudgetUse(QStringLiteral("1."), QStringLiteral("1."), QStringLiteral("4.")); // after the editor read its used ids
    goToCode(form.get(), QStringLiteral("4"));
    ASSERT_TRUE(tool(form.get(), tbDelete));
    form->DeleteClick();
    // The host answers the question so that the deletion goes ahead, which is why a second message
    // follows it. The row must then still be in the table, the grid and the tree.
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.first().text, QStringLiteral("删除当前记录?"));
    EXPECT_EQ(host.messages.last().text, QStringLiteral("记录已被引用，无法删除!"));
    EXPECT_EQ(host.messages.last().caption, QStringLiteral("信息"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '4.'")), 1);
    EXPECT_EQ(form->ItemDataSet->recordCount(), 2);
    EXPECT_EQ(form->RootNode->count(), 2);

    goToCode(form.get(), QStringLiteral("3"));
    form->DeleteClick();
    EXPECT_EQ(host.messages.size(), 3); // only the question
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '3.'")), 0);
    EXPECT_EQ(childTexts(form->RootNode), QStringList{QStringLiteral("4. 后来被用")});
    EXPECT_FALSE(tool(form.get(), tbSave));

    // Delete while inserting only drops the new row.
    form->AppendClick();
    EXPECT_TRUE(tool(form.get(), tbDelete));
    form->DeleteClick();
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(form->ItemDataSet->recordCount(), 1);
}

TEST_F(TreeItemEdits, RightsEditAndDeleteAreHonoured)
{
    addItem(1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("叶子"), false);
    addItem(1, QStringLiteral("4."), QStringLiteral("4"), QStringLiteral("."), QStringLiteral("已用"), false);
    addBudgetUse(QStringLiteral("1."), QStringLiteral("1."), QStringLiteral("4."));
    struct Case { const char *denied; bool gridReadOnly, append, insert, deleteLeaf, usedClassReadOnly; };
    // The first row is the baseline. Without Edit the grid is read-only and nothing can be added,
    // yet a free leaf can still be deleted; without Delete, adding still works but the leaf stays.
    const Case cases[] = {
        {"", false, true, true, true, true},
        {"Edit", true, false, false, true, true},
        {"Delete", false, true, true, false, false}, // the group flag then follows the grid alone
    };
    for (const Case &c : cases) {
        // The rights are set before the form is opened, and each case opens a new form, so no
        // state carries over from the case before.
        host.deniedRights = {QString::fromLatin1(c.denied)};
        auto form = open<TBudgetItem>();
        EXPECT_EQ(form->ItemGrid->isReadOnly(), c.gridReadOnly) << c.denied;
        EXPECT_EQ(tool(form.get(), tbAppend), c.append) << c.denied;
        EXPECT_EQ(tool(form.get(), tbInsert), c.insert) << c.denied;
        goToCode(form.get(), QStringLiteral("3"));
        EXPECT_EQ(tool(form.get(), tbDelete), c.deleteLeaf) << c.denied;
        goToCode(form.get(), QStringLiteral("4"));
        EXPECT_EQ(form->IsClassColumn->readOnly(), c.usedClassReadOnly) << c.denied;
        // Without Edit no row can be appended, so there would be no new row to discard.
        if (!c.gridReadOnly) {
            form->AppendClick(); // a new row can always be discarded
            EXPECT_TRUE(tool(form.get(), tbDelete)) << c.denied;
            form->CancelClick();
        }
    }
    // The host records the rights it is asked about. This shows that the editor asked for them by
    // these very names, and not only that its buttons happened to match.
    EXPECT_TRUE(host.checkedRights.contains(QStringLiteral("Edit")));
    EXPECT_TRUE(host.checkedRights.contains(QStringLiteral("Delete")));
}

TEST_F(TreeItemEdits, NamesAndGroupFlagsFollowInTheTree)
{
    threeLevels();
    auto form = open<TBudgetItem>();
    GridDriver grid(form->ItemGrid);
    grid.select(0, QStringLiteral("Name"));
    grid.type(QStringLiteral("一般服务"));
    grid.key(Qt::Key_Return);
    form->SaveClick();
    EXPECT_EQ(form->RootNode->child(0)->text(), QStringLiteral("2.一般服务"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Id = '2.'")), QStringLiteral("一般服务"));

    // A new group row becomes a folder; rows come into the tree in code order.
    form->AppendClick();
    grid.enter(QStringLiteral("Item"), QStringLiteral("1"));
    grid.enter(QStringLiteral("Name"), QStringLiteral("类"));
    // A new row starts with the group flag at 0, so a single press of the space key sets it to 1.
    grid.selectField(QStringLiteral("IsClass"));
    grid.key(Qt::Key_Space);
    form->SaveClick();
    // Code 1 was added after 2 but has to come before it, so a saved node is inserted at its
    // sorted place and not appended.
    ASSERT_EQ(childTexts(form->RootNode), (QStringList{QStringLiteral("1.类"), QStringLiteral("2.一般服务")}));
    const int folder = host.services().GetImageIndex(QStringLiteral("Folder"));
    EXPECT_EQ(form->RootNode->child(0)->imageIndex(), folder);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_BUDITEM WHERE Id = '1.' AND IsClass = 1")), QStringLiteral("1"));
}

TEST_F(TreeItemEdits, ARowAddedUnderAnUnloadedNodeKeepsTheLevel)
{
    threeLevels();
    addItem(1, QStringLiteral("2.05."), QStringLiteral("05"), QStringLiteral("2."), QStringLiteral("五"), false);
    auto form = open<TBudgetItem>();
    TreeNode *top = form->RootNode->child(0);
    // The level under 2 must still be unloaded when the row is saved. If the new node alone were
    // taken for the whole level, the expansion would never fetch 01 and 05; if it were added and
    // then loaded again, 02 would appear twice.
    ASSERT_FALSE(top->expanded());
    form->ItemTree->setSelected(top);
    addRow(form.get(), QStringLiteral("02"), QStringLiteral("二"));
    top->expand();
    EXPECT_EQ(childTexts(top), (QStringList{QStringLiteral("01. 人大事务"), QStringLiteral("02.二"), QStringLiteral("05. 五")}));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Parent = '2.'")), 3);
}

TEST_F(TreeItemEdits, QuotesInCodesAndNamesStoreAndReloadUnchanged)
{
    {
        auto form = open<TBudgetItem>();
        addRow(form.get(), QStringLiteral("A'B"), QStringLiteral("O'Brien's"));
        ASSERT_EQ(form->RootNode->count(), 1);
        form->ItemTree->setSelected(form->RootNode->child(0));
        // The parent's Id, quote included, is part of the condition that reads this level. An
        // active grid with no rows shows that the statement was still valid.
        EXPECT_EQ(form->ItemDataSet->recordCount(), 0);
        addRow(form.get(), QStringLiteral("C'D"), QStringLiteral("x' OR '1'='1"));
        EXPECT_TRUE(host.messages.isEmpty());
    }
    // The doubled quotes are SQL's notation for one quote, so this looks for the Id A'B. with its
    // closing dot. Only dots are left out of Code, so the quotes remain there as well.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Id = 'A''B.'")), QStringLiteral("O'Brien's"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Parent FROM CFB_BUDITEM WHERE Id = 'A''B.C''D.'")), QStringLiteral("A'B."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Code FROM CFB_BUDITEM WHERE Id = 'A''B.C''D.'")), QStringLiteral("A'BC'D"));

    // The first form was destroyed at the end of the block above, so this one can only show what
    // was read back from the table.
    auto form = open<TBudgetItem>();
    TreeNode *top = form->RootNode->child(0);
    EXPECT_EQ(top->text(), QStringLiteral("A'B. O'Brien's"));
    top->expand();
    ASSERT_EQ(top->count(), 1);
    form->ItemTree->setSelected(top);
    ASSERT_EQ(form->ItemDataSet->recordCount(), 1);
    EXPECT_EQ(form->ItemDataSet->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM")), 2);
}

TEST_F(TreeItemEdits, CopiesAWholeTreeFromAnotherUnitIntoAnEmptyTable)
{
    threeLevels(2);
    addItem(2, QStringLiteral("5."), QStringLiteral("5"), QStringLiteral("."), QStringLiteral("其他"), false);
    // This is the unit the host names when the editor asks where to copy from.
    host.copySourceInc = 2;
    auto form = open<TBudgetItem>();
    form->OpenClick();
    ASSERT_EQ(host.copySourceCalls.size(), 1u);
    EXPECT_EQ(host.copySourceCalls[0].table, QStringLiteral("CFB_BUDITEM"));
    EXPECT_EQ(host.copySourceCalls[0].title, QStringLiteral("预算支出科目"));
    // All four rows of unit 2 arrive, not only its top level, and the Id and Parent values stay
    // the same because only the unit differs.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Parent FROM CFB_BUDITEM WHERE Inc = 1 AND Id = '2.01.03.'")), QStringLiteral("2.01."));
    EXPECT_EQ(childTexts(form->RootNode), (QStringList{QStringLiteral("2. 一般公共服务"), QStringLiteral("5. 其他")}));
    EXPECT_TRUE(form->RootNode->expanded());
    EXPECT_EQ(form->ItemDataSet->recordCount(), 2); // the grid shows the copied top level
    EXPECT_FALSE(tool(form.get(), tbOpen));
    ASSERT_FALSE(host.statusTexts.isEmpty());
    EXPECT_EQ(host.statusTexts.last(), QStringLiteral("已从其他核算单位复制 4 条记录。"));

    // With rows present nothing is copied and the tree is not loaded twice.
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 4);
    EXPECT_EQ(form->RootNode->count(), 2);
}

// The host is given no source unit here, which leaves the table empty, so Open has to stay
// available for another try.
TEST_F(TreeItemEdits, NoCopySourceCopiesNothing)
{
    threeLevels(2);
    auto form = open<TBudgetItem>();
    form->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 0);
    EXPECT_TRUE(tool(form.get(), tbOpen));
    EXPECT_EQ(form->RootNode->count(), 0);
}

TEST_F(TreeItemEdits, ARowBeingTypedIsStoredBeforeACopyIsTried)
{
    threeLevels(2);
    host.copySourceInc = 2;
    auto form = open<TBudgetItem>();
    GridDriver grid(form->ItemGrid);
    form->AppendClick();
    grid.enter(QStringLiteral("Item"), QStringLiteral("9"));
    grid.enter(QStringLiteral("Name"), QStringLiteral("手工"));
    form->OpenClick(); // the typed row is kept, so the table is no longer empty
    // One row and not four: saving the typed row first made the table non-empty, so none of unit
    // 2's three rows were copied.
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Inc = 1 AND Id = '9.'")), QStringLiteral("手工"));
    EXPECT_EQ(childTexts(form->RootNode), QStringList{QStringLiteral("9.手工")});
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(form->ItemDataSet->recordCount(), 1);
    EXPECT_FALSE(tool(form.get(), tbOpen));
}

TEST_F(TreeItemEdits, OpenIsOfferedExactlyWhileTheTableIsEmpty)
{
    auto form = open<TBudgetItem>();
    EXPECT_TRUE(tool(form.get(), tbOpen));
    addRow(form.get(), QStringLiteral("1"), QStringLiteral("一"));
    EXPECT_FALSE(tool(form.get(), tbOpen));
    // A row added further down changes nothing; deleting the only top-level row offers it again.
    form->ItemTree->setSelected(form->RootNode->child(0));
    addRow(form.get(), QStringLiteral("01"), QStringLiteral("一一"));
    EXPECT_FALSE(tool(form.get(), tbOpen));
    goToCode(form.get(), QStringLiteral("01"));
    form->DeleteClick();
    EXPECT_FALSE(tool(form.get(), tbOpen));
    // The grid still shows the level below 1, so the root is selected again to bring row 1 back.
    // Expanding its node then loads the level, now empty; an unloaded level would keep the row
    // from being deleted.
    form->ItemTree->setSelected(form->RootNode);
    form->RootNode->child(0)->expand();
    goToCode(form.get(), QStringLiteral("1"));
    ASSERT_TRUE(tool(form.get(), tbDelete));
    form->DeleteClick();
    EXPECT_EQ(form->RootNode->count(), 0);
    EXPECT_TRUE(tool(form.get(), tbOpen));
}

TEST_F(TreeItemEdits, ALevelThatCannotBeReadOffersNothingToDo)
{
    addItem(1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("叶子"), false);
    addItem(1, QStringLiteral("4."), QStringLiteral("4"), QStringLiteral("."), QStringLiteral("叶子"), false);
    auto form = open<TBudgetItem>();
    goToCode(form.get(), QStringLiteral("3"));
    // Both buttons are asserted to be on beforehand, so that finding them off later is the effect
    // of the failed read.
    ASSERT_TRUE(tool(form.get(), tbDelete));
    ASSERT_TRUE(tool(form.get(), tbInsert));
    form->CodeTable = QStringLiteral("CFB_NOSUCHTABLE"); // every later read fails
    // Selecting a node reads its children from CodeTable. When that fails the data set is left
    // closed, and each action that would need a current level is switched off without a message.
    form->ItemTree->setSelected(form->RootNode->child(0));
    EXPECT_FALSE(form->ItemDataSet->isActive());
    EXPECT_FALSE(tool(form.get(), tbAppend));
    EXPECT_FALSE(tool(form.get(), tbInsert));
    EXPECT_FALSE(tool(form.get(), tbDelete));
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(TreeItemEdits, CopyingFromAnotherUnitNeedsEdit)
{
    threeLevels(2);
    host.copySourceInc = 2;
    host.deniedRights = {QStringLiteral("Edit")};
    auto form = open<TBudgetItem>();
    EXPECT_FALSE(tool(form.get(), tbOpen));
    form->OpenClick(); // as a key or a second window could still run it
    // The right is checked before the host is asked for a source unit, so the operator does not
    // choose one in vain.
    EXPECT_TRUE(host.copySourceCalls.empty());
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 0);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("“编辑”")));

    host.deniedRights.clear();
    // A new form is opened after the right is granted, and the same copy now brings over unit 2's
    // three rows.
    auto allowed = open<TBudgetItem>();
    EXPECT_TRUE(tool(allowed.get(), tbOpen));
    allowed->OpenClick();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1")), 3);
}

TEST_F(TreeItemEdits, NoOrphansBetweenTwoWindows)
{
    addItem(1, QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("一般公共服务"), true);
    addItem(1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("外交"), true);
    auto first = open<TBudgetItem>();
    auto second = open<TBudgetItem>();

    // The second window adds a child under 2; the first, which has not seen it, cannot
    // delete 2: the database is asked, not the loaded tree.
    second->ItemTree->setSelected(second->RootNode->child(0));
    addRow(second.get(), QStringLiteral("01"), QStringLiteral("人大事务"));
    ASSERT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Parent = '2.'")), 1);
    goToCode(first.get(), QStringLiteral("2"));
    // The first window's tree was loaded before the child existed, so it still shows 2 as a free
    // leaf and offers to delete it.
    ASSERT_TRUE(tool(first.get(), tbDelete));
    first->DeleteClick();
    ASSERT_EQ(host.messages.size(), 2); // the question, then why not
    EXPECT_EQ(host.messages[1].text, QStringLiteral("编码 2（一般公共服务）已有下级（由其他窗口或操作员增加），不能删除。已重新读取这一层。"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '2.'")), 1);
    EXPECT_TRUE(first->RootNode->child(0)->hasChildren()); // the level shows it can be opened now

    // The first window deletes 3 while the second has it selected to add a child under it.
    second->ItemTree->setSelected(second->RootNode->child(1));
    goToCode(first.get(), QStringLiteral("3"));
    first->DeleteClick();
    ASSERT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Id = '3.'")), 0);
    // Clearing the list removes the question asked for that deletion, so the single message
    // expected below must come from the second window's save.
    host.messages.clear();
    addRow(second.get(), QStringLiteral("01"), QStringLiteral("外交管理事务"));
    // Pending events are run first, so anything the refused save left queued is done before the
    // messages and the tree are compared.
    QCoreApplication::processEvents();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("编码 01（外交管理事务）未能保存：上级“3.”已被其他操作员删除。已重新读取编码表。"));
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Parent = '3.'")), 0);
    EXPECT_EQ(childTexts(second->RootNode), QStringList{QStringLiteral("2. 一般公共服务")});
}
