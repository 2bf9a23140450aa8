/*
 * Gives an SQLite connection its own sum(x), usable over window frames too, and trunc(x), both
 * computed in exact decimals rather than doubles. An amount is a 128-bit integer scaled by
 * tw::decimal::Scale, so 2.5 is held as 25000. step() and inverse() read a row's value through
 * valueRaw() and add it to, or take it from, the SumState that SQLite keeps for the aggregate.
 * value() and final() pass that state to result(), which lets sumValue() choose the SQLite type of
 * the answer.
 */
#include "SqliteSum_p.h"
#include "SqliteExactSum_p.h"

#include "Decimal_p.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace tw::sqlite {

using namespace tw::sqlite::exact;

namespace {

bool rawOfText(const unsigned char *text, int bytes, Int128 &raw)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(text), bytes);
    // Database text may carry more than four decimals; round those like the reader does.
    return tw::decimal::parseRaw(s, raw, true) == tw::decimal::ParseResult::Ok;
}

} // namespace

namespace exact {

// Returns false when the value must not be added: for NULL, and for a REAL with no raw form, which
// also marks the state as overflowed.
bool valueRaw(SumState *state, sqlite3_value *v, Int128 &raw)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        raw = Int128(sqlite3_value_int64(v)) * tw::decimal::Scale;
        return true;
    case SQLITE_FLOAT: {
        const auto r = tw::decimal::rawFromDouble(sqlite3_value_double(v));
        if (!r) {
            state->overflow = true;
            return false;
        }
        raw = *r;
        return true;
    }
    default: {
        // The text is fetched before its length, because sqlite3_value_text() may convert the
        // value and so change its byte count.
        const unsigned char *t = sqlite3_value_text(v);
        const int bytes = sqlite3_value_bytes(v);
        if (!t || !rawOfText(t, bytes, raw)) {
            // Like the built-in SUM, text that is no number counts by its numeric prefix.
            const auto r = tw::decimal::rawFromDouble(sqlite3_value_double(v));
            raw = r ? *r : 0;
        }
        return true;
    }
    }
}

SumValue sumValue(Int128 total)
{
    // A total of 30000 gives INTEGER 3. A whole total beyond 64 bits skips the REAL attempt below
    // and goes out as TEXT.
    if (total % tw::decimal::Scale == 0) {
        const Int128 units = total / tw::decimal::Scale;
        if (units >= INT64_MIN && units <= INT64_MAX)
            return {SQLITE_INTEGER, QByteArray::number(static_cast<qlonglong>(units)), static_cast<sqlite3_int64>(units)};
    }
    QByteArray text = tw::decimal::rawToText(total).toLatin1();
    // strtod rounds correctly: the nearest double to the exact decimal total.
    const double d = std::strtod(text.constData(), nullptr);
    // A total of 25000 gives 2.5, which reads back as 25000, so REAL loses nothing. A total with
    // more digits than a double holds reads back differently and stays TEXT.
    if (total % tw::decimal::Scale != 0) {
        const auto back = tw::decimal::rawFromDouble(d);
        if (back && *back == total)
            return {SQLITE_FLOAT, text, 0, d};
    }
    return {SQLITE_TEXT, text};
}

} // namespace exact

namespace {

void step(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // SQLite allocates this block zeroed on the first call for an aggregate and returns the same
    // block afterwards; null means it is out of memory.
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!state)
        return sqlite3_result_error_nomem(ctx);
    Int128 raw = 0;
    if (!valueRaw(state, argv[0], raw))
        return;
    ++state->count;
    state->setTotal(state->total() + raw);
    // Once set, the flag stays set, even if later rows bring the total back within the limit.
    if (state->total() > Limit || state->total() < -Limit)
        state->overflow = true;
}

// Window frames: a row leaves the frame.
void inverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!state)
        return sqlite3_result_error_nomem(ctx);
    Int128 raw = 0;
    if (!valueRaw(state, argv[0], raw))
        return;
    // valueRaw() skips the same values here as in step(), so the count returns to 0 when no
    // counted row is left in the frame.
    --state->count;
    state->setTotal(state->total() - raw);
}

void result(sqlite3_context *ctx, const SumState *state)
{
    if (!state || state->count <= 0)
        return sqlite3_result_null(ctx);
    if (state->overflow)
        return sqlite3_result_error(ctx, "integer overflow", -1);
    const SumValue value = sumValue(state->total());
    if (value.type == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, value.integer);
    if (value.type == SQLITE_FLOAT)
        return sqlite3_result_double(ctx, value.real);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this function returns.
    sqlite3_result_text(ctx, value.text.constData(), int(value.text.size()), SQLITE_TRANSIENT);
}

void final(sqlite3_context *ctx)
{
    // Size 0 asks for the existing state without creating one. It is null when step() never ran,
    // so a sum over no rows is NULL.
    result(ctx, static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0)));
}

void value(sqlite3_context *ctx)
{
    result(ctx, static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0)));
}

// trunc(x): the whole part of an amount, toward zero, read as SUM reads its values, so
// that a sum converted in the statement truncates exactly as Currency's division does.
void wholePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SumState state{};
    Int128 raw = 0;
    if (!valueRaw(&state, argv[0], raw))
        return state.overflow ? sqlite3_result_error(ctx, "integer overflow", -1) : sqlite3_result_null(ctx);
    const Int128 units = raw / tw::decimal::Scale; // __int128 division truncates toward zero
    if (units >= INT64_MIN && units <= INT64_MAX)
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(units));
    const QByteArray text = tw::decimal::rawToText(units * tw::decimal::Scale).toLatin1();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

int registerExactSum(sqlite3 *db)
{
    return sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                          nullptr, &step, &final, &value, &inverse, nullptr);
}

int registerExactTrunc(sqlite3 *db)
{
    return sqlite3_create_function(db, "trunc", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &wholePart, nullptr,
                                   nullptr);
}

} // namespace tw::sqlite
