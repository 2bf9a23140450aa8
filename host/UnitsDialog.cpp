/*
 * Shows the accounting units in a table and lets the user add one, rename one or pick one to work
 * in. Each action reads the unit number back from column 0 of the selected row, so the table
 * itself holds the data the slots use. Adding and renaming first check the administrator right,
 * then run a modal entry dialog whose onAccept callback stores the entries through the host; once
 * that succeeds, the table is reloaded with that unit selected. Entering stores nothing with the
 * host: it records the number for the caller and closes the dialog.
 */
#include "UnitsDialog.h"

#include "Host.h"
#include "HostApplication.h"

#include "platform/widgets/Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Number and name of a unit; the number is fixed when renaming.
class UnitDialog : public QDialog
{
public:
    // OK does not close the dialog by itself: it first runs onAccept, which the caller sets after
    // construction and before showing the dialog. With no onAccept set, OK accepts at once.
    UnitDialog(const QString &title, int inc, const QString &name, bool fixedNumber, QWidget *parent)
        : QDialog(parent)
        , number(new QSpinBox(this))
        , caption(new QLineEdit(name, this))
    {
        setWindowTitle(title);
        number->setObjectName(QStringLiteral("UnitInc"));
        // The range must come before the value: a spin box starts with 0 to 99 and would cut a
        // number such as 1200 down to 99.
        number->setRange(1, 999999);
        number->setValue(inc);
        number->setEnabled(!fixedNumber);
        caption->setObjectName(QStringLiteral("UnitName"));
        caption->setMaxLength(64);
        auto *layout = new QVBoxLayout(this);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("编号："), number);
        form->addRow(QStringLiteral("名称："), caption);
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            // A refused number or name keeps the dialog open with what was typed.
            if (!onAccept || runGuarded(this, onAccept))
                accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QSpinBox *number;
    QLineEdit *caption;
    /// Stores the entries; throws to refuse them.
    std::function<void()> onAccept;
};

} // namespace

UnitsDialog::UnitsDialog(Host &host, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("UnitsDialog"));
    setWindowTitle(QStringLiteral("核算单位"));
    auto *layout = new QVBoxLayout(this);
    m_table->setObjectName(QStringLiteral("UnitTable"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称")});
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("新增..."), this);
    auto *rename = new QPushButton(QStringLiteral("改名..."), this);
    auto *enter = new QPushButton(QStringLiteral("进入该单位"), this);
    enter->setObjectName(QStringLiteral("EnterUnit"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    row->addWidget(add);
    row->addWidget(rename);
    row->addWidget(enter);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, &UnitsDialog::addUnit);
    connect(rename, &QPushButton::clicked, this, &UnitsDialog::renameUnit);
    connect(enter, &QPushButton::clicked, this, &UnitsDialog::enterUnit);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    resize(420, 320);
}

// Rebuilds every row from the host's list instead of patching single rows. When the wanted unit is
// not in the list, no row ends up selected.
void UnitsDialog::reload(int selectInc)
{
    // Emptied outside the guarded read, so a list that cannot be read leaves an empty table and no
    // stale rows.
    m_table->setRowCount(0);
    runGuarded(this, [&] {
        const QList<AccountingUnit> units = m_host.units().list();
        m_table->setRowCount(int(units.size()));
        for (int i = 0; i < units.size(); ++i) {
            m_table->setItem(i, 0, new QTableWidgetItem(QString::number(units[i].inc)));
            m_table->setItem(i, 1, new QTableWidgetItem(units[i].name));
        }
    });
    // The unit just added or renamed, else the one worked in: 改名 and 进入 act on the row
    // that shows selected, never on one merely holding the focus frame.
    const int wanted = selectInc > 0 ? selectInc : m_host.inc();
    m_table->clearSelection();
    m_table->setCurrentItem(nullptr);
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (m_table->item(row, 0)->text().toInt() == wanted)
            m_table->selectRow(row);
}

// Selection is by whole row and single, so the selected cells share one row and the first of them
// is enough.
int UnitsDialog::selectedRow()
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    if (selected.isEmpty()) {
        MessageBox(this, QStringLiteral("请先在列表中选择一个核算单位。"), windowTitle(), QMessageBox::Ok,
                   QMessageBox::Information);
        return -1;
    }
    return selected.first()->row();
}

// 关闭 also ends the dialog with accept(), so a caller tells the two apart by enteredInc(), not by
// the dialog's result.
void UnitsDialog::enterUnit()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Set before accept(), so the number is in place when the caller gets control back.
    m_entered = m_table->item(row, 0)->text().toInt();
    accept();
}

void UnitsDialog::addUnit()
{
    // A demoted administrator loses this dialog at his next change.
    if (!runGuarded(this, [&] { m_host.checkAdmin(windowTitle()); })) {
        reject();
        return;
    }
    // Proposes the highest number plus one and leaves gaps alone: units 1, 2 and 7 give 8, an
    // empty list gives 1. The user may still change it.
    int next = 1;
    for (const AccountingUnit &unit : m_host.units().list())
        next = std::max(next, unit.inc + 1);
    UnitDialog dialog(QStringLiteral("新增核算单位"), next, QString(), false, this);
    // Capturing by reference works because the callback runs only while RunModal is active, when
    // the dialog and the locals still exist.
    dialog.onAccept = [&] { m_host.units().add(dialog.number->value(), dialog.caption->text()); };
    if (RunModal(&dialog) == QDialog::Accepted)
        reload(dialog.number->value());
}

void UnitsDialog::renameUnit()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (!runGuarded(this, [&] { m_host.checkAdmin(windowTitle()); })) {
        reject();
        return;
    }
    // The callback passes this number to the host, not the spin box's, which is disabled and only
    // shows it.
    const int inc = m_table->item(row, 0)->text().toInt();
    UnitDialog dialog(QStringLiteral("核算单位改名"), inc, m_table->item(row, 1)->text(), true, this);
    dialog.onAccept = [&] { m_host.units().rename(inc, dialog.caption->text()); };
    if (RunModal(&dialog) == QDialog::Accepted)
        reload(inc);
}
