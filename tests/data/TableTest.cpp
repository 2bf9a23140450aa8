/*
 * Checks Table against a real database: reading, posting, deleting, bulk inserts and the ways a
 * write can be refused. The fixture creates the table P with three rows and opens a Table on it.
 * The tests then go through edit or append, set field values and post, and compare what the
 * dataset shows with what db reads straight from storage. Refusals are judged by the kind of the
 * DataError, the state the dataset is left in and the rows that remain. Where two users matter, a
 * second connection plays the other one.
 */
#include "EventRecorder.h"
#include "DatabaseTest.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh P and a Table already open on its first row. The rows have the keys (1,
// '01') to (1, '03'), and many expected counts build on these three.
class TableTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the code
        // below would go on with a test that is already skipped.
        if (IsSkipped())
            return;
        // The tests lean on the differences between these columns: Name is required, IsClass and V
        // have defaults, Explain may be null and has none.
        db->exec(QStringLiteral("CREATE TABLE P (Inc INTEGER NOT NULL, Id VARCHAR(32) NOT NULL, "
                                "Name VARCHAR(64) NOT NULL, IsClass SMALLINT DEFAULT 0, "
                                "V NUMERIC(19,4) DEFAULT 0, Explain VARCHAR(250), "
                                "CONSTRAINT PK_P PRIMARY KEY (Inc, Id))"));
        // For i = 2 this stores (1, '02', 'n2', 2.5).
        for (int i = 1; i <= 3; ++i)
            db->exec(QStringLiteral("INSERT INTO P (Inc, Id, Name, V) VALUES (1, '0%1', 'n%1', %1.5)").arg(i));
        // Connection and table name have to be set before open.
        table.setConnection(&db->connection());
        table.setTableName(QStringLiteral("P"));
        table.open();
    }

    // Changes the current row in memory. The tests call it after edit or append, and the value
    // reaches the database only with post.
    void set(const char *field, const QVariant &v)
    {
        table.fieldByName(QString::fromLatin1(field)).setValue(v);
    }
    // A null reads as an empty text here, so a test that needs to tell them apart asks the field
    // with isNull.
    QString get(const char *field) { return table.fieldByName(QString::fromLatin1(field)).asString(); }

    Table table;
};

} // namespace

TEST_F(TableTest, ReadsInKeyOrderWithFieldsByNameWithoutCase)
{
    EXPECT_EQ(table.recordCount(), 3);
    // No order was asked for; the rows come sorted by the primary key.
    EXPECT_EQ(get("ID"), QStringLiteral("01"));
    EXPECT_EQ(table.fieldByName(QStringLiteral("isclass")).type(), FieldType::SmallInt);
    EXPECT_EQ(table.fieldByName(QStringLiteral("V")).type(), FieldType::Currency);
    EXPECT_EQ(get("v"), QStringLiteral("1.5"));
    table.close();
    // The filter is set while the table is closed and takes effect on open. It leaves '02' and
    // '03'.
    table.setFilter(QStringLiteral("Id > '01'"));
    table.setFiltered(true);
    table.open();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(get("Id"), QStringLiteral("02"));
}

TEST_F(TableTest, InsertReadsBackDefaultsAndStoresExactValues)
{
    // IsClass and V are left unset on purpose, so the insert has to leave them to their defaults.
    table.append();
    set("Inc", 1);
    set("Id", "04");
    set("Name", "new");
    set("Explain", "it's: ok");
    table.post();
    EXPECT_EQ(get("IsClass"), QStringLiteral("0")); // the database default shows
    EXPECT_FALSE(table.fieldByName(QStringLiteral("V")).isNull());
    EXPECT_EQ(get("V"), QStringLiteral("0"));
    // The second half updates the row just inserted: all four decimals must survive, and true is
    // stored as 1 in the SMALLINT column.
    table.edit();
    set("V", "12345.6789");
    set("IsClass", true);
    table.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT V FROM P WHERE Id = '04'")), QStringLiteral("12345.6789"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM P WHERE IsClass = 1")), QStringLiteral("1"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Explain FROM P WHERE Id = '04'")), QStringLiteral("it's: ok"));
    EXPECT_EQ(db->count(QStringLiteral("P")), 4);
}

