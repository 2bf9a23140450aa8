/*
 * Shows the operators on the left and, for the selected one, an administrator flag and a table of
 * check boxes with one row per unit and one column per right. Selecting an operator runs
 * showRights, which reads everything again from the stores. A click on a box runs a handler that
 * first asks stillAdmin and then writes to the store through runGuarded. Filling the boxes sends
 * the same signals as a click, so showRights raises m_filling to keep the handlers quiet. After a
 * change that fails or affects other boxes, the dialog is filled again from the database.
 */
#include "OperatorsDialog.h"

#include "Host.h"
#include "HostApplication.h"
#include "OperatorDialog.h"

#include "platform/widgets/Dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

OperatorsDialog::OperatorsDialog(Host &host, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_operators(new QListWidget(this))
    , m_rights(new QTableWidget(this))
    , m_admin(new QCheckBox(QStringLiteral("系统管理员（拥有全部权限）"), this))
{
    setObjectName(QStringLiteral("OperatorsDialog"));
    setWindowTitle(QStringLiteral("操作员与权限"));
    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("操作员："), this));
    m_operators->setObjectName(QStringLiteral("OperatorList"));
    left->addWidget(m_operators);
    auto *add = new QPushButton(QStringLiteral("新增..."), this);
    auto *password = new QPushButton(QStringLiteral("重设密码..."), this);
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(add);
    buttonRow->addWidget(password);
    buttonRow->addWidget(remove);
    left->addLayout(buttonRow);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    m_admin->setObjectName(QStringLiteral("AdminFlag"));
    right->addWidget(m_admin);
    right->addWidget(new QLabel(QStringLiteral("各核算单位的权限："), this));
    m_rights->setObjectName(QStringLiteral("RightsTable"));
    // Only the columns are set up here, since the rights are fixed; showRights builds the rows, as
    // units can change.
    const QStringList keys = OperatorStore::rightKeys();
    m_rights->setColumnCount(int(keys.size()));
    QStringList headers;
    for (const QString &key : keys)
        headers.append(OperatorStore::rightCaption(key));
    m_rights->setHorizontalHeaderLabels(headers);
    m_rights->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // This stops typing into the cells, while their check boxes still answer to clicks.
    m_rights->setEditTriggers(QAbstractItemView::NoEditTriggers);
    right->addWidget(m_rights);
    columns->addLayout(right, 2);
    layout->addLayout(columns);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    layout->addWidget(close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &OperatorsDialog::addOperator);
    connect(password, &QPushButton::clicked, this, &OperatorsDialog::resetPassword);
    connect(remove, &QPushButton::clicked, this, &OperatorsDialog::removeOperator);
    connect(m_operators, &QListWidget::currentRowChanged, this, &OperatorsDialog::showRights);
    connect(m_rights, &QTableWidget::cellChanged, this, &OperatorsDialog::rightToggled);
    connect(m_admin, &QCheckBox::toggled, this, &OperatorsDialog::adminToggled);
    // The signals are connected by now, so the first selection already fills the table. No code
    // matches the empty string, so the first operator is selected.
    reload(QString());
    resize(720, 420);
}

