#include "ReportProgress.h"

#include "module/UserForms.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int &stopDialogDelay()
{
    static int delay = 700;
    return delay;
}

} // namespace

ReportProgress::ReportProgress(TUserForm *form)
    : m_form(form)
{
    m_started.start();
    m_form->SetProgress(m_form, -100);
}

ReportProgress::~ReportProgress()
{
    delete m_dialog.data();
    m_form->SetProgress(m_form, 0);
}

void ReportProgress::setStopDialogDelay(int milliseconds)
{
    stopDialogDelay() = milliseconds;
}

void ReportProgress::report(int position)
{
    m_position = position;
    m_form->SetProgress(m_form, position);
}

void ReportProgress::beginStage(int base, int share, int rows)
{
    m_base = base;
    m_share = share;
    m_rows = rows;
}

void ReportProgress::row(int r)
{
    if (m_rows > 0) {
        const int k = int(qint64(r) * m_share / m_rows);
        if (k > m_position - m_base)
            report(m_position + 1);
    }
    poll();
    if (m_stopped)
        throw ReportStopped();
}

void ReportProgress::poll()
{
    // Only a form on screen offers the stop dialog; a batch run or a hidden form runs through.
    if (!m_form->isVisible() || m_stopped)
        return;
    const qint64 now = m_started.elapsed();
    if (!m_dialog) {
        if (now < stopDialogDelay())
            return;
        // Window-modal: while it shows, the window takes no other command, so nothing can
        // start a second refresh or close the form under this one.
        auto *dialog = new QDialog(m_form->window());
        dialog->setObjectName(QStringLiteral("ReportStop"));
        dialog->setWindowTitle(m_form->windowTitle());
        dialog->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QStringLiteral("正在生成报表，请稍候…")));
        auto *stop = new QPushButton(QStringLiteral("停止"));
        stop->setObjectName(QStringLiteral("BtnStop"));
        layout->addWidget(stop);
        QObject::connect(stop, &QPushButton::clicked, dialog, [this] { m_stopped = true; });
        QObject::connect(dialog, &QDialog::rejected, dialog, [this] { m_stopped = true; });
        m_dialog = dialog;
        dialog->show();
    }
    if (now - m_lastEvents >= 50 || m_lastEvents == 0) {
        m_lastEvents = now + 1;
        QApplication::processEvents();
    }
}