TEST_F(TableTest, UpdateWritesOnlyTheChangedColumns)
{
    // Another connection changes Explain after we read the row.
    auto other = Connection::open(db->connectionString());
    // The open table still holds the null it read for Explain. An update that wrote all columns
    // would put that null over 'theirs'.
    other->execute(QStringLiteral("UPDATE P SET Explain = 'theirs' WHERE Id = '01'"));
    table.edit();
    set("V", "7.25");
    table.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Explain FROM P WHERE Id = '01'")), QStringLiteral("theirs"));
    // Nothing in the table rewrites rows, so the row is not read back: it shows what was
    // read and written.
    EXPECT_EQ(get("Explain"), QString());
    EXPECT_EQ(get("V"), QStringLiteral("7.25"));
    // Changing a key column updates the row found by its old key.
    table.edit();
    set("Id", "09");
    table.post();
    // The update had to search for '01', since no row had the new key '09' yet. The name n1 shows
    // that the same row was moved, and the count that no row was added.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '09'")), QStringLiteral("n1"));
    EXPECT_EQ(db->count(QStringLiteral("P")), 3);
}

// When a trigger changes a row during an update, the dataset must show what was stored and not
// what was sent.
TEST_F(TableTest, RowsAreReadBackWhereATriggerRewritesThem)
{
    // An SQLite trigger cannot assign to NEW, so it updates the row afterwards. PostgreSQL changes
    // NEW before the row is written. Both end with 'audited' in Explain.
    if (db->connection().driver() == Connection::Driver::SQLite) {
        db->exec(QStringLiteral("CREATE TRIGGER P_AUDIT AFTER UPDATE ON P FOR EACH ROW BEGIN "
                                "UPDATE P SET Explain = 'audited' WHERE Inc = NEW.Inc AND Id = NEW.Id; END"));
    } else {
        db->exec(QStringLiteral("CREATE FUNCTION p_audit() RETURNS trigger AS $$ BEGIN "
                                "NEW.Explain := 'audited'; RETURN NEW; END $$ LANGUAGE plpgsql"));
        db->exec(QStringLiteral("CREATE TRIGGER P_AUDIT BEFORE UPDATE ON P FOR EACH ROW "
                                "EXECUTE FUNCTION p_audit()"));
    }
    // The table was opened before the trigger existed: the connection learnt of it.
    table.edit();
    set("Name", "changed");
    table.post();
    // Only Name was set, so this text can only have come from reading the row back.
    EXPECT_EQ(get("Explain"), QStringLiteral("audited"));
    EXPECT_EQ(get("Name"), QStringLiteral("changed"));
    // A second post reuses the prepared statement and reads back again.
    table.edit();
    set("Explain", "mine");
    table.post();
    // 'mine' was sent, but the trigger replaced it, and the stored text wins.
    EXPECT_EQ(get("Explain"), QStringLiteral("audited"));
}

// Follows a refused post through its handler: the handler cancels the row and answers Abort, and
// the caller gets a SilentAbort in place of the DataError.
TEST_F(TableTest, DuplicateKeyReachesOnPostErrorAndAbortWithCancelWritesNothing)
{
    EventRecorder recorder(table);
    QString seen;
    DataError::Kind kind = DataError::Kind::Other;
    // cancel runs inside the handler, while post is still under way, so its events appear between
    // PostError and the end of post.
    recorder.postError = [&](DataSet &d, DataSet::PostErrorAction &action) {
        d.cancel();
        action = DataSet::PostErrorAction::Abort;
    };
    // inner takes a copy of the handler installed so far before the assignment replaces it.
    // Calling it at the end keeps the recorder logging and lets it choose the action.
    table.onPostError = [&, inner = table.onPostError](DataSet &d, const DataError &e,
                                                       DataSet::PostErrorAction &a) {
        seen = e.message();
        kind = e.kind();
        inner(d, e, a);
    };
    // Gives cancel a known place to return to: record 2, checked below.
    table.setRecNo(2);
    table.append();
    set("Inc", 1);
    set("Id", "02"); // exists
    set("Name", "dup");
    // Drops the events of moving and appending, so the log holds those of post alone.
    recorder.log.clear();
    EXPECT_THROW(table.post(), SilentAbort);
    EXPECT_FALSE(seen.isEmpty());
    // The engines word it differently: SQLite speaks of a UNIQUE constraint, PostgreSQL of a
    // duplicate key. The kind is the same for both.
    EXPECT_TRUE(seen.contains(QLatin1String("unique"), Qt::CaseInsensitive)
                || seen.contains(QLatin1String("duplicate"), Qt::CaseInsensitive))
        << seen.toStdString();
    EXPECT_EQ(kind, DataError::Kind::Duplicate);
    // Each entry pairs the event with the state it ran in. Insert lasts until the cancel is done,
    // and no AfterPost appears because nothing was stored.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"BeforePost@Insert", "PostError@Insert",
                                                      "BeforeCancel@Insert", "AfterCancel@Browse"}));
    EXPECT_EQ(table.state(), DataSet::State::Browse);
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(db->count(QStringLiteral("P")), 3);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '02'")), QStringLiteral("n2"));
}

