#pragma once

#include "module/UserForms.h"

#include <QColor>

#include <array>

/// The host's colour scheme: foreground and background of editable, read-only, disabled,
/// erroneous and total cells, and the grid background.
class ColorScheme
{
public:
    ColorScheme();
    QColor color(TUserColor entry) const;
    void setColor(TUserColor entry, const QColor &color);

private:
    std::array<QColor, 11> m_colors;
};
