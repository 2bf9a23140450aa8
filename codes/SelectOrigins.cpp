/*
 * Runs the base dialog's setup first, then sets the funding-source table and 32-tick limit,
 * loading children last.
 */
#include "SelectOrigins.h"

TSelectOrigin::TSelectOrigin(QWidget *owner)
    : TItemSelectDialog(owner)
{
    setHelpKeyword(QStringLiteral("SelectOrigin.htm"));
}

void TSelectOrigin::FormCreate(QObject *sender)
{
    TItemSelectDialog::FormCreate(sender);
    CodeTable = QStringLiteral("CFB_ORIGIN");
    MaxSelected = 32;
    LoadChildren(nullptr);
}
