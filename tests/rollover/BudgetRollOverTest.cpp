/*
 * Runs roll-overs of a 2025 budget into 2026 on a test database and checks the summary they return
 * against the rows they leave behind. A test adjusts the request or the stored rows, calls run,
 * then reads the tables back through rows() for whole records or amounts() for single figures. The
 * first tests cover plain copies and the choice of figures; the next ones cover uplift, rounding
 * and splits that must add up to their line. The rest cover refusals, existing target budgets,
 * history, department rights, stopping and progress. Expected figures are exact to the last
 * decimal, so a change in rounding or in row order within a group shows up here.
 */
#include "tests/rollover/RollOverFixture.h"

#include "entry/BudgetHistory.h"
#include "rollover/RollOverMath.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using Status = RollOverSummary::Status;
using rollover::scaledSplits;
using rollover::uplifted;

// Keeps the order of the list, so comparing the result with a literal list also checks the order
// in which organisations were handled.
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
    // Taken by value because replace() edits the row in place and the caller's list must stay as
    // it was.
    for (QString row : rows) {
        row.replace(QStringLiteral("isyear=%1").arg(year), QStringLiteral("isyear=*"));
        // The word boundary keeps a short column name from matching the tail of a longer one. \S+
        // needs at least one character and stops at a blank, so an empty value is left unblanked
        // and only the first word of a value with spaces is replaced.
        for (const QString &column : blank)
            row.replace(QRegularExpression(QStringLiteral("\\b%1=\\S+").arg(column)), column + QStringLiteral("=*"));
        out << row;
    }
    // Sorted after the replacements, so rows of two years line up whatever order the tables
    // returned them in.
    std::sort(out.begin(), out.end());
    return out;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class BudgetRollOverTest : public RollOverFixture
{
};

TEST_F(BudgetRollOverTest, TheWholeUnitIsCopiedWithTheApprovedAmountsAsRequested)
{
    // Read before the run, so that the comparison further down can show the source year was not
    // touched.
    const QStringList source = rows(QStringLiteral("Inc = 1 AND IsYear = 2025"));
    const RollOverSummary s = run(request(), op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    EXPECT_EQ(ids(s.copied), (QStringList{"01.01.", "01.02.", "02."}));
    EXPECT_TRUE(s.skipped.isEmpty());
    EXPECT_TRUE(s.refused.isEmpty());
    EXPECT_EQ(s.rowsWritten, 36); // per organisation 1 explanation, 4 lines, 7 splits
    // The approved total of 2025, 483.15, turns into the requested total of 2026, while the new
    // approved total stays zero because the request does not ask for approved amounts too. 483.15
    // is three times 161.05, the approved total of 01.02. checked in the uplift test.
    EXPECT_EQ(s.askBefore, amount("559.65"));
    EXPECT_EQ(s.moneyBefore, amount("483.15"));
    EXPECT_EQ(s.askAfter, amount("483.15"));
    EXPECT_EQ(s.moneyAfter, Currency());

    // Everything but the amounts comes along: explanations, line numbers, names, notes,
    // RowIdent, sources; the source year stays as it was.
    EXPECT_EQ(rows(QStringLiteral("Inc = 1 AND IsYear = 2025")), source);
    // The two amount columns are blanked because they are meant to differ: the request takes over
    // the approved figure and the approved one becomes 0.
    EXPECT_EQ(yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2026")), 2026, {"askmoney", "moneydata"}), yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2025")), 2025, {"askmoney", "moneydata"}));
    const auto asked = amounts(2026, "AskMoney");
    const auto approved = amounts(2025, "MoneyData");
    // Keys read table, organisation, project, item, line number and origin, parted by single
    // blanks. A line has no origin, so its key ends in a blank, and a lookup without that blank
    // finds nothing.
    EXPECT_EQ(asked.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "50.05");
    EXPECT_EQ(asked.value("CFB_BUDEXT 02. 2. 301.01. 2 "), "1");
    for (const auto &[key, value] : amounts(2026, "MoneyData").asKeyValueRange())
        EXPECT_EQ(value, "0") << key.toStdString();
    // Guards the loop above, which would pass on an empty map: 2026 must hold as many approved
    // figures as 2025.
    EXPECT_EQ(approved.size(), amounts(2026, "MoneyData").size());
}

