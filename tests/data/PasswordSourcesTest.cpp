// A password need not be written into the connection string: the PostgreSQL client library
// reads it from PGPASSWORD or from a password file (PGPASSFILE, or passfile= in the string),
// and the connection leaves those alone. Shown on a server of the test's own that asks for
// a password (the shared test server trusts its socket), on a private socket folder.

#include "DatabaseTest.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs a server program as the owner of the cluster (initdb refuses to run as root).
bool runAsOwner(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    // When the tests run as root, the program is started through runuser as the postgres account;
    // otherwise the current user owns the cluster.
    QProcess process;
    if (geteuid() == 0)
        process.start(QStandardPaths::findExecutable(QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")}), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    // Gives up after a minute, and also returns false if the program could not be started at all.
    if (!process.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A server program: on the PATH, or where Debian keeps it.
QString serverProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        // Collects the bin folder of every installed version, since these programs are often not
        // on the PATH there. The result stays empty if none has the program.
        QStringList folders;
        for (const QString &version : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        found = QStandardPaths::findExecutable(name, folders);
    }
    return found;
}

// A throwaway cluster that lives as long as the object. The constructor returns early on any
// failed step instead of throwing, so started() must be checked before use.
class PasswordServer
{
public:
    PasswordServer()
    {
        const QString initdb = serverProgram(QStringLiteral("initdb"));
        m_pgCtl = serverProgram(QStringLiteral("pg_ctl"));
        if (initdb.isEmpty() || m_pgCtl.isEmpty() || !m_dir.isValid())
            return;
        // QTemporaryDir opens its folder to its owner alone, but the account that runs the server
        // has to enter it and create the data folder and the socket in it.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        const QString superPassword = m_dir.filePath(QStringLiteral("super"));
        writeFile(superPassword, "server-secret\n");
        // Must follow writeFile, which limits the file to its owner: initdb may run under another
        // account and has to read it. The chown below changes the folder, not this file.
        QFile::setPermissions(superPassword, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()});
        m_data = m_dir.filePath(QStringLiteral("data"));
        QString log;
        // The scram setting covers local socket connections too, so a client has to give a
        // password even there.
        if (!runAsOwner(initdb, {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("postgres"),
                                 QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + superPassword,
                                 QStringLiteral("--no-sync")}, &log))
            return;
        // -w waits until the server accepts connections, so a test can connect as soon as the
        // constructor returns. The -o text goes to the server as one argument: the socket lies in
        // the private folder and an empty listen_addresses turns TCP off.
        m_started = runAsOwner(m_pgCtl, {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-l"),
                                         m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"),
                                         QStringLiteral("-k %1 -c listen_addresses=").arg(m_dir.path()),
                                         QStringLiteral("start")});
    }
    ~PasswordServer()
    {
        // The data is thrown away, so an immediate stop will do. It runs before m_dir is
        // destroyed, so the folder is removed after the server has gone.
        if (m_started)
            runAsOwner(m_pgCtl, {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    bool started() const { return m_started; }
    QString socketDir() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        // The client library ignores a password file that group or others can read, so without
        // this step the pgpass cases would fail.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/tw-pgpass-XXXXXX")};
    QString m_pgCtl, m_data;
    bool m_started = false;
};

// Opens a connection and discards it at once. Only a DataError counts as a refusal; its message
// goes to error if the caller asks for it.
bool opens(const QString &connectionString, QString *error = nullptr)
{
    try {
        Connection::open(connectionString);
        return true;
    } catch (const DataError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace

TEST(PasswordSourcesTest, PasswordComesFromTheEnvironmentOrAPasswordFile)
{
    if (!TestDatabase::usesPostgreSql())
        GTEST_SKIP() << "PostgreSQL only";
    PasswordServer server;
    if (!server.started())
        GTEST_SKIP() << "no PostgreSQL server programs to start a server of the test's own";
    // Names the socket folder and the user but no password, so each step below decides where the
    // password comes from.
    const QString string = QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(server.socketDir());
    const QByteArray savedPassword = qgetenv("PGPASSWORD"), savedFile = qgetenv("PGPASSFILE");
    // PGPASSWORD would win over any password file, so it has to go before the files are tried.
    qunsetenv("PGPASSWORD");
    // Nowhere to find it: refused, and the message says so without any secret.
    PasswordServer::writeFile(server.file(QStringLiteral("empty")), "");
    // Pointing at an empty file also keeps the library from reading the user's default password
    // file.
    qputenv("PGPASSFILE", server.file(QStringLiteral("empty")).toLocal8Bit());
    QString error;
    EXPECT_FALSE(opens(string, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("password"))) << error.toStdString();

    qputenv("PGPASSWORD", "server-secret");
    EXPECT_TRUE(opens(string));
    // Cleared again, so that the next success can come from the file alone.
    qunsetenv("PGPASSWORD");

    // The fields are host, port, database, user and password; the stars match any value.
    PasswordServer::writeFile(server.file(QStringLiteral("pgpass")), "*:*:*:postgres:server-secret\n");
    qputenv("PGPASSFILE", server.file(QStringLiteral("pgpass")).toLocal8Bit());
    EXPECT_TRUE(opens(string));

    // Back to the empty file, so the passfile= setting in the string is the one source left.
    qputenv("PGPASSFILE", server.file(QStringLiteral("empty")).toLocal8Bit());
    EXPECT_TRUE(opens(string + QStringLiteral("&passfile=") + server.file(QStringLiteral("pgpass"))));
    // A wrong password in the string is refused, and the message must not repeat it.
    EXPECT_FALSE(opens(string + QStringLiteral("&password=wrong"), &error));
    EXPECT_FALSE(error.contains(QStringLiteral("wrong"))) << error.toStdString();

    // The environment belongs to the whole process, so later tests need it back. A null value
    // means that the variable was not set before, and it is removed rather than set to empty text.
    savedPassword.isNull() ? qunsetenv("PGPASSWORD") : qputenv("PGPASSWORD", savedPassword);
    savedFile.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", savedFile);
}
