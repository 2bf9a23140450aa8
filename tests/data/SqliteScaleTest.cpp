/*
 * Checks the SQL functions tw_scale, tw_share and tw_rows_digest on a SQLite connection, calling
 * them through real queries. The scaling tests pin exact decimal rounding, the storage class of
 * each result and the refusal of input that has no exact answer. The sharing tests run tw_share as
 * a window function and expect the parts to add up to the total. The digest tests, on a fixture
 * derived from the first, expect a different digest for each different set of rows.
 */
#include "DatabaseTest.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"

#include <gtest/gtest.h>

#include <QSet>

#include <iterator>

namespace {

class SqliteScaleTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The base may have skipped already and left db null, so it is tested before the driver is
        // asked for.
        if (db && db->connection().driver() != Connection::Driver::SQLite)
            GTEST_SKIP() << "SQLite only";
    }

    // The value read back as the program reads an amount, and its storage class.
    std::pair<QString, QString> scaled(const QString &arguments)
    {
        Query q;
        q.setConnection(&db->connection());
        // The arguments are spliced in as SQL text, the whole list at both places of %1, so a case
        // decides by its quoting whether a number arrives as text or as a REAL. An error from the
        // function leaves here as a DataError, which the refusal test relies on.
        q.addSql(QStringLiteral("SELECT tw_scale(%1), typeof(tw_scale(%1))").arg(arguments));
        q.open();
        // NULL gets its own text so that it cannot pass for an amount of zero.
        return {q.field(0).isNull() ? QStringLiteral("NULL") : q.field(0).asCurrency().toString(), q.field(1).asString()};
    }
};

TEST_F(SqliteScaleTest, RoundsHalfAwayFromZeroExactly)
{
    struct Case { const char *arguments, *value, *type; };
    // The function computes first * second / third, rounded to the given places: 50.05 * 105 / 100
    // = 52.5525 gives 52.55. Whole results are integers and fractions are reals. The unquoted
    // -10.605 has no exact binary form, yet must round as a tie to -10.61. Multiplying the largest
    // amount by itself and dividing by it again must return it, although the product is far beyond
    // 64 bits.
    const Case cases[] = {
        {"'10.605', 1, 1, 2", "10.61", "real"},
        {"-10.605, 1, 1, 2", "-10.61", "real"},
        {"'10.6049', 1, 1, 2", "10.6", "real"},
        {"100, '103', 100, 2", "103", "integer"},
        {"'50.05', '105', 100, 2", "52.55", "real"},          // 52.5525
        {"'30.03', '55.55', '50.05', 2", "33.33", "real"},    // 33.3299...
        {"'0.34', '0.9', -1, 2", "-0.31", "real"},            // the divisor's sign moves over
        {"'0.0001', 1, 2, 4", "0.0001", "real"},              // 0.00005
        {"'-0.0001', 1, 2, 4", "-0.0001", "real"},
        {"'1.5', 1, 1, 0", "2", "integer"},
        // Beyond what a REAL keeps to four places: a blob of the decimal text.
        {"'12345678901234.5678', 1, 1, 4", "12345678901234.5678", "blob"},
        {"'922337203685477.5807', -1, 1, 4", "-922337203685477.5807", "blob"},
        {"CAST('922337203685477.5807' AS BLOB), '922337203685477.5807', '922337203685477.5807', 4", "922337203685477.5807",
         "blob"},
        {"NULL, 1, 1, 2", "NULL", "null"},
        {"1, NULL, 1, 2", "NULL", "null"},
    };
    for (const Case &k : cases) {
        const auto [value, type] = scaled(QString::fromLatin1(k.arguments));
        EXPECT_EQ(value, QLatin1String(k.value)) << k.arguments;
        EXPECT_EQ(type, QLatin1String(k.type)) << k.arguments;
    }
}

