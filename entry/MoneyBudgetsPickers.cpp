// The item and source pickers and the page switch.
#include "MoneyBudgets.h"

#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QTabWidget>

namespace {

struct Entry
{
    QString id, name;
};

// The picker's entries that are not on the form yet, in the picker's order.
template<typename Known>
QList<Entry> newEntries(const TItemSelectDialog &picker, Known known)
{
    QList<Entry> entries;
    for (int i = 0; i < picker.selectedCount(); ++i)
        if (!known(picker.selectedId(i)))
            entries.append({picker.selectedId(i), picker.selectedName(i)});
    return entries;
}

// The dataset has only so many column fields: a selection beyond them is refused whole, so
// the operator chooses what to drop, and the picker shows what the table shows again.
bool refuseBeyond(QWidget *form, TItemSelectDialog &picker, const QStringList &onForm, qsizetype wanted, int room,
                  const QString &what)
{
    if (wanted <= room)
        return false;
    MessageBox(form,
               QStringLiteral("最多还能添加 %1 个%2，这次选了 %3 个新的%2。\n请少选一些再试。").arg(room).arg(what).arg(wanted),
               form->windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    picker.ClearSelection();
    for (const QString &id : onForm)
        picker.SelectById(id);
    return true;
}

} // namespace

void TMoneyBudget::BtnBudItemClick(QObject *)
{
    // The toolbar enables the button only so, but every path obeys the same rule.
    if (!BudgetDataSet->isActive() || SummaryMode || NoEditRight || Locked)
        return;
    ItemSelector->LockSelection(true);
    if (RunModal(ItemSelector) != QDialog::Accepted)
        return;
    QStringList onForm;
    for (const auto &c : ItemColumns)
        onForm << c->ItemId;
    const QList<Entry> entries = newEntries(*ItemSelector, [this](const QString &id) { return itemColumnOf(id) != nullptr; });
    if (refuseBeyond(this, *ItemSelector, onForm, entries.size(), MaxItemColumns - int(ItemColumns.size()),
                     QStringLiteral("科目")))
        return;
    for (const Entry &e : entries) {
        ItemIdColumn->addPick(e.id, e.id + QLatin1Char(' ') + e.name);
        AddItemColumns(e.id, OrganiseId, e.id + QLatin1Char('|') + e.name);
        PageControl->setTabVisible(PageControl->indexOf(ProjectSheet), !ProIdColumn->keyList().isEmpty());
    }
    // New columns on a group or special row are read-only like the others there.
    if (!entries.isEmpty() && BudgetDataSet->afterScroll)
        BudgetDataSetAfterScroll(*BudgetDataSet);
}

void TMoneyBudget::BtnOriginClick(QObject *)
{
    if (!BudgetDataSet->isActive() || SummaryMode || NoOriginRight || Locked)
        return;
    if (OriginSelector->selectedCount() == 0 && !OwnOriginId.isEmpty())
        OriginSelector->SelectById(OwnOriginId);
    OriginSelector->LockSelection(true);
    if (RunModal(OriginSelector) != QDialog::Accepted)
        return;
    QStringList onForm;
    for (const auto &c : OriginColumns)
        onForm << c->OriginId;
    const QList<Entry> entries = newEntries(*OriginSelector, [this](const QString &id) {
        return id == OwnOriginId || originColumnOf(id) != nullptr;
    });
    if (refuseBeyond(this, *OriginSelector, onForm, entries.size(), MaxOriginColumns - int(OriginColumns.size()),
                     QStringLiteral("资金来源")))
        return;
    for (const Entry &e : entries)
        AddOriginColumns(e.id, e.name);
}

void TMoneyBudget::PageControlChange(QObject *)
{
    const bool lines = PageControl->currentWidget() == ProjectSheet && ProjectDataSet->isActive();
    const bool edit = lines && !NoEditRight && !Locked && !ProjectGrid->isReadOnly();
    const bool any = ProjectDataSet->isActive() && ProjectDataSet->recordCount() > 0;
    const DataSet::State state = ProjectDataSet->state();
    SetToolButton(this, tbAppend, edit);
    SetToolButton(this, tbInsert, edit && any);
    Q_UNUSED(state);
    cancelCommandState();
    SetToolButton(this, tbDelete, edit && any);
}
