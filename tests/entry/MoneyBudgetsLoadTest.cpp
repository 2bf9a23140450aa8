/*
 * These tests drive the form's load from the picker's choice to the finished window: which item,
 * organisation and source columns are built, what the rows add up to, when editing is locked, and
 * how progress and commands are reported. A test prepares the database and settings, creates a
 * form, opens a Choice and then reads the grids, data sets and the recording host. The picker
 * reads its tree when the form is made, so organisations added later need a new form. Loads are
 * also repeated on one window, because columns, flags and widths of an earlier load must not leak
 * into the next.
 */
#include "EntryFixture.h"
#include "tests/entry/BudgetRows.h"
#include "tests/support/GridDriver.h"

#include "codes/OrganiseOpens.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

namespace {

class MoneyBudgetsLoad : public EntryFixture
{
protected:
    void SetUp() override { addSmallUnit(); }
};

// Field name and title are joined, so a comparison of two such lists notices a renamed column as
// well as an added, removed or moved one.
QStringList titles(const DataGrid *grid)
{
    QStringList names;
    for (int i = 0; i < grid->columnCount(); ++i)
        names << grid->column(i)->fieldName() + QLatin1Char('=') + grid->column(i)->title();
    return names;
}

} // namespace

TEST_F(MoneyBudgetsLoad, ASingleOrganisationGetsItsItemsSourcesAndFigures)
{
    editable();
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    EXPECT_FALSE(form->SummaryMode);
    EXPECT_FALSE(form->Locked);
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
    EXPECT_EQ(form->OrganiseLabel, QStringLiteral("[1.01.] 第一中学"));
    EXPECT_EQ(form->OwnOriginId, QStringLiteral("1."));
    EXPECT_EQ(form->OwnOriginField, QStringLiteral("Ori_0"));
    EXPECT_EQ(fieldNames(form->BudgetGrid), (QStringList{"Id", "Name", "LastYear", "Ask_0", "Money_0", "Ask_1", "Money_1", "Ask_2",
                                                     "Money_2", "AskMoney", "MoneyData", "Ori_0", "Ori_1", "Explain"}));
    EXPECT_EQ(form->BudgetGrid->column(3)->title(), QStringLiteral("本年度预算数|301.|工资福利支出|申请数"));
    EXPECT_EQ(form->BudgetGrid->column(4)->title(), QStringLiteral("本年度预算数|301.|工资福利支出|核定数"));
    EXPECT_EQ(form->BudgetGrid->column(9)->title(), QStringLiteral("本年度预算数|合计|申请数"));
    EXPECT_EQ(form->BudgetGrid->column(11)->title(), QStringLiteral("资金来源|财政拨款"));
    EXPECT_EQ(fieldNames(form->ProjectGrid), (QStringList{"Org_Id", "Num", "Explain", "Pro_Id", "Item_Id", "AskMoney", "MoneyData",
                                                      "Ori_0", "Ori_1", "Notes"}));

    // Project 1.01. has 100 and 1.02. has 50, giving 150 for the group 1.; the detail line's 70
    // brings the grand total to 220.
    EXPECT_EQ(value(*form, ".", "MoneyData"), QStringLiteral("220"));
    EXPECT_EQ(value(*form, ".", "AskMoney"), QStringLiteral("260"));
    EXPECT_EQ(value(*form, "1.", "MoneyData"), QStringLiteral("150"));
    EXPECT_EQ(value(*form, "1.01.", "Money_0"), QStringLiteral("100"));
    EXPECT_EQ(value(*form, "1.01.", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, "1.", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, ".", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, "1.02.", "Ori_0"), QStringLiteral("30"));
    EXPECT_EQ(value(*form, "1.02.", "Ori_1"), QStringLiteral("20"));
    // 100 + 30 + 70 = 200 from the own source. Together with the 20 of the other source this is
    // again the approved total of 220.
    EXPECT_EQ(value(*form, ".", "Ori_0"), QStringLiteral("200"));
    EXPECT_EQ(value(*form, ".", "Ori_1"), QStringLiteral("20"));
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 1);
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Explain")).asString(), QStringLiteral("电脑"));
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Ori_0")).asString(), QStringLiteral("70"));
    EXPECT_TRUE(form->PageControl->isTabVisible(1));
    EXPECT_EQ(form->PageControl->currentWidget(), form->BudgetSheet);
    EXPECT_EQ(form->BudgetGrid->frozenColumns(), 2);
    EXPECT_EQ(host.toolState(form->BtnBudItem, tbUserButton), std::optional<bool>(true));
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拔款预算表  -  [1.01.] 第一中学      %1 年度").arg(year));
}

TEST_F(MoneyBudgetsLoad, ACancelledPickerChangesNothingNotEvenTheYear)
{
    editable();
    auto fresh = create();
    Choice cancel;
    cancel.organiseId = QStringLiteral("1.01.");
    // The year differs from the working year so that a form which took it over before checking for
    // acceptance would be caught.
    cancel.year = year - 1;
    cancel.accept = false;
    open(*fresh, cancel);
    EXPECT_EQ(fresh->WorkingYear, year);
    EXPECT_FALSE(fresh->BudgetDataSet->isActive());
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("财政拔款预算表"));

    // The second half repeats the cancel on a form that already shows a budget, where there are
    // columns, a caption and a selection to lose.
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QString caption = form->windowTitle();
    const QStringList columns = titles(form->BudgetGrid);
    const QStringList selected = form->ItemSelector->selectedIds();
    // The number of statements sent so far. An equal number after the cancel proves that the form
    // did not even query the database.
    const int statements = int(host.statements.size());
    open(*form, cancel);
    EXPECT_EQ(form->WorkingYear, year);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(titles(form->BudgetGrid), columns);
    EXPECT_EQ(form->ItemSelector->selectedIds(), selected);
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
    EXPECT_EQ(form->BudgetDataSet->recordCount(), 6);
    EXPECT_EQ(host.statements.size(), statements);
}