TEST_F(SqliteScaleTest, ANumericColumnKeepsTheResultToTheLastPlace)
{
    db->exec(QStringLiteral("CREATE TABLE N (V NUMERIC(19,4))"));
    // NUMERIC affinity would turn decimal text into a REAL and lose the last of these 18 digits,
    // but SQLite stores a blob unconverted. The second row covers the plain REAL result in the
    // same column.
    db->exec(QStringLiteral("INSERT INTO N SELECT tw_scale('12345678901234.5678', 3, 3, 4)"));
    db->exec(QStringLiteral("INSERT INTO N SELECT tw_scale('12.3456', 1, 1, 4)"));
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("SELECT V FROM N ORDER BY rowid"));
    q.open();
    EXPECT_EQ(q.field(0).asCurrency().toString(), QStringLiteral("12345678901234.5678"));
    q.next();
    EXPECT_EQ(q.field(0).asCurrency().toString(), QStringLiteral("12.3456"));
}

TEST_F(SqliteScaleTest, RefusesWhatItCannotComputeExactly)
{
    // In turn: a zero divisor, two results out of range, an input out of range, text that is no
    // number, places above 4 and below 0, and places given as text.
    for (const char *arguments : {"1, 1, 0, 2", "'922337203685477.5807', 2, 1, 4", "'-922337203685477.5807', '1.0001', 1, 4",
                                  "'9223372036854775.8', 1, 1, 4", "'abc', 1, 1, 2", "1, 1, 1, 5", "1, 1, 1, -1", "1, 1, 1, '2'"}) {
        bool refused = false;
        try {
            scaled(QString::fromLatin1(arguments));
        } catch (const DataError &error) {
            // The message must name the function, so that some other SQL error does not count as
            // the refusal.
            refused = error.message().contains(QLatin1String("tw_scale"));
        }
        EXPECT_TRUE(refused) << arguments;
    }
}

TEST_F(SqliteScaleTest, SharesAddUpToTheTotalWithTheRestOnTheFirst)
{
    // Groups of values, in the order the window gives them, and the total to share.
    struct Case { const char *what; QStringList values; const char *total; QStringList shares; };
    // Later values get their rounded proportion and the first gets whatever is left. Nine ones
    // sharing 1 get 0.11 each, 0.99 in all, so the first is raised to 0.12. The first share is not
    // rounded to the two places itself: 123456789012.3456 less -123456789012.35 leaves
    // 246913578024.6956. Values that add up to zero give the whole total to the first.
    const Case cases[] = {
        {"even", {"30.03", "20.02"}, "52.55", {"31.53", "21.02"}},
        {"a cent too many, taken from the first", {"0.34", "0.33", "0.33"}, "0.9", {"0.3", "0.3", "0.3"}},
        {"a cent too few, given to the first", {"0.05", "0.05"}, "0.11", {"0.05", "0.06"}},
        {"adding up to zero", {"1", "-1"}, "2.2", {"2.2", "0"}},
        {"one value", {"10"}, "12.3456", {"12.3456"}},
        {"a negative total", {"2", "1"}, "-1", {"-0.67", "-0.33"}},
        {"NULL counts as 0", {"NULL", "4"}, "8", {"0", "8"}},
        {"beyond a REAL", {"5", "-2.5"}, "123456789012.3456", {"246913578024.6956", "-123456789012.35"}},
        {"more values than kept inline", {"1", "1", "1", "1", "1", "1", "1", "1", "1"}, "1",
         {"0.12", "0.11", "0.11", "0.11", "0.11", "0.11", "0.11", "0.11", "0.11"}},
    };
    db->exec(QStringLiteral("CREATE TABLE V (G INTEGER, K INTEGER, X NUMERIC(19,4), T NUMERIC(19,4))"));
    // G is the case and K the position within it; the total is repeated on each row. Values go in
    // unquoted, so the text NULL becomes a real SQL NULL.
    for (int g = 0; g < int(std::size(cases)); ++g)
        for (int k = 0; k < cases[g].values.size(); ++k)
            db->exec(QStringLiteral("INSERT INTO V VALUES (%1, %2, %3, %4)").arg(g).arg(k).arg(cases[g].values[k], cases[g].total));
    Query q;
    q.setConnection(&db->connection());
    // Ordering by K decides which row is the first. Its frame covers the whole group, and each
    // later frame is one row shorter.
    q.addSql(QStringLiteral("SELECT G, tw_share(X, T, 2) OVER (PARTITION BY G ORDER BY K ROWS BETWEEN CURRENT ROW AND UNBOUNDED "
                            "FOLLOWING) FROM V ORDER BY G, K"));
    q.open();
    QList<QStringList> got(qsizetype(std::size(cases)));
    // Rows come ordered by G and K, so each case collects its shares in the order they are listed
    // above.
    for (q.first(); !q.eof(); q.next())
        got[q.field(0).asInteger()] << q.field(1).asCurrency().toString();
    for (int g = 0; g < int(std::size(cases)); ++g)
        EXPECT_EQ(got[g], cases[g].shares) << cases[g].what;
}

