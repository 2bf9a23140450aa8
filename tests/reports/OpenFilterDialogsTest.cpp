/*
 * Drives TOpenFilterDialog as a user and as a report would, against rows written to the test
 * database. Each test writes its rows first and then calls open(), because the dialog fills its
 * trees, lists and years while it is created. Ticks go in through tickCode() or simulated presses.
 * They come back out as list captions, summary lines, the state of the OK button, or the SQL lines
 * AppendFilter() adds to a query. Tree and list are two views of one choice, so several tests
 * change one and check the other.
 */
#include "ReportFixture.h"

#include "reports/OpenFilterDialogs.h"

#include "platform/data/Query.h"
#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>

#include <memory>

namespace {

class OpenFilterDialogs : public ReportFixture
{
protected:
    // The form is created without a parent, so the returned pointer is its only owner. Rows a test
    // inserts after this call are not in the trees.
    std::unique_ptr<TOpenFilterDialog> open()
    {
        return std::unique_ptr<TOpenFilterDialog>(CreateUserForm<TOpenFilterDialog>(nullptr));
    }
    // Returns only what AppendFilter() writes: the query starts with no text and is not run. It
    // borrows the connection of a Query owned by the dialog, so the dialog must have at least one.
    static QStringList filterLines(TOpenFilterDialog &dialog, const QString &prefix)
    {
        Query query;
        query.setConnection(dialog.findChild<Query *>()->connection());
        dialog.AppendFilter(&query, prefix);
        return query.sql();
    }
    // Expected prefix conditions come from the same sqlPrefixMatch() and the driver in use, so the
    // expectations fit whichever engine the tests run on. They pin which column and code are
    // matched, not the syntax of the match.
    QString match(const QString &column, const QString &code)
    {
        return sqlPrefixMatch(column, code, host.connection().driver());
    }
    // Finds the first root whose text begins with textStart, or nullptr. Keep the final dot in the
    // code where codes differ in length: "1." does not match a root "10.", while "1" would.
    static TreeNode *top(TreeView *tree, const QString &textStart)
    {
        for (int i = 0; i < tree->topLevelCount(); ++i)
            if (tree->topLevelNode(i)->text().startsWith(textStart))
                return tree->topLevelNode(i);
        return nullptr;
    }
    // A press on the node's check box, as the user gives it.
    static void pressCheckBox(TreeView *tree, TreeNode *node)
    {
        // Scroll before asking for the rectangle: scrolling moves the row, and the click is sent
        // at a position inside the viewport.
        tree->scrollToItem(node);
        const QRect box = tree->stateImageRect(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    }
};

TEST_F(OpenFilterDialogs, AFreshDialogListsEveryRootProjectAndSourceAndFiltersNothing)
{
    referenceData();
    budgets();
    auto dialog = open();
    // Captions hold code and name joined by a bar. Only roots are listed, since a ticked root
    // stands for its whole subtree.
    EXPECT_EQ(TOpenFilterDialog::captions(dialog->ProjectList), (QStringList{QStringLiteral("1.|基本支出"), QStringLiteral("2.|项目支出")}));
    EXPECT_EQ(TOpenFilterDialog::captions(dialog->OriginList), (QStringList{QStringLiteral("1.|一般公共预算"), QStringLiteral("2.|政府性基金")}));
    // Organisations start with nothing ticked although the tree has two roots; projects and
    // sources start with each root ticked. Both states mean no restriction, which is why the
    // filter below is empty.
    EXPECT_EQ(dialog->OrganiseList->count(), 0);
    EXPECT_EQ(dialog->rootCount(dialog->OrganiseList), 2);
    EXPECT_TRUE(dialog->BtnOk->isEnabled());
    EXPECT_EQ(filterLines(*dialog, QStringLiteral("A.")), QStringList());
    // The years that hold budget lines, the latest chosen; three attributes, none ticked.
    EXPECT_EQ(dialog->BudgetYear->count(), 2);
    EXPECT_EQ(dialog->year(), 2025);
    EXPECT_EQ(dialog->FendOption->count(), 3);
    EXPECT_EQ(dialog->moneyUnitText(), QStringLiteral("元"));
    EXPECT_TRUE(dialog->OrganiseWrap->isChecked());
    EXPECT_FALSE(dialog->ProjectWrap->isChecked());
}

TEST_F(OpenFilterDialogs, WorkedExampleLineForLine)
{
    // The unit number must change before the helpers run, because they read host.inc for the Inc
    // column. The same number has to appear in the expected subquery.
    exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (5, '第五单位')"));
    host.inc = 5;
    // Four modes exist so that ticking 1 and 3 is a partial choice; a full one would add no
    // condition.
    for (int id = 1; id <= 4; ++id)
        fend(id, QStringLiteral("方式%1").arg(id));
    dept(1, QStringLiteral("部门"));
    origin(QStringLiteral("1."), QStringLiteral("来源"));
    project(QStringLiteral("1."), QStringLiteral("项目"), false);
    // Three roots, of which two get ticked, make a real restriction. The last argument replaces
    // the default source 1.1., as this test creates only source 1.
    for (const char *code : {"01.", "02.", "03."})
        organise(QString::fromLatin1(code), QStringLiteral("单位"), false, 1, 1, false, QStringLiteral("1."));
    auto dialog = open();
    dialog->checkAttributes(dialog->FendOption, {1, 3});
    dialog->setDeptOptionIndex(1);
    // tickCode() returns an empty string when the tick was made and the message to show when it
    // was refused.
    ASSERT_EQ(dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("01.")), QString());
    ASSERT_EQ(dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("03.")), QString());
    // Attributes of the organisation go into one subquery; ticked codes become an OR chain whose
    // bracket opens on the first line and closes on the last. Option index 1 yields IsDept <> 0.
    // The single project and the single source are ticked roots and add no line.
    EXPECT_EQ(filterLines(*dialog, QStringLiteral("A.")),
              (QStringList{QStringLiteral("AND A.Org_Id IN (SELECT Id FROM CFB_ORGANISE WHERE Inc = 5 AND Fend_Id IN (1,3) AND IsDept <> 0)"),
                           QStringLiteral("AND (") + match(QStringLiteral("A.Org_Id"), QStringLiteral("01.")),
                           QStringLiteral("OR ") + match(QStringLiteral("A.Org_Id"), QStringLiteral("03.")) + QLatin1Char(')')}));
}

