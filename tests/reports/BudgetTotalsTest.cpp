/*
 * Opens the budget total reports, with items or organisations as rows, over a small fixed set of
 * budgets and compares rows, amounts, notes, rates and messages with figures worked out by hand. A
 * test may first add or delete amounts, then calls report(), which answers the filter dialog and
 * returns the form already filled. Later choices are set on the form's FilterDialog and take
 * effect with RefreshClick(). Rows are addressed by their code: "." is the grand total and
 * "item|organisation" a detail row. Expected figures build on the data from SetUp, so changing
 * that data moves them.
 */
#include "ReportFixture.h"

#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "reports/ReportProgress.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/ListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

class BudgetTotals : public ReportFixture
{
protected:
    void SetUp() override
    {
        // The figures below rest on this data. This year 201.01.01. has 250000 from 01.01. and
        // 7000 from 01.03.01., 201.01.02. has 15345.6789 from 01.02., and 205.01. has 8000 from
        // 02. Last year 201.01.01. has 80000 and 205.01. has 56000.
        referenceData();
        budgets();
    }
    // Form picks the rows: TBudgetTotal for items, TOrganiseTotal for organisations. An empty
    // choose accepts the dialog as it opens.
    template<typename Form = TBudgetTotal>
    std::unique_ptr<Form> report(std::function<void(TOpenFilterDialog &)> choose = {})
    {
        auto form = std::unique_ptr<Form>(CreateUserForm<Form>(nullptr));
        // The answer is registered before OpenClick(), because the dialog comes up inside that
        // call. UpdateSummary() follows the choices, so that it sees them.
        answerOk<TOpenFilterDialog>([choose](TOpenFilterDialog &dialog) {
            if (choose)
                choose(dialog);
            dialog.UpdateSummary();
        });
        form->OpenClick();
        return form;
    }
};

TEST_F(BudgetTotals, ItemsWithProjectAndSourceColumnsTreeTotalsAndRates)
{
    auto form = report();
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(form->refreshError(), QString());
    // The total comes first, then each class directly before the rows below it.
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("201.01.01."),
                                      QStringLiteral("201.01.02."), QStringLiteral("205."), QStringLiteral("205.01.")}));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("Name")), QStringLiteral("  总     计"));
    // A leaf: every project and source of this year, last year's total, the change.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    // The same 257000 is split twice: 107000 + 150000 by project and 252000 + 5000 by source.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Money_0")), QStringLiteral("107000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Money_1")), QStringLiteral("150000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Origin_0")), QStringLiteral("252000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Origin_1")), QStringLiteral("5000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("LastYear")), QStringLiteral("80000"));
    // (257000 - 80000) / 80000 is 2.2125, shown as a percentage.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("RateBudget")), QStringLiteral("221.25"));
    // A negative change truncates to four places and shows two.
    EXPECT_EQ(value(grid, QStringLiteral("205.01."), QStringLiteral("RateBudget")), QStringLiteral("-85.7142"));
    // value() gives the stored figure and cell() the drawn text. (8000 - 56000) / 56000 is
    // -85.71428… percent, stored as -85.7142.
    EXPECT_EQ(cell(grid, QStringLiteral("205.01."), QStringLiteral("RateBudget")), QStringLiteral("-85.71"));
    // Class rows, below class rows: each amount once per level.
    for (const QString &id : {QStringLiteral("201."), QStringLiteral("201.01.")}) {
        // 257000 + 15345.6789. The class 201. has 201.01. as its one child, so both show the same
        // sum; adding the child's total to its leaves would double it.
        EXPECT_EQ(value(grid, id, QStringLiteral("MoneyData")), QStringLiteral("272345.6789")) << qPrintable(id);
        EXPECT_EQ(value(grid, id, QStringLiteral("Money_1")), QStringLiteral("153000")) << qPrintable(id);
        EXPECT_EQ(value(grid, id, QStringLiteral("LastYear")), QStringLiteral("80000")) << qPrintable(id);
        // 192345.6789 / 80000 is 240.43209… percent, cut to 240.4320 and written without the
        // trailing zero.
        EXPECT_EQ(value(grid, id, QStringLiteral("RateBudget")), QStringLiteral("240.432")) << qPrintable(id);
    }
    // 272345.6789 of 201. plus 8000 of 205.
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("MoneyData")), QStringLiteral("280345.6789"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("LastYear")), QStringLiteral("136000"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("Origin_0")), QStringLiteral("275345.6789"));
    // Columns: code, name, flag, last year, the projects, total, rate, the sources, notes.
    QStringList titles;
    for (const DataGridColumn *column : grid.visibleColumns())
        titles.append(column->title());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("预算科目|编码"), QStringLiteral("预算科目|科目名称"), QStringLiteral("预算科目|汇总"),
                                   QStringLiteral("上年度预算"), QStringLiteral("本年度预算数|1.|基本支出"), QStringLiteral("本年度预算数|2.|项目支出"),
                                   QStringLiteral("本年度预算数|合计"), QStringLiteral("与上年比较 (±%)"), QStringLiteral("资金来源|1.|一般公共预算"),
                                   QStringLiteral("资金来源|2.|政府性基金"), QStringLiteral("说明")}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拨款预算按科目汇总表 (2025年度)"));
    // Printing is enabled after a successful run; the failure tests below expect the opposite.
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), true);
}

