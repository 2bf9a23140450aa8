#include "TableStatistics.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"

namespace {

// The first figure of a stat1 row is the rows of the table; -1 when there is none.
qint64 analysedRows(Connection &connection, const QString &table)
{
    if (!connection.tableExists(QStringLiteral("sqlite_stat1")))
        return -1;
    Query query;
    query.setConnection(&connection);
    query.setSql({QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = '") + table + QStringLiteral("' LIMIT 1")});
    query.open();
    if (query.isEmpty())
        return -1;
    return query.field(0).asString().section(QLatin1Char(' '), 0, 0).toLongLong();
}

// MAX(rowid) is one step down the table's tree: the rows ever written, an upper bound of
// those there.
qint64 roughRows(Connection &connection, const QString &table)
{
    Query query;
    query.setConnection(&connection);
    query.setSql({QStringLiteral("SELECT MAX(rowid) FROM ") + table});
    query.open();
    return query.isEmpty() ? 0 : query.field(0).asInteger();
}

} // namespace

QStringList amountTables()
{
    return {QStringLiteral("CFB_BUDEXT"), QStringLiteral("CFB_ORIEXT"), QStringLiteral("CFB_BUDMAIN")};
}

void refreshStatistics(Connection &connection, const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    if (connection.driver() == Connection::Driver::SQLite) {
        // A whole pass: analysis_limit samples the first rows of each index, and there the
        // leading columns (unit, organisation) hold one value, so the planner would take the
        // organisation index for useless and walk a year instead.
        connection.execute(QStringLiteral("PRAGMA analysis_limit = 0"));
        for (const QString &table : tables)
            connection.execute(QStringLiteral("ANALYZE ") + table);
    } else if (connection.driver() == Connection::Driver::PostgreSQL) {
        // Outside a transaction a vacuum marks the pages all-visible as well, so that the
        // reports' covering index is read without the table (autovacuum would, later).
        const QString command = connection.inTransaction() ? QStringLiteral("ANALYZE ") : QStringLiteral("VACUUM (ANALYZE) ");
        connection.execute(command + tables.join(QStringLiteral(", ")));
    }
}

void noteWrite(Connection &connection, qint64 rows)
{
    if (connection.driver() != Connection::Driver::SQLite)
        return;
    // Many rows against what the statistics know: a first budget in an empty unit, an import.
    if (rows >= ManyRows && statisticsStale(connection)) {
        refreshStatistics(connection, amountTables());
        return;
    }
    // Else SQLite analyses the tables this connection used whose rows grew 25-fold since.
    connection.execute(QStringLiteral("PRAGMA optimize"));
}

// PostgreSQL counts the rows changed since the last ANALYZE; autovacuum acts on the same
// figure, but only a while later.
static bool postgresStale(Connection &connection)
{
    Query query;
    query.setConnection(&connection);
    query.setSql({QStringLiteral("SELECT CAST(GREATEST(C.reltuples, 0) AS BIGINT), S.n_mod_since_analyze"),
                  QStringLiteral("FROM pg_stat_user_tables S JOIN pg_class C ON C.oid = S.relid"),
                  QStringLiteral("WHERE S.schemaname = current_schema() AND S.relname IN ('cfb_budext', 'cfb_oriext', 'cfb_budmain')")});
    query.open();
    // More rows changed than the statistics knew of: they describe another table.
    for (query.first(); !query.eof(); query.next())
        if (query.field(1).asInteger() > query.field(0).asInteger() + ManyRows)
            return true;
    return false;
}

bool statisticsStale(Connection &connection)
{
    if (connection.driver() == Connection::Driver::PostgreSQL)
        return postgresStale(connection);
    if (connection.driver() != Connection::Driver::SQLite)
        return false;
    for (const QString &table : amountTables()) {
        const qint64 rows = roughRows(connection, table);
        const qint64 known = analysedRows(connection, table);
        if ((known < 0 && rows > 0) || rows > 2 * known + ManyRows)
            return true;
    }
    return false;
}
