#include "SqliteDigest_p.h"

#include <QCryptographicHash>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tw::sqlite {

namespace {

// The rows as 128-bit hashes of their serialised values: sorted, they stand for the set of
// rows (duplicates kept) at a fraction of the cost of sorting and hashing the rows themselves.
struct Rows
{
    std::vector<XXH128_hash_t> hashes;
    std::string row; // reused for each row
};

void appendNumber(std::string &row, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i)
        row.push_back(char((bits >> (8 * i)) & 0xff));
}

// Each value as its storage class and bytes, a text or blob with its length first, so
// that no two different rows serialise alike.
void appendValue(std::string &row, sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        row.push_back('n');
        break;
    case SQLITE_INTEGER:
        row.push_back('i');
        appendNumber(row, std::uint64_t(sqlite3_value_int64(value)));
        break;
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        std::uint64_t bits;
        std::memcpy(&bits, &real, sizeof bits);
        row.push_back('r');
        appendNumber(row, bits);
        break;
    }
    default: {
        const bool blob = sqlite3_value_type(value) == SQLITE_BLOB;
        const void *bytes = blob ? sqlite3_value_blob(value) : static_cast<const void *>(sqlite3_value_text(value));
        const int length = sqlite3_value_bytes(value);
        row.push_back(blob ? 'b' : 't');
        appendNumber(row, std::uint64_t(length));
        if (length > 0)
            row.append(static_cast<const char *>(bytes), size_t(length));
        break;
    }
    }
}

void step(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    auto **rows = static_cast<Rows **>(sqlite3_aggregate_context(context, sizeof(Rows *)));
    if (!rows)
        return sqlite3_result_error_nomem(context);
    if (!*rows)
        *rows = new Rows;
    std::string &row = (*rows)->row;
    row.clear();
    for (int i = 0; i < argc; ++i)
        appendValue(row, argv[i]);
    (*rows)->hashes.push_back(XXH3_128bits(row.data(), row.size()));
}

void final(sqlite3_context *context)
{
    auto **state = static_cast<Rows **>(sqlite3_aggregate_context(context, 0));
    Rows *rows = state ? *state : nullptr;
    std::vector<XXH128_hash_t> none;
    std::vector<XXH128_hash_t> &all = rows ? rows->hashes : none;
    std::sort(all.begin(), all.end(), [](const XXH128_hash_t &a, const XXH128_hash_t &b) {
        return a.high64 != b.high64 ? a.high64 < b.high64 : a.low64 < b.low64;
    });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const XXH128_hash_t &h : all) {
        XXH128_canonical_t bytes;
        XXH128_canonicalFromHash(&bytes, h);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(bytes.digest), qsizetype(sizeof bytes.digest)));
    }
    const QByteArray hex = hash.result().toHex();
    sqlite3_result_text(context, hex.constData(), int(hex.size()), SQLITE_TRANSIENT);
    delete rows;
}

} // namespace

int registerRowsDigest(sqlite3 *db)
{
    return sqlite3_create_function_v2(db, "tw_rows_digest", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                      step, final, nullptr);
}

} // namespace tw::sqlite