TEST_F(BudgetRollOverTest, WhichFiguresAreTaken)
{
    // The expected request, approved line and split of one cell for each combination of the two
    // switches. fromRequested picks the source figure; approvedToo decides whether that figure is
    // also written as approved or left at 0.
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
        // All three tables are emptied for the target year, since a budget left there by the
        // previous case would make the next run skip 01.01. instead of copying it.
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
    // The key is the top-level class with its closing dot and covers the items below it, here
    // 302.01.; the value is a percentage, so 5 means a factor of 1.05.
    r.classUplift.insert(QStringLiteral("302."), amount("5"));
    const RollOverSummary s = run(r, op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    const auto money = amounts(2026);
    // 50.05 * 1.05 = 52.5525: 52.55, split 31.53 + 21.02.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "52.55");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 01."), "31.53");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 02."), "21.02");
    // A single split simply takes its whole line: 10 up 5% is 10.5 in both tables.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 2. 302.01. 1 "), "10.5");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 302.01. 1 01."), "10.5");
    // 301. keeps its amounts and its uneven split exactly.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "100");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 01."), "0.34");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 2. 301.01. 2 03."), "0.33");
    EXPECT_EQ(s.moneyAfter, amount("164.05")); // 100 + 52.55 + 10.5 + 1
    EXPECT_EQ(s.askAfter, amount("164.05"));
    // The four source lines: 100 + 50.05 + 10 + 1.
    EXPECT_EQ(s.moneyBefore, amount("161.05"));
    // The computed rows keep what the copied ones keep.
    EXPECT_EQ(yearRows(rows(QStringLiteral("Inc = 1 AND IsYear = 2026")), 2026, {"askmoney", "moneydata"}).filter("01.02.").size(), 12);
    const QStringList detail = rows(QStringLiteral("Inc = 1 AND IsYear = 2026 AND Num = 1"));
    ASSERT_EQ(detail.size(), 2);
    EXPECT_TRUE(detail[0].contains(QStringLiteral("explain=设备 notes=三台 rowident=01.02.|1"))) << detail[0].toStdString();
}

// Rounding can leave the splits above or below their line, and the difference goes to the largest
// split. Here 0.306, 0.297 and 0.297 round to 0.91 in all against a line of 0.90, so the first one
// drops from 0.31 to 0.30.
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
    // An exact half is rounded up, not to the even cent, which would give 45.04. The splits then
    // follow 45.05: 27.03 + 18.02.
    EXPECT_EQ(money.value("CFB_BUDEXT 01.02. 1. 302.01. 0 "), "45.05"); // 45.045
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 01."), "27.03");
    EXPECT_EQ(money.value("CFB_ORIEXT 01.02. 1. 302.01. 0 02."), "18.02");
}

