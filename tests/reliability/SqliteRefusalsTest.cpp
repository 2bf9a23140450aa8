// A budget typed into the window meets an SQLite file that another writer holds locked, or
// a disk that fills during the save: the operator reads why, nothing is half-written, the
// typed work stays in the window and is saved once the database takes it again.

#include "tests/entry/BudgetRows.h"
#include "tests/entry/EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "platform/data/DataErrorText.h"
#include "platform/widgets/DataGrid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

// The test databases of this suite lie on a small tmpfs of their own when the machine lets
// the test mount one (root), so that the disk can really fill.
QString g_tmpfs;
QByteArray g_tmpdir;

class SqliteRefusals : public EntryFixture
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir mountPoint;
        if (TestDatabase::usesPostgreSql() || !mountPoint.isValid())
            return;
        if (::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, "size=4m") == 0) {
            g_tmpfs = mountPoint.path();
            g_tmpdir = qgetenv("TMPDIR");
            qputenv("TMPDIR", g_tmpfs.toLocal8Bit());
        }
    }
    static void TearDownTestSuite()
    {
        if (g_tmpfs.isEmpty())
            return;
        qputenv("TMPDIR", g_tmpdir);
        ::umount2(g_tmpfs.toLocal8Bit().constData(), MNT_DETACH);
        g_tmpfs.clear();
    }

    void SetUp() override
    {
        if (TestDatabase::usesPostgreSql())
            GTEST_SKIP() << "an SQLite file's own lock and size";
        editable();
        addSmallUnit();
    }

    // Loads 1.01., types an amount into the window, saves while \a refuse holds, then
    // again once \a release ran.
    void saveThrough(const std::function<void()> &refuse, const std::function<void()> &release,
                     DataError::Kind kind)
    {
        const QStringList before = budgetRows(host.connection());
        auto form = create();
        open(*form, QStringLiteral("1.01."));
        const QString field = moneyField(*form, QStringLiteral("301."));
        GridDriver grid(form->BudgetGrid);
        grid.select(form->budgetRecNo(QStringLiteral("1.01.")) - 1, field);
        grid.type(QStringLiteral("4321.5"));
        grid.key(Qt::Key_Tab);
        ASSERT_TRUE(form->Modified);
        host.messages.clear();

        refuse();
        form->SaveClick();
        release();

        ASSERT_EQ(host.messages.size(), 1);
        const QString text = host.messages[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("数据保存失败!"))) << text.toStdString();
        EXPECT_TRUE(text.contains(refusalCause(DataError(QString(), kind)))) << text.toStdString();
        EXPECT_EQ(budgetRows(host.connection()), before); // nothing half-written
        EXPECT_TRUE(form->Modified);
        EXPECT_EQ(value(*form, QStringLiteral("1.01."), field), QStringLiteral("4321.5"));

        form->SaveClick(); // the same typed work, saved again
        EXPECT_EQ(host.messages.size(), 1) << host.messages.last().text.toStdString();
        EXPECT_FALSE(form->Modified);
        EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = %1 "
                                                  "AND Org_Id = '1.01.' AND Pro_Id = '1.01.' AND Item_Id = '301.'").arg(year)),
                  QStringLiteral("4321.5"));
    }
};

TEST_F(SqliteRefusals, AnotherWriterHoldingTheFile)
{
    std::unique_ptr<Connection> other;
    saveThrough(
        [&] {
            other = Connection::open(host.db().connectionString());
            other->beginTransaction(); // BEGIN IMMEDIATE: the file's write lock
            other->execute(QStringLiteral("UPDATE CFB_DEPT SET Caption = Caption WHERE Inc = 1"));
        },
        [&] {
            other->rollback();
            other.reset();
        },
        DataError::Kind::Busy);
}

TEST_F(SqliteRefusals, TheDiskFillingDuringTheSave)
{
    if (!g_tmpfs.isEmpty()) {
        // The write-ahead log, emptied first, is where the save's pages go; a filler takes
        // every byte the disk has left.
        const QString filler = QDir(g_tmpfs).filePath(QStringLiteral("filler"));
        saveThrough(
            [&] {
                host.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                QFile file(filler);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                const QByteArray block(4096, 'x');
                while (file.write(block) == block.size() && file.flush()) {
                }
                file.close();
            },
            [&] { QFile::remove(filler); },
            DataError::Kind::Full);
        return;
    }
    // Without a mount of its own: a file-size limit makes every write beyond it fail, as an
    // I/O error rather than a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    saveThrough(
        [&] {
            host.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            rlimit small = saved;
            small.rlim_cur = 6000; // the log's header and one page, then a page half-written
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        },
        [&] { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0); },
        DataError::Kind::Unavailable);
    std::signal(SIGXFSZ, previous);
}

} // namespace
