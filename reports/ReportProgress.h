#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QDialog;
class TUserForm;

/// A statement of a refresh that the database refused: the refresh stops, so that no
/// partial table can pass for a complete one. \a stage names what was being read.
struct ReportFailed
{
    QString stage;
};

/// Thrown out of a refresh when the user stopped it.
struct ReportStopped
{
};

/// A refresh's way through its stages: each stage has a base and a share of the positions
/// 1 to 100, and every row read may advance the position by one (reported to the host's
/// progress display). A refresh that runs longer than a moment on a form on screen offers
/// a dialog to stop it; row() then throws ReportStopped.
class ReportProgress
{
public:
    /// Starts the display (SetProgress with -100).
    explicit ReportProgress(TUserForm *form);
    /// Ends the display (SetProgress with 0) and closes the stop dialog.
    ~ReportProgress();
    ReportProgress(const ReportProgress &) = delete;
    ReportProgress &operator=(const ReportProgress &) = delete;

    /// Sets the position and reports it.
    void report(int position);
    /// A stage of \a rows rows begins.
    void beginStage(int base, int share, int rows);
    /// Before row \a r (from 1) of the stage: advances by one when r x share / rows exceeds
    /// the position reached within the stage. Throws ReportStopped once the user stopped.
    void row(int r);
    int position() const { return m_position; }

    /// How long a refresh runs before the stop dialog shows (milliseconds).
    static void setStopDialogDelay(int milliseconds);

private:
    void poll();

    TUserForm *m_form;
    int m_position = 0;
    int m_base = 0;
    int m_share = 0;
    int m_rows = 0;
    bool m_stopped = false;
    QElapsedTimer m_started;
    qint64 m_lastEvents = 0;
    QPointer<QDialog> m_dialog;
};
