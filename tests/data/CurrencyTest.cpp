#include "platform/data/Currency.h"
#include "platform/data/DataError.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>

namespace {

// Goes through the throwing parser, so a mistyped operand ends in a DataError instead of a
// silently wrong amount.
Currency c(const char *text) { return Currency::fromString(QString::fromLatin1(text)); }

struct ParseCase
{
    const char *text;
    bool ok;
    // Counted in ten-thousandths, so 3.25 is 32500. Rejected rows carry a 0 here that no check
    // reads.
    std::int64_t raw;        // when ok
    const char *plain;       // toString() when ok
    const char *messagePart; // part of the error when not ok
};

// The range is uneven by one step: 922337203685477.5808 is accepted with a minus sign, where it
// equals INT64_MIN, and refused without one, where it would be INT64_MAX + 1. A leading plus,
// outer spaces and surplus zeros are accepted but do not survive into toString, and "-0" comes
// back as plain 0.
const ParseCase parseCases[] = {
    {"1500", true, 15000000, "1500", nullptr},
    {"-12.5", true, -125000, "-12.5", nullptr},
    {"0.0001", true, 1, "0.0001", nullptr},
    {"+3.25", true, 32500, "3.25", nullptr},
    {"  42.10  ", true, 421000, "42.1", nullptr},
    {"0", true, 0, "0", nullptr},
    {"-0", true, 0, "0", nullptr},
    {"007.5000", true, 75000, "7.5", nullptr},
    {"12345.6789", true, 123456789, "12345.6789", nullptr},
    {"922337203685477.5807", true, INT64_MAX, "922337203685477.5807", nullptr},
    {"-922337203685477.5808", true, INT64_MIN, "-922337203685477.5808", nullptr},
    {"12,5", false, 0, nullptr, "\"12,5\" is not a valid amount"},
    {"1,500.00", false, 0, nullptr, "no grouping"},
    {"1e5", false, 0, nullptr, "no exponent"},
    {"abc", false, 0, nullptr, "\"abc\" is not a valid amount"},
    {"", false, 0, nullptr, "empty"},
    {"   ", false, 0, nullptr, "empty"},
    {"1.23456", false, 0, nullptr, "at most four decimal places"},
    {"922337203685477.5808", false, 0, nullptr, "beyond the range"},
    {"99999999999999999999999", false, 0, nullptr, "beyond the range"},
    {"1.", false, 0, nullptr, "not a valid amount"},
    {".5", false, 0, nullptr, "not a valid amount"},
    {"-", false, 0, nullptr, "not a valid amount"},
    {"1 000", false, 0, nullptr, "not a valid amount"},
    {"0x10", false, 0, nullptr, "not a valid amount"},
    {"1.5-", false, 0, nullptr, "not a valid amount"},
};

} // namespace

TEST(CurrencyTest, ParsesPlainDecimalTextAndRejectsEverythingElse)
{
    for (const ParseCase &pc : parseCases) {
        SCOPED_TRACE(pc.text);
        QString error;
        const auto parsed = Currency::parse(QString::fromLatin1(pc.text), &error);
        // Has to be fatal, because the branch below dereferences parsed. A mismatch therefore ends
        // the whole test, and later rows are not tried.
        ASSERT_EQ(parsed.has_value(), pc.ok) << error.toStdString();
        if (pc.ok) {
            EXPECT_EQ(parsed->raw(), pc.raw);
            EXPECT_EQ(parsed->toString().toStdString(), pc.plain);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(pc.messagePart))) << error.toStdString();
            // fromString must refuse the same text with exactly the message that parse put into
            // error, which keeps the two entry points from drifting apart.
            try {
                Currency::fromString(QString::fromLatin1(pc.text));
                ADD_FAILURE() << "fromString accepted it";
            } catch (const DataError &e) {
                EXPECT_EQ(e.message(), error);
            }
        }
    }
}

TEST(CurrencyTest, FormatsPlainAndDisplayText)
{
    struct Case { std::int64_t raw; const char *plain; const char *display; };
    const Case cases[] = {
        {0, "0", "0.00"},
        {15000000, "1500", "1,500.00"},
        {12345000, "1234.5", "1,234.50"},
        {-12345000, "-1234.5", "-1,234.50"},
        {-1, "-0.0001", "-0.0001"},
        {123, "0.0123", "0.0123"},
        {12340, "1.234", "1.234"},
        {9990000, "999", "999.00"},
        {-10000000, "-1000", "-1,000.00"},
        {10000000000000, "1000000000", "1,000,000,000.00"},
        {123456789, "12345.6789", "12,345.6789"},
        {INT64_MIN, "-922337203685477.5808", "-922,337,203,685,477.5808"},
        {INT64_MAX, "922337203685477.5807", "922,337,203,685,477.5807"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.plain);
        const Currency v = Currency::fromRaw(k.raw);
        EXPECT_EQ(v.toString().toStdString(), k.plain);
        EXPECT_EQ(v.toDisplayString().toStdString(), k.display);
        EXPECT_EQ(Currency::fromString(v.toString()), v); // round trip
    }
    EXPECT_EQ(QVariant::fromValue(c("12.5")).toString(), QStringLiteral("12.5"));
}

