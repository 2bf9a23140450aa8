/*
 * Stands in for the installed dialog service while it lives, passing messages and other dialogs'
 * modal runs on to the host service, which the destructor installs again.
 */
#include "BatchPicker.h"

BatchPicker::BatchPicker(DialogService &host) : m_host(host)
{
    DialogService::install(this);
}

BatchPicker::~BatchPicker()
{
    DialogService::install(&m_host);
}

QMessageBox::StandardButton BatchPicker::message(QWidget *parent, const QString &text, const QString &caption,
                                                 QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    if (icon == QMessageBox::Critical || icon == QMessageBox::Warning)
        m_errorShown = true;
    return m_host.message(parent, text, caption, buttons, icon);
}

int BatchPicker::runModal(QDialog *dialog)
{
    // A null dialog never matches, even while no picker is set.
    return dialog && dialog == m_picker ? int(QDialog::Accepted) : m_host.runModal(dialog);
}
