/*
 * Checks that a form's buttons can be looked up by name although the toolbar has become their
 * parent, and that a drawn icon has separate normal and disabled pictures. A button is created for
 * the form, handed over through the AddUserButton callback, and can be found from then on.
 */
#include "module/UserButtons.h"

#include "module/UserForms.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

namespace {

// Takes each button over as the host's toolbar does: the toolbar becomes its parent.
void takeOver(void *toolBar, QAbstractButton *button)
{
    // The pointer is the one given to assign, so it must have been a QToolBar pointer there.
    static_cast<QToolBar *>(toolBar)->addWidget(button);
}

TEST(UserButtons, FoundByNameAfterTheToolbarTookThemOver)
{
    QToolBar toolBar;
    TUserForm form;
    // Assigned before the first addUserButton, which hands the button over through this callback.
    form.AddUserButton.assign(&toolBar, takeOver);
    QToolButton *first = newUserButton(&form, QStringLiteral("BtnFirst"), QStringLiteral("一"), QStringLiteral("第一个"), QIcon());
    QToolButton *second = newUserButton(&form, QStringLiteral("BtnSecond"), QStringLiteral("二"), QStringLiteral("第二个"), QIcon());
    // Creating a button is not enough: the lookup finds it only after addUserButton.
    EXPECT_EQ(userButton(form, QStringLiteral("BtnFirst")), nullptr);
    addUserButton(form, first);
    addUserButton(form, second);

    EXPECT_EQ(first->parentWidget(), &toolBar);
    // findChild searches only the form's own descendants, so it cannot replace userButton once the
    // parent has changed.
    EXPECT_EQ(form.findChild<QToolButton *>(QStringLiteral("BtnFirst")), nullptr);
    EXPECT_EQ(userButton(form, QStringLiteral("BtnFirst")), first);
    EXPECT_EQ(userButton(form, QStringLiteral("BtnSecond")), second);
    EXPECT_EQ(userButton(form, QStringLiteral("BtnThird")), nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("二"));
    EXPECT_EQ(second->toolTip(), QStringLiteral("第二个"));
    EXPECT_EQ(second->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(second->autoRaise());

    delete first; // the toolbar's owner may delete it: then it is gone, not dangling
    EXPECT_EQ(userButton(form, QStringLiteral("BtnFirst")), nullptr);
}

TEST(UserButtons, DrawnIconHasBothStates)
{
    const QIcon icon = drawnIcon([](QPainter &p, bool enabled) { p.fillRect(0, 0, 16, 16, enabled ? Qt::red : Qt::gray); });
    // The fill covers the whole 16 by 16 picture, so one pixel near the middle is enough to tell
    // the states apart.
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::gray));
}

} // namespace
