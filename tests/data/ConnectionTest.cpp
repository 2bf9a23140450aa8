#include "DatabaseTest.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DataError &e) {
        return e.message();
    }
    return QString();
}

std::unique_ptr<Query> select(Connection &c, const QString &sql)
{
    auto q = std::make_unique<Query>();
    q->setConnection(&c);
    q->addSql(sql);
    q->open();
    return q;
}

} // namespace

TEST(ConnectionStringTest, BadStringsGiveClearErrorsWithoutThePassword)
{
    struct Case { const char *string; const char *messagePart; };
    const Case cases[] = {
        {"foo:bar", "unknown database driver in the connection string \"foo:bar\""},
        {"", "unknown database driver"},
        {"mysql://u:secret@h/db", "unknown database driver"},
        {"sqlite:", "names no SQLite file"},
        {"odbc:", "names no ODBC data source"},
        {"postgresql://u:secret@host:notaport/db", "malformed PostgreSQL connection string"},
        {"postgresql:db", "malformed PostgreSQL connection string"},
        {"postgresql://u:secret@host/db?schema=bad-name", "is not a plain identifier"},
        {"postgresql://u:secret@host/db?schema=x;DROP", "is not a plain identifier"},
        {"postgresql://u:secret@host/a/b", "may not contain"},
        {"postgresql://u:secret@host/db?opt=a;b", "bad option"},
        {"postgresql://u:secret@127.0.0.1:1/db?connect_timeout=2", "cannot open the database"},
        {"postgresql:///db?host=/nonexistent/dir&user=u&password=secret", "cannot open the database"},
        {"odbc:DSN=tarnwick_nosuch;UID=u;PWD=secret", "cannot open the database"},
        // However the password is spelled: a raw "@" in it, a percent-encoded option name.
        {"postgresql://u:se@cret@127.0.0.1:1/db?connect_timeout=2", "cannot open the database"},
        {"postgresql://u@127.0.0.1:1/db?connect_timeout=2&pass%77ord=secret", "cannot open the database"},
        {"postgresql://u@127.0.0.1:1/db?options=-cfoo", "is set by the program"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.string);
        const QString message = errorOf([&] { Connection::open(QString::fromLatin1(k.string)); });
        EXPECT_TRUE(message.contains(QLatin1String(k.messagePart))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("secret"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("cret"))) << message.toStdString();
    }
}

TEST(ConnectionStringTest, RedactedHidesPasswords)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"sqlite:/tmp/a.db", "sqlite:/tmp/a.db"},
        {"postgresql://u:secret@h:5432/db", "postgresql://u:***@h:5432/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql:///db?host=/s&user=u&password=secret&schema=x",
         "postgresql:///db?host=/s&user=u&password=***&schema=x"},
        {"odbc:DRIVER={SQL Server};SERVER=s;UID=u;PWD=secret;DATABASE=d",
         "odbc:DRIVER={SQL Server};SERVER=s;UID=u;PWD=***;DATABASE=d"},
        {"odbc:DSN=x;Password={se;cret}", "odbc:DSN=x;Password=***"},
        {"postgresql://u:p@ss@h/db", "postgresql://u:***@h/db"},
        {"postgresql://u:a/b?c#d@h:5432/db?schema=x", "postgresql://u:***@h:5432/db?schema=x"},
        {"postgresql://u:s%40cret@/db?host=/s", "postgresql://u:***@/db?host=/s"},
        {"postgresql:///db?host=/s&PASSWORD=secret", "postgresql:///db?host=/s&PASSWORD=***"},
        {"postgresql:///db?host=/s&pass%77ord=secret", "postgresql:///db?host=/s&pass%77ord=***"},
        {"postgresql:///db?sslpassword=secret&user=u", "postgresql:///db?sslpassword=***&user=u"},
        {"postgresql:///db?host=/s&passfile=/run/pgpass", "postgresql:///db?host=/s&passfile=/run/pgpass"},
        {"postgresql://h:5432/db?user=u", "postgresql://h:5432/db?user=u"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(Connection::redacted(QString::fromLatin1(k.in)).toStdString(), k.out);
}