TEST_F(MoneyBudgetsLoad, UseLastItemOffersLastYearsItemsToAnOrganisationWithoutFigures)
{
    // Organisation 2. has no figures this year; this single amount of last year is the only place
    // an item can come from.
    addAmount("2.", "1.02.", "302.", "0", "7", 0, -1);
    for (const bool useLastItem : {true, false}) {
        SCOPED_TRACE(useLastItem);
        // Any form made later in this pass sees the setting, and the second pass clears it with an
        // empty string. The two passes differ in nothing else that the checks depend on.
        host.setSetting(QStringLiteral("Tarnwick.UseLastItem"), useLastItem ? QStringLiteral("1") : QString());
        addProject(QStringLiteral("3.01."), QStringLiteral("专项%1").arg(useLastItem), false, true);
        auto form = create();
        open(*form, QStringLiteral("2."));
        if (useLastItem) {
            ASSERT_EQ(form->ItemColumns.size(), 1u);
            EXPECT_EQ(form->ItemColumns[0]->ItemId, QStringLiteral("302."));
            // Only the item is taken over from last year, not its amount: the cell of the new
            // column stays empty instead of showing 7.
            EXPECT_EQ(value(*form, "1.02.", "Money_0"), QString());
            EXPECT_EQ(form->ItemSelector->selectedIds(), QStringList{QStringLiteral("302.")});
            EXPECT_TRUE(form->PageControl->isTabVisible(1));
        } else {
            EXPECT_TRUE(form->ItemColumns.empty());
            // Without an item column the page of detail lines is hidden as well.
            EXPECT_FALSE(form->PageControl->isTabVisible(1));
        }
        // The own source has its column even without amounts.
        ASSERT_EQ(form->OriginColumns.size(), 1u);
        EXPECT_EQ(form->OriginColumns[0]->OriginId, QStringLiteral("1."));
        // The project is removed so that the next pass can add the same id again.
        exec(QStringLiteral("DELETE FROM CFB_PROJECT WHERE Id = '3.01.'"));
    }
}

TEST_F(MoneyBudgetsLoad, TheLockFollowsYearRightsAndTheWholeEntryOfTheOperatorList)
{
    // Unit 2 gets departments with the same numbers as unit 1 but other operators. A lookup that
    // forgot the unit would count or read these rows and change the outcome of the cases below.
    addDept(1, QStringLiteral("B01"), 2);
    addDept(2, QStringLiteral("X9"), 2);
    exec(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (2, '1.', '1', '.', '财政拨款')"));
    struct Case
    {
        const char *name;
        bool editYear;
        bool twoDepts;
        const char *operators; // of the organisation's department; nullptr is none
        const char *operatorCode;
        QSet<QString> denied;
        bool locked;
        const char *reason; // what the status line says of a budget that can only be viewed
    };
    const char *notListed = "不在该单位所属预算归口部门的操作员名单中";
    // The first case that applies decides the status text. A missing edit year locks whatever the
    // operator list says, while a unit with one department needs no list at all: operator Z is
    // admitted there although the list is NULL. With two departments the operator must be a whole
    // entry, so A0 does not match A01,A02. With both rights denied, Locked stays false even for an
    // unlisted operator and the status line names the rights instead.
    const Case cases[] = {
        {"no edit year", false, false, "A01,A02", "A01", {}, true, "没有设置当前编辑预算数据年度"},
        {"one department", true, false, nullptr, "Z", {}, false, nullptr},
        {"whole entry", true, true, "A01,A02", "A02", {}, false, nullptr},
        {"a prefix is no entry", true, true, "A01,A02", "A0", {}, true, notListed},
        {"no operators", true, true, nullptr, "A01", {}, true, notListed},
        {"neither right", true, true, nullptr, "A01", {QStringLiteral("Edit"), QStringLiteral("Admin")}, false,
         "您没有“编辑”或“核定”权限"},
        {"one right", true, true, "A01", "A02", {QStringLiteral("Edit")}, true, notListed},
    };
    addDept(2, QStringLiteral("A01"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), c.editYear ? QString::number(year) : QString());
        // A null operators pointer is written as SQL NULL and not as an empty string, which is the
        // state of a department that was never given a list.
        exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = %1 WHERE Inc = 1 AND Id = 1")
                 .arg(c.operators ? QStringLiteral("'%1'").arg(QString::fromUtf8(c.operators)) : QStringLiteral("NULL")));
        // Deleting department 2 leaves unit 1 with a single one, the situation in which the list
        // is not consulted.
        if (!c.twoDepts)
            exec(QStringLiteral("DELETE FROM CFB_DEPT WHERE Inc = 1 AND Id = 2"));
        host.operatorCode = QString::fromUtf8(c.operatorCode);
        host.deniedRights = c.denied;
        auto form = create();
        // Cleared after the form is made, so that the messages counted below come from this load
        // alone.
        host.statusTexts.clear();
        open(*form, QStringLiteral("1.01."));
        EXPECT_EQ(form->Locked, c.locked);
        const QStringList viewOnly = host.statusTexts.filter(QStringLiteral("只能查看"));
        if (c.reason) {
            ASSERT_EQ(viewOnly.size(), 1) << host.statusTexts.join(u'|').toStdString();
            EXPECT_TRUE(viewOnly.first().contains(QString::fromUtf8(c.reason))) << viewOnly.first().toStdString();
        } else {
            EXPECT_TRUE(viewOnly.isEmpty()) << viewOnly.join(u'|').toStdString();
        }
        // The cursor goes to the leaf project 1.01. first, so that the read-only flags below are
        // read while an ordinary amount row is current.
        form->BudgetDataSet->setRecNo(form->budgetRecNo(QStringLiteral("1.01.")));
        // The approved column depends on the Admin right and the requested column on the Edit
        // right. Denying one of them must leave the other column alone unless the budget is
        // locked.
        EXPECT_EQ(form->BudgetGrid->columnByFieldName(QStringLiteral("Money_0"))->readOnly(),
                  c.locked || c.denied.contains(QStringLiteral("Admin")));
        EXPECT_EQ(form->BudgetGrid->columnByFieldName(QStringLiteral("Ask_0"))->readOnly(),
                  c.locked || c.denied.contains(QStringLiteral("Edit")));
        // The lines as a whole become read-only only when both rights are denied; the lock by
        // itself does not set this flag on the grid.
        EXPECT_EQ(form->ProjectGrid->isReadOnly(), c.denied.size() == 2);
        EXPECT_EQ(host.toolState(form->BtnBudItem, tbUserButton),
                  std::optional<bool>(!c.locked && !c.denied.contains(QStringLiteral("Edit"))));
        // Puts the deleted department back, since the next case may need two of them.
        if (!c.twoDepts)
            addDept(2, QStringLiteral("A01"));
    }
}

