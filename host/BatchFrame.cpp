/*
 * Writes a form's progress as text lines in rising steps of ten percent; a negative number starts
 * a run and zero ends it.
 */
#include "BatchFrame.h"

#include <QTextStream>
#include <QWidget>

#include <algorithm>

void BatchFrame::setProgress(QWidget *form, int n)
{
    if (n < 0) {
        m_started.start();
        m_written = 0;
        return;
    }
    if (n == 0 || !m_started.isValid()) {
        m_started.invalidate();
        return;
    }
    // Rounds down, so 37 gives 30; below 10 gives 0, which the next test drops.
    const int tenth = std::min(n, 100) / 10 * 10;
    if (tenth <= m_written || m_started.elapsed() < m_delayMs)
        return;
    m_written = tenth;
    m_err << menuEntryCaption(form) << QStringLiteral(": ") << tenth << QLatin1Char('%') << Qt::endl;
}

QString BatchFrame::menuEntryCaption(QWidget *form) const
{
    return form ? form->windowTitle() : QString();
}
