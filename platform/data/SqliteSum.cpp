#include "SqliteSum_p.h"

#include "Decimal_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace tw::sqlite {

namespace {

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

bool rawOfText(const unsigned char *text, int bytes, Int128 &raw)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(text), bytes);
    // Database text may carry more than four decimals; round those like the reader does.
    return tw::decimal::parseRaw(s, raw, true) == tw::decimal::ParseResult::Ok;
}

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

void step(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!state)
        return sqlite3_result_error_nomem(ctx);
    Int128 raw = 0;
    if (!valueRaw(state, argv[0], raw))
        return;
    ++state->count;
    state->setTotal(state->total() + raw);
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
    --state->count;
    state->setTotal(state->total() - raw);
}

// What SUM gives for an exact total: INTEGER when whole, else the REAL that reads back as the
// total, else the exact TEXT. \a text is the value's decimal text.
struct SumValue
{
    int type;
    QByteArray text;
    sqlite3_int64 integer = 0;
    double real = 0;
};

SumValue sumValue(Int128 total)
{
    if (total % tw::decimal::Scale == 0) {
        const Int128 units = total / tw::decimal::Scale;
        if (units >= INT64_MIN && units <= INT64_MAX)
            return {SQLITE_INTEGER, QByteArray::number(static_cast<qlonglong>(units)), static_cast<sqlite3_int64>(units)};
    }
    QByteArray text = tw::decimal::rawToText(total).toLatin1();
    // strtod rounds correctly: the nearest double to the exact decimal total.
    const double d = std::strtod(text.constData(), nullptr);
    if (total % tw::decimal::Scale != 0) {
        const auto back = tw::decimal::rawFromDouble(d);
        if (back && *back == total)
            return {SQLITE_FLOAT, text, 0, d};
    }
    return {SQLITE_TEXT, text};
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
    sqlite3_result_text(ctx, value.text.constData(), int(value.text.size()), SQLITE_TRANSIENT);
}

void final(sqlite3_context *ctx)
{
    result(ctx, static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0)));
}

void value(sqlite3_context *ctx)
{
    result(ctx, static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0)));
}

// tw_bucket_sums(value, column, spec[, column, spec ...]): the SUM(COALESCE(value, 0)) of
// each bucket, where a spec lists its buckets as ranges of the column's text and a row goes to
// the first range that holds it. One pass with one call a row, where a FILTER per bucket
// evaluates every bucket's condition on every row.
struct BucketSpec
{
    const unsigned char *bytes;
    int size;
};

// A spec: per bucket, a 2-byte length and the lower bound, a 1-byte flag whether an upper
// bound follows, and if so its 2-byte length and text. Lengths are little-endian.
int readLength(const unsigned char *p)
{
    return int(p[0]) | (int(p[1]) << 8);
}

// A column value as the buckets compare it: NULL and numbers sort before every text, blobs
// after (SQLite's order); a text by its bytes (the binary collation).
struct Code
{
    int type;
    const unsigned char *text = nullptr;
    int size = 0;
};

Code codeOf(sqlite3_value *v)
{
    Code code{sqlite3_value_type(v)};
    if (code.type == SQLITE_TEXT) {
        code.text = sqlite3_value_text(v);
        code.size = sqlite3_value_bytes(v);
    }
    return code;
}

int compareWithText(const Code &code, const unsigned char *text, int size)
{
    if (code.type != SQLITE_TEXT)
        return code.type == SQLITE_BLOB ? 1 : -1;
    // Codes are short: a loop beats a call to memcmp.
    const int n = std::min(code.size, size);
    for (int i = 0; i < n; ++i)
        if (code.text[i] != text[i])
            return int(code.text[i]) - int(text[i]);
    return code.size - size;
}

// The bucket of the spec that holds \a v (its index within the spec), or -1. With \a count
// the spec is read to its end and \a count set to its buckets; without, the search stops at
// the bucket found. False for a malformed spec.
bool bucketOf(const Code &v, BucketSpec spec, int &bucket, int *count)
{
    bucket = -1;
    const bool isNull = v.type == SQLITE_NULL;
    if (isNull && !count)
        return true;
    int index = 0;
    for (int at = 0; at < spec.size; ++index) {
        if (spec.size - at < 3)
            return false;
        const int lowSize = readLength(spec.bytes + at);
        const unsigned char *low = spec.bytes + at + 2;
        at += 2 + lowSize;
        if (at >= spec.size)
            return false;
        const bool bounded = spec.bytes[at++] != 0;
        const unsigned char *high = nullptr;
        int highSize = 0;
        if (bounded) {
            if (spec.size - at < 2)
                return false;
            highSize = readLength(spec.bytes + at);
            high = spec.bytes + at + 2;
            at += 2 + highSize;
        }
        if (at > spec.size)
            return false;
        if (bucket >= 0 || isNull)
            continue;
        if (compareWithText(v, low, lowSize) >= 0 && (!bounded || compareWithText(v, high, highSize) < 0)) {
            bucket = index;
            if (!count)
                return true;
        }
    }
    if (count)
        *count = index;
    return true;
}

