#include "tests/rollover/RollOverFixture.h"

#include "entry/BudgetHistory.h"
#include "rollover/RollOverMath.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using Status = RollOverSummary::Status;

QStringList ids(const QList<RollOverOrganisation> &list)
{
    QStringList out;
    for (const RollOverOrganisation &o : list)
        out << o.id;
    return out;
}

// Every row of a year, with the year taken out and chosen columns blanked, so that a copy
// can be compared with its source.
QStringList yearRows(const QStringList &rows, int year, const QStringList &blank = {})
{
    QStringList out;
    for (QString row : rows) {
        row.replace(QStringLiteral("isyear=%1").arg(year), QStringLiteral("isyear=*"));
        for (const QString &column : blank)
            row.replace(QRegularExpression(QStringLiteral("\\b%1=\\S+").arg(column)), column + QStringLiteral("=*"));
        out << row;
    }
    std::sort(out.begin(), out.end());
    return out;
}

class BudgetRollOverTest : public RollOverFixture
{
};

TEST_F(BudgetRollOverTest, TheWholeUnitIsCopiedWithTheApprovedAmountsAsRequested)
{
    const QStringList source = rows(QStringLiteral("Inc = 1 AND IsYear = 2025"));
    const RollOverSummary s = run(request(), op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    EXPECT_EQ(ids(s.copied), (QStringList{"01.01.", "01.02.", "02."}));
    EXPECT_TRUE(s.skipped.isEmpty());
    EXPECT_TRUE(s.refused.isEmpty());
    EXPECT_EQ(s.rowsWritten, 36); // per organisation 1 explanation, 4 lines, 7 splits
    EXPECT_EQ(s.askBefore, amount("559.65"));
    EXPECT_EQ(s.moneyBefore, amount("483.15"));
    EXPECT_EQ(s.askAfter, amount("483.15"));
    EXPECT_EQ(s.moneyAfter, Currency());

    // Everything but the amounts comes along: explanations, line numbers, names, notes,
    // RowIdent, sources; the source year stays as it was.
    EXPECT_EQ(rows(QStringLiteral("Inc = 1 AND IsYear = 2025")), source);
    EXPECT_EQ(yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2026")), 2026, {"askmoney", "moneydata"}), yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2025")), 2025, {"askmoney", "moneydata"}));
    const auto asked = amounts(2026, "AskMoney");
    const auto approved = amounts(2025, "MoneyData");
    EXPECT_EQ(asked.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "50.05");
    EXPECT_EQ(asked.value("CFB_BUDEXT 02. 2. 301.01. 2 "), "1");
    for (const auto &[key, value] : amounts(2026, "MoneyData").asKeyValueRange())
        EXPECT_EQ(value, "0") << key.toStdString();
    EXPECT_EQ(approved.size(), amounts(2026, "MoneyData").size());
}

TEST_F(BudgetRollOverTest, WhichFiguresAreTaken)
{
    struct Case { bool fromRequested, approvedToo; const char *ask, *money, *split; };
    // The sheet cell 302.01. of 01.01.: requested 55.55, approved 50.05 split 30.03 + 20.02.
    const Case cases[] = {
        {false, false, "50.05", "0", "0"},
        {true, false, "55.55", "0", "0"},
        {false, true, "50.05", "50.05", "30.03"},
        // The split follows the new approved amount: 30.03 * 55.55 / 50.05 = 33.3299.
        {true, true, "55.55", "55.55", "33.33"},
    };
    for (const Case &k : cases) {
        db.exec(QStringLiteral("DELETE FROM CFB_BUDMAIN WHERE IsYear = 2026"));
        db.exec(QStringLiteral("DELETE FROM CFB_BUDEXT WHERE IsYear = 2026"));
        db.exec(QStringLiteral("DELETE FROM CFB_ORIEXT WHERE IsYear = 2026"));
        RollOverRequest r = request(QStringLiteral("01.01."));
        r.fromRequested = k.fromRequested;
        r.approvedToo = k.approvedToo;
        const RollOverSummary s = run(r, op());
        ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
        const std::string where = std::to_string(k.fromRequested) + "/" + std::to_string(k.approvedToo);
        EXPECT_EQ(amounts(2026, "AskMoney").value("CFB_BUDEXT 01.01. 1. 302.01. 0 "), k.ask) << where;
        EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.01. 1. 302.01. 0 "), k.money) << where;
        EXPECT_EQ(amounts(2026).value("CFB_ORIEXT 01.01. 1. 302.01. 0 01."), k.split) << where;
        EXPECT_EQ(ids(s.copied), QStringList{"01.01."});
    }
}

