// What the window tells the clerk: why a cell may not be typed into, what a refused or
// capped entry became, what a save stored; and the Cancel command, on only when there is
// something to cancel.
#include "MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QTabWidget>

namespace {

// Matches a family of columns by its prefix in either letter case, so "ask_12" counts as an "Ask_"
// column.
bool isField(const QString &field, const char *prefix)
{
    return field.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// A two-level title such as "保存前|申请数" becomes "保存前 申请数", so that it reads as a name inside a
// sentence.
QString columnName(const DataGridColumn &column)
{
    return column.title().replace(QLatin1Char('|'), QLatin1Char(' '));
}

} // namespace

// The callbacks hold this form and the grid by plain pointer, so both must outlive them. Only
// BudgetGrid gets a cellEditable rule, because there the answer depends on the row as well as the
// column.
void TMoneyBudget::connectStatusTexts()
{
    for (DataGrid *grid : {BudgetGrid, ProjectGrid}) {
        grid->setEditableCellMoves(true);
        grid->onRefusedEdit = [this, grid](DataGridColumn &column) { showRefusal(readOnlyReason(grid, column)); };
        grid->onEditAbandoned = [this] {
            // Esc gives up the refused entry: its reason goes with it.
            if (!m_refusalText.isEmpty())
                ShowStatus(this, QString());
            // Emptied only after the test above. With no refusal remembered, Esc leaves whatever
            // else the status line shows.
            m_refusalText.clear();
            cancelCommandState();
        };
    }
    BudgetGrid->cellEditable = [this](int row, const DataGridColumn &column) { return budgetCellEditable(row, column); };
}

// The text is kept as well as shown, so that onEditAbandoned can tell a refusal is on display.
void TMoneyBudget::showRefusal(const QString &text)
{
    m_refusalText = text;
    ShowStatus(this, text);
}

// Reads the given row through valueAt and not through the current record, so asking about another
// row does not move the cursor.
bool TMoneyBudget::budgetCellEditable(int row, const DataGridColumn &column) const
{
    // The rules BudgetDataSetAfterScroll sets on the columns when a row becomes current.
    const DataSet &ds = *BudgetDataSet;
    // A class or special row takes its figures from elsewhere, so it refuses amounts and
    // explanations whatever rights the operator holds.
    const bool fixed = ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsClass"))).toBool()
                       || ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsSpecial"))).toBool();
    const QString field = column.fieldName();
    if (isField(field, "Ask_"))
        return !fixed && !NoEditRight && !Locked;
    if (isField(field, "Money_"))
        return !fixed && !NoAdminRight && !Locked;
    if (field.compare(QLatin1String("Explain"), Qt::CaseInsensitive) == 0)
        return !fixed && !Locked;
    // The remaining columns do not vary by row, so the column's own flag decides.
    return !column.readOnly();
}

// The first matching test wins, so the order runs from reasons covering the whole window down to
// the single cell. On a locked budget a class row therefore reports the lock, not its class.
QString TMoneyBudget::readOnlyReason(const DataGrid *grid, const DataGridColumn &column) const
{
    if (!BudgetDataSet->isActive())
        return QStringLiteral("还没有打开预算: 请先按“打开”选择单位和年度。");
    if (SummaryMode)
        return QStringLiteral("这是汇总表，只能查看；要修改请打开单个预算单位。");
    if (Locked)
        return m_lockReason;
    // Both rights must be missing here. With just one missing, the tests below name the right that
    // the column needs.
    if (NoEditRight && NoAdminRight)
        return QStringLiteral("您没有“编辑”或“核定”权限，本预算只能查看。");
    const QString field = column.fieldName();
    const QString name = columnName(column);
    if (grid == BudgetGrid) {
        const DataSet &ds = *BudgetDataSet;
        const int row = ds.currentRow();
        const QString rowName = ds.valueAt(row, ds.fieldIndex(QStringLiteral("Name"))).toString().trimmed();
        const bool amountOrExplain = isField(field, "Ask_") || isField(field, "Money_")
                                     || field.compare(QLatin1String("Explain"), Qt::CaseInsensitive) == 0;
        // Tested before IsClass, so a total row that also carries that flag is still explained as
        // the total.
        if (amountOrExplain && ds.valueAt(row, ds.fieldIndex(QStringLiteral("Id"))).toString() == TotalRowId)
            return QStringLiteral("总计行是各项目的合计，不能直接修改。");
        if (amountOrExplain && ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsClass"))).toBool())
            return QStringLiteral("“%1”是项目分类，金额由下级项目汇总而来，不能直接修改。").arg(rowName);
        if (amountOrExplain && ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsSpecial"))).toBool())
            return QStringLiteral("“%1”是专项，金额来自“专项支出明细表”的明细行，请在那里修改。").arg(rowName);
        // Locked, class and special rows have been answered above, which leaves the missing right
        // as the reason.
        if (isField(field, "Ask_"))
            return QStringLiteral("您没有“编辑”权限，不能修改申请数。");
        if (isField(field, "Money_"))
            return QStringLiteral("您没有“核定”权限，不能修改核定数。");
        if (isField(field, "Ori_"))
            return QStringLiteral("“%1”由核定数和专项明细的资金来源得出，不能直接修改。").arg(name);
        return QStringLiteral("“%1”由预算数据得出，不能直接修改。").arg(name);
    }
    if (isField(field, "Ori_")) {
        // The own source is computed even for operators who hold the source right, so it must be
        // tested before NoOriginRight.
        if (!OwnOriginField.isEmpty() && field.compare(OwnOriginField, Qt::CaseInsensitive) == 0)
            return QStringLiteral("“%1”是本单位的资金来源，随核定数和其他来源自动计算，不能直接修改。").arg(name);
        if (NoOriginRight)
            return QStringLiteral("您没有“资金来源”权限，不能修改明细的资金来源。");
    }
    if (field.compare(QLatin1String("MoneyData"), Qt::CaseInsensitive) == 0 && NoAdminRight)
        return QStringLiteral("您没有“核定”权限，不能修改核定数。");
    if (NoEditRight)
        return QStringLiteral("您没有“编辑”权限，不能修改“%1”。").arg(name);
    return QStringLiteral("“%1”不能修改。").arg(name);
}

// Looks at the data set of the visible page only, so a change of page can alter the answer and
// needs a fresh call.
void TMoneyBudget::cancelCommandState()
{
    // Nothing is updated during a load. The button keeps its old state until a call made after
    // m_loading is cleared.
    if (m_loading)
        return;
    const bool lines = PageControl->currentWidget() == ProjectSheet;
    const DataSet &ds = lines ? static_cast<const DataSet &>(*ProjectDataSet) : *BudgetDataSet;
    // A new line may always be given up; a row only while it holds an unstored change.
    const bool pending = ds.isActive()
                         && (ds.state() == DataSet::State::Insert || (ds.state() == DataSet::State::Edit && ds.modified()));
    // The last state sent is remembered, so repeated calls touch the tool button only on a real
    // change.
    if (m_cancelEnabled == pending)
        return;
    m_cancelEnabled = pending;
    SetToolButton(this, tbCancel, pending);
}

// Counts from the image and does not ask the database, so the conditions here must match what the
// save writes. A row with an explanation and two filled cells gives 1 + 2 × 2 = 5; a line with two
// nonzero shares gives 1 + 2 = 3.
QString TMoneyBudget::savedText(const BudgetImage &image) const
{
    // The rows the save wrote: explanations, a BUDEXT and an ORIEXT row per amount cell, and
    // per line its BUDEXT row and a row per source share.
    int rows = 0;
    for (const BudgetImage::SheetRow &row : image.rows) {
        // Tests for null, not for empty: an explanation that is empty but not null still counts as
        // a row.
        rows += row.explain.isNull() ? 0 : 1;
        for (int n = 0; n < image.itemIds.size(); ++n)
            if (!row.ask.value(n).isZero() || !row.money.value(n).isZero())
                rows += 2;
    }
    for (const BudgetImage::Line &line : image.lines) {
        ++rows;
        for (const Currency &share : line.origins)
            rows += share.isZero() ? 0 : 1;
    }
    return QStringLiteral("已保存 %1 %2 年度的预算: 写入 %3 行（%4 条专项明细）。")
        .arg(OrganiseLabel).arg(WorkingYear).arg(rows).arg(image.lines.size());
}
