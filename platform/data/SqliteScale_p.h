#pragma once

struct sqlite3;

namespace tw::sqlite {

/// Registers tw_scale(x, n, d, places) on the connection: x * n / d, exactly on decimals,
/// rounded half away from zero to \a places decimals (0 to 4). The arguments are read as
/// the exact SUM reads them (integers, REALs to four places, decimal text); NULL when any is
/// NULL. An error when d is 0, an argument is no number, or an argument or the result leaves
/// Currency's range. The result is stored as a bound amount is: INTEGER when whole, REAL
/// when that reads back exactly, else a BLOB of the decimal text, so that a NUMERIC column
/// keeps it to the last place.
///
/// Beside it the window function tw_share(value, total, places) OVER (PARTITION BY ...
/// ORDER BY ... ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING): \a total (the first
/// non-NULL one of the partition) shared out over the partition's values in proportion to
/// them, each row's share value * total / sum rounded half away from zero to \a places
/// decimals (0 to 4), and the partition's first row (in the window's order) taking what the
/// others' rounded shares leave over, so that the shares add up to the total exactly. With
/// values adding up to 0 the first row gets the whole total. NULL values count as 0; NULL
/// when the total is NULL. Returns an SQLite result code.
int registerScale(sqlite3 *db);

} // namespace tw::sqlite
