#pragma once

#include "module/UserForms.h"

class QAbstractButton;
class QObject;
class QString;
class QWidget;

/// What the host's services need of the main window: the toolbar, the status line and
/// progress bar, the menu entries, and the wrapping of new forms. The main window
/// implements it; without one (scripted set-up, tests) those services do nothing visible.
class HostFrame
{
public:
    virtual ~HostFrame() = default;
    /// A module form was created and its services filled in.
    virtual void formCreated(QObject *form) = 0;
    virtual void setToolButton(QObject *sender, TUserToolBar button, bool enabled) = 0;
    virtual void addUserButton(QAbstractButton *button) = 0;
    virtual void showStatus(QWidget *form, const QString &text) = 0;
    virtual void setProgress(QWidget *form, int n) = 0;
    /// The caption of the menu entry that opened \a form (or its window title).
    virtual QString menuEntryCaption(QWidget *form) const = 0;
    /// The parent for the host's own dialogs and messages.
    virtual QWidget *dialogParent() = 0;
};
