#pragma once

// The buttons a form hands to the host's toolbar (AddUserButton). The toolbar takes a button
// over as its own widget, so a form keeps its buttons in reach here to find them again.

#include "tarnwick_userforms_export.h"

#include <QIcon>
#include <QString>

#include <functional>

class QPainter;
class QToolButton;
class QWidget;
class TUserForm;

/// A 16 x 16 icon drawn by \a draw, once for the normal and once for the disabled state
/// (\a enabled false), on a transparent pixmap.
TW_USERFORMS_EXPORT QIcon drawnIcon(const std::function<void(QPainter &painter, bool enabled)> &draw);
/// A tool button of \a parent for the host's toolbar: named \a name, its text under its icon,
/// raised only under the mouse.
TW_USERFORMS_EXPORT QToolButton *newUserButton(QWidget *parent, const QString &name, const QString &text,
                                               const QString &toolTip, const QIcon &icon);
/// Keeps \a button in reach of \a form, then hands it to the host's toolbar.
TW_USERFORMS_EXPORT void addUserButton(TUserForm &form, QToolButton *button);
/// The button added to \a form under the object name \a name; nullptr when there is none.
TW_USERFORMS_EXPORT QToolButton *userButton(TUserForm &form, const QString &name);