TEST(ConnectionStringTest, FieldTypeNamesPerDriver)
{
    using D = Connection::Driver;
    struct Case { D driver; FieldType type; const char *name; };
    const Case cases[] = {
        {D::SQLite, FieldType::SmallInt, "SMALLINT"}, {D::SQLite, FieldType::Boolean, "SMALLINT"},
        {D::SQLite, FieldType::Word, "INTEGER"}, {D::SQLite, FieldType::Integer, "INTEGER"},
        {D::SQLite, FieldType::Currency, "NUMERIC(19,4)"}, {D::SQLite, FieldType::Memo, "TEXT"},
        {D::SQLite, FieldType::String, "VARCHAR"},
        {D::PostgreSQL, FieldType::SmallInt, "SMALLINT"}, {D::PostgreSQL, FieldType::Boolean, "SMALLINT"},
        {D::PostgreSQL, FieldType::Word, "INTEGER"}, {D::PostgreSQL, FieldType::Integer, "INTEGER"},
        {D::PostgreSQL, FieldType::Currency, "NUMERIC(19,4)"}, {D::PostgreSQL, FieldType::Memo, "TEXT"},
        {D::ODBC, FieldType::SmallInt, "SMALLINT"}, {D::ODBC, FieldType::Boolean, "SMALLINT"},
        {D::ODBC, FieldType::Word, "INT"}, {D::ODBC, FieldType::Integer, "INT"},
        {D::ODBC, FieldType::Currency, "NUMERIC(19,4)"}, {D::ODBC, FieldType::Memo, "TEXT"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(Connection::fieldTypeName(k.driver, k.type).toStdString(), k.name);
}

using ConnectionTest = DatabaseTest;

TEST_F(ConnectionTest, PostgreSqlStringForms)
{
    if (db->connection().driver() != Connection::Driver::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL only";
    // The server string of the suite names the socket folder and the user as options; the
    // same server is reached with the user (and a password, ignored by trust) in the
    // authority, and the schema option sets the search path.
    const QUrl server(qEnvironmentVariable("TARNWICK_TEST_PG"));
    const QUrlQuery options(server);
    const QString host = options.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    const QString user = options.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
    const QString db = server.path().mid(1);
    if (host.isEmpty() || user.isEmpty())
        GTEST_SKIP() << "the server string has no host and user options";
    const QString schema = this->db->scalar(QStringLiteral("SELECT current_schema()"));
    const QString forms[] = {
        QStringLiteral("postgresql://%1:s%40cret@/%2?host=%3&schema=%4").arg(user, db, host, schema),
        QStringLiteral("postgresql://%1:s@cret@/%2?host=%3&schema=%4").arg(user, db, host, schema),
        QStringLiteral("postgres:///%2?host=%3&user=%1&password=x&schema=%4").arg(user, db, host, schema),
    };
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        std::unique_ptr<Connection> c;
        ASSERT_NO_THROW(c = Connection::open(form));
        EXPECT_EQ(c->driver(), Connection::Driver::PostgreSQL);
        EXPECT_EQ(select(*c, QStringLiteral("SELECT current_schema()"))->field(0).asString(), schema);
        EXPECT_FALSE(Connection::redacted(form).contains(QLatin1String("cret")));
    }
}

TEST_F(ConnectionTest, SqliteSettings)
{
    if (db->connection().driver() != Connection::Driver::SQLite)
        GTEST_SKIP() << "SQLite only";
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 3000);
}

TEST_F(ConnectionTest, SqliteExactSumGivesTextWhenNoDoubleRoundTrips)
{
    if (db->connection().driver() != Connection::Driver::SQLite)
        GTEST_SKIP() << "SQLite only";
    db->exec(QStringLiteral("CREATE TABLE X (T VARCHAR(40))"));
    db->exec(QStringLiteral("INSERT INTO X VALUES ('12345678901234.5677'), ('0.0001'), (NULL)"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT typeof(SUM(T)) FROM X")), QStringLiteral("text"));
    auto q = select(db->connection(), QStringLiteral("SELECT SUM(T) FROM X"));
    EXPECT_EQ(q->field(0).asCurrency().toString(), QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT typeof(SUM(T)) FROM X WHERE T = '0.0001'")),
              QStringLiteral("real"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT typeof(SUM(T)) FROM X WHERE T IS NULL")),
              QStringLiteral("null"));
    // Also as a window function.
    auto w = select(db->connection(),
                    QStringLiteral("SELECT SUM(T) OVER (ORDER BY T ROWS BETWEEN 1 PRECEDING AND "
                                   "CURRENT ROW) FROM X WHERE T IS NOT NULL ORDER BY T"));
    EXPECT_EQ(w->recordCount(), 2);
    EXPECT_EQ(w->field(0).asCurrency().toString(), QStringLiteral("0.0001"));
    w->next();
    EXPECT_EQ(w->field(0).asCurrency().toString(), QStringLiteral("12345678901234.5678"));
}

TEST_F(ConnectionTest, ForeignKeysAreEnforced)
{
    db->exec(QStringLiteral("CREATE TABLE P (Id INTEGER NOT NULL PRIMARY KEY)"));
    db->exec(QStringLiteral("CREATE TABLE C (Id INTEGER NOT NULL PRIMARY KEY, P_Id INTEGER NOT NULL "
                            "REFERENCES P (Id))"));
    db->exec(QStringLiteral("INSERT INTO P (Id) VALUES (1)"));
    db->exec(QStringLiteral("INSERT INTO C (Id, P_Id) VALUES (1, 1)"));
    const QString message = errorOf([&] { db->exec(QStringLiteral("INSERT INTO C (Id, P_Id) VALUES (2, 9)")); });
    EXPECT_TRUE(message.contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive)
                || message.contains(QLatin1String("foreign key"), Qt::CaseInsensitive))
        << message.toStdString();
    EXPECT_EQ(db->count(QStringLiteral("C")), 1);
    EXPECT_FALSE(errorOf([&] { db->exec(QStringLiteral("DELETE FROM P")); }).isEmpty());
}

TEST_F(ConnectionTest, TableExistsAndPrimaryKey)
{
    db->exec(QStringLiteral("CREATE TABLE CFB_T (Inc INTEGER NOT NULL, Id VARCHAR(32) NOT NULL, "
                            "Name VARCHAR(64), CONSTRAINT PK_CFB_T PRIMARY KEY (Inc, Id))"));
    db->exec(QStringLiteral("CREATE TABLE CFB_NOKEY (A INTEGER)"));
    Connection &c = db->connection();
    EXPECT_TRUE(c.tableExists(QStringLiteral("CFB_T")));
    EXPECT_TRUE(c.tableExists(QStringLiteral("cfb_t")));
    EXPECT_FALSE(c.tableExists(QStringLiteral("CFB_MISSING")));
    const QStringList key = c.primaryKey(QStringLiteral("CFB_T"));
    ASSERT_EQ(key.size(), 2);
    EXPECT_EQ(key[0].toLower(), QStringLiteral("inc"));
    EXPECT_EQ(key[1].toLower(), QStringLiteral("id"));
    EXPECT_TRUE(c.primaryKey(QStringLiteral("CFB_NOKEY")).isEmpty());
    EXPECT_TRUE(c.primaryKey(QStringLiteral("CFB_MISSING")).isEmpty());
    EXPECT_FALSE(c.indexExists(QStringLiteral("IX_CFB_T_NAME")));

    // Keys are remembered per connection; a schema change through the data layer forgets
    // them, and a table missing when asked is asked about again.
    db->exec(QStringLiteral("DROP TABLE CFB_T"));
    db->exec(QStringLiteral("CREATE TABLE CFB_T (Id VARCHAR(32) NOT NULL PRIMARY KEY, Inc INTEGER)"));
    db->exec(QStringLiteral("CREATE INDEX IX_CFB_T_NAME ON CFB_T (Inc)"));
    EXPECT_EQ(c.primaryKey(QStringLiteral("CFB_T")).join(QLatin1Char(',')).toLower(), QStringLiteral("id"));
    EXPECT_TRUE(c.indexExists(QStringLiteral("ix_cfb_t_name")));
    db->exec(QStringLiteral("CREATE TABLE CFB_MISSING (K INTEGER NOT NULL PRIMARY KEY)"));
    EXPECT_EQ(c.primaryKey(QStringLiteral("CFB_MISSING")).join(QLatin1Char(',')).toLower(), QStringLiteral("k"));
}

TEST_F(ConnectionTest, SumOfHundredThousandTenthsIsExactlyTenThousand)
{
    db->exec(QStringLiteral("CREATE TABLE S (Id INTEGER NOT NULL PRIMARY KEY, V %1)")
                 .arg(db->connection().fieldTypeName(FieldType::Currency)));
    Connection &c = db->connection();
    c.beginTransaction();
    {
        // One prepared statement of 100 rows, run 1000 times in one transaction.
        QStringList marks;
        for (int i = 0; i < 100; ++i)
            marks << QStringLiteral("(?, ?)");
        QSqlQuery q(c.database());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO S (Id, V) VALUES ") + marks.join(u',')));
        for (int batch = 0; batch < 1000; ++batch) {
            for (int i = 0; i < 100; ++i) {
                q.bindValue(2 * i, batch * 100 + i);
                q.bindValue(2 * i + 1, QStringLiteral("0.1"));
            }
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        q.finish();
    }
    c.commit();
    auto sum = select(c, QStringLiteral("SELECT SUM(V) AS Total, COUNT(*) AS N FROM S"));
    EXPECT_EQ(sum->fieldByName(QStringLiteral("N")).asInteger(), 100000);
    EXPECT_EQ(sum->fieldByName(QStringLiteral("total")).asCurrency(), Currency::fromInteger(10000));
    EXPECT_EQ(sum->fieldByName(QStringLiteral("TOTAL")).asString(), QStringLiteral("10000"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT SUM(V) FROM S WHERE Id < 2")), QStringLiteral("0.2"));
}

TEST_F(ConnectionTest, SumCases)
{
    db->exec(QStringLiteral("CREATE TABLE S (G INTEGER NOT NULL, V NUMERIC(19,4))"));
    struct Case { int group; QStringList values; const char *sum; };
    const Case cases[] = {
        {1, {}, ""},                                       // no rows: NULL
        {2, {"NULL", "NULL"}, ""},                          // only NULLs: NULL
        {3, {"0.1", "0.2"}, "0.3"},
        {4, {"1", "2", "NULL"}, "3"},
        {5, {"-0.0001", "-0.0001", "-0.0001"}, "-0.0003"},
        {6, {"12345.6789", "0.0011"}, "12345.68"},
        {7, {"99999999999.9999", "0.0001"}, "100000000000"},
        {8, {"1.1", "2.2", "3.3"}, "6.6"},
        {9, {"0.3333", "0.3333", "0.3334"}, "1"},
    };
    for (const Case &k : cases)
        for (const QString &v : k.values)
            db->exec(QStringLiteral("INSERT INTO S (G, V) VALUES (%1, %2)").arg(k.group).arg(v));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.group);
        auto q = select(db->connection(),
                        QStringLiteral("SELECT SUM(V) FROM S WHERE G = %1").arg(k.group));
        ASSERT_EQ(q->recordCount(), 1);
        EXPECT_EQ(q->field(0).isNull(), *k.sum == 0);
        EXPECT_EQ(q->field(0).asCurrency().toString().toStdString(), *k.sum ? k.sum : "0");
    }
}

TEST_F(ConnectionTest, StoredAmountsReadBackToTheLastDigit)
{
    db->exec(QStringLiteral("CREATE TABLE A (Id INTEGER NOT NULL PRIMARY KEY, V NUMERIC(19,4))"));
    const QStringList amounts = {"12345.6789", "-12345.6789", "0.0001", "99999999999.9999",
                                 "-0.0001", "1500", "4294967296.0001",
                                 "123456789012.3457", "-900719925474.0991"};
    for (int i = 0; i < amounts.size(); ++i)
        db->exec(QStringLiteral("INSERT INTO A (Id, V) VALUES (%1, %2)").arg(i).arg(amounts[i]));
    auto q = select(db->connection(), QStringLiteral("SELECT Id, V FROM A ORDER BY Id"));
    ASSERT_EQ(q->recordCount(), amounts.size());
    EXPECT_EQ(q->fieldByName(QStringLiteral("v")).type(), FieldType::Currency);
    for (int i = 0; i < amounts.size(); ++i, q->next()) {
        SCOPED_TRACE(amounts[i].toStdString());
        EXPECT_EQ(q->fieldByName(QStringLiteral("V")).asCurrency(), Currency::fromString(amounts[i]));
        EXPECT_EQ(q->fieldByName(QStringLiteral("V")).asString(), amounts[i]);
    }
}

TEST_F(ConnectionTest, ConnectionsFromOneStringHaveSeparateTransactions)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY)"));
    auto a = Connection::open(db->connectionString());
    auto b = Connection::open(db->connectionString());
    const auto count = [](Connection &c) {
        return select(c, QStringLiteral("SELECT COUNT(*) FROM T"))->field(0).asInteger();
    };
    a->beginTransaction();
    EXPECT_TRUE(a->inTransaction());
    EXPECT_FALSE(b->inTransaction());
    a->execute(QStringLiteral("INSERT INTO T (Id) VALUES (1)"));
    EXPECT_EQ(count(*a), 1);
    EXPECT_EQ(count(*b), 0); // not committed: invisible to the other connection
    a->rollback();
    EXPECT_EQ(count(*a), 0);
    a->beginTransaction();
    a->execute(QStringLiteral("INSERT INTO T (Id) VALUES (2)"));
    a->commit();
    EXPECT_FALSE(a->inTransaction());
    EXPECT_EQ(count(*b), 1);
    EXPECT_EQ(count(db->connection()), 1);
}

TEST_F(ConnectionTest, WriteAfterReadIsNotLockedByOtherConnections)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, V NUMERIC(19,4))"));
    db->exec(QStringLiteral("INSERT INTO T (Id, V) VALUES (1, 1)"));
    auto reader = Connection::open(db->connectionString());
    // Another connection reads, with a statement still open (a read transaction).
    QSqlQuery open(reader->database());
    ASSERT_TRUE(open.exec(QStringLiteral("SELECT Id FROM T")));
    ASSERT_TRUE(open.next());

    Connection &c = db->connection();
    c.beginTransaction();
    EXPECT_EQ(select(c, QStringLiteral("SELECT COUNT(*) FROM T"))->field(0).asInteger(), 1);
    // A third connection, in its own thread, writes meanwhile: it waits for our
    // transaction (busy timeout) instead of making our later write fail.
    std::atomic<bool> started{false};
    QString otherError;
    std::thread other([&] {
        try {
            auto w = Connection::open(db->connectionString());
            started = true;
            w->execute(QStringLiteral("INSERT INTO T (Id, V) VALUES (3, 3)"));
        } catch (const DataError &e) {
            started = true;
            otherError = e.message();
        }
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NO_THROW(c.execute(QStringLiteral("INSERT INTO T (Id, V) VALUES (2, 2)")));
    EXPECT_NO_THROW(c.commit());
    other.join();
    EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    open.finish();
    EXPECT_EQ(db->count(QStringLiteral("T")), 3);
}

TEST_F(ConnectionTest, FailingStatementsAndMisuseGiveClearErrors)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(10) NOT NULL)"));
    QString m = errorOf([&] { db->exec(QStringLiteral("INSERT INTO NOSUCH VALUES (1)")); });
    EXPECT_TRUE(m.contains(QLatin1String("nosuch"), Qt::CaseInsensitive)) << m.toStdString();
    m = errorOf([&] { db->exec(QStringLiteral("SELEC 1")); });
    EXPECT_TRUE(m.contains(QLatin1String("syntax"), Qt::CaseInsensitive)) << m.toStdString();
    m = errorOf([&] { db->exec(QStringLiteral("INSERT INTO T (Id, Name) VALUES (1, NULL)")); });
    EXPECT_TRUE(m.contains(QLatin1String("null"), Qt::CaseInsensitive)) << m.toStdString();
    EXPECT_EQ(db->count(QStringLiteral("T")), 0);

    Connection &c = db->connection();
    m = errorOf([&] { c.commit(); });
    EXPECT_EQ(m, QStringLiteral("no transaction is open on this connection"));
    c.beginTransaction();
    m = errorOf([&] { c.beginTransaction(); });
    EXPECT_EQ(m, QStringLiteral("a transaction is already open on this connection"));
    c.execute(QStringLiteral("INSERT INTO T (Id, Name) VALUES (1, 'a')"));
    c.rollback();
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(db->count(QStringLiteral("T")), 0);
    EXPECT_EQ(c.execute(QStringLiteral("INSERT INTO T (Id, Name) VALUES (5, 'e')")), 1);
}