TEST_F(MoneyBudgetsLoad, TheLockReadsTheDepartmentOfThisUnitsOrganisationOnly)
{
    editable();
    // In unit 1 the organisation 2. belongs to department 2, which does not list B01; an
    // organisation 2. of unit 2 belongs to department 1, which in unit 1 lists B01.
    addDept(2, QStringLiteral("X9"));
    exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = 'B01' WHERE Inc = 1 AND Id = 1"));
    exec(QStringLiteral("UPDATE CFB_ORGANISE SET Dept_Id = 2 WHERE Inc = 1 AND Id = '2.'"));
    addDept(1, QString(), 2);
    addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"), false, false, 2);
    addOrganise(QStringLiteral("2."), QStringLiteral("别处"), false, 1, QStringLiteral("1."), 2);
    host.operatorCode = QStringLiteral("B01");
    auto form = create();
    // Joining by organisation id without the unit would reach department 1 through the namesake in
    // unit 2, find B01 in its list and leave the budget open.
    open(*form, QStringLiteral("2."));
    EXPECT_TRUE(form->Locked);
}

TEST_F(MoneyBudgetsLoad, TheRootIsASummaryOfEveryOrganisation)
{
    editable();
    auto form = create();
    open(*form, QStringLiteral("."));
    EXPECT_TRUE(form->SummaryMode);
    EXPECT_TRUE(form->OrganiseId.isEmpty());
    EXPECT_EQ(form->OrganiseLabel, QStringLiteral("第一单位  [汇总]"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拔款预算表  -  第一单位  [汇总]      %1 年度").arg(year));
    EXPECT_TRUE(form->BudgetGrid->isReadOnly());
    EXPECT_TRUE(form->ProjectGrid->isReadOnly());
    EXPECT_FALSE(form->OrgIdColumn->visible() == false);
    EXPECT_EQ(form->ProjectGrid->frozenColumns(), 3);
    // 220 of organisation 1.01. and 40 of 1.02. make 260; the requested amounts are 260 and 40.
    EXPECT_EQ(value(*form, ".", "MoneyData"), QStringLiteral("260"));
    EXPECT_EQ(value(*form, ".", "AskMoney"), QStringLiteral("300"));
    // Organisation x item pairs, approved amounts only.
    EXPECT_TRUE(form->ItemsLevel);
    // Organisation 1.01. has three items and 1.02. has one, so there are four pairs. Item 301.
    // appears twice, once per organisation.
    ASSERT_EQ(form->ItemColumns.size(), 4u);
    EXPECT_EQ(form->ItemColumns[3]->OrgId, QStringLiteral("1.02."));
    EXPECT_EQ(form->ItemColumns[3]->MoneyColumn->title(), QStringLiteral("本年度预算数 〖核定数〗|第二中学|301.|工资福利支出"));
    EXPECT_EQ(form->ItemColumns[3]->AskColumn, nullptr);
    // The row is project 1.01. in both checks. The 40 of the second school and the 100 of the
    // first stay in separate columns and are not merged by item.
    EXPECT_EQ(value(*form, "1.01.", "Money_3"), QStringLiteral("40"));
    EXPECT_EQ(value(*form, "1.01.", "Money_0"), QStringLiteral("100"));
    // Pivotal sources first, then those with amounts.
    QStringList sources;
    for (const auto &o : form->OriginColumns)
        sources << o->OriginId;
    EXPECT_EQ(sources, (QStringList{"3.", "1.", "2."}));
    EXPECT_EQ(value(*form, ".", "Ori_1"), QStringLiteral("200"));
    EXPECT_EQ(value(*form, ".", "Ori_2"), QStringLiteral("60"));
    // Source 3. has no amounts and still gets the first column, because it is pivotal. Its total
    // reads 0.
    EXPECT_EQ(value(*form, ".", "Ori_0"), QStringLiteral("0"));
    EXPECT_TRUE(form->PageControl->isTabVisible(1));
    EXPECT_EQ(host.toolState(form->BtnBudItem, tbUserButton), std::optional<bool>(false));
    EXPECT_EQ(host.toolState(form->BtnOrigin, tbUserButton), std::optional<bool>(false));
}

TEST_F(MoneyBudgetsLoad, TooManyColumnsFallBackToOrganisationsThenToChildren)
{
    editable();
    // The 65 new items come on top of the three that 1.01. already has and the one of 1.02. The
    // group therefore has more pairs than the 64 columns a form can hold, and the form has to step
    // back to one column per organisation.
    for (int i = 0; i < 65; ++i) {
        const QString item = QStringLiteral("4%1.").arg(i, 2, 10, QLatin1Char('0'));
        addItem(item, QStringLiteral("科目%1").arg(i));
        EntryFixture::addAmount(QStringLiteral("1.01."), QStringLiteral("1.01."), item, QStringLiteral("0"), QStringLiteral("1"));
    }
    // 65 pairs: organisation columns.
    auto form = create();
    Choice group;
    group.organiseId = QStringLiteral("1.");
    open(*form, group);
    EXPECT_FALSE(form->ItemsLevel);
    ASSERT_EQ(form->ItemColumns.size(), 2u);
    EXPECT_EQ(form->ItemColumns[0]->OrgId, QStringLiteral("1.01."));
    EXPECT_EQ(form->ItemColumns[0]->MoneyColumn->title(), QStringLiteral("本年度预算数 〖核定数〗|第一中学"));
    // The organisation column collects its items: 100 + 65 = 165.
    EXPECT_EQ(value(*form, "1.01.", "Money_0"), QStringLiteral("165"));
    EXPECT_EQ(value(*form, "1.01.", "Money_1"), QStringLiteral("40"));

    // 65 organisations: the chosen group's children, each collecting everything below it.
    addOrganise(QStringLiteral("5."), QStringLiteral("乡镇"), true);
    addOrganise(QStringLiteral("5.1."), QStringLiteral("东片"), true);
    addOrganise(QStringLiteral("5.2."), QStringLiteral("西片"), true);
    // The first 33 organisations go below 5.1. and the other 32 below 5.2., one unit of money
    // each. The uneven split shows in the figures which child collected which organisations.
    for (int i = 0; i < 65; ++i) {
        const QString org = QStringLiteral("5.%1.%2.").arg(i < 33 ? 1 : 2).arg(i, 2, 10, QLatin1Char('0'));
        addOrganise(org, QStringLiteral("乡%1").arg(i));
        EntryFixture::addAmount(org, QStringLiteral("1.01."), QStringLiteral("301."), QStringLiteral("0"), QStringLiteral("1"));
    }
    group.organiseId = QStringLiteral("5.");
    form = create(); // the picker's tree is read when the form is made
    open(*form, group);
    EXPECT_FALSE(form->ItemsLevel);
    ASSERT_EQ(form->ItemColumns.size(), 2u);
    EXPECT_EQ(form->ItemColumns[0]->OrgId, QStringLiteral("5.1."));
    EXPECT_EQ(form->ItemColumns[1]->OrgId, QStringLiteral("5.2."));
    // Both children are groups without amounts of their own, so 33 and 32 can only come from the
    // organisations below them.
    EXPECT_EQ(value(*form, "1.01.", "Money_0"), QStringLiteral("33"));
    EXPECT_EQ(value(*form, "1.01.", "Money_1"), QStringLiteral("32"));
    EXPECT_EQ(value(*form, ".", "MoneyData"), QStringLiteral("65"));

    // ExpendTo 2 goes to the children at once; 1 starts at the organisations.
    group.organiseId = QStringLiteral("1.");
    group.expendTo = 2;
    open(*form, group);
    ASSERT_EQ(form->ItemColumns.size(), 2u);
    // With ExpendTo 2 the columns are the direct children of group 1., and no attempt at items or
    // organisations is needed first.
    EXPECT_EQ(form->ItemColumns[1]->OrgId, QStringLiteral("1.02."));
    group.expendTo = 1;
    group.organiseId = QStringLiteral(".");
    open(*form, group);
    // 67 organisations with figures: the top level 1., 2. and 5.
    EXPECT_EQ(form->ItemColumns.size(), 3u);
}

TEST_F(MoneyBudgetsLoad, ASummarysColumnsAndListsComeFromTheFiguresOfItsScopeAndYear)
{
    editable();
    // Sources: 4. has figures outside the group only, 5. last year only.
    addOrigin(QStringLiteral("4."), QStringLiteral("上级补助"));
    addOrigin(QStringLiteral("5."), QStringLiteral("往年结余"));
    // The 10 of organisation 2. lies outside group 1., so source 4. may appear only when the whole
    // unit is loaded. The next but one row belongs to the group but to last year, so source 5. may
    // not appear in either load.
    EntryFixture::addAmount("2.", "1.01.", "302.", "10", "10");
    addSource("2.", "1.01.", "302.", "4.", "10");
    addSource("1.01.", "1.02.", "302.", "5.", "5", 0, -1);
    // Pairs that cross the column limit in the third organisation of a group.
    addOrganise(QStringLiteral("6."), QStringLiteral("卫生局"), true);
    for (const char *org : {"6.01.", "6.02.", "6.03."})
        addOrganise(QString::fromLatin1(org), QStringLiteral("医院") + QString::fromLatin1(org));
    const auto addPairs = [&](const QString &org, int from, int to) {
        for (int i = from; i < to; ++i) {
            const QString item = QStringLiteral("5%1.").arg(i, 2, 10, QLatin1Char('0'));
            // The items are created once, with the first organisation. The other two use the same
            // ids from the start of the range, and a second insert would collide.
            if (org == u"6.01.")
                addItem(item, QStringLiteral("科目%1").arg(i));
            EntryFixture::addAmount(org, QStringLiteral("1.01."), item, QStringLiteral("0"), QStringLiteral("1"));
        }
    };
    // 30 + 30 + 4 = 64 pairs, exactly the limit. The limit is reached inside the third
    // organisation, so a count that stopped after one or two organisations would not notice a
    // crossing.
    addPairs(QStringLiteral("6.01."), 0, 30);
    addPairs(QStringLiteral("6.02."), 0, 30);
    addPairs(QStringLiteral("6.03."), 0, 4);

    const auto origins = [](const TMoneyBudget &form) {
        QStringList ids;
        for (const auto &o : form.OriginColumns)
            ids << o->OriginId;
        return ids;
    };
    auto form = create();
    Choice group;
    group.organiseId = QStringLiteral("1.");
    open(*form, group);
    EXPECT_EQ(origins(*form), (QStringList{"3.", "1.", "2."}));
    EXPECT_EQ(form->OrgIdColumn->keyList(), (QStringList{"1.01.", "1.02."}));
    // The lines are read when their page is first shown, with a progress display of their own.
    EXPECT_TRUE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->ProjectSheet)));
    // Zero lines while the tab is already visible: the load knows that there are lines without
    // having read them.
    EXPECT_EQ(form->ProjectDataSet->recordCount(), 0);
    // Cleared so that what follows is the progress of reading the lines alone, without that of the
    // load before.
    host.progress.clear();
    showLines(*form);
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 1);
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Ori_1")).asString(), QStringLiteral("70"));
    ASSERT_GE(host.progress.size(), 2);
    EXPECT_EQ(host.progress.first(), -100);
    EXPECT_EQ(host.progress.mid(host.progress.size() - 2), (QList<int>{100, 0}));
    EXPECT_TRUE(host.progress.contains(50));
    // Progress must never step backwards. The loop leaves out the last entry, because the display
    // ends by going from 100 back to 0.
    for (int i = 2; i < host.progress.size() - 1; ++i)
        EXPECT_LE(host.progress[i - 1], host.progress[i]) << i;
    EXPECT_FALSE(form->Modified);
    // The lines' items, named: the pick list is what the read-only lines show.
    EXPECT_EQ(form->ItemIdColumn->keyList(), QStringList{"310."});
    EXPECT_EQ(form->ItemIdColumn->pickList(), QStringList{"310. 资本性支出"});

    open(*form, Choice{});
    // Source 4. comes last and so gets field Ori_3, where its 10 is found. The organisation list
    // grows to those with figures in the whole unit.
    EXPECT_EQ(origins(*form), (QStringList{"3.", "1.", "2.", "4."}));
    EXPECT_EQ(form->OrgIdColumn->keyList(), (QStringList{"1.01.", "1.02.", "2.", "6.01.", "6.02.", "6.03."}));
    EXPECT_EQ(value(*form, ".", "Ori_3"), QStringLiteral("10"));

    struct Case
    {
        int thirdOrganisation; // pairs of 6.03.
        bool itemsLevel;
        size_t columns;
        const char *lastOrg, *lastItem;
    };
    // With four pairs in 6.03. there are 64 and the item columns stay, the last one being item
    // 503. One pair more makes 65, and three organisation columns without an item id take their
    // place.
    for (const Case &c : {Case{4, true, 64, "6.03.", "503."}, Case{5, false, 3, "6.03.", ""}}) {
        SCOPED_TRACE(c.thirdOrganisation);
        // Adds nothing in the first case, where the range from 4 to 4 is empty, and the single
        // item 504. in the second.
        addPairs(QStringLiteral("6.03."), 4, c.thirdOrganisation); // 6.03. has four already
        group.organiseId = QStringLiteral("6.");
        form = create();
        open(*form, group);
        EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->ProjectSheet))); // no lines
        EXPECT_EQ(form->ItemsLevel, c.itemsLevel);
        ASSERT_EQ(form->ItemColumns.size(), c.columns);
        EXPECT_EQ(form->ItemColumns.back()->OrgId, QString::fromLatin1(c.lastOrg));
        EXPECT_EQ(form->ItemColumns.back()->ItemId, QString::fromLatin1(c.lastItem));
        // 30 + 30 plus the pairs of 6.03., so 64 and then 65. Falling back to fewer columns must
        // not change the row's total.
        EXPECT_EQ(value(*form, "1.01.", "MoneyData"), QString::number(60 + c.thirdOrganisation));
    }
}

