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
        referenceData();
        budgets();
    }
    template<typename Form = TBudgetTotal>
    std::unique_ptr<Form> report(std::function<void(TOpenFilterDialog &)> choose = {})
    {
        auto form = std::unique_ptr<Form>(CreateUserForm<Form>(nullptr));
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
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("201.01.01."),
                                      QStringLiteral("201.01.02."), QStringLiteral("205."), QStringLiteral("205.01.")}));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("Name")), QStringLiteral("  总     计"));
    // A leaf: every project and source of this year, last year's total, the change.
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Money_0")), QStringLiteral("107000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Money_1")), QStringLiteral("150000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Origin_0")), QStringLiteral("252000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Origin_1")), QStringLiteral("5000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("LastYear")), QStringLiteral("80000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("RateBudget")), QStringLiteral("221.25"));
    // A negative change truncates to four places and shows two.
    EXPECT_EQ(value(grid, QStringLiteral("205.01."), QStringLiteral("RateBudget")), QStringLiteral("-85.7142"));
    EXPECT_EQ(cell(grid, QStringLiteral("205.01."), QStringLiteral("RateBudget")), QStringLiteral("-85.71"));
    // Class rows, below class rows: each amount once per level.
    for (const QString &id : {QStringLiteral("201."), QStringLiteral("201.01.")}) {
        EXPECT_EQ(value(grid, id, QStringLiteral("MoneyData")), QStringLiteral("272345.6789")) << qPrintable(id);
        EXPECT_EQ(value(grid, id, QStringLiteral("Money_1")), QStringLiteral("153000")) << qPrintable(id);
        EXPECT_EQ(value(grid, id, QStringLiteral("LastYear")), QStringLiteral("80000")) << qPrintable(id);
        EXPECT_EQ(value(grid, id, QStringLiteral("RateBudget")), QStringLiteral("240.432")) << qPrintable(id);
    }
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
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), true);
}

TEST_F(BudgetTotals, TenThousandsTruncateAndNotesStayInTenThousands)
{
    auto form = report([](TOpenFilterDialog &dialog) { dialog.MoneyUnit->setCurrentIndex(1); });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(cell(grid, QStringLiteral("201.01.02."), QStringLiteral("Money_0")), QStringLiteral("1.2345"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.02."), QStringLiteral("MoneyData")), QStringLiteral("1.5345"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拨款预算按科目汇总表 (2025年度)[万元]"));
    EXPECT_EQ(form->PanelTitle->text(), form->windowTitle());
}

TEST_F(BudgetTotals, NotesOfExcludedAndOrdinaryProjectsNeverShow)
{
    special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), 1, QStringLiteral("书架"),
            {{QStringLiteral("1.1."), QStringLiteral("1500")}});
    special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.2."), QStringLiteral("201.01.01."), 2, QStringLiteral("门窗"),
            {{QStringLiteral("1.1."), QStringLiteral("900")}});
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ProjectWrap->setChecked(true); });
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万,\n屋顶维修12.5万\n【档案馆】书架0.15万,\n门窗0.09万"));
    // 2.3. is no special project: its note never shows.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.02."), QStringLiteral("Explain")), QString());

    // The setting is data: a quote in it only names another code.
    host.setSetting(QStringLiteral("Tarnwick.DisProjectNote"), QStringLiteral("2.2.,x') OR ('1'='1"));
    form->FilterDialog->ProjectWrap->setChecked(false);
    form->FilterDialog->OrganiseWrap->setChecked(false);
    form->RefreshClick();
    EXPECT_EQ(form->refreshError(), QString());
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万【档案馆】书架0.15万"));
    EXPECT_TRUE(host.statements.last().contains(QStringLiteral("NOT IN ('2.2.', 'x'') OR (''1''=''1')")));
}

TEST_F(BudgetTotals, NotesFollowTheirLinesOnEveryEngine)
{
    // Stored in another order than their lines'.
    for (int num : {4, 2, 3})
        special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), num,
                QStringLiteral("第%1行").arg(num), {{QStringLiteral("1.1."), QStringLiteral("100")}});
    auto form = report([](TOpenFilterDialog &dialog) { dialog.OrganiseWrap->setChecked(false); });
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01.01."), QStringLiteral("Explain")),
              QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万【档案馆】第2行0.01万,第3行0.01万,第4行0.01万"));
}

