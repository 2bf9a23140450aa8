#pragma once

// Exact decimal helpers shared by Currency, the value conversions and the SQLite SUM.
// Amounts are counts of ten-thousandths held in __int128 while they are computed.

#include <QString>
#include <QStringView>

#include <cmath>
#include <cstdint>
#include <optional>

namespace tw::decimal {

using Int128 = __int128;

constexpr Int128 Scale = 10000;
constexpr Int128 MaxRaw = INT64_MAX;
constexpr Int128 MinRaw = INT64_MIN;

inline bool fitsRaw(Int128 v) { return v >= MinRaw && v <= MaxRaw; }

/// Whether SQLite's NUMERIC affinity keeps an amount bound or written as decimal text: a
/// whole amount becomes an INTEGER; any other becomes a REAL, which is certain to read back
/// to four places only with at most 15 significant digits.
inline bool sqliteNumericKeeps(Int128 raw)
{
    constexpr Int128 FifteenDigits = 1000000000000000; // 10^15 ten-thousandths
    return raw % Scale == 0 || (raw < FifteenDigits && raw > -FifteenDigits);
}

/// Rounds value * 10000 half away from zero; nullopt for NaN, infinity or beyond +-2^120.
inline std::optional<Int128> rawFromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // long double (x87 80-bit) keeps the product of a double and 10000 exact enough that
    // a four-decimal value never lands near a rounding boundary.
    long double scaled = static_cast<long double>(value) * 10000.0L;
    long double rounded = std::round(scaled);
    if (std::fabs(rounded) > 1.0e36L)
        return std::nullopt;
    return static_cast<Int128>(rounded);
}

/// Plain decimal text of a raw amount: "1500", "-1234.5", "0.0001".
inline QString rawToText(Int128 raw)
{
    const bool negative = raw < 0;
    unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-(raw + 1)) + 1
                                     : static_cast<unsigned __int128>(raw);
    unsigned __int128 units = mag / 10000;
    unsigned frac = static_cast<unsigned>(mag % 10000);
    char buf[64];
    int n = 0;
    do {
        buf[n++] = char('0' + int(units % 10));
        units /= 10;
    } while (units != 0);
    QString text;
    text.reserve(n + 7);
    if (negative)
        text += QLatin1Char('-');
    while (n > 0)
        text += QLatin1Char(buf[--n]);
    if (frac != 0) {
        char f[5] = {char('0' + frac / 1000), char('0' + frac / 100 % 10),
                     char('0' + frac / 10 % 10), char('0' + frac % 10), 0};
        int len = 4;
        while (f[len - 1] == '0')
            --len;
        text += QLatin1Char('.');
        text += QLatin1String(f, len);
    }
    return text;
}

enum class ParseResult { Ok, Malformed, TooManyDecimals, OutOfRange };

/// Strict parse of plain decimal text (optional sign, digits, optionally "." and 1 to
/// \a maxDecimals digits), surrounding blanks allowed. With \a roundExtra, more decimals
/// than four are rounded half away from zero instead of refused (for database text).
inline ParseResult parseRaw(QStringView text, Int128 &out, bool roundExtra = false)
{
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    Int128 units = 0;
    int intDigits = 0;
    bool tooBig = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        if (units < Int128(1e30))
            units = units * 10 + (text[i].unicode() - u'0');
        else
            tooBig = true;
        ++intDigits;
        ++i;
    }
    if (intDigits == 0)
        return ParseResult::Malformed;
    Int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            if (fracDigits < 4)
                frac = frac * 10 + (text[i].unicode() - u'0');
            else if (fracDigits == 4)
                roundUp = text[i] >= u'5';
            ++fracDigits;
            ++i;
        }
        if (fracDigits == 0)
            return ParseResult::Malformed;
    }
    if (i != n)
        return ParseResult::Malformed;
    if (fracDigits > 4 && !roundExtra)
        return ParseResult::TooManyDecimals;
    for (int d = fracDigits; d < 4; ++d)
        frac *= 10;
    if (tooBig)
        return ParseResult::OutOfRange;
    Int128 raw = units * Scale + frac + (roundUp ? 1 : 0);
    if (negative)
        raw = -raw;
    if (!fitsRaw(raw))
        return ParseResult::OutOfRange;
    out = raw;
    return ParseResult::Ok;
}

} // namespace tw::decimal
