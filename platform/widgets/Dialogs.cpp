/*
 * Sends message boxes and modal dialog runs to one current service, so callers need not know
 * whether a real window opens. The free functions keep nothing themselves: they ask
 * DialogService::instance() at each call, so a service installed or removed in between counts from
 * the next call on. g_installed only borrows the installed object.
 */
#include "Dialogs.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

/// The desktop: real message boxes and real modal runs.
class DesktopDialogService : public DialogService
{
public:
    QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                        const QString &caption,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::Icon icon) override
    {
        // The engine's own words are for support: they go under 显示详细信息, not into the
        // message (refusalText puts them after this mark).
        static const QString mark = QStringLiteral("\n详细信息：");
        const qsizetype at = text.indexOf(mark);
        // For "A\n详细信息：B" the mark is found at 1: the box shows "A", and mid(1 + 6) puts "B" under
        // the details. Without the mark indexOf gives -1 and the text is shown whole.
        QMessageBox box(icon, caption, at < 0 ? text : text.left(at), buttons, parent);
        if (at >= 0)
            box.setDetailedText(text.mid(at + mark.size()));
        return QMessageBox::StandardButton(box.exec());
    }

    int runModal(QDialog *dialog) override { return dialog ? dialog->exec() : QDialog::Rejected; }
};

DesktopDialogService &desktopService()
{
    static DesktopDialogService service;
    return service;
}

DialogService *g_installed = nullptr;

} // namespace

DialogService::~DialogService()
{
    // Only the service in use resets the pointer; destroying one that was already replaced leaves
    // its successor installed.
    if (g_installed == this)
        g_installed = nullptr;
}

DialogService &DialogService::instance()
{
    return g_installed ? *g_installed : desktopService();
}

void DialogService::install(DialogService *service)
{
    g_installed = service;
}

void ShowMessage(const QString &text)
{
    DialogService::instance().message(nullptr, text, QCoreApplication::applicationName(),
                                      QMessageBox::Ok, QMessageBox::NoIcon);
}

QMessageBox::StandardButton MessageBox(QWidget *parent, const QString &text,
                                       const QString &caption,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::Icon icon)
{
    return DialogService::instance().message(parent, text, caption, buttons, icon);
}

bool ConfirmDelete(QWidget *parent)
{
    // Any answer but Ok counts as a refusal, and so does Escape, which Qt maps to Cancel.
    return MessageBox(parent, QStringLiteral("删除当前记录?"), QStringLiteral("确认"), QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Question)
        == QMessageBox::Ok;
}

int RunModal(QDialog *dialog)
{
    return DialogService::instance().runModal(dialog);
}
