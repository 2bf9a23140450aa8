#pragma once

// What a connection learns once and uses on every write: prepared statements by their text,
// and per table its columns, its primary key and whether the database fills values in.

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;
struct sqlite3;
struct sqlite3_stmt;

namespace tw::sql {

/// What the database itself may put into a table's rows, and the table's shape.
struct TableFacts
{
    QStringList primaryKey;  ///< key columns in key order; empty when there is none
    QSet<QString> columns;   ///< column names, lower case
    QSet<QString> defaulted; ///< lower-case names of columns with a DEFAULT or an automatic value
    /// Triggers or computed columns: any write may change any column.
    bool rewrites = false;
};

/// One per Connection. Forgotten when a statement changes the schema through the data layer
/// (Connection::forgetSchema()).
class ConnectionCache
{
public:
    explicit ConnectionCache(const Connection &connection) : m_connection(connection) {}

    /// A forward-only query prepared once for \a sql on this connection; the caller binds
    /// values by position, runs it and finishes it. Shared, so it outlives a clearing of the
    /// cache while in use.
    std::shared_ptr<QSqlQuery> prepared(const QString &sql);
    /// The same through SQLite's own API on the connection's handle \a db (SqliteStatement_p).
    std::shared_ptr<sqlite3_stmt> sqlitePrepared(sqlite3 *db, const QString &sql);
    const TableFacts &facts(const QString &table);
    void clear();

private:
    TableFacts readFacts(const QString &table) const;

    const Connection &m_connection;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    QHash<QString, std::shared_ptr<sqlite3_stmt>> m_sqliteStatements;
    QHash<QString, TableFacts> m_tables; // keys lower case
    TableFacts m_missing;
};

} // namespace tw::sql
