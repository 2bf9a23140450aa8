/*
 * Gives a test a database of its own and cleans it up afterwards. The environment chooses between
 * a SQLite file in a temporary directory and a PostgreSQL server, where the test gets a randomly
 * named schema or, when it asks for a collation or settings, a randomly named database. The
 * constructor creates that place over a short-lived server connection, points the connection
 * string at it and then opens the connection that exec, scalar and count share. The destructor
 * closes this connection before it drops what the constructor named.
 */
#include "TestDatabase.h"

#include "platform/data/Query.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A schema already in the server string is removed first, so the result carries just one:
// "?schema=a" with "b" becomes "?schema=b".
QString withSchema(const QString &server, const QString &schema)
{
    QUrl url(server);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("schema"));
    query.addQueryItem(QStringLiteral("schema"), schema);
    url.setQuery(query);
    return url.toString();
}

} // namespace

bool TestDatabase::usesPostgreSql()
{
    return qEnvironmentVariable("TARNWICK_TEST_DB") == u"postgresql";
}

bool TestDatabase::available()
{
    return !usesPostgreSql() || !qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG");
}

// Only the path changes, so the user, host, port and query options of the server string carry
// over.
static QString withDatabase(const QString &server, const QString &database)
{
    QUrl url(server);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

TestDatabase::TestDatabase(bool withUnits, const QString &postgresCollation, const QStringList &postgresSettings)
{
    // Settings without a collation need their own database too. ALTER DATABASE SET reaches only
    // sessions started later, so m_connection is opened after it.
    if (usesPostgreSql() && postgresCollation.isEmpty() && !postgresSettings.isEmpty()) {
        m_serverString = qEnvironmentVariable("TARNWICK_TEST_PG");
        // Base 36 yields digits and lower-case letters, so the name can stand unquoted in SQL.
        m_database = QStringLiteral("tw_test_%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        std::unique_ptr<Connection> server = Connection::open(m_serverString);
        server->execute(QStringLiteral("CREATE DATABASE ") + m_database);
        for (const QString &setting : postgresSettings)
            server->execute(QStringLiteral("ALTER DATABASE %1 SET %2").arg(m_database, setting));
        m_connectionString = withDatabase(m_serverString, m_database);
    } else if (usesPostgreSql() && !postgresCollation.isEmpty()) {
        // Never the shared database: a collation is a database-level choice.
        m_serverString = qEnvironmentVariable("TARNWICK_TEST_PG");
        m_database = QStringLiteral("tw_test_%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        QString collation = postgresCollation;
        // The locale goes into a quoted SQL literal, which a quote inside it would end early.
        collation.remove(QLatin1Char('\''));
        // The libc locale stays C, which every machine has; the ICU locale sets the order.
        Connection::open(m_serverString)
            ->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C' "
                                     "LOCALE_PROVIDER icu ICU_LOCALE '%2'")
                          .arg(m_database, collation));
        for (const QString &setting : postgresSettings)
            Connection::open(m_serverString)->execute(QStringLiteral("ALTER DATABASE %1 SET %2").arg(m_database, setting));
        m_connectionString = withDatabase(m_serverString, m_database);
    } else if (usesPostgreSql()) {
        m_serverString = qEnvironmentVariable("TARNWICK_TEST_PG");
        m_schema = QStringLiteral("tw_test_%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        Connection::open(m_serverString)->execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
        m_connectionString = withSchema(m_serverString, m_schema);
    } else {
        m_connectionString = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("test.db"));
    }
    m_connection = Connection::open(m_connectionString);
    if (!withUnits)
        return;
    exec(QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"));
    exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (1, '第一单位')"));
    exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (2, '第二单位')"));
}

// m_database and m_schema stay empty here, and that is what keeps the destructor from dropping
// anything.
TestDatabase::TestDatabase(const Existing &existing)
    : m_connectionString(existing.connectionString)
    , m_connection(Connection::open(m_connectionString))
{
}

TestDatabase::~TestDatabase()
{
    // Closed first, so that this session holds no locks on what is dropped below.
    m_connection.reset();
    if (!m_database.isEmpty()) {
        // An exception that leaves a destructor ends the program, so a failed drop is swallowed.
        try {
            Connection::open(m_serverString)->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_database + QStringLiteral(" WITH (FORCE)"));
        } catch (...) {
        }
    }
    if (!m_schema.isEmpty()) {
        try {
            Connection::open(m_serverString)->execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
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
    // A query without rows gives a null string, which toInt would read as 0.
    return query.isEmpty() ? QString() : query.field(0).asString();
}

int TestDatabase::count(const QString &table, const QString &where)
{
    QString statement = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;
    return scalar(statement).toInt();
}
