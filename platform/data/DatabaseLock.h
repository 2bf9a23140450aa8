#pragma once

#include "tarnwick_data_export.h"

#include <QString>

#include <memory>

class Connection;
class QLockFile;

/// An exclusive lock of one name across every program that opens the same database, held
/// while the object lives: on PostgreSQL a session advisory lock, on SQLite a lock file
/// beside the database file. For work that must not run twice at once (creating tables,
/// the first set-up); it is not tied to a transaction, so it may span several of them and
/// other connections' statements.
class TW_DATA_EXPORT DatabaseLock
{
public:
    /// Waits up to \a timeoutMs for the lock; throws DataError when it is not had by then.
    DatabaseLock(Connection &connection, const QString &name, int timeoutMs = 60000);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    /// The 64-bit key of a lock name on PostgreSQL (stable across programs and versions).
    static qint64 keyOf(const QString &name);

private:
    Connection &m_connection;
    qint64 m_key = 0;
    bool m_advisory = false;
    std::unique_ptr<QLockFile> m_file;
};
