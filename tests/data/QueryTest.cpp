/*
 * Checks Query in two layers. The QueryTextTest cases need no database and look at what is derived
 * from the SQL text alone: parameter names, the joined lines and whether the text is a select. The
 * QueryTest cases use the DatabaseTest fixture, whose db pointer creates tables, seeds rows and
 * reads stored values back without going through the Query under test. A Query is given its
 * connection, then its SQL and parameters, and then open, execSql or run. Its update table has to
 * be named before open if posts and deletes are to reach the database.
 */
#include "DatabaseTest.h"

#include "platform/data/DataError.h"
#include "platform/data/Query.h"

#include <gtest/gtest.h>

// Names are listed in order of first appearance and in the spelling of that first appearance. A
// later name that differs only in case is the same parameter, so :Explain, :Id, :explain gives two
// names, not three.
TEST(QueryTextTest, FindsNamedParametersOutsideQuotesCommentsAndCasts)
{
    struct Case { const char *sql; QStringList names; };
    // The doubled quote in 'it''s :x' does not end the literal, so only :y counts there. A double
    // colon is a cast, and 10:30 outside quotes gives no name either.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", {"A", "b"}},
        {"UPDATE T SET Explain = :Explain WHERE Id = :Id AND Explain <> :explain", {"Explain", "Id"}},
        {"SELECT ':x' FROM T", {}},
        {"SELECT 'it''s :x', :y FROM T", {"y"}},
        {"SELECT \"odd:name\" FROM T WHERE a = :p", {"p"}},
        {"SELECT '5'::integer, x::text FROM T", {}},
        {"SELECT 1 -- :c\nFROM T WHERE a = :d", {"d"}},
        {"SELECT /* :e\n :f */ :g FROM T", {"g"}},
        {"SELECT '10:30' AS t, 10:30 FROM T", {}},
        {"SELECT :_x1, :x_2", {"_x1", "x_2"}},
        {"INSERT INTO T (A)\nVALUES\n(:A)", {"A"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sql);
        Query q;
        // setSql takes a list of lines. The case with :c and :d works only if the line break
        // survives, because the break is what ends the -- comment before :d.
        q.setSql(QString::fromUtf8(k.sql).split(u'\n'));
        EXPECT_EQ(q.paramNames(), k.names);
        // Switching the check off empties the list at once, with no new setSql.
        q.setParamCheck(false);
        EXPECT_TRUE(q.paramNames().isEmpty());
    }
}

TEST(QueryTextTest, SqlLinesAndIsSelect)
{
    Query q;
    q.addSql(QStringLiteral("SELECT A"));
    q.addSql(QStringLiteral("FROM T"));
    // Lines are joined by a single line feed, with none after the last line.
    EXPECT_EQ(q.sqlText(), QStringLiteral("SELECT A\nFROM T"));
    EXPECT_TRUE(q.isSelect());
    struct Case { const char *sql; bool select; };
    // Leading blanks, both comment styles and an opening parenthesis are skipped before the first
    // word is judged. WITH counts as a select, while SELECTED does not, so the whole word is
    // compared and not a prefix.
    const Case cases[] = {
        {"  select 1", true}, {"-- note\nSELECT 1", true}, {"/* x */ (SELECT 1)", true},
        {"WITH a AS (SELECT 1) SELECT * FROM a", true}, {"INSERT INTO T VALUES (1)", false},
        {"UPDATE T SET A = 1", false}, {"", false}, {"SELECTED", false},
    };
    for (const Case &k : cases) {
        // setSql replaces the whole text, which lets one Query serve every case.
        q.setSql({QString::fromLatin1(k.sql)});
        EXPECT_EQ(q.isSelect(), k.select) << k.sql;
    }
    // The SQL is SELECTED by now and mentions no parameter, so a value can be set under a name the
    // text does not contain, and it is found again whatever the case.
    q.setParam(QStringLiteral("Explain"), QStringLiteral("x"));
    EXPECT_EQ(q.param(QStringLiteral("EXPLAIN")), QVariant(QStringLiteral("x")));
}