TEST_F(MoneyBudgetsLoad, TheOwnSourceComesFirstAndIsReadOnlyOnTheLines)
{
    editable();
    // Gives organisation 1.02. an amount from source 1., which sorts before its own source 2.
    // Without it the order of the two columns would prove nothing.
    addSource("1.02.", "1.01.", "301.", "1.", "5");
    auto form = create();
    open(*form, QStringLiteral("1.02."));
    ASSERT_EQ(form->OriginColumns.size(), 2u);
    EXPECT_EQ(form->OriginColumns[0]->OriginId, QStringLiteral("2."));
    EXPECT_EQ(form->OwnOriginField, QStringLiteral("Ori_0"));
    // On the lines the own source cannot be typed into while other sources can. In the budget grid
    // neither source column accepts input.
    EXPECT_TRUE(form->OriginColumns[0]->ProjectColumn->readOnly());
    EXPECT_FALSE(form->OriginColumns[1]->ProjectColumn->readOnly());
    EXPECT_TRUE(form->OriginColumns[0]->BudgetColumn->readOnly());
    EXPECT_TRUE(form->OriginColumns[1]->BudgetColumn->readOnly());
    // The selector lists the sources by id. Only the grid columns put the own source first.
    EXPECT_EQ(form->OriginSelector->selectedIds(), (QStringList{"1.", "2."}));
}

