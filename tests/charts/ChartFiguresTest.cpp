#include "charts/ChartFigures.h"

#include "platform/data/MemDataSet.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Row
{
    const char *id;
    const char *name;
    const char *thisYear; ///< nullptr: null, as a report leaves an empty slot
    const char *lastYear;
    QList<const char *> shares = {};
};

/// A table as the windows hold it: rows in table order, amounts as Currency or null.
class Table
{
public:
    explicit Table(const QList<Row> &rows, int shareCount = 0)
    {
        m_data.addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
        m_data.addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        m_data.addFieldDef(QStringLiteral("MoneyData"), FieldType::Currency);
        m_data.addFieldDef(QStringLiteral("LastYear"), FieldType::Currency);
        for (int i = 0; i < shareCount; ++i) {
            m_data.addFieldDef(QStringLiteral("Ori_%1").arg(i), FieldType::Currency);
            source.shares.append({QStringLiteral("Ori_%1").arg(i), QStringLiteral("来源%1").arg(i)});
        }
        m_data.createDataSet();
        for (const Row &row : rows) {
            m_data.append();
            m_data.fieldByName(QStringLiteral("Id")).setValue(QString::fromUtf8(row.id));
            m_data.fieldByName(QStringLiteral("Name")).setValue(QString::fromUtf8(row.name));
            const auto set = [&](const QString &field, const char *amount) {
                if (amount)
                    m_data.fieldByName(field).setCurrency(Currency::fromString(QString::fromLatin1(amount)));
            };
            set(QStringLiteral("MoneyData"), row.thisYear);
            set(QStringLiteral("LastYear"), row.lastYear);
            for (int i = 0; i < row.shares.size(); ++i)
                set(QStringLiteral("Ori_%1").arg(i), row.shares[i]);
            m_data.post();
        }
    }
    const DataSet &data() const { return m_data; }
    ChartSource source;

private:
    MemDataSet m_data;
};