TEST_F(BudgetTotals, TenThousandsTruncateAndNotesStayInTenThousands)
{
    // Index 1 selects ten thousands as the unit, which the window title then names.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.MoneyUnit->setCurrentIndex(1); });
    const DataGrid &grid = *form->BudSumGrid;
    // 12345.6789 / 10000 is 1.23456789. Rounding would give 1.2346, so this value proves the cut.
    EXPECT_EQ(cell(grid, QStringLiteral("201.01.02."), QStringLiteral("Money_0")), QStringLiteral("1.2345"));
    // 1.2345 of the first project plus 0.3 of the second.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.02."), QStringLiteral("MoneyData")), QStringLiteral("1.5345"));
    // The notes quote 25000 and 125000 as 2.5 and 12.5, the same text as when the report itself is
    // in single units.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拨款预算按科目汇总表 (2025年度)[万元]"));
    EXPECT_EQ(form->PanelTitle->text(), form->windowTitle());
}

// In ten thousands each sum of a row, project and source is cut before it is added, with
// detail rows each organisation's: summed first, 201.01.02. would show 2.5347, not 2.5346.
TEST_F(BudgetTotals, TenThousandsCutEachProjectAndSourceSumBeforeAdding)
{
    // Without detail rows, 0.9 joins the base 12345.6789 under the same project and source:
    // 12346.5789 is cut to 1.2346. The 10000.5 has another source and is cut to 1, so Money_0 is
    // 2.2346, and the 3000 of the second project brings the row to 2.5346. With detail rows, 0.9
    // stands alone under its own organisation and is cut to 0, while 12345.6789 is cut to 1.2345.
    // That leaves 2.2345 and 2.5345.
    amount(2025, QStringLiteral("01.02."), QStringLiteral("1.1."), QStringLiteral("201.01.02."), QStringLiteral("1.1."), QStringLiteral("10000.5"));
    amount(2025, QStringLiteral("01.03.01."), QStringLiteral("1.1."), QStringLiteral("201.01.02."), QStringLiteral("1.2."), QStringLiteral("0.9"));
    struct Case { bool detail; const char *id, *field, *expected; };
    const Case cases[] = {
        {false, "201.01.02.", "MoneyData", "2.5346"},
        {false, "201.01.02.", "Money_0", "2.2346"},
        {false, "201.01.02.", "Origin_0", "2.5346"},
        {false, ".", "MoneyData", "29.0346"},
        {true, "201.01.02.|01.02.", "MoneyData", "2.5345"},
        {true, "201.01.02.|01.02.", "Money_0", "2.2345"},
        {true, "201.01.02.|01.03.01.", "MoneyData", "0"},
        {true, "201.01.02.|01.03.01.", "Origin_0", "0"},
        {true, "201.01.02.", "MoneyData", "2.5345"},
    };
    // One report is opened per mode, and it is checked against the cases of that mode alone.
    for (bool detail : {false, true}) {
        auto form = report([detail](TOpenFilterDialog &dialog) {
            dialog.MoneyUnit->setCurrentIndex(1);
            dialog.MaxList->setChecked(detail);
        });
        for (const Case &k : cases)
            if (k.detail == detail)
                EXPECT_EQ(value(*form->BudSumGrid, QLatin1String(k.id), QLatin1String(k.field)), QLatin1String(k.expected))
                    << k.id << " " << k.field;
    }
}

