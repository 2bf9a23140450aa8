// The roll-over command: the dialog of the roll-over's folder run from the form, which then
// shows the budget it wrote. The folder registers the dialog; entry knows nothing of it.
#include "MoneyBudgets.h"

#include "codes/OrganiseOpens.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QComboBox>
#include <QLayout>
#include <QToolButton>

TMoneyBudget::RollOverRun &TMoneyBudget::rollOverCommand()
{
    static RollOverRun command;
    return command;
}

void TMoneyBudget::addRollOverCommand()
{
    if (!rollOverCommand())
        return;
    BtnRollOver = new QToolButton(PanelButtom);
    BtnRollOver->setObjectName(QStringLiteral("BtnRollOver"));
    BtnRollOver->setText(QStringLiteral("结转"));
    BtnRollOver->setToolTip(QStringLiteral("从上年结转：把一年的预算复制到下一年"));
    BtnRollOver->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnRollOver->setAutoRaise(true);
    BtnRollOver->setIcon(BtnBudItem->icon());
    PanelButtom->layout()->addWidget(BtnRollOver);
    connect(BtnRollOver, &QToolButton::clicked, this, [this] { BtnRollOverClick(); });
    AddUserButton(BtnRollOver);
    // The dialog checks the rights when it runs; without "Edit" it is not offered at all.
    SetToolButton(BtnRollOver, tbUserButton, !NoEditRight);
}

void TMoneyBudget::BtnRollOverClick()
{
    if (!rollOverCommand() || NoEditRight)
        return;
    if (const auto written = rollOverCommand()(*this))
        showBudget(written->first, written->second);
}

bool TMoneyBudget::showBudget(const QString &id, int year)
{
    TOrganiseOpen &picker = *OrganisePicker;
    TreeNode *root = picker.ItemTree->topLevelNode(0);
    TreeNode *node = !root || id == u"." ? root : TTreeItemForm::FindNode(picker.ItemTree, root, id);
    if (!node || !CloseQuery())
        return false;
    picker.ItemTree->setSelected(node);
    const QString text = QString::number(year) + QStringLiteral(" 年度");
    int at = picker.BudgetYear->findText(text);
    if (at < 0) {
        picker.BudgetYear->addItem(text);
        at = picker.BudgetYear->count() - 1;
    }
    picker.BudgetYear->setCurrentIndex(at);
    WorkingYear = year;
    loadBudget();
    return true;
}