TEST_F(BudgetRollOverTest, EveryComputedAmountFollowsTheRoundingRule)
{
    // Lines and splits of 02. that the rule has to decide: equal splits, splits that add up
    // to zero, splits without a line, four decimals at 0%, amounts a REAL cannot keep.
    struct Row { int num; const char *item, *ask, *money; QList<std::pair<const char *, const char *>> splits; };
    const Row extra[] = {
        {5, "301.01.", "0.1", "0.1", {{"02.", "0.05"}, {"01.", "0.05"}}},
        {6, "301.01.", "2", "2", {{"01.", "1"}, {"02.", "-1"}}},
        {7, nullptr, nullptr, nullptr, {{"01.", "1.005"}, {"02.", "2"}}},
        {8, "302.01.", "12.3456", "10", {{"01.", "10"}}},
        {9, "301.01.", "123456789012.3456", "1", {{"01.", "0.7"}, {"02.", "0.3"}}},
        {10, "302.01.", "123456789012.3456", "0", {{"01.", "5"}, {"03.", "-2.5"}}},
    };
    for (const Row &r : extra) {
        // Splits without a line still need an item for their key, so a null item falls back to
        // 301.01.
        const QString item = QLatin1String(r.item ? r.item : "301.01.");
        if (r.ask)
            db.exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData) "
                                   "VALUES (1, 2025, 0, '02.', '2.', '%1', %2, %3, %4)")
                        .arg(item).arg(r.num).arg(db.connection().literal(amount(r.ask)), db.connection().literal(amount(r.money))));
        for (const auto &[origin, money] : r.splits)
            db.exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData) "
                                   "VALUES (1, 2025, 0, '02.', '2.', '%1', '%2', %3, %4)")
                        .arg(item, QLatin1String(origin)).arg(r.num).arg(db.connection().literal(amount(money))));
    }
    // From the requested amounts with the approved too: every row is computed, 0% included.
    RollOverRequest r = request(QStringLiteral("02."));
    r.fromRequested = true;
    r.approvedToo = true;
    r.uplift = amount("10");
    r.classUplift.insert(QStringLiteral("302."), Currency());
    const RollOverSummary s = run(r, op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    const auto asked = amounts(2026, "AskMoney");
    const auto money = amounts(2026);

    struct Expected { const char *key, *value; };
    const Expected expected[] = {
        {"CFB_BUDEXT 02. 2. 301.01. 5 ", "0.11"},
        {"CFB_ORIEXT 02. 2. 301.01. 5 01.", "0.05"}, // 0.06 + 0.06 is a cent too many: the first of equals gives it
        {"CFB_ORIEXT 02. 2. 301.01. 5 02.", "0.06"},
        {"CFB_ORIEXT 02. 2. 301.01. 6 01.", "2.2"}, // splits adding up to zero: all to the largest
        {"CFB_ORIEXT 02. 2. 301.01. 6 02.", "0"},
        {"CFB_ORIEXT 02. 2. 301.01. 7 01.", "1.11"}, // no line: 3.005 up 10% is 3.31
        {"CFB_ORIEXT 02. 2. 301.01. 7 02.", "2.2"},
        {"CFB_BUDEXT 02. 2. 302.01. 8 ", "12.3456"},
        {"CFB_ORIEXT 02. 2. 302.01. 8 01.", "12.3456"},
        {"CFB_BUDEXT 02. 2. 301.01. 9 ", "135802467913.58"},
        {"CFB_BUDEXT 02. 2. 302.01. 10 ", "123456789012.3456"},
        {"CFB_ORIEXT 02. 2. 302.01. 10 01.", "246913578024.6956"}, // 2x, rounded, and the 0.0056 over
        {"CFB_ORIEXT 02. 2. 302.01. 10 03.", "-123456789012.35"},
    };
    for (const Expected &e : expected)
        EXPECT_EQ(money.value(QLatin1String(e.key)), QLatin1String(e.value)) << e.key;
    EXPECT_EQ(asked.value("CFB_BUDEXT 02. 2. 302.01. 8 "), "12.3456");

    // And every row of the organisation as the arithmetic gives it.
    const auto percentOf = [](const QString &item) { return item.startsWith(u"302.") ? Currency() : amount("10"); };
    // The second pass works out every figure again from the 2025 rows with uplifted and
    // scaledSplits, so the fixture's own rows are covered as well as the ones added above.
    QMap<QString, QString> lines, splitsWanted;
    QMap<QString, Currency> lineMoney;
    for (const auto &[key, ask] : amounts(2025, "AskMoney").asKeyValueRange()) {
        if (!key.startsWith(u"CFB_BUDEXT 02. "))
            continue;
        const Currency up = *uplifted(Currency::fromString(ask), percentOf(key.section(u' ', 3, 3)));
        lines.insert(key, up.toString());
        // Sections 2 to 4 are project, item and line number, the part of the key a line shares
        // with its splits. Adding up rather than assigning makes lines that share this key count
        // together.
        lineMoney[key.section(u' ', 2, 4)] += up;
    }
    QMap<QString, QList<std::pair<QString, Currency>>> groups; // in Ori_Id order, as the map is
    for (const auto &[key, split] : amounts(2025).asKeyValueRange())
        if (key.startsWith(u"CFB_ORIEXT 02. "))
            groups[key.section(u' ', 2, 4)] << std::pair{key, Currency::fromString(split)};
    for (const auto &[line, members] : groups.asKeyValueRange()) {
        QList<Currency> shares;
        Currency sum;
        for (const auto &m : members) {
            shares << m.second;
            sum += m.second;
        }
        // The target for a group is its uplifted line. Without a line it is the uplifted sum of
        // the splits, so the percentage is applied once to the sum and not to each split: 1.005 +
        // 2 = 3.005, up 10% and rounded is 3.31.
        const Currency total = lineMoney.contains(line) ? lineMoney[line] : *uplifted(sum, percentOf(line.section(u' ', 1, 1)));
        const QList<Currency> scaled = *scaledSplits(shares, total);
        for (qsizetype i = 0; i < members.size(); ++i)
            splitsWanted.insert(members[i].first, scaled[i].toString());
    }
    for (const auto &[key, value] : lines.asKeyValueRange()) {
        // Requested and approved must be the same here, because the request takes the requested
        // figures and writes them as approved too.
        EXPECT_EQ(asked.value(key), value) << key.toStdString();
        EXPECT_EQ(money.value(key), value) << key.toStdString();
    }
    for (const auto &[key, value] : splitsWanted.asKeyValueRange())
        EXPECT_EQ(money.value(key), value) << key.toStdString();
    // The loops above only look up expected keys; the count shows that no other row was written
    // for 2026.
    EXPECT_EQ(lines.size() + splitsWanted.size(), money.size());
}