using QueryTest = DatabaseTest;

// Values travel beside the statement and are never spliced into it, so text that looks like SQL is
// stored character for character.
TEST_F(QueryTest, ParametersBindFreeTextsExactly)
{
    db->exec(QStringLiteral("CREATE TABLE N (Id INTEGER NOT NULL PRIMARY KEY, Explain VARCHAR(250), "
                            "V NUMERIC(19,4))"));
    // Holds what would upset a statement built by pasting: quotes, a colon followed by a name, a
    // comment mark, a semicolon and characters outside Latin-1.
    const QString text = QStringLiteral("it's: 'quoted' :not_a_param -- no comment; 说明");
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("INSERT INTO N (Id, Explain, V)"));
    q.addSql(QStringLiteral("VALUES (:Id, :Explain, :V)"));
    // The SQL says :Id and :Explain; the other spellings used here must reach the same parameters.
    q.setParam(QStringLiteral("id"), 1);
    q.setParam(QStringLiteral("EXPLAIN"), text);
    q.setParam(QStringLiteral("V"), QVariant::fromValue(Currency::fromString(u"12345.6789")));
    // execSql returns the number of rows affected, here the one inserted.
    EXPECT_EQ(q.execSql(), 1);
    // The same statement runs a second time, with only the parameter values replaced.
    q.setParam(QStringLiteral("Id"), 2);
    q.setParam(QStringLiteral("Explain"), QVariant()); // binds NULL
    q.setParam(QStringLiteral("V"), QVariant());
    EXPECT_EQ(q.execSql(), 1);

    Query r;
    r.setConnection(&db->connection());
    r.addSql(QStringLiteral("SELECT Id, Explain, V FROM N WHERE Id = :Id OR Id = :id ORDER BY Id"));
    // One value fills both :Id and :id. The condition then matches row 1 alone, although the table
    // holds two rows.
    r.setParam(QStringLiteral("ID"), 1);
    r.open();
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.fieldByName(QStringLiteral("EXPLAIN")).asString(), text);
    EXPECT_EQ(r.fieldByName(QStringLiteral("v")).asCurrency().toString(), QStringLiteral("12345.6789"));
    r.close();
    // Without clearing, addSql would append the next select to the old one.
    r.clearSql();
    r.addSql(QStringLiteral("SELECT Explain FROM N WHERE Id = 2"));
    r.open();
    EXPECT_TRUE(r.field(0).isNull());
}

// run picks its path from the text: a select leaves the dataset active on its first row, anything
// else is executed and leaves it inactive.
TEST_F(QueryTest, RunOpensASelectAndExecutesAnythingElse)
{
    Query q;
    q.setConnection(&db->connection());
    q.setSql({QStringLiteral("CREATE TABLE R (Id INTEGER NOT NULL PRIMARY KEY)")});
    q.run();
    EXPECT_FALSE(q.isActive());
    q.setSql({QStringLiteral("INSERT INTO R (Id) VALUES (7)")});
    q.run();
    q.setSql({QStringLiteral("  SELECT Id"), QStringLiteral("FROM R")});
    q.run();
    ASSERT_TRUE(q.isActive());
    EXPECT_EQ(q.field(0).asInteger(), 7);
    q.close();
    // Key 7 is already stored, so the primary key refuses this insert. run passes the failure on
    // as a DataError and the count stays at 1.
    q.setSql({QStringLiteral("INSERT INTO R (Id) VALUES (7)")});
    EXPECT_THROW(q.run(), DataError);
    EXPECT_EQ(db->count(QStringLiteral("R")), 1);
}

