// A batch run reads: it never creates a file, a table or a journal, and a file that is no
// database of this program is told as such.

#include "BatchFixture.h"

#include "platform/data/Connection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>

#include <sys/mount.h>

namespace {

// Points the command-line report at database files it has to leave as they are, then checks the
// exit status, the message and what lies on disk. reportFrom wraps a connection string in a full
// argument list, and copyOfDemo makes a standalone SQLite file to point it at. The tests compare
// content from before and after a run and look for the side files SQLite would leave. Those that
// need a copy of the demo skip on PostgreSQL, and the one on a read-only medium also needs the
// right to mount.
class ReadOnlyBatchTest : public BatchFixture
{
protected:
    ReadOnlyBatchTest() : BatchFixture("report") {}

    /// The item report of 2025 from \a database (a connection string), signed in by --demo.
    int reportFrom(const QString &database, QString *errors, const QStringList &signIn = {QStringLiteral("--demo")})
    {
        QTextStream err(errors);
        // The sign-in arguments go last, so a test can put an operator and a password file in the
        // place of --demo and leave the rest alone.
        const int status = HostBatch::run(QStringList{QStringLiteral("tarnwick"), QStringLiteral("report"), QStringLiteral("item"),
                                                      QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                                                      QStringLiteral("2025"), QStringLiteral("--csv"), file(QStringLiteral("out.csv")),
                                                      QStringLiteral("--database"), database, QStringLiteral("--module"),
                                                      QStringLiteral(TARNWICK_MODULE_PATH)}
                                              + signIn,
                                          err);
        err.flush();
        return status;
    }
    /// A copy of the demo database in \a folder, in journal mode \a mode, with no file beside it.
    QString copyOfDemo(const QString &folder, const char *mode)
    {
        const QString path = folder + QStringLiteral("/copy.sqlite");
        db.exec(QStringLiteral("VACUUM INTO '%1'").arg(path));
        {
            // The inner scope lets this handle go before the path is returned. SQLite removes -wal
            // and -shm when the last connection closes, and the tests need a copy with neither.
            auto copy = Connection::open(QStringLiteral("sqlite:") + path);
            copy->execute(QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(mode)));
        }
        return path;
    }
    bool sqlite() const { return !TestDatabase::usesPostgreSql(); }
};

QByteArray bytesOf(const QString &path)
{
    // An empty file and one that cannot be opened both give no bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ReadOnlyBatchTest, FilesThatAreNoDatabaseOfThisProgramStayAsTheyWere)
{
    const struct
    {
        const char *name;
        // SQLite takes a file of zero length for a new, empty database, so that case opens without
        // an error. The text is 20 bytes times 300, 6000 in all, and fails as soon as its header
        // is read.
        QByteArray content;
    } cases[] = {{"empty.sqlite", QByteArray()}, {"text.sqlite", QByteArray("this is no database\n").repeated(300)}};
    for (const auto &c : cases) {
        const QString path = file(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        QString errors;
        // Also when the sign-in fails: nothing may be created before it.
        EXPECT_EQ(reportFrom(QStringLiteral("sqlite:") + path, &errors,
                             {QStringLiteral("--operator"), QStringLiteral("nobody"), QStringLiteral("--password-file"),
                              file(QStringLiteral("missing"))}),
                  1)
            << c.name << errors.toStdString();
        // Two wordings are accepted because the refusal may come from this program or from SQLite
        // itself.
        EXPECT_TRUE(errors.contains(QStringLiteral("不是本程序的数据库")) || errors.contains(QStringLiteral("not a database")))
            << errors.toStdString();
        EXPECT_EQ(bytesOf(path), c.content) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal"))) << c.name;
    }
    QString errors;
    // A path with no file ends with status 2, while a file of the wrong content ended with 1.
    // SQLite's default way of opening would create the file, hence the check after it.
    EXPECT_EQ(reportFrom(QStringLiteral("sqlite:") + file(QStringLiteral("missing.sqlite")), &errors), 2);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("missing.sqlite"))));
}

TEST_F(ReadOnlyBatchTest, TheJournalModeStaysAndNothingIsWritten)
{
    if (!sqlite())
        GTEST_SKIP() << "an SQLite file only";
    // The copy starts in DELETE mode because a switch to WAL is recorded in the file header: it
    // would change the hash and the mode read back below.
    const QString path = copyOfDemo(dir.path(), "DELETE");
    const QByteArray before = QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha256);
    QString errors;
    ASSERT_EQ(reportFrom(QStringLiteral("sqlite:") + path, &errors), 0) << errors.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha256), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    // Read-only, so that the check cannot itself change the mode it is about to read.
    auto check = Connection::open(QStringLiteral("sqlite:") + path, Connection::Access::ReadOnly);
    QSqlQuery mode(check->database());
    ASSERT_TRUE(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    EXPECT_EQ(mode.value(0).toString(), QStringLiteral("delete"));
}

TEST_F(ReadOnlyBatchTest, ADatabaseOnAReadOnlyMediumCanBeReportedFrom)
{
    if (!sqlite())
        GTEST_SKIP() << "an SQLite file only";
    QTemporaryDir mountPoint;
    const QByteArray point = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "no right to mount a file system";
    // The copy has to be made while the mount is still writable. In WAL mode SQLite normally wants
    // a -shm file beside the database, and after the remount it cannot create one.
    const QString path = copyOfDemo(mountPoint.path(), "WAL");
    // With a -shm left over, SQLite could read the file in the usual way and the case would not be
    // tested.
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    ASSERT_EQ(::mount("tmpfs", point.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16m"), 0);
    QString errors;
    EXPECT_EQ(reportFrom(QStringLiteral("sqlite:") + path, &errors), 0) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("out.csv"))).size() > 100);
    ::umount2(point.constData(), MNT_DETACH);
}