// With the added rows, line number 2 has two lines of 1 and 3, and its four splits add up to 4. At
// 10% both sides must come to 4.40.
TEST_F(BudgetRollOverTest, ARepeatedRowKeyIsCopiedRowByRowAndStillUplifted)
{
    // The tables do not forbid two lines with one key; each must arrive once, uplifted.
    db.exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                           "RowIdent) VALUES (1, 2025, 0, '01.02.', '2.', '301.01.', 2, 3, 3, '01.02.|2')"));
    db.exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, "
                           "RowIdent) VALUES (1, 2025, 0, '01.02.', '2.', '301.01.', '01.', 2, 3, '01.02.|2')"));
    RollOverRequest r = request(QStringLiteral("01.02."));
    r.approvedToo = true;
    r.uplift = amount("10");
    const RollOverSummary s = run(r, op());
    ASSERT_EQ(s.status, Status::Done) << s.error.toStdString();
    // Counts and sums come straight from SQL, because a lookup by key gives a single value and
    // could not show that both rows with that key arrived.
    const auto figure = [&](const char *what, const char *table, int year) {
        Query q;
        q.setConnection(&db.connection());
        q.addSql(QStringLiteral("SELECT %1 FROM %2 WHERE Inc = 1 AND Org_Id = '01.02.' AND IsYear = %3")
                     .arg(QLatin1String(what), QLatin1String(table))
                     .arg(year));
        q.open();
        return q.field(0).asCurrency();
    };
    for (const char *table : {"CFB_BUDEXT", "CFB_ORIEXT"})
        EXPECT_EQ(figure("COUNT(*)", table, 2026), figure("COUNT(*)", table, 2025)) << table;
    // 110 + 55.06 (55.055) + 11 + 1.10 + 3.30, and the splits add up to their lines.
    EXPECT_EQ(s.moneyAfter, amount("180.46"));
    EXPECT_EQ(figure("SUM(MoneyData)", "CFB_BUDEXT", 2026), amount("180.46"));
    EXPECT_EQ(figure("SUM(MoneyData)", "CFB_ORIEXT", 2026), amount("180.46"));
}