Currency money(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

QStringList idsOf(const QList<ChartBar> &bars)
{
    QStringList ids;
    for (const ChartBar &bar : bars)
        ids.append(bar.id);
    return ids;
}

TEST(ChartFigures, ClassBarsAreTheRowsBelowTheTotalWithTheirOwnAmounts)
{
    const Table table({{".", "  总     计", "3000.0001", "2500"},
                       {"01.", "行政", "1000.0001", "500"},
                       {"01.01.", "办公室", "1000.0001", "500"},
                       {"02.", "学校", "2000", "2000"},
                       {"03.", "空类", nullptr, nullptr},
                       {"04.", "新设", "0", "-1.5"}});
    const QList<ChartBar> bars = ChartFigures::classBars(table.data(), table.source);
    // A row without amounts in either year has no bar; a negative year keeps its bar.
    EXPECT_EQ(idsOf(bars), (QStringList{"01.", "02.", "04."}));
    EXPECT_EQ(bars[0].thisYear, money("1000.0001"));
    EXPECT_EQ(bars[0].lastYear, money("500"));
    EXPECT_EQ(bars[0].row, 1);
    EXPECT_EQ(bars[0].rate, money("100")); // (1000.0001 - 500) * 100 / 500 = 100.00002, truncated
    EXPECT_EQ(bars[1].rate, money("0"));
    EXPECT_EQ(bars[2].rate, money("-100"));
    EXPECT_EQ(bars[2].change(), money("1.5"));
}

TEST(ChartFigures, ASingleClassWithAmountsGivesWayToItsOwnClasses)
{
    // The filter left one department: its organisations are the bars.
    const Table table({{".", "总计", "300", "200"},
                       {"03.", "教育", "300", "200"},
                       {"03.001.", "教育局", "100", nullptr},
                       {"03.002.", "一中", "200", "200"},
                       {"04.", "空", nullptr, nullptr}});
    const QList<ChartBar> bars = ChartFigures::classBars(table.data(), table.source);
    EXPECT_EQ(idsOf(bars), (QStringList{"03.001.", "03.002."}));
    EXPECT_FALSE(bars[0].rate.has_value()); // no last year: no percent
    // A single class without rows below it stays.
    const Table leaf({{".", "总计", "300", "200"}, {"03.", "教育", "300", "200"}});
    EXPECT_EQ(idsOf(ChartFigures::classBars(leaf.data(), leaf.source)), (QStringList{"03."}));
}

TEST(ChartFigures, TheTablesRateIsTakenAsItStands)
{
    // The rate column of the item and organisation tables: shown as the table holds it.
    Table table({{".", "总计", "301", "203", {"48.2758"}}, {"01.", "甲", "300", "200", {nullptr}}, {"02.", "乙", "1", "3", {"12.5"}}}, 1);
    table.source.rateField = QStringLiteral("Ori_0");
    const QList<ChartBar> bars = ChartFigures::classBars(table.data(), table.source);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_FALSE(bars[0].rate.has_value());
    EXPECT_EQ(bars[1].rate, money("12.5"));
}

TEST(ChartFigures, BeyondTheRoomTheSmallestClassesBecomeOneBar)
{
    const Table table({{".", "总计", "0", "0"},
                       {"01.", "甲", "5", "1"},
                       {"02.", "乙", "50", "40"},
                       {"03.", "丙", "7", "3"},
                       {"04.", "丁", "50", "10"},
                       {"05.", "戊", "1.0001", "0"}});
    const QList<ChartBar> bars = ChartFigures::classBars(table.data(), table.source);
    int grouped = -1;
    const QList<ChartBar> kept = ChartFigures::keepLargest(bars, 4, &grouped);
    // The three largest in table order, then 其他 with the exact sums of the others.
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(idsOf(kept), (QStringList{"02.", "03.", "04.", ""}));
    EXPECT_EQ(grouped, 2);
    EXPECT_EQ(kept[3].name, ChartFigures::otherCaption());
    EXPECT_EQ(kept[3].row, -1);
    EXPECT_EQ(kept[3].thisYear, money("6.0001"));
    EXPECT_EQ(kept[3].lastYear, money("1"));
    EXPECT_EQ(kept[3].rate, money("500.01"));
    // Within the room nothing changes.
    EXPECT_EQ(idsOf(ChartFigures::keepLargest(bars, 5, &grouped)), idsOf(bars));
    EXPECT_EQ(grouped, 0);
}

TEST(ChartFigures, SharesUnderOnePercentAreGroupedAsOtherWithTheirSum)
{
    // 10,000 in all: 9,800 and 100 (exactly 1%) keep their slices; 60 and 39.9999 go to 其他;
    // a negative share is left out of the pie; 0.0001 no column holds is a slice of its own.
    const Table table({{".", "总计", "9950", "0", {"9800", "100", "60", "39.9999", "-50"}}}, 5);
    const ChartShares shares = ChartFigures::shares(table.data(), table.source);
    ASSERT_EQ(shares.slices.size(), 3);
    EXPECT_EQ(shares.total, money("9999.9999") + money("0.0001"));
    EXPECT_EQ(shares.slices[0].caption, QStringLiteral("来源0"));
    EXPECT_EQ(shares.slices[0].amount, money("9800"));
    EXPECT_EQ(shares.slices[0].percent, money("98"));
    EXPECT_EQ(shares.slices[0].field, QStringLiteral("Ori_0"));
    EXPECT_EQ(shares.slices[1].amount, money("100"));
    EXPECT_EQ(shares.slices[1].percent, money("1"));
    const ChartSlice &other = shares.slices[2];
    EXPECT_EQ(other.caption, ChartFigures::otherCaption());
    EXPECT_EQ(other.members, 3); // 60, 39.9999 and the unassigned 0.0001
    EXPECT_EQ(other.amount, money("100"));
    EXPECT_TRUE(other.field.isEmpty());
    ASSERT_EQ(shares.leftOut.size(), 1);
    EXPECT_EQ(shares.leftOut[0].amount, money("-50"));
    // The slices add up to the pie's total exactly.
    Currency sum;
    for (const ChartSlice &slice : shares.slices)
        sum += slice.amount;
    EXPECT_EQ(sum, shares.total);
}

TEST(ChartFigures, SharesOfAnEmptyOrMissingTotal)
{
    const Table empty({{".", "总计", nullptr, nullptr, {nullptr, nullptr}}}, 2);
    EXPECT_TRUE(ChartFigures::shares(empty.data(), empty.source).slices.isEmpty());
    const Table noTotal({{"01.", "甲", "5", "5", {"5"}}}, 1);
    EXPECT_TRUE(ChartFigures::shares(noTotal.data(), noTotal.source).slices.isEmpty());
    EXPECT_EQ(ChartFigures::totalRow(noTotal.data(), noTotal.source), -1);
    // Amounts beyond 64 bits once multiplied by a hundred still compare exactly.
    const Table huge({{".", "总计", "900000000000000", "0", {"899999999999999", "1"}}}, 2);
    const ChartShares shares = ChartFigures::shares(huge.data(), huge.source);
    ASSERT_EQ(shares.slices.size(), 2);
    EXPECT_EQ(shares.slices[1].caption, ChartFigures::otherCaption());
    EXPECT_EQ(shares.slices[1].amount, money("1"));
}

TEST(ChartFigures, LargestChangesAreLeafRowsBySizeOfChangeWithTheirSign)
{
    const Table table({{".", "总计", "0", "0"},
                       {"01.", "类", "0", "0"},
                       {"01.01.", "甲", "100", "300"},  // -200
                       {"01.02.", "乙", "500", "300"},  // +200, after 甲 in the table
                       {"02.", "丙", "50", "0"},        // +50, a leaf at the top
                       {"03.", "丁", "7", "7"},         // unchanged: no bar
                       {"04.", "戊", "-30", "10"}});    // -40
    const QList<ChartBar> all = ChartFigures::largestChanges(table.data(), table.source, 10);
    EXPECT_EQ(idsOf(all), (QStringList{"01.01.", "01.02.", "02.", "04."}));
    EXPECT_EQ(all[0].change(), money("-200"));
    EXPECT_EQ(all[3].change(), money("-40"));
    EXPECT_EQ(idsOf(ChartFigures::largestChanges(table.data(), table.source, 2)), (QStringList{"01.01.", "01.02."}));
}

TEST(ChartFigures, RateAsTheReportsComputeIt)
{
    EXPECT_EQ(ChartFigures::rate(money("3"), money("0")), std::nullopt);
    EXPECT_EQ(ChartFigures::rate(money("1"), money("3")), money("-66.6666")); // truncated
    EXPECT_EQ(ChartFigures::rate(money("0"), money("-2")), money("-100"));
}

} // namespace
