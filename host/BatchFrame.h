#pragma once

#include "HostFrame.h"

#include <QElapsedTimer>

class QTextStream;

/// The frame of a batch run, which has no window: the progress of long work goes to standard
/// error as lines ("财政拨款预算按科目汇总表: 40%"), at every tenth, once the work has run
/// for a moment, so that a short run prints nothing. The rest of a frame does nothing.
class BatchFrame : public HostFrame
{
public:
    /// Progress is written to \a err once the work has run \a delayMs milliseconds.
    explicit BatchFrame(QTextStream &err, int delayMs = 1000) : m_err(err), m_delayMs(delayMs) {}

    void formCreated(QObject *) override {}
    void setToolButton(QObject *, TUserToolBar, bool) override {}
    void addUserButton(QAbstractButton *) override {}
    void showStatus(QWidget *, const QString &) override {}
    /// -100 starts the work, 1 to 100 are positions, 0 ends it.
    void setProgress(QWidget *form, int n) override;
    QString menuEntryCaption(QWidget *form) const override;
    QWidget *dialogParent() override { return nullptr; }

private:
    QTextStream &m_err;
    int m_delayMs;
    QElapsedTimer m_started;
    int m_written = 0; ///< the last tenth written, in percent
};
