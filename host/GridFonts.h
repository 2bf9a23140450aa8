#pragma once

#include <QFont>
#include <QString>

class Host;
class QWidget;

/// The font of a window's grids: chosen with 字体 and kept in the settings per window and
/// operator, so that each clerk's windows open as they left them.
namespace GridFonts {

/// The setting (whole database) that keeps the grid font of a window class for an operator.
QString settingKey(const QString &formClass, const QString &operatorCode);
/// Whether \a form holds a grid, so that 字体 has something to change.
bool hasGrids(const QWidget *form);
/// Gives the grids of \a form the font stored for it and the signed-in operator, if any.
void applyStored(Host &host, QWidget *form);
/// Asks for a font (starting from the grids' own) and gives it to every grid of \a form,
/// then stores it; returns false when the user cancelled.
bool choose(Host &host, QWidget *form);

} // namespace GridFonts
