#pragma once

// The exact SUM's reading of values and its result, shared by the aggregates built on it.

#include "Decimal_p.h"

#include <QByteArray>

#include <sqlite3.h>

#include <cstring>

namespace tw::sqlite::exact {

using tw::decimal::Int128;

constexpr Int128 Limit = Int128(1) << 120;

// SQLite's aggregate memory is only 8-byte aligned, so the 128-bit total is kept as bytes.
struct SumState
{
    unsigned char totalBytes[sizeof(Int128)];
    long long count; // non-null values in the sum (or the window frame)
    bool overflow;

    Int128 total() const
    {
        Int128 value;
        std::memcpy(&value, totalBytes, sizeof value);
        return value;
    }
    void setTotal(Int128 value) { std::memcpy(totalBytes, &value, sizeof value); }
};

/// Reads \a v as the exact SUM reads a value: false for NULL, and for a REAL beyond any
/// amount (which sets the state's overflow).
bool valueRaw(SumState *state, sqlite3_value *v, Int128 &raw);

/// What SUM gives for an exact total: INTEGER when whole, else the REAL that reads back as
/// the total, else the exact TEXT. \a text is the value's decimal text.
struct SumValue
{
    int type;
    QByteArray text;
    sqlite3_int64 integer = 0;
    double real = 0;
};

SumValue sumValue(Int128 total);

} // namespace tw::sqlite::exact
