/*
 * Moves the content of one database into another, empty one and proves the result by comparing row
 * counts and amount sums. run() drives it: it reads the options, opens and checks the source,
 * loads the module for its table names, makes sure the target holds no rows, has the tables
 * created there and calls copy(). That function does the inserts and the comparison in a single
 * transaction of the target, so a failure at any row undoes the whole copy. The source is only
 * read.
 */
#include "DatabaseMigration.h"

#include "BatchFrame.h"
#include "Host.h"
#include "HostError.h"
#include "HostSchema.h"
#include "HostSql_p.h"
#include "ModuleLibrary.h"

#include "module/BatchJobs.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <stdexcept>

namespace {

struct Column
{
    QString name;
    FieldType type;
};

// The condition is false for every row, so the query returns no data but still describes its
// columns. That avoids asking each engine's own catalogue.
QList<Column> columnsOf(Connection &connection, const QString &table)
{
    const auto query = HostSql::select(connection, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    QList<Column> columns;
    for (const FieldDef &def : query->fieldDefs())
        columns.append({def.name, def.type});
    return columns;
}

// Case is ignored because engines report names differently: PostgreSQL folds unquoted names to
// lower case, while SQLite keeps them as they were written.
bool hasColumn(const QList<Column> &columns, const QString &name)
{
    for (const Column &column : columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Exact decimal text, so that "12.5000" on one engine and "12.5" on the other compare equal.
QString plainDecimal(QString text)
{
    text = text.trimmed();
    // Empty text counts as zero, so that a side which yields no text for a sum equals a side which
    // yields 0.
    if (text.isEmpty())
        return QStringLiteral("0");
    // Zeros are cut only behind a decimal point, otherwise "1200" would become "12". "3.00" loses
    // its zeros, then the bare point, and ends as "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A negative zero such as "-0.00" has become "-0" by now and must equal "0".
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

// Reading goes by unit and year, so that memory follows one year of one unit, not the
// whole database: the WHERE clause of each slice.
QStringList slicesOf(Connection &connection, const QString &table, const QList<Column> &columns)
{
    // The year is used for slicing only together with the unit; a table with IsYear but no Inc is
    // read in one piece.
    const bool byInc = hasColumn(columns, QStringLiteral("Inc"));
    const bool byYear = byInc && hasColumn(columns, QStringLiteral("IsYear"));
    // One empty clause, not an empty list: the caller loops over the slices, and without an entry
    // the table would be skipped.
    if (!byInc)
        return {QString()};
    const auto keys = HostSql::select(connection, byYear ? QStringLiteral("SELECT DISTINCT Inc, IsYear FROM %1 ORDER BY 1, 2").arg(table)
                                                : QStringLiteral("SELECT DISTINCT Inc FROM %1 ORDER BY 1").arg(table));
    QStringList slices;
    for (int row = 0; row < keys->rowCount(); ++row) {
        // The keys go into the text as integers, giving for example " WHERE Inc = 1 AND IsYear =
        // 2024". The slices are distinct, so no row is read twice.
        QString where = QStringLiteral(" WHERE Inc = %1").arg(keys->valueAt(row, 0).toLongLong());
        if (byYear)
            where += QStringLiteral(" AND IsYear = %1").arg(keys->valueAt(row, 1).toLongLong());
        slices.append(where);
    }
    return slices;
}

qint64 rowCount(Connection &connection, const QString &table)
{
    const auto query = HostSql::select(connection, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return query->valueAt(0, 0).toLongLong();
}

QString figuresText(const QList<DatabaseMigration::TableFigures> &list)
{
    QString text;
    for (const auto &f : list) {
        text += QStringLiteral("%1 核算单位 %2: %3 行").arg(f.table).arg(f.inc).arg(f.rows);
        for (int i = 0; i < f.sumColumns.size(); ++i)
            text += QStringLiteral(", %1 合计 %2").arg(f.sumColumns[i], f.sums.value(i));
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Builds one aggregate query per table. Its result columns have a fixed order that the reading
// loop depends on: the unit at 0, the row count at 1, and the sum of amount column i at 2 + i.
QList<DatabaseMigration::TableFigures> DatabaseMigration::figures(Connection &connection, const QStringList &tables)
{
    QList<TableFigures> result;
    for (const QString &table : tables) {
        if (!connection.tableExists(table))
            continue;
        const QList<Column> columns = columnsOf(connection, table);
        QStringList sumColumns;
        QStringList terms{QStringLiteral("COUNT(*)")};
        for (const Column &column : columns)
            if (column.type == FieldType::Currency) {
                sumColumns << column.name;
                terms << QStringLiteral("SUM(%1)").arg(column.name);
            }
        // A table without units selects a constant 0 in the place of Inc, which keeps the
        // positions of the other columns the same.
        const bool byInc = hasColumn(columns, QStringLiteral("Inc"));
        const auto query = HostSql::select(connection, byInc ? QStringLiteral("SELECT Inc, %1 FROM %2 GROUP BY Inc ORDER BY Inc")
                                                          .arg(terms.join(QStringLiteral(", ")), table)
                                                    : QStringLiteral("SELECT 0, %1 FROM %2").arg(terms.join(QStringLiteral(", ")), table));
        for (int row = 0; row < query->rowCount(); ++row) {
            TableFigures f;
            // Table and column names are put in upper case, since copy() compares these records
            // for equality across two engines that may spell them differently.
            f.table = table.toUpper();
            f.inc = int(query->valueAt(row, 0).toLongLong());
            f.rows = query->valueAt(row, 1).toLongLong();
            for (const QString &column : sumColumns)
                f.sumColumns << column.toUpper();
            // valueAt() takes a row index from 0, but field() reads the current record, and record
            // numbers start at 1.
            query->setRecNo(row + 1);
            for (int i = 0; i < sumColumns.size(); ++i)
                f.sums << plainDecimal(query->field(2 + i).asString());
            // A COUNT without GROUP BY returns a row even for an empty table. Leaving it out makes
            // an empty table on one side equal a missing one on the other.
            if (f.rows > 0)
                result.append(f);
        }
    }
    return result;
}

QStringList DatabaseMigration::nonEmptyTables(Connection &connection, const QStringList &tables)
{
    QStringList found;
    for (const QString &table : tables)
        if (connection.tableExists(table))
            if (const qint64 rows = rowCount(connection, table); rows > 0)
                found << QStringLiteral("%1 (%2 行)").arg(table).arg(rows);
    return found;
}

void DatabaseMigration::copy(Connection &source, Connection &target, const QStringList &tables,
                             const std::function<void(int)> &progress)
{
    // The total serves the progress alone; the rows to copy are found again slice by slice.
    qint64 total = 0;
    for (const QString &table : tables)
        if (source.tableExists(table))
            total += rowCount(source, table);
    qint64 done = 0;
    int shown = 0;

    // From here to the commit everything belongs to one transaction. The try block starts right
    // after it, so that any exception below reaches the rollback.
    target.beginTransaction();
    try {
        for (const QString &table : tables) {
            if (!source.tableExists(table))
                continue;
            const QList<Column> from = columnsOf(source, table);
            const QList<Column> to = columnsOf(target, table);
            // A column the target lacks would be lost; one the source lacks (an older
            // database) takes the target's default.
            QStringList names;
            QStringList places;
            for (const Column &column : from) {
                // Thrown before the first row of this table is inserted; rows of earlier tables
                // are undone by the rollback.
                if (!hasColumn(to, column.name))
                    throw DataError(QStringLiteral("目标数据库的表 %1 没有列 %2：请先用同一版本的程序打开它").arg(table, column.name));
                // The size is taken before the name is appended, so placeholder and column share
                // an index: columns A and B give "(A, B) VALUES (:p0, :p1)".
                places << QStringLiteral(":p%1").arg(names.size());
                names << column.name;
            }
            // One insert statement serves all rows of the table; only its parameters change from
            // row to row.
            Query insert;
            insert.setConnection(&target);
            insert.addSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), places.join(QStringLiteral(", "))));
            for (const QString &where : slicesOf(source, table, from)) {
                // The columns are named in the order of names, not selected with *, so that value
                // i of a row belongs to parameter i.
                const auto rows = HostSql::select(source, QStringLiteral("SELECT %1 FROM %2%3")
                                                     .arg(names.join(QStringLiteral(", ")), table, where));
                for (int row = 0; row < rows->rowCount(); ++row) {
                    for (int i = 0; i < names.size(); ++i)
                        insert.setParam(QStringLiteral("p%1").arg(i), rows->valueAt(row, i));
                    insert.execSql();
                    ++done;
                    // The division rounds down: with 400 rows, the first three give 0 and are not
                    // reported, the fourth gives 1. Each percentage is reported at most once,
                    // since shown only grows.
                    const int percent = total > 0 ? int(done * 100 / total) : 100;
                    if (progress && percent > shown && percent > 0) {
                        shown = percent;
                        progress(percent);
                    }
                }
            }
        }
        // Both sides are read before the commit. The target is queried on the connection that did
        // the inserts, which sees its own uncommitted rows.
        const QList<TableFigures> before = figures(source, tables);
        const QList<TableFigures> after = figures(target, tables);
        if (before != after)
            throw std::runtime_error(QStringLiteral("复制后的数据与原数据不一致，已撤销：\n原数据库：\n%1目标数据库：\n%2")
                                         .arg(figuresText(before), figuresText(after))
                                         .toStdString());
        target.commit();
    } catch (...) {
        // Catches everything, an exception from the progress callback included. Rethrowing with a
        // bare throw keeps the type, by which run() chooses its message.
        target.rollback();
        throw;
    }
    // Needed when no row brought the figure to 100, as with a source whose tables are all empty.
    if (progress && shown < 100)
        progress(100);
}

bool DatabaseMigration::isMigration(const QStringList &arguments)
{
    // The first argument is the program's name, so the command is the second.
    return arguments.size() > 1 && arguments[1] == u"migrate";
}

int DatabaseMigration::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString from;
    QString to;
    QString modulePath = ModuleLibrary::defaultPath();
    try {
        // Skips the program's name and the word "migrate"; what remains is options with their
        // values.
        BatchOptions options(arguments.mid(2));
        from = options.value(QStringLiteral("--from")).value_or(QString());
        to = options.value(QStringLiteral("--to")).value_or(QString());
        modulePath = options.value(QStringLiteral("--module")).value_or(modulePath);
        options.finish();
        if (from.isEmpty() || to.isEmpty())
            throw BatchInputError(QStringLiteral("请用 --from 和 --to 给出原数据库和目标数据库"));
    } catch (const BatchInputError &error) {
        err << error.message() << Qt::endl;
        return BatchBadInput;
    }
    // SQLite by default creates a missing file when it is opened, so a mistyped name is caught
    // here first. The prefix "sqlite:" is 7 characters long, hence mid(7).
    if (from.startsWith(QStringLiteral("sqlite:")) && !QFileInfo::exists(from.mid(7))) {
        err << QStringLiteral("原数据库文件 %1 不存在").arg(from.mid(7)) << Qt::endl;
        return BatchBadInput;
    }
    // Messages show the redacted form of a connection string, never the string as typed. The
    // lambda returns the status too, so a caller can report and leave in one statement.
    const auto refused = [&](const QString &what, const QString &connection, const QString &why) {
        err << QStringLiteral("%1 %2：%3").arg(what, Connection::redacted(connection), why) << Qt::endl;
        return BatchFailed;
    };

    std::unique_ptr<Connection> source;
    try {
        source = Connection::open(from);
    } catch (const DataError &error) {
        return refused(QStringLiteral("无法打开原数据库"), from, refusalText(error));
    }
    // Only the host's tables are required here; a module table missing from the source is passed
    // over by copy().
    for (const QString &table : HostSchema::tableNames())
        if (!source->tableExists(table))
            return refused(QStringLiteral("原数据库"), from, QStringLiteral("不是本程序的数据库（没有表 %1）").arg(table));
    if (Connection::redacted(from) == Connection::redacted(to)) {
        err << QStringLiteral("原数据库和目标数据库是同一个") << Qt::endl;
        return BatchBadInput;
    }

    // Declared before the target, so it is destroyed after it: the library stays loaded as long as
    // the host that was given it exists.
    std::unique_ptr<ModuleLibrary> module;
    try {
        module = std::make_unique<ModuleLibrary>(modulePath);
    } catch (const HostError &error) {
        err << error.message() << Qt::endl;
        return BatchFailed;
    }
    // The order matters, since copy() fills the tables in this sequence: the host's first, then
    // the module's.
    const QStringList tables = HostSchema::tableNames() + module->tableList();

    // The host keeps a pointer to this frame, so the frame is declared first and outlives it.
    BatchFrame frame(err);
    std::unique_ptr<Host> target;
    try {
        auto connection = Connection::open(to);
        // Checked before anything is created in it.
        const QStringList occupied = nonEmptyTables(*connection, tables);
        if (!occupied.isEmpty()) {
            err << QStringLiteral("目标数据库 %1 不是空的，没有复制任何数据：%2")
                       .arg(Connection::redacted(to), occupied.join(QStringLiteral("、")))
                << Qt::endl;
            return BatchBadInput;
        }
        // The host takes over the connection; from here on it is reached through
        // target->connection().
        target = std::make_unique<Host>(std::move(connection));
        target->setFrame(&frame);
        if (!target->maintainModuleTables(*module))
            return refused(QStringLiteral("无法在目标数据库中建立数据表"), to, QStringLiteral("建表语句被拒绝"));
    } catch (const DataError &error) {
        return refused(QStringLiteral("无法打开目标数据库"), to, refusalText(error));
    }

    try {
        // Checked again now that the tables exist: the figures check at the end refuses
        // rows that another program adds during the copy.
        if (const QStringList occupied = nonEmptyTables(target->connection(), tables); !occupied.isEmpty()) {
            err << QStringLiteral("目标数据库不是空的，没有复制任何数据：%1").arg(occupied.join(QStringLiteral("、"))) << Qt::endl;
            return BatchBadInput;
        }
        // A line per tenth once the copy has run for a second, as the other batch commands do.
        QElapsedTimer started;
        // The clock starts just before the copy, so the time spent opening databases and creating
        // tables does not count.
        started.start();
        int written = 0;
        copy(*source, target->connection(), tables, [&](int percent) {
            // Integer division drops the last digit: 47 gives 40. If the first second ends at 36
            // percent, the first line says 30, and 10 and 20 are never written.
            const int tenth = percent / 10 * 10;
            if (tenth > written && started.elapsed() >= 1000) {
                written = tenth;
                err << QStringLiteral("复制数据: %1%").arg(tenth) << Qt::endl;
            }
        });
        // Read once more after the commit, so the printed figures are those the target now holds.
        const QList<TableFigures> list = figures(target->connection(), tables);
        out << QStringLiteral("已从 %1 复制到 %2，行数与金额合计两边一致：")
                   .arg(Connection::redacted(from), Connection::redacted(to))
            << Qt::endl
            << figuresText(list) << Qt::flush;
        return BatchDone;
    } catch (const DataError &error) {
        err << QStringLiteral("复制失败，目标数据库没有改变：%1").arg(refusalText(error)) << Qt::endl;
        return BatchFailed;
    } catch (const std::runtime_error &error) {
        // The text was thrown as UTF-8 by toStdString() and is turned back the same way, which
        // keeps the Chinese message and its table of figures intact.
        err << QString::fromStdString(error.what()) << Qt::endl;
        return BatchFailed;
    }
}