TEST_F(MoneyBudgetsLoad, RemovingColumnsTwiceLeavesTheStaticColumns)
{
    editable();
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // The second round runs with nothing left to remove. It must neither fail nor take static
    // columns such as LastYear or Notes along.
    for (int i = 0; i < 2; ++i) {
        form->RemoveOriginColumns();
        form->RemoveItemColumns();
    }
    EXPECT_EQ(fieldNames(form->BudgetGrid), (QStringList{"Id", "Name", "LastYear", "Explain"}));
    EXPECT_EQ(fieldNames(form->ProjectGrid),
              (QStringList{"Org_Id", "Num", "Explain", "Pro_Id", "Item_Id", "AskMoney", "MoneyData", "Notes"}));
    EXPECT_TRUE(form->ItemColumns.empty());
    EXPECT_TRUE(form->OriginColumns.empty());
    // The total columns are removed with the items, and their pointers must become null, since
    // otherwise a later access would reach a column that no longer exists.
    EXPECT_EQ(form->AskTotalColumn, nullptr);
    EXPECT_EQ(form->MoneyTotalColumn, nullptr);
    // A load afterwards builds everything again.
    open(*form, QStringLiteral("1.01."));
    EXPECT_EQ(form->ItemColumns.size(), 3u);
}

TEST_F(MoneyBudgetsLoad, ProgressRunsThroughEveryStage)
{
    editable();
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary);
        auto form = create();
        host.progress.clear();
        open(*form, summary ? QStringLiteral("1.") : QStringLiteral("1.01."));
        // The single organisation reports a step 8 that the summary does not have; the other
        // opening steps are the same for both.
        const QList<int> head = summary ? QList<int>{-100, 1, 2, 3, 5, 6, 7, 9, 10} : QList<int>{-100, 1, 2, 3, 5, 6, 7, 8, 9, 10};
        ASSERT_GE(host.progress.size(), head.size() + 2);
        EXPECT_EQ(host.progress.mid(0, head.size()), head);
        EXPECT_EQ(host.progress.mid(host.progress.size() - 2), (QList<int>{100, 0}));
        // The final 0 is left out of the comparison because it resets the display and is lower
        // than the 100 before it.
        for (int i = 1; i < host.progress.size() - 1; ++i)
            EXPECT_LE(host.progress[i - 1], host.progress[i]) << i;
        // These values must be reported exactly. A stage that skipped its end value would still
        // pass the check for rising numbers.
        for (int stageEnd : {20, 50, 70, 80, 90})
            EXPECT_TRUE(host.progress.contains(stageEnd)) << stageEnd;
    }
}

