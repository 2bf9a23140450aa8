/*
 * Turns the posted and deleted rows of a dataset into parameterised INSERT, UPDATE and DELETE
 * statements on one table. resolve() must run first: it works out which fields are written, which
 * of them identify a row and how each name is spelt in SQL, and the writing methods rely on these
 * lists. Single-row writes go through write() and the connection's cache of prepared statements,
 * and whereKey() builds the condition that finds a row again. Where the database may have altered
 * what was written, readBack() fetches the row anew. An update or delete that touches no row is
 * reported as a conflict with another user.
 */
#include "TableWriter_p.h"

#include "Connection.h"
#include "ConnectionCache_p.h"
#include "DataError.h"
#include "SqlText.h"
#include "SqlText_p.h"
#include "Values_p.h"

#include <QSqlDriver>

namespace tw::sql {

namespace {

// A plain identifier is written as it is; any other name is quoted by the driver in its engine's
// own style.
QString columnName(const Connection &c, const QString &name)
{
    if (isIdentifier(name))
        return name;
    return c.database().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

// SQLite keeps any text in a VARCHAR column, and a NUL inside a text; the other engines
// refuse what is too long, and PostgreSQL any NUL. Refusing both here keeps the data valid
// for every engine and the behaviour the same.
void checkText(const FieldDef &def, const QVariant &value)
{
    // Only text fields are checked, and a null always passes.
    if ((def.type != FieldType::String && def.type != FieldType::Memo) || values::isNull(value))
        return;
    const QString text = value.toString();
    if (text.contains(QChar(0)))
        throw DataError(QStringLiteral("field %1: the text contains a NUL character").arg(def.name),
                        DataError::Kind::BadValue, def.name);
    // A size of 0 or less means no limit, and a Memo is never measured. With size 10, a text of 10
    // passes and one of 11 is refused.
    if (def.type != FieldType::String || def.size <= 0)
        return;
    if (text.size() > def.size)
        throw DataError(QStringLiteral("field %1: the text has %2 characters, at most %3 fit")
                            .arg(def.name).arg(text.size()).arg(def.size),
                        DataError::Kind::TooLong, def.name);
}

// Decides whether update() writes a column. A text and a number with the same written form count
// as the same, so changing 5 to "5" writes nothing.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return values::equal(a, b) && values::isNull(a) == values::isNull(b);
}

// A table the connection knows nothing of (another schema's) is read back every time.
bool rewrites(const TableFacts &facts)
{
    return facts.rewrites || facts.columns.isEmpty();
}

int indexIn(const QList<FieldDef> &defs, const QString &name)
{
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

void TableWriter::resolve(const Connection &connection, const QList<FieldDef> &defs, bool allFields,
                          const QStringList &key)
{
    // The old lists go first, so if anything below throws, no column or key of an earlier table
    // remains.
    m_columns.clear();
    m_keyFields.clear();
    checkReady(&connection);
    const TableFacts &facts = connection.cache().facts(m_table);
    if (allFields) {
        for (int i = 0; i < defs.size(); ++i)
            m_columns << i;
    } else {
        // The query returns no rows; it is run so that an unknown table raises the database's own
        // error here rather than at the first write.
        if (facts.columns.isEmpty()) {
            // Not a table the connection knows: the database says why.
            QList<FieldDef> none;
            std::vector<QList<QVariant>> rows;
            readAll(connection, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(m_table), {},
                    false, none, rows);
        }
        // The facts are looked up by lower-case name, so the dataset may spell a column in any
        // case.
        for (int i = 0; i < defs.size(); ++i)
            if (facts.columns.contains(defs[i].name.toLower()))
                m_columns << i;
    }

    for (const QString &k : key) {
        const int i = indexIn(defs, k);
        // The key is used whole or not at all, as part of a key could match several rows. With key
        // (A, B) and written fields A and C, B is missing, so the key is dropped and A and C
        // together identify the row.
        if (i < 0 || !m_columns.contains(i)) {
            m_keyFields.clear();
            break;
        }
        // The dataset's spelling is kept, not the key's, since whereKey() looks the field up by
        // this name.
        m_keyFields << defs[i].name;
    }
    if (m_keyFields.isEmpty())
        for (int i : std::as_const(m_columns))
            m_keyFields << defs[i].name;
    // Names as the statements write them, worked out once rather than at every post.
    m_quoted.clear();
    // One entry per field, written or not, so that the position in this list equals the field
    // index that quoted() receives.
    for (const FieldDef &def : defs)
        m_quoted << columnName(connection, def.name);
}

QString TableWriter::quoted(const Connection &c, const QString &name, int field) const
{
    // An index outside the list, such as -1 for a field that was not found, falls back to working
    // the name out anew.
    return field >= 0 && field < m_quoted.size() ? m_quoted.at(field) : columnName(c, name);
}

QStringList TableWriter::keyFieldNames() const
{
    return m_keyFields;
}

void TableWriter::checkReady(const Connection *connection) const
{
    if (!connection)
        throw DataError(QStringLiteral("the table %1 has no connection").arg(m_table));
    // A name already found valid is not parsed again. The test for an empty name is needed because
    // m_checkedTable starts empty too and would match it.
    if (m_table == m_checkedTable && !m_table.isEmpty())
        return;
    // The name is put into the SQL text itself, where no placeholder can stand for it, so it has
    // to be checked before any statement is built.
    if (!isTableName(m_table))
        throw DataError(QStringLiteral("\"%1\" is not a valid table name").arg(m_table));
    m_checkedTable = m_table;
}

// Appends its values to binds in the order of its placeholders, so the caller must already have
// added the values of every placeholder that stands earlier in the statement.
QString TableWriter::whereKey(const Connection &c, const DataSet &dataSet, const DataSet::Row &row,
                              QVariantList &binds) const
{
    QStringList terms;
    for (const QString &k : m_keyFields) {
        const int f = dataSet.fieldIndex(k);
        const QVariant v = row.value(f);
        // In SQL a comparison with NULL is never true, so "= ?" would not find such a row. No
        // value is bound for this term.
        if (values::isNull(v)) {
            terms << quoted(c, k, f) + QStringLiteral(" IS NULL");
        } else {
            terms << quoted(c, k, f) + QStringLiteral(" = ?");
            binds << v;
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

void TableWriter::readBack(const Connection &c, const DataSet &dataSet, DataSet::Row &row) const
{
    QVariantList binds;
    // The key is taken from the row as just written, so a changed key finds the row under its new
    // value.
    const QString where = whereKey(c, dataSet, row, binds);
    if (where.isEmpty())
        return;
    QList<FieldDef> defs;
    std::vector<QList<QVariant>> rows;
    const auto statement = c.cache().prepared(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(m_table, where));
    QSqlQuery &q = *statement;
    exec(q, binds);
    readResult(c, q, defs, rows);
    // With no match the row keeps the values that were posted.
    if (rows.empty())
        return;
    // Match by name: fields of the dataset that the table lacks keep their values.
    DataSet::Row fresh = row;
    for (int i = 0; i < defs.size(); ++i) {
        const int f = dataSet.fieldIndex(defs[i].name);
        if (f >= 0 && m_columns.contains(f))
            fresh[f] = values::fromDatabase(dataSet.fieldDef(f).type, rows.front().at(i));
    }
    // The row is replaced only once all its columns have been converted.
    row = fresh;
}

int TableWriter::write(const Connection &c, const QString &sql, const QVariantList &binds) const
{
    const auto statement = c.cache().prepared(sql);
    QSqlQuery &q = *statement;
    exec(q, binds);
    // The count is read before finish(), which makes the query inactive; after that it would be
    // -1, and the callers that test for 0 would miss a row that was not there.
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void TableWriter::insert(const Connection &c, const DataSet &dataSet, DataSet::Row &row) const
{
    checkReady(&c);
    QStringList columns, marks;
    QVariantList binds;
    // Asked at each write, so a trigger created meanwhile counts (the lookup is a hash).
    const TableFacts &facts = c.cache().facts(m_table);
    bool filledIn = rewrites(facts);
    for (int i : m_columns) {
        const QVariant v = row.value(i);
        if (values::isNull(v)) {
            // A null in a column that has a default means the database picks the value, so the row
            // has to be read back to show it.
            filledIn = filledIn || facts.defaulted.contains(dataSet.fieldDef(i).name.toLower());
            continue; // leaves the column to its DEFAULT
        }
        checkText(dataSet.fieldDef(i), v);
        columns << quoted(c, dataSet.fieldDef(i).name, i);
        marks << QStringLiteral("?");
        binds << v;
    }
    // A row of nulls leaves no column to name, and an empty column list is not valid SQL.
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(m_table, columns.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", ")));
    write(c, sql, binds);
    if (filledIn)
        readBack(c, dataSet, row);
}

void TableWriter::insertMany(const Connection &c, const DataSet &dataSet,
                             const std::vector<DataSet::Row> &rows) const
{
    checkReady(&c);
    const TableFacts &facts = c.cache().facts(m_table);
    // A null in a column with a DEFAULT leaves it out, as insert() does; rows in one
    // statement share the columns they leave out. Bound values stay under SQLite's oldest
    // limit of 999 per statement.
    constexpr int MaxValues = 999;
    constexpr int MaxRows = 250;
    std::size_t at = 0;
    while (at < rows.size()) {
        QList<int> columns;
        // A null in a column without a default is bound as NULL, so it does not split the rows
        // into separate statements.
        for (int i : m_columns)
            if (!values::isNull(rows[at].value(i)) || !facts.defaulted.contains(dataSet.fieldDef(i).name.toLower()))
                columns << i;
        const auto sameColumns = [&](const DataSet::Row &row) {
            for (int i : m_columns) {
                const bool left = values::isNull(row.value(i)) && facts.defaulted.contains(dataSet.fieldDef(i).name.toLower());
                // A column must be either left out or listed; when both or neither hold, this row
                // needs a different column list and starts the next statement.
                if (left == columns.contains(i))
                    return false;
            }
            return true;
        };
        // At least 1, so the division below is defined when every column is left out.
        const int perRow = std::max<int>(1, int(columns.size()));
        // 8 columns allow 999 / 8 = 124 rows, 3 columns would allow 333 but are held to 250, and
        // more than 999 columns still give 1 row, so the loop always moves on.
        const int most = std::max(1, std::min(MaxRows, MaxValues / perRow));
        QVariantList binds;
        int count = 0;
        // The first row is taken without a comparison, as the column list was made from it.
        for (; at < rows.size() && count < most && (count == 0 || sameColumns(rows[at])); ++at, ++count)
            for (int i : std::as_const(columns)) {
                const QVariant v = rows[at].value(i);
                checkText(dataSet.fieldDef(i), v);
                binds << v;
            }
        if (columns.isEmpty()) {
            // DEFAULT VALUES inserts a single row, so these rows are written one at a time.
            for (int r = 0; r < count; ++r)
                write(c, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table), {});
            continue;
        }
        QStringList names;
        for (int i : std::as_const(columns))
            names << quoted(c, dataSet.fieldDef(i).name, i);
        write(c, sqlInsertRows(m_table, names, count), binds);
    }
}

void TableWriter::update(const Connection &c, const DataSet &dataSet, const DataSet::Row &old,
                         DataSet::Row &row) const
{
    checkReady(&c);
    QStringList sets, checks;
    QVariantList binds, checkBinds;
    const QStringList checkFields = dataSet.updateCheckFields();
    for (int i : m_columns) {
        const FieldDef &def = dataSet.fieldDef(i);
        const bool changed = !sameValue(old.value(i), row.value(i));
        if (changed) {
            checkText(def, row.value(i));
            sets << quoted(c, def.name, i) + QStringLiteral(" = ?");
            binds << row.value(i);
        }
        // Optimistic check: the row must still hold what was read. Times are left out, as
        // drivers do not give them back to the last digit.
        if ((changed || checkFields.contains(def.name, Qt::CaseInsensitive))
            && !m_keyFields.contains(def.name, Qt::CaseInsensitive) && def.type != FieldType::DateTime) {
            if (values::isNull(old.value(i))) {
                checks << quoted(c, def.name, i) + QStringLiteral(" IS NULL");
            } else {
                checks << quoted(c, def.name, i) + QStringLiteral(" = ?");
                checkBinds << old.value(i);
            }
        }
    }
    // Nothing changed, so the database is not touched and no conflict is looked for.
    if (sets.isEmpty())
        return;
    // Placeholders are filled by position: new values first, then the old key, then the old values
    // to check. Changing Price from 10 to 12 in row 7 gives SET Price = ? WHERE Id = ? AND Price =
    // ? with 12, 7, 10. The old key is used, so a key field can itself be changed.
    QString where = whereKey(c, dataSet, old, binds);
    if (!checks.isEmpty()) {
        where += QStringLiteral(" AND ") + checks.join(QStringLiteral(" AND "));
        binds += checkBinds;
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), where);
    if (write(c, sql, binds) == 0) {
        // No row matched, either because the key is gone or because a checked column differs.
        // Looking for the key alone tells the two apart.
        if (!exists(c, dataSet, old))
            throw DataError(QStringLiteral("the row was deleted in %1 by another user since it was "
                                           "read; nothing was written")
                                .arg(m_table),
                            DataError::Kind::Deleted);
        throw DataError(QStringLiteral("the row was changed in %1 by another user since it was "
                                       "read; nothing was written")
                            .arg(m_table),
                        DataError::Kind::Changed);
    }
    if (rewrites(c.cache().facts(m_table)))
        readBack(c, dataSet, row);
}

bool TableWriter::exists(const Connection &c, const DataSet &dataSet, const DataSet::Row &row) const
{
    QVariantList binds;
    const QString where = whereKey(c, dataSet, row, binds);
    QList<FieldDef> defs;
    std::vector<QList<QVariant>> rows;
    const auto statement = c.cache().prepared(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_table, where));
    QSqlQuery &q = *statement;
    exec(q, binds);
    readResult(c, q, defs, rows);
    return !rows.empty();
}

// Finds the row by its key fields only, without the checks on other columns that update() adds.
void TableWriter::remove(const Connection &c, const DataSet &dataSet, const DataSet::Row &row) const
{
    checkReady(&c);
    QVariantList binds;
    const QString where = whereKey(c, dataSet, row, binds);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where);
    if (write(c, sql, binds) == 0)
        throw DataError(QStringLiteral("the row to delete was not found in %1: it was deleted "
                                       "by another user")
                            .arg(m_table),
                        DataError::Kind::Deleted);
}

} // namespace tw::sql
