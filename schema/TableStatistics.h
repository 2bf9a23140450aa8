#pragma once

// The planner's statistics of the module's tables. SQLite has none until ANALYZE runs, and
// without them it picks indexes by guesswork (a report walked the item index over both years
// instead of the year's rows); PostgreSQL's autovacuum keeps its own, but only some time
// after a bulk write.

#include <QStringList>

class Connection;

/// The tables whose statistics the amount statements depend on.
QStringList amountTables();

/// Rows written at once from which the statistics of the amount tables are refreshed.
constexpr int ManyRows = 5000;

/// Refreshes the statistics of \a tables (ANALYZE: on SQLite a pass over each index, about
/// a second a million rows; on PostgreSQL outside a transaction VACUUM (ANALYZE), which
/// also marks the pages all-visible). Throws DataError.
void refreshStatistics(Connection &connection, const QStringList &tables);

/// After a committed write of \a rows rows to the amount tables, on SQLite: refreshes their
/// statistics when the write was large and left them far behind (statisticsStale), else
/// lets SQLite refresh those that the tables' growth made stale (PRAGMA optimize).
/// PostgreSQL's autovacuum does this itself. Throws DataError.
void noteWrite(Connection &connection, qint64 rows);

/// Whether the statistics of the amount tables are missing or far behind their rows (rows
/// written by an older version or another program, or not yet seen by autovacuum).
/// Throws DataError.
bool statisticsStale(Connection &connection);
