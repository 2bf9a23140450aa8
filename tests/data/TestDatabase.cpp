/*
 * Gives a test a database of its own, chosen by environment variables: a SQLite file in a
 * temporary folder or a new PostgreSQL schema. The constructor makes it and keeps one connection,
 * through which the query helpers run; the destructor closes that connection and drops the schema.
 */
#include "TestDatabase.h"

#include "platform/data/Query.h"

#include <QRandomGenerator>

bool TestDatabase::usesPostgreSql()
{
    return qEnvironmentVariable("TARNWICK_TEST_DB") == u"postgresql";
}

bool TestDatabase::available()
{
    return !usesPostgreSql() || !qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG");
}

TestDatabase::TestDatabase()
{
    if (usesPostgreSql()) {
        m_serverString = qEnvironmentVariable("TARNWICK_TEST_PG");
        m_schema = QStringLiteral("tw_data_%1")
                       .arg(QRandomGenerator::global()->generate64(), 0, 36);
        // The schema must exist before the connection that works in it is opened, so a separate
        // connection on the bare server string creates it.
        Connection::open(m_serverString)->execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
        m_connectionString = m_serverString
                             + (m_serverString.contains(QLatin1Char('?')) ? u'&' : u'?')
                             + QStringLiteral("schema=") + m_schema;
    } else {
        m_connectionString = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("test.db"));
    }
    m_connection = Connection::open(m_connectionString);
}

TestDatabase::~TestDatabase()
{
    // Our own session ends first, so that no lock it holds can block the DROP.
    m_connection.reset();
    if (!m_schema.isEmpty()) {
        try {
            Connection::open(m_serverString)
                ->execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
        } catch (...) {
            // A schema left behind is harmless: its name is random.
        }
    }
}

QString TestDatabase::scalar(const QString &statement)
{
    Query query;
    query.setConnection(m_connection.get());
    query.setParamCheck(false);
    query.addSql(statement);
    query.open();
    return query.isEmpty() ? QString() : query.field(0).asString();
}

int TestDatabase::count(const QString &table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}
