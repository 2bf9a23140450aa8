#include "DatabaseLock.h"

#include "Connection.h"
#include "DataError.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

bool tryAdvisoryLock(Connection &connection, qint64 key)
{
    QSqlQuery q(connection.database());
    q.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?)"));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        throw DataError(QStringLiteral("无法锁定数据库：") + q.lastError().text(), DataError::Kind::Unavailable);
    return q.value(0).toBool();
}

} // namespace

qint64 DatabaseLock::keyOf(const QString &name)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayLiteral("tarnwick.lock.") + name.toUtf8(), QCryptographicHash::Sha256);
    qint64 key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | quint8(digest[i]);
    return key;
}

DatabaseLock::DatabaseLock(Connection &connection, const QString &name, int timeoutMs)
    : m_connection(connection)
    , m_key(keyOf(name))
{
    if (connection.driver() == Connection::Driver::PostgreSQL) {
        // Polled rather than waited for, so the connection's lock_timeout does not cut
        // short a wait for another program's set-up.
        QElapsedTimer waited;
        waited.start();
        while (!tryAdvisoryLock(connection, m_key)) {
            if (waited.elapsed() > timeoutMs)
                throw DataError(QStringLiteral("另一个程序正在设置这个数据库，请稍后再试"), DataError::Kind::Busy);
            QThread::msleep(50);
        }
        m_advisory = true;
        return;
    }
    if (connection.driver() != Connection::Driver::SQLite)
        return;
    const QString file = connection.database().databaseName();
    if (file.isEmpty() || file == u":memory:")
        return;
    m_file = std::make_unique<QLockFile>(file + QStringLiteral(".") + name + QStringLiteral(".lock"));
    // A lock left by a program that died is taken over after this long.
    m_file->setStaleLockTime(5 * 60 * 1000);
    if (!m_file->tryLock(timeoutMs))
        throw DataError(QStringLiteral("另一个程序正在设置这个数据库，请稍后再试（锁文件 %1）").arg(m_file->fileName()),
                        DataError::Kind::Busy);
}

DatabaseLock::~DatabaseLock()
{
    if (m_advisory) {
        // A connection that is gone has released its session locks with it.
        QSqlQuery q(m_connection.database());
        q.prepare(QStringLiteral("SELECT pg_advisory_unlock(?)"));
        q.addBindValue(m_key);
        q.exec();
    }
}