TEST_F(BudgetTotals, NotesOfExcludedAndOrdinaryProjectsNeverShow)
{
    // This line and the next belong to another organisation than the base notes, so the expected
    // text also shows how organisations are kept apart. 1500 appears as 0.15 and 900 as 0.09.
    special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), 1, QStringLiteral("书架"),
            {{QStringLiteral("1.1."), QStringLiteral("1500")}});
    special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.2."), QStringLiteral("201.01.01."), 2, QStringLiteral("门窗"),
            {{QStringLiteral("1.1."), QStringLiteral("900")}});
    // ProjectWrap starts a new line after each comma within an organisation. The break between
    // organisations comes from OrganiseWrap, which is on unless a test clears it.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ProjectWrap->setChecked(true); });
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万,\n屋顶维修12.5万\n【档案馆】书架0.15万,\n门窗0.09万"));
    // 2.3. is no special project: its note never shows.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.02."), QStringLiteral("Explain")), QString());

    // The setting is data: a quote in it only names another code.
    host.setSetting(QStringLiteral("Tarnwick.DisProjectNote"), QStringLiteral("2.2.,x') OR ('1'='1"));
    // The form keeps its filter dialog, so the new choices apply at the next refresh without the
    // dialog being answered again.
    form->FilterDialog->ProjectWrap->setChecked(false);
    form->FilterDialog->OrganiseWrap->setChecked(false);
    form->RefreshClick();
    EXPECT_EQ(form->refreshError(), QString());
    // Excluding 2.2. removes the roof repair and the doors. The notes of 2.1. stay, joined without
    // a break now that both wraps are off.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万【档案馆】书架0.15万"));
    // The setting is split at its comma into two codes. Quotes in the second are doubled, so it
    // stays one literal that matches no project. The statement that reads the notes is the last
    // one sent.
    EXPECT_TRUE(host.statements.last().contains(QStringLiteral("NOT IN ('2.2.', 'x'') OR (''1''=''1')")));
}

TEST_F(BudgetTotals, NotesFollowTheirLinesOnEveryEngine)
{
    // Stored in another order than their lines'.
    for (int num : {4, 2, 3})
        special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), num,
                QStringLiteral("第%1行").arg(num), {{QStringLiteral("1.1."), QStringLiteral("100")}});
    auto form = report([](TOpenFilterDialog &dialog) { dialog.OrganiseWrap->setChecked(false); });
    // The lines were inserted as 4, 2, 3 and appear as 2, 3, 4, so the order has to come from the
    // line number and not from storage.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万【档案馆】第2行0.01万,第3行0.01万,第4行0.01万"));
}

