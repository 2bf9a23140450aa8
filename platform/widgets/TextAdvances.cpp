#include "TextAdvances_p.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// What amounts, counts and dates are written with.
constexpr char16_t NumberCharacters[] = u"0123456789.,-+";

qint64 to64(qreal advance) { return std::llround(advance * 64); }

} // namespace

TextAdvances::TextAdvances(const QFont &font) : m_font(font), m_metrics(font)
{
    m_advance64.fill(-1);
    const QFontMetricsF exact(font);
    for (const char16_t *c = NumberCharacters; *c; ++c)
        m_advance64[*c] = int(to64(exact.horizontalAdvance(QString(QChar(*c)))));
    // Every pair must add up, to the 64th of a pixel, and the whole numbers must round as
    // the metrics round: then no kerning, ligature or hinting tells a text from its parts.
    m_additive = true;
    for (const char16_t *a = NumberCharacters; *a && m_additive; ++a)
        for (const char16_t *b = NumberCharacters; *b && m_additive; ++b) {
            const QString pair = QString(QChar(*a)) + QChar(*b);
            m_additive = to64(exact.horizontalAdvance(pair)) == m_advance64[*a] + m_advance64[*b]
                         && m_metrics.horizontalAdvance(pair) == int((m_advance64[*a] + m_advance64[*b] + 32) >> 6);
        }
    for (const QString &sample : {QStringLiteral("-1,234,567,890.12"), QStringLiteral("0.00"), QStringLiteral("98,765.4321")})
        m_additive = m_additive && sum64(sample) == to64(exact.horizontalAdvance(sample))
                     && m_metrics.horizontalAdvance(sample) == knownAdvance(sample);
}

qint64 TextAdvances::sum64(const QString &text) const
{
    qint64 sum = 0;
    for (const QChar c : text) {
        const int advance = c.unicode() < m_advance64.size() ? m_advance64[c.unicode()] : -1;
        if (advance < 0)
            return -1;
        sum += advance;
    }
    return sum;
}

int TextAdvances::knownAdvance(const QString &text) const
{
    if (!m_additive || text.isEmpty())
        return text.isEmpty() ? 0 : -1;
    const qint64 sum = sum64(text);
    return sum < 0 ? -1 : int((sum + 32) >> 6); // rounded as Qt rounds a width
}

int TextAdvances::advance(const QString &text) const
{
    const int known = knownAdvance(text);
    return known >= 0 ? known : m_metrics.horizontalAdvance(text);
}

bool TextAdvances::knownToFit(const QString &text, int width) const
{
    if (!m_additive || text.isEmpty())
        return false;
    const qint64 sum = sum64(text);
    return sum >= 0 && sum <= qint64(width) * 64;
}