TEST_F(ConnectionTest, BoundStatementsTakeEveryValueAsItIsAndSayWhyTheyAreRefused)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40), Note VARCHAR(20), Flag SMALLINT)"));
    Connection &c = db->connection();
    const QStringList columns{QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Note"), QStringLiteral("Flag")};
    const QString two = sqlInsertRows(QStringLiteral("T"), columns, 2);
    EXPECT_EQ(two, QStringLiteral("INSERT INTO T (Id, Name, Note, Flag) VALUES (?, ?, ?, ?), (?, ?, ?, ?)"));
    // A value is a value: a quote, a statement's text and 中文 go in as they are; a null
    // text and an invalid value are NULL.
    const QString odd = QStringLiteral("O'Neil'); DROP TABLE T; -- 说明");
    EXPECT_EQ(c.execute(two, {1, odd, QString(), true, qlonglong(2), QStringLiteral("b"), QVariant(), false}), 2);
    // The same text again runs the statement prepared before.
    EXPECT_EQ(c.execute(two, {3, QStringLiteral("c"), QStringLiteral("n"), 1, 4, QStringLiteral(""), QStringLiteral("m"), 0}), 2);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM T WHERE Id = 1")), odd);
    EXPECT_EQ(db->count(QStringLiteral("T"), QStringLiteral("Note IS NULL")), 2);
    EXPECT_EQ(db->count(QStringLiteral("T"), QStringLiteral("Flag = 1")), 2);
    EXPECT_EQ(db->count(QStringLiteral("T"), QStringLiteral("Name = ''")), 1);

    const auto refusal = [&](const QVariantList &values) {
        try {
            c.execute(two, values);
        } catch (const DataError &e) {
            return std::make_pair(e.kind(), e.message());
        }
        return std::make_pair(DataError::Kind::Other, QString());
    };
    const auto [kind, message] = refusal({5, QStringLiteral("e"), QVariant(), 0, 1, QStringLiteral("again"), QVariant(), 0});
    EXPECT_EQ(kind, DataError::Kind::Duplicate) << message.toStdString();
    EXPECT_EQ(db->count(QStringLiteral("T")), 4); // nothing of the refused statement stays
    const QString tooFew = refusal({5, QStringLiteral("e")}).second;
    EXPECT_TRUE(tooFew.contains(QStringLiteral("parameters"))) << tooFew.toStdString();

    // Another user's transaction holds the database (SQLite) or the row (PostgreSQL).
    auto holder = Connection::open(db->connectionString());
    holder->beginTransaction();
    holder->execute(QStringLiteral("UPDATE T SET Flag = 2 WHERE Id = 1"));
    const auto start = std::chrono::steady_clock::now();
    try {
        c.execute(QStringLiteral("UPDATE T SET Flag = ? WHERE Id = ?"), {3, 1});
        ADD_FAILURE() << "not refused";
    } catch (const DataError &e) {
        EXPECT_EQ(e.kind(), DataError::Kind::Busy) << e.message().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder->rollback();
    EXPECT_EQ(c.execute(QStringLiteral("UPDATE T SET Flag = ? WHERE Id = ?"), {3, 1}), 1);
}

// The server's default may be off (as on old installations): every connection the program
// opens still keeps a backslash a backslash, in spliced literals and in bound values.
TEST(ConnectionServerTest, BackslashesStayBackslashesWhateverTheServerDefault)
{
    if (!TestDatabase::available())
        GTEST_SKIP() << "no PostgreSQL server";
    TestDatabase db(false, QString(), {QStringLiteral("standard_conforming_strings = off")});
    Connection &c = db.connection();
    if (c.driver() == Connection::Driver::PostgreSQL) {
        EXPECT_EQ(db.scalar(QStringLiteral("SHOW standard_conforming_strings")), QStringLiteral("on"));
        // ... although the database's own default is off.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT array_to_string(setconfig, ',') FROM pg_db_role_setting s"
                                           " JOIN pg_database d ON d.oid = s.setdatabase WHERE d.datname = current_database()")),
                  QStringLiteral("standard_conforming_strings=off"));
    }
    db.exec(QStringLiteral("CREATE TABLE T (K VARCHAR(30), V VARCHAR(30))"));
    const QString texts[] = {QStringLiteral("\\"), QStringLiteral("\\'"), QStringLiteral("a\\b"), QStringLiteral("\\\\x")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        db.exec(QStringLiteral("DELETE FROM T"));
        QString literal = text;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        db.exec(QStringLiteral("INSERT INTO T (K, V) VALUES ('spliced', '%1')").arg(literal));
        Query bound;
        bound.setConnection(&c);
        bound.addSql(QStringLiteral("INSERT INTO T (K, V) VALUES ('bound', :V)"));
        bound.setParam(QStringLiteral("V"), text);
        bound.execSql();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT V FROM T WHERE K = 'spliced'")), text);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT V FROM T WHERE K = 'bound'")), text);
        EXPECT_EQ(db.count(QStringLiteral("T"), QStringLiteral("V = '%1'").arg(literal)), 2);
    }
}

