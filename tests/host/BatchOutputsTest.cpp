// Where a batch run may write: never over the database or one of its companion files, one
// file never twice, devices and FIFOs written in place, "-" to standard output, and nothing
// at all when the run fails.

#include "BatchFixture.h"

#include "platform/data/Connection.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

// Hashes the whole content. A file that cannot be opened gives an empty result.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// stat follows symbolic links, so this judges what the path leads to. A path that cannot be
// examined counts as no device.
bool isCharacterDevice(const char *path)
{
    struct stat s {};
    return ::stat(path, &s) == 0 && S_ISCHR(s.st_mode);
}

// The arguments are a complete, valid report run, so the result of each test depends on the output
// path alone.
class BatchOutputsTest : public BatchFixture
{
protected:
    BatchOutputsTest() : BatchFixture("report") {}
    QStringList report(const QString &csv) const
    {
        return {QStringLiteral("item"), QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--csv"), csv};
    }
};

// The budget command writes two files in one run, which is what these tests need: the two can
// collide, or one can fail after the other was prepared.
class BudgetOutputsTest : public BatchFixture
{
protected:
    BudgetOutputsTest() : BatchFixture("budget") {}
    QStringList budget(const QString &csv, const QString &projects) const
    {
        return {QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                QStringLiteral("2025"), QStringLiteral("--organisation"), QStringLiteral("02.002."),
                QStringLiteral("--csv"), csv, QStringLiteral("--projects-csv"), projects};
    }
};

} // namespace

TEST_F(BatchOutputsTest, TheDatabaseAndItsCompanionFilesAreNeverWritten)
{
    // The path is empty when the connection is not to an SQLite file, and then there is no file to
    // protect.
    const QString database = Connection::sqliteFile(db.connectionString());
    if (database.isEmpty())
        GTEST_SKIP() << "an SQLite file only";
    const QString symlink = file(QStringLiteral("link.sqlite"));
    const QString hardlink = file(QStringLiteral("hard.sqlite"));
    ASSERT_EQ(::symlink(QFile::encodeName(database).constData(), QFile::encodeName(symlink).constData()), 0);
    // A hard link is impossible across file systems, and the temporary folder may be on another
    // one, so this target is optional. It matters because resolving the path does not lead back to
    // the database's name; only the identity of the file shows it.
    const bool linked = ::link(QFile::encodeName(database).constData(), QFile::encodeName(hardlink).constData()) == 0;
    const QString dotted = QFileInfo(database).absolutePath() + QStringLiteral("/./") + QFileInfo(database).fileName();
    // SQLite creates and removes the three companion files itself, so they may be absent at this
    // moment but are refused all the same.
    QStringList targets = {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
                           database + QStringLiteral("-journal"), symlink, dotted};
    if (linked)
        targets << hardlink;
    const QByteArray before = digest(database);
    for (const QString &target : targets) {
        // Kept for each target, because a refused run may neither create a missing companion file
        // nor remove one that is there.
        const bool existed = QFileInfo::exists(target);
        QString errors;
        EXPECT_EQ(batch(report(target), &errors), 2) << target.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("数据库"))) << errors.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), existed) << target.toStdString();
    }
    // Compares the bytes of the database file; the two checks after it ask through the open
    // connection whether the content is still whole.
    EXPECT_EQ(digest(database), before);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_GT(db.count(QStringLiteral("CFB_ORIEXT")), 0);
}

TEST_F(BatchOutputsTest, DevicesFifosAndStandardOutputAreWrittenInPlace)
{
    // Standard output.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // An ASSERT, as these bytes are the expected content for the FIFO further down.
    ASSERT_EQ(batch(report(QStringLiteral("-")), nullptr, &out), 0);
    // The output starts with the UTF-8 byte order mark and ends its lines with CR LF.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.contains("\r\n"));

    // A device stays a device.
    ASSERT_EQ(batch(report(QStringLiteral("/dev/null"))), 0);
    // Writing to a temporary file and renaming it over the path would leave an ordinary file here.
    EXPECT_TRUE(isCharacterDevice("/dev/null"));

    // A FIFO gets the same bytes and stays a FIFO.
    const QString fifo = file(QStringLiteral("report.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for writing blocks until someone opens it for reading, so the reader needs
    // its own thread, started before the run. readAll ends when the writer closes its end.
    std::thread reader([&] {
        QFile pipe(fifo);
        if (pipe.open(QIODevice::ReadOnly))
            received = pipe.readAll();
    });
    const int status = batch(report(fifo));
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, bytes);
    struct stat s {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
}

TEST_F(BudgetOutputsTest, TheTwoFilesAreComparedByIdentity)
{
    const QString csv = file(QStringLiteral("budget.csv"));
    QFile existing(csv);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The known content shows at the end that the refused runs did not touch the file.
    existing.write("old");
    existing.close();
    const QString symlink = file(QStringLiteral("link.csv"));
    ASSERT_EQ(::symlink(QFile::encodeName(csv).constData(), QFile::encodeName(symlink).constData()), 0);
    // Three ways to name one file: through a link, with a "./" in the path, and the same path
    // twice. Comparing the texts would catch only the last.
    for (const QString &projects : {symlink, file(QStringLiteral("./budget.csv")), csv}) {
        QString errors;
        EXPECT_EQ(batch(budget(csv, projects), &errors), 2) << projects.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("不能是同一个文件"))) << errors.toStdString();
    }
    // Standard output counts as one target as well, so it cannot take both files.
    EXPECT_EQ(batch(budget(QStringLiteral("-"), QStringLiteral("-"))), 2);
    QFile check(csv);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}

TEST_F(BudgetOutputsTest, AFailedRunLeavesNeitherFileWritten)
{
    const QString csv = file(QStringLiteral("budget.csv"));
    const QString projects = file(QStringLiteral("no-such-folder/projects.csv"));
    QString errors;
    // The first file could be written and only the second cannot, as its folder is missing. The
    // first must therefore not be put in place before the second is known to work.
    EXPECT_EQ(batch(budget(csv, projects), &errors), 1);
    EXPECT_FALSE(QFileInfo::exists(csv)) << errors.toStdString();
    // Listing the folder also catches a leftover under another name, such as a temporary file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << QDir(dir.path()).entryList().join(u' ').toStdString();

    // Both written when both can be.
    ASSERT_EQ(batch(budget(csv, file(QStringLiteral("projects.csv"))), &errors), 0) << errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("projects.csv"))));
}
