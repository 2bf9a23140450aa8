/*
 * Checks that currency amounts survive storage without losing a digit, on whichever database the
 * fixture opens. Each test fills table A with the same boundary amounts through four ways of
 * writing, then reads them back one by one, by equality or as sums. The row's Id carries both the
 * amount's index and the way it was written, so readers recover the two by division and remainder.
 * Sums must be exact up to the limits of Currency and refused beyond them.
 */
#include "DatabaseTest.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/SqlText.h"
#include "platform/data/Table.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The raw integer counts ten-thousandths, so Max is 922337203685477.5807 and Min is
// -922337203685477.5808. They differ by one unit in magnitude, which is why their sum below is
// -0.0001.
const Currency Max = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
const Currency Min = Currency::fromRaw(std::numeric_limits<std::int64_t>::min());

// Amounts at the edges of what a REAL keeps and of what Currency holds.
QList<Currency> boundaryAmounts()
{
    // The tests pick amounts by their position here, so inserting or reordering entries shifts the
    // sum cases and the Ids written into the SQL. A second 1234567890123.4567 would also change
    // the count expected of the equality search.
    return {Currency::fromString(u"0.0001"),
            Currency::fromString(u"-0.0001"),
            Currency::fromString(u"99999999999.9999"),
            Currency::fromString(u"100000000000.0001"),
            Currency::fromString(u"1234567890123.4567"),
            Currency::fromString(u"-1234567890123.4567"),
            Currency::fromString(u"922337203685477"),
            Max,
            Min};
}

class ExactAmountsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // GTEST_SKIP in the base leaves only the base SetUp, with db still null, so going on would
        // dereference a null pointer.
        if (IsSkipped())
            return;
        // The connection names the column type for its own driver, which lets the same tests run
        // on SQLite and PostgreSQL.
        db->exec(QStringLiteral("CREATE TABLE A (Id INTEGER NOT NULL PRIMARY KEY, Way INTEGER "
                                "NOT NULL, V %1)")
                     .arg(db->connection().fieldTypeName(FieldType::Currency)));
    }

    std::unique_ptr<Query> select(const QString &sql)
    {
        // The query comes back already open, and callers read or loop from the current row without
        // calling first().
        auto q = std::make_unique<Query>();
        q->setConnection(&db->connection());
        q->addSql(sql);
        q->open();
        return q;
    }

    // Writes each amount four ways: posted through a table, bound as a parameter, spliced
    // as a literal and bound in a statement of many rows (Connection::execute). Way 0 to 3;
    // Id = index * 4 + way.
    void writeEveryWay(const QList<Currency> &amounts)
    {
        Table table;
        table.setConnection(&db->connection());
        table.setTableName(QStringLiteral("A"));
        table.open();
        for (int i = 0; i < amounts.size(); ++i) {
            table.append();
            table.fieldByName(QStringLiteral("Id")).setValue(i * 4);
            table.fieldByName(QStringLiteral("Way")).setValue(0);
            table.fieldByName(QStringLiteral("V")).setValue(QVariant::fromValue(amounts[i]));
            table.post();
            // The row read back after the write shows the stored amount.
            EXPECT_EQ(table.fieldByName(QStringLiteral("V")).asCurrency(), amounts[i])
                << amounts[i].toString().toStdString();

            Query insert;
            insert.setConnection(&db->connection());
            insert.addSql(QStringLiteral("INSERT INTO A (Id, Way, V) VALUES (:Id, 1, :V)"));
            insert.setParam(QStringLiteral("Id"), i * 4 + 1);
            insert.setParam(QStringLiteral("V"), QVariant::fromValue(amounts[i]));
            insert.run();

            db->exec(QStringLiteral("INSERT INTO A (Id, Way, V) VALUES (%1, 2, %2)")
                         .arg(i * 4 + 2)
                         .arg(db->connection().literal(amounts[i])));
        }
        // One flat list holds the values of all rows in column order, three to a row: nine amounts
        // make 27 values. The row count given to sqlInsertRows must match, or placeholders and
        // values no longer pair up.
        QVariantList values;
        for (int i = 0; i < amounts.size(); ++i)
            values << i * 4 + 3 << 3 << QVariant::fromValue(amounts[i]);
        db->connection().execute(
            sqlInsertRows(QStringLiteral("A"), {QStringLiteral("Id"), QStringLiteral("Way"), QStringLiteral("V")}, int(amounts.size())),
            values);
    }
};

} // namespace

