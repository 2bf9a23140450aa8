#include "HistoryCommands.h"

#include "BudgetHistories.h"

#include "entry/MoneyBudgets.h"
#include "module/FormExtensions.h"
#include "platform/data/MemDataSet.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace {

/// The key of the installed extension; 0 when none is.
int extensionKey = 0;

/// Keeps the form's 修改记录 button in reach after the host's toolbar took it over.
class ButtonHolder : public QObject
{
public:
    ButtonHolder(QToolButton *button, QObject *form) : QObject(form), button(button)
    {
        setObjectName(QStringLiteral("HistoryButtonHolder"));
    }
    QPointer<QToolButton> button;
};

/// A clock, drawn, not shipped as a file.
QIcon historyIcon()
{
    QIcon icon;
    for (const bool enabled : {true, false}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(enabled ? QColor(0x1F, 0x4E, 0x9A) : QColor(0x9A, 0x9A, 0x9A));
        p.setBrush(enabled ? QColor(0xFF, 0xE0, 0x8A) : QColor(0xE4, 0xE4, 0xE4));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        p.end();
        icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

void addHistoryCommand(TUserForm &form)
{
    auto *budget = dynamic_cast<TMoneyBudget *>(&form);
    if (!budget || HistoryCommands::historyButton(form))
        return;
    auto *button = new QToolButton(&form);
    button->setObjectName(QStringLiteral("BtnHistory"));
    button->setText(QStringLiteral("修改记录"));
    button->setToolTip(QStringLiteral("本预算的各次保存：谁在什么时候改了什么，比较与恢复"));
    button->setIcon(historyIcon());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->hide();
    QObject::connect(button, &QToolButton::clicked, budget, [budget] { HistoryCommands::openFor(*budget); });
    new ButtonHolder(button, &form);
    form.AddUserButton(button);
}

} // namespace

namespace HistoryCommands {

void install()
{
    if (extensionKey == 0)
        extensionKey = addFormExtension(addHistoryCommand);
}

QToolButton *historyButton(TUserForm &form)
{
    auto *holder = dynamic_cast<ButtonHolder *>(form.findChild<QObject *>(QStringLiteral("HistoryButtonHolder"), Qt::FindDirectChildrenOnly));
    return holder ? holder->button.data() : nullptr;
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
// it takes the command away again, since the code goes with the library.
struct Registration
{
    Registration() { HistoryCommands::install(); }
    ~Registration()
    {
        if (extensionKey == 0)
            return;
        removeFormExtension(extensionKey);
        extensionKey = 0;
    }
};
const Registration registration;

} // namespace
