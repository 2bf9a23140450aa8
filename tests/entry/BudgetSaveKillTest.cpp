// A save killed at any of its statements leaves exactly the old budget or exactly the new
// one, in a database that passes its integrity check.

#include "tests/entry/BudgetRows.h"

#include "host/DemoData.h"
#include "host/Host.h"
#include "schema/ModuleTables.h"
#include "tests/support/Figures.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString integrity(const QString &file)
{
    auto connection = Connection::open(QStringLiteral("sqlite:") + file);
    Query query;
    query.setConnection(connection.get());
    query.setParamCheck(false);
    query.addSql(QStringLiteral("PRAGMA integrity_check"));
    query.open();
    return query.field(0).asString();
}

QStringList stored(const QString &file)
{
    auto connection = Connection::open(QStringLiteral("sqlite:") + file);
    return budgetRows(*connection);
}

TEST(BudgetSaveKill, OldOrNewAtEveryStatement)
{
    if (TestDatabase::usesPostgreSql())
        GTEST_SKIP() << "the kill test checks SQLite's own recovery";
    QTemporaryDir dir;
    const QString golden = dir.filePath(QStringLiteral("demo.db"));
    QString org;
    {
        Host host(Connection::open(QStringLiteral("sqlite:") + golden));
        std::unique_ptr<THostObject> object = host.createHostObject();
        ASSERT_TRUE(TableMaintenance(object.get()));
        DemoData::populate(host);
        // The demo's largest organisation: the most amount rows this year.
        Query query;
        query.setConnection(&host.connection());
        query.addSql(QStringLiteral("SELECT Org_Id, COUNT(*) AS n FROM CFB_ORIEXT WHERE Inc = 1 AND IsYear = %1 "
                                    "GROUP BY Org_Id ORDER BY 2 DESC, 1").arg(DemoData::thisYear));
        query.open();
        org = query.field(0).asString();
    }
    const QStringList before = stored(golden);

    const QString work = dir.filePath(QStringLiteral("work.db"));
    const auto runChild = [&](int killAt) {
        QFile::remove(work);
        QFile::remove(work + QStringLiteral("-wal"));
        QFile::remove(work + QStringLiteral("-shm"));
        EXPECT_TRUE(QFile::copy(golden, work));
        QProcess child;
        child.start(QStringLiteral(ENTRY_SAVE_CHILD), {work, org, QString::number(killAt)});
        EXPECT_TRUE(child.waitForFinished(60000));
        return std::make_pair(child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode(),
                              QString::fromLatin1(child.readAllStandardOutput()).trimmed());
    };

    const auto [code, count] = runChild(0);
    ASSERT_EQ(code, 0);
    const int statements = count.toInt();
    ASSERT_GE(statements, 50) << "kill points";
    RecordProperty("kill_points", statements);
    std::fprintf(stderr, "organisation %s, %d kill points\n", qPrintable(org), statements);
    const QStringList after = stored(work);
    ASSERT_NE(after, before);

    int tried = 0, partial = 0, damaged = 0;
    for (int k = 1; k <= statements; ++k) {
        const auto [killedCode, out] = runChild(k);
        ASSERT_EQ(killedCode, -1) << "statement " << k;
        ++tried;
        const bool intact = integrity(work) == QStringLiteral("ok");
        EXPECT_TRUE(intact) << "statement " << k;
        damaged += intact ? 0 : 1;
        // Killed before its COMMIT ran, the save leaves the old budget, whole.
        const QStringList now = stored(work);
        EXPECT_EQ(now, before) << "statement " << k;
        partial += now == before || now == after ? 0 : 1;
    }
    printFigure("save kill points tried", tried);
    printFigure("partial saves found", partial);
    printFigure("databases failing the integrity check", damaged);
    EXPECT_EQ(partial, 0);
}

} // namespace
