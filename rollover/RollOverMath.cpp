/*
 * Does the roll-over's money arithmetic on raw 64-bit amounts, widened to 128 bits so that
 * products of two amounts cannot overflow. Results are rounded to whole cents in one place and
 * then narrowed again through a range check, which turns an amount that does not fit into nullopt.
 * The functions keep no state.
 */
#include "RollOverMath.h"

#include <cstdint>
#include <limits>

namespace rollover {
namespace {

using Int128 = __int128;

// Hundredths of a unit in Currency's ten-thousandths: two decimals.
constexpr std::int64_t Cent = Currency::Scale / 100;

// a / b rounded half away from zero (b > 0).
Int128 roundedQuotient(Int128 a, Int128 b)
{
    // Integer division truncates towards zero, so the half is added to the magnitude and the sign
    // put back afterwards: -5 / 2 gives (5 + 1) / 2 = 3, then -3.
    const Int128 magnitude = (a < 0 ? -a : a);
    const Int128 q = (magnitude + b / 2) / b;
    return a < 0 ? -q : q;
}

std::optional<Currency> fitting(Int128 raw)
{
    if (raw > std::numeric_limits<std::int64_t>::max() || raw < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Currency::fromRaw(std::int64_t(raw));
}

Int128 magnitude(Currency c)
{
    const Int128 raw = c.raw();
    return raw < 0 ? -raw : raw;
}

} // namespace

std::optional<Currency> parsePercent(const QString &text, QString *error)
{
    QString why;
    const std::optional<Currency> value = Currency::parse(text, &why);
    if (!value) {
        if (error)
            *error = QStringLiteral("“%1”不是百分比（例如 3、-2.5）").arg(text);
        return std::nullopt;
    }
    if (*value < Currency::fromInteger(-100) || *value > Currency::fromInteger(1000)) {
        if (error)
            *error = QStringLiteral("百分比 %1 超出范围（-100 到 1000）").arg(text.trimmed());
        return std::nullopt;
    }
    return value;
}

std::optional<Currency> uplifted(Currency amount, Currency percent)
{
    if (percent.isZero())
        return amount;
    // amount * (100 + percent) / 100, in ten-thousandths of a percent, to whole cents.
    const Int128 hundredPercent = Int128(100) * Currency::Scale;
    // 0.50 raised by 1%: 5000 * 1010000 / 100000000 = 50.5, rounded to 51 cents, so 0.51.
    const Int128 scaled = Int128(amount.raw()) * (hundredPercent + percent.raw());
    return fitting(roundedQuotient(scaled, hundredPercent * Cent) * Cent);
}

std::optional<QList<Currency>> scaledSplits(const QList<Currency> &splits, Currency total)
{
    QList<Currency> out;
    if (splits.isEmpty())
        return out;
    out.reserve(splits.size());
    Int128 sum = 0;
    qsizetype largest = 0;
    for (qsizetype i = 0; i < splits.size(); ++i) {
        sum += splits[i].raw();
        if (magnitude(splits[i]) > magnitude(splits[largest]))
            largest = i;
    }
    Int128 given = 0;
    for (const Currency split : splits) {
        Int128 raw = 0;
        // When the splits cancel out there is nothing to divide by; each share stays 0 and the
        // remainder below is the whole total.
        if (sum != 0) {
            const Int128 exact = Int128(split.raw()) * total.raw();
            // split * total / sum to whole cents; the sign follows the divisor's too.
            raw = roundedQuotient(sum < 0 ? -exact : exact, (sum < 0 ? -sum : sum) * Cent) * Cent;
        }
        const std::optional<Currency> c = fitting(raw);
        if (!c)
            return std::nullopt;
        out.append(*c);
        given += raw;
    }
    // Splits 1, 1, 1 with total 100 get 33.33 each, 99.99 in all; the missing 0.01 makes the first
    // 33.34.
    const std::optional<Currency> last = fitting(Int128(out[largest].raw()) + (Int128(total.raw()) - given));
    if (!last)
        return std::nullopt;
    out[largest] = *last;
    return out;
}

} // namespace rollover