TEST_F(OpenFilterDialogs, FilterLinesSelectExactlyTheChosenRows)
{
    referenceData();
    budgets();
    auto dialog = open();
    // 01.01. (department budget, mode 1) and 01.03. with its subtree; only mode 1 and 2.
    dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("01.01."));
    dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("01.03."));
    dialog->checkAttributes(dialog->FendOption, {1, 2});
    dialog->setDeptOptionIndex(1);
    // Sources 1. and 2. are ticked at creation. Ticking 1.1. would remove only its parent 1., so
    // without this call source 2. would stay in the filter.
    dialog->clearList(dialog->OriginList);
    dialog->tickCode(dialog->CFB_ORIGIN, QStringLiteral("1.1."));
    Query query;
    query.setConnection(&host.connection());
    // The statement needs its WHERE before the filter is appended, since the filter's lines begin
    // with AND or OR. The alias A must agree with the prefix passed below.
    query.addSql(QStringLiteral("SELECT DISTINCT A.Org_Id FROM CFB_ORIEXT A WHERE A.Inc = 1"));
    dialog->AppendFilter(&query, QStringLiteral("A."));
    // ORDER BY has to follow the filter lines, and it gives the comparison below a fixed order.
    query.addSql(QStringLiteral("ORDER BY A.Org_Id"));
    query.open();
    QStringList orgs;
    for (query.first(); !query.eof(); query.next())
        orgs.append(query.field(0).asString());
    // 01.03. is a group without amounts in budgets(), so its subtree contributes only 01.03.01.,
    // with mode 2 and 7000 from source 1.1.
    EXPECT_EQ(orgs, (QStringList{QStringLiteral("01.01."), QStringLiteral("01.03.01.")}));
}

