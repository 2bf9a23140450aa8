#pragma once

// Widths of number texts without shaping each one. A grid fits and paints thousands of
// amounts, and shaping a text costs far more than adding up its characters: where a font's
// glyphs for digits, separators and signs add up exactly (no kerning or substitution among
// them, checked on every pair when the font is first met), a text made only of them is
// as wide as the sum of its characters. Any other text, and every text in a font that fails
// the check, is measured by QFontMetrics as before.

#include "tarnwick_widgets_export.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <array>

class TW_WIDGETS_EXPORT TextAdvances
{
public:
    /// The advances of \a font as QFontMetrics(font) measures them (checking the font costs
    /// a few hundred shapings: keep the object while the font database stays the same).
    explicit TextAdvances(const QFont &font);
    const QFont &font() const { return m_font; }

    /// Exactly QFontMetrics(font).horizontalAdvance(text).
    int advance(const QString &text) const;
    /// As advance() where that needs no shaping; -1 where it would.
    int knownAdvance(const QString &text) const;
    /// Whether QFontMetrics(font).elidedText(text, mode, width) would give \a text back
    /// unchanged, when that is known without shaping it; false means "ask the metrics".
    bool knownToFit(const QString &text, int width) const;

private:
    /// The advance in 64ths of a pixel (as Qt sums glyph advances) when every character is
    /// one whose advance is known; -1 otherwise.
    qint64 sum64(const QString &text) const;

    QFont m_font;
    QFontMetrics m_metrics;
    std::array<int, 128> m_advance64{}; // per character of the checked set; -1 for others
    bool m_additive = false;
};