TEST_F(BudgetRollOverTest, AClassOverrideUpliftsItsRowsAndTheSplitsStillAddUp)
{
    // 302. (商品服务) up by 5%, everything else as it is.
    RollOverRequest r = request(QStringLiteral("01.02."));
    r.approvedToo = true;
    r.classUplift.insert(QStringLiteral("302."), amount("5"));
    const RollOverSummary s = run(r, op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    const auto money = amounts(2026);
    // 50.05 * 1.05 = 52.5525: 52.55, split 31.53 + 21.02.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "52.55");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 01."), "31.53");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 02."), "21.02");
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 2. 302.01. 1 "), "10.5");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 302.01. 1 01."), "10.5");
    // 301. keeps its amounts and its uneven split exactly.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "100");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 01."), "0.34");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 03."), "0.33");
    EXPECT_EQ(s.moneyAfter, amount("164.05")); // 100 + 52.55 + 10.5 + 1
    EXPECT_EQ(s.askAfter, amount("164.05"));
    EXPECT_EQ(s.moneyBefore, amount("161.05"));
    // The computed rows keep what the copied ones keep.
    EXPECT_EQ(yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2026")), 2026, {"askmoney", "moneydata"}).filter("01.02.").size(), 12);
    const QStringList detail = rows(QStringLiteral("Inc = 1 AND IsYear = 2026 AND Num = 1"));
    ASSERT_EQ(detail.size(), 2);
    EXPECT_TRUE(detail[0].contains(QStringLiteral("explain=设备 notes=三台 rowident=01.02.|1"))) << detail[0].toStdString();
}

TEST_F(BudgetRollOverTest, ANegativeUpliftGivesTheMissingCentToTheLargestSplit)
{
    RollOverRequest r = request(QStringLiteral("01.02."));
    r.approvedToo = true;
    r.uplift = amount("-10");
    ASSERT_EQ(run(r, op()).status, Status::Done);
    const auto money = amounts(2026);
    // Line 2: 1 - 10% = 0.90 over 0.34 / 0.33 / 0.33: 0.31 + 0.30 + 0.30 is one cent too
    // many, taken from the largest.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 2. 301.01. 2 "), "0.9");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 01."), "0.3");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 02."), "0.3");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 03."), "0.3");
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "45.05"); // 45.045
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 01."), "27.03");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 02."), "18.02");
}

TEST_F(BudgetRollOverTest, AnAmountBeyondTheRangeRefusesTheWholeRollOver)
{
    db.exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                           "RowIdent) VALUES (1, 2025, 0, '02.', '1.', '301.', 0, 0, 900000000000000, '02.|0')"));
    RollOverRequest r = request();
    r.uplift = amount("3");
    const RollOverSummary s = run(r, op());
    EXPECT_EQ(s.status, Status::Refused);
    EXPECT_TRUE(s.error.contains(QStringLiteral("[02.] 卫生局"))) << s.error.toStdString();
    EXPECT_TRUE(s.error.contains(QStringLiteral("项目 1.，科目 301."))) << s.error.toStdString();
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty());
}

TEST_F(BudgetRollOverTest, BudgetsOfTheTargetYearAreSkippedUnlessReplaced)
{
    insertBudget(QStringLiteral("01.02."), 2026);
    db.exec(QStringLiteral("UPDATE CFB_BUDEXT SET MoneyData = 777 WHERE IsYear = 2026"));
    const QStringList typed = rows(QStringLiteral("IsYear = 2026"));

    RollOverSummary s = run(request(QStringLiteral("01.")), op());
    ASSERT_EQ(s.status, Status::Done);
    EXPECT_EQ(ids(s.copied), QStringList{"01.01."});
    EXPECT_EQ(ids(s.skipped), QStringList{"01.02."});
    EXPECT_EQ(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '01.02.'")), typed);
    EXPECT_TRUE(s.lines(request()).join('\n').contains(QStringLiteral("[01.02.] 二中"))) << s.lines(request()).join('\n').toStdString();

    RollOverRequest replace = request(QStringLiteral("01.02."));
    replace.replace = true;
    s = run(replace, op());
    ASSERT_EQ(s.status, Status::Done);
    EXPECT_EQ(ids(s.copied), QStringList{"01.02."});
    EXPECT_TRUE(s.skipped.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '01.02.'")).size(), 12);
    EXPECT_EQ(amounts(2026, "AskMoney").value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "100");
    EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "0");

    // Each roll-over is a version of the budget's history; the replaced budget is kept there.
    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2026, QStringLiteral("01.02."));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].kind, BudgetHistoryKind::RollOver);
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("002"));
    EXPECT_TRUE(versions[0].note.contains(QStringLiteral("由 2025 年度结转"))) << versions[0].note.toStdString();
    EXPECT_EQ(versions[0].moneyBefore, amount("3108")); // the four lines at 777
    EXPECT_EQ(versions[0].askAfter, amount("161.05"));
    EXPECT_EQ(budgetContentBefore(db.connection(), 1, 2026, QStringLiteral("01.02."), versions[0].version).moneyTotal(),
              amount("3108"));
    EXPECT_EQ(budgetVersions(db.connection(), 1, 2026, QStringLiteral("01.01.")).size(), 1);
}

