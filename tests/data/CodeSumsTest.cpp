/*
 * Checks sums of amounts that the database computes from SQL composed by BucketSums and GroupSums.
 * The tests write lines into a small table L, run the composed select and turn the result into
 * text. Bucket sums are compared with a model that works out the same totals in C++ from the same
 * lines, both for chosen edge cases and for random ones; group sums are compared with texts
 * written out by hand. Sums too large for a Currency must end in a DataError.
 */
#include "DatabaseTest.h"

#include "platform/data/CodeSums.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/SqlText.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <random>

namespace {

// A row of L. A null QString in project or source and an empty value are written as NULL; the
// group must be set, as its column is NOT NULL.
struct Line
{
    QString group, project, source;
    std::optional<Currency> value;
};

class BucketSumsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip in the base's SetUp returns from that function alone, so it has to be asked for
        // here before the database is used.
        if (IsSkipped())
            return;
        // The connection names the column type for amounts, so the same test runs on different
        // engines.
        db->exec(QStringLiteral("CREATE TABLE L (G VARCHAR(8) NOT NULL, P VARCHAR(32), S VARCHAR(32), V %1)")
                     .arg(db->connection().fieldTypeName(FieldType::Currency)));
    }

    void write(const std::vector<Line> &lines)
    {
        for (const Line &l : lines) {
            // The test is for null, not for empty: QString() becomes NULL, while an empty but
            // non-null text would be stored as ''.
            const auto text = [](const QString &code) { return code.isNull() ? QStringLiteral("NULL") : sqlQuoted(code); };
            db->exec(QStringLiteral("INSERT INTO L VALUES (%1, %2, %3, %4)")
                         .arg(sqlQuoted(l.group), text(l.project), text(l.source),
                              l.value ? db->connection().literal(*l.value) : QStringLiteral("NULL")));
        }
    }

    // Each group's total and buckets, as the database computes them.
    std::map<QString, BucketSums::Sums> sums(const QList<BucketSums::PrefixList> &lists, BucketSums::Cut cut = BucketSums::Cut::None)
    {
        // When groupsFirst() says so, the lines are first grouped by G and the code columns in an
        // inner query, and the outer select adds up those partial sums. Otherwise the select list
        // works on the lines of L directly. The outer grouping by G is needed in both cases.
        const BucketSums buckets(QStringLiteral("V"), lists, db->connection().driver(), cut);
        Query q;
        q.setConnection(&db->connection());
        q.addSql(QStringLiteral("SELECT G, ") + buckets.selectList());
        if (buckets.groupsFirst())
            q.addSql(QStringLiteral("FROM (SELECT G, %1, %2 FROM L GROUP BY G, %1) T")
                         .arg(buckets.columns().join(QStringLiteral(", ")), buckets.innerSelectList()));
        else
            q.addSql(QStringLiteral("FROM L"));
        q.addSql(QStringLiteral("GROUP BY G ORDER BY G"));
        q.open();
        // The caller places the bucket fields after its own, here after G, so fieldCount() must
        // match what selectList() really selects. Reading starts at field 1 for the same reason.
        EXPECT_EQ(q.fieldCount(), 1 + buckets.fieldCount());
        std::map<QString, BucketSums::Sums> result;
        for (q.first(); !q.eof(); q.next())
            result[q.field(0).asString()] = buckets.read(q, 1);
        return result;
    }

    // The same, worked out here: a line counts in the first prefix its code begins with; cut
    // to whole units, the lines of one group and codes are added and cut first.
    static std::map<QString, BucketSums::Sums> model(const std::vector<Line> &lines, const QList<BucketSums::PrefixList> &lists,
                                                     BucketSums::Cut cut = BucketSums::Cut::None)
    {
        // The lines as they are added: each, or each group of codes with its cut sum.
        std::vector<Line> added;
        // Without a cut, lines can be added one by one. With it, the order matters: 0.6 and 0.6
        // under the same codes give 1.2 and then 1, but under different codes they are cut to 0
        // and 0 first.
        if (cut == BucketSums::Cut::None) {
            added = lines;
        } else {
            std::map<std::tuple<QString, QString, QString>, std::optional<Currency>> groups;
            for (const Line &l : lines) {
                // The entry is created even for a line without a value, and stays empty until a
                // value arrives, as SUM gives NULL when it meets nothing but NULLs.
                auto &sum = groups[{l.group, l.project, l.source}];
                if (l.value)
                    sum = sum.value_or(Currency()) + *l.value;
            }
            for (const auto &[key, sum] : groups) {
                const auto &[group, project, source] = key;
                // The integer division drops the four decimal places towards zero: raw 12345,
                // which is 1.2345, becomes 10000, and raw -5 becomes 0 rather than a whole unit
                // below it.
                added.push_back({group, project, source,
                                 sum ? std::optional<Currency>(Currency::fromRaw(sum->raw() / Currency::Scale * Currency::Scale))
                                     : std::nullopt});
            }
        }
        std::map<QString, BucketSums::Sums> result;
        int count = 0;
        for (const auto &list : lists)
            count += int(list.prefixes.size());
        for (const Line &l : added) {
            // Looking up the group creates it, so a group whose lines have no value or match no
            // prefix still appears, with its full number of empty buckets.
            BucketSums::Sums &sums = result[l.group];
            sums.buckets.resize(size_t(count));
            if (l.value)
                sums.total = sums.total.value_or(Currency()) + *l.value;
            // The buckets of the lists lie one after another in a single vector, and first is
            // where the current list begins. After a list of six prefixes, the next list's first
            // prefix is bucket 6.
            int first = 0;
            for (const auto &list : lists) {
                const QString &code = list.column == u"P" ? l.project : l.source;
                for (int i = 0; i < list.prefixes.size(); ++i)
                    if (!code.isNull() && code.startsWith(list.prefixes[i])) {
                        // A matching line without a value adds zero, so its bucket becomes 0
                        // instead of staying empty. The total above treats such a line differently
                        // and ignores it.
                        auto &sum = sums.buckets[size_t(first + i)];
                        sum = sum.value_or(Currency()) + l.value.value_or(Currency());
                        // Later prefixes of this list must not count the line again. With
                        // "01.02.", "01." and "01.02.03" in that order, the code 01.02.03 goes to
                        // the first and the third stays empty. The next list is still looked at.
                        break;
                    }
                first += int(list.prefixes.size());
            }
        }
        return result;
    }
};