TEST_F(SqliteScaleTest, AShareBeyondTheRangeIsRefused)
{
    db->exec(QStringLiteral("CREATE TABLE V (K INTEGER, X NUMERIC(19,4))"));
    db->exec(QStringLiteral("INSERT INTO V VALUES (1, 2), (2, -1)"));
    bool refused = false;
    try {
        // The values add up to 1, so the shares are twice the total and minus it. The first,
        // 1600000000000000, exceeds the Currency limit of about 922 trillion, though the total
        // itself fits. MAX makes the query compute the share of each row.
        db->scalar(QStringLiteral("SELECT MAX(S) FROM (SELECT tw_share(X, '800000000000000', 2) OVER (ORDER BY K ROWS BETWEEN "
                                  "CURRENT ROW AND UNBOUNDED FOLLOWING) AS S FROM V)"));
    } catch (const DataError &error) {
        refused = error.message().contains(QLatin1String("tw_share"));
    }
    EXPECT_TRUE(refused);
}

} // namespace

namespace {

// Derives from the scaling fixture for its SetUp, which skips these tests on other drivers.
class SqliteDigestTest : public SqliteScaleTest
{
protected:
    // The digest of the rows given as a VALUES list.
    QString digest(const QString &rows)
    {
        Query q;
        q.setConnection(&db->connection());
        // SQLite names the columns of a bare VALUES list column1 and column2, so each row must
        // have two values. They have no affinity, and 1, 1.0 and '1' keep their storage classes.
        q.addSql(QStringLiteral("SELECT tw_rows_digest(column1, column2) FROM (VALUES %1)").arg(rows));
        q.open();
        return q.field(0).asString();
    }
};

TEST_F(SqliteDigestTest, TellsSetsOfRowsApartByEveryValueAndItsStorageClass)
{
    const QString base = digest(QStringLiteral("(1, 'a'), (2, 'b'), (2, 'b')"));
    EXPECT_EQ(base.size(), 64);
    // The rows' order does not count.
    EXPECT_EQ(digest(QStringLiteral("(2, 'b'), (1, 'a'), (2, 'b')")), base);
    // A row less (a duplicate counts), a value changed, its storage class changed, values
    // moved between columns: each another set.
    const QStringList others = {
        QStringLiteral("(1, 'a'), (2, 'b')"),          QStringLiteral("(1, 'a'), (2, 'b'), (2, 'c')"),
        QStringLiteral("('1', 'a'), (2, 'b'), (2, 'b')"), QStringLiteral("(1.0, 'a'), (2, 'b'), (2, 'b')"),
        QStringLiteral("(1, NULL), (2, 'b'), (2, 'b')"),  QStringLiteral("(1, ''), (2, 'b'), (2, 'b')"),
        QStringLiteral("(1, X'61'), (2, 'b'), (2, 'b')"), QStringLiteral("('a', 1), (2, 'b'), (2, 'b')"),
    };
    // Each digest is compared with the base and with all those before it, so the eight variants
    // must also differ from one another. X'61' is the same byte as 'a' and differs only in storage
    // class.
    QSet<QString> seen = {base};
    for (const QString &rows : others) {
        const QString d = digest(rows);
        EXPECT_FALSE(seen.contains(d)) << qPrintable(rows);
        seen.insert(d);
    }
}

} // namespace