TEST_F(MoneyBudgetsLoad, AskOrApprovedOnlyShapeTheColumns)
{
    editable();
    struct Case { bool ask, money; QStringList fields; const char *firstTitle; };
    const Case cases[] = {
        {true, false, {"Id", "Name", "LastYear", "Ask_0", "Ask_1", "Ask_2", "AskMoney", "Ori_0", "Ori_1", "Explain"},
         "本年度预算数 〖申请数〗|301.|工资福利支出"},
        {false, true, {"Id", "Name", "LastYear", "Money_0", "Money_1", "Money_2", "MoneyData", "Ori_0", "Ori_1", "Explain"},
         "本年度预算数 〖核定数〗|301.|工资福利支出"},
    };
    for (const Case &c : cases) {
        auto form = create();
        Choice choice;
        choice.organiseId = QStringLiteral("1.01.");
        choice.askData = c.ask;
        choice.budgetData = c.money;
        open(*form, choice);
        EXPECT_EQ(fieldNames(form->BudgetGrid), c.fields);
        EXPECT_EQ(form->BudgetGrid->column(3)->title(), QString::fromUtf8(c.firstTitle));
        // Column 6 follows three item columns and is the total. The part of the title before the
        // first bar is the group caption, so the total must stand under the same caption as the
        // items.
        EXPECT_EQ(form->BudgetGrid->column(6)->title(), QString::fromUtf8(c.firstTitle).section(QLatin1Char('|'), 0, 0)
                                                            + QStringLiteral("|合计"));
        // The sources hold approved money: beside requested amounts only, their titles say so.
        EXPECT_EQ(form->BudgetGrid->column(7)->title(), c.ask ? QStringLiteral("资金来源 〖核定数〗|财政拨款") : QStringLiteral("资金来源|财政拨款"));
        // The detail grid keeps the short source title in both cases, unlike the budget grid.
        EXPECT_EQ(form->OriginColumns[0]->ProjectColumn->title(), QStringLiteral("资金来源|财政拨款"));
    }
}

