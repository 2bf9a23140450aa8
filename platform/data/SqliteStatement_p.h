#pragma once

// Writes through SQLite's own API on a connection's handle, for statements of many bound
// values: QtSql's binding costs several times what the engine does with such a statement.

#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tw::sql {

/// Prepares \a sql on \a db; the statement is finalised when the last holder lets it go,
/// which must be before the database closes (ConnectionCache is cleared first). Throws
/// DataError with the database's message.
std::shared_ptr<sqlite3_stmt> sqlitePrepare(sqlite3 *db, const QString &sql);
/// Binds \a values by position as the data layer binds them everywhere (Currency as an
/// integer, its text or a blob of its text, see values::toBind), runs the statement once
/// and resets it. Throws DataError as any refused statement does; returns rows changed.
int sqliteExecute(sqlite3 *db, sqlite3_stmt *statement, const QVariantList &values);

} // namespace tw::sql
