// A save killed at any of its statements leaves exactly the old budget or exactly the new
// one, with its history exactly as before or with exactly one more version, in a database
// that passes its integrity check.

#include "tests/entry/BudgetRows.h"

#include "entry/BudgetHistory.h"
#include "host/DemoData.h"
#include "host/Host.h"
#include "schema/ModuleTables.h"
#include "tests/support/Figures.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

QString integrity(Connection &connection)
{
    Query query;
    query.setConnection(&connection);
    query.setParamCheck(false);
    query.addSql(QStringLiteral("PRAGMA integrity_check"));
    query.open();
    return query.field(0).asString();
}

// Every row of the history tables, as sorted texts.
QStringList historyRows(Connection &connection)
{
    QStringList rows;
    for (const char *table : {"CFB_BUDHIST", "CFB_BUDHISTROW"}) {
        Query query;
        query.setConnection(&connection);
        query.setParamCheck(false);
        query.addSql(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        query.open();
        for (query.first(); !query.eof(); query.next()) {
            QStringList cells{QLatin1String(table)};
            for (int i = 0; i < query.fieldCount(); ++i)
                cells << (query.field(i).isNull() ? QStringLiteral("<null>") : query.field(i).asString());
            rows << cells.join(QLatin1Char(' '));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(BudgetSaveKill, OldOrNewAtEveryStatement)
{
    // The demo, made by the host's own generator, in a fresh database of this run's engine.
    TestDatabase db;
    db.exec(QStringLiteral("DELETE FROM SYS_INC"));
    QString org;
    {
        Host host(Connection::open(db.connectionString()));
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
    const QStringList before = budgetRows(db.connection(), QStringLiteral("Inc IN (1, 2)"));
    const QStringList historyBefore = historyRows(db.connection());
    const BudgetContent contentBefore = budgetContentAfter(db.connection(), 1, DemoData::thisYear, org, CurrentBudget);
    const Currency moneyBefore = contentBefore.moneyTotal();
    const qsizetype keyedRowsBefore = contentBefore.rows.size();

    const auto runChild = [&](const QString &killAt) {
        QProcess child;
        child.start(QStringLiteral(ENTRY_SAVE_CHILD), {db.connectionString(), org, killAt});
        EXPECT_TRUE(child.waitForFinished(60000));
        return std::make_pair(child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode(),
                              QString::fromLatin1(child.readAllStandardOutput()).trimmed());
    };
    // A database left behind by a killed save: what a fresh connection finds. What is not
    // the old budget is kept, to be told from the new one at the end.
    int tried = 0, damaged = 0;
    QList<QStringList> changed;
    const auto check = [&](const std::string &where) {
        ++tried;
        auto connection = Connection::open(db.connectionString());
        if (connection->driver() == Connection::Driver::SQLite && integrity(*connection) != QStringLiteral("ok")) {
            ++damaged;
            ADD_FAILURE() << "integrity check " << where;
        }
        const QStringList now = budgetRows(*connection, QStringLiteral("Inc IN (1, 2)"));
        EXPECT_EQ(now, before) << where;
        EXPECT_EQ(historyRows(*connection), historyBefore) << where;
        if (now != before)
            changed << now;
    };

    // Killed just before its COMMIT, the save tells how many statements it sent.
    const auto [commitCode, count] = runChild(QStringLiteral("commit"));
    ASSERT_EQ(commitCode, -1);
    const int statements = count.toInt();
    ASSERT_GE(statements, 50) << "kill points";
    RecordProperty("kill_points", statements);
    std::fprintf(stderr, "organisation %s, %d kill points\n", qPrintable(org), statements);
    check("before COMMIT");

    for (int k = 1; k <= statements; ++k) {
        const auto [killedCode, out] = runChild(QString::number(k));
        ASSERT_EQ(killedCode, -1) << "statement " << k;
        // Killed before its COMMIT ran, the save leaves the old budget, whole; a save killed
        // while it held the lock leaves no lock behind for the next one.
        check("statement " + std::to_string(k));
    }

    const auto [code, out] = runChild(QStringLiteral("0"));
    ASSERT_EQ(code, 0) << out.toStdString();
    auto connection = Connection::open(db.connectionString());
    const QStringList after = budgetRows(*connection, QStringLiteral("Inc IN (1, 2)"));
    EXPECT_NE(after, before);
    // The save that ran to its end left one version: the budget as it was, by the child.
    const QList<BudgetVersion> versions = budgetVersions(*connection, 1, DemoData::thisYear, org);
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("kill"));
    EXPECT_EQ(versions[0].moneyBefore, moneyBefore);
    EXPECT_EQ(budgetContentBefore(*connection, 1, DemoData::thisYear, org, 1).rows.size(), keyedRowsBefore);
    EXPECT_FALSE(budgetDifferences(budgetContentBefore(*connection, 1, DemoData::thisYear, org, 1),
                                   budgetContentAfter(*connection, 1, DemoData::thisYear, org, CurrentBudget))
                     .isEmpty());
    const qsizetype partial = std::count_if(changed.begin(), changed.end(), [&](const QStringList &rows) { return rows != after; });
    printFigure("save kill points tried", tried);
    printFigure("partial saves found", partial);
    printFigure("databases failing the integrity check", damaged);
    EXPECT_EQ(connection->driver() == Connection::Driver::SQLite ? integrity(*connection) : QStringLiteral("ok"),
              QStringLiteral("ok"));
}

} // namespace
