// Reading in one snapshot, and opening a lost connection anew.
#include "Connection.h"

#include "ConnectionCache_p.h"
#include "DataError.h"
#include "SqlText_p.h"

#include <utility>

namespace {

QString snapshotBegin(Connection::Driver driver)
{
    // SQLite: a deferred BEGIN takes its snapshot at the first read and holds it to the
    // end; in WAL mode writers go on meanwhile.
    return driver == Connection::Driver::SQLite ? QStringLiteral("BEGIN")
                                                : QStringLiteral("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

} // namespace

void Connection::beginSnapshot()
{
    if (m_snapshotDepth++ > 0)
        return;
    m_snapshotBroken = false;
    m_snapshotOwn = false;
    if (m_inTransaction || m_driver == Driver::ODBC)
        return;
    try {
        execute(snapshotBegin(m_driver));
        m_snapshotOwn = true;
    } catch (const DataError &) {
        // The reads go on without one; the first of them reports why, as any read does.
        m_snapshotBroken = true;
    }
}

void Connection::endSnapshot()
{
    if (m_snapshotDepth == 0 || --m_snapshotDepth > 0)
        return;
    if (!std::exchange(m_snapshotOwn, false))
        return;
    try {
        execute(QStringLiteral("COMMIT")); // it wrote nothing: COMMIT only ends it
    } catch (const DataError &) {
        // A connection that went away, or an engine that ended the transaction itself,
        // leaves none to end.
    }
}

void Connection::statementFailed()
{
    if (!m_snapshotOwn || m_driver != Driver::PostgreSQL)
        return;
    m_snapshotBroken = true;
    try {
        execute(QStringLiteral("ROLLBACK"));
        execute(snapshotBegin(m_driver));
    } catch (const DataError &) {
        m_snapshotOwn = false; // the connection is gone: the reads fail on their own
    }
}

bool Connection::isAlive()
{
    if (!database().isOpen())
        return false;
    try {
        QList<FieldDef> defs;
        std::vector<QList<QVariant>> rows;
        tw::sql::readAll(*this, QStringLiteral("SELECT 1"), {}, false, defs, rows);
        return true;
    } catch (const DataError &) {
        return false;
    }
}

void Connection::reconnect()
{
    std::unique_ptr<Connection> fresh = open(m_connectionString, m_access);
    m_cache.reset(); // prepared on the old connection
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name = std::exchange(fresh->m_name, QString()); // the fresh object's database is now ours
    m_inTransaction = false;
    if (m_snapshotDepth > 0) {
        m_snapshotBroken = true;
        m_snapshotOwn = false;
        try {
            execute(snapshotBegin(m_driver));
            m_snapshotOwn = true;
        } catch (const DataError &) {
        }
    }
}

ReadSnapshot::ReadSnapshot(Connection *connection)
    : m_connection(connection)
{
    if (m_connection)
        m_connection->beginSnapshot();
}

ReadSnapshot::~ReadSnapshot()
{
    if (m_connection)
        m_connection->endSnapshot();
}