TEST_F(BudgetTotals, LevelCutKeepsTheClassLevelWithItsTotalsAndNotes)
{
    // Index 1 keeps codes of one segment. The rows below disappear, but their amounts and notes
    // move up to the row that stays.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ItemLevel->setCurrentIndex(1); });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("205.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201."), QStringLiteral("MoneyData")), QStringLiteral("272345.6789"));
    // The note was entered on 201.01.01., two levels further down.
    EXPECT_EQ(value(grid, QStringLiteral("201."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(value(grid, QStringLiteral("205."), QStringLiteral("Explain")), QStringLiteral("【学校】投影仪0.8万"));

    form->FilterDialog->ItemLevel->setCurrentIndex(2);
    // Refreshing the same form at a deeper level must also move the notes down again, from 201. to
    // 201.01.
    form->RefreshClick();
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("205."),
                                      QStringLiteral("205.01.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201.01."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
}

TEST_F(BudgetTotals, LevelCutCountsSegmentsWhateverTheCodesLength)
{
    // Codes of another shape: a one-character class with children of two lengths, and a
    // four-digit top-level item.
    item(QStringLiteral("2."), QStringLiteral("其他支出"), true);
    // 2.1. and 2.10. have the same number of segments but different lengths, so a cut by length
    // would treat these siblings differently.
    item(QStringLiteral("2.1."), QStringLiteral("其他一"), false);
    item(QStringLiteral("2.10."), QStringLiteral("其他十"), false);
    item(QStringLiteral("2011."), QStringLiteral("预备费"), false);
    // These three amounts and the 10000 of the special project add 10600 to the base total of
    // 280345.6789. 2. gets 100 + 200 + 10000 of it.
    amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("2.1."), QStringLiteral("1.1."), QStringLiteral("100"));
    amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("2.10."), QStringLiteral("1.1."), QStringLiteral("200"));
    amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("2011."), QStringLiteral("1.1."), QStringLiteral("300"));
    special(2025, QStringLiteral("02."), QStringLiteral("2.1."), QStringLiteral("2.10."), 2, QStringLiteral("补助"),
            {{QStringLiteral("1.1."), QStringLiteral("10000")}});
    const struct
    {
        int level;
        QStringList ids;
    } cases[] = {
        // 类: by four characters "2.1." stayed and its sibling "2.10." went; "2011." went
        // while its 300 stayed in the grand total.
        {1, {".", "2.", "201.", "2011.", "205."}},
        // 款: by seven characters every one of these stayed, 201.01. and 205.01. too.
        {2, {".", "2.", "2.1.", "2.10.", "201.", "201.01.", "2011.", "205.", "205.01."}},
        {3, {".", "2.", "2.1.", "2.10.", "201.", "201.01.", "201.01.01.", "201.01.02.", "2011.", "205.", "205.01."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        auto form = report([&](TOpenFilterDialog &dialog) { dialog.ItemLevel->setCurrentIndex(c.level); });
        const DataGrid &grid = *form->BudSumGrid;
        // Codes are ordered as text, where the dot sorts before the digits: 2.10. comes before
        // 201., and 201.01. before 2011. This keeps children directly behind their class.
        EXPECT_EQ(ids(grid), c.ids);
        // The same total at all three levels shows that cutting rows loses no amount.
        EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("MoneyData")), QStringLiteral("290945.6789"));
        EXPECT_EQ(value(grid, QStringLiteral("2011."), QStringLiteral("MoneyData")), QStringLiteral("300"));
        EXPECT_EQ(value(grid, QStringLiteral("2."), QStringLiteral("MoneyData")), QStringLiteral("10300"));
        // The note of 2.10. shows on its row, or on 2. when that is the level kept.
        EXPECT_EQ(value(grid, c.level == 1 ? QStringLiteral("2.") : QStringLiteral("2.10."), QStringLiteral("Explain")),
                  QStringLiteral("【学校】补助1万"));
    }
    // Detail rows show only without a level cut.
    auto detailed = report([](TOpenFilterDialog &dialog) {
        // A level cut and detail rows are asked for together here; the cut wins.
        dialog.ItemLevel->setCurrentIndex(3);
        dialog.MaxList->setChecked(true);
    });
    for (const QString &id : ids(*detailed->BudSumGrid))
        EXPECT_FALSE(id.contains(QLatin1Char('|'))) << id.toStdString();
    // Their notes go to the rows kept, as without detail rows (they were lost).
    EXPECT_EQ(value(*detailed->BudSumGrid, QStringLiteral("2.10."), QStringLiteral("Explain")), QStringLiteral("【学校】补助1万"));
}

TEST_F(BudgetTotals, AClassRowsTotalHoldsItsOwnAmountsAndAllBelowIt)
{
    // Amounts kept on the class item 201.01. itself, and on the class organisation 01.03.
    amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01."), QStringLiteral("1.1."), QStringLiteral("40"));
    // The class item also gets 30 last year, so its rate changes on both sides: (272385.6789 -
    // 80030) / 80030 is 240.3544 percent.
    amount(2024, QStringLiteral("01.01."), QStringLiteral("1.1."), QStringLiteral("201.01."), QStringLiteral("1.1."), QStringLiteral("30"));
    // Goes to a class organisation, whose total becomes 7000 from 01.03.01. plus its own 60.
    amount(2025, QStringLiteral("01.03."), QStringLiteral("2.3."), QStringLiteral("205.01."), QStringLiteral("1.1."), QStringLiteral("60"));
    const struct
    {
        bool organisations;
        bool details;
        // An empty rate is expected where last year is 0, since there is nothing to divide by.
        const char *id, *money, *last, *rate;
    } cases[] = {
        // The old rule summed the project columns of the rows below only: 272345.6789 without
        // detail rows, 272385.6789 with them (the own 40 came back as a detail row), and a
        // rate of 240.432 beside a last year of 80030.
        {false, false, "201.01.", "272385.6789", "80030", "240.3544"},
        {false, true, "201.01.", "272385.6789", "80030", "240.3544"},
        {false, false, "201.", "272385.6789", "80030", "240.3544"},
        {false, false, ".", "280445.6789", "136030", "106.1645"},
        // By organisation: 01.03. showed 7000 without its own 60.
        {true, false, "01.03.", "7060", "0", ""},
        {true, true, "01.03.", "7060", "0", ""},
        {true, false, ".", "280445.6789", "136030", "106.1645"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.organisations ? " by organisation" : " by item") + (c.details ? ", detail" : ""));
        const auto choose = [&](TOpenFilterDialog &dialog) { dialog.MaxList->setChecked(c.details); };
        // Both branches must have one type, so the organisation report is converted to a pointer
        // to its base class. The checks below then serve either report.
        auto form = c.organisations ? std::unique_ptr<TBudgetTotal>(report<TOrganiseTotal>(choose)) : report(choose);
        const DataGrid &grid = *form->BudSumGrid;
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(value(grid, id, QStringLiteral("MoneyData")), QString::fromLatin1(c.money));
        EXPECT_EQ(value(grid, id, QStringLiteral("LastYear")), QString::fromLatin1(c.last));
        // For the grand total, (280445.6789 - 136030) / 136030 is 106.1645 percent, whichever way
        // the rows are arranged.
        EXPECT_EQ(value(grid, id, QStringLiteral("RateBudget")), QString::fromLatin1(c.rate));
    }
}