// With no handler for the error, post throws the DataError itself and keeps the row open with
// everything typed so far.
TEST_F(TableTest, FailPropagatesAndLeavesTheRowInInsert)
{
    table.append();
    set("Inc", 1);
    set("Id", "01");
    set("Name", "dup");
    try {
        table.post();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(table.state(), DataSet::State::Insert);
    EXPECT_EQ(get("Name"), QStringLiteral("dup"));
    // The row still being inserted is not counted.
    EXPECT_EQ(table.recordCount(), 3);
    // The user corrects the key; the same row posts.
    set("Id", "05");
    table.post();
    EXPECT_EQ(table.state(), DataSet::State::Browse);
    EXPECT_EQ(db->count(QStringLiteral("P")), 4);
}

// The handler changes the key from '01' to '06' and asks for another try, so post returns
// normally. Retrying without a change would meet the same duplicate again.
TEST_F(TableTest, RetryPostsAfterTheHandlerFixedTheRow)
{
    table.onPostError = [](DataSet &d, const DataError &, DataSet::PostErrorAction &a) {
        d.fieldByName(QStringLiteral("Id")).setString(QStringLiteral("06"));
        a = DataSet::PostErrorAction::Retry;
    };
    table.append();
    set("Inc", 1);
    set("Id", "01");
    set("Name", "again");
    table.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '06'")), QStringLiteral("again"));
}

TEST_F(TableTest, NotNullAndForeignKeyRefusalsCarryTheDatabaseMessage)
{
    table.append();
    set("Inc", 1);
    set("Id", "07"); // Name is NOT NULL
    try {
        table.post();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("null"), Qt::CaseInsensitive)) << e.what();
        EXPECT_EQ(e.kind(), DataError::Kind::Required);
        // Lowered before comparing, so the spelling an engine uses for the column does not matter.
        EXPECT_EQ(e.field().toLower(), QStringLiteral("name"));
    }
    // Ends the refused insert, so the table is browsing again when it is used further down.
    table.cancel();

    // The foreign key spans both key columns of P, so a child row needs a parent with the same Inc
    // and Id.
    db->exec(QStringLiteral("CREATE TABLE C (Inc INTEGER NOT NULL, Id INTEGER NOT NULL PRIMARY KEY, "
                            "P_Id VARCHAR(32) NOT NULL, CONSTRAINT FK_C_P FOREIGN KEY (Inc, P_Id) "
                            "REFERENCES P (Inc, Id))"));
    Table child;
    child.setConnection(&db->connection());
    child.setTableName(QStringLiteral("C"));
    child.open();
    child.append();
    child.fieldByName(QStringLiteral("Inc")).setInteger(1);
    child.fieldByName(QStringLiteral("Id")).setInteger(1);
    // P has no row (1, '99'), so the post must fail as a Reference error.
    child.fieldByName(QStringLiteral("P_Id")).setString(QStringLiteral("99"));
    try {
        child.post();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("foreign key"), Qt::CaseInsensitive)) << e.what();
        EXPECT_EQ(e.kind(), DataError::Kind::Reference);
    }
    EXPECT_EQ(child.state(), DataSet::State::Insert);
    // Pointing at '01' makes the pending row valid. It also makes '01' a referenced row, which the
    // delete below relies on.
    child.fieldByName(QStringLiteral("P_Id")).setString(QStringLiteral("01"));
    child.post();
    // A referenced row cannot be deleted: the delete is refused and the row stays.
    table.first();
    try {
        table.remove();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        // A missing parent and a parent still in use are reported as the same kind.
        EXPECT_EQ(e.kind(), DataError::Kind::Reference);
    }
    // The dataset keeps the row as well; it may not drop it before the database has agreed.
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.state(), DataSet::State::Browse);
    EXPECT_EQ(db->count(QStringLiteral("P")), 3);
}

