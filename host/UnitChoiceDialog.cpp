/*
 * Lists the units it is given and lets the operator accept one with OK or a double click; the
 * caller then reads selectedInc.
 */
#include "UnitChoiceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

UnitChoiceDialog::UnitChoiceDialog(const QList<AccountingUnit> &units, int current, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("UnitChoiceDialog"));
    setWindowTitle(QStringLiteral("选择核算单位"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择要进入的核算单位："), this));
    m_list->setObjectName(QStringLiteral("UnitList"));
    for (const AccountingUnit &unit : units) {
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(unit.inc).arg(unit.name), m_list);
        item->setData(Qt::UserRole, unit.inc);
        // The item is already in the list here, so a count of 1 means the first unit. With current
        // 0 the first is preselected; a current unit that is not offered leaves nothing selected.
        if (unit.inc == current || (current == 0 && m_list->count() == 1))
            m_list->setCurrentItem(item);
    }
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // With nothing selected OK does nothing, and the dialog stays open.
        if (selectedInc() > 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(340, 260);
}

int UnitChoiceDialog::selectedInc() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // 0 can stand for "none" because UnitStore::add refuses numbers below 1.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

bool UnitChoiceDialog::selectInc(int inc)
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toInt() == inc) {
            m_list->setCurrentRow(i);
            return true;
        }
    // When the unit is not offered, the selection stays as it was.
    return false;
}

QList<int> UnitChoiceDialog::offeredIncs() const
{
    QList<int> incs;
    for (int i = 0; i < m_list->count(); ++i)
        incs.append(m_list->item(i)->data(Qt::UserRole).toInt());
    return incs;
}
