#include "Table.h"

#include "Connection.h"
#include "SqlText_p.h"
#include "Values_p.h"

#include <QSqlDriver>

Table::Table(QObject *parent) : DataSet(parent) {}

namespace {

QString columnName(const Connection &c, const QString &name)
{
    if (tw::sql::isIdentifier(name))
        return name;
    return c.database().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

} // namespace

QStringList Table::keyFieldNames() const
{
    return m_keyFields;
}

void Table::checkReady() const
{
    if (!connection())
        throw DataError(QStringLiteral("the table %1 has no connection").arg(m_tableName));
    if (!tw::sql::isTableName(m_tableName))
        throw DataError(QStringLiteral("\"%1\" is not a valid table name").arg(m_tableName));
}

void Table::readRows(QList<FieldDef> &defs, std::vector<Row> &rows)
{
    checkReady();
    const Connection &c = *connection();
    const QStringList key = c.primaryKey(m_tableName);
    QString sql = QStringLiteral("SELECT * FROM ") + m_tableName;
    if (m_filtered && !m_filter.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    // The order of SQL Server's clustered primary key, the same on every engine.
    if (!key.isEmpty()) {
        QStringList cols;
        for (const QString &k : key)
            cols << columnName(c, k);
        sql += QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
    }
    tw::sql::readAll(c, sql, {}, false, defs, rows);
    m_keyFields.clear();
    for (const QString &k : key) {
        for (const FieldDef &d : std::as_const(defs)) {
            if (d.name.compare(k, Qt::CaseInsensitive) == 0) {
                m_keyFields << d.name;
                break;
            }
        }
    }
    if (m_keyFields.size() != key.size())
        m_keyFields.clear();
    if (m_keyFields.isEmpty())
        for (const FieldDef &d : std::as_const(defs))
            m_keyFields << d.name;
}

QString Table::whereKey(const Row &row, QVariantList &binds) const
{
    QStringList terms;
    for (const QString &k : m_keyFields) {
        const int i = fieldIndex(k);
        const QVariant v = row.value(i);
        if (tw::values::isNull(v)) {
            terms << columnName(*connection(), k) + QStringLiteral(" IS NULL");
        } else {
            terms << columnName(*connection(), k) + QStringLiteral(" = ?");
            binds << v;
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

void Table::readBack(Row &row)
{
    QVariantList binds;
    const QString where = whereKey(row, binds);
    if (where.isEmpty())
        return;
    QList<FieldDef> defs;
    std::vector<Row> rows;
    tw::sql::readAll(*connection(),
                     QStringLiteral("SELECT * FROM %1 WHERE %2").arg(m_tableName, where), binds,
                     true, defs, rows);
    if (rows.empty())
        return;
    // Match by name: the read-back columns come in the same order, but stay safe.
    Row fresh = row;
    for (int i = 0; i < defs.size(); ++i) {
        const int f = fieldIndex(defs[i].name);
        if (f >= 0)
            fresh[f] = tw::values::fromDatabase(fieldDef(f).type, rows.front().at(i));
    }
    row = fresh;
}

void Table::writeInsert(Row &row)
{
    checkReady();
    const Connection &c = *connection();
    QStringList columns, marks;
    QVariantList binds;
    for (int i = 0; i < fieldCount(); ++i) {
        const QVariant v = row.value(i);
        if (tw::values::isNull(v))
            continue; // leaves the column to its DEFAULT
        columns << columnName(c, fieldDef(i).name);
        marks << QStringLiteral("?");
        binds << v;
    }
    QString sql = columns.isEmpty()
                      ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_tableName)
                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_tableName, columns.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    QSqlQuery q = tw::sql::makeQuery(c);
    tw::sql::run(q, sql, binds, true);
    q.finish();
    readBack(row);
}

void Table::writeUpdate(const Row &old, Row &row)
{
    checkReady();
    const Connection &c = *connection();
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < fieldCount(); ++i) {
        if (tw::values::equal(old.value(i), row.value(i))
            && tw::values::isNull(old.value(i)) == tw::values::isNull(row.value(i)))
            continue;
        sets << columnName(c, fieldDef(i).name) + QStringLiteral(" = ?");
        binds << row.value(i);
    }
    if (sets.isEmpty())
        return;
    const QString where = whereKey(old, binds);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_tableName, sets.join(QStringLiteral(", ")), where);
    QSqlQuery q = tw::sql::makeQuery(c);
    tw::sql::run(q, sql, binds, true);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw DataError(QStringLiteral("the row to update was not found in %1: it was changed "
                                       "or deleted by another user")
                            .arg(m_tableName));
    readBack(row);
}

void Table::writeDelete(const Row &row)
{
    checkReady();
    QVariantList binds;
    const QString where = whereKey(row, binds);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_tableName, where);
    QSqlQuery q = tw::sql::makeQuery(*connection());
    tw::sql::run(q, sql, binds, true);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw DataError(QStringLiteral("the row to delete was not found in %1: it was changed "
                                       "or deleted by another user")
                            .arg(m_tableName));
}