// SQLite does not enforce the length in VARCHAR(n), so the refusal cannot be left to the engine.
TEST_F(TableTest, TextLongerThanItsColumnIsRefusedOnEveryEngine)
{
    // 64 characters, the full width of Name, but 192 bytes in UTF-8, so a limit counted in bytes
    // would refuse it.
    const QString name64 = QString(64, QChar(u'名'));
    table.append();
    set("Inc", 1);
    set("Id", QString(33, QLatin1Char('9')));
    set("Name", name64);
    EXPECT_THROW(table.post(), DataError);
    EXPECT_EQ(table.state(), DataSet::State::Insert);
    set("Id", QString(32, QLatin1Char('9')));
    table.post(); // exactly as long as the column, in characters, not bytes
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '%1'").arg(QString(32, QLatin1Char('9')))), name64);

    // Too long, or holding a NUL (PostgreSQL cannot store one): refused alike everywhere,
    // naming the field.
    struct Case { QString name; DataError::Kind kind; };
    // The first value has 65 characters, one too many for Name. The second is short enough and
    // fails only for the NUL in its middle.
    const Case cases[] = {{name64 + QStringLiteral("x"), DataError::Kind::TooLong},
                          {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), DataError::Kind::BadValue}};
    table.first();
    for (const Case &k : cases) {
        table.edit();
        set("Name", k.name);
        try {
            table.post();
            ADD_FAILURE() << "no error";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), k.kind) << e.what();
            EXPECT_EQ(e.field().toLower(), QStringLiteral("name"));
        }
        // Drops the refused value, so the next case can start a new edit from the stored row.
        table.cancel();
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '01'")), QStringLiteral("n1"));
    // The three seeded rows and the one with the 32-character key.
    EXPECT_EQ(db->count(QStringLiteral("P")), 4);
}

// Each dataset remembers the values it read. A post compares them with what is stored now and is
// refused if they differ, so a save based on stale values does not go through unnoticed.
TEST_F(TableTest, ASecondWriterNeverOverwritesWhatTheFirstStored)
{
    // Two windows on two connections read the same rows.
    auto otherConnection = Connection::open(db->connectionString());
    // Holds only a raw pointer to the connection declared above it. Locals are destroyed in
    // reverse order, so the connection outlives the table.
    Table other;
    other.setConnection(otherConnection.get());
    other.setTableName(QStringLiteral("P"));
    other.open();
    // Returns the kind of the refusal, or Other if the post goes through, so a missing refusal
    // shows up as a mismatch.
    const auto refusal = [](Table &t) {
        try {
            t.post();
        } catch (const DataError &e) {
            return e.kind();
        }
        return DataError::Kind::Other;
    };

    // The same column: the second save is refused and the first value stays.
    table.edit();
    set("Name", "mine");
    table.post();
    // Both datasets stand on '01', but this one still remembers n1 while 'mine' is stored.
    other.edit();
    other.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("theirs"));
    EXPECT_EQ(refusal(other), DataError::Kind::Changed);
    EXPECT_EQ(other.state(), DataSet::State::Edit); // the typed value is still there
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '01'")), QStringLiteral("mine"));
    other.cancel();
    // Cancel alone would leave the old values in place, and the next save would be refused again.
    // refresh fetches what is stored now.
    other.refresh();
    EXPECT_EQ(other.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("mine"));

    // Another column the window shows: refused as well once the window names it.
    other.setUpdateCheckFields({QStringLiteral("Name"), QStringLiteral("V")});
    // V changes from 1.5 to 99.5 behind the other window. It then edits only Name, yet is refused
    // because V is among its check fields.
    table.edit();
    set("V", "99.5");
    table.post();
    other.edit();
    other.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("theirs"));
    EXPECT_EQ(refusal(other), DataError::Kind::Changed);
    other.cancel();
    // A column it does not show is no conflict.
    db->exec(QStringLiteral("UPDATE P SET Explain = 'note' WHERE Id = '01'"));
    other.refresh();
    // Changed again after the refresh, so the other dataset holds an outdated Explain. The column
    // is not in its check list, so the save passes and leaves 'note 2' alone.
    db->exec(QStringLiteral("UPDATE P SET Explain = 'note 2' WHERE Id = '01'"));
    other.edit();
    other.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("theirs"));
    other.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Id = '01'")), QStringLiteral("theirs"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Explain FROM P WHERE Id = '01'")), QStringLiteral("note 2"));

    // A row deleted meanwhile says so, for a change and for a delete.
    table.setRecNo(2);
    ASSERT_EQ(get("Id"), QStringLiteral("02"));
    table.remove();
    // The other dataset was not refreshed, so it still shows the deleted '02' as its second
    // record.
    other.setRecNo(2);
    ASSERT_EQ(other.fieldByName(QStringLiteral("Id")).asString(), QStringLiteral("02"));
    other.edit();
    other.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("gone?"));
    EXPECT_EQ(refusal(other), DataError::Kind::Deleted);
    other.cancel();
    try {
        other.remove();
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_EQ(e.kind(), DataError::Kind::Deleted);
    }
    EXPECT_EQ(db->count(QStringLiteral("P")), 2);
}

