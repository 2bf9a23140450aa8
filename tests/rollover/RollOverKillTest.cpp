// A roll-over killed at any of its statements leaves the target year exactly as it was (or,
// killed after its COMMIT, exactly the roll-over's result), in a database that passes its
// integrity check.

#include "tests/entry/BudgetRows.h"

#include "host/DemoData.h"
#include "host/Host.h"
#include "schema/ModuleTables.h"
#include "tests/support/Figures.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The history's rows, as counts: a killed roll-over leaves no version behind either.
QString historyCounts(Connection &connection)
{
    // Joined to one text, such as "3/120" for 3 rows in CFB_BUDHIST and 120 in CFB_BUDHISTROW, so
    // that one comparison covers both tables.
    QStringList counts;
    for (const char *table : {"CFB_BUDHIST", "CFB_BUDHISTROW"}) {
        Query query;
        query.setConnection(&connection);
        query.addSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        query.open();
        counts << query.field(0).asString();
    }
    return counts.join(QLatin1Char('/'));
}

QString integrity(Connection &connection)
{
    Query query;
    query.setConnection(&connection);
    query.setParamCheck(false);
    query.addSql(QStringLiteral("PRAGMA integrity_check"));
    query.open();
    return query.field(0).asString();
}

TEST(RollOverKill, TheTargetYearAsBeforeAtEveryStatement)
{
    TestDatabase db;
    db.exec(QStringLiteral("DELETE FROM SYS_INC"));
    {
        // The tables must exist before the demo's rows can go in, so a failed TableMaintenance
        // ends the test here.
        Host host(Connection::open(db.connectionString()));
        std::unique_ptr<THostObject> object = host.createHostObject();
        ASSERT_TRUE(TableMaintenance(object.get()));
        DemoData::populate(host);
    }
    // One organisation has a budget of the target year already, which the roll-over replaces.
    QString org;
    {
        Query query;
        query.setConnection(&db.connection());
        query.addSql(QStringLiteral("SELECT MIN(Org_Id) FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = 2024"));
        query.open();
        org = query.field(0).asString();
    }
    // This half is filled by its own arg call before it is joined to the INSERT, so its %2 (the
    // organisation) does not clash with the %2 there (the column list).
    const QString where = QStringLiteral(" FROM %1 WHERE Inc = 1 AND IsYear = 2024 AND Org_Id = '%2'");
    for (const auto &[table, columns] :
         {std::pair{"CFB_BUDMAIN", "Org_Id, Pro_Id, OtherBudget, OutMoney, Explain"},
          std::pair{"CFB_BUDEXT", "IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent"},
          std::pair{"CFB_ORIEXT", "IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, OutMoney, RowIdent"}})
        db.exec(QStringLiteral("INSERT INTO %1 (Inc, IsYear, %2) SELECT Inc, 2026, %2").arg(QLatin1String(table), QLatin1String(columns))
                + where.arg(QLatin1String(table), org));
    // Taken once the 2026 copy is in, so the child has rows to replace and not just new ones to
    // write. Unit 2 is compared as well, which shows a change outside the unit being rolled over.
    const QStringList before = budgetRows(db.connection(), QStringLiteral("Inc IN (1, 2)"));
    const QString historyBefore = historyCounts(db.connection());

    // Runs one child to its end, for a minute at most, and returns its exit code with the count it
    // printed. Death by a signal is given as -1, which cannot be confused with the child's own
    // codes 0, 2 and 3.
    const auto runChild = [&](const QString &killAt) {
        QProcess child;
        child.start(QStringLiteral(ROLLOVER_KILL_CHILD), {db.connectionString(), killAt});
        EXPECT_TRUE(child.waitForFinished(60000));
        return std::make_pair(child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode(),
                              QString::fromLatin1(child.readAllStandardOutput()).trimmed());
    };
    int tried = 0, damaged = 0, changed = 0;
    // Failures are added without ending the test, so the later kill points are still tried and
    // counted.
    const auto check = [&](const std::string &where) {
        ++tried;
        // A new connection each time reads the database as the next program would find it after
        // the kill, with any journal that was left behind.
        auto connection = Connection::open(db.connectionString());
        if (connection->driver() == Connection::Driver::SQLite && integrity(*connection) != QStringLiteral("ok")) {
            ++damaged;
            ADD_FAILURE() << "integrity check " << where;
        }
        const QStringList now = budgetRows(*connection, QStringLiteral("Inc IN (1, 2)"));
        if (now != before || historyCounts(*connection) != historyBefore) {
            ++changed;
            ADD_FAILURE() << "changed " << where;
        }
    };

    // This run serves twice: it is the kill point just before COMMIT, and its output tells how
    // many statements there are to stop at. As no killed child gets past its COMMIT, each run
    // starts from the same state.
    const auto [commitCode, count] = runChild(QStringLiteral("commit"));
    ASSERT_EQ(commitCode, -1) << count.toStdString();
    const int statements = count.toInt();
    // Output that is no number becomes 0 in toInt and stops here too.
    ASSERT_GE(statements, 100) << "kill points";
    check("before COMMIT");
    // Every statement in the long form; in the short form about forty, spread over the run
    // and always the first ones (BEGIN, the reads, the locks).
    const int step = fullReliabilityRun() ? 1 : std::max(1, statements / 40);
    // With 400 statements the step is 10, and k goes 1, 2, 3, 4, 5, 6, 16, 26 and on.
    for (int k = 1; k <= statements; k += (k <= 5 ? 1 : step)) {
        const auto [killedCode, out] = runChild(QString::number(k));
        ASSERT_EQ(killedCode, -1) << "statement " << k;
        check("statement " + std::to_string(k));
    }
    std::fprintf(stderr, "%d kill points of %d statements\n", tried, statements);

    // Statements are counted from 1, so 0 matches none and this child runs to its end. It has to
    // come last, as it does change the target year. The two differences below also prove that the
    // comparisons in check are able to notice a roll-over.
    const auto [code, out] = runChild(QStringLiteral("0"));
    ASSERT_EQ(code, 0) << out.toStdString();
    auto connection = Connection::open(db.connectionString());
    EXPECT_NE(budgetRows(*connection, QStringLiteral("Inc IN (1, 2)")), before);
    EXPECT_NE(historyCounts(*connection), historyBefore);
    printFigure("roll-over kill points tried", tried);
    printFigure("roll-overs that changed a year when killed", changed);
    printFigure("databases failing the integrity check after a killed roll-over", damaged);
}

} // namespace
