#include "SqliteScale_p.h"

#include "Decimal_p.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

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

// tw_share: the partition's values in the window's order, the row the frame now begins at,
// and the amount to share. Lives in SQLite's aggregate memory (zeroed, 8-byte aligned), so a
// partition of a few values, the common case, costs no allocation; longer ones go on in a
// vector.
struct Shares
{
    static constexpr int Inline = 6;
    std::int64_t inlineValues[Inline];
    std::vector<std::int64_t> *more; // values past the inline ones
    int count;
    int current; // rows that left the frame: the index of the current row
    std::int64_t sumHigh, sumLow; // the 128-bit sum of every value stepped
    std::int64_t total;
    int places;
    bool totalKnown;
    const char *error;

    std::int64_t at(int i) const { return i < Inline ? inlineValues[i] : (*more)[std::size_t(i - Inline)]; }
    Int128 sum() const { return Int128(sumHigh) * (Int128(1) << 64) + Int128(static_cast<std::uint64_t>(sumLow)); }
    void push(std::int64_t v)
    {
        if (count < Inline) {
            inlineValues[count] = v;
        } else {
            if (!more)
                more = new std::vector<std::int64_t>;
            more->push_back(v);
        }
        ++count;
        const Int128 s = sum() + v;
        sumHigh = std::int64_t(s >> 64);
        sumLow = std::int64_t(static_cast<std::uint64_t>(s));
    }
};

Shares *sharesOf(sqlite3_context *ctx, bool create)
{
    return static_cast<Shares *>(sqlite3_aggregate_context(ctx, create ? int(sizeof(Shares)) : 0));
}

void shareStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Shares *s = sharesOf(ctx, true);
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    Int128 value = 0, total = 0;
    const Read v = rawOf(argv[0], value);
    if (v == Read::Null)
        value = 0;
    else if (v != Read::Ok)
        s->error = "tw_share: a value is not an amount";
    if (!s->totalKnown) {
        const Read t = rawOf(argv[1], total);
        if (t == Read::Ok) {
            s->total = std::int64_t(total);
            s->totalKnown = true;
        } else if (t != Read::Null) {
            s->error = "tw_share: the total is not an amount";
        }
    }
    const auto places = sqlite3_value_int64(argv[2]);
    if (sqlite3_value_type(argv[2]) != SQLITE_INTEGER || places < 0 || places > 4)
        s->error = "tw_share: places must be 0 to 4";
    s->places = int(places);
    s->push(std::int64_t(value));
}

// The frame (the current row to the partition's end) loses its first row: the next row is
// the current one. Its value stays in the partition's sum.
void shareInverse(sqlite3_context *ctx, int, sqlite3_value **)
{
    if (Shares *s = sharesOf(ctx, false); s && s->current < s->count)
        ++s->current;
}

void shareValue(sqlite3_context *ctx)
{
    const Shares *s = sharesOf(ctx, false);
    if (!s || s->current >= s->count || !s->totalKnown)
        return sqlite3_result_null(ctx);
    if (s->error)
        return sqlite3_result_error(ctx, s->error, -1);
    const Int128 sum = s->sum();
    Int128 step = 1;
    for (int p = s->places; p < 4; ++p)
        step *= 10;
    const auto shareOf = [&](std::int64_t value) {
        const Int128 product = Int128(value) * s->total;
        return roundedQuotient(sum < 0 ? -product : product, (sum < 0 ? -sum : sum) * step) * step;
    };
    Int128 share = 0;
    if (s->current > 0) {
        // Values adding up to 0 give every row but the first nothing.
        share = sum == 0 ? 0 : shareOf(s->at(s->current));
    } else {
        // The first row takes what the others' rounded shares leave over.
        share = s->total;
        for (int i = 1; i < s->count && sum != 0; ++i) {
            const Int128 other = shareOf(s->at(i));
            if (!tw::decimal::fitsRaw(other))
                return sqlite3_result_error(ctx, "tw_share: a share is out of range", -1);
            share -= other;
        }
    }
    if (!tw::decimal::fitsRaw(share))
        return sqlite3_result_error(ctx, "tw_share: a share is out of range", -1);
    resultOf(ctx, share);
}

// SQLite may ask the last row's value of this call.
void shareFinal(sqlite3_context *ctx)
{
    shareValue(ctx);
    if (Shares *s = sharesOf(ctx, false)) {
        delete s->more;
        s->more = nullptr;
    }
}

} // namespace

int registerScale(sqlite3 *db)
{
    const int rc = sqlite3_create_function(db, "tw_scale", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &scale, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_window_function(db, "tw_share", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &shareStep,
                                          &shareFinal, &shareValue, &shareInverse, nullptr);
}

} // namespace tw::sqlite