TEST_F(MoneyBudgetsLoad, TheWholeUnitLoadsMoreDetailLinesThanALineNumberCounts)
{
    // A line's number is a word; the summary of a large unit holds more lines than that.
    // The load keeps each line's stored number and text instead of counting rows.
    exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, RowIdent)"
                        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65600)"
                        " SELECT 1, %1, 0, '1.02.', '2.01.', '310.', 1 + i % 900, 1, 1, 'L', CAST(i AS VARCHAR(8)) FROM n")
             .arg(year));
    // The statement above adds 65600 lines whose numbers repeat between 1 and 900. With the one
    // line already stored the summary holds 65601, more than the 65535 a 16-bit word can count.
    auto form = create();
    open(*form, QStringLiteral("."));
    showLines(*form);
    EXPECT_EQ(form->ProjectDataSet->recordCount(), 65601);
    qint64 highest = 0;
    int named = 0;
    const int num = form->ProjectDataSet->fieldIndex(QStringLiteral("Num"));
    const int explain = form->ProjectDataSet->fieldIndex(QStringLiteral("Explain"));
    for (int row = 0; row < form->ProjectDataSet->rowCount(); ++row) {
        highest = std::max(highest, form->ProjectDataSet->valueAt(row, num).toLongLong());
        // The new lines carry the text L, so this counts how many of them arrived with their
        // stored text; the older line has another one.
        named += form->ProjectDataSet->valueAt(row, explain).toString() == u"L";
    }
    // A load that numbered the rows itself would go beyond 900 here.
    EXPECT_EQ(highest, 900);
    EXPECT_EQ(named, 65600);
}

namespace {

// What a window shows after a load: every visible column with its title and whether it may
// be typed into, every cell, the lines, the state the save and the editing rules read, the
// status line and the commands.
QStringList shown(TMoneyBudget &form, const TestHost &host)
{
    // Everything is turned into text in a fixed order, so two windows can be compared entry by
    // entry and a mismatch names the cell, title or command.
    QStringList texts;
    for (const DataGrid *grid : {form.BudgetGrid, form.ProjectGrid}) {
        const QList<DataGridColumn *> columns = grid->visibleColumns();
        for (const DataGridColumn *c : columns)
            texts << QStringLiteral("%1 %2%3").arg(c->fieldName(), c->title(), c->readOnly() ? QStringLiteral(" (read-only)") : QString());
        for (int row = 0; row < grid->rowCount(); ++row)
            for (const DataGridColumn *c : columns)
                texts << QStringLiteral("%1 %2: %3").arg(row).arg(c->fieldName(), grid->cellText(row, c));
        texts << QStringLiteral("grid read-only %1").arg(grid->isReadOnly());
    }
    texts << QStringLiteral("locked %1 summary %2 items level %3 modified %4")
                 .arg(form.Locked).arg(form.SummaryMode).arg(form.ItemsLevel).arg(form.Modified);
    // Only the last status text counts. Asking the list by value gives an empty string when there
    // is none, where an index would be out of range.
    texts << QStringLiteral("status: ") + host.statusTexts.value(host.statusTexts.size() - 1);
    // A command whose state was not reported counts as disabled, so a window that never set it
    // equals one that switched it off.
    for (TUserToolBar b : {tbOpen, tbSave, tbPrinter, tbPreview, tbAppend, tbInsert, tbDelete, tbCancel})
        texts << QStringLiteral("command %1: %2").arg(int(b)).arg(host.toolState(&form, b).value_or(false));
    texts << QStringLiteral("items button %1, sources button %2")
                 .arg(host.toolState(form.BtnBudItem, tbUserButton).value_or(false))
                 .arg(host.toolState(form.BtnOrigin, tbUserButton).value_or(false));
    return texts;
}

// The entries where two lists differ, side by side.
QStringList difference(const QStringList &a, const QStringList &b)
{
    // The longer list sets the range, and value returns an empty string past the end of the
    // shorter one. Surplus entries are therefore reported and not ignored.
    QStringList out;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            out << a.value(i) + QStringLiteral(" <> ") + b.value(i);
    return out;
}

} // namespace