TEST_F(BudgetTotals, DetailRowsCarryTheAmountsOfEachOrganisation)
{
    auto form = report([](TOpenFilterDialog &dialog) { dialog.MaxList->setChecked(true); });
    const DataGrid &grid = *form->BudSumGrid;
    // Detail rows follow their item in the order of the organisations, and organisations without
    // amounts on that item get no row.
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("201.01.01."),
                                      QStringLiteral("201.01.01.|01.01."), QStringLiteral("201.01.01.|01.03.01."), QStringLiteral("201.01.02."),
                                      QStringLiteral("201.01.02.|01.02."), QStringLiteral("205."), QStringLiteral("205.01."),
                                      QStringLiteral("205.01.|02.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("Name")), QStringLiteral("[01.01.] 办公室"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("MoneyData")), QStringLiteral("250000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("LastYear")), QStringLiteral("80000"));
    // The row already names the organisation, so its note leaves out the bracketed name that the
    // item rows show.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万,屋顶维修12.5万"));
    // With detail rows below it, even the lowest item counts as a class row.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("IsClass")), QStringLiteral("true"));
    // 250000 + 7000. The item must show the sum of its detail rows once, not add them to an amount
    // it already holds.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    // The grand total is the same as without detail rows.
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("MoneyData")), QStringLiteral("280345.6789"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("LastYear")), QStringLiteral("136000"));
}