TEST_F(OpenFilterDialogs, ATickRemovesTicksAboveAndBelowIt)
{
    referenceData();
    auto dialog = open();
    TreeView *tree = dialog->CFB_PROJECT;
    // 2. is ticked from the start; ticking its child unticks it.
    ASSERT_EQ(dialog->tickCode(tree, QStringLiteral("2.1.")), QString());
    EXPECT_EQ(TOpenFilterDialog::captions(dialog->ProjectList), (QStringList{QStringLiteral("1.|基本支出"), QStringLiteral("2.1.|设备购置")}));
    ASSERT_EQ(dialog->tickCode(tree, QStringLiteral("2.2.")), QString());
    // Ticking the parent again unticks both children: one entry stands for the subtree.
    dialog->tickCode(tree, QStringLiteral("2."));
    EXPECT_EQ(TOpenFilterDialog::captions(dialog->ProjectList), (QStringList{QStringLiteral("1.|基本支出"), QStringLiteral("2.|项目支出")}));
    TreeNode *parent = top(tree, QStringLiteral("2."));
    // SelectedImage + 1 is the state image of an unticked node. Each child must show it, or the
    // tree would disagree with the list.
    for (int i = 0; i < parent->count(); ++i)
        EXPECT_EQ(parent->child(i)->stateIndex(), dialog->SelectedImage + 1);
    // All roots but one replaced by its child: the whole OR chain.
    dialog->tickCode(tree, QStringLiteral("2.3."));
    // The list now holds 1. and 2.3., as many entries as there are roots, and still a filter is
    // written. Comparing the two counts alone would therefore not be enough to leave the filter
    // out.
    EXPECT_EQ(filterLines(*dialog, QString()),
              (QStringList{QStringLiteral("AND (") + match(QStringLiteral("Pro_Id"), QStringLiteral("1.")),
                           QStringLiteral("OR ") + match(QStringLiteral("Pro_Id"), QStringLiteral("2.3.")) + QLatin1Char(')')}));
    EXPECT_EQ(dialog->tickCode(tree, QStringLiteral("9.")), QStringLiteral("没有编码为 9. 的行"));
}

TEST_F(OpenFilterDialogs, APressOnTheCheckBoxTicksAndAPressOnTheLabelDoesNot)
{
    referenceData();
    auto dialog = open();
    // Mouse positions are taken from the tree's layout, so the dialog is shown and the tree's page
    // made current before the first click.
    dialog->show();
    TreeView *tree = dialog->CFB_ORGANISE;
    dialog->PageControl->setCurrentWidget(dialog->SheetOrganise);
    TreeNode *school = top(tree, QStringLiteral("02."));
    ASSERT_TRUE(school);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->displayRect(school).center());
    EXPECT_EQ(dialog->OrganiseList->count(), 0);
    pressCheckBox(tree, school);
    EXPECT_EQ(TOpenFilterDialog::captions(dialog->OrganiseList), QStringList{QStringLiteral("02.|学校")});
    // The list shows the entry as people read it (it showed the stored "02.|学校").
    auto *delegate = qobject_cast<QStyledItemDelegate *>(dialog->OrganiseList->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(dialog->OrganiseList->item(0)->data(0, Qt::DisplayRole), QLocale()), QStringLiteral("02. 学校"));
    // The summary follows on the next page change.
    dialog->PageControl->setCurrentWidget(dialog->SheetDone);
    // Projects and sources get no summary line, as their roots are all still ticked.
    EXPECT_EQ(dialog->optionLines(), QStringList{QStringLiteral("组织机构: 02. 学校")});
    dialog->PageControl->setCurrentWidget(dialog->SheetOrganise);
    pressCheckBox(tree, school);
    EXPECT_EQ(dialog->OrganiseList->count(), 0);
    // The space bar ticks too, and Delete in the list removes the entry again.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(dialog->OrganiseList->count(), 1);
    // Delete acts on the selected entry, so the entry is selected first.
    dialog->OrganiseList->setSelected(dialog->OrganiseList->item(0));
    QTest::keyClick(dialog->OrganiseList, Qt::Key_Delete);
    EXPECT_EQ(dialog->OrganiseList->count(), 0);
    // Removing an entry from the list must also clear the tick in the tree.
    EXPECT_EQ(school->stateIndex(), dialog->SelectedImage + 1);
}

