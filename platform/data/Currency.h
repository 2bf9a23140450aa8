#pragma once

#include "tarnwick_data_export.h"

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

/// Money: a signed 64-bit count of ten-thousandths. No double ever holds an amount.
/// Addition and subtraction are exact; an overflow throws DataError.
class TW_DATA_EXPORT Currency
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    /// The amount of \a raw ten-thousandths.
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.m_raw = raw; return c; }
    /// A whole amount; throws DataError when it does not fit.
    static Currency fromInteger(std::int64_t units);
    /// The double nearest to a four-decimal value read from a database engine that stores
    /// REAL, rounded half away from zero to four places; throws DataError on NaN or overflow.
    static Currency fromDatabaseDouble(double value);

    /// Parses plain decimal text: optional sign, digits, optionally "." and 1 to 4 digits.
    /// Surrounding blanks are allowed. Anything else ("12,5", "1e5", "abc", "", five decimals,
    /// beyond the 64-bit range) gives nullopt and, when \a error is given, a clear message.
    static std::optional<Currency> parse(QStringView text, QString *error = nullptr);
    /// As parse(), but throws DataError with the message.
    static Currency fromString(QStringView text);

    constexpr std::int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }

    /// Plain text for statements: "1500", "-1234.5", "0.0001": no trailing zeros, no grouping.
    QString toString() const;
    /// Display text for grids: grouped thousands and two decimals at least ("1,234.50",
    /// "-0.0001" keeps its four places).
    QString toDisplayString() const;

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency &operator+=(Currency other) { return *this = *this + other; }
    Currency &operator-=(Currency other) { return *this = *this - other; }
    /// Product rounded half away from zero to four places.
    Currency operator*(Currency other) const;
    Currency operator*(std::int64_t factor) const;
    /// Quotient truncated toward zero to four places; throws DataError on division by zero.
    Currency operator/(Currency other) const;
    Currency operator/(std::int64_t divisor) const;

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    std::int64_t m_raw = 0;
};

Q_DECLARE_METATYPE(Currency)
