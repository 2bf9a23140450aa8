/*
 * Keeps one font for the grids of a window. choose() and applyStored() both set it through
 * applyFont() and both build the setting key with keyOf(), so what one stores the other finds. The
 * key holds the window's class name, so two windows of one class share a font.
 */
#include "GridFonts.h"

#include "Host.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"

#include <QFontDialog>
#include <QFontMetrics>

namespace {

void applyFont(QWidget *form, const QFont &font)
{
    // findChildren() searches the whole widget tree, so grids inside nested panels change too.
    for (DataGrid *grid : form->findChildren<DataGrid *>()) {
        grid->setFont(font);
        // Rows follow the font, as a new grid sizes them.
        grid->setRowHeight(QFontMetrics(font).height() + 6);
    }
}

QString keyOf(Host &host, const QWidget *form)
{
    return GridFonts::settingKey(QString::fromLatin1(form->metaObject()->className()), host.currentOperator().code);
}

} // namespace

QString GridFonts::settingKey(const QString &formClass, const QString &operatorCode)
{
    return QStringLiteral("Host.GridFont.%1.%2").arg(formClass, operatorCode);
}

bool GridFonts::hasGrids(const QWidget *form)
{
    return form && !form->findChildren<DataGrid *>().isEmpty();
}

void GridFonts::applyStored(Host &host, QWidget *form)
{
    // Tested before keyOf(), which reads the current operator.
    if (!hasGrids(form) || !host.signedIn())
        return;
    const QString stored = host.settings().read(keyOf(host, form), 0);
    QFont font;
    // A string that fromString() rejects leaves the grids as they are.
    if (!stored.isEmpty() && font.fromString(stored))
        applyFont(form, font);
}

bool GridFonts::choose(Host &host, QWidget *form)
{
    if (!hasGrids(form))
        return false;
    QFontDialog dialog(form->findChild<DataGrid *>()->font(), host.dialogParent());
    dialog.setWindowTitle(QStringLiteral("字体 - ") + form->windowTitle());
    if (RunModal(&dialog) != QDialog::Accepted)
        return false;
    const QFont font = dialog.currentFont();
    applyFont(form, font);
    host.settings().write(keyOf(host, form), font.toString(), 0);
    return true;
}