TEST_F(BudgetTotals, LevelCutKeepsTheClassLevelWithItsTotalsAndNotes)
{
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ItemLevel->setCurrentIndex(1); });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("205.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201."), QStringLiteral("MoneyData")), QStringLiteral("272345.6789"));
    EXPECT_EQ(value(grid, QStringLiteral("201."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(value(grid, QStringLiteral("205."), QStringLiteral("Explain")), QStringLiteral("【学校】投影仪0.8万"));
    EXPECT_TRUE(host.statements.last().contains(QStringLiteral("SUBSTR(BE.Item_Id, 1, 4) AS Id1")));

    form->FilterDialog->ItemLevel->setCurrentIndex(2);
    form->RefreshClick();
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("205."),
                                      QStringLiteral("205.01.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201.01."), QStringLiteral("Explain")), QStringLiteral("【办公室】电脑2.5万,屋顶维修12.5万"));
}

TEST_F(BudgetTotals, DetailRowsCarryTheAmountsOfEachOrganisation)
{
    auto form = report([](TOpenFilterDialog &dialog) { dialog.MaxList->setChecked(true); });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("201."), QStringLiteral("201.01."), QStringLiteral("201.01.01."),
                                      QStringLiteral("201.01.01.|01.01."), QStringLiteral("201.01.01.|01.03.01."), QStringLiteral("201.01.02."),
                                      QStringLiteral("201.01.02.|01.02."), QStringLiteral("205."), QStringLiteral("205.01."),
                                      QStringLiteral("205.01.|02.")}));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("Name")), QStringLiteral("[01.01.] 办公室"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("MoneyData")), QStringLiteral("250000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("LastYear")), QStringLiteral("80000"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01.|01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("IsClass")), QStringLiteral("true"));
    EXPECT_EQ(value(grid, QStringLiteral("201.01.01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    // The grand total is the same as without detail rows.
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("MoneyData")), QStringLiteral("280345.6789"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("LastYear")), QStringLiteral("136000"));
}

TEST_F(BudgetTotals, OrganisationsAsRowsWithTheItemFilter)
{
    organise(QStringLiteral("03."), QStringLiteral("空单位"), false);
    auto form = report<TOrganiseTotal>([](TOpenFilterDialog &dialog) {
        dialog.tickCode(dialog.CFB_BUDITEM, QStringLiteral("201.01.01."));
        dialog.FreeEmpty->setChecked(true);
    });
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_FALSE(form->FilterDialog->sheetVisible(form->FilterDialog->SheetOrganise));
    EXPECT_TRUE(form->FilterDialog->sheetVisible(form->FilterDialog->SheetItems));
    // 01.02. has amounts on another item only: empty here, dropped like 03.
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("01."), QStringLiteral("01.01."), QStringLiteral("01.03."),
                                      QStringLiteral("01.03.01.")}));
    EXPECT_EQ(value(grid, QStringLiteral("01."), QStringLiteral("MoneyData")), QStringLiteral("257000"));
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万,屋顶维修12.5万"));
    EXPECT_EQ(form->BudSumGrid->column(0)->title(), QStringLiteral("预算单位|编码"));
    EXPECT_EQ(form->MessageMemo->toPlainText(), QStringLiteral("预算科目: 201.01.01.|行政运行"));
}

TEST_F(BudgetTotals, ProgressRunsThroughEveryStage)
{
    auto form = report();
    ASSERT_FALSE(host.progress.isEmpty());
    EXPECT_EQ(host.progress.first(), -100);
    EXPECT_EQ(host.progress.last(), 0);
    const QList<int> marks = {1, 11, 21, 41, 71, 81, 85, 100};
    int at = 0;
    for (int position : host.progress)
        if (at < marks.size() && position == marks[at])
            ++at;
    EXPECT_EQ(at, marks.size());
    for (int i = 2; i < host.progress.size() - 1; ++i)
        EXPECT_GE(host.progress[i], host.progress[i - 1]);
}