TEST_F(QueryTest, ParamCheckOffLeavesColonsAlone)
{
    db->exec(QStringLiteral("CREATE TABLE N (Id INTEGER NOT NULL PRIMARY KEY, Explain VARCHAR(250))"));
    Query q;
    q.setConnection(&db->connection());
    // No parameter is given a value in this test; the literal has to arrive with both its colons
    // intact.
    q.setParamCheck(false);
    q.addSql(QStringLiteral("INSERT INTO N (Id, Explain) VALUES (1, '10:30 :x')"));
    EXPECT_EQ(q.execSql(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Explain FROM N")), QStringLiteral("10:30 :x"));
}

TEST_F(QueryTest, MissingParameterAndFailingStatementsChangeNothing)
{
    db->exec(QStringLiteral("CREATE TABLE N (Id INTEGER NOT NULL PRIMARY KEY)"));
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("INSERT INTO N (Id) VALUES (:Id)"));
    try {
        // Nothing was set for :Id, so execSql must throw. Reaching the next line means it did not,
        // which is reported as a failure.
        q.execSql();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("parameter :Id has no value"));
    }
    q.setSql({QStringLiteral("SELECT * FROM MISSING_TABLE")});
    try {
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        // Compared without case because PostgreSQL folds an unquoted name to lower case while
        // SQLite reports it as written.
        EXPECT_TRUE(e.message().contains(QLatin1String("missing_table"), Qt::CaseInsensitive))
            << e.what();
    }
    // A failed open leaves the dataset closed, not half open.
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.state(), DataSet::State::Inactive);
    // With neither connection nor SQL, open still fails with a DataError.
    Query none;
    EXPECT_THROW(none.open(), DataError);
    EXPECT_EQ(db->count(QStringLiteral("N")), 0);
}

TEST_F(QueryTest, OpenReadsAllRowsAndTypesTheFields)
{
    db->exec(QStringLiteral("CREATE TABLE R (Id INTEGER NOT NULL PRIMARY KEY, Flag SMALLINT, "
                            "Name VARCHAR(20), V NUMERIC(19,4))"));
    // For i = 3 this inserts (3, 1, 'n3', 3.25), so Flag is 1 on odd rows and 0 on even ones.
    for (int i = 1; i <= 5; ++i)
        db->exec(QStringLiteral("INSERT INTO R VALUES (%1, %2, 'n%1', %1.25)").arg(i).arg(i % 2));
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("SELECT * FROM R ORDER BY Id"));
    q.open();
    EXPECT_EQ(q.recordCount(), 5);
    EXPECT_EQ(q.fieldCount(), 4);
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID")).type(), FieldType::Integer);
    EXPECT_EQ(q.fieldByName(QStringLiteral("name")).type(), FieldType::String);
    // The size is the declared length of VARCHAR(20), not the length of the value.
    EXPECT_EQ(q.fieldByName(QStringLiteral("Name")).size(), 20);
    EXPECT_EQ(q.fieldByName(QStringLiteral("v")).type(), FieldType::Currency);
    // Two ways to look up a field: findField answers an unknown name with an empty optional,
    // fieldByName throws.
    EXPECT_FALSE(q.findField(QStringLiteral("nope")).has_value());
    EXPECT_THROW(q.fieldByName(QStringLiteral("nope")), DataError);
    int seen = 0;
    Currency total;
    for (q.first(); !q.eof(); q.next()) {
        ++seen;
        total += q.fieldByName(QStringLiteral("V")).asCurrency();
        // The rows come in Id order, so seen equals Id here and odd rows carry the set flag.
        EXPECT_EQ(q.fieldByName(QStringLiteral("Flag")).asBoolean(), seen % 2 == 1);
    }
    EXPECT_EQ(seen, 5);
    // 1.25 + 2.25 + 3.25 + 4.25 + 5.25 = 16.25, summed as Currency.
    EXPECT_EQ(total.toString(), QStringLiteral("16.25"));
    // No statement stays open: a write transaction on the same connection goes through.
    db->connection().beginTransaction();
    db->exec(QStringLiteral("DELETE FROM R WHERE Id = 1"));
    db->connection().commit();
    // refresh reads the rows again, so the one deleted behind the dataset's back disappears: 5 - 1
    // = 4.
    q.refresh();
    EXPECT_EQ(q.recordCount(), 4);
}

