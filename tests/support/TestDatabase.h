#pragma once

#include "platform/data/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

/// A fresh database for one test: a temporary SQLite file, or, when TARNWICK_TEST_DB is
/// "postgresql", a fresh schema on the server that TARNWICK_TEST_PG names (dropped at the
/// end). With \a withUnits it holds the host's SYS_INC table with the units 1 and 2.
/// A \a postgresCollation, an ICU locale (such as LanguageCollation), makes the PostgreSQL run
/// use a database of its own whose default collation it is, dropped at the end; SQLite
/// ignores it. ICU collations come with every PostgreSQL of Debian, whatever locales the
/// machine holds. So do
/// \a postgresSettings ("standard_conforming_strings = off", ...), set on that database
/// with ALTER DATABASE: the shared server's databases are never altered.
class TestDatabase
{
public:
    /// English with punctuation ignored at the first level (as glibc's en_US orders): under
    /// it "2.01." sorts after "20.", and a range over codes misses rows unless compared in C.
    static constexpr const char *LanguageCollation = "en-US-u-ka-shifted";

    explicit TestDatabase(bool withUnits = true, const QString &postgresCollation = QString(),
                          const QStringList &postgresSettings = {});
    /// A database that already exists (a benchmark's generated unit): used as it is, never
    /// dropped.
    struct Existing
    {
        QString connectionString;
    };
    explicit TestDatabase(const Existing &existing);
    ~TestDatabase();

    /// Whether this run uses PostgreSQL.
    static bool usesPostgreSql();
    /// Whether the database this run needs is at hand (false: PostgreSQL asked, no server).
    static bool available();

    QString connectionString() const { return m_connectionString; }
    Connection &connection() { return *m_connection; }
    /// Runs a statement on the test's connection; throws DataError.
    void exec(const QString &statement) { m_connection->execute(statement); }
    /// The single value of a query (first row, first column), as text.
    QString scalar(const QString &statement);
    int count(const QString &table, const QString &where = QString());

private:
    QTemporaryDir m_dir;
    QString m_schema;
    QString m_database; // a database of the test's own, when a collation was asked for
    QString m_serverString;
    QString m_connectionString;
    std::unique_ptr<Connection> m_connection;
};
