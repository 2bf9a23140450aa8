#pragma once

// What a batch run shares when it opens a budget on the entry form: the organisation picker
// answered from the options instead of by a user.

#include "platform/widgets/Dialogs.h"

/// For the length of a run: answers the organisation picker's modal run with OK and notes
/// every error the window shows (a statement that failed leaves the table without its rows,
/// which must not be written as if whole). Everything goes on to the service the host
/// installed.
class BatchPicker : public DialogService
{
public:
    explicit BatchPicker(DialogService &host);
    ~BatchPicker() override;
    /// The dialog answered with OK.
    void setPicker(QDialog *picker) { m_picker = picker; }
    /// Whether an error or warning was shown since creation or the last reset().
    bool errorShown() const { return m_errorShown; }
    /// Forgets the errors shown so far (before the next budget of a run).
    void reset() { m_errorShown = false; }
    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    int runModal(QDialog *dialog) override;

private:
    DialogService &m_host;
    QDialog *m_picker = nullptr;
    bool m_errorShown = false;
};
