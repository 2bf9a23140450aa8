#pragma once

#include "tarnwick_widgets_export.h"

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

/// Every blocking interaction of the program goes through one replaceable service: message
/// boxes and the modal run of a dialog. The desktop shows real dialogs; tests install a
/// script that answers them and records what was shown, so no test ever blocks.
class TW_WIDGETS_EXPORT DialogService
{
public:
    virtual ~DialogService();
    /// Shows a message; returns the button pressed.
    virtual QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                                const QString &caption,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::Icon icon) = 0;
    /// Runs a dialog modally; returns its result (QDialog::Accepted or Rejected).
    virtual int runModal(QDialog *dialog) = 0;

    /// The service in use: the desktop one unless a script was installed.
    static DialogService &instance();
    /// Installs a service (not owned); nullptr restores the desktop service.
    static void install(DialogService *service);
};

/// A plain message box with an OK button (the caption is the application's name).
TW_WIDGETS_EXPORT void ShowMessage(const QString &text);
/// A message box with a caption, buttons and an icon; returns the button pressed.
TW_WIDGETS_EXPORT QMessageBox::StandardButton MessageBox(QWidget *parent, const QString &text,
    const QString &caption, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::Icon icon = QMessageBox::Information);
/// Asks "删除当前记录?" before a stored row is deleted; true when the user agrees. The grid's
/// Ctrl+Delete and every window's Delete command ask the same question.
TW_WIDGETS_EXPORT bool ConfirmDelete(QWidget *parent);
/// Runs a dialog modally through the service.
TW_WIDGETS_EXPORT int RunModal(QDialog *dialog);