// Up 3%, the line of 900000000000000 becomes 927000000000000, which is out of range. In the second
// case the line only reaches 824000000000000, but its splits 2 and -1 sum to 1, so the first split
// would need twice the line.
TEST_F(BudgetRollOverTest, AnAmountBeyondTheRangeRefusesTheWholeRollOver)
{
    // A line raised beyond the range, and a split scaled beyond it (a line far larger than
    // the sum of its splits).
    struct Case { const char *what; QStringList rows; const char *says; };
    const Case cases[] = {
        {"line",
         {"INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
          "VALUES (1, 2025, 0, '02.', '1.', '301.', 0, 0, 900000000000000, '02.|0')"},
         "项目 1.，科目 301.，行号 0"},
        {"split",
         {"INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent) "
          "VALUES (1, 2025, 0, '02.', '2.', '301.', 4, 0, 800000000000000, '02.|4')",
          "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
          "VALUES (1, 2025, 0, '02.', '2.', '301.', '01.', 4, 2, '02.|4')",
          "INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData, RowIdent) "
          "VALUES (1, 2025, 0, '02.', '2.', '301.', '02.', 4, -1, '02.|4')"},
         "项目 2.，科目 301.，行号 4"},
    };
    for (const Case &k : cases) {
        // Item 301. itself is used only by the rows of these cases, so the deletion clears the
        // previous case and leaves the fixture's 301.01. rows alone.
        db.exec(QStringLiteral("DELETE FROM CFB_BUDEXT WHERE Item_Id = '301.'"));
        db.exec(QStringLiteral("DELETE FROM CFB_ORIEXT WHERE Item_Id = '301.'"));
        for (const QString &row : k.rows)
            db.exec(row);
        RollOverRequest r = request();
        r.uplift = amount("3");
        r.approvedToo = true;
        const RollOverSummary s = run(r, op());
        EXPECT_EQ(s.status, Status::Refused) << k.what;
        EXPECT_TRUE(s.error.contains(QStringLiteral("[02.] 卫生局"))) << k.what << ": " << s.error.toStdString();
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(k.says))) << k.what << ": " << s.error.toStdString();
        // The request covers the whole unit, so the budgets of 01.01. and 01.02. must be missing
        // as well: one amount out of range stops all organisations, not just 02.
        EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty()) << k.what;
    }
}

TEST_F(BudgetRollOverTest, BudgetsOfTheTargetYearAreSkippedUnlessReplaced)
{
    insertBudget(QStringLiteral("01.02."), 2026);
    // A figure that no roll-over would produce, so it is plain whether the existing budget was
    // kept or replaced.
    db.exec(QStringLiteral("UPDATE CFB_BUDEXT SET MoneyData = 777 WHERE IsYear = 2026"));
    const QStringList typed = rows(QStringLiteral("IsYear = 2026"));

    // The request for 01. covers the organisations below it. One that already has a 2026 budget is
    // listed as skipped, and the run still ends as Done.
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
    // Twelve rows and not twenty-four: the old budget is removed before the new one is written,
    // not added to.
    EXPECT_EQ(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '01.02.'")).size(), 12);
    EXPECT_EQ(amounts(2026, "AskMoney").value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "100");
    EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "0");

    // Each roll-over is a version of the budget's history; the replaced budget is kept there.
    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2026, QStringLiteral("01.02."));
    // Only the replacing run counts here; the earlier run that skipped 01.02. left no version in
    // its history.
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].kind, BudgetHistoryKind::RollOver);
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("002"));
    EXPECT_TRUE(versions[0].note.contains(QStringLiteral("由 2025 年度结转"))) << versions[0].note.toStdString();
    EXPECT_EQ(versions[0].moneyBefore, amount("3108")); // the four lines at 777
    EXPECT_EQ(versions[0].askAfter, amount("161.05"));
    // The replaced content can still be read back through the version number, with its 4 * 777 =
    // 3108 intact.
    EXPECT_EQ(budgetContentBefore(db.connection(), 1, 2026, QStringLiteral("01.02."), versions[0].version).moneyTotal(),
              amount("3108"));
    // A roll-over into an empty year is recorded too, although there was no earlier budget to
    // keep.
    EXPECT_EQ(budgetVersions(db.connection(), 1, 2026, QStringLiteral("01.01.")).size(), 1);
}

