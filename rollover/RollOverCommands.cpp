#include "RollOverCommands.h"

#include "RollOvers.h"

#include "entry/MoneyBudgets.h"
#include "module/FormExtensions.h"
#include "module/UserButtons.h"
#include "platform/widgets/Dialogs.h"

#include <QPainter>
#include <QToolButton>

namespace {

/// The installed extension.
FormExtensionSlot extension;

/// Two sheets and an arrow from one to the next, drawn, not shipped as a file.
QIcon rollOverIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = enabled ? QColor(0x1F, 0x4E, 0x9A) : QColor(0x9A, 0x9A, 0x9A);
        p.setPen(ink);
        p.setBrush(enabled ? QColor(0xE8, 0xF0, 0xFA) : QColor(0xE4, 0xE4, 0xE4));
        p.drawRect(QRectF(1.5, 1.5, 6, 8));
        p.drawRect(QRectF(8.5, 6.5, 6, 8));
        p.drawLine(QPointF(4.5, 11), QPointF(4.5, 13.5));
        p.drawLine(QPointF(4.5, 13.5), QPointF(7, 13.5));
    });
}

void addRollOverCommand(TUserForm &form)
{
    auto *budget = dynamic_cast<TMoneyBudget *>(&form);
    if (!budget || RollOverCommands::rollOverButton(form))
        return;
    QToolButton *button = newUserButton(&form, QStringLiteral("BtnRollOver"), QStringLiteral("结转"),
                                        QStringLiteral("从上年结转：把一年的预算复制到下一年"), rollOverIcon());
    button->hide();
    QObject::connect(button, &QToolButton::clicked, budget, [budget] { RollOverCommands::runFor(*budget); });
    addUserButton(form, button);
    // The dialog checks the rights when it runs; without "Edit" it is not offered at all.
    form.SetToolButton(button, tbUserButton, !budget->NoEditRight);
}

} // namespace

namespace RollOverCommands {

void install()
{
    extension.install(addRollOverCommand);
}

QToolButton *rollOverButton(TUserForm &form)
{
    return userButton(form, QStringLiteral("BtnRollOver"));
}

void runFor(TMoneyBudget &form)
{
    if (form.NoEditRight)
        return;
    std::unique_ptr<TRollOver> dialog(CreateUserForm<TRollOver>(&form));
    if (!form.OrganiseId.isEmpty())
        dialog->selectScope(form.OrganiseId);
    RunModal(dialog.get());
    if (dialog->rolledOver())
        form.showBudget(dialog->rolledScope(), dialog->rolledYear());
}

} // namespace RollOverCommands

namespace {

// The module library links this folder whole: loading it installs the command, unloading
// it takes the command away again (the slot's destructor), since the code goes with the library.
const bool registered = (RollOverCommands::install(), true);

} // namespace
