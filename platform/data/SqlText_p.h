#pragma once

// Statement text and execution helpers shared by Connection, Query and Table.

#include "Connection.h"
#include "DataError.h"
#include "Field.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tw::data { class RowStore; }

namespace tw::sql {

struct ParsedParams
{
    QString text;            ///< the statement with each :Name replaced by ?
    QStringList occurrences; ///< parameter names in the order of their ? marks
    QStringList names;       ///< distinct names, in order of first appearance
};

/// Finds :Name parameters outside single-quoted strings, double-quoted identifiers,
/// comments and :: casts.
ParsedParams parseParams(const QString &sql);
/// The "?" marks of a statement outside quoted strings, quoted names and comments.
int countMarks(const QString &sql);
/// Whether the text begins with SELECT or WITH, after blanks, comments and parentheses.
bool isSelect(const QString &sql);
/// Whether the text begins with CREATE, ALTER or DROP (after blanks and comments).
bool changesSchema(const QString &sql);
/// A plain SQL identifier: a letter or underscore, then letters, digits or underscores.
bool isIdentifier(const QString &name);
/// A table name: an identifier, optionally qualified by a schema identifier.
bool isTableName(const QString &name);
/// The database's own message for a failed statement, on one line.
QString errorText(const QSqlError &error);
/// The error to throw for a failed statement: the database's message, with what refused
/// the work (a duplicate key, a locked or full database...) read from the engine's code.
DataError databaseError(const QSqlError &error);

/// A forward-only query on the connection with the precision policy of its driver.
QSqlQuery makeQuery(const Connection &connection);
/// Hands a statement about to run, with its values, to the statement observer, if any.
void observe(const QString &sql, const QVariantList &binds);
/// Runs a statement with positional values (prepared when \a binds is not empty or
/// \a prepare is set); throws DataError with the database's message.
void run(QSqlQuery &query, const QString &sql, const QVariantList &binds, bool prepare);
/// Runs a query prepared before (see ConnectionCache) with positional values; throws
/// DataError with the database's message.
void exec(QSqlQuery &prepared, const QVariantList &binds);
/// Reads every row of a query that has run into memory and finishes it.
void readResult(const Connection &connection, QSqlQuery &query, QList<FieldDef> &defs,
                std::vector<QList<QVariant>> &rows);
/// Runs a SELECT and reads every row into \a store (reset to the statement's fields),
/// converting each value once; finishes the statement.
void readInto(const Connection &connection, const QString &sql, const QVariantList &binds, bool prepare,
              QList<FieldDef> &defs, tw::data::RowStore &store);
/// Runs a SELECT, reads every row into memory and finishes the statement.
void readAll(const Connection &connection, const QString &sql, const QVariantList &binds,
             bool prepare, QList<FieldDef> &defs, std::vector<QList<QVariant>> &rows);

} // namespace tw::sql
