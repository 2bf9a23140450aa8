/*
 * Runs one list of dataset operations against a SQL table and an in-memory dataset, and checks the
 * exact order of events together with the dataset's state at each. A case gets a fresh three-row
 * subject with the cursor on the second row and a recorder attached to it. Its setup step runs
 * first, then the log is cleared, because setup raises events of its own, and only then does the
 * operation run and its log get compared. An optional check afterwards looks at cursor, counts and
 * values. Both kinds of dataset share the same expectations, apart from cases marked as unfit for
 * memory.
 */
#include "EventRecorder.h"
#include "DatabaseTest.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Table.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Events = std::vector<std::string>;
using Step = std::function<void(DataSet &)>;

void set(DataSet &d, const char *field, const QVariant &v)
{
    d.fieldByName(QString::fromLatin1(field)).setValue(v);
}

QString name(DataSet &d)
{
    return d.fieldByName(QStringLiteral("Name")).asString();
}

// Relies on remove leaving the cursor on a remaining row, so the loop shortens the dataset by one
// each time until it is empty.
void removeAll(DataSet &d)
{
    d.first();
    while (!d.isEmpty())
        d.remove();
}

// The part after @ is the state the handler sees. The switch to Insert falls between BeforeScroll
// and NewRecord, so an OnNewRecord handler can already set fields of the new row.
const Events insertEvents = {"BeforeInsert@Browse", "BeforeScroll@Browse", "NewRecord@Insert",
                             "AfterInsert@Insert", "AfterScroll@Insert"};
const Events scrollEvents = {"BeforeScroll@Browse", "AfterScroll@Browse"};
// Handlers see Browse throughout, and a single scroll pair covers the move to the neighbouring
// row.
const Events deleteEvents = {"BeforeDelete@Browse", "BeforeScroll@Browse", "AfterDelete@Browse",
                             "AfterScroll@Browse"};

