/*
 * Keeps one colour for each TUserColor value in a fixed array and hands it out by the value's
 * position, so the constructor's list has to stay in the order of that enumeration.
 */
#include "ColorScheme.h"

ColorScheme::ColorScheme()
    : m_colors{
          QColor(0x00, 0x00, 0x00), // ucEnableFore
          QColor(0xFF, 0xFF, 0xFF), // ucEnableBack
          QColor(0x1F, 0x3A, 0x70), // ucReadonlyFore
          QColor(0xEC, 0xF0, 0xF6), // ucReadonlyBack
          QColor(0x80, 0x80, 0x80), // ucDisableFore
          QColor(0xF0, 0xF0, 0xF0), // ucDisableBack
          QColor(0xC0, 0x00, 0x00), // ucErrorFore
          QColor(0xFF, 0xE4, 0xE1), // ucErrorBack
          QColor(0x00, 0x00, 0x80), // ucTotalFore
          QColor(0xFF, 0xF5, 0xD6), // ucTotalBack
          QColor(0xFF, 0xFF, 0xFF), // ucGridBack
      }
{
}

QColor ColorScheme::color(TUserColor entry) const
{
    // A value outside 0 to 10 has no slot: reading it gives an invalid QColor, and setColor()
    // ignores it.
    const int index = int(entry);
    return index >= 0 && index < int(m_colors.size()) ? m_colors[size_t(index)] : QColor();
}

void ColorScheme::setColor(TUserColor entry, const QColor &color)
{
    const int index = int(entry);
    if (index >= 0 && index < int(m_colors.size()))
        m_colors[size_t(index)] = color;
}