TEST(CurrencyTest, ArithmeticIsExactRoundsProductsAndTruncatesQuotients)
{
    using Op = std::function<Currency()>;
    struct Case { const char *name; Op op; const char *expected; };
    // Products round half away from zero when scaled back: 2.5 * 0.0003 is 25000 * 3 / 10000 =
    // 7.5, which becomes 8, or 0.0008. Quotients drop the remainder instead: 2 / 3 is 20000 *
    // 10000 / 30000 = 6666.67, kept as 6666. In "huge * 1" the unscaled product is far beyond 64
    // bits although the result fits, so the intermediate value must not be cut to that width.
    const Case cases[] = {
        {"0.1 + 0.2", [] { return c("0.1") + c("0.2"); }, "0.3"},
        {"0.3 - 0.1", [] { return c("0.3") - c("0.1"); }, "0.2"},
        {"-(-5)", [] { return -c("-5"); }, "5"},
        {"1.5 * 2", [] { return c("1.5") * c("2"); }, "3"},
        {"0.0001 * 0.5 rounds half away", [] { return c("0.0001") * c("0.5"); }, "0.0001"},
        {"-0.0001 * 0.5 rounds half away", [] { return c("-0.0001") * c("0.5"); }, "-0.0001"},
        {"0.0001 * 0.4999 rounds down", [] { return c("0.0001") * c("0.4999"); }, "0"},
        {"1.2345 * 1.2345", [] { return c("1.2345") * c("1.2345"); }, "1.524"},        // 1.52399025
        {"2.5 * 0.0003", [] { return c("2.5") * c("0.0003"); }, "0.0008"},            // 0.00075
        {"-2.5 * 0.0003", [] { return c("-2.5") * c("0.0003"); }, "-0.0008"},
        {"12345.6789 * 3 (integer)", [] { return c("12345.6789") * std::int64_t(3); }, "37037.0367"},
        {"10 / 3 truncates", [] { return c("10") / c("3"); }, "3.3333"},
        {"-10 / 3 truncates toward zero", [] { return c("-10") / c("3"); }, "-3.3333"},
        {"2 / 3 truncates", [] { return c("2") / c("3"); }, "0.6666"},
        {"-2 / 3 truncates toward zero", [] { return c("-2") / c("3"); }, "-0.6666"},
        {"1 / 0.0003", [] { return c("1") / c("0.0003"); }, "3333.3333"},
        {"100 / 8 (integer)", [] { return c("100") / std::int64_t(8); }, "12.5"},
        {"0.0001 / 3 (integer)", [] { return c("0.0001") / std::int64_t(3); }, "0"},
        {"-0.0005 / 2 (integer)", [] { return c("-0.0005") / std::int64_t(2); }, "-0.0002"},
        {"huge * 1", [] { return c("922337203685477.5807") * c("1"); }, "922337203685477.5807"},
        {"fromInteger", [] { return Currency::fromInteger(-42); }, "-42"},
        {"fromDatabaseDouble 0.1", [] { return Currency::fromDatabaseDouble(0.1); }, "0.1"},
        {"fromDatabaseDouble 12345.6789", [] { return Currency::fromDatabaseDouble(12345.6789); }, "12345.6789"},
        {"fromDatabaseDouble 0.123456 rounds", [] { return Currency::fromDatabaseDouble(0.123456); }, "0.1235"},
        {"fromDatabaseDouble -0.123456 rounds", [] { return Currency::fromDatabaseDouble(-0.123456); }, "-0.1235"},
        {"fromDatabaseDouble -2.675", [] { return Currency::fromDatabaseDouble(-2.675); }, "-2.675"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.op().toString().toStdString(), k.expected);
    }
    EXPECT_LT(c("-1"), c("0.0001"));
    // Both sides are 15000 ten-thousandths; trailing zeros leave no trace in the value.
    EXPECT_EQ(c("1.50"), c("1.5"));
}

TEST(CurrencyTest, OverflowAndDivisionByZeroThrow)
{
    using Op = std::function<Currency()>;
    struct Case { const char *name; Op op; const char *messagePart; };
    // Negating INT64_MIN or dividing it by -1 needs one more than INT64_MAX. A double of 1e16 is
    // refused as overflow because 1e16 * 10000 = 1e20 exceeds the limit of about 9.22e18, whereas
    // NaN and 1e300 get the "not an amount" message.
    const Case cases[] = {
        {"max + 0.0001", [] { return Currency::fromRaw(INT64_MAX) + c("0.0001"); }, "overflow"},
        {"min - 0.0001", [] { return Currency::fromRaw(INT64_MIN) - c("0.0001"); }, "overflow"},
        {"-min", [] { return -Currency::fromRaw(INT64_MIN); }, "overflow"},
        {"max * 2", [] { return Currency::fromRaw(INT64_MAX) * c("2"); }, "overflow"},
        {"max * 2 (integer)", [] { return Currency::fromRaw(INT64_MAX) * std::int64_t(2); }, "overflow"},
        {"1e14 * 1e14", [] { return c("100000000000000") * c("100000000000000"); }, "overflow"},
        {"max / 0.5", [] { return Currency::fromRaw(INT64_MAX) / c("0.5"); }, "overflow"},
        {"min / -1 (integer)", [] { return Currency::fromRaw(INT64_MIN) / std::int64_t(-1); }, "overflow"},
        {"1 / 0", [] { return c("1") / c("0"); }, "division of an amount by zero"},
        {"1 / 0 (integer)", [] { return c("1") / std::int64_t(0); }, "division of an amount by zero"},
        {"fromInteger too big", [] { return Currency::fromInteger(INT64_MAX / 1000); }, "overflow"},
        {"fromDatabaseDouble NaN", [] { return Currency::fromDatabaseDouble(std::nan("")); }, "not an amount"},
        {"fromDatabaseDouble 1e300", [] { return Currency::fromDatabaseDouble(1e300); }, "not an amount"},
        {"fromDatabaseDouble 1e16", [] { return Currency::fromDatabaseDouble(1e16); }, "overflow"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        try {
            // Getting past this line means nothing was thrown; the result is then printed, so a
            // wrapped value would show in the report.
            const Currency r = k.op();
            ADD_FAILURE() << "no error, result " << r.toString().toStdString();
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(k.messagePart))) << e.what();
        }
    }
}