// Lets a case state that an implicit post or cancel completes in full before the requested
// operation's own events begin.
Events join(std::initializer_list<Events> parts)
{
    Events out;
    for (const Events &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct EventCase
{
    const char *name;
    Step setup; // from three rows a, b, c with the cursor on b, in Browse
    Step operation;
    Events expected;
    // May be empty, as may setup; the test loop looks before calling either.
    Step check;
    bool onMemory = true; // a MemDataSet opens empty, so "open with rows" is for tables only
};

// Built once and shared by both parameter runs, which works because the steps capture nothing and
// act only on the dataset passed in.
const std::vector<EventCase> &eventCases()
{
    // A changed pending row is posted before the cursor moves, and an untouched one is cancelled.
    // In "Next posts a changed insert" the rows become a, new, b, c with the cursor on new, so
    // next lands on b. In "Next drops an untouched insert" the cursor first returns to b, so next
    // lands on c. Moves that leave the cursor on the same row expect no events.
    static const std::vector<EventCase> cases = {
        {"Open", [](DataSet &d) { d.close(); }, [](DataSet &d) { d.open(); },
         {"BeforeOpen@Inactive", "AfterOpen@Browse", "AfterScroll@Browse"},
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 1); EXPECT_TRUE(d.bof()); EXPECT_FALSE(d.eof()); },
         false},
        {"Open empty", [](DataSet &d) { removeAll(d); d.close(); }, [](DataSet &d) { d.open(); },
         {"BeforeOpen@Inactive", "AfterOpen@Browse"},
         [](DataSet &d) { EXPECT_TRUE(d.eof() && d.bof()); EXPECT_EQ(d.recNo(), 0); }},
        {"Open when open does nothing", nullptr, [](DataSet &d) { d.open(); }, {}, nullptr},
        {"Close", nullptr, [](DataSet &d) { d.close(); }, {"BeforeClose@Browse", "AfterClose@Inactive"},
         [](DataSet &d) { EXPECT_FALSE(d.isActive()); }},
        {"Close drops a pending edit without posting",
         [](DataSet &d) { d.edit(); set(d, "Name", "x"); }, [](DataSet &d) { d.close(); },
         {"BeforeClose@Edit", "AfterClose@Inactive"}, nullptr},
        {"Edit", nullptr, [](DataSet &d) { d.edit(); }, {"BeforeEdit@Browse", "AfterEdit@Edit"},
         [](DataSet &d) { EXPECT_EQ(d.state(), DataSet::State::Edit); EXPECT_EQ(name(d), "b"); }},
        {"Edit in Edit does nothing", [](DataSet &d) { d.edit(); }, [](DataSet &d) { d.edit(); }, {},
         nullptr},
        {"Edit in Insert does nothing", [](DataSet &d) { d.insert(); }, [](DataSet &d) { d.edit(); },
         {}, [](DataSet &d) { EXPECT_EQ(d.state(), DataSet::State::Insert); }},
        {"Edit on an empty dataset inserts", removeAll, [](DataSet &d) { d.edit(); }, insertEvents,
         [](DataSet &d) {
             EXPECT_EQ(d.state(), DataSet::State::Insert);
             // A pending insert is not a record yet but does take up a row, so rowCount is one
             // higher than recordCount until it is posted or cancelled.
             EXPECT_EQ(d.recordCount(), 0);
             EXPECT_EQ(d.rowCount(), 1);
         }},
        {"Insert goes before the current row", nullptr, [](DataSet &d) { d.insert(); }, insertEvents,
         [](DataSet &d) {
             // recNo counts from 1 and includes the pending row, which has taken the place of b.
             EXPECT_EQ(d.recNo(), 2);
             EXPECT_EQ(d.recordCount(), 3);
             EXPECT_EQ(d.rowCount(), 4);
             EXPECT_TRUE(d.fieldByName(QStringLiteral("Name")).isNull());
             // displayTextAt counts rows from 0: the rows are now a, pending, b, c, so index 2 is
             // b. The lower-case name also shows that field lookup ignores case.
             EXPECT_EQ(d.displayTextAt(2, d.fieldIndex(QStringLiteral("name"))), "b");
         }},
        {"Append goes to the end", nullptr, [](DataSet &d) { d.append(); }, insertEvents,
         [](DataSet &d) {
             // The pending row stands after c, at position 4, although only three records are
             // counted.
             EXPECT_EQ(d.recNo(), 4);
             EXPECT_EQ(d.recordCount(), 3);
             EXPECT_EQ(d.displayTextAt(2, d.fieldIndex(QStringLiteral("Name"))), "c");
         }},
        {"Insert posts a changed row first", [](DataSet &d) { d.edit(); set(d, "Name", "x"); },
         [](DataSet &d) { d.insert(); }, join({{"BeforePost@Edit", "AfterPost@Browse"}, insertEvents}),
         [](DataSet &d) { EXPECT_EQ(d.displayTextAt(2, d.fieldIndex(QStringLiteral("Name"))), "x"); }},
        {"Post in Browse does nothing", nullptr, [](DataSet &d) { d.post(); }, {}, nullptr},
        {"Post of an edit", [](DataSet &d) { d.edit(); set(d, "Name", "x"); },
         [](DataSet &d) { d.post(); }, {"BeforePost@Edit", "AfterPost@Browse"},
         [](DataSet &d) { EXPECT_EQ(name(d), "x"); EXPECT_EQ(d.recNo(), 2); }},
        {"Post of an unchanged edit", [](DataSet &d) { d.edit(); }, [](DataSet &d) { d.post(); },
         {"BeforePost@Edit", "AfterPost@Browse"}, nullptr},
        {"Post of an insert",
         [](DataSet &d) { d.append(); set(d, "Id", 10); set(d, "Name", "d"); },
         [](DataSet &d) { d.post(); }, {"BeforePost@Insert", "AfterPost@Browse"},
         [](DataSet &d) {
             // Posting turns the pending row into a counted record, three plus one, and the cursor
             // stays on it.
             EXPECT_EQ(d.recordCount(), 4);
             EXPECT_EQ(d.recNo(), 4);
             EXPECT_EQ(name(d), "d");
         }},
        {"Cancel of an edit", [](DataSet &d) { d.edit(); set(d, "Name", "x"); },
         [](DataSet &d) { d.cancel(); }, {"BeforeCancel@Edit", "AfterCancel@Browse"},
         [](DataSet &d) { EXPECT_EQ(name(d), "b"); }},
        {"Cancel of an insert returns to the row it stood on",
         [](DataSet &d) { d.insert(); set(d, "Id", 10); }, [](DataSet &d) { d.cancel(); },
         {"BeforeCancel@Insert", "AfterCancel@Browse"},
         [](DataSet &d) {
             // Insert had put the pending row at position 2 and pushed b to 3; cancelling removes
             // it, so b is at 2 again.
             EXPECT_EQ(d.recNo(), 2);
             EXPECT_EQ(name(d), "b");
             EXPECT_EQ(d.rowCount(), 3);
         }},
        {"Cancel of an append returns to the row it stood on", [](DataSet &d) { d.append(); },
         [](DataSet &d) { d.cancel(); }, {"BeforeCancel@Insert", "AfterCancel@Browse"},
         [](DataSet &d) { EXPECT_EQ(name(d), "b"); EXPECT_EQ(d.rowCount(), 3); }},
        {"Cancel in Browse does nothing", nullptr, [](DataSet &d) { d.cancel(); }, {}, nullptr},
        {"Delete moves to the next row", nullptr, [](DataSet &d) { d.remove(); }, deleteEvents,
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); EXPECT_EQ(d.recNo(), 2); EXPECT_EQ(d.recordCount(), 2); }},
        {"Delete of the last row moves to the new last", [](DataSet &d) { d.last(); },
         [](DataSet &d) { d.remove(); }, deleteEvents,
         [](DataSet &d) { EXPECT_EQ(name(d), "b"); EXPECT_EQ(d.recNo(), 2); }},
        {"Delete in Insert is a Cancel", [](DataSet &d) { d.insert(); set(d, "Id", 10); },
         [](DataSet &d) { d.remove(); }, {"BeforeCancel@Insert", "AfterCancel@Browse"},
         [](DataSet &d) { EXPECT_EQ(name(d), "b"); EXPECT_EQ(d.recordCount(), 3); }},
        {"Delete posts a changed row first", [](DataSet &d) { d.edit(); set(d, "Name", "x"); },
         [](DataSet &d) { d.remove(); }, join({{"BeforePost@Edit", "AfterPost@Browse"}, deleteEvents}),
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); }},
        {"Next", nullptr, [](DataSet &d) { d.next(); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); EXPECT_FALSE(d.eof()); }},
        {"Next on the last row", [](DataSet &d) { d.last(); }, [](DataSet &d) { d.next(); }, {},
         [](DataSet &d) { EXPECT_TRUE(d.eof()); EXPECT_EQ(name(d), "c"); }},
        {"Prior", nullptr, [](DataSet &d) { d.prior(); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(name(d), "a"); }},
        {"Prior on the first row", [](DataSet &d) { d.first(); }, [](DataSet &d) { d.prior(); }, {},
         [](DataSet &d) { EXPECT_TRUE(d.bof()); }},
        {"First", nullptr, [](DataSet &d) { d.first(); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 1); EXPECT_TRUE(d.bof()); }},
        {"First on the first row", [](DataSet &d) { d.first(); }, [](DataSet &d) { d.first(); }, {},
         nullptr},
        {"Last", nullptr, [](DataSet &d) { d.last(); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 3); EXPECT_TRUE(d.eof()); }},
        {"MoveBy -1", nullptr, [](DataSet &d) { d.moveBy(-1); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 1); }},
        {"MoveBy 5 stops at the last row", nullptr, [](DataSet &d) { d.moveBy(5); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 3); EXPECT_TRUE(d.eof()); }},
        {"RecNo = 3", nullptr, [](DataSet &d) { d.setRecNo(3); }, scrollEvents,
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); }},
        {"RecNo = 2 on row 2", nullptr, [](DataSet &d) { d.setRecNo(2); }, {}, nullptr},
        {"Locate another row", nullptr,
         [](DataSet &d) { EXPECT_TRUE(d.locate(QStringLiteral("name"), QStringLiteral("a"))); },
         scrollEvents, [](DataSet &d) { EXPECT_EQ(d.recNo(), 1); }},
        {"Locate the current row", nullptr,
         [](DataSet &d) { EXPECT_TRUE(d.locate(QStringLiteral("Name"), QStringLiteral("b"))); }, {},
         nullptr},
        {"Locate a missing key", nullptr,
         [](DataSet &d) { EXPECT_FALSE(d.locate(QStringLiteral("Name"), QStringLiteral("zz"))); }, {},
         [](DataSet &d) { EXPECT_EQ(d.recNo(), 2); }},
        {"Next posts a changed edit", [](DataSet &d) { d.edit(); set(d, "Name", "x"); },
         [](DataSet &d) { d.next(); }, join({{"BeforePost@Edit", "AfterPost@Browse"}, scrollEvents}),
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); }},
        {"Next posts a changed insert",
         [](DataSet &d) { d.insert(); set(d, "Id", 10); set(d, "Name", "new"); },
         [](DataSet &d) { d.next(); }, join({{"BeforePost@Insert", "AfterPost@Browse"}, scrollEvents}),
         [](DataSet &d) { EXPECT_EQ(name(d), "b"); EXPECT_EQ(d.recordCount(), 4); }},
        {"Next drops an untouched insert", [](DataSet &d) { d.insert(); },
         [](DataSet &d) { d.next(); },
         join({{"BeforeCancel@Insert", "AfterCancel@Browse"}, scrollEvents}),
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); EXPECT_EQ(d.recordCount(), 3); }},
        {"Next cancels an untouched edit", [](DataSet &d) { d.edit(); },
         [](DataSet &d) { d.next(); },
         join({{"BeforeCancel@Edit", "AfterCancel@Browse"}, scrollEvents}),
         [](DataSet &d) { EXPECT_EQ(name(d), "c"); }},
        {"Setting a field", [](DataSet &d) { d.edit(); }, [](DataSet &d) { set(d, "Name", "x"); },
         {"FieldChange(name)@Edit"}, [](DataSet &d) { EXPECT_TRUE(d.modified()); }},
        {"Defaults set in OnNewRecord are no change",
         [](DataSet &d) {
             // A value set by this handler must not mark the row as modified, otherwise next would
             // post it and recordCount would become 4. The handler goes away with the dataset at
             // the end of the case.
             d.onNewRecord = [](DataSet &n) { set(n, "Name", "default"); };
             d.insert();
         },
         [](DataSet &d) { d.next(); },
         join({{"BeforeCancel@Insert", "AfterCancel@Browse"}, scrollEvents}),
         [](DataSet &d) { EXPECT_EQ(d.recordCount(), 3); }},
    };
    return cases;
}