QString OperatorsDialog::currentCode() const
{
    // The code is kept in the item's user data because the visible text may also hold the name, as
    // in "code  name".
    const QListWidgetItem *item = m_operators->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool OperatorsDialog::selectOperator(const QString &code)
{
    for (int i = 0; i < m_operators->count(); ++i)
        if (m_operators->item(i)->data(Qt::UserRole).toString() == code) {
            // When this changes the current row, it also fills the rights table, through
            // currentRowChanged.
            m_operators->setCurrentRow(i);
            return true;
        }
    return false;
}

void OperatorsDialog::reload(const QString &select)
{
    m_operators->clear();
    runGuarded(this, [&] {
        for (const OperatorInfo &op : m_host.operators().list()) {
            auto *item = new QListWidgetItem(op.name.isEmpty() ? op.code : op.code + QStringLiteral("  ") + op.name, m_operators);
            item->setData(Qt::UserRole, op.code);
        }
    });
    // If the wanted operator is gone or none was asked for, the first one is taken. With an empty
    // list nothing is selected and currentCode stays empty.
    if (!selectOperator(select) && m_operators->count() > 0)
        m_operators->setCurrentRow(0);
    // Called directly as well, because no row change is signalled when the list was empty and
    // stays so; the table must still show the units.
    showRights();
}

void OperatorsDialog::showRights()
{
    // Without this flag, setChecked and the new cells below would reach adminToggled and
    // rightToggled and be written back as if the user had clicked.
    m_filling = true;
    const QString code = currentCode();
    // The old rows go first, so that a failed read leaves an empty table and not the rights of the
    // operator shown before.
    m_rights->setRowCount(0);
    runGuarded(this, [&] {
        bool admin = false;
        for (const OperatorInfo &op : m_host.operators().list())
            if (op.code == code)
                admin = op.admin;
        m_admin->setChecked(admin);
        m_admin->setEnabled(!code.isEmpty());
        const QList<AccountingUnit> units = m_host.units().list();
        m_rights->setRowCount(int(units.size()));
        const QStringList keys = OperatorStore::rightKeys();
        for (int row = 0; row < units.size(); ++row) {
            auto *header = new QTableWidgetItem(QStringLiteral("%1 %2").arg(units[row].inc).arg(units[row].name));
            // The header carries the unit's number, which rightToggled reads back to know which
            // unit a row stands for.
            header->setData(Qt::UserRole, units[row].inc);
            m_rights->setVerticalHeaderItem(row, header);
            const QStringList granted = code.isEmpty() ? QStringList() : m_host.operators().rights(code, units[row].inc);
            for (int column = 0; column < keys.size(); ++column) {
                auto *cell = new QTableWidgetItem;
                // An administrator's boxes are all ticked but disabled, since the flag already
                // gives every right. The explicit rights are not shown then, but they stay stored
                // and reappear when the flag is taken away.
                cell->setFlags(admin || code.isEmpty() ? Qt::ItemIsUserCheckable
                                                       : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                cell->setCheckState(admin || granted.contains(keys[column]) ? Qt::Checked : Qt::Unchecked);
                m_rights->setItem(row, column, cell);
            }
        }
    });
    m_filling = false;
}

bool OperatorsDialog::stillAdmin()
{
    if (runGuarded(this, [&] { m_host.checkAdmin(windowTitle()); }))
        return true;
    reject();
    return false;
}

void OperatorsDialog::rightToggled(int row, int column)
{
    // m_filling is tested first, so that filling a table does not ask for the administrator check
    // once per cell.
    if (m_filling || !stillAdmin())
        return;
    const QString code = currentCode();
    const int inc = m_rights->verticalHeaderItem(row)->data(Qt::UserRole).toInt();
    const QString key = OperatorStore::rightKeys().value(column);
    const bool on = m_rights->item(row, column)->checkState() == Qt::Checked;
    // The box has already changed by the time this runs. If the store refuses, filling the table
    // again puts it back to what is stored; on success it already shows the right state.
    if (!runGuarded(this, [&] {
            if (on)
                m_host.operators().grant(code, inc, key);
            else
                m_host.operators().revoke(code, inc, key);
        }))
        showRights();
}

void OperatorsDialog::adminToggled(bool admin)
{
    if (m_filling || !stillAdmin())
        return;
    const QString code = currentCode();
    runGuarded(this, [&] { m_host.operators().setAdmin(code, admin); });
    // Needed either way: after success the boxes must become ticked and locked, or free again, and
    // after a refusal, as for the last administrator, the flag itself must go back.
    showRights();
}

void OperatorsDialog::addOperator()
{
    if (!stillAdmin())
        return;
    OperatorDialog dialog(OperatorDialog::Mode::NewOperator, this);
    // A refused code or name keeps the dialog open with what was typed.
    dialog.onAccept = [&] { m_host.operators().add(dialog.code(), dialog.name(), dialog.password(), dialog.admin()); };
    // The list is read again with the new operator selected, so that rights can be granted right
    // away.
    if (RunModal(&dialog) == QDialog::Accepted)
        reload(dialog.code());
}

void OperatorsDialog::resetPassword()
{
    // The code is taken once, before the dialog opens, so the title, the change and the message
    // all concern the same operator.
    const QString code = currentCode();
    if (code.isEmpty() || !stillAdmin())
        return;
    OperatorDialog dialog(OperatorDialog::Mode::NewPassword, this);
    dialog.setWindowTitle(QStringLiteral("重设密码 - ") + code);
    dialog.onAccept = [&] { m_host.operators().setPassword(code, dialog.password()); };
    if (RunModal(&dialog) == QDialog::Accepted)
        MessageBox(this, QStringLiteral("操作员“%1”的密码已更改。").arg(code), windowTitle(), QMessageBox::Ok,
                   QMessageBox::Information);
}

void OperatorsDialog::removeOperator()
{
    const QString code = currentCode();
    if (code.isEmpty() || !stillAdmin())
        return;
    // The signed-in operator is refused here, before the question; the store itself guards only
    // the last administrator.
    if (code == m_host.currentOperator().code) {
        MessageBox(this, QStringLiteral("不能删除正在使用的操作员。"), windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (MessageBox(this, QStringLiteral("删除操作员“%1”及其全部权限？").arg(code), windowTitle(),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes)
        return;
    runGuarded(this, [&] { m_host.operators().remove(code); });
    // Runs even when the removal failed, so an operator already removed elsewhere disappears from
    // the list as well.
    reload(QString());
}