TEST_F(BudgetTotals, OrganisationsAsRowsWithTheItemFilter)
{
    // An organisation without any amount, to be compared with 01.02. and 02., whose amounts lie on
    // other items.
    organise(QStringLiteral("03."), QStringLiteral("空单位"), false);
    auto form = report<TOrganiseTotal>([](TOpenFilterDialog &dialog) {
        dialog.tickCode(dialog.CFB_BUDITEM, QStringLiteral("201.01.01."));
        dialog.FreeEmpty->setChecked(true);
    });
    const DataGrid &grid = *form->BudSumGrid;
    // The organisations are the rows here, so the dialog hides their sheet and offers the items as
    // the filter instead.
    EXPECT_FALSE(form->FilterDialog->sheetVisible(form->FilterDialog->SheetOrganise));
    EXPECT_TRUE(form->FilterDialog->sheetVisible(form->FilterDialog->SheetItems));
    // 01.02. has amounts on another item only: empty here, dropped like 03.
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("01."), QStringLiteral("01.01."), QStringLiteral("01.03."),
                                      QStringLiteral("01.03.01.")}));
    // Only the ticked item counts: 250000 of 01.01. plus 7000 passed up from 01.03.01. through
    // 01.03.
    EXPECT_EQ(value(grid, QStringLiteral("01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(form->BudSumGrid->column(0)->title(), QStringLiteral("预算单位|编码"));
    // The memo lists the filter in force, so a reader can tell that these totals cover one item.
    EXPECT_EQ(form->MessageMemo->toPlainText(), QStringLiteral("预算科目: 201.01.01. 行政运行"));
}

TEST_F(BudgetTotals, FreeEmptyKeepsARowWithLastYearsAmountOnly)
{
    // A cut to zero: 77 last year, nothing this year, on an item and an organisation of their own.
    item(QStringLiteral("201.02."), QStringLiteral("政府办公厅事务"), false);
    organise(QStringLiteral("01.04."), QStringLiteral("撤并单位"), false);
    item(QStringLiteral("201.03."), QStringLiteral("无预算科目"), false);
    item(QStringLiteral("201.09."), QStringLiteral("无预算类"), true);
    // This single amount serves both reports, since its item and its organisation have no other
    // amounts.
    amount(2024, QStringLiteral("01.04."), QStringLiteral("1.1."), QStringLiteral("201.02."), QStringLiteral("1.1."), QStringLiteral("77"));
    const auto freeEmpty = [](TOpenFilterDialog &dialog) { dialog.FreeEmpty->setChecked(true); };
    auto items = report(freeEmpty);
    auto organisations = report<TOrganiseTotal>(freeEmpty);
    // Both reports go through the same checks, each with the code that the 77 has among its rows.
    for (const auto &[grid, id] : {std::pair{items->BudSumGrid, QStringLiteral("201.02.")},
                                   std::pair{organisations->BudSumGrid, QStringLiteral("01.04.")}}) {
        SCOPED_TRACE(id.toStdString());
        // The old rule dropped the row (only this year counted) and left 77 in the grand total
        // that no row showed.
        EXPECT_TRUE(ids(*grid).contains(id));
        EXPECT_EQ(value(*grid, id, QStringLiteral("LastYear")), QStringLiteral("77"));
        // Without an amount this year the cell is empty, not 0.
        EXPECT_EQ(value(*grid, id, QStringLiteral("MoneyData")), QString());
        // 136000 + 77: the total and the visible rows have to agree.
        EXPECT_EQ(value(*grid, QStringLiteral("."), QStringLiteral("LastYear")), QStringLiteral("136077"));
    }
    // A row without amounts in either year still goes (201.03. and the class 201.09.).
    EXPECT_EQ(ids(*items->BudSumGrid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."),
                                                    QStringLiteral("201.01.01."), QStringLiteral("201.01.02."), QStringLiteral("201.02."),
                                                    QStringLiteral("205."), QStringLiteral("205.01.")}));
}

TEST_F(BudgetTotals, ProgressRunsThroughEveryStage)
{
    auto form = report();
    ASSERT_FALSE(host.progress.isEmpty());
    // The first and last reports lie outside the rising series, so they are checked apart from it.
    EXPECT_EQ(host.progress.first(), -100);
    EXPECT_EQ(host.progress.last(), 0);
    const QList<int> marks = {1, 11, 21, 41, 71, 81, 85, 100};
    int at = 0;
    // Looks for the marks as an ordered subsequence. The index moves on when the next mark turns
    // up, and other positions may lie between. A missing or misplaced mark leaves it short of the
    // list's size.
    for (int position : host.progress)
        if (at < marks.size() && position == marks[at])
            ++at;
    EXPECT_EQ(at, marks.size());
    // Starts by comparing the third report with the second, leaving out the step up from -100, and
    // ends before the last, which falls back to 0.
    for (int i = 2; i < host.progress.size() - 1; ++i)
        EXPECT_GE(host.progress[i], host.progress[i - 1]);
}

TEST_F(BudgetTotals, ARefusedStatementSaysWhatFailedAndLeavesNoTable)
{
    // The first run succeeds, so the checks below also show that a failed refresh removes rows
    // that were already there.
    auto form = report();
    // The three fragments together single out the grouped amounts of this year. The match includes
    // the line break before WHERE, so it depends on the layout of the statement.
    host.failStatement = [](const QString &statement) {
        return statement.contains(QStringLiteral("FROM CFB_ORIEXT\nWHERE")) && statement.contains(QStringLiteral("GROUP BY"))
               && statement.contains(QStringLiteral("IsYear = 2025"));
    };
    host.messages.clear();
    form->RefreshClick();
    // Old rows left standing could be taken for the result of the new filter.
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    EXPECT_EQ(form->refreshError(), QStringLiteral("报表没有生成：读取本年度数据的语句失败，表格已清空。"));
    ASSERT_EQ(host.messages.size(), 2); // the database's message, then the report's
    EXPECT_EQ(host.messages.last().text, form->refreshError());
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), false);
    // Refresh stays enabled so that the user can try again, while an empty table cannot be
    // printed.
    EXPECT_EQ(host.toolState(form.get(), tbRefresh), true);
}