/// A fresh dataset of three rows (Id 1..3, Name a..c) with the cursor on the second.
struct Subject
{
    // Declared before ds so that it is destroyed after it, because the table is given a pointer to
    // this database's connection. Null for the in-memory subject.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<DataSet> ds;
};

Subject makeSubject(bool table)
{
    Subject s;
    if (table) {
        s.db = std::make_unique<TestDatabase>(false);
        s.db->exec(QStringLiteral("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, "
                                  "Name VARCHAR(20), Amount NUMERIC(19,4))"));
        // QString::arg fills both %1 places with i, and u'a' + i - 1 gives the letter: for i = 2
        // the values are 2, 'b' and 2.5.
        for (int i = 1; i <= 3; ++i)
            s.db->exec(QStringLiteral("INSERT INTO T (Id, Name, Amount) VALUES (%1, '%2', %1.5)")
                           .arg(i).arg(QChar(u'a' + i - 1)));
        auto t = std::make_unique<Table>();
        // The pointer stays valid when the Subject is returned, since the TestDatabase lives on
        // the heap and only its unique_ptr moves.
        t->setConnection(&s.db->connection());
        t->setTableName(QStringLiteral("T"));
        t->open();
        s.ds = std::move(t);
    } else {
        auto m = std::make_unique<MemDataSet>();
        m->addFieldDef(QStringLiteral("Id"), FieldType::Integer);
        m->addFieldDef(QStringLiteral("Name"), FieldType::String, 20);
        m->addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
        // The field definitions come first because they decide the columns the dataset is created
        // with; rows are appended only after that.
        m->createDataSet();
        for (int i = 1; i <= 3; ++i) {
            m->append();
            set(*m, "Id", i);
            set(*m, "Name", QString(QChar(u'a' + i - 1)));
            set(*m, "Amount", QStringLiteral("%1.5").arg(i));
            m->post();
        }
        s.ds = std::move(m);
    }
    // The middle row has a neighbour on each side, so a step in either direction is a real scroll.
    s.ds->setRecNo(2);
    return s;
}

