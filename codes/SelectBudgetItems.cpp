/*
 * Configures the inherited tick dialog for budget items, setting its table and 64-tick limit
 * before LoadChildren runs.
 */
#include "SelectBudgetItems.h"

TSelectBudgetItem::TSelectBudgetItem(QWidget *owner)
    : TItemSelectDialog(owner)
{
    setHelpKeyword(QStringLiteral("SelectBudgetItem.htm"));
}

void TSelectBudgetItem::FormCreate(QObject *sender)
{
    TItemSelectDialog::FormCreate(sender);
    CodeTable = QStringLiteral("CFB_BUDITEM");
    MaxSelected = 64;
    LoadChildren(nullptr);
}
