#include "SqliteScale_p.h"

#include "Decimal_p.h"

#include <sqlite3.h>

#include <initializer_list>
#include <utility>

namespace tw::sqlite {

namespace {

using tw::decimal::Int128;

enum class Read { Ok, Null, NotNumber, OutOfRange };

Read rawOf(sqlite3_value *v, Int128 &raw)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return Read::Null;
    case SQLITE_INTEGER:
        raw = Int128(sqlite3_value_int64(v)) * tw::decimal::Scale;
        break;
    case SQLITE_FLOAT: {
        const auto r = tw::decimal::rawFromDouble(sqlite3_value_double(v));
        if (!r)
            return Read::OutOfRange;
        raw = *r;
        break;
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        if (!text)
            return Read::NotNumber;
        const QString s = QString::fromUtf8(text, sqlite3_value_bytes(v));
        switch (tw::decimal::parseRaw(s, raw, true)) {
        case tw::decimal::ParseResult::Ok:
            break;
        case tw::decimal::ParseResult::OutOfRange:
            return Read::OutOfRange;
        default:
            return Read::NotNumber;
        }
    }
    }
    return tw::decimal::fitsRaw(raw) ? Read::Ok : Read::OutOfRange;
}

// a / b rounded half away from zero (b > 0).
Int128 roundedQuotient(Int128 a, Int128 b)
{
    const Int128 q = ((a < 0 ? -a : a) + b / 2) / b;
    return a < 0 ? -q : q;
}

void resultOf(sqlite3_context *ctx, Int128 raw)
{
    if (raw % tw::decimal::Scale == 0)
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(raw / tw::decimal::Scale));
    // Below 10^15 ten-thousandths the raw count is an exact double, so one division gives
    // the double nearest to the decimal, as parsing its text would.
    if (tw::decimal::sqliteNumericKeeps(raw))
        return sqlite3_result_double(ctx, double(raw) / double(tw::decimal::Scale));
    const QByteArray text = tw::decimal::rawToText(raw).toLatin1();
    sqlite3_result_blob(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void scale(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Int128 x = 0, n = 0, d = 0;
    for (auto [value, raw] : {std::pair{argv[0], &x}, std::pair{argv[1], &n}, std::pair{argv[2], &d}}) {
        switch (rawOf(value, *raw)) {
        case Read::Ok:
            break;
        case Read::Null:
            return sqlite3_result_null(ctx);
        case Read::NotNumber:
            return sqlite3_result_error(ctx, "tw_scale: an argument is not a number", -1);
        case Read::OutOfRange:
            return sqlite3_result_error(ctx, "tw_scale: an argument is out of range", -1);
        }
    }
    if (sqlite3_value_type(argv[3]) != SQLITE_INTEGER || sqlite3_value_int64(argv[3]) < 0 || sqlite3_value_int64(argv[3]) > 4)
        return sqlite3_result_error(ctx, "tw_scale: places must be 0 to 4", -1);
    if (d == 0)
        return sqlite3_result_error(ctx, "tw_scale: division by zero", -1);
    Int128 step = 1;
    for (auto places = sqlite3_value_int64(argv[3]); places < 4; ++places)
        step *= 10;
    // Both factors fit 64 bits, so their product fits 128; the divisor's sign moves over.
    const Int128 product = x * n;
    const Int128 raw = roundedQuotient(d < 0 ? -product : product, (d < 0 ? -d : d) * step) * step;
    if (!tw::decimal::fitsRaw(raw))
        return sqlite3_result_error(ctx, "tw_scale: the result is out of range", -1);
    resultOf(ctx, raw);
}

} // namespace

int registerScale(sqlite3 *db)
{
    return sqlite3_create_function(db, "tw_scale", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &scale, nullptr, nullptr);
}

} // namespace tw::sqlite
