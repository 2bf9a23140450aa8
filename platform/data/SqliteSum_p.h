#pragma once

struct sqlite3;

namespace tw::sqlite {

/// Replaces SUM(x) on the connection by an exact decimal sum: integers exactly, REAL
/// values rounded to four places, text parsed as a decimal; NULL ignored; NULL for no
/// non-null value; INTEGER when the total is whole, else the REAL nearest to the total
/// when reading it back rounded to four places gives the total, else the exact TEXT.
/// Returns an SQLite result code.
int registerExactSum(sqlite3 *db);

/// Replaces trunc(x) (one argument) by its exact form on amounts: the value read as SUM
/// reads it, cut toward zero to a whole number; INTEGER, or the exact TEXT beyond 64 bits;
/// NULL for NULL. Returns an SQLite result code.
int registerExactTrunc(sqlite3 *db);

/// Registers the aggregates tw_bucket_sums(value, column, ranges[, column, ranges ...]) and
/// tw_whole_bucket_sums(...) of the same arguments (SqliteBuckets.cpp): for each bucket of
/// each list of ranges (a BLOB, see BucketSums) the SUM(COALESCE(value, 0)) of the rows whose
/// column falls in the bucket's range, a row counting in the first bucket of its list that holds it,
/// exact as SUM. The whole form first groups a group's rows by the columns, cuts each such
/// sum toward zero to a whole number, and sums those, the total first. The result is one
/// TEXT, separated by ';': empty for NULL, else "i" and an INTEGER, "r" and the decimal text
/// of a REAL, or "t" and a TEXT, as SUM would give each. An error when a sum overflows.
/// Beside them tw_group_sums (sums hashed by keys) and tw_bucket (a code's bucket index);
/// SqliteBuckets.cpp describes each. Returns an SQLite result code.
int registerBucketSums(sqlite3 *db);

} // namespace tw::sqlite
