#include "Connection.h"

#include "ConnectionCache_p.h"
#include "DataError.h"
#include "Decimal_p.h"
#include "SqlText_p.h"
#include "SqliteFunctions.h"
#include "SqliteStatement_p.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <atomic>

#include <unistd.h>

namespace {

// A locked database (or, on PostgreSQL, a locked row) is waited for this long, then
// reported busy: the window never freezes for longer.
constexpr int SqliteBusyTimeoutMs = 3000;

std::atomic<int> g_connectionCounter{0};

[[noreturn]] void fail(const QString &message)
{
    throw DataError(message);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

} // namespace

namespace {

// The password of a URL's user information: from after the first ":" of the authority to
// the last "@" before the query, so that a raw "@", "/", "?" or "#" typed into a password
// stays inside it. {-1, -1} when the string has none.
std::pair<qsizetype, qsizetype> urlPasswordSpan(const QString &s)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch m = scheme.match(s);
    if (!m.hasMatch())
        return {-1, -1};
    const qsizetype start = m.capturedEnd();
    const qsizetype firstAt = s.indexOf(QLatin1Char('@'), start);
    if (firstAt < 0)
        return {-1, -1};
    const qsizetype colon = s.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > firstAt)
        return {-1, -1};
    qsizetype queryStart = s.indexOf(QLatin1Char('?'), firstAt);
    if (queryStart < 0)
        queryStart = s.size();
    const qsizetype at = s.lastIndexOf(QLatin1Char('@'), queryStart - 1);
    return {colon + 1, at};
}

// Whether a connection option carries a secret, however its name is spelled (case,
// percent-encoding, blanks): password, sslpassword, PWD, ...
bool isSecretKey(const QString &rawKey)
{
    const QString key = QUrl::fromPercentEncoding(rawKey.toUtf8()).trimmed().toLower();
    return key.contains(QLatin1String("password")) || key.contains(QLatin1String("passwd")) || key == u"pwd";
}

} // namespace