TEST_F(TableTest, DeleteAndMalformedAmountsChangeNothingElse)
{
    table.setRecNo(2);
    table.remove();
    EXPECT_EQ(db->count(QStringLiteral("P")), 2);
    // After a delete the cursor stands on the row that followed, here '03'.
    EXPECT_EQ(get("Id"), QStringLiteral("03"));

    table.edit();
    // A comma, an exponent, letters and a fifth decimal, one more than the column holds. Each is
    // refused when the value is set, not first at post.
    for (const char *bad : {"12,5", "1e5", "abc", "1.23456"})
        EXPECT_THROW(set("V", bad), DataError) << bad;
    // A refused value leaves the field as it was, so the post that follows stores nothing new.
    EXPECT_EQ(get("V"), QStringLiteral("3.5"));
    table.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT V FROM P WHERE Id = '03'")), QStringLiteral("3.5"));
}

TEST_F(TableTest, CloseDropsAPendingEditAndRefreshKeepsTheRow)
{
    table.setRecNo(2);
    table.edit();
    set("Name", "lost");
    // Closing throws the pending edit away and does not post it.
    table.close();
    table.open();
    table.setRecNo(2);
    EXPECT_EQ(get("Name"), QStringLiteral("n2"));
    // '00' sorts before the others, so '02' moves from record 2 to record 3. refresh has to follow
    // the key and not the position.
    db->exec(QStringLiteral("INSERT INTO P (Inc, Id, Name) VALUES (1, '00', 'first')"));
    table.refresh();
    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(get("Id"), QStringLiteral("02"));
    EXPECT_EQ(table.recNo(), 3);
}

TEST_F(TableTest, TableWithoutPrimaryKeyIsKeyedByAllColumns)
{
    db->exec(QStringLiteral("CREATE TABLE K (A INTEGER, B VARCHAR(10))"));
    db->exec(QStringLiteral("INSERT INTO K (A, B) VALUES (1, 'x')"));
    // The null matters because B = NULL is never true in SQL. Finding this row by all its columns
    // takes a comparison that handles nulls.
    db->exec(QStringLiteral("INSERT INTO K (A, B) VALUES (2, NULL)"));
    Table k;
    k.setConnection(&db->connection());
    k.setTableName(QStringLiteral("K"));
    k.open();
    ASSERT_TRUE(k.locate(QStringLiteral("A"), 2));
    k.edit();
    k.fieldByName(QStringLiteral("B")).setString(QStringLiteral("y"));
    k.post();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT B FROM K WHERE A = 2")), QStringLiteral("y"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT B FROM K WHERE A = 1")), QStringLiteral("x"));
    // The row is now (2, 'y'), so the delete has to look for the values just posted and not for
    // those first read.
    k.remove();
    EXPECT_EQ(db->count(QStringLiteral("K")), 1);
    Table bad;
    bad.setConnection(&db->connection());
    // This is no plain table name. open refuses it, and P still has its three rows afterwards.
    bad.setTableName(QStringLiteral("P; DROP TABLE P"));
    EXPECT_THROW(bad.open(), DataError);
    EXPECT_EQ(db->count(QStringLiteral("P")), 3);
}

