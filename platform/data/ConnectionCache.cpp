#include "ConnectionCache_p.h"

#include "Connection.h"
#include "DataError.h"
#include "SqlText_p.h"
#include "SqliteStatement_p.h"
#include "Values_p.h"

#include <QSqlIndex>
#include <QSqlRecord>

namespace tw::sql {

namespace {

// Enough for every statement text a window writes with; a form that builds more clears it.
constexpr int MaxStatements = 128;

QList<QList<QVariant>> rowsOf(const Connection &c, const QString &sql, const QString &table)
{
    QList<FieldDef> defs;
    std::vector<QList<QVariant>> rows;
    readAll(c, sql, {table}, true, defs, rows);
    return QList<QList<QVariant>>(rows.begin(), rows.end());
}

} // namespace

std::shared_ptr<QSqlQuery> ConnectionCache::prepared(const QString &sql)
{
    if (auto it = m_statements.constFind(sql); it != m_statements.constEnd())
        return *it;
    if (m_statements.size() >= MaxStatements)
        m_statements.clear();
    auto query = std::make_shared<QSqlQuery>(makeQuery(m_connection));
    if (!query->prepare(sql))
        throw databaseError(query->lastError());
    m_statements.insert(sql, query);
    return query;
}

std::shared_ptr<sqlite3_stmt> ConnectionCache::sqlitePrepared(sqlite3 *db, const QString &sql)
{
    if (auto it = m_sqliteStatements.constFind(sql); it != m_sqliteStatements.constEnd())
        return *it;
    if (m_sqliteStatements.size() >= MaxStatements)
        m_sqliteStatements.clear();
    return *m_sqliteStatements.insert(sql, sqlitePrepare(db, sql));
}

const TableFacts &ConnectionCache::facts(const QString &table)
{
    const QString key = table.toLower();
    if (auto it = m_tables.constFind(key); it != m_tables.constEnd())
        return *it;
    TableFacts facts = readFacts(table);
    // A table that is not there yet is asked about again next time.
    if (facts.columns.isEmpty()) {
        m_missing = facts;
        return m_missing;
    }
    return *m_tables.insert(key, facts);
}

void ConnectionCache::clear()
{
    m_statements.clear();
    m_sqliteStatements.clear();
    m_tables.clear();
}

TableFacts ConnectionCache::readFacts(const QString &table) const
{
    TableFacts f;
    const Connection &c = m_connection;
    switch (c.driver()) {
    case Connection::Driver::SQLite: {
        // hidden 2 and 3 are generated columns; an INTEGER PRIMARY KEY alone numbers itself.
        const auto cols = rowsOf(c, QStringLiteral("SELECT name, dflt_value, pk, hidden, upper(type) "
                                                   "FROM pragma_table_xinfo(?) ORDER BY cid"), table);
        QList<QPair<int, QString>> key;
        for (const auto &r : cols) {
            const QString name = r.at(0).toString();
            f.columns.insert(name.toLower());
            if (!r.at(1).isNull())
                f.defaulted.insert(name.toLower());
            if (r.at(2).toInt() > 0)
                key.append({r.at(2).toInt(), name});
            if (r.at(3).toInt() >= 2)
                f.rewrites = true;
        }
        std::sort(key.begin(), key.end());
        for (const auto &k : key)
            f.primaryKey << k.second;
        if (key.size() == 1) {
            for (const auto &r : cols)
                if (r.at(0).toString() == f.primaryKey.front() && r.at(4).toString() == u"INTEGER")
                    f.defaulted.insert(f.primaryKey.front().toLower());
        }
        f.rewrites = f.rewrites
                     || !rowsOf(c, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' "
                                                  "AND lower(tbl_name) = lower(?)"), table).isEmpty();
        break;
    }
    case Connection::Driver::PostgreSQL: {
        const auto cols = rowsOf(c, QStringLiteral(
            "SELECT column_name, column_default IS NOT NULL OR is_identity = 'YES', "
            "is_generated <> 'NEVER' FROM information_schema.columns "
            "WHERE table_schema = current_schema() AND lower(table_name) = lower(?) "
            "ORDER BY ordinal_position"), table);
        for (const auto &r : cols) {
            const QString name = r.at(0).toString().toLower();
            f.columns.insert(name);
            if (values::asBoolean(r.at(1)))
                f.defaulted.insert(name);
            if (values::asBoolean(r.at(2)))
                f.rewrites = true;
        }
        for (const auto &r : rowsOf(c, QStringLiteral(
                 "SELECT k.column_name FROM information_schema.table_constraints t "
                 "JOIN information_schema.key_column_usage k "
                 "ON k.constraint_name = t.constraint_name "
                 "AND k.constraint_schema = t.constraint_schema "
                 "AND k.table_name = t.table_name "
                 "WHERE t.constraint_type = 'PRIMARY KEY' "
                 "AND t.table_schema = current_schema() "
                 "AND lower(t.table_name) = lower(?) "
                 "ORDER BY k.ordinal_position"), table))
            f.primaryKey << r.at(0).toString();
        f.rewrites = f.rewrites
                     || !rowsOf(c, QStringLiteral(
                            "SELECT 1 FROM pg_trigger g JOIN pg_class r ON r.oid = g.tgrelid "
                            "WHERE NOT g.tgisinternal AND r.relnamespace = current_schema()::regnamespace "
                            "AND lower(r.relname) = lower(?)"), table).isEmpty();
        break;
    }
    case Connection::Driver::ODBC: {
        // Nothing is known of defaults or triggers here: every written row is read back.
        const QSqlRecord record = c.database().record(table);
        for (int i = 0; i < record.count(); ++i) {
            f.columns.insert(record.fieldName(i).toLower());
            f.defaulted.insert(record.fieldName(i).toLower());
        }
        const QSqlIndex index = c.database().primaryIndex(table);
        for (int i = 0; i < index.count(); ++i)
            f.primaryKey << index.fieldName(i);
        f.rewrites = true;
        break;
    }
    }
    return f;
}

} // namespace tw::sql
