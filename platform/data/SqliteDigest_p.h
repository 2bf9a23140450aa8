#pragma once

struct sqlite3;

namespace tw::sqlite {

/// Registers the aggregate tw_rows_digest(v1, v2, ...) on the connection: a SHA-256, in
/// hex, of the rows it is given taken as a set (their order ignored, a row given twice
/// counted twice), every value told apart by its storage class and exact bytes: of their
/// 128-bit XXH3 hashes, sorted. So a statement can say whether a set of rows changed
/// without handing the rows back. (The digest is compared only with one taken the same way
/// in the same program; it is stored nowhere.)
/// Returns an SQLite result code.
int registerRowsDigest(sqlite3 *db);

} // namespace tw::sqlite
