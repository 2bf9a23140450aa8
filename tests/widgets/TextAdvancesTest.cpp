/*
 * Checks the text widths TextAdvances gives against those of QFontMetrics, over several fonts and
 * texts. For each font one TextAdvances answers for all the texts: its advance must equal the
 * measured width, while knownAdvance may decline with a negative value and knownToFit may simply
 * say no. A count of the positive known widths keeps the test from passing when every answer is
 * declined.
 */
#include "platform/widgets/TextAdvances_p.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

QList<QFont> fonts()
{
    QList<QFont> out;
    for (const char *family : {"DejaVu Sans", "DejaVu Serif", "WenQuanYi Micro Hei", "DejaVu Sans Mono"})
        for (int pixels : {9, 12, 13, 17, 24})
            for (bool bold : {false, true}) {
                QFont f(QString::fromLatin1(family));
                f.setPixelSize(pixels);
                f.setBold(bold);
                out << f;
            }
    // A size in points becomes pixels through the resolution of the screen, unlike the pixel sizes
    // above.
    QFont points;
    points.setPointSizeF(10.5);
    out << points;
    return out;
}

const QStringList Texts = {
    QStringLiteral("0.00"), QStringLiteral("1"), QStringLiteral("-1,234,567,890.1234"),
    QStringLiteral("11,111,111.11"), QStringLiteral("7.70"), QStringLiteral("+4.5"), QStringLiteral("1.1.1,,--"),
    // Not only number characters: shaped as ever.
    QStringLiteral("12 万"), QStringLiteral("AV.Ta"), QStringLiteral("办公"), QStringLiteral("1e5"), QString()};

} // namespace

TEST(TextAdvancesTest, NumberTextsAreAsWideAsTheFontMeasuresThem)
{
    int summed = 0;
    for (const QFont &font : fonts()) {
        const auto advances = std::make_unique<TextAdvances>(font);
        const QFontMetrics metrics(font);
        for (const QString &text : Texts) {
            const int width = metrics.horizontalAdvance(text);
            EXPECT_EQ(advances->advance(text), width) << qPrintable(font.toString() + u' ' + text);
            const int known = advances->knownAdvance(text);
            EXPECT_TRUE(known < 0 || known == width) << qPrintable(font.toString() + u' ' + text);
            // The empty text has width 0 and is not counted.
            summed += known > 0 ? 1 : 0;
            // Known to fit only where the eliding keeps the whole text.
            for (int room = width - 2; room <= width + 1; ++room) {
                // The room runs from two pixels too narrow to one to spare, so both sides of the
                // exact width are tried.
                if (advances->knownToFit(text, room)) {
                    EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text)
                        << qPrintable(font.toString() + u' ' + text) << " in " << room;
                }
            }
        }
        EXPECT_EQ(advances->knownAdvance(QStringLiteral("12 万")), -1);
    }
    // The fonts of this machine add their digits up: the sums are what the grids use.
    EXPECT_GT(summed, 0);
}
