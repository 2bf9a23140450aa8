/*
 * Does arithmetic, parsing and formatting on amounts held as 64-bit counts of ten-thousandths.
 * Sums, products and quotients are worked out in 128 bits, where they cannot overflow, and
 * narrowed back through checked(), which throws DataError when the result does not fit. parse()
 * reports bad text through its return value, and fromString() turns the same report into an
 * exception. Statement text and display text are built separately, since only display text groups
 * its digits.
 */
#include "Currency.h"

#include "DataError.h"
#include "Decimal_p.h"

#include <cstdint>
#include <iterator>

using tw::decimal::Int128;

namespace {

Currency checked(Int128 raw, const char *what)
{
    if (!tw::decimal::fitsRaw(raw))
        throw DataError(QStringLiteral("amount overflow in %1: the result is beyond "
                                       "+-922337203685477.5807")
                            .arg(QLatin1String(what)));
    return Currency::fromRaw(static_cast<std::int64_t>(raw));
}

// Lets QVariant::toString() of a stored Currency give its plain text.
const bool converterRegistered = [] {
    QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    return true;
}();

} // namespace

Currency Currency::fromInteger(std::int64_t units)
{
    // Scaled in 128 bits first: 922337203685478 units times 10000 exceed 64 bits and must reach
    // the range test instead of wrapping.
    return checked(Int128(units) * Scale, "fromInteger");
}

Currency Currency::fromDatabaseDouble(double value)
{
    auto raw = tw::decimal::rawFromDouble(value);
    if (!raw)
        throw DataError(QStringLiteral("the database value %1 is not an amount")
                            .arg(value, 0, 'g', 17));
    return checked(*raw, "a database value");
}

std::optional<Currency> Currency::parse(QStringView text, QString *error)
{
    Int128 raw = 0;
    const auto result = tw::decimal::parseRaw(text, raw);
    // No range test here: out of range is a parse result of its own and leaves through the
    // messages below.
    if (result == tw::decimal::ParseResult::Ok)
        return fromRaw(static_cast<std::int64_t>(raw));
    if (error) {
        const QString quoted = QLatin1Char('"') + text.toString() + QLatin1Char('"');
        switch (result) {
        case tw::decimal::ParseResult::TooManyDecimals:
            *error = QStringLiteral("%1 is not a valid amount: at most four decimal places "
                                    "are allowed").arg(quoted);
            break;
        case tw::decimal::ParseResult::OutOfRange:
            *error = QStringLiteral("%1 is not a valid amount: it is beyond the range "
                                    "+-922337203685477.5807").arg(quoted);
            break;
        default:
            if (text.trimmed().isEmpty())
                *error = QStringLiteral("an empty text is not a valid amount");
            else
                *error = QStringLiteral("%1 is not a valid amount: write plain digits with an "
                                        "optional sign and \".\" before up to four decimals "
                                        "(no grouping, no exponent)").arg(quoted);
            break;
        }
    }
    return std::nullopt;
}

Currency Currency::fromString(QStringView text)
{
    QString error;
    if (auto c = parse(text, &error))
        return *c;
    throw DataError(error);
}

QString Currency::toString() const
{
    return tw::decimal::rawToText(m_raw);
}

QString Currency::toDisplayString() const
{
    // Written straight from the ten-thousandths: a sheet shows thousands of amounts at once.
    const bool negative = m_raw < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t whole = negative ? 0 - std::uint64_t(m_raw) : std::uint64_t(m_raw);
    unsigned frac = unsigned(whole % Scale);
    whole /= Scale;
    int decimals = 4;
    // Drops trailing zeros but keeps two places: raw -12345000 has the fraction 5000, cut to 50,
    // and shows as -1,234.50; raw 1 keeps four places and shows as 0.0001.
    while (decimals > 2 && frac % 10 == 0) {
        frac /= 10;
        --decimals;
    }
    char16_t text[40];
    // Filled from the right end, since digits come out lowest first; the longest amount needs 25
    // of the 40 places.
    int at = int(std::size(text));
    for (int i = 0; i < decimals; ++i, frac /= 10)
        text[--at] = char16_t(u'0' + frac % 10);
    text[--at] = u'.';
    for (int digits = 0; digits == 0 || whole != 0; ++digits, whole /= 10) {
        if (digits > 0 && digits % 3 == 0)
            text[--at] = u',';
        text[--at] = char16_t(u'0' + whole % 10);
    }
    if (negative)
        text[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(text + at), qsizetype(std::size(text)) - at);
}

Currency Currency::operator-() const
{
    return checked(-Int128(m_raw), "negation");
}

Currency Currency::operator+(Currency other) const
{
    return checked(Int128(m_raw) + other.m_raw, "addition");
}

Currency Currency::operator-(Currency other) const
{
    return checked(Int128(m_raw) - other.m_raw, "subtraction");
}

Currency Currency::operator*(Currency other) const
{
    const Int128 product = Int128(m_raw) * other.m_raw; // at most 2^126: no overflow
    Int128 q = product / Scale;
    // The remainder carries the product's sign, so each sign has its own test: raw 1 times raw
    // 5000 leaves 5000 and rounds to 1, raw -1 times raw 5000 rounds to -1.
    const Int128 r = product % Scale;
    // Half away from zero.
    if (r >= Scale / 2)
        ++q;
    else if (r <= -Scale / 2)
        --q;
    return checked(q, "multiplication");
}

Currency Currency::operator*(std::int64_t factor) const
{
    return checked(Int128(m_raw) * factor, "multiplication");
}

// The dividend is scaled before dividing so that four places survive: 1 by 3 is 10000 * 10000 /
// 30000 = 3333, or 0.3333.
Currency Currency::operator/(Currency other) const
{
    if (other.m_raw == 0)
        throw DataError(QStringLiteral("division of an amount by zero"));
    // Integer division of __int128 truncates toward zero.
    return checked(Int128(m_raw) * Scale / other.m_raw, "division");
}

Currency Currency::operator/(std::int64_t divisor) const
{
    if (divisor == 0)
        throw DataError(QStringLiteral("division of an amount by zero"));
    // Widened because the lowest 64-bit value divided by -1 does not fit in 64 bits.
    return checked(Int128(m_raw) / divisor, "division");
}