TEST_F(BudgetTotals, ARefusedStatementSaysWhatFailedAndLeavesNoTable)
{
    auto form = report();
    host.failStatement = [](const QString &statement) { return statement.contains(QStringLiteral("Pro_Id, Ori_Id, SUM")); };
    host.messages.clear();
    form->RefreshClick();
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    EXPECT_EQ(form->refreshError(), QStringLiteral("报表没有生成：读取本年度数据的语句失败，表格已清空。"));
    ASSERT_EQ(host.messages.size(), 2); // the database's message, then the report's
    EXPECT_EQ(host.messages.last().text, form->refreshError());
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), false);
    EXPECT_EQ(host.toolState(form.get(), tbRefresh), true);
}

TEST_F(BudgetTotals, RatesOfEveryPairOfAmountsAreExact)
{
    exec(QStringLiteral("DELETE FROM CFB_ORIEXT"));
    const struct
    {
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
        EXPECT_EQ(value(*form->BudSumGrid, QLatin1String(c.item), QStringLiteral("RateBudget")), QLatin1String(c.rate)) << c.item;
    }
    // Truncated toward zero, as before: 1.25e14 against 1e13 + 0.0001 is just below 1150 percent.
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("201.01."), QStringLiteral("RateBudget")), QStringLiteral("1149.9999"));
}

TEST_F(BudgetTotals, AFigureBeyondAnyAmountIsToldByTheReport)
{
    exec(QStringLiteral("DELETE FROM CFB_ORIEXT"));
    for (const char *item : {"201.01.01.", "201.01.02."})
        amount(2025, QStringLiteral("01.01."), QStringLiteral("1.1."), QLatin1String(item), QStringLiteral("1.1."),
               QStringLiteral("900000000000000"));
    host.messages.clear();
    auto form = report();
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    EXPECT_TRUE(form->refreshError().startsWith(QStringLiteral("报表没有生成：处理本年度数据时出错："))) << form->refreshError().toStdString();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.last().text, form->refreshError());
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), false);
    EXPECT_EQ(host.toolState(form.get(), tbRefresh), true);
}

TEST_F(BudgetTotals, TheUserCanStopALongRefresh)
{
    auto form = report();
    form->show();
    ReportProgress::setStopDialogDelay(0);
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"ReportStop")
                widget->findChild<QPushButton *>(QStringLiteral("BtnStop"))->click();
    });
    form->RefreshClick();
    ReportProgress::setStopDialogDelay(700);
    EXPECT_EQ(form->ADODataSet->recordCount(), 0);
    EXPECT_EQ(form->refreshError(), QStringLiteral("报表的生成被停止了，表格已清空。"));
    EXPECT_EQ(host.progress.last(), 0);
}

TEST_F(BudgetTotals, TitlePanelAndNotesMemo)
{
    auto form = report([](TOpenFilterDialog &dialog) { dialog.setDeptOptionIndex(1); });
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
        grid.onDrawColumnCell(QRect(), row, *grid.columnByFieldName(field), s);
        return s;
    };
    EXPECT_EQ(style(QStringLiteral("201.01.02."), QStringLiteral("Origin_1")).fontColor, QColor(Qt::white));
    EXPECT_TRUE(style(QStringLiteral("."), QStringLiteral("LastYear")).bold());
    EXPECT_TRUE(style(QStringLiteral("205.01."), QStringLiteral("MoneyData")).bold());
    EXPECT_FALSE(style(QStringLiteral("205.01."), QStringLiteral("Money_1")).bold());
    EXPECT_EQ(style(QStringLiteral("201."), QStringLiteral("Money_1")).background, host.services().GetUserColor(ucTotalBack));
}


TEST_F(BudgetTotals, NoCodeNameAmountOrTitleIsCutInEitherTable)
{
    // A large amount, a long item code shown whole and a source whose name is long.
    origin(QStringLiteral("3."), QStringLiteral("纳入专户管理的非税收入"));
    amount(2025, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("3."), QStringLiteral("987654321.99"));
    amount(2024, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("3."), QStringLiteral("-987654321.99"));
    auto items = report();
    ASSERT_EQ(items->refreshError(), QString());
    EXPECT_EQ(cutTexts(*items->BudSumGrid), QStringList());
    auto organisations = report<TOrganiseTotal>();
    ASSERT_EQ(organisations->refreshError(), QString());
    EXPECT_EQ(cutTexts(*organisations->BudSumGrid), QStringList());
}

} // namespace
