// The item and source pickers and the page switch.
#include "MoneyBudgets.h"

#include "codes/OrganiseOpens.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QHash>
#include <QTabWidget>

namespace {

/// The organisation picker's last accepted choice, per database, unit and operator: a new
/// entry window opens its picker where the last one left it.
struct PickerChoice
{
    QString organiseId; ///< "." the whole unit
    QString yearText;
    int expendTo = 0;
    bool ask = true, money = true;
};

QHash<QByteArray, PickerChoice> &keptChoices()
{
    static QHash<QByteArray, PickerChoice> choices;
    return choices;
}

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
    if (PageControl->currentWidget() == ProjectSheet)
        readPendingLines();
    const bool lines = PageControl->currentWidget() == ProjectSheet && ProjectDataSet->isActive();
    const bool edit = lines && !NoEditRight && !Locked && !ProjectGrid->isReadOnly();
    const bool any = ProjectDataSet->isActive() && ProjectDataSet->recordCount() > 0;
    SetToolButton(this, tbAppend, edit);
    SetToolButton(this, tbInsert, edit && any);
    cancelCommandState(); // follows the page in front
    SetToolButton(this, tbDelete, edit && any);
}

QByteArray TMoneyBudget::pickerKey()
{
    // The connection string may hold a password: only its digest is kept.
    return QCryptographicHash::hash((GetConnectionString() + QLatin1Char('\n') + QString::number(GetInc()) + QLatin1Char('\n')
                                     + GetOperator()).toUtf8(),
                                    QCryptographicHash::Sha256);
}

void TMoneyBudget::startPicker()
{
    // The year being worked on: the edit year of the settings, else the last one with
    // figures, as the report dialogs start.
    int year = EditYear;
    if (year <= 0 && runQuery({QStringLiteral("SELECT MAX(IsYear) AS MaxYear FROM CFB_BUDEXT"),
                               QStringLiteral("WHERE Inc = ") + QString::number(GetInc())})
        && !ADOQuery->eof())
        year = int(ADOQuery->fieldByName(QStringLiteral("MaxYear")).asInteger());
    ADOQuery->close();
    QComboBox *years = OrganisePicker->BudgetYear;
    if (year > 2000) {
        const QString text = QString::number(year) + QStringLiteral(" 年度");
        int at = years->findText(text);
        if (at < 0) { // beyond the years with figures: offered all the same, in order
            at = 0;
            while (at < years->count() && years->itemText(at).left(4).toInt() < year)
                ++at;
            years->insertItem(at, text);
        }
        years->setCurrentIndex(at);
    }

    const auto kept = keptChoices().constFind(pickerKey());
    if (kept == keptChoices().cend())
        return;
    if (TreeNode *node = OrganisePicker->ScopeNode(kept->organiseId))
        OrganisePicker->ItemTree->setSelected(node); // shows the options of its kind
    if (const int at = years->findText(kept->yearText); at >= 0)
        years->setCurrentIndex(at);
    OrganisePicker->setExpendTo(kept->expendTo);
    OrganisePicker->BudgetData->setChecked(kept->money);
    OrganisePicker->AskData->setChecked(kept->ask);
}

void TMoneyBudget::keepPickerChoice()
{
    PickerChoice choice;
    const TreeNode *node = OrganisePicker->selectedNode();
    choice.organiseId = !node || node->level() == 0 ? QStringLiteral(".") : OrganisePicker->organiseId();
    choice.yearText = OrganisePicker->BudgetYear->currentText();
    choice.expendTo = OrganisePicker->expendTo();
    choice.ask = OrganisePicker->askData();
    choice.money = OrganisePicker->budgetData();
    keptChoices().insert(pickerKey(), choice);
}