TEST_F(ExactAmountsTest, EveryAmountReadsBackExactlyHoweverItWasWritten)
{
    const QList<Currency> amounts = boundaryAmounts();
    writeEveryWay(amounts);

    auto q = select(QStringLiteral("SELECT Id, V FROM A ORDER BY Id"));
    // Stops here if rows are missing, since the loop below would pass without checking anything on
    // an empty result.
    ASSERT_EQ(q->recordCount(), amounts.size() * 4);
    EXPECT_EQ(q->fieldByName(QStringLiteral("V")).type(), FieldType::Currency);
    for (; !q->eof(); q->next()) {
        // Id 19, for example, is amounts[4] written in way 3.
        const int id = int(q->fieldByName(QStringLiteral("Id")).asInteger());
        const Currency expected = amounts[id / 4];
        SCOPED_TRACE(QStringLiteral("%1, way %2").arg(expected.toString()).arg(id % 4).toStdString());
        EXPECT_EQ(q->fieldByName(QStringLiteral("V")).asCurrency(), expected);
        EXPECT_EQ(q->fieldByName(QStringLiteral("V")).asString(), expected.toString());
    }

    // A table reads them as exactly, and a parameter finds a stored amount by equality.
    Table table;
    table.setConnection(&db->connection());
    table.setTableName(QStringLiteral("A"));
    table.open();
    // No order is set on the table, so the row's own Id picks the expected amount, not its
    // position.
    for (; !table.eof(); table.next())
        EXPECT_EQ(table.fieldByName(QStringLiteral("V")).asCurrency(),
                  amounts[int(table.fieldByName(QStringLiteral("Id")).asInteger()) / 4]);
    Query find;
    find.setConnection(&db->connection());
    find.addSql(QStringLiteral("SELECT COUNT(*) FROM A WHERE V = :V"));
    find.setParam(QStringLiteral("V"), QVariant::fromValue(Currency::fromString(u"1234567890123.4567")));
    find.open();
    // The amount has index 4, so the matches are Ids 16 to 19, one for each way of writing; its
    // negative at index 5 must not match.
    EXPECT_EQ(find.field(0).asInteger(), 4);

    // Every way stores the same thing: the same storage class and the same bytes.
    if (db->connection().driver() == Connection::Driver::SQLite) {
        // The order by Id matters: way 0 of each amount comes first and is appended to the list
        // before ways 1 to 3 are compared with it.
        auto stored = select(QStringLiteral("SELECT Id, typeof(V) || ' ' || hex(V) FROM A ORDER BY Id"));
        QStringList first;
        for (; !stored->eof(); stored->next()) {
            const int id = int(stored->field(0).asInteger());
            if (id % 4 == 0)
                first << stored->field(1).asString();
            else
                EXPECT_EQ(stored->field(1).asString(), first.value(id / 4)) << "way " << id % 4;
        }
    }
}

TEST_F(ExactAmountsTest, SumsOfBoundaryAmountsAreExact)
{
    const QList<Currency> amounts = boundaryAmounts();
    writeEveryWay(amounts);
    struct Case { QList<int> members; const char *sum; };
    // Indexes into boundaryAmounts().
    const Case cases[] = {
        {{0, 2}, "100000000000"},
        {{0, 4}, "1234567890123.4568"},
        {{4, 5, 0}, "0.0001"},
        {{7, 8}, "-0.0001"},
        {{7, 1}, "922337203685477.5806"},
        {{3, 2, 1}, "199999999999.9999"},
        {{6, 0}, "922337203685477.0001"},
    };
    for (const Case &k : cases) {
        // Each sum is taken over rows of a single way, so a failure points to one path. Members
        // {4, 5, 0} in way 2 are the Ids 18, 22 and 2.
        for (int way = 0; way < 4; ++way) {
            QStringList ids;
            for (int m : k.members)
                ids << QString::number(m * 4 + way);
            SCOPED_TRACE(ids.join(u',').toStdString());
            auto q = select(QStringLiteral("SELECT SUM(V) FROM A WHERE Id IN (%1)").arg(ids.join(u',')));
            ASSERT_EQ(q->recordCount(), 1);
            EXPECT_EQ(q->field(0).asCurrency().toString().toStdString(), k.sum);
        }
    }
    // A total beyond what Currency holds is never wrapped or rounded into range.
    auto over = select(QStringLiteral("SELECT SUM(V) FROM A WHERE Id IN (28, 31)"));
    // Ids 28 and 31 both hold Max, so the total is about twice the limit. The query itself must
    // open; the error is due when the field is read as Currency.
    EXPECT_THROW(over->field(0).asCurrency(), DataError);
}