TEST_F(BudgetRollOverTest, RightsAndTheEditYearAreCheckedBeforeAnythingIsWritten)
{
    // The operator's values are the code, the Edit right, the Admin right and the edit year. Each
    // case breaks one condition and meets the others, so the message shows which check refused;
    // the same-year case therefore sets the edit year to 2025 as well.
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
    // An uplift may only name a top-level class, so an item such as 301.01. refuses the run
    // instead of being ignored. The next check does the same for an organisation the unit does not
    // have.
    unknownClass.classUplift.insert(QStringLiteral("301.01."), amount("1")); // not a top-level class
    EXPECT_EQ(run(unknownClass, op()).status, Status::Refused);
    EXPECT_EQ(run(request(QStringLiteral("09.")), op()).status, Status::Refused);
}

TEST_F(BudgetRollOverTest, TheDepartmentRuleAppliesToEveryOrganisation)
{
    // Operator 001 is listed by the department of 01.*, not by that of 02.
    const RollOverSummary s = run(request(), op(QStringLiteral("001")));
    // A missing department right refuses only the organisation concerned. The run as a whole is
    // Done and the others are copied, unlike the refusals of the test above.
    ASSERT_EQ(s.status, Status::Done);
    EXPECT_EQ(ids(s.copied), (QStringList{"01.01.", "01.02."}));
    EXPECT_EQ(ids(s.refused), QStringList{"02."});
    EXPECT_TRUE(s.refused[0].refusal.contains(QStringLiteral("001")));
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '02.'")).isEmpty());

    // With one department the rule does not apply ("A0" is no whole entry of "001,002").
    db.exec(QStringLiteral("UPDATE CFB_ORGANISE SET Dept_Id = 1"));
    db.exec(QStringLiteral("DELETE FROM CFB_DEPT WHERE Id = 2"));
    // The budgets copied by the first run are cleared, or 01.01. and 01.02. would be skipped and
    // the count of three not reached.
    db.exec(QStringLiteral("DELETE FROM CFB_BUDEXT WHERE IsYear = 2026"));
    db.exec(QStringLiteral("DELETE FROM CFB_ORIEXT WHERE IsYear = 2026"));
    db.exec(QStringLiteral("DELETE FROM CFB_BUDMAIN WHERE IsYear = 2026"));
    EXPECT_EQ(run(request(), op(QStringLiteral("A0"))).copied.size(), 3);
}

TEST_F(BudgetRollOverTest, StopChangesNothing)
{
    // 0 stops at the first question, before any progress is reported. 3 stops after the last of
    // the three organisations, so the stop must still be asked for, and everything undone, when
    // all the copying is finished.
    for (int stopAfter : {0, 1, 2, 3}) {
        BudgetRollOver rollOver(db.connectionString());
        int done = 0;
        // The callbacks share the local counter done: progress sets it and the stop question reads
        // it. Both are set before run() is called.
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
    // One report per organisation, counted from 1 with a fixed total; there is no opening report
    // of 0.
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

} // namespace