QString Connection::redacted(const QString &connectionString)
{
    QString s = connectionString;
    // postgresql://user:secret@host  ->  postgresql://user:***@host
    const auto [from, to] = urlPasswordSpan(s);
    if (from >= 0)
        s.replace(from, to - from, QStringLiteral("***"));
    // ...?password=secret&sslpassword=...: every option after "?" whose name means a secret.
    if (const qsizetype query = s.indexOf(QLatin1Char('?'), from >= 0 ? from + 3 : 0); query >= 0 && s.contains(QLatin1String("://"))) {
        QString rebuilt = s.left(query + 1);
        static const QRegularExpression separators(QStringLiteral("([&;])"));
        const QString tail = s.mid(query + 1);
        qsizetype pos = 0;
        while (pos <= tail.size()) {
            qsizetype next = tail.indexOf(separators, pos);
            if (next < 0)
                next = tail.size();
            const QString item = tail.mid(pos, next - pos);
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq >= 0 && isSecretKey(item.left(eq)))
                rebuilt += item.left(eq + 1) + QStringLiteral("***");
            else
                rebuilt += item;
            if (next < tail.size())
                rebuilt += tail.at(next);
            pos = next + 1;
        }
        s = rebuilt;
    }
    // ODBC PWD=secret; Password={secret}
    static const QRegularExpression odbc(
        QStringLiteral("((?:^|[;:])\\s*(?:PWD|Password)\\s*=\\s*)(\\{[^}]*\\}?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    s.replace(odbc, QStringLiteral("\\1***"));
    return s;
}

QString Connection::sqliteFile(const QString &connectionString)
{
    const QString cs = connectionString.trimmed();
    if (!cs.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        return QString();
    return cs.mid(7);
}

std::unique_ptr<Connection> Connection::open(const QString &connectionString, Access access)
{
    std::unique_ptr<Connection> c(new Connection);
    c->m_connectionString = connectionString;
    c->m_access = access;
    const QString shown = QLatin1Char('"') + redacted(connectionString) + QLatin1Char('"');
    const QString cs = connectionString.trimmed();

    QString qtDriver;
    QString schema;
    if (cs.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        c->m_driver = Driver::SQLite;
        qtDriver = QStringLiteral("QSQLITE");
    } else if (cs.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive)
               || cs.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive)) {
        c->m_driver = Driver::PostgreSQL;
        qtDriver = QStringLiteral("QPSQL");
    } else if (cs.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive)) {
        c->m_driver = Driver::ODBC;
        qtDriver = QStringLiteral("QODBC");
    } else {
        fail(QStringLiteral("unknown database driver in the connection string %1: expected "
                            "sqlite:PATH, postgresql://... or odbc:...").arg(shown));
    }

    // Check the string before asking Qt for a driver, so a malformed string is reported as such.
    QString databaseName, host, user, password;
    int port = -1;
    QStringList options;
    switch (c->m_driver) {
    case Driver::SQLite:
        databaseName = cs.mid(cs.indexOf(QLatin1Char(':')) + 1);
        if (databaseName.trimmed().isEmpty())
            fail(QStringLiteral("the connection string %1 names no SQLite file").arg(shown));
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs);
        if (access == Access::ReadOnly) {
            // Read only never creates the file it was given.
            if (!QFileInfo(databaseName).isFile())
                throw DataError(QStringLiteral("cannot open the database %1: the file does not exist").arg(shown),
                                DataError::Kind::Unavailable);
            options << QStringLiteral("QSQLITE_OPEN_READONLY");
            // WAL needs its -shm file beside the database; on a medium nobody can write,
            // nobody changes the file either, so it is read as immutable.
            if (::access(QFile::encodeName(QFileInfo(databaseName).absolutePath()).constData(), W_OK) != 0) {
                options << QStringLiteral("QSQLITE_OPEN_URI");
                databaseName = QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(databaseName).absoluteFilePath()).toEncoded())
                               + QStringLiteral("?immutable=1");
            }
        }
        break;
    case Driver::PostgreSQL: {
        // libpq accepts "postgresql://user@/db?host=/socket/dir" (user, no host); QUrl does
        // not, so parse it with a stand-in host that is dropped again.
        QString text = cs;
        // A raw "@" (or "/", "?", "#") typed into the password is taken as part of it.
        if (const auto [from, to] = urlPasswordSpan(text); from >= 0) {
            QString secret = text.mid(from, to - from);
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(
                QUrl::fromPercentEncoding(secret.toUtf8()), QByteArray(), QByteArray("@/?#:")));
            text.replace(from, to - from, encoded);
        }
        static const QRegularExpression emptyHost(QStringLiteral("^([^:]+://[^/?#]*@)(?=[/?]|$)"));
        const bool noHost = emptyHost.match(text).hasMatch();
        if (noHost)
            text.replace(emptyHost, QStringLiteral("\\1localhost"));
        const QUrl url(text, QUrl::StrictMode);
        // Never quote QUrl's own error text: it repeats the string, password included.
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"postgresql" && scheme != u"postgres")
            || !cs.contains(QLatin1String("://")) || url.hasFragment())
            fail(QStringLiteral("malformed PostgreSQL connection string %1: expected "
                                "postgresql://user:password@host:port/database?schema=NAME")
                     .arg(shown));
        host = noHost ? QString() : url.host(QUrl::FullyDecoded);
        port = url.port(-1);
        user = url.userName(QUrl::FullyDecoded);
        password = url.password(QUrl::FullyDecoded);
        databaseName = url.path(QUrl::FullyDecoded);
        if (databaseName.startsWith(QLatin1Char('/')))
            databaseName.remove(0, 1);
        if (databaseName.contains(QLatin1Char('/')))
            fail(QStringLiteral("malformed PostgreSQL connection string %1: the database name "
                                "may not contain \"/\"").arg(shown));
        bool hasTimeout = false;
        const QUrlQuery query(url);
        for (const auto &[rawKey, rawValue] : query.queryItems(QUrl::FullyDecoded)) {
            const QString key = rawKey.toLower();
            const QString value = rawValue;
            if (key == u"host") {
                host = value;
            } else if (key == u"port") {
                bool ok = false;
                port = value.toInt(&ok);
                if (!ok || port <= 0 || port > 65535)
                    fail(QStringLiteral("malformed PostgreSQL connection string %1: bad port")
                             .arg(shown));
            } else if (key == u"user") {
                user = value;
            } else if (key == u"password") {
                password = value;
            } else if (key == u"options") {
                fail(QStringLiteral("malformed PostgreSQL connection string %1: the option "
                                    "\"options\" is set by the program").arg(shown));
            } else if (key == u"dbname") {
                databaseName = value;
            } else if (key == u"schema") {
                if (!tw::sql::isIdentifier(value))
                    fail(QStringLiteral("malformed PostgreSQL connection string %1: the schema "
                                        "\"%2\" is not a plain identifier")
                             .arg(shown, value));
                schema = value;
            } else {
                // Other libpq keywords (sslmode, connect_timeout, ...) pass through.
                static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_./-]*\\z"));
                if (!tw::sql::isIdentifier(key) || !plain.match(value).hasMatch())
                    fail(QStringLiteral("malformed PostgreSQL connection string %1: bad option "
                                        "\"%2\"").arg(shown, rawKey));
                hasTimeout = hasTimeout || key == u"connect_timeout";
                options << key + QLatin1Char('=') + value;
            }
        }
        if (!hasTimeout)
            options << QStringLiteral("connect_timeout=10");
        // Codes are spliced into statements between quotes: a backslash in them must stay a
        // backslash. Given when connecting, because the driver reads the setting then and
        // escapes bound values by it; a SET afterwards would leave it escaping wrongly.
        options << QStringLiteral("options='-c standard_conforming_strings=on'");
        break;
    }
    case Driver::ODBC:
        databaseName = cs.mid(cs.indexOf(QLatin1Char(':')) + 1);
        if (databaseName.trimmed().isEmpty())
            fail(QStringLiteral("the connection string %1 names no ODBC data source").arg(shown));
        break;
    }

    if (!QSqlDatabase::isDriverAvailable(qtDriver))
        fail(QStringLiteral("the Qt SQL driver %1 for %2 is not installed").arg(qtDriver, shown));

    c->m_name = QStringLiteral("tarnwick-data-%1").arg(++g_connectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, c->m_name);
        db.setDatabaseName(databaseName);
        if (!host.isEmpty())
            db.setHostName(host);
        if (port > 0)
            db.setPort(port);
        if (!user.isEmpty())
            db.setUserName(user);
        if (!password.isEmpty())
            db.setPassword(password);
        db.setConnectOptions(options.join(QLatin1Char(';')));
        db.setNumericalPrecisionPolicy(c->m_driver == Driver::SQLite ? QSql::LowPrecisionDouble
                                                                     : QSql::HighPrecision);
        if (!db.open()) {
            QString reason = tw::sql::errorText(db.lastError());
            if (!password.isEmpty()) {
                reason.replace(password, QLatin1String("***"));
                reason.replace(QString::fromLatin1(QUrl::toPercentEncoding(password)), QLatin1String("***"));
            }
            throw DataError(QStringLiteral("cannot open the database %1: %2").arg(shown, reason),
                            DataError::Kind::Unavailable);
        }
    }

    if (c->m_driver == Driver::SQLite) {
        c->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        c->execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(SqliteBusyTimeoutMs));
        if (access == Access::ReadWrite) {
            QSqlQuery q = tw::sql::makeQuery(*c);
            tw::sql::run(q, QStringLiteral("PRAGMA journal_mode = WAL"), {}, false);
            q.finish();
        } else {
            // SQLite reads the file at the first statement: a file that is no database is
            // told here, not by the first statement of a window.
            try {
                QList<FieldDef> defs;
                std::vector<QList<QVariant>> rows;
                tw::sql::readAll(*c, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), {}, false, defs, rows);
            } catch (const DataError &error) {
                throw DataError(QStringLiteral("cannot open the database %1: %2").arg(shown, error.message()),
                                error.kind());
            }
        }
        sqlite3 *handle = sqliteHandle(c->database());
        if (!handle)
            fail(QStringLiteral("the SQLite driver gives no handle for %1").arg(shown));
        if (registerSqliteFunctions(handle) != SQLITE_OK)
            fail(QStringLiteral("cannot register the exact SUM and the rows' digest on %1: %2")
                     .arg(shown, QString::fromUtf8(sqlite3_errmsg(handle))));
    } else if (c->m_driver == Driver::PostgreSQL) {
        if (!schema.isEmpty())
            c->execute(QStringLiteral("SET search_path TO %1").arg(schema));
        c->execute(QStringLiteral("SET client_min_messages TO warning"));
        // Rows another user holds locked are waited for as long as on SQLite, then reported
        // busy, instead of freezing the window until that user is done.
        c->execute(QStringLiteral("SET lock_timeout = %1").arg(SqliteBusyTimeoutMs));
        if (access == Access::ReadOnly)
            c->execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    }
    return c;
}

