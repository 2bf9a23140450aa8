#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;
class QTextStream;

/// Copies a whole database of the program (the host's tables and the module's, every
/// accounting unit) into an empty one of another engine: an office that outgrows its SQLite
/// file moves to a shared PostgreSQL server, and a server is backed up into a file.
namespace DatabaseMigration {

/// What one table holds for one accounting unit (Inc 0 for a table without units): its
/// rows and the exact sums of its amount columns, as decimal text.
struct TableFigures
{
    QString table;
    int inc = 0;
    qint64 rows = 0;
    QStringList sumColumns;
    QStringList sums;
    bool operator==(const TableFigures &) const = default;
};

/// The figures of \a tables on \a connection, by table and unit, amount columns as in
/// \a source's columns of Currency type. Tables missing from the database are left out.
QList<TableFigures> figures(Connection &connection, const QStringList &tables);

/// The tables of \a tables that hold rows, with their counts ("CFB_DEPT (3 行)").
QStringList nonEmptyTables(Connection &connection, const QStringList &tables);

/// Copies every row of \a tables (in that order, parents first) from \a source into
/// \a target, whose tables exist and are empty, in one transaction of \a target; checks the
/// figures of both sides before committing. \a progress gets 1 to 100. Throws DataError, or
/// std::runtime_error when the figures differ; then \a target is left as it was.
void copy(Connection &source, Connection &target, const QStringList &tables,
          const std::function<void(int percent)> &progress = {});

/// `tarnwick migrate --from CONNSTR --to CONNSTR [--module PATH]`. Returns the exit status:
/// 0 copied and checked, 1 a database refused, 2 bad input (the target not empty included).
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

/// Whether the command line is a migration.
bool isMigration(const QStringList &arguments);

} // namespace DatabaseMigration