// Whatever the window showed before, a load shows what a fresh window shows; and a save
// after it keeps every stored amount that was not changed.
TEST_F(MoneyBudgetsLoad, ALoadAfterAnyOtherShowsWhatAFreshWindowShows)
{
    editable();
    // Enough organisation x item pairs that the whole unit by item falls back to organisations.
    for (int i = 0; i < 65; ++i) {
        const QString item = QStringLiteral("4%1.").arg(i, 2, 10, QLatin1Char('0'));
        addItem(item, QStringLiteral("科目%1").arg(i));
        EntryFixture::addAmount(QStringLiteral("1.02."), QStringLiteral("1.01."), item, QStringLiteral("0"), QStringLiteral("1"));
    }
    Choice org;
    org.organiseId = QStringLiteral("1.01.");
    auto fresh = create();
    open(*fresh, org);
    // The reference is taken as text, so the window itself can be closed before the others are
    // made.
    const QStringList expected = shown(*fresh, host);
    fresh.reset();

    struct Before { const char *name; Choice choice; };
    // The year stays 0 unless an offset is given, so only the case of last year's budget asks for
    // a particular year.
    const auto choice = [](const char *id, int expendTo, int yearOffset = 0, bool ask = true, bool money = true) {
        Choice c;
        c.organiseId = QString::fromLatin1(id);
        c.expendTo = expendTo;
        c.year = yearOffset ? QDate::currentDate().year() + yearOffset : 0;
        c.askData = ask;
        c.budgetData = money;
        return c;
    };
    // The choices differ in what they could leave behind: summary columns and read-only grids, the
    // items-level flag, a lock, another year, or columns for requested amounts only.
    const Before befores[] = {
        {"the whole unit by organisation", choice(".", 1)},
        {"a group by its members", choice("1.", 2)},
        {"the whole unit by item, falling back to organisations", choice(".", 0)},
        {"a group by item, falling back as well", choice("1.", 0)},
        {"last year's budget, locked", choice("1.01.", 0, -1)},
        {"another organisation, requested amounts only", choice("1.02.", 0, 0, true, false)},
    };
    for (const Before &before : befores) {
        SCOPED_TRACE(before.name);
        auto form = create();
        open(*form, before.choice);
        if (before.choice.organiseId == u".")
            EXPECT_FALSE(form->ItemsLevel); // by organisation, or fallen back to it
        // The second load runs in the same window. Its result is compared as a list of
        // differences, so that a failure prints the entries concerned and not two complete
        // windows.
        open(*form, org);
        EXPECT_EQ(difference(shown(*form, host), expected), QStringList());
    }

    // After a summary by organisation: an edit and a save keep the other stored amounts.
    const QString others = QStringLiteral("Inc = 1 AND Org_Id = '1.01.' AND NOT (Pro_Id = '1.02.' AND Item_Id = '302.')");
    const QStringList before = budgetRows(host.connection(), others);
    // Makes sure that there is something to protect: with an empty list the comparison after the
    // save would succeed without meaning anything.
    ASSERT_GE(before.size(), 6);
    auto form = create();
    open(*form, befores[0].choice);
    open(*form, org);
    GridDriver grid(form->BudgetGrid);
    // The field is looked up by item, because the number in a Money_ name depends on the order of
    // the columns built by the load.
    grid.select(form->budgetRecNo(QStringLiteral("1.02.")) - 1, moneyField(*form, QStringLiteral("302.")));
    grid.type(QStringLiteral("55"));
    // Tab leaves the cell and so hands the typed 55 over before the save.
    grid.key(Qt::Key_Tab);
    form->SaveClick();
    EXPECT_EQ(budgetRows(host.connection(), others), before);
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE Org_Id = '1.01.' AND Pro_Id = '1.02.' "
                                              "AND IsYear = %1").arg(year)).toDouble(), 55.0);
}

TEST_F(MoneyBudgetsLoad, TheDetailPagesNameAndItemColumnsFitWhatTheyShow)
{
    editable();
    // The long item name and the long text of the line are wider than usual content, so fixed
    // column widths would be likely to cut them off.
    addItem(QStringLiteral("399."), QStringLiteral("其他资本性支出中的信息网络及软件购置更新"));
    addAmount(QStringLiteral("1.01."), QStringLiteral("2.01."), QStringLiteral("399."), QStringLiteral("5"), QStringLiteral("5"), 2, 0,
              QStringLiteral("教学楼多媒体教室设备及配套网络改造工程"));
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // The page is brought to the front before measuring, since lines may be read and their columns
    // fitted only when it is shown.
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    const DataGrid *grid = form->ProjectGrid;
    for (const char *field : {"Explain", "Pro_Id", "Item_Id"}) {
        SCOPED_TRACE(field);
        const DataGridColumn *column = grid->columnByFieldName(QString::fromLatin1(field));
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QString text = grid->cellText(row, column);
            // The text is measured in the font the grid uses for that very cell, because a row
            // drawn in bold needs more room than a plain one.
            EXPECT_GE(column->width(), QFontMetrics(grid->cellStyle(row, grid->indexOf(column), QRect(), grid->palette()).font)
                                           .horizontalAdvance(text)) << text.toStdString();
        }
    }
}

TEST_F(MoneyBudgetsLoad, ThePickerStartsOnTheYearOfTheWorkAndWhereTheLastWindowLeftIt)
{
    // No edit year: the last year with figures, offered even beyond next year.
    addAmount("1.01.", "1.01.", "301.", "1", "1", 0, 2);
    // Reads the year as the user sees it in the picker, before any budget has been opened.
    const auto shownYear = [](TMoneyBudget &form) { return form.OrganisePicker->BudgetYear->currentText(); };
    auto first = create();
    EXPECT_EQ(shownYear(*first), QStringLiteral("%1 年度").arg(year + 2));
    // The edit year of the settings.
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year - 1));
    // The edit year wins over the last year with figures: the picker now starts at the year before
    // the fixture's, although figures two years ahead exist.
    auto second = create();
    EXPECT_EQ(shownYear(*second), QStringLiteral("%1 年度").arg(year - 1));

    // A new window's picker opens on the last window's choice, for the same operator.
    Choice choice;
    choice.organiseId = QStringLiteral("1.02.");
    choice.year = year;
    choice.budgetData = false;
    // An accepted choice is what gets remembered. Organisation, year and the switched-off approved
    // amounts all differ from what a new picker would start with.
    open(*second, choice);
    auto third = create();
    TOrganiseOpen &picker = *third->OrganisePicker;
    ASSERT_NE(picker.selectedNode(), nullptr);
    EXPECT_EQ(picker.organiseId(), QStringLiteral("1.02."));
    // The remembered year goes before the edit year, which is still set to the year before.
    EXPECT_EQ(shownYear(*third), QStringLiteral("%1 年度").arg(year));
    EXPECT_TRUE(picker.askData());
    EXPECT_FALSE(picker.budgetData());
    EXPECT_TRUE(picker.DataOption->isVisibleTo(&picker));

    // Another operator does not inherit the choice. The picker starts at the root, level 0, and
    // falls back to the edit year.
    host.operatorCode = QStringLiteral("A02");
    auto other = create();
    EXPECT_EQ(other->OrganisePicker->selectedNode()->level(), 0);
    EXPECT_EQ(shownYear(*other), QStringLiteral("%1 年度").arg(year - 1));
}
