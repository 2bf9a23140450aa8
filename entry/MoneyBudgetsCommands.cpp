// The detail-line commands and printing.
#include "MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QTabWidget>

bool TMoneyBudget::lineCommandsAllowed() const
{
    // The toolbar's state follows the same rule; keys and menus reach these commands too.
    return ProjectDataSet->isActive() && !SummaryMode && !NoEditRight && !Locked && !ProjectGrid->isReadOnly();
}

void TMoneyBudget::AppendClick()
{
    if (!lineCommandsAllowed())
        return;
    ProjectDataSet->append();
    // What is typed next goes into the new line, not into wherever the focus was.
    ProjectGrid->focusFirstEditableCell();
}

void TMoneyBudget::InsertClick()
{
    if (!lineCommandsAllowed())
        return;
    const bool empty = ProjectDataSet->recordCount() == 0;
    QString text = empty ? QString() : ProjectDataSet->fieldByName(QStringLiteral("Num")).asString();
    QVariant value = empty ? QVariant() : QVariant(ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger());
    ProjectDataSet->insert();
    ProjectGrid->setSelectedField(QStringLiteral("Num"));
    // As if the operator typed the old number into the new line: it takes that number and
    // the lines from there on move up by one.
    bool useText = true;
    bool handled = false;
    if (DataGridColumn *num = ProjectGrid->columnByFieldName(QStringLiteral("Num")))
        ProjectGridColumnsUpdateData(*num, text, value, useText, handled);
    ProjectGrid->focusFirstEditableCell();
}

void TMoneyBudget::CancelClick()
{
    // The edit of the page in front: a line being added or changed, or a row's typed
    // explanation not yet stored.
    DataSet &ds = PageControl->currentWidget() == ProjectSheet ? static_cast<DataSet &>(*ProjectDataSet) : *BudgetDataSet;
    if (ds.isActive() && (ds.state() == DataSet::State::Insert || ds.state() == DataSet::State::Edit))
        ds.cancel();
    cancelCommandState();
}

void TMoneyBudget::DeleteClick()
{
    if (!lineCommandsAllowed() || ProjectDataSet->recordCount() == 0)
        return;
    try {
        DataSet &ds = *ProjectDataSet;
        if (ds.state() == DataSet::State::Insert) {
            ds.cancel(); // a line not yet posted has nothing to take out
            return;
        }
        ds.checkBrowseMode();
        const qint64 n = ds.fieldByName(QStringLiteral("Num")).asInteger();
        const QString pro = ds.fieldByName(QStringLiteral("Pro_Id")).asString();
        const QString item = ds.fieldByName(QStringLiteral("Item_Id")).asString();
        const Currency ask = ds.fieldByName(QStringLiteral("AskMoney")).asCurrency();
        const Currency money = ds.fieldByName(QStringLiteral("MoneyData")).asCurrency();
        // The line's amounts and its split by source leave the budget rows while the line is
        // still current: after the delete the current line would be another one, whose
        // split would be taken out instead.
        ApplyLineChange(pro, item, QStringLiteral("-"), -ask, -money);
        ds.remove();

        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
            const qint64 num = ds.fieldByName(QStringLiteral("Num")).asInteger();
            if (num > n) {
                ds.edit();
                ds.fieldByName(QStringLiteral("Num")).setInteger(num - 1);
                ds.post();
            }
        }
        ds.first();
        if (!ds.locate(QStringLiteral("Num"), n) && !ds.locate(QStringLiteral("Num"), n - 1))
            ds.first();
        ds.enableControls();
    } catch (...) {
        // The delete ends quietly; what was done is kept.
        while (ProjectDataSet->controlsDisabled())
            ProjectDataSet->enableControls();
    }
    Modified = true;
    SetToolButton(this, tbOpen, false);
    SetToolButton(this, tbSave, true);
}

void TMoneyBudget::printActivePage(bool preview)
{
    const QString year = QString::number(WorkingYear) + QStringLiteral(" 年度");
    const QString unit = QStringLiteral("预算单位: ") + OrganiseLabel;
    // The title names the organisation too: an export is saved (and its file named) by it.
    const QString of = QStringLiteral(" ") + OrganiseLabel;
    if (PageControl->currentWidget() == ProjectSheet)
        readPendingLines();
    if (PageControl->currentWidget() == BudgetSheet) {
        if (BudgetDataSet->isActive())
            PrintGrid(BudgetGrid, QStringLiteral("(") + year + QStringLiteral(") ") + GetMenuEntry(this).caption + of, unit, preview);
    } else if (PageControl->currentWidget() == ProjectSheet && ProjectDataSet->isActive()
               && ProjectDataSet->recordCount() > 0) {
        PrintGrid(ProjectGrid, QStringLiteral("(") + year + QStringLiteral(") ") + QStringLiteral("专项支出明细表") + of, unit, preview);
    }
}

void TMoneyBudget::PrinterClick()
{
    printActivePage(false);
}

void TMoneyBudget::PreviewClick()
{
    printActivePage(true);
}
