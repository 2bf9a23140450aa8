/*
 * Checks the roll-over's arithmetic without a database: raising an amount by a percentage, scaling
 * splits to a new total, and reading a percentage from text. Each test goes through a list of
 * inputs with known answers. An empty optional stands for no result, which the first two give when
 * a value leaves Currency's range and the last gives for text it refuses.
 */
#include "rollover/RollOverMath.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rollover;

namespace {

Currency c(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

const Currency Max = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());

TEST(RollOverMath, UpliftRoundsHalfAwayFromZeroToTwoDecimals)
{
    // A signed 64-bit count of ten-thousandths ends near 922 trillion, so 900 trillion plus 2%
    // (918) fits and plus 3% (927) does not. A percentage of 0 hands the amount back untouched,
    // which is why even Max passes with it.
    struct Case { Currency amount; const char *percent; std::optional<Currency> expected; };
    const Case cases[] = {
        {c("100"), "0", c("100")},
        {c("1.2345"), "0", c("1.2345")},  // no uplift: copied exactly, four decimals and all
        {c("100"), "3", c("103")},
        {c("10.05"), "5", c("10.55")},    // 10.5525
        {c("10.10"), "5", c("10.61")},    // 10.605: half goes up
        {c("-10.10"), "5", c("-10.61")},  // and away from zero below it
        {c("99.99"), "-10", c("89.99")},  // 89.991
        {c("0.01"), "50", c("0.02")},     // 0.015
        {c("-0.01"), "50", c("-0.02")},
        {c("0.0049"), "0.0001", c("0")},
        {c("1234.5678"), "2.5", c("1265.43")}, // 1265.431995
        {c("100"), "-100", c("0")},
        {c("900000000000000"), "2", c("918000000000000")},
        {c("900000000000000"), "3", std::nullopt}, // beyond Currency's range
        {Max, "0", Max},
        {Max, "0.0001", std::nullopt},
        {-Max, "1", std::nullopt},
    };
    for (const Case &k : cases)
        EXPECT_EQ(uplifted(k.amount, c(k.percent)), k.expected) << k.amount.toString().toStdString() << " + " << k.percent << "%";
}

TEST(RollOverMath, SplitsAddUpExactlyWithTheRemainderOnTheLargest)
{
    // New splits keep the old proportions: 30.03 of 50.05 is 0.6, and 0.6 of 52.55 is 31.53. Old
    // splits that add up to 0 have no proportions, so the first takes the whole total. Opposite
    // signs can overflow under small totals: 900 less 899 trillion is 1, and doubling that to 2
    // would need 1,800 trillion in the first split.
    struct Case { QList<Currency> splits; const char *total; std::optional<QList<Currency>> expected; };
    const Case cases[] = {
        {{c("30.03"), c("20.02")}, "52.55", QList<Currency>{c("31.53"), c("21.02")}},
        // 0.374, 0.363, 0.363 round to 1.09: the missing cent goes to the largest.
        {{c("0.34"), c("0.33"), c("0.33")}, "1.10", QList<Currency>{c("0.38"), c("0.36"), c("0.36")}},
        // Thirds of one: equals, the first of them takes the remainder.
        {{c("1"), c("1"), c("1")}, "1", QList<Currency>{c("0.34"), c("0.33"), c("0.33")}},
        {{c("1"), c("3")}, "0", QList<Currency>{c("0"), c("0")}},
        {{c("0"), c("0")}, "5", QList<Currency>{c("5"), c("0")}},
        {{c("50"), c("-10")}, "44", QList<Currency>{c("55"), c("-11")}},
        {{c("3"), c("1")}, "-4", QList<Currency>{c("-3"), c("-1")}},
        {{c("7")}, "7.77", QList<Currency>{c("7.77")}},
        {{}, "5", QList<Currency>{}},
        {{c("900000000000000"), c("-899000000000000")}, "2000000000000", std::nullopt},
    };
    for (const Case &k : cases) {
        const auto got = scaledSplits(k.splits, c(k.total));
        EXPECT_EQ(got, k.expected) << "total " << k.total;
        // An empty list has nowhere to put the total, so its sum is not compared.
        if (got && !got->isEmpty()) {
            Currency sum;
            for (Currency s : *got)
                sum += s;
            EXPECT_EQ(sum, c(k.total));
        }
    }
}

TEST(RollOverMath, PercentagesAreParsedExactlyOrRefused)
{
    EXPECT_EQ(parsePercent(QStringLiteral("3.5")), c("3.5"));
    EXPECT_EQ(parsePercent(QStringLiteral(" -2.25 ")), c("-2.25"));
    EXPECT_EQ(parsePercent(QStringLiteral("-100")), c("-100"));
    // 0.00001 has one decimal more than Currency keeps, and -100.01 lies just past the -100 that
    // is accepted above.
    for (const char *bad : {"", "abc", "3%", "1e2", "0.00001", "-100.01", "1000.5"}) {
        // Declared inside the loop, so a reason left by the previous text cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(parsePercent(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

} // namespace