TEST_F(QueryTest, ValuesKeepTheirKindThroughInsertsAndDeletesAroundThem)
{
    db->exec(QStringLiteral("CREATE TABLE K (Id INTEGER NOT NULL PRIMARY KEY, N INTEGER, Name VARCHAR(40), "
                            "V NUMERIC(19,4), At TIMESTAMP)"));
    // The three rows cover a negative number and a tiny negative amount, nulls beside an empty
    // text, and the largest 32-bit integer.
    db->exec(QStringLiteral("INSERT INTO K VALUES (1, -7, '一般公共服务', -0.0001, '2024-01-02 03:04:05')"));
    db->exec(QStringLiteral("INSERT INTO K VALUES (2, NULL, '', 99999999999.9999, NULL)"));
    db->exec(QStringLiteral("INSERT INTO K VALUES (3, 2147483647, NULL, 0, NULL)"));
    if (db->connection().driver() == Connection::Driver::SQLite) // SQLite keeps text anywhere
        db->exec(QStringLiteral("UPDATE K SET N = 'x1' WHERE Id = 3"));
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("SELECT Id, N, Name, V, At, Id * 2 AS Twice FROM K ORDER BY Id"));
    q.open();
    // Reads a cell by zero-based row without moving the cursor. It looks the column up on each
    // call and sees the rows as they are at that moment.
    const auto cell = [&q](int row, const char *field) {
        return q.valueAt(row, q.fieldIndex(QString::fromLatin1(field)));
    };
    const QString third = db->connection().driver() == Connection::Driver::SQLite ? QStringLiteral("x1")
                                                                                   : QStringLiteral("2147483647");
    // first is the index at which the row with Id 1 now stands; the other two rows must follow it
    // directly.
    const auto check = [&](int first) {
        EXPECT_EQ(cell(first, "N").toLongLong(), -7);
        EXPECT_EQ(cell(first, "Name").toString(), QStringLiteral("一般公共服务"));
        EXPECT_EQ(cell(first, "V").value<Currency>().toString(), QStringLiteral("-0.0001"));
        EXPECT_EQ(cell(first, "At").toDateTime().toString(Qt::ISODate), QStringLiteral("2024-01-02T03:04:05"));
        EXPECT_FALSE(cell(first + 1, "N").isValid());
        EXPECT_EQ(cell(first + 1, "Name").toString(), QString());
        EXPECT_FALSE(cell(first + 1, "Name").isNull()); // an empty text is no null
        EXPECT_EQ(cell(first + 1, "V").value<Currency>().toString(), QStringLiteral("99999999999.9999"));
        EXPECT_EQ(cell(first + 2, "N").toString(), third); // a value the column's kind cannot hold stays
        EXPECT_TRUE(cell(first + 2, "Name").isNull());
        EXPECT_EQ(cell(first + 2, "Twice").toLongLong(), 6);
    };
    // A computed column has no declared type, yet it is still typed as an integer.
    EXPECT_EQ(q.fieldByName(QStringLiteral("Twice")).type(), FieldType::Integer);
    check(0);
    // Rows inserted and removed before them move every value with its row.
    q.first();
    // insert puts the new row before the current one, so the fetched rows start at index 1. No
    // update table is set, so the table K is not touched.
    q.insert();
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("新"));
    q.post();
    check(1);
    q.first();
    q.remove();
    check(0);
    // Record numbers start at 1, so this is the row with Id 2, whose Name is an empty text. cancel
    // has to bring back that empty text and not a null.
    q.setRecNo(2);
    q.edit();
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("改过的名称"));
    q.cancel();
    check(0);
}