TEST_F(OpenFilterDialogs, LimitsOf64ProjectsAnd32Sources)
{
    fend(1, QStringLiteral("全额"));
    dept(1, QStringLiteral("部门"));
    // Codes are padded to two digits, P00. to P64. and S00. to S32., which makes one root more
    // than each limit allows.
    for (int i = 0; i < 65; ++i)
        project(QStringLiteral("P%1.").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("项目"), false);
    for (int i = 0; i < 33; ++i)
        origin(QStringLiteral("S%1.").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("来源"));
    auto dialog = open();
    // 65 roots were ticked at creation: the limit holds for the user's ticks.
    dialog->clearList(dialog->ProjectList);
    dialog->clearList(dialog->OriginList);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dialog->tickCode(dialog->CFB_PROJECT, QStringLiteral("P%1.").arg(i, 2, 10, QLatin1Char('0'))), QString());
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(dialog->tickCode(dialog->CFB_ORIGIN, QStringLiteral("S%1.").arg(i, 2, 10, QLatin1Char('0'))), QString());
    // The lists are full at 64 and 32, so the next tick is refused with a message and the counts
    // stay as they were.
    EXPECT_EQ(dialog->tickCode(dialog->CFB_PROJECT, QStringLiteral("P64.")), QStringLiteral("项目太多, 最多64个!"));
    EXPECT_EQ(dialog->tickCode(dialog->CFB_ORIGIN, QStringLiteral("S32.")), QStringLiteral("来源太多, 最多32个!"));
    EXPECT_EQ(dialog->ProjectList->count(), 64);
    EXPECT_EQ(dialog->OriginList->count(), 32);

    // The user's press shows the message and changes nothing.
    dialog->show();
    dialog->PageControl->setCurrentWidget(dialog->SheetProject);
    TreeNode *last = top(dialog->CFB_PROJECT, QStringLiteral("P64"));
    dialog->CFB_PROJECT->setSelected(last);
    pressCheckBox(dialog->CFB_PROJECT, last);
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_EQ(host.messages.last().text, QStringLiteral("项目太多, 最多64个!"));
    EXPECT_EQ(dialog->ProjectList->count(), 64);
    EXPECT_EQ(last->stateIndex(), dialog->SelectedImage + 1);
}

TEST_F(OpenFilterDialogs, OkNeedsAProjectAndASourceUnlessProjectsAreOptional)
{
    referenceData();
    auto dialog = open();
    dialog->clearList(dialog->ProjectList);
    dialog->UpdateOkButton();
    EXPECT_FALSE(dialog->BtnOk->isEnabled());
    // A root count of -1 marks the list as optional: it is still empty here, yet OK becomes
    // available.
    dialog->setRootCount(dialog->ProjectList, -1);
    dialog->UpdateOkButton();
    EXPECT_TRUE(dialog->BtnOk->isEnabled());
    // Removing the last source entry by a double click disables OK again.
    dialog->show();
    // Entry 0 is taken each time because a double click removes the entry and the next one moves
    // up. The loop ends only if the handler really removes it. No UpdateOkButton() call follows,
    // so the handler must refresh the button itself.
    while (dialog->OriginList->count() > 0) {
        ListItem *entry = dialog->OriginList->item(0);
        dialog->OriginList->setSelected(entry);
        emit dialog->OriginList->itemDoubleClicked(entry, 0);
    }
    EXPECT_FALSE(dialog->BtnOk->isEnabled());
    EXPECT_EQ(top(dialog->CFB_ORIGIN, QStringLiteral("1."))->stateIndex(), dialog->SelectedImage + 1);
}

