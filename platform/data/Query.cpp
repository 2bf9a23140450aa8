/*
 * Runs the statement text held as lines and, when an update table is set, passes changed rows to a
 * TableWriter. prepareStatement() turns named parameters into positional values for both execSql()
 * and readRows(). Reading with an update table also resolves the writer against the fields just
 * read, and m_resolved records that; the write methods and keyFieldNames() depend on it. So the
 * table has to be set before the rows are read.
 */
#include "Query.h"
#include "RowStore_p.h"

#include "Connection.h"
#include "SqlText_p.h"
#include "TableWriter_p.h"

Query::Query(QObject *parent) : DataSet(parent), m_writer(std::make_unique<tw::sql::TableWriter>()) {}

// m_ownConnection is destroyed before the DataSet base, so the base is detached first and keeps no
// pointer to it.
Query::~Query()
{
    // Rows are in memory only; nothing holds a statement open on the connection.
    setConnection(nullptr);
}

void Query::setConnectionString(const QString &connectionString)
{
    // Opened first: if this throws, the rows and connection in use stay as they are. close() then
    // runs before the assignment destroys the old connection.
    auto connection = Connection::open(connectionString);
    close();
    m_ownConnection = std::move(connection);
    setConnection(m_ownConnection.get());
}

void Query::clearSql()
{
    m_sql.clear();
}

void Query::addSql(const QString &line)
{
    m_sql << line;
}

void Query::setSql(const QStringList &lines)
{
    m_sql = lines;
}

QStringList Query::paramNames() const
{
    if (!m_paramCheck)
        return {};
    return tw::sql::parseParams(sqlText()).names;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.toLower(), value);
}

QVariant Query::param(const QString &name) const
{
    return m_params.value(name.toLower());
}

bool Query::isSelect() const
{
    return tw::sql::isSelect(sqlText());
}

namespace {

// The statement to run and its positional values.
struct Prepared
{
    QString text;
    QVariantList binds;
    bool prepare = false;
};

Prepared prepareStatement(const QString &text, bool paramCheck,
                          const QHash<QString, QVariant> &params)
{
    Prepared p;
    p.text = text;
    if (!paramCheck)
        return p;
    const tw::sql::ParsedParams parsed = tw::sql::parseParams(text);
    if (parsed.occurrences.isEmpty())
        return p;
    p.text = parsed.text;
    p.prepare = true;
    // One value per occurrence, not per name: a text using :id twice binds its value twice.
    for (const QString &name : parsed.occurrences) {
        const auto it = params.constFind(name.toLower());
        if (it == params.constEnd())
            throw DataError(QStringLiteral("parameter :%1 has no value").arg(name));
        p.binds << it.value();
    }
    return p;
}

} // namespace

void Query::run()
{
    if (isSelect())
        open();
    else
        execSql();
}

int Query::execSql()
{
    if (!connection())
        throw DataError(QStringLiteral("the query has no connection"));
    const Prepared p = prepareStatement(sqlText(), m_paramCheck, m_params);
    QSqlQuery q = tw::sql::makeQuery(*connection());
    try {
        tw::sql::run(q, p.text, p.binds, p.prepare);
    } catch (const DataError &) {
        connection()->statementFailed();
        throw;
    }
    // Read before finish(), after which the query is inactive and would report -1.
    const int affected = q.numRowsAffected();
    q.finish();
    if (tw::sql::changesSchema(p.text))
        connection()->forgetSchema();
    return affected;
}

void Query::readRows(QList<FieldDef> &defs, tw::data::RowStore &rows)
{
    if (!connection())
        throw DataError(QStringLiteral("the query has no connection"));
    const Prepared p = prepareStatement(sqlText(), m_paramCheck, m_params);
    // Cleared before reading, so a read that throws leaves the query unresolved rather than paired
    // with the fields of earlier rows.
    m_resolved = false;
    try {
        tw::sql::readInto(*connection(), p.text, p.binds, p.prepare, defs, rows);
    } catch (const DataError &) {
        connection()->statementFailed();
        throw;
    }
    if (!m_writer->table().isEmpty()) {
        const Connection &c = *connection();
        m_writer->resolve(c, defs, false, c.primaryKey(m_writer->table()));
        m_resolved = true;
    }
}

void Query::setUpdateTable(const QString &table)
{
    m_writer->setTable(table);
    m_resolved = false;
}

QString Query::updateTable() const
{
    return m_writer->table();
}

// False without an update table, which makes the write methods do nothing and leaves changes in
// memory. A table named after the rows were read throws, since the writer has not been matched to
// their fields.
bool Query::writable() const
{
    if (m_writer->table().isEmpty())
        return false;
    if (!m_resolved)
        throw DataError(QStringLiteral("the query was opened before its update table %1 was set")
                            .arg(m_writer->table()));
    m_writer->checkReady(connection());
    return true;
}

void Query::writeInsert(Row &row)
{
    if (writable())
        m_writer->insert(*connection(), *this, row);
}

void Query::writeUpdate(const Row &old, Row &row)
{
    if (writable())
        m_writer->update(*connection(), *this, old, row);
}

void Query::writeDelete(const Row &row)
{
    if (writable())
        m_writer->remove(*connection(), *this, row);
}

QStringList Query::keyFieldNames() const
{
    return m_resolved ? m_writer->keyFieldNames() : QStringList();
}
