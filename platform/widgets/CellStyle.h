#pragma once

#include <QColor>
#include <QFont>

/// How one cell is about to be drawn. A grid's draw hook may change any of it before the
/// default drawing; \a selected tells the hook that the cell is the grid's current cell.
struct CellStyle
{
    QFont font;
    QColor fontColor;
    QColor background;
    bool selected = false;

    bool bold() const { return font.bold(); }
    /// The text is drawn in the background colour: the cell shows blank.
    bool isHidden() const { return fontColor == background; }
    void setBold(bool bold) { font.setBold(bold); }
};