// Comparing texts makes a failure readable, one line per group with the total first. The dash
// keeps a missing sum apart from a sum of zero.
QString text(const std::map<QString, BucketSums::Sums> &sums)
{
    QStringList out;
    const auto shown = [](const std::optional<Currency> &b) { return b ? b->toString() : QStringLiteral("-"); };
    for (const auto &[group, s] : sums) {
        QStringList values = {shown(s.total)};
        for (const auto &b : s.buckets)
            values << shown(b);
        out << group + QLatin1Char(':') + values.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

TEST_F(BucketSumsTest, EachLineCountsInTheFirstPrefixThatHoldsIt)
{
    const std::vector<Line> lines = {
        {QStringLiteral("a"), QStringLiteral("01.01."), QStringLiteral("1."), Currency::fromRaw(12345)},
        {QStringLiteral("a"), QStringLiteral("01.02."), QStringLiteral("2."), Currency::fromRaw(-5)},
        {QStringLiteral("a"), QStringLiteral("02."), QStringLiteral("1."), std::nullopt}, // no value: still counts
        {QStringLiteral("a"), QStringLiteral("0"), QStringLiteral("3."), Currency::fromInteger(7)},
        {QStringLiteral("b"), QStringLiteral("01.02.03"), QString(), Currency::fromRaw(1)},
        {QStringLiteral("b"), QString(), QStringLiteral("2.1"), Currency::fromInteger(2)},
        {QStringLiteral("b"), QStringLiteral("o'1"), QStringLiteral("x%_"), Currency::fromInteger(3)},
        {QStringLiteral("c"), QStringLiteral("经费.一"), QStringLiteral("\U0010FFFF\U0010FFFFz"), Currency::fromRaw(3)},
        {QStringLiteral("c"), QStringLiteral("经费"), QStringLiteral("0"), Currency::fromRaw(4)},
        // Beyond what a REAL keeps to four places.
        {QStringLiteral("d"), QStringLiteral("01.9"), QStringLiteral("1."), Currency::parse(QStringLiteral("900000000000000.0001"))},
        {QStringLiteral("d"), QStringLiteral("01.9"), QStringLiteral("1."), Currency::parse(QStringLiteral("1234.5678"))},
        {QStringLiteral("e"), QStringLiteral("zz"), QStringLiteral("zz"), Currency::fromInteger(9)}, // in no bucket
        {QStringLiteral("f"), QStringLiteral("01."), QStringLiteral("1."), std::nullopt}, // no total, buckets of 0
    };
    write(lines);
    // Overlapping prefixes either way round, one that holds nothing, quotes and wildcards
    // as plain characters, characters beyond the BMP, one made of the highest character.
    const QList<BucketSums::PrefixList> lists = {
        {QStringLiteral("P"), {QStringLiteral("01.02."), QStringLiteral("01."), QStringLiteral("01.02.03"),
                               QStringLiteral("03."), QStringLiteral("o'"), QStringLiteral("经费.")}},
        {QStringLiteral("S"), {QStringLiteral("1."), QStringLiteral("2"), QStringLiteral("x%"),
                               QStringLiteral("\U0010FFFF\U0010FFFF"), QStringLiteral("3.")}},
    };
    const auto got = sums(lists);
    EXPECT_EQ(text(got), text(model(lines, lists)));
    ASSERT_EQ(got.count(QStringLiteral("d")), 1u);
    // Bucket 1 belongs to "01.", which 01.9 begins with, while it does not begin with "01.02.".
    // The two lines of group d add up to 19 significant digits, more than a double holds, so
    // rounding on the way would show here.
    EXPECT_EQ(got.at(QStringLiteral("d")).buckets[1]->toString(), QStringLiteral("900000000001234.5679"));
    EXPECT_FALSE(got.at(QStringLiteral("e")).buckets[0].has_value());
    EXPECT_FALSE(got.at(QStringLiteral("f")).total.has_value());
    EXPECT_EQ(text(sums(lists, BucketSums::Cut::WholeUnits)), text(model(lines, lists, BucketSums::Cut::WholeUnits)));
    // The index of a row's first prefix, as an expression.
    for (const BucketSums::PrefixList &list : lists) {
        Query q;
        q.setConnection(&db->connection());
        // Both texts go in with one arg call, so a percent sign within a prefix is not taken for a
        // placeholder.
        q.addSql(QStringLiteral("SELECT %1, %2 FROM L").arg(list.column, BucketSums::indexOf(list.column, list.prefixes, db->connection().driver())));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString code = q.field(0).isNull() ? QString() : q.field(0).asString();
            // The expression has to give -1 both for a code that matches no prefix and for NULL,
            // not NULL itself.
            int first = -1;
            for (int i = 0; i < list.prefixes.size() && first < 0; ++i)
                if (!code.isNull() && code.startsWith(list.prefixes[i]))
                    first = i;
            EXPECT_EQ(q.field(1).asInteger(), first) << code.toStdString();
        }
    }
    // Without columns the group's own sum is cut.
    EXPECT_EQ(sums({}, BucketSums::Cut::WholeUnits).at(QStringLiteral("a")).total->toString(), QStringLiteral("8"));
}

TEST_F(BucketSumsTest, AgreesWithTheModelOnRandomLines)
{
    // The fixed seed gives the same lines and prefixes on every run, so a failing round can be
    // repeated.
    std::mt19937 random(20270103);
    // Some codes begin with others, such as "10." with "1", so the order of the prefixes decides
    // the bucket. The null code stays last because the choice of prefixes below leaves out the
    // last entry.
    const QStringList codes = {QStringLiteral("01."), QStringLiteral("01.01."), QStringLiteral("01.02."), QStringLiteral("02."),
                               QStringLiteral("02.01."), QStringLiteral("1"), QStringLiteral("10."), QString()};
    std::vector<Line> lines;
    for (int k = 0; k < 300; ++k) {
        const auto pick = [&] { return codes[int(random() % codes.size())]; };
        // Amounts run from -100.0000 to 100.0000, so that negative sums and cuts towards zero
        // occur as well.
        const std::int64_t raw = std::int64_t(random() % 2000001) - 1000000;
        lines.push_back({QString::number(random() % 7), pick(), pick(),
                         random() % 10 == 0 ? std::nullopt : std::optional<Currency>(Currency::fromRaw(raw))});
    }
    write(lines);
    for (int round = 0; round < 4; ++round) {
        QList<BucketSums::PrefixList> lists = {{QStringLiteral("P"), {}}, {QStringLiteral("S"), {}}};
        // A list gets 0 to 4 prefixes, possibly the same one twice. The empty list and the
        // repeated prefix, whose second bucket must stay empty, are thus covered too.
        for (auto &list : lists)
            for (int n = int(random() % 5); n > 0; --n)
                list.prefixes << codes[int(random() % (codes.size() - 1))];
        EXPECT_EQ(text(sums(lists)), text(model(lines, lists))) << round;
        EXPECT_EQ(text(sums(lists, BucketSums::Cut::WholeUnits)), text(model(lines, lists, BucketSums::Cut::WholeUnits))) << round;
    }
}

TEST_F(BucketSumsTest, ABucketBeyondAnAmountIsRefused)
{
    const Currency max = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    write({{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"), max},
           {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2"), max}});
    // Both lines begin with "1" in P, so the bucket would be twice the largest amount.
    EXPECT_THROW(sums({{QStringLiteral("P"), {QStringLiteral("1")}}}), DataError);
    // Each alone fits.
    EXPECT_THROW(sums({{QStringLiteral("S"), {QStringLiteral("1"), QStringLiteral("2")}}}), DataError); // the total
    // Cutting takes away less than one unit from each amount, so the total is still far too large.
    EXPECT_THROW(sums({{QStringLiteral("S"), {}}}, BucketSums::Cut::WholeUnits), DataError);
    // With G taken from S, each line is a group of its own. The same amounts are then accepted,
    // which shows that the refusal depends on the sum and not on large values as such.
    db->exec(QStringLiteral("UPDATE L SET G = S"));
    EXPECT_EQ(text(sums({{QStringLiteral("S"), {QStringLiteral("1"), QStringLiteral("2")}}})),
              QStringLiteral("1:%1 %1 -\n2:%1 - %1").arg(max.toString()));
}

} // namespace

namespace {

class GroupSumsTest : public BucketSumsTest
{
protected:
    // Runs a GroupSums select over L and shows each group as keys=sums. The groups are not sorted
    // here, so the expected texts also check the order in which read() returns them.
    QString groups(const QStringList &keys, const QStringList &values = {QStringLiteral("V")})
    {
        const GroupSums sums(values, keys, db->connection().driver());
        Query q;
        q.setConnection(&db->connection());
        // The fixed condition shows that the select list and the grouping can be put around a
        // WHERE of the caller's; lines of group x must not be counted.
        q.addSql(QStringLiteral("SELECT ") + sums.selectList() + QStringLiteral(" FROM L WHERE G <> 'x'"));
        if (!sums.groupBy().isEmpty())
            q.addSql(sums.groupBy());
        q.open();
        QStringList out;
        for (const GroupSums::Group &g : sums.read(q)) {
            QStringList shown;
            for (const QString &k : g.keys)
                shown << (k.isNull() ? QStringLiteral("NULL") : k);
            // Within the loop this list hides the GroupSums object of the same name, whose groups
            // have already been read by then.
            QStringList sums;
            for (const std::optional<Currency> &sum : g.sums)
                sums << (sum ? sum->toString() : QStringLiteral("-"));
            out << shown.join(QLatin1Char('/')) + QLatin1Char('=') + sums.join(QLatin1Char(','));
        }
        return out.join(QLatin1Char(' '));
    }
};

// G is no key here, so lines of a and b meet: -0.0005 and 3 give 2.9995 under 01./2. In the last
// check a NULL in P makes the comparison unknown, which leads to ELSE, so its amount of 2 is part
// of the 3.0015 under b.
TEST_F(GroupSumsTest, SumsByKeysInCodePointOrderOnEveryEngine)
{
    write({{QStringLiteral("a"), QStringLiteral("02."), QStringLiteral("1."), Currency::fromRaw(15)},
           {QStringLiteral("b"), QStringLiteral("01."), QStringLiteral("2."), Currency::fromRaw(-5)},
           {QStringLiteral("a"), QStringLiteral("01."), QStringLiteral("2."), Currency::fromInteger(3)},
           {QStringLiteral("a"), QStringLiteral("经费"), QStringLiteral("1."), Currency::fromInteger(1)},
           {QStringLiteral("a"), QStringLiteral("01.A"), QString(), std::nullopt}, // a group of no values: no sum
           {QStringLiteral("a"), QString(), QStringLiteral("1."), Currency::fromInteger(2)},
           {QStringLiteral("a"), QStringLiteral("01.a"), QStringLiteral("1."), Currency::parse(QStringLiteral("900000000000000.0001"))},
           {QStringLiteral("a"), QStringLiteral("01.a"), QStringLiteral("1."), Currency::parse(QStringLiteral("1234.5678"))},
           {QStringLiteral("x"), QStringLiteral("01."), QStringLiteral("2."), Currency::fromInteger(100)}}); // left out by the WHERE
    // NULL comes first, and 01.A comes before 01.a, as by code point; a language's collation could
    // place them the other way round.
    EXPECT_EQ(groups({QStringLiteral("P"), QStringLiteral("S")}),
              QStringLiteral("NULL/1.=2 01./2.=2.9995 01.A/NULL=- 01.a/1.=900000000001234.5679 02./1.=0.0015 经费/1.=1"));
    EXPECT_EQ(groups({QStringLiteral("S")}), QStringLiteral("NULL=- 1.=900000000001237.5694 2.=2.9995"));
    // Several values at once, and a key that is an expression.
    EXPECT_EQ(groups({QStringLiteral("CASE WHEN P < '02' THEN 'a' ELSE 'b' END")}, {QStringLiteral("V"), QStringLiteral("CASE WHEN S = '1.' THEN V END")})
                  .toStdString(),
              "a=900000000001237.5674,900000000001234.5679 b=3.0015,3.0015");
}

TEST_F(GroupSumsTest, AGroupBeyondAnAmountIsRefused)
{
    const Currency max = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    write({{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"), max},
           {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2"), max}});
    // Grouped by P, both lines fall into one group whose sum does not fit; grouped by S, each
    // largest amount stands alone and is returned unchanged.
    EXPECT_THROW(groups({QStringLiteral("P")}), DataError);
    EXPECT_EQ(groups({QStringLiteral("S")}), QStringLiteral("1=%1 2=%1").arg(max.toString()));
}

} // namespace