Connection::~Connection()
{
    m_cache.reset(); // its prepared statements go before the database does
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            if (m_inTransaction) {
                try {
                    rollback();
                } catch (...) {
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::beginTransaction()
{
    if (m_inTransaction)
        fail(QStringLiteral("a transaction is already open on this connection"));
    if (m_snapshotOwn)
        fail(QStringLiteral("the connection is reading in a snapshot: no write transaction can begin"));
    if (m_driver == Driver::SQLite) {
        // The driver's deferred BEGIN takes the write lock only at the first write, which
        // fails at once with "database is locked" when another connection wrote meanwhile.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        QSqlDatabase db = database();
        if (!db.transaction())
            throw tw::sql::databaseError(db.lastError());
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        fail(QStringLiteral("no transaction is open on this connection"));
    if (m_driver == Driver::SQLite) {
        try {
            execute(QStringLiteral("COMMIT"));
        } catch (const DataError &) {
            // A refused COMMIT (busy, deferred constraint) leaves the transaction open.
            sqlite3 *h = sqliteHandle(database());
            m_inTransaction = h && !sqlite3_get_autocommit(h);
            throw;
        }
    } else {
        QSqlDatabase db = database();
        if (!db.commit()) {
            m_inTransaction = false; // PostgreSQL ends a transaction whose COMMIT fails
            throw tw::sql::databaseError(db.lastError());
        }
    }
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_driver == Driver::SQLite) {
        sqlite3 *h = sqliteHandle(database());
        if (h && sqlite3_get_autocommit(h))
            return; // SQLite already rolled back (after some errors it does so itself)
        execute(QStringLiteral("ROLLBACK"));
    } else {
        QSqlDatabase db = database();
        if (!db.rollback())
            throw tw::sql::databaseError(db.lastError());
    }
}

bool Connection::tableExists(const QString &table) const
{
    QList<FieldDef> defs;
    std::vector<QList<QVariant>> rows;
    switch (m_driver) {
    case Driver::SQLite:
        tw::sql::readAll(*this,
                         QStringLiteral("SELECT name FROM sqlite_master WHERE type IN "
                                        "('table', 'view') AND lower(name) = lower(?)"),
                         {table}, true, defs, rows);
        return !rows.empty();
    case Driver::PostgreSQL:
        tw::sql::readAll(*this,
                         QStringLiteral("SELECT table_name FROM information_schema.tables "
                                        "WHERE table_schema = current_schema() "
                                        "AND lower(table_name) = lower(?)"),
                         {table}, true, defs, rows);
        return !rows.empty();
    case Driver::ODBC: {
        const QStringList tables = database().tables(QSql::AllTables);
        for (const QString &t : tables)
            if (t.compare(table, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    }
    return false;
}

bool Connection::indexExists(const QString &index) const
{
    QString sql;
    switch (m_driver) {
    case Driver::SQLite:
        sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND lower(name) = lower(?)");
        break;
    case Driver::PostgreSQL:
        sql = QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() "
                             "AND lower(indexname) = lower(?)");
        break;
    case Driver::ODBC: // taken to be Microsoft SQL Server
        sql = QStringLiteral("SELECT 1 FROM sys.indexes WHERE lower(name) = lower(?)");
        break;
    }
    QList<FieldDef> defs;
    std::vector<QList<QVariant>> rows;
    tw::sql::readAll(*this, sql, {index}, true, defs, rows);
    return !rows.empty();
}

QStringList Connection::primaryKey(const QString &table) const
{
    return cache().facts(table).primaryKey;
}

tw::sql::ConnectionCache &Connection::cache() const
{
    if (!m_cache)
        m_cache = std::make_unique<tw::sql::ConnectionCache>(*this);
    return *m_cache;
}

void Connection::forgetSchema() const
{
    if (m_cache)
        m_cache->clear();
}

QString Connection::fieldTypeName(FieldType type) const
{
    return fieldTypeName(m_driver, type);
}

QString Connection::fieldTypeName(Driver driver, FieldType type)
{
    const bool odbc = driver == Driver::ODBC; // taken to be Microsoft SQL Server
    switch (type) {
    case FieldType::String:
        return QStringLiteral("VARCHAR");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Boolean:
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
    case FieldType::Word:
        return odbc ? QStringLiteral("INT") : QStringLiteral("INTEGER");
    case FieldType::Currency:
        return QStringLiteral("NUMERIC(19,4)");
    case FieldType::Float:
        return odbc ? QStringLiteral("FLOAT") : QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime:
        return odbc ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
    }
    return QStringLiteral("VARCHAR");
}

QString Connection::literal(Currency amount) const
{
    const QString text = amount.toString();
    if (m_driver == Driver::SQLite && !tw::decimal::sqliteNumericKeeps(amount.raw()))
        return QStringLiteral("CAST('%1' AS BLOB)").arg(text);
    return text;
}

int Connection::execute(const QString &statement, const QVariantList &values)
{
    try {
        if (sqlite3 *db = m_driver == Driver::SQLite ? sqliteHandle(database()) : nullptr) {
            tw::sql::observe(statement, values);
            const auto prepared = cache().sqlitePrepared(db, statement);
            return tw::sql::sqliteExecute(db, prepared.get(), values);
        }
        // A prepared query keeps the values of its last run: too few would send some of them.
        if (const int marks = tw::sql::countMarks(statement); marks != values.size())
            throw DataError(QStringLiteral("the statement has %1 parameters, %2 values were given").arg(marks).arg(values.size()));
        const auto prepared = cache().prepared(statement);
        QSqlQuery &q = *prepared;
        tw::sql::exec(q, values);
        const int affected = q.numRowsAffected();
        q.finish();
        return affected;
    } catch (const DataError &) {
        statementFailed();
        throw;
    }
}

int Connection::maxBoundValues() const
{
    switch (m_driver) {
    case Driver::SQLite:
        if (sqlite3 *db = sqliteHandle(database()))
            return sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        return 999; // the oldest builds' limit
    case Driver::PostgreSQL:
        return 65535; // the protocol counts parameters in 16 bits
    case Driver::ODBC:
        return 2100;
    }
    return 999;
}

int Connection::execute(const QString &statement)
{
    QSqlQuery q = tw::sql::makeQuery(*this);
    tw::sql::run(q, statement, {}, false);
    const int affected = q.numRowsAffected();
    q.finish();
    if (tw::sql::changesSchema(statement))
        forgetSchema();
    return affected;
}
