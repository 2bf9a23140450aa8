/*
 * Reads a database table into the dataset and passes posted, inserted and deleted rows on to a
 * TableWriter. readRows builds the SELECT and then has the writer resolve the key and the columns,
 * which the write methods depend on. Reads and writes first go through writer() and checkReady, so
 * a missing connection or an invalid table name throws before any SQL is built.
 */
#include "Table.h"
#include "RowStore_p.h"

#include "Connection.h"
#include "SqlText_p.h"
#include "TableWriter_p.h"
#include "DataError.h"
#include "Values_p.h"

#include <QSqlDriver>

Table::Table(QObject *parent) : DataSet(parent), m_writer(std::make_unique<tw::sql::TableWriter>()) {}

Table::~Table() = default;

namespace {

QString columnName(const Connection &c, const QString &name)
{
    if (tw::sql::isIdentifier(name))
        return name;
    return c.database().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

} // namespace

tw::sql::TableWriter &Table::writer()
{
    // setTableName stores the name in the table only, so the writer is given the current one at
    // each use.
    m_writer->setTable(m_tableName);
    return *m_writer;
}

QStringList Table::keyFieldNames() const
{
    return m_writer->keyFieldNames();
}

void Table::readRows(QList<FieldDef> &defs, tw::data::RowStore &rows)
{
    writer().checkReady(connection());
    const Connection &c = *connection();
    const QStringList key = c.primaryKey(m_tableName);
    QString sql = QStringLiteral("SELECT * FROM ") + m_tableName;
    if (m_filtered && !m_filter.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    // The order of SQL Server's clustered primary key, the same on every engine.
    if (!key.isEmpty()) {
        // The columns keep the order primaryKey gives them: a key of Inc and Line reads ORDER BY
        // Inc, Line.
        QStringList cols;
        for (const QString &k : key)
            cols << columnName(c, k);
        sql += QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
    }
    tw::sql::readInto(c, sql, {}, false, defs, rows);
    // Comes after the read because resolve works on the field definitions readInto has just
    // filled.
    m_writer->resolve(c, defs, true, key);
}

void Table::writeInsert(Row &row)
{
    writer().checkReady(connection());
    m_writer->insert(*connection(), *this, row);
}

void Table::insertRows(const std::vector<QVariantList> &rows)
{
    if (!isActive())
        throw DataError(QStringLiteral("the table %1 is not open").arg(m_tableName));
    writer().checkReady(connection());
    // The rows are all checked and converted before the first INSERT, so a wrong value count, or a
    // value normalise refuses, throws with nothing written even when it is in the last row.
    std::vector<Row> normalised;
    normalised.reserve(rows.size());
    for (const QVariantList &values : rows) {
        if (values.size() != fieldCount())
            throw DataError(QStringLiteral("a row for %1 has %2 values, the table has %3 fields")
                                .arg(m_tableName).arg(values.size()).arg(fieldCount()));
        Row row;
        row.reserve(values.size());
        for (int i = 0; i < values.size(); ++i)
            row << tw::values::normalise(fieldDef(i), values.at(i));
        normalised.push_back(std::move(row));
    }
    m_writer->insertMany(*connection(), *this, normalised);
}

void Table::writeUpdate(const Row &old, Row &row)
{
    writer().checkReady(connection());
    m_writer->update(*connection(), *this, old, row);
}

void Table::writeDelete(const Row &row)
{
    writer().checkReady(connection());
    m_writer->remove(*connection(), *this, row);
}
