/*
 * Shows the accounting units a table can be copied from and lets the user confirm one. The
 * constructor fills the list and preselects its first row; selectedInc() then reads the number
 * from whichever row is current. Cancelling does not clear the current row, so a caller has to
 * check the dialog's result before using the number.
 */
#include "CopySourceDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CopySourceDialog::CopySourceDialog(const QList<CopySource> &sources, QWidget *parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("CopySourceDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("本单位的数据为空。请选择要复制其数据的核算单位："), this));
    m_list->setObjectName(QStringLiteral("SourceList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("核算单位"), QStringLiteral("记录数")});
    for (const CopySource &source : sources) {
        auto *item = new QTreeWidgetItem(m_list, {QString::number(source.inc), source.name, QString::number(source.rows)});
        // The number is also stored as data, so selectedInc() and selectInc() do not depend on the
        // displayed text.
        item->setData(0, Qt::UserRole, source.inc);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("复制"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    auto updateOk = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->currentItem()); };
    connect(m_list, &QTreeWidget::currentItemChanged, this, updateOk);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // An empty list has no current row to set and sends no change signal, so this direct call is
    // what disables the OK button then.
    updateOk();
    resize(420, 300);
}

int CopySourceDialog::selectedInc() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

bool CopySourceDialog::selectInc(int inc)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == inc) {
            // This changes the current row just as a click does, so the OK button follows through
            // currentItemChanged.
            m_list->setCurrentItem(m_list->topLevelItem(i));
            return true;
        }
    }
    return false;
}
