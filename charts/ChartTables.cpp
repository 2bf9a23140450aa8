/*
 * Tells the chart pane what to draw for a form. chartTableOf() tries the form types it knows and,
 * for the first that matches, fills a ChartTable with the grid, the unit, the captions and the
 * fields to read. It reads no amounts itself; the pane asks again at each redraw, so the answer
 * follows the form's current state. No result means that the form is of another type or has no
 * grid yet.
 */
#include "ChartTables.h"

#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "reports/ProjectContrasts.h"
#include "reports/ReportRows.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

namespace {

/// The grid's visible columns on fields beginning with \a prefix, captioned with their
/// title's lowest level, in the grid's order.
QList<ChartSource::Share> shareColumns(const DataGrid &grid, const QString &prefix)
{
    // Hiding a column in the grid also takes its slice out of the pie. A title "A|B" gives the
    // caption "B".
    QList<ChartSource::Share> shares;
    for (const DataGridColumn *column : grid.visibleColumns())
        if (column->fieldName().startsWith(prefix, Qt::CaseInsensitive))
            shares.append({column->fieldName(), column->title().split(QLatin1Char('|')).last()});
    return shares;
}

QString reportUnit(TSummaryReport &report)
{
    // Index 0, or a report without its filter dialog, means plain yuan; a higher index means ten
    // thousands.
    return report.FilterDialog && report.FilterDialog->moneyUnitIndex() > 0 ? QStringLiteral("万元") : QStringLiteral("元");
}

} // namespace

std::optional<ChartTable> chartTableOf(TUserForm &form)
{
    ChartTable table;
    table.title = form.windowTitle();
    if (auto *totals = qobject_cast<TBudgetTotal *>(&form)) {
        if (!totals->BudSumGrid)
            return std::nullopt;
        table.grid = totals->BudSumGrid;
        table.unit = reportUnit(*totals);
        table.source.totalId = ReportRows::totalId();
        table.source.rateField = QStringLiteral("RateBudget");
        table.source.shares = shareColumns(*table.grid, QStringLiteral("Origin_"));
        // The same report totals by subject class or by department, and the heading follows the
        // mode.
        table.barsTitle = totals->TotalMode == 0 ? QStringLiteral("按科目类别：本年度与上年度") : QStringLiteral("按部门：本年度与上年度");
        table.sharesTitle = QStringLiteral("资金来源占本年度预算的比重");
        return table;
    }
    if (auto *contrast = qobject_cast<TProjectContrast *>(&form)) {
        if (!contrast->BudSumGrid)
            return std::nullopt;
        table.kind = ChartTable::Kind::LargestChanges;
        table.grid = contrast->BudSumGrid;
        table.unit = reportUnit(*contrast);
        table.source.totalId = ReportRows::totalId();
        table.source.shares = shareColumns(*table.grid, QStringLiteral("Origin_"));
        table.barsTitle = QStringLiteral("项目经费增减最多的单位（本年度比上年度，绿色增加，红色减少）");
        table.sharesTitle = QStringLiteral("本年度项目经费的资金来源");
        return table;
    }
    if (auto *budget = qobject_cast<TMoneyBudget *>(&form)) {
        if (!budget->BudgetGrid)
            return std::nullopt;
        table.grid = budget->BudgetGrid;
        table.unit = QStringLiteral("元");
        table.source.totalId = TMoneyBudget::TotalRowId;
        // The approved total where the sheet shows it, else the requested one.
        const DataGridColumn *approved = table.grid->columnByFieldName(QStringLiteral("MoneyData"));
        // Only a hidden or missing approved column changes the field; otherwise the source keeps
        // its preset one.
        if (!approved || !approved->visible())
            table.source.thisYearField = QStringLiteral("AskMoney");
        table.source.shares = shareColumns(*table.grid, QStringLiteral("Ori_"));
        table.barsTitle = QStringLiteral("按项目类别：本年度与上年度");
        table.sharesTitle = QStringLiteral("资金来源占本年度预算的比重");
        return table;
    }
    // The pane shows a message in place of charts for such a form.
    return std::nullopt;
}