// The parameter picks the subject: true for a SQL table, false for the in-memory dataset.
class DataSetEventsTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running. The in-memory run needs no database
        // and is not skipped.
        if (GetParam() && !TestDatabase::available())
            GTEST_SKIP() << "TARNWICK_TEST_DB=postgresql but TARNWICK_TEST_PG is not set";
    }
};

} // namespace

TEST_P(DataSetEventsTest, EventsInOrderWithTheStateAtEach)
{
    const bool table = GetParam();
    for (const EventCase &k : eventCases()) {
        if (!table && !k.onMemory)
            continue;
        SCOPED_TRACE(k.name);
        // Made anew for each case, so rows changed or handlers set by one case cannot reach the
        // next.
        Subject s = makeSubject(table);
        DataSet &d = *s.ds;
        // Declared after the subject, so it is destroyed while the dataset still exists.
        EventRecorder recorder(d);
        // Fatal, because the expected lists assume this starting point and later failures would
        // mislead without it.
        ASSERT_EQ(EventRecorder::stateName(d.state()), "Browse");
        ASSERT_EQ(name(d), "b");
        // A nullptr entry becomes an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (k.setup)
            k.setup(d);
        recorder.log.clear();
        k.operation(d);
        // Whole sequences are compared, so an extra, missing or reordered event fails, and an
        // empty list demands that nothing was raised.
        EXPECT_EQ(recorder.log, k.expected);
        if (k.check)
            k.check(d);
    }
}

// The generator turns the flag into a name suffix, so results read as Table or MemDataSet instead
// of an index.
INSTANTIATE_TEST_SUITE_P(DataSets, DataSetEventsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Table" : "MemDataSet"; });
