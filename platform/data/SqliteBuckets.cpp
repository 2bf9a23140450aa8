// Sums by codes in one aggregate call a row, exact as SUM: tw_bucket_sums by buckets of
// codes, tw_whole_bucket_sums for sums cut to whole units by groups of the codes first, and
// tw_group_sums by the codes themselves, hashed where SQLite's GROUP BY sorts every row.
#include "SqliteSum_p.h"
#include "SqliteExactSum_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace tw::sqlite {

using namespace tw::sqlite::exact;

namespace {

void addTo(SumState &sum, Int128 raw)
{
    ++sum.count;
    sum.setTotal(sum.total() + raw);
    if (sum.total() > Limit || sum.total() < -Limit)
        sum.overflow = true;
}

// Appends a bucket's value as SUM would give it; false when it overflowed.
bool appendSum(QByteArray &out, const SumState &sum)
{
    if (sum.count <= 0)
        return true;
    if (sum.overflow)
        return false;
    const SumValue value = sumValue(sum.total());
    out += value.type == SQLITE_INTEGER ? 'i' : value.type == SQLITE_FLOAT ? 'r' : 't';
    out += value.text;
    return true;
}

// tw_bucket_sums(value, column, ranges[, column, ranges ...]): the SUM(COALESCE(value, 0)) of
// each bucket, where a BLOB lists a column's buckets as ranges of its text and a row goes to
// the first range that holds it. One pass with one call a row, where a FILTER per bucket
// evaluates every bucket's condition on every row.
struct BucketRanges
{
    const unsigned char *bytes;
    int size;
};

BucketRanges rangesOf(sqlite3_value *v)
{
    return BucketRanges{static_cast<const unsigned char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)};
}

// A range list: per bucket, a 2-byte length and the lower bound, a 1-byte flag whether an upper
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