TEST_F(OpenFilterDialogs, SummaryNamesOrganisationsItemsSystemAndPartialAttributes)
{
    referenceData();
    auto dialog = open();
    dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("01.02."));
    dialog->tickCode(dialog->CFB_ORGANISE, QStringLiteral("02."));
    dialog->tickCode(dialog->CFB_BUDITEM, QStringLiteral("205."));
    // Index 2 is the opposite of index 1 in the worked example: it yields IsDept = 0.
    dialog->setDeptOptionIndex(2);
    dialog->checkAttributes(dialog->FendOption, {1, 2, 3}); // all: no line
    dialog->checkAttributes(dialog->DeptOption, {2});
    dialog->UpdateSummary();
    EXPECT_EQ(dialog->optionLines(),
              (QStringList{QStringLiteral("组织机构: 01.02. 财务科, 02. 学校"), QStringLiteral("预算科目: 205. 教育支出"),
                           QStringLiteral("预算体制: 非部门预算模式"), QStringLiteral("归口部门: 农业科")}));
    // Department 2 is one of two, so it gives Dept_Id IN (2). All three modes are ticked, so
    // Fend_Id does not appear.
    EXPECT_EQ(filterLines(*dialog, QString()).first(),
              QStringLiteral("AND Org_Id IN (SELECT Id FROM CFB_ORGANISE WHERE Inc = 1 AND Dept_Id IN (2) AND IsDept = 0)"));
    // Unchecking the organisation line break unchecks and disables the project one.
    dialog->ProjectWrap->setChecked(true);
    // click() acts as a user's press and toggles the box, which starts checked.
    dialog->OrganiseWrap->click();
    EXPECT_FALSE(dialog->ProjectWrap->isChecked());
    EXPECT_FALSE(dialog->ProjectWrap->isEnabled());
}

TEST_F(OpenFilterDialogs, AFailingTreeShowsTheErrorAndTheRestStillFills)
{
    referenceData();
    // PostgreSQL refuses to drop a table that other objects depend on unless CASCADE is given.
    exec(TestDatabase::usesPostgreSql() ? QStringLiteral("DROP TABLE CFB_BUDITEM CASCADE") : QStringLiteral("DROP TABLE CFB_BUDITEM"));
    auto dialog = open();
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_EQ(dialog->CFB_BUDITEM->topLevelCount(), 0);
    EXPECT_EQ(dialog->CFB_ORGANISE->topLevelCount(), 2);
    EXPECT_EQ(dialog->BudgetYear->count(), 1); // no budget data: this year
    EXPECT_EQ(dialog->DeptOption->count(), 2);
}

} // namespace

namespace {

TEST_F(OpenFilterDialogs, AnEmptySourceTableKeepsOkDisabledAndADoubleClickOnNothingDoesNothing)
{
    fend(1, QStringLiteral("全额拨款"));
    dept(1, QStringLiteral("部门"));
    project(QStringLiteral("1."), QStringLiteral("项目"), false);
    auto dialog = open();
    // Zero roots is not the same as -1: the list is empty and still required, so OK stays
    // disabled.
    EXPECT_EQ(dialog->rootCount(dialog->OriginList), 0);
    EXPECT_FALSE(dialog->BtnOk->isEnabled());
    dialog->show();
    dialog->ProjectList->setSelected(nullptr);
    // The signal is emitted with no item, and the one project ticked at creation must survive it.
    emit dialog->ProjectList->itemDoubleClicked(nullptr, 0);
    EXPECT_EQ(dialog->ProjectList->count(), 1);
}

} // namespace