TEST_F(BudgetRollOverTest, RightsAndTheEditYearAreCheckedBeforeAnythingIsWritten)
{
    struct Case { const char *what; RollOverOperator op; bool approvedToo; int toYear; const char *says; };
    const Case cases[] = {
        {"no Edit right", {"002", false, true, 2026}, false, 2026, "没有“编辑”权限"},
        {"another edit year", {"002", true, true, 2025}, false, 2026, "当前编辑预算数据年度是 2025 年"},
        {"no edit year", {"002", true, true, 0}, false, 2026, "没有设置当前编辑预算数据年度"},
        {"approved without Admin", {"002", true, false, 2026}, true, 2026, "没有“核定”权限"},
        {"same year", {"002", true, true, 2025}, false, 2025, "源年度与目标年度相同"},
    };
    for (const Case &k : cases) {
        RollOverRequest r = request();
        r.approvedToo = k.approvedToo;
        r.toYear = k.toYear;
        const RollOverSummary s = run(r, k.op);
        EXPECT_EQ(s.status, Status::Refused) << k.what;
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(k.says))) << k.what << ": " << s.error.toStdString();
        EXPECT_TRUE(rows(QStringLiteral("IsYear <> 2025")).isEmpty()) << k.what;
    }

    RollOverRequest unknownClass = request();
    unknownClass.classUplift.insert(QStringLiteral("301.01."), amount("1")); // not a top-level class
    EXPECT_EQ(run(unknownClass, op()).status, Status::Refused);
    EXPECT_EQ(run(request(QStringLiteral("09.")), op()).status, Status::Refused);
}

TEST_F(BudgetRollOverTest, TheDepartmentRuleAppliesToEveryOrganisation)
{
    // Operator 001 is listed by the department of 01.*, not by that of 02.
    const RollOverSummary s = run(request(), op(QStringLiteral("001")));
    ASSERT_EQ(s.status, Status::Done);
    EXPECT_EQ(ids(s.copied), (QStringList{"01.01.", "01.02."}));
    EXPECT_EQ(ids(s.refused), QStringList{"02."});
    EXPECT_TRUE(s.refused[0].refusal.contains(QStringLiteral("001")));
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '02.'")).isEmpty());

    // With one department the rule does not apply ("A0" is no whole entry of "001,002").
    db.exec(QStringLiteral("UPDATE CFB_ORGANISE SET Dept_Id = 1"));
    db.exec(QStringLiteral("DELETE FROM CFB_DEPT WHERE Id = 2"));
    db.exec(QStringLiteral("DELETE FROM CFB_BUDEXT WHERE IsYear = 2026"));
    db.exec(QStringLiteral("DELETE FROM CFB_ORIEXT WHERE IsYear = 2026"));
    db.exec(QStringLiteral("DELETE FROM CFB_BUDMAIN WHERE IsYear = 2026"));
    EXPECT_EQ(run(request(), op(QStringLiteral("A0"))).copied.size(), 3);
}

TEST_F(BudgetRollOverTest, StopChangesNothing)
{
    for (int stopAfter : {0, 1, 2, 3}) {
        BudgetRollOver rollOver(db.connectionString());
        int done = 0;
        rollOver.onProgress = [&](int n, int) { done = n; };
        rollOver.stopRequested = [&] { return done >= stopAfter; };
        RollOverRequest r = request();
        r.uplift = amount("1"); // the computed rows too
        const RollOverSummary s = rollOver.run(r, op());
        EXPECT_EQ(s.status, Status::Stopped) << stopAfter;
        EXPECT_TRUE(s.copied.isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty()) << stopAfter;
    }
}

TEST_F(BudgetRollOverTest, ProgressCountsTheOrganisations)
{
    BudgetRollOver rollOver(db.connectionString());
    QList<std::pair<int, int>> seen;
    rollOver.onProgress = [&](int n, int total) { seen << std::pair{n, total}; };
    ASSERT_EQ(rollOver.run(request(), op()).status, Status::Done);
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

} // namespace