// The bucket of \a ranges that holds \a v (its index among them), or -1. With \a count the
// list is read to its end and \a count set to its buckets; without, the search stops at the
// bucket found. False for a malformed list.
bool bucketOf(const Code &v, BucketRanges ranges, int &bucket, int *count)
{
    bucket = -1;
    const bool isNull = v.type == SQLITE_NULL;
    if (isNull && !count)
        return true;
    int index = 0;
    for (int at = 0; at < ranges.size; ++index) {
        if (ranges.size - at < 3)
            return false;
        const int lowSize = readLength(ranges.bytes + at);
        const unsigned char *low = ranges.bytes + at + 2;
        at += 2 + lowSize;
        if (at >= ranges.size)
            return false;
        const bool bounded = ranges.bytes[at++] != 0;
        const unsigned char *high = nullptr;
        int highSize = 0;
        if (bounded) {
            if (ranges.size - at < 2)
                return false;
            highSize = readLength(ranges.bytes + at);
            high = ranges.bytes + at + 2;
            at += 2 + highSize;
        }
        if (at > ranges.size)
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

    bool holds(const Code &code) const
    {
        return code.type == SQLITE_TEXT && code.size == size && std::memcmp(code.text, text, size_t(size)) == 0;
    }
    void remember(const Code &code, int found)
    {
        if (code.type != SQLITE_TEXT || code.size > CachedCodeSize)
            return;
        std::memcpy(text, code.text, size_t(code.size));
        size = code.size;
        bucket = found;
    }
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
    int found[MaxBucketLists];
    auto *state = static_cast<BucketState *>(sqlite3_aggregate_context(ctx, 0));
    if (!state) {
        // A group's first row: the range lists read whole, to size the group's sums.
        int counts[MaxBucketLists];
        int total = 0;
        for (int l = 0; l < lists; ++l) {
            if (!bucketOf(codeOf(argv[1 + 2 * l]), rangesOf(argv[2 + 2 * l]), found[l], &counts[l]))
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
            if (last.holds(code)) {
                found[l] = last.bucket;
                continue;
            }
            if (!bucketOf(code, rangesOf(argv[2 + 2 * l]), found[l], nullptr))
                return sqlite3_result_error(ctx, "tw_bucket_sums: a malformed list of buckets", -1);
            last.remember(code, found[l]);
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
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || valueRaw(sum, argv[0], raw))
            addTo(*sum, raw);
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
        if (!appendSum(out, state->sums[b]))
            return sqlite3_result_error(ctx, "integer overflow", -1);
    }
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}
// tw_whole_bucket_sums(value, column, ranges[, column, ranges ...]): the rows of a group taken by
// their codes in the lists' columns, each such sum cut toward zero to whole units (as
// trunc(SUM(value)) of a GROUP BY those columns would), then the total of the cut sums and
// their buckets' sums (COALESCE(cut, 0)): "total;b1;b2...". A list may have no buckets: its
// column still groups.
struct CodeGroup
{
    SumState sum;
    int bucket[MaxBucketLists]; // among all buckets, or -1
};

struct WholeGroups
{
    int lists = 0;
    int buckets = 0;
    int firstOfList[MaxBucketLists] = {};
    std::unordered_map<std::string, CodeGroup> groups;
    std::string key; // reused for each row
};

// A group's key part for one code, as tw_group_sums hands its keys back: a type byte (0
// NULL, 1 text), a 4-byte length and the code's text. Codes are text: a number groups by
// its text.
void appendKey(std::string &key, sqlite3_value *v)
{
    const bool null = sqlite3_value_type(v) == SQLITE_NULL;
    const auto *text = null ? nullptr : reinterpret_cast<const char *>(sqlite3_value_text(v));
    const auto n = static_cast<std::uint32_t>(text ? sqlite3_value_bytes(v) : 0);
    key += char(null ? 0 : 1);
    key.append(reinterpret_cast<const char *>(&n), sizeof n);
    if (text)
        key.append(text, n);
}

void wholeStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const int lists = (argc - 1) / 2;
    if (argc < 3 || argc % 2 == 0 || lists > MaxBucketLists)
        return sqlite3_result_error(ctx, "tw_whole_bucket_sums: a value, then up to 8 pairs of a column and its buckets", -1);
    auto **slot = static_cast<WholeGroups **>(sqlite3_aggregate_context(ctx, sizeof(WholeGroups *)));
    if (!slot)
        return sqlite3_result_error_nomem(ctx);
    if (!*slot) {
        // Freed by the final call, which SQLite makes for every group it began, errors too.
        auto *made = new (std::nothrow) WholeGroups;
        if (!made)
            return sqlite3_result_error_nomem(ctx);
        *slot = made;
        made->lists = lists;
        for (int l = 0; l < lists; ++l) {
            int found = -1, count = 0;
            if (!bucketOf(codeOf(argv[1 + 2 * l]), rangesOf(argv[2 + 2 * l]), found, &count))
                return sqlite3_result_error(ctx, "tw_whole_bucket_sums: a malformed list of buckets", -1);
            made->firstOfList[l] = made->buckets;
            made->buckets += count;
        }
    }
    WholeGroups &whole = **slot;
    if (whole.lists != lists)
        return sqlite3_result_error(ctx, "tw_whole_bucket_sums: the lists changed within a group", -1);
    whole.key.clear();
    for (int l = 0; l < lists; ++l)
        appendKey(whole.key, argv[1 + 2 * l]);
    auto at = whole.groups.find(whole.key);
    if (at == whole.groups.end()) {
        CodeGroup group{};
        for (int l = 0; l < lists; ++l) {
            int found = -1;
            if (!bucketOf(codeOf(argv[1 + 2 * l]), rangesOf(argv[2 + 2 * l]), found, nullptr))
                return sqlite3_result_error(ctx, "tw_whole_bucket_sums: a malformed list of buckets", -1);
            group.bucket[l] = found < 0 ? -1 : whole.firstOfList[l] + found;
            if (group.bucket[l] >= whole.buckets)
                return sqlite3_result_error(ctx, "tw_whole_bucket_sums: the buckets changed within a group", -1);
        }
        at = whole.groups.emplace(whole.key, group).first;
    }
    SumState &sum = at->second.sum;
    Int128 raw = 0;
    if (valueRaw(&sum, argv[0], raw))
        addTo(sum, raw);
}

void wholeFinal(sqlite3_context *ctx)
{
    auto **slot = static_cast<WholeGroups **>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot)
        return sqlite3_result_null(ctx);
    std::unique_ptr<WholeGroups> whole(*slot);
    *slot = nullptr;
    SumState total{};
    std::vector<SumState> buckets(size_t(whole->buckets));
    for (const auto &[key, group] : whole->groups) {
        if (group.sum.overflow)
            return sqlite3_result_error(ctx, "integer overflow", -1);
        // A group of no values has no sum: it adds to no total, and 0 to its buckets.
        const bool none = group.sum.count <= 0;
        const Int128 cut = none ? 0 : group.sum.total() / tw::decimal::Scale * tw::decimal::Scale;
        if (!none)
            addTo(total, cut);
        for (int l = 0; l < whole->lists; ++l)
            if (group.bucket[l] >= 0)
                addTo(buckets[size_t(group.bucket[l])], cut);
    }
    QByteArray out;
    bool fits = appendSum(out, total);
    for (const SumState &bucket : buckets) {
        out += ';';
        fits = fits && appendSum(out, bucket);
    }
    if (!fits)
        return sqlite3_result_error(ctx, "integer overflow", -1);
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// tw_group_sums(n, value1, ..., valueN, key[, key ...]): the SUM of each value by each
// distinct list of keys, in one row: a BLOB of the groups, each its keys (appendKey), then
// its n sums, each tagged as tw_bucket_sums tags it after a 4-byte length. Groups come in
// any order.
struct KeyedSums
{
    int values = 0;
    std::unordered_map<std::string, std::vector<SumState>> groups;
    std::string key; // reused for each row
};

void groupStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const int values = argc > 0 ? sqlite3_value_int(argv[0]) : 0;
    if (values < 1 || argc < 2 + values)
        return sqlite3_result_error(ctx, "tw_group_sums: a count of values, the values, then their keys", -1);
    auto **slot = static_cast<KeyedSums **>(sqlite3_aggregate_context(ctx, sizeof(KeyedSums *)));
    if (!slot)
        return sqlite3_result_error_nomem(ctx);
    if (!*slot) {
        // Freed by the final call, which SQLite makes for every group it began, errors too.
        *slot = new (std::nothrow) KeyedSums;
        if (!*slot)
            return sqlite3_result_error_nomem(ctx);
        (*slot)->values = values;
    }
    KeyedSums &sums = **slot;
    if (sums.values != values)
        return sqlite3_result_error(ctx, "tw_group_sums: the count of values changed", -1);
    sums.key.clear();
    for (int k = 1 + values; k < argc; ++k)
        appendKey(sums.key, argv[k]);
    std::vector<SumState> &group = sums.groups[sums.key];
    group.resize(size_t(values));
    for (int v = 0; v < values; ++v) {
        Int128 raw = 0;
        if (valueRaw(&group[size_t(v)], argv[1 + v], raw))
            addTo(group[size_t(v)], raw);
    }
}

void groupFinal(sqlite3_context *ctx)
{
    auto **slot = static_cast<KeyedSums **>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot)
        return sqlite3_result_null(ctx);
    std::unique_ptr<KeyedSums> sums(*slot);
    *slot = nullptr;
    std::string out;
    for (const auto &[key, group] : sums->groups) {
        out += key;
        for (const SumState &sum : group) {
            QByteArray value;
            if (!appendSum(value, sum))
                return sqlite3_result_error(ctx, "integer overflow", -1);
            const auto n = static_cast<std::uint32_t>(value.size());
            out.append(reinterpret_cast<const char *>(&n), sizeof n);
            out.append(value.constData(), size_t(value.size()));
        }
    }
    sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
}

// tw_bucket(code, ranges): the index of the first bucket of the list that holds the code, or
// -1: a CASE of the same ranges, in C, remembering the last code of the statement (rows come
// in index order, where neighbours share their codes).
void bucketOfCode(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Code code = codeOf(argv[0]);
    auto *last = static_cast<LastCode *>(sqlite3_get_auxdata(ctx, 1));
    if (last && last->holds(code))
        return sqlite3_result_int(ctx, last->bucket);
    int found = -1;
    if (!bucketOf(code, rangesOf(argv[1]), found, nullptr))
        return sqlite3_result_error(ctx, "tw_bucket: a malformed list of buckets", -1);
    sqlite3_result_int(ctx, found);
    if (!last) {
        // Kept with the list while it stays the same for the statement's rows.
        sqlite3_set_auxdata(ctx, 1, new (std::nothrow) LastCode{-1, -1, {}}, [](void *p) { delete static_cast<LastCode *>(p); });
        last = static_cast<LastCode *>(sqlite3_get_auxdata(ctx, 1));
    }
    if (last)
        last->remember(code, found);
}

} // namespace

int registerBucketSums(sqlite3 *db)
{
    if (const int rc = sqlite3_create_function(db, "tw_bucket_sums", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                               nullptr, &bucketStep, &bucketFinal);
        rc != SQLITE_OK)
        return rc;
    if (const int rc = sqlite3_create_function(db, "tw_whole_bucket_sums", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                               nullptr, &wholeStep, &wholeFinal);
        rc != SQLITE_OK)
        return rc;
    if (const int rc = sqlite3_create_function(db, "tw_group_sums", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                               &groupStep, &groupFinal);
        rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function(db, "tw_bucket", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &bucketOfCode, nullptr,
                                   nullptr);
}

} // namespace tw::sqlite