TEST_F(BudgetTotals, RatesOfEveryPairOfAmountsAreExact)
{
    // Clears the base amounts, so the pairs below are the sole input of the rates.
    exec(QStringLiteral("DELETE FROM CFB_ORIEXT"));
    const struct
    {
        // Amounts carry four decimal places in 64 bits, which ends near 9.2e14. Each amount here
        // fits, but the steps towards its rate do not: in the first case 1.5e13 with four places
        // and times 100 is 1.5e19.
        const char *item, *last, *money, *rate;
    } cases[] = {
        {"201.01.01.", "10000000000000", "25000000000000", "150"},    // a change of 1.5e13: the hundredfold leaves 64 bits
        {"201.01.02.", "0.0001", "100000000000000", ""},              // a rate beyond any amount stays empty
        {"205.01.", "900000000000000", "-900000000000000", "-200"},  // the difference itself leaves 64 bits
    };
    for (const auto &c : cases) {
        amount(2024, QStringLiteral("01.01."), QStringLiteral("1.1."), QLatin1String(c.item), QStringLiteral("1.1."), QLatin1String(c.last));
        amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QLatin1String(c.item), QStringLiteral("1.1."), QLatin1String(c.money));
    }
    auto form = report();
    EXPECT_EQ(form->refreshError(), QString());
    for (const auto &c : cases) {
        EXPECT_EQ(value(*form->BudSumGrid, QLatin1String(c.item), QStringLiteral("MoneyData")), QLatin1String(c.money)) << c.item;
        // The second case would be about 1e20 percent. It leaves its own cell empty and does not
        // make the report fail, as the empty error text above shows.
        EXPECT_EQ(value(*form->BudSumGrid, QLatin1String(c.item), QStringLiteral("RateBudget")), QLatin1String(c.rate)) << c.item;
    }
    // Truncated toward zero, as before: 1.25e14 against 1e13 + 0.0001 is just below 1150 percent.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01."), QStringLiteral("RateBudget")), QStringLiteral("1149.9999"));
}

TEST_F(BudgetTotals, AFigureBeyondAnyAmountIsToldByTheReport)
{
    exec(QStringLiteral("DELETE FROM CFB_ORIEXT"));
    // Each 9e14 fits an amount, but their sum of 1.8e15 does not, so the failure arises while the
    // report adds and not in the database.
    for (const char *item : {"201.01.01.", "201.01.02."})
        amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QLatin1String(item), QStringLiteral("1.1."),
               QStringLiteral("900000000000000"));
    // Cleared before report(), because opening the form already runs into the failure.
    host.messages.clear();
    auto form = report();
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    // Only the beginning is compared; the cause that follows is left open.
    EXPECT_TRUE(form->refreshError().startsWith(QStringLiteral("报表没有生成：处理本年度数据时出错："))) << form->refreshError().toStdString();
    // There is one message here, not two as for a refused statement, because the database had
    // nothing to complain about.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.last().text, form->refreshError());
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), false);
    EXPECT_EQ(host.toolState(form.get(), tbRefresh), true);
}

TEST_F(BudgetTotals, TheUserCanStopALongRefresh)
{
    auto form = report();
    form->show();
    // With no delay the stop dialog appears even though this refresh is short.
    ReportProgress::setStopDialogDelay(0);
    // RefreshClick() does not return until the report is done or stopped, so the click is queued
    // beforehand and runs when the refresh lets events through.
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"ReportStop")
                widget->findChild<QPushButton *>(QStringLiteral("BtnStop"))->click();
    });
    form->RefreshClick();
    // The delay is a static setting that would otherwise carry over into later tests.
    ReportProgress::setStopDialogDelay(700);
    // A stopped report is emptied like a failed one, so no partial figures remain.
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    EXPECT_EQ(form->refreshError(), QStringLiteral("报表的生成被停止了，表格已清空。"));
    EXPECT_EQ(host.progress.last(), 0);
}

