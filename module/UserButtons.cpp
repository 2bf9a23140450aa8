/*
 * Creates toolbar buttons and their icons, and remembers by name which buttons a form has added.
 * addUserButton() records the button in a holder object that is a child of the form, then passes
 * it to the host's callback; userButton() looks it up there later.
 */
#include "UserButtons.h"

#include "UserForms.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace {

const char holderName[] = "UserButtons";

/// The form's buttons by name, since the toolbar that shows them is their parent.
class UserButtonHolder : public QObject
{
public:
    // As a child of the form, the holder is deleted with it; the object name is how of() finds it
    // again.
    explicit UserButtonHolder(QObject *form) : QObject(form) { setObjectName(QString::fromLatin1(holderName)); }
    // The toolbar may delete a button before the form goes; QPointer then reads as null instead of
    // dangling.
    QHash<QString, QPointer<QToolButton>> buttons;

    static UserButtonHolder *of(TUserForm &form)
    {
        return dynamic_cast<UserButtonHolder *>(
            form.findChild<QObject *>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly));
    }
};

} // namespace

QIcon drawnIcon(const std::function<void(QPainter &, bool)> &draw)
{
    QIcon icon;
    for (const bool enabled : {true, false}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        draw(p, enabled);
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

QToolButton *newUserButton(QWidget *parent, const QString &name, const QString &text, const QString &toolTip,
                           const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

void addUserButton(TUserForm &form, QToolButton *button)
{
    UserButtonHolder *holder = UserButtonHolder::of(form);
    if (!holder)
        holder = new UserButtonHolder(&form);
    // The object name is the key, so it must be set beforehand, and a second button of the same
    // name replaces the first in the table.
    holder->buttons.insert(button->objectName(), button);
    form.AddUserButton(button);
}

QToolButton *userButton(TUserForm &form, const QString &name)
{
    const UserButtonHolder *holder = UserButtonHolder::of(form);
    return holder ? holder->buttons.value(name).data() : nullptr;
}