TEST_F(ConnectionTest, ALockedDatabaseIsReportedBusyWithinSeconds)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    db->exec(QStringLiteral("INSERT INTO T (Id, V) VALUES (1, 1)"));
    // Another user's open transaction holds the row (PostgreSQL) or the database (SQLite).
    auto holder = Connection::open(db->connectionString());
    holder->beginTransaction();
    holder->execute(QStringLiteral("UPDATE T SET V = 2 WHERE Id = 1"));

    const auto start = std::chrono::steady_clock::now();
    DataError::Kind kind = DataError::Kind::Other;
    try {
        db->exec(QStringLiteral("UPDATE T SET V = 3 WHERE Id = 1"));
        ADD_FAILURE() << "not refused";
    } catch (const DataError &e) {
        kind = e.kind();
    }
    EXPECT_EQ(kind, DataError::Kind::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder->rollback();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT V FROM T WHERE Id = 1")), QStringLiteral("1"));
}

TEST_F(ConnectionTest, AFullOrLostDatabaseSaysSo)
{
    db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, V VARCHAR(1000))"));
    const auto kindOf = [](const std::function<void()> &work) {
        try {
            work();
        } catch (const DataError &e) {
            return e.kind();
        }
        return DataError::Kind::Other;
    };
    if (db->connection().driver() == Connection::Driver::SQLite) {
        // No page may be added: the next rows do not fit.
        db->exec(QStringLiteral("PRAGMA max_page_count = ") + db->scalar(QStringLiteral("PRAGMA page_count")));
        const DataError::Kind kind = kindOf([&] {
            for (int i = 0; i < 200; ++i)
                db->exec(QStringLiteral("INSERT INTO T (Id, V) VALUES (%1, '%2')").arg(i).arg(QString(900, QLatin1Char('x'))));
        });
        EXPECT_EQ(kind, DataError::Kind::Full);
        EXPECT_TRUE(DataError(QString(), kind).refusesAllWork());
    } else {
        // The server ends this connection (as when it restarts or the network goes).
        auto lost = Connection::open(db->connectionString());
        const QString pid = select(*lost, QStringLiteral("SELECT pg_backend_pid()"))->field(0).asString();
        db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(kindOf([&] { lost->execute(QStringLiteral("INSERT INTO T (Id, V) VALUES (1, 'a')")); }),
                  DataError::Kind::Unavailable);
    }
}