TEST_F(TableTest, InsertRowsWritesAFewHundredRowsPerStatementCheckedAsAPost)
{
    // 700 rows of six values: more than one statement holds (999 values), and the rows
    // whose IsClass is null leave it to its DEFAULT, as a posted row does.
    const QString longAmount = QStringLiteral("1234567890123.4567");
    std::vector<QVariantList> rows;
    // Ids are padded to four digits, '0001' to '0700', so text order equals number order. Rows up
    // to 300 have no IsClass, odd rows have no Explain, and row 700 carries the long amount.
    for (int i = 1; i <= 700; ++i)
        rows.push_back({2, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("名称 %1").arg(i),
                        i <= 300 ? QVariant() : QVariant(1), i == 700 ? QVariant(longAmount) : QVariant(i),
                        i % 2 ? QVariant() : QVariant(QStringLiteral("说明"))});
    int inserts = 0;
    // The observer is set on the class and not on one connection, and it refers to a local
    // counter. It is cleared right after the call so that it cannot outlive that counter.
    Connection::setStatementObserver([&](const QString &sql, const QVariantList &) {
        inserts += sql.startsWith(QLatin1String("INSERT"));
    });
    table.insertRows(rows);
    Connection::setStatementObserver({});
    // 999 values hold 166 rows of six. The 300 rows without IsClass need 2 statements and the
    // other 400 need 3, so 5 in all stay within the limit.
    EXPECT_LE(inserts, 6);
    EXPECT_EQ(db->count(QStringLiteral("P"), QStringLiteral("Inc = 2")), 700);
    EXPECT_EQ(db->count(QStringLiteral("P"), QStringLiteral("Inc = 2 AND IsClass = 0")), 300);
    // The 350 odd rows. Explain has no default, so a null there stays null.
    EXPECT_EQ(db->count(QStringLiteral("P"), QStringLiteral("Inc = 2 AND Explain IS NULL")), 350);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM P WHERE Inc = 2 AND Id = '0699'")), QStringLiteral("名称 699"));
    EXPECT_EQ(table.recordCount(), 3); // the dataset's rows stay as they were
    table.refresh();
    // The last row in key order is (2, '0700'), the one with the long amount.
    table.last();
    EXPECT_EQ(get("V"), longAmount); // exact, also on SQLite

    // Refused as a post would be: too long, a NUL, a duplicate key; the statement writes
    // none of its rows.
    struct Case { const char *name; QVariantList bad; DataError::Kind kind; };
    // Each bad row is sent after a good one with the key (3, '1'). In the duplicate case it is
    // that good row, from the same call, that it collides with.
    const Case cases[] = {
        {"too long", {3, QStringLiteral("2"), QString(65, QChar(u'名')), 0, 0, QVariant()}, DataError::Kind::TooLong},
        {"NUL", {3, QStringLiteral("2"), QStringLiteral("a") + QChar(0), 0, 0, QVariant()}, DataError::Kind::BadValue},
        {"duplicate", {3, QStringLiteral("1"), QStringLiteral("again"), 0, 0, QVariant()}, DataError::Kind::Duplicate},
    };
    for (const Case &c : cases) {
        // PostgreSQL accepts no further statement in a transaction after one has failed, so the
        // rollback has to come before the count.
        db->connection().beginTransaction();
        try {
            table.insertRows({{3, QStringLiteral("1"), QStringLiteral("first"), 0, 0, QVariant()}, c.bad});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        }
        db->connection().rollback();
        EXPECT_EQ(db->count(QStringLiteral("P"), QStringLiteral("Inc = 3")), 0) << c.name;
    }
    // Two values for six fields are refused with a DataError.
    EXPECT_THROW(table.insertRows({{3, QStringLiteral("1")}}), DataError); // fewer values than fields
}