TEST_F(QueryTest, UpdateTableWritesPostedAndDeletedRowsByKey)
{
    db->exec(QStringLiteral("CREATE TABLE W (Inc INTEGER NOT NULL, Id VARCHAR(32) NOT NULL, "
                            "Name VARCHAR(64) NOT NULL, IsClass SMALLINT DEFAULT 0, "
                            "CONSTRAINT PK_W PRIMARY KEY (Inc, Id))"));
    // Both rows have the Id '1.' and differ only in Inc, so a write that used Id alone would hit
    // both.
    db->exec(QStringLiteral("INSERT INTO W (Inc, Id, Name) VALUES (1, '1.', 'a'), (2, '1.', 'other unit')"));
    Query q;
    q.setConnection(&db->connection());
    // A computed column rides along; it is never written.
    q.setSql({QStringLiteral("SELECT W.*, 7 AS rCount FROM W"), QStringLiteral("WHERE Inc = 1")});
    q.setUpdateTable(QStringLiteral("W"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);

    q.append();
    q.fieldByName(QStringLiteral("Inc")).setInteger(1);
    // The quote in the key checks that key values, too, reach the database unharmed.
    q.fieldByName(QStringLiteral("Id")).setString(QStringLiteral("A'B."));
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("it's"));
    q.post();
    EXPECT_EQ(q.fieldByName(QStringLiteral("IsClass")).asString(), QStringLiteral("0")); // read back
    // The select gives 7 for the fetched row, but the appended row never went through it, so the
    // column is still unset and reads as 0.
    EXPECT_EQ(q.fieldByName(QStringLiteral("rCount")).asInteger(), 0);                   // kept, not read
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM W WHERE Id = 'A''B.'")), QStringLiteral("it's"));

    // Only the row of this unit changes, although another unit has the same Id.
    q.first();
    q.edit();
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("b"));
    q.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM W WHERE Inc = 1 AND Id = '1.'")), QStringLiteral("b"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM W WHERE Inc = 2 AND Id = '1.'")), QStringLiteral("other unit"));

    // The cursor is still on the row just edited. Deleting it leaves the appended row and the row
    // of Inc 2.
    q.remove();
    EXPECT_EQ(db->count(QStringLiteral("W")), 2);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM W WHERE Inc = 2")), QStringLiteral("1"));

    // A refused write propagates and leaves the row in Insert, as a Table does.
    q.append();
    // The same key as the row appended above, so the database refuses it.
    q.fieldByName(QStringLiteral("Inc")).setInteger(1);
    q.fieldByName(QStringLiteral("Id")).setString(QStringLiteral("A'B."));
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("duplicate"));
    EXPECT_THROW(q.post(), DataError);
    EXPECT_EQ(q.state(), DataSet::State::Insert);
    q.cancel();
    EXPECT_EQ(db->count(QStringLiteral("W")), 2);
}

// Without an update table, edit, post and remove work on the fetched rows only, and the stored row
// keeps its 'a'.
TEST_F(QueryTest, WithoutUpdateTableChangesStayInMemory)
{
    db->exec(QStringLiteral("CREATE TABLE M (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20))"));
    db->exec(QStringLiteral("INSERT INTO M VALUES (1, 'a')"));
    Query q;
    q.setConnection(&db->connection());
    q.addSql(QStringLiteral("SELECT * FROM M"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("b"));
    q.post();
    q.remove();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM M WHERE Id = 1")), QStringLiteral("a"));

    // Set after opening, the update table needs a new open before anything is written.
    q.setUpdateTable(QStringLiteral("M"));
    q.append();
    q.fieldByName(QStringLiteral("Id")).setInteger(2);
    EXPECT_THROW(q.post(), DataError);
    // The refused row has to be dropped and the query closed and opened again; from then on a post
    // is written to M.
    q.cancel();
    q.close();
    q.open();
    q.append();
    q.fieldByName(QStringLiteral("Id")).setInteger(2);
    q.post();
    // The stored row 1, which the earlier in-memory delete never reached, plus the new row 2.
    EXPECT_EQ(db->count(QStringLiteral("M")), 2);
}