TEST_F(BudgetTotals, NotesWrapAndTheirRowGrowsToShowThemWhole)
{
    // Notes were one line cut at the cell's edge, whole only in a tooltip, never on paper.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ProjectWrap->setChecked(true); });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_TRUE(grid.columnByFieldName(QStringLiteral("Explain"))->wordWrap());
    // 201.01.01. has a note of two lines through ProjectWrap, and 201.01.02. has none.
    const int notes = int(ids(grid).indexOf(QStringLiteral("201.01.01."))), plain = int(ids(grid).indexOf(QStringLiteral("201.01.02.")));
    // Half a line of margin is enough to tell a second text line from a small difference in
    // padding.
    EXPECT_GT(grid.rowHeightOf(notes), grid.rowHeight() + QFontMetrics(grid.font()).lineSpacing() / 2);
    EXPECT_EQ(grid.rowHeightOf(plain), grid.rowHeight());
}

TEST_F(BudgetTotals, TitlePanelAndNotesMemo)
{
    // A choice that differs from the default leaves a line in the memo, which gives the panel
    // something to show.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.setDeptOptionIndex(1); });
    // isVisible() is false in Qt while the window is hidden, so the checks on DataExplain need the
    // form shown.
    form->show();
    EXPECT_TRUE(form->PanelMemo->isHidden());
    form->BtnShowTitle->click();
    EXPECT_FALSE(form->PanelMemo->isHidden());
    EXPECT_EQ(form->BtnShowTitle->text(), QStringLiteral("-"));
    EXPECT_EQ(form->MessageMemo->toPlainText(), QStringLiteral("预算体制: 部门预算模式"));
    form->BtnShowTitle->click();
    EXPECT_TRUE(form->PanelMemo->isHidden());
    // Scrolling onto a row with notes shows them at the bottom.
    form->ADODataSet->locate(QStringLiteral("Id"), QStringLiteral("201.01.01."));
    EXPECT_TRUE(form->DataExplain->isVisible());
    EXPECT_EQ(form->DataExplain->toPlainText(), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
    // The first record is the grand total, which has no note, so the box disappears again.
    form->ADODataSet->first();
    EXPECT_FALSE(form->DataExplain->isVisible());
}

TEST_F(BudgetTotals, ZerosAreDrawnInTheBackgroundAndTotalsBold)
{
    auto form = report();
    DataGrid &grid = *form->BudSumGrid;
    const auto style = [&](const QString &id, const QString &field) {
        CellStyle s;
        s.background = Qt::white;
        s.fontColor = Qt::black;
        int row = int(ids(grid).indexOf(id));
        // Calls the grid's draw handler directly with a plain white and black style, so a
        // difference in the result is the handler's doing. The empty rectangle is enough because
        // nothing is painted.
        grid.onDrawColumnCell(QRect(), row, *grid.columnByFieldName(field), s);
        return s;
    };
    // This item has no money from the second source. Its zero takes the background colour and so
    // looks like an empty cell.
    EXPECT_EQ(style(QStringLiteral("201.01.02."), QStringLiteral("Origin_1")).fontColor, QColor(Qt::white));
    EXPECT_TRUE(style(QStringLiteral("."), QStringLiteral("LastYear")).bold());
    // The total column is bold on an ordinary row too, while the project column beside it is not.
    EXPECT_TRUE(style(QStringLiteral("205.01."), QStringLiteral("MoneyData")).bold());
    EXPECT_FALSE(style(QStringLiteral("205.01."), QStringLiteral("Money_1")).bold());
    // Class rows are set apart by the user's colour for totals.
    EXPECT_EQ(style(QStringLiteral("201."), QStringLiteral("Money_1")).background, host.services().GetUserColor(ucTotalBack));
}


TEST_F(BudgetTotals, NoCodeNameAmountOrTitleIsCutInEitherTable)
{
    // A large amount, a long item code shown whole and a source whose name is long.
    origin(QStringLiteral("3."), QStringLiteral("纳入专户管理的非税收入"));
    // The third source adds a column, and the minus sign on last year's amount makes its text
    // wider still.
    amount(2025, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("3."), QStringLiteral("987654321.99"));
    amount(2024, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("3."), QStringLiteral("-987654321.99"));
    auto items = report();
    // Must hold before the search for cut texts: a failed report has an empty table, in which
    // nothing could be cut.
    ASSERT_EQ(items->refreshError(), QString());
    EXPECT_EQ(cutTexts(*items->BudSumGrid), QStringList());
    auto organisations = report<TOrganiseTotal>();
    ASSERT_EQ(organisations->refreshError(), QString());
    EXPECT_EQ(cutTexts(*organisations->BudSumGrid), QStringList());
}

} // namespace