constexpr int MaxBucketLists = 8;
constexpr int CachedCodeSize = 40;

// The bucket of the code a list last met: rows come in index order, where neighbours
// mostly share their codes.
struct LastCode
{
    int size; // -1: none
    int bucket;
    unsigned char text[CachedCodeSize];
};

struct BucketState
{
    int buckets;
    int firstOfList[MaxBucketLists]; // each list's first bucket among all
    LastCode last[MaxBucketLists];
    SumState sums[1]; // as many as there are buckets
};

void bucketStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const int lists = (argc - 1) / 2;
    if (argc < 3 || argc % 2 == 0 || lists > MaxBucketLists)
        return sqlite3_result_error(ctx, "tw_bucket_sums: a value, then up to 8 pairs of a column and its buckets", -1);
    const auto specOf = [argv](int l) {
        sqlite3_value *spec = argv[2 + 2 * l];
        return BucketSpec{static_cast<const unsigned char *>(sqlite3_value_blob(spec)), sqlite3_value_bytes(spec)};
    };
    int found[MaxBucketLists];
    auto *state = static_cast<BucketState *>(sqlite3_aggregate_context(ctx, 0));
    if (!state) {
        // A group's first row: the specs read whole, to size the group's sums.
        int counts[MaxBucketLists];
        int total = 0;
        for (int l = 0; l < lists; ++l) {
            if (!bucketOf(codeOf(argv[1 + 2 * l]), specOf(l), found[l], &counts[l]))
                return sqlite3_result_error(ctx, "tw_bucket_sums: a malformed list of buckets", -1);
            total += counts[l];
        }
        const auto bytes = offsetof(BucketState, sums) + sizeof(SumState) * size_t(std::max(total, 1));
        state = static_cast<BucketState *>(sqlite3_aggregate_context(ctx, int(bytes)));
        if (!state)
            return sqlite3_result_error_nomem(ctx);
        state->buckets = total;
        for (int l = 0, first = 0; l < lists; first += counts[l++]) {
            state->firstOfList[l] = first;
            state->last[l].size = -1;
        }
    } else {
        for (int l = 0; l < lists; ++l) {
            const Code code = codeOf(argv[1 + 2 * l]);
            LastCode &last = state->last[l];
            if (code.type == SQLITE_TEXT && code.size == last.size && std::memcmp(code.text, last.text, size_t(code.size)) == 0) {
                found[l] = last.bucket;
                continue;
            }
            if (!bucketOf(code, specOf(l), found[l], nullptr))
                return sqlite3_result_error(ctx, "tw_bucket_sums: a malformed list of buckets", -1);
            if (code.type == SQLITE_TEXT && code.size <= CachedCodeSize) {
                std::memcpy(last.text, code.text, size_t(code.size));
                last.size = code.size;
                last.bucket = found[l];
            }
        }
    }
    for (int l = 0; l < lists; ++l) {
        if (found[l] < 0)
            continue;
        const int b = state->firstOfList[l] + found[l];
        if (b >= state->buckets)
            return sqlite3_result_error(ctx, "tw_bucket_sums: the buckets changed within a group", -1);
        SumState *sum = &state->sums[b];
        Int128 raw = 0;
        // COALESCE(value, 0): a row with no value still makes its bucket non-empty.
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || valueRaw(sum, argv[0], raw)) {
            ++sum->count;
            sum->setTotal(sum->total() + raw);
            if (sum->total() > Limit || sum->total() < -Limit)
                sum->overflow = true;
        }
    }
}

// Each bucket as SUM would give it, tagged by type: "" for NULL, "i" an INTEGER, "r" the
// decimal text of a REAL, "t" a TEXT; separated by ';'.
void bucketFinal(sqlite3_context *ctx)
{
    const auto *state = static_cast<const BucketState *>(sqlite3_aggregate_context(ctx, 0));
    if (!state)
        return sqlite3_result_null(ctx);
    QByteArray out;
    for (int b = 0; b < state->buckets; ++b) {
        if (b > 0)
            out += ';';
        const SumState &sum = state->sums[b];
        if (sum.count <= 0)
            continue;
        if (sum.overflow)
            return sqlite3_result_error(ctx, "integer overflow", -1);
        const SumValue value = sumValue(sum.total());
        out += value.type == SQLITE_INTEGER ? 'i' : value.type == SQLITE_FLOAT ? 'r' : 't';
        out += value.text;
    }
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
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

int registerBucketSums(sqlite3 *db)
{
    return sqlite3_create_function(db, "tw_bucket_sums", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   &bucketStep, &bucketFinal);
}

int registerExactTrunc(sqlite3 *db)
{
    return sqlite3_create_function(db, "trunc", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &wholePart, nullptr,
                                   nullptr);
}

} // namespace tw::sqlite
