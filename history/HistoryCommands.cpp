#include "HistoryCommands.h"

#include "BudgetHistories.h"

#include "entry/MoneyBudgets.h"
#include "module/FormExtensions.h"
#include "module/UserButtons.h"
#include "platform/data/MemDataSet.h"

#include <QPainter>
#include <QToolButton>

namespace {

/// The installed extension.
FormExtensionSlot extension;

/// A clock, drawn, not shipped as a file.
QIcon historyIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(enabled ? QColor(0x1F, 0x4E, 0x9A) : QColor(0x9A, 0x9A, 0x9A));
        p.setBrush(enabled ? QColor(0xFF, 0xE0, 0x8A) : QColor(0xE4, 0xE4, 0xE4));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    });
}

void addHistoryCommand(TUserForm &form)
{
    auto *budget = dynamic_cast<TMoneyBudget *>(&form);
    if (!budget || HistoryCommands::historyButton(form))
        return;
    QToolButton *button = newUserButton(&form, QStringLiteral("BtnHistory"), QStringLiteral("修改记录"),
                                        QStringLiteral("本预算的各次保存：谁在什么时候改了什么，比较与恢复"), historyIcon());
    button->hide();
    QObject::connect(button, &QToolButton::clicked, budget, [budget] { HistoryCommands::openFor(*budget); });
    addUserButton(form, button);
}

} // namespace

namespace HistoryCommands {

void install()
{
    extension.install(addHistoryCommand);
}

QToolButton *historyButton(TUserForm &form)
{
    return userButton(form, QStringLiteral("BtnHistory"));
}

void openFor(TMoneyBudget &form)
{
    if (!form.BudgetDataSet->isActive() || form.SummaryMode || form.OrganiseId.isEmpty()) {
        form.ShowStatus(&form, QStringLiteral("修改记录按单个预算单位保存：请先打开一个预算单位（不是汇总）的预算。"));
        return;
    }
    auto *history = CreateUserForm<TBudgetHistory>(form.parentWidget());
    history->setEntryForm(&form);
    history->show();
    history->showBudget(form.OrganiseId, form.WorkingYear);
}

} // namespace HistoryCommands

namespace {

// The module library links this folder whole: loading it installs the command, unloading
// it takes the command away again (the slot's destructor), since the code goes with the library.
const bool registered = (HistoryCommands::install(), true);

} // namespace
