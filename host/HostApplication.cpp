/*
 * Stops exceptions at the event loop: each event is delivered inside runGuarded, which turns an
 * escaped error into a message box and lets the program go on.
 */
#include "HostApplication.h"

#include "HostError.h"
#include "HostTranslations.h"

#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/widgets/Dialogs.h"

#include <functional>

namespace {

void showError(QWidget *parent, const QString &text)
{
    MessageBox(parent, text, QStringLiteral("错误"), QMessageBox::Ok, QMessageBox::Critical);
}

} // namespace

bool runGuarded(QWidget *parent, const std::function<void()> &action)
{
    // The first matching handler wins, so the specific types must stay ahead of std::exception,
    // from which HostError derives.
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
    } catch (const DataError &error) {
        showError(parent, refusalText(error));
    } catch (const HostError &error) {
        showError(parent, error.message());
    } catch (const std::exception &error) {
        showError(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        showError(parent, QStringLiteral("发生了未知错误。"));
    }
    return false;
}

HostApplication::HostApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    HostTranslations::installQtTranslations(this);
}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    // When the handler throws, the assignment never happens and result stays false, so the event
    // is reported as not handled.
    runGuarded(activeWindow(), [&] { result = QApplication::notify(receiver, event); });
    return result;
}
