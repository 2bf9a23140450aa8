#pragma once

#include "Currency.h"
#include "FieldType.h"
#include "tarnwick_data_export.h"

#include <QSqlDatabase>
#include <QString>

#include <QVariantList>

#include <functional>
#include <memory>

namespace tw::sql { class ConnectionCache; }

/// One database connection opened from a connection string, with its own transaction.
///
/// Connection strings:
///   sqlite:PATH                               an SQLite file (created when missing)
///   postgresql://user:pass@host:port/db?schema=NAME
///   postgresql:///db?host=/socket/dir&user=NAME&password=...&schema=NAME
///   odbc:DSN-or-driver-string                 (column types for Microsoft SQL Server)
/// "postgres://" is accepted too, and "postgresql://user@/db?host=/socket/dir". The schema
/// option (an identifier) sets the search_path; other options (sslmode, connect_timeout,
/// passfile, ...) go to libpq as they are, except "options", which the connection sets: every
/// PostgreSQL connection has standard_conforming_strings on, so a backslash between quotes
/// stays a backslash. Without a password in the string libpq reads PGPASSWORD or the
/// password file (PGPASSFILE, passfile=, ~/.pgpass). A raw "@" in the password is allowed.
/// Each Connection object is a distinct database connection, so a transaction on one is not
/// seen by another until committed. SQLite connections switch foreign keys on, use WAL and a
/// busy timeout, begin write transactions with BEGIN IMMEDIATE and replace SUM by an exact
/// decimal sum. Numeric values are read in high precision (as text) and parsed into Currency.
class TW_DATA_EXPORT Connection
{
public:
    enum class Driver { SQLite, PostgreSQL, ODBC };
    /// ReadOnly: nothing is created or changed, not even a missing SQLite file or its
    /// journal mode; every write is refused by the database (PostgreSQL: every transaction
    /// read only). A read-only SQLite file in WAL mode whose folder cannot be written (a
    /// read-only medium) is opened as immutable.
    enum class Access { ReadWrite, ReadOnly };

    /// Opens the database; throws DataError with a clear message for an unknown driver,
    /// a malformed string or a refused connection (read only: also a file that is not an
    /// SQLite database). Secrets in the string never appear in a message.
    static std::unique_ptr<Connection> open(const QString &connectionString, Access access = Access::ReadWrite);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString connectionString() const { return m_connectionString; }
    /// The connection string with any password replaced by "***", for titles and messages:
    /// the URL's password (a raw "@" in it included), every option whose name means a secret
    /// however spelled (password, sslpassword, percent-encoded names), ODBC PWD/Password.
    static QString redacted(const QString &connectionString);
    /// The file an "sqlite:PATH" string names; empty for any other string.
    static QString sqliteFile(const QString &connectionString);
    Driver driver() const { return m_driver; }
    bool readOnly() const { return m_access == Access::ReadOnly; }
    QSqlDatabase database() const;

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    /// Begins reading in one snapshot: until the matching endSnapshot(), every statement on
    /// this connection sees one committed state of the database (SQLite: one read
    /// transaction; PostgreSQL: REPEATABLE READ READ ONLY). Calls nest; within a
    /// transaction of the connection's own, which already reads one state, nothing is begun.
    /// Never throws: when the database refuses, the reads go on without a snapshot
    /// (snapshotHolds() is false) and the first of them reports the cause.
    void beginSnapshot();
    /// Ends the snapshot begun by the matching beginSnapshot(); never throws.
    void endSnapshot();
    bool inSnapshot() const { return m_snapshotDepth > 0; }
    /// Whether every read since the outermost beginSnapshot() saw one state: false outside a
    /// snapshot, on a driver without one, and on PostgreSQL after a statement failed (which
    /// ends the transaction: the reads after it go on in a new snapshot).
    bool snapshotHolds() const { return m_snapshotDepth > 0 && (m_snapshotOwn || m_inTransaction) && !m_snapshotBroken; }
    /// What the data layer calls when a statement failed, so that a snapshot that the
    /// failure ended goes on (see snapshotBroken()).
    void statementFailed();

    /// Whether the database still answers (a trivial statement runs). False after the
    /// server went away, also once it is back: the connection must then be opened anew.
    bool isAlive();
    /// Opens the database anew from the same string and access, in place: every dataset on
    /// this object goes on with it. What the old connection had open is gone (a transaction
    /// is rolled back by the server; a snapshot goes on in a new one, no longer holding).
    /// Throws DataError, leaving the object as it was, when the database still cannot be
    /// reached.
    void reconnect();

    /// Whether a table of that name exists (case-insensitive), in the current schema.
    bool tableExists(const QString &table) const;
    /// Whether an index of that name exists (case-insensitive), in the current schema.
    bool indexExists(const QString &index) const;
    /// Primary key column names of a table, in key order; empty when it has none. Asked of
    /// the database once per table and connection (see forgetSchema()).
    QStringList primaryKey(const QString &table) const;
    /// Drops what the connection remembers of tables (keys, defaults, triggers) and its
    /// prepared statements. Done by itself after CREATE, ALTER or DROP run through the data
    /// layer; code that changes the schema by other means calls it.
    void forgetSchema() const;
    /// Prepared statements and table facts of this connection (data layer only).
    tw::sql::ConnectionCache &cache() const;
    /// The column type text for a field type on this driver: SMALLINT for small integers and
    /// booleans, INTEGER for words, NUMERIC(19,4) for currency, TEXT for memos.
    QString fieldTypeName(FieldType type) const;
    static QString fieldTypeName(Driver driver, FieldType type);

    /// An amount spliced into a statement: its plain decimal text ("1500", "-1234.5"). On
    /// SQLite an amount that a REAL cannot keep exactly (a fraction and more than 15
    /// significant digits) is written as a blob of that text, which reads back exactly.
    QString literal(Currency amount) const;

    /// Runs one statement that returns no rows; throws DataError with the database's message.
    /// Returns the number of rows affected.
    int execute(const QString &statement);
    /// Runs one statement with positional values ("?" marks), prepared once per text on this
    /// connection, so that statements of one shape are parsed once. Values as a dataset holds
    /// them (Currency, bool, QString, a null QVariant for NULL). Throws DataError with the
    /// database's message; returns the number of rows affected.
    int execute(const QString &statement, const QVariantList &values);
    /// The most values one statement may bind on this connection: SQLite's limit as the
    /// library was built, 65535 on PostgreSQL, 2100 over ODBC (SQL Server's).
    int maxBoundValues() const;

    /// Sees every statement that any connection sends, with its positional values, just
    /// before it runs (an empty function: none). Lets a test audit what was sent, the
    /// statements of connections opened out of its reach included.
    using StatementObserver = std::function<void(const QString &statement, const QVariantList &values)>;
    static void setStatementObserver(StatementObserver observer);

private:
    Connection() = default;
    QString m_connectionString;
    QString m_name;
    Driver m_driver = Driver::SQLite;
    Access m_access = Access::ReadWrite;
    bool m_inTransaction = false;
    int m_snapshotDepth = 0;
    bool m_snapshotOwn = false;    // the outermost beginSnapshot() began a transaction
    bool m_snapshotBroken = false;
    mutable std::unique_ptr<tw::sql::ConnectionCache> m_cache;
};

/// Reads in one snapshot of \a connection while it lives (Connection::beginSnapshot); with
/// no connection it does nothing.
class TW_DATA_EXPORT ReadSnapshot
{
public:
    explicit ReadSnapshot(Connection *connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Connection *m_connection;
};
