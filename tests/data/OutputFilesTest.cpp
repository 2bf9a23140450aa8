// The one check every export path asks before it writes: never over the open SQLite
// database or a file SQLite keeps beside it, by whatever path it is named.

#include "platform/data/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString touch(const QString &path)
{
    // The file is closed when it goes out of scope, so the byte is on its way to disk before the
    // caller uses the path. EXPECT is used because ASSERT macros cannot return from a function
    // with a result.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
}

} // namespace

TEST(OutputFiles, TheDatabaseByAnyPathIsRefusedByName)
{
    QTemporaryDir dir;
    const QString database = touch(dir.filePath(QStringLiteral("budget.db")));
    // The write-ahead file must exist under its real name because a symlink to it is tested too.
    touch(database + QStringLiteral("-wal"));
    const QString symlink = dir.filePath(QStringLiteral("link.db"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.db"));
    const QString walLink = dir.filePath(QStringLiteral("wal-link"));
    ASSERT_EQ(::symlink(QFile::encodeName(database).constData(), QFile::encodeName(symlink).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(database + QStringLiteral("-wal")).constData(), QFile::encodeName(walLink).constData()), 0);
    // Some file systems do not allow hard links, so a failure here only drops that case from the
    // list.
    const bool linked = ::link(QFile::encodeName(database).constData(), QFile::encodeName(hardlink).constData()) == 0;
    QDir sub(dir.path());
    // The folder has to exist for the path through sub/.. to resolve to the database.
    ASSERT_TRUE(sub.mkdir(QStringLiteral("sub")));

    // The -shm and -journal files are never created, so those names must be refused even while
    // nothing is there.
    QStringList refused = {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
                           database + QStringLiteral("-journal"), symlink, walLink,
                           dir.path() + QStringLiteral("/sub/../budget.db"), dir.path() + QStringLiteral("/./budget.db")};
    if (linked)
        refused << hardlink;
    for (const QString &file : refused) {
        // A refusal is a message and an empty string means the file may be written. The message
        // must mention the database and repeat the path as the caller gave it, not the resolved
        // one.
        const QString why = OutputFiles::refusal(database, {file});
        EXPECT_TRUE(why.contains(QStringLiteral("数据库")) && why.contains(file)) << file.toStdString() << ": " << why.toStdString();
    }
    // The same through a connection string, as a window asks.
    EXPECT_FALSE(OutputFiles::refusalBeside(QStringLiteral("sqlite:") + database, symlink).isEmpty());

    // What may be written: another file, one not there yet, anything beside a server.
    for (const QString &file : {dir.filePath(QStringLiteral("budget.db.csv")), dir.filePath(QStringLiteral("new.xlsx"))})
        EXPECT_EQ(OutputFiles::refusal(database, {file}), QString()) << file.toStdString();
    // The same existing file is allowed here, because a PostgreSQL connection has no local
    // database file to protect.
    EXPECT_EQ(OutputFiles::refusalBeside(QStringLiteral("postgresql://u@h/db"), database), QString());
}

TEST(OutputFiles, AFolderAnEmptyNameAndOneFileTwiceAreRefused)
{
    QTemporaryDir dir;
    const QString file = touch(dir.filePath(QStringLiteral("a.csv")));
    const QString link = dir.filePath(QStringLiteral("b.csv"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const struct {
        QStringList files;
        const char *says;
    } cases[] = {
        {{dir.path()}, "文件夹"},
        {{QString()}, "空的"},
        {{file, link}, "同一个文件"},
        {{dir.filePath(QStringLiteral("new.csv")), dir.path() + QStringLiteral("/./new.csv")}, "同一个文件"},
    };
    // The symlink pair is one existing file under two names. The new.csv pair does not exist yet,
    // so its two spellings must be matched by path alone.
    for (const auto &c : cases) {
        const QString why = OutputFiles::refusal(QString(), c.files);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.files.join(QLatin1Char(' ')).toStdString() << ": "
                                                             << why.toStdString();
    }
    EXPECT_TRUE(OutputFiles::writtenDirectly(QStringLiteral("-")));
    EXPECT_TRUE(OutputFiles::writtenDirectly(QStringLiteral("/dev/null")));
    // An ordinary file must be told apart from a device such as /dev/null.
    EXPECT_FALSE(OutputFiles::writtenDirectly(file));
}
