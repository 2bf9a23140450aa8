/*
 * Gives rights their captions and asks the host on each call, keeping no answer, so a right
 * withdrawn while a window is open is noticed at the next check.
 */
#include "CodeRights.h"

#include "platform/widgets/Dialogs.h"

namespace CodeRights {

QString caption(const QString &key)
{
    if (key == Edit)
        return QStringLiteral("编辑");
    if (key == Delete)
        return QStringLiteral("删除");
    if (key == Admin)
        return QStringLiteral("核定");
    // A key without a caption is shown as it is.
    return key;
}

bool require(TUserForm *form, const QString &key, const QString &action)
{
    if (form->CheckRight(form, key, caption(key)))
        return true;
    MessageBox(form, QStringLiteral("您没有“%1”权限，不能%2。").arg(caption(key), action), form->windowTitle(),
               QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

} // namespace CodeRights
