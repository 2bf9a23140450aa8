#include "EventRecorder.h"

#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Keeps counts and row numbers, so a test can check both that something was heard and that nothing
// was. The insert, remove and move callbacks are left to the base class, and the tests expect an
// insert to show up here as a rise in changed.
class CountingObserver : public DataSetObserver
{
public:
    void dataSetChanged() override { ++changed; }
    void rowChanged(int row) override { rows.push_back(row); }
    void currentChanged(int row) override { currents.push_back(row); }
    void stateChanged() override { ++states; }
    // Zero means that none of the four callbacks ran; a single dataSetChanged and nothing else
    // gives 1.
    int total() const { return changed + int(rows.size()) + int(currents.size()) + states; }
    int changed = 0;
    std::vector<int> rows;
    std::vector<int> currents;
    int states = 0;
};

// Records what a row-following observer hears, in order.
class RowObserver : public DataSetObserver
{
public:
    void dataSetChanged() override { log.push_back("changed"); }
    void rowChanged(int row) override { log.push_back("row " + std::to_string(row)); }
    void rowInserted(int row) override { log.push_back("inserted " + std::to_string(row)); }
    void rowRemoved(int row) override { log.push_back("removed " + std::to_string(row)); }
    // The old index comes first: a row going from index 1 to index 3 is logged as "moved 1 3".
    void rowMoved(int from, int to) override
    {
        log.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
    }
    // Cursor and state callbacks stay out of the log, so the expected lists name row changes
    // alone.
    void currentChanged(int) override {}
    void stateChanged() override {}
    // Hands the log over and leaves an empty one behind, so each comparison sees just what was
    // heard since the previous take().
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

// The amount is text, so a value such as "4.5" reaches the currency field without passing through
// a double.
struct Item { const char *code; int n; const char *amount; };

// Returns a created dataset in Browse, owned by the caller, with one posted row per item in the
// order given. Flag, Small, W and Note are never written and stay null; the locate and conversion
// tests rely on that.
std::unique_ptr<MemDataSet> makeItems(std::initializer_list<Item> items)
{
    auto m = std::make_unique<MemDataSet>();
    m->addFieldDef(QStringLiteral("Code"), FieldType::String, 10);
    m->addFieldDef(QStringLiteral("N"), FieldType::Integer);
    m->addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
    m->addFieldDef(QStringLiteral("Flag"), FieldType::Boolean);
    m->addFieldDef(QStringLiteral("Small"), FieldType::SmallInt);
    m->addFieldDef(QStringLiteral("W"), FieldType::Word);
    m->addFieldDef(QStringLiteral("Note"), FieldType::Memo);
    m->createDataSet();
    for (const Item &i : items) {
        m->append();
        m->fieldByName(QStringLiteral("Code")).setString(QString::fromUtf8(i.code));
        m->fieldByName(QStringLiteral("N")).setInteger(i.n);
        m->fieldByName(QStringLiteral("Amount")).setString(QString::fromLatin1(i.amount));
        m->post();
    }
    // Posting leaves the cursor on the last row added, while the tests count on starting at record
    // 1.
    m->first();
    return m;
}

// Reads by row index instead of moving the cursor, so a test can compare a whole column and still
// check recNo afterwards. The texts come in the current order.
QStringList column(DataSet &d, const char *field)
{
    QStringList out;
    const int f = d.fieldIndex(QString::fromLatin1(field));
    for (int r = 0; r < d.rowCount(); ++r)
        out << d.valueAt(r, f).toString();
    return out;
}

// A dataset whose writes fail as long as failures > 0.
class FailingDataSet : public MemDataSet
{
public:
    int failures = 0;
    int writes = 0;

protected:
    // A post of a new row reaches this hook. The counter drops before the throw, so failures = 2
    // refuses two attempts and lets the third through.
    void writeInsert(Row &) override
    {
        ++writes;
        if (failures > 0) {
            --failures;
            throw DataError(QStringLiteral("refused by storage"));
        }
    }
};

} // namespace

// The cursor is put on row "c" once, before the first order is set. Each later order has to carry
// it along, so recNo changes while the current Code stays "c".
TEST(DataSetTest, OrdersByIndexFieldNamesKeepingTheCursorOnItsRow)
{
    auto m = makeItems({{"b", 10, "2"}, {"a", 9, "10"}, {"c", 100, "-1"}, {"a", 2, "10"}});
    ASSERT_TRUE(m->locate(QStringLiteral("Code"), QStringLiteral("c")));
    // Holds an index string, both columns as they should read in that order, and the one-based
    // place where row "c" ends up.
    struct Case { const char *index; QStringList codes; QStringList ns; int recNoOfC; };
    const Case cases[] = {
        {"N", {"a", "a", "b", "c"}, {"2", "9", "10", "100"}, 4},        // numbers, not text
        {"Amount", {"c", "b", "a", "a"}, {"100", "10", "9", "2"}, 1},   // currency; ties stable
        {"code;N", {"a", "a", "b", "c"}, {"2", "9", "10", "100"}, 4},   // names without case
        {"", {"b", "a", "c", "a"}, {"10", "9", "100", "2"}, 3},         // insertion order
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.index);
        m->setIndexFieldNames(QString::fromLatin1(k.index));
        EXPECT_EQ(column(*m, "Code"), k.codes);
        EXPECT_EQ(column(*m, "N"), k.ns);
        EXPECT_EQ(m->recNo(), k.recNoOfC);
        EXPECT_EQ(m->fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("c"));
    }
    // An unknown field name is refused before the order changes: the empty index of the last case
    // is still in force.
    EXPECT_THROW(m->setIndexFieldNames(QStringLiteral("Nope")), DataError);
    EXPECT_EQ(m->indexFieldNames(), QString());

    // A posted row moves to its ordered place and the cursor follows it.
    m->setIndexFieldNames(QStringLiteral("N"));
    m->first(); // N = 2
    // Changing N from 2 to 50 takes the row from place 1 to place 3, between 10 and 100. The extra
    // parentheses in the check keep the commas of the braced list inside one macro argument.
    m->edit();
    m->fieldByName(QStringLiteral("N")).setInteger(50);
    m->post();
    EXPECT_EQ(column(*m, "N"), (QStringList{"9", "10", "50", "100"}));
    EXPECT_EQ(m->recNo(), 3);
    EXPECT_EQ(m->fieldByName(QStringLiteral("N")).asInteger(), 50);
    // A new row shows where it was inserted until it is posted.
    m->first();
    // With four rows present the new one is record 5, although its key 1 sorts before all others.
    // Only the post moves it, to record 1.
    m->append();
    m->fieldByName(QStringLiteral("N")).setInteger(1);
    EXPECT_EQ(m->recNo(), 5);
    m->post();
    EXPECT_EQ(m->recNo(), 1);
    EXPECT_EQ(column(*m, "N"), (QStringList{"1", "9", "10", "50", "100"}));
}

// Each case searches from record 2, so a failed search can be told from one that jumps to the
// first row. A recNo of 0 in a case stands for "not found".
TEST(DataSetTest, LocateExactPrefixAndCaseInsensitive)
{
    auto m = makeItems({{"Alpha", 1, "1"}, {"alpine", 2, "2"}, {"Beta", 3, "3"}, {"beta2", 5, "4.5"}});
    struct Case { const char *field; QVariant key; int options; int recNo; };
    // Without options the text must match whole and in case. "al" as a partial key passes over
    // "Alpha" and finds "alpine" at 2, while "AL" without case finds "Alpha" at 1. Keys are
    // converted to the field's type: "5" finds the integer 5, "4.50" finds the amount 4.5, and "x"
    // on an integer field is simply not found. Several fields take a list with one value per
    // field, and a null key matches the first null Note.
    const Case cases[] = {
        {"Code", "Beta", DataSet::NoLocateOptions, 3},
        {"Code", "beta", DataSet::NoLocateOptions, 0},
        {"code", "beta", DataSet::CaseInsensitive, 3},
        {"Code", "al", DataSet::PartialKey, 2},
        {"Code", "AL", DataSet::PartialKey | DataSet::CaseInsensitive, 1},
        {"Code", "Bet", DataSet::PartialKey, 3},
        {"Code", "Beta2", DataSet::NoLocateOptions, 0},
        {"N", 5, DataSet::NoLocateOptions, 4},
        {"N", "5", DataSet::NoLocateOptions, 4},
        {"N", "x", DataSet::NoLocateOptions, 0},
        {"Amount", "4.50", DataSet::NoLocateOptions, 4},
        {"Code;N", QVariantList{"alpine", 2}, DataSet::NoLocateOptions, 2},
        {"Code;N", QVariantList{"alpine", 3}, DataSet::NoLocateOptions, 0},
        {"Note", QVariant(), DataSet::NoLocateOptions, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.key.toString().toStdString());
        // Goes back to record 1 first, because an earlier case may have left the cursor on another
        // row.
        m->setRecNo(1);
        m->next(); // start elsewhere than the first row, to see "stays put"
        const bool found = m->locate(QString::fromLatin1(k.field), k.key, k.options);
        EXPECT_EQ(found, k.recNo != 0);
        EXPECT_EQ(m->recNo(), k.recNo != 0 ? k.recNo : 2);
    }
    // In the current order: with the rows ordered by code (case-sensitive), "be" first finds "Beta".
    m->setIndexFieldNames(QStringLiteral("Code"));
    EXPECT_EQ(column(*m, "Code"), (QStringList{"Alpha", "Beta", "alpine", "beta2"}));
    EXPECT_TRUE(m->locate(QStringLiteral("Code"), QStringLiteral("be"),
                          DataSet::PartialKey | DataSet::CaseInsensitive));
    EXPECT_EQ(m->recNo(), 2);
    // An unknown field is an error, unlike a key that matches nothing, which just returns false.
    EXPECT_THROW(m->locate(QStringLiteral("Nope"), 1), DataError);
}

// Disabling nests: two disableControls need two enableControls. Meanwhile the scroll, the edit and
// the append all go unheard by the observer, though their events still fire.
TEST(DataSetTest, DisableControlsSilencesObserversButNotEvents)
{
    auto m = makeItems({{"a", 1, "1"}, {"b", 2, "2"}, {"c", 3, "3"}});
    CountingObserver observer;
    m->addObserver(&observer);
    EventRecorder recorder(*m);
    m->disableControls();
    m->disableControls();
    EXPECT_TRUE(m->controlsDisabled());
    m->next();
    m->edit();
    m->fieldByName(QStringLiteral("Code")).setString(QStringLiteral("x"));
    m->post();
    m->append();
    m->cancel();
    // The first of two enables lowers the nesting but does not end it, so the observer must still
    // have heard nothing.
    m->enableControls();
    EXPECT_EQ(observer.total(), 0);
    EXPECT_FALSE(recorder.log.empty()); // events still fired
    EXPECT_EQ(recorder.log.front(), "BeforeScroll@Browse");
    // The outermost enable makes up for all the missed notifications with a single dataSetChanged,
    // hence a total of exactly 1.
    m->enableControls();
    EXPECT_FALSE(m->controlsDisabled());
    EXPECT_EQ(observer.changed, 1);
    EXPECT_EQ(observer.total(), 1);
    m->enableControls(); // at zero: nothing
    EXPECT_EQ(observer.total(), 1);
    m->removeObserver(&observer);
}

// Follows one edit through the observer: the cursor move gives row index 1, entering Edit and
// leaving it by post give one state change each, and the field write reports the row while it is
// still unposted.
TEST(DataSetTest, ObserversHearRowsCursorAndState)
{
    auto m = makeItems({{"a", 1, "1"}, {"b", 2, "2"}});
    CountingObserver observer;
    m->addObserver(&observer);
    m->next();
    EXPECT_EQ(observer.currents, std::vector<int>{1});
    m->edit();
    EXPECT_EQ(observer.states, 1);
    m->fieldByName(QStringLiteral("Code")).setString(QStringLiteral("x"));
    EXPECT_EQ(observer.rows, std::vector<int>{1});
    m->post();
    EXPECT_EQ(observer.states, 2);
    const int before = observer.changed;
    m->insert();
    EXPECT_GT(observer.changed, before);
    // The observer goes first, so the cancel that clears the pending insert is no longer heard.
    m->removeObserver(&observer);
    m->cancel();
}

// All cases run inside one edit of a single row. That edit must survive every refused value, so
// the loop also shows that a failed conversion neither ends the edit nor touches the field.
TEST(DataSetTest, FieldConversionsAndBadValues)
{
    auto m = makeItems({{"a", 1, "1"}});
    m->edit();
    // A case has either stored, the text the field must give back, or error, a part of the
    // expected message; the other one is null.
    struct Case { const char *field; QVariant in; const char *stored; const char *error; };
    // Numbers and texts are treated differently: the double 4.6 is rounded to 5 in an integer
    // field, but the text "4.5" is refused. The range cases sit outside their types: 3000000000
    // exceeds 2147483647 for an integer, 40000 exceeds 32767 for a small integer, and -1 lies
    // below a word, whose largest value 65535 is accepted.
    const Case cases[] = {
        {"Amount", "12.5", "12.5", nullptr},
        {"Amount", " -0.0001 ", "-0.0001", nullptr},
        {"Amount", 3, "3", nullptr},
        {"Amount", qlonglong(4000000000), "4000000000", nullptr},
        {"Amount", 0.1, "0.1", nullptr},
        {"Amount", QVariant::fromValue(Currency::fromRaw(5)), "0.0005", nullptr},
        {"Amount", "12,5", nullptr, "\"12,5\" is not a valid amount"},
        {"Amount", "1e5", nullptr, "not a valid amount"},
        {"Amount", "abc", nullptr, "not a valid amount"},
        {"Amount", "1.23456", nullptr, "at most four decimal places"},
        {"Amount", "99999999999999999999", nullptr, "beyond the range"},
        {"Amount", "", "", nullptr}, // blank clears the field
        {"N", "42", "42", nullptr},
        {"N", 4.6, "5", nullptr},
        {"N", "4.5", nullptr, "is not an integer"},
        {"N", "abc", nullptr, "is not an integer"},
        {"N", qlonglong(3000000000), nullptr, "out of range"},
        {"Small", 40000, nullptr, "out of range"},
        {"Small", -5, "-5", nullptr},
        {"W", -1, nullptr, "out of range"},
        {"W", 65535, "65535", nullptr},
        {"Flag", true, "true", nullptr},
        {"Flag", 0, "false", nullptr},
        {"Flag", "1", "true", nullptr},
        {"Flag", "maybe", nullptr, "is not a boolean"},
        {"Code", QVariant::fromValue(Currency::fromString(u"12.50")), "12.5", nullptr},
        {"Code", 7, "7", nullptr},
        {"Note", "long text", "long text", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.field) + " <- " + k.in.toString().toStdString());
        Field f = m->fieldByName(QString::fromLatin1(k.field));
        // Each field type used here accepts "1", so this also wipes what the previous case stored.
        // Reading it back through value() gives the converted form, which a refusal must leave in
        // place.
        f.setValue(QStringLiteral("1")); // a known value before
        const QVariant before = f.value();
        try {
            f.setValue(k.in);
            EXPECT_EQ(k.error, nullptr) << "accepted";
            EXPECT_EQ(f.value().toString().toStdString(), k.stored);
        } catch (const DataError &e) {
            ASSERT_NE(k.error, nullptr) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(k.error))) << e.what();
            // The message names the field first, which tells the user which input was refused.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("field ") + f.fieldName()));
            EXPECT_EQ(f.value(), before); // unchanged
            EXPECT_EQ(m->state(), DataSet::State::Edit);
        }
    }
    // Drops every write of the loop at once, so the checks below see the amount 1 from makeItems
    // and the fields that were never set.
    m->cancel();
    Field amount = m->fieldByName(QStringLiteral("AMOUNT"));
    EXPECT_EQ(amount.asCurrency(), Currency::fromInteger(1));
    EXPECT_EQ(amount.asString(), QStringLiteral("1"));
    EXPECT_EQ(amount.asInteger(), 1);
    // A null field still reads through the typed getters: a boolean gives false and a memo gives
    // empty text. Callers that care about the difference must ask isNull().
    EXPECT_TRUE(m->fieldByName(QStringLiteral("flag")).isNull());
    EXPECT_FALSE(m->fieldByName(QStringLiteral("flag")).asBoolean());
    EXPECT_EQ(m->fieldByName(QStringLiteral("Note")).asString(), QString());
}

// In Browse a field write is refused and the value stays as it was. An edit or insert has to be
// started first.
TEST(DataSetTest, WritingOutsideEditOrInsertThrows)
{
    auto m = makeItems({{"a", 1, "1234.5"}});
    try {
        m->fieldByName(QStringLiteral("Code")).setString(QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("dataset not in edit or insert mode"));
    }
    EXPECT_EQ(m->fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("a"));
    // displayText is the formatted form, with a thousands separator and two decimals; asString on
    // the same kind of field gives the plain number.
    EXPECT_EQ(m->fieldByName(QStringLiteral("Amount")).displayText(), QStringLiteral("1,234.50"));
    // Once closed, editing and moving throw, but recordCount answers 0, so it can be asked in any
    // state shown here.
    m->close();
    EXPECT_THROW(m->edit(), DataError);
    EXPECT_THROW(m->next(), DataError);
    EXPECT_EQ(m->recordCount(), 0);
}

// Reading any row by index must neither move the cursor nor raise events, so a grid can paint
// while the user's row stays current.
TEST(DataSetTest, PaintingReadsRowsWithoutScrolling)
{
    auto m = makeItems({{"a", 1, "1"}, {"b", 2, "1234.5"}, {"c", 3, "3"}});
    EventRecorder recorder(*m);
    const int amount = m->fieldIndex(QStringLiteral("amount"));
    EXPECT_EQ(m->displayTextAt(1, amount), QStringLiteral("1,234.50"));
    EXPECT_EQ(m->valueAt(2, m->fieldIndex(QStringLiteral("Code"))).toString(), QStringLiteral("c"));
    // Index 7 is past the three rows: the answer is an invalid variant, not an exception.
    EXPECT_FALSE(m->valueAt(7, amount).isValid());
    EXPECT_EQ(m->currentRow(), 0);
    EXPECT_TRUE(recorder.log.empty());
}

// An observer that tracks single rows can keep its own copy in step from these messages, provided
// that it applies them in order. The rows start as b, d, f, ordered by Code.
TEST(DataSetTest, ObserversFollowOneRowAtATimeAndAllRowsOnlyWhenAllChange)
{
    using Log = std::vector<std::string>;
    auto m = makeItems({{"b", 1, "1"}, {"d", 2, "2"}, {"f", 3, "3"}});
    m->setIndexFieldNames(QStringLiteral("Code"));
    RowObserver observer;
    m->addObserver(&observer);
    const auto code = [&m](const char *text) {
        m->fieldByName(QStringLiteral("Code")).setString(QString::fromLatin1(text));
    };

    // Record 2 is index 1, and the insert opens the new row there, before "d".
    m->setRecNo(2);
    m->insert();
    EXPECT_EQ(observer.take(), Log{"inserted 1"});
    code("z");
    // While pending, the rows are b, z, d, f. The post writes the row at index 1, moves it to its
    // ordered place 3, and the last message then uses the new index.
    m->post(); // sorts to the end
    EXPECT_EQ(observer.take(), (Log{"row 1", "moved 1 3", "row 3"}));
    // Four rows are present, so the appended one gets index 4, and the cancel takes the same index
    // away again.
    m->append();
    m->cancel();
    EXPECT_EQ(observer.take(), (Log{"inserted 4", "removed 4"}));
    m->first();
    // One "row 0" comes from the field write and one from the post. "c" still sorts before "d", so
    // there is no move.
    m->edit();
    code("c"); // stays where it is
    m->post();
    EXPECT_EQ(observer.take(), (Log{"row 0", "row 0"}));
    // "x" would sort behind "d", but order is applied at the post. The cancel therefore reports
    // just the restored row, with no move.
    m->edit();
    code("x");
    m->cancel();
    EXPECT_EQ(observer.take(), (Log{"row 0", "row 0"}));
    m->setRecNo(2);
    m->remove();
    EXPECT_EQ(observer.take(), Log{"removed 1"});
    // A new order, a new read and enabled controls change every row at once.
    m->setIndexFieldNames(QString());
    // The append and its post are silent here. Of the two "changed" entries, one belongs to the
    // new order above and the other to enableControls.
    m->disableControls();
    m->append();
    code("q");
    m->post();
    m->enableControls();
    EXPECT_EQ(observer.take(), (Log{"changed", "changed"}));
    m->close();
    EXPECT_EQ(observer.take(), Log{"changed"});
    m->removeObserver(&observer);
}

// The expected list is sorted by QString::compare itself, so the test fixes the rule rather than
// one hand-written order. U+20000 starts with the UTF-16 unit D840, below FF0E, while in UTF-8 its
// first byte F0 is above EF; sorting by bytes would swap the two.
TEST(DataSetTest, TextsSortAsQStringCompareDoesWhateverTheirCharacters)
{
    // ASCII, Chinese, a full-width dot (U+FF0E) and a character beyond U+FFFF, whose UTF-16
    // order differs from the order of their UTF-8 bytes.
    const QStringList texts = {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("ab"),
                               QStringLiteral("a"), QStringLiteral("一般"), QStringLiteral("\uFF0E"),
                               QString::fromUcs4(U"\U00020000"), QStringLiteral(""), QStringLiteral("一")};
    MemDataSet m;
    m.addFieldDef(QStringLiteral("T"), FieldType::String, 10);
    m.createDataSet();
    for (const QString &t : texts) {
        m.append();
        m.field(0).setString(t);
        m.post();
    }
    // The order is set after all rows are posted, so this sorts existing rows instead of placing
    // them one by one.
    m.setIndexFieldNames(QStringLiteral("T"));
    QStringList expected = texts;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    QStringList sorted;
    for (int r = 0; r < m.rowCount(); ++r)
        sorted << m.valueAt(r, 0).toString();
    EXPECT_EQ(sorted, expected);
}

// An empty text is a value, not a null, in a string field, whereas a blank written to a currency
// field clears it.
TEST(DataSetTest, EmptyTextWrittenAgainInAColumnOfOnlyEmptyTexts)
{
    // The column's text store is still empty, so it has no bytes to compare against; a
    // cancelled edit writes the same empty text back (once caught by the sanitizer build).
    MemDataSet m;
    m.addFieldDef(QStringLiteral("T"), FieldType::String, 10);
    m.createDataSet();
    m.append();
    m.field(0).setString(QString());
    m.field(0).setString(QStringLiteral(""));
    m.post();
    m.edit();
    m.field(0).setString(QStringLiteral(""));
    m.cancel();
    // Writes real text and then cancels, so the empty value has to be restored over a longer one.
    m.edit();
    m.field(0).setString(QStringLiteral("x"));
    m.cancel();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_FALSE(m.valueAt(0, 0).isNull());
    EXPECT_EQ(m.valueAt(0, 0).toString(), QString());
}

// Emptying drops the rows but keeps the dataset open, and it ends a running edit without any
// cancel events.
TEST(DataSetTest, EmptyDataSetAndCreateDataSet)
{
    auto m = makeItems({{"a", 1, "1"}, {"b", 2, "2"}});
    CountingObserver observer;
    m->addObserver(&observer);
    EventRecorder recorder(*m);
    m->edit();
    // Removes the events raised by edit(), so anything in the log afterwards would come from
    // emptyDataSet().
    recorder.log.clear();
    m->emptyDataSet();
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_TRUE(m->isActive());
    EXPECT_EQ(m->state(), DataSet::State::Browse);
    EXPECT_EQ(m->recordCount(), 0);
    EXPECT_TRUE(m->eof());
    EXPECT_EQ(observer.changed, 1);
    m->removeObserver(&observer);
    // A dataset without field definitions cannot be created, and one that was never created cannot
    // be emptied.
    MemDataSet none;
    EXPECT_THROW(none.createDataSet(), DataError);
    EXPECT_THROW(none.emptyDataSet(), DataError);
}

// A handler refuses by throwing. The call it interrupts must then leave the dataset as it found
// it, with the same row, state and row count.
TEST(DataSetTest, RefusalsInHandlersLeaveTheRowAlone)
{
    auto m = makeItems({{"a", 1, "1"}, {"b", 2, "2"}});
    m->beforePost = [](DataSet &) { throw DataError(QStringLiteral("not now")); };
    m->edit();
    m->fieldByName(QStringLiteral("Code")).setString(QStringLiteral("x"));
    EXPECT_THROW(m->post(), DataError);
    EXPECT_EQ(m->state(), DataSet::State::Edit);
    // Moving away from an edited row posts it first, so the same handler refuses again and the
    // cursor stays.
    EXPECT_THROW(m->next(), DataError); // the implicit post fails: no move
    EXPECT_EQ(m->recNo(), 1);
    // Cancel does not run beforePost, so it is the way out of an edit that cannot be posted.
    m->cancel();
    m->beforePost = nullptr;

    // By the time this handler runs the insert is under way. The append has to be undone
    // completely: back to Browse, two rows, and the cursor on record 1.
    m->onNewRecord = [](DataSet &) { throw DataError(QStringLiteral("no new rows")); };
    EXPECT_THROW(m->append(), DataError);
    EXPECT_EQ(m->state(), DataSet::State::Browse);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->recNo(), 1);
}

// The four parts build on each other: the row refused in the first is the one posted by the retry,
// and the row left in Insert by the plain abort is the one cancelled in the last.
TEST(DataSetTest, PostErrorActions)
{
    FailingDataSet d;
    d.addFieldDef(QStringLiteral("Code"), FieldType::String, 10);
    d.createDataSet();
    EventRecorder recorder(d);

    // Fail (the default): the error propagates and the row stays in Insert.
    d.append();
    d.fieldByName(QStringLiteral("Code")).setString(QStringLiteral("a"));
    d.failures = 1;
    recorder.log.clear();
    EXPECT_THROW(d.post(), DataError);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"BeforePost@Insert", "PostError@Insert"}));
    EXPECT_EQ(d.state(), DataSet::State::Insert);

    // Retry: tried again, and posted.
    d.failures = 2;
    int retries = 0;
    recorder.postError = [&](DataSet &, DataSet::PostErrorAction &a) {
        ++retries;
        a = DataSet::PostErrorAction::Retry;
    };
    recorder.log.clear();
    d.post();
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"BeforePost@Insert", "PostError@Insert",
                                                      "PostError@Insert", "AfterPost@Browse"}));
    EXPECT_EQ(d.recordCount(), 1);

    // Abort without a cancel: a silent abort, the row stays in Insert.
    d.append();
    d.fieldByName(QStringLiteral("Code")).setString(QStringLiteral("b"));
    d.failures = 1;
    // Abort raises SilentAbort in place of the storage error, so a caller can stop without showing
    // a message the handler has already dealt with.
    recorder.postError = [](DataSet &, DataSet::PostErrorAction &a) { a = DataSet::PostErrorAction::Abort; };
    EXPECT_THROW(d.post(), SilentAbort);
    EXPECT_EQ(d.state(), DataSet::State::Insert);

    // Abort with a cancel: the row is gone, state Browse.
    d.failures = 1;
    // The handler cancels from inside the failing post, so both cancel events fall between
    // PostError and the exception. The one record left is the row posted by the retry.
    recorder.postError = [](DataSet &ds, DataSet::PostErrorAction &a) {
        ds.cancel();
        a = DataSet::PostErrorAction::Abort;
    };
    recorder.log.clear();
    EXPECT_THROW(d.post(), SilentAbort);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"BeforePost@Insert", "PostError@Insert",
                                                      "BeforeCancel@Insert", "AfterCancel@Browse"}));
    EXPECT_EQ(d.state(), DataSet::State::Browse);
    EXPECT_EQ(d.recordCount(), 1);
    EXPECT_STREQ(SilentAbort().what(), "silent abort");
}

// Places 20000 rows in a scattered order into an indexed dataset, then walks them by cursor to
// check order and total.
TEST(DataSetTest, ManyRowsWithAnOrderStayOrdered)
{
    MemDataSet m;
    m.addFieldDef(QStringLiteral("K"), FieldType::Integer);
    m.addFieldDef(QStringLiteral("V"), FieldType::Currency);
    m.createDataSet();
    m.setIndexFieldNames(QStringLiteral("K"));
    Currency total;
    const int n = 20000;
    m.disableControls();
    for (int i = 0; i < n; ++i) {
        m.append();
        // 7919 shares no factor with 20000, so the keys are the numbers 0 to 19999, each once: 0,
        // 7919, 15838, 3757 and so on. That is why the check below can demand strictly rising
        // keys. The largest product, 158372081, fits an int.
        m.fieldByName(QStringLiteral("K")).setInteger((i * 7919) % n);
        m.fieldByName(QStringLiteral("V")).setString(QStringLiteral("0.1"));
        m.post();
        total += Currency::fromString(u"0.1");
    }
    m.enableControls();
    ASSERT_EQ(m.recordCount(), n);
    Currency sum;
    // Starts below the smallest key, 0, so the first row passes the same comparison as the rest.
    qint64 previous = -1;
    bool ordered = true;
    for (m.first(); !m.eof(); m.next()) {
        const qint64 k = m.fieldByName(QStringLiteral("K")).asInteger();
        ordered = ordered && k > previous;
        previous = k;
        sum += m.fieldByName(QStringLiteral("V")).asCurrency();
    }
    EXPECT_TRUE(ordered);
    // 20000 times 0.1 is exactly 2000 in Currency; adding 0.1 as a double would drift.
    EXPECT_EQ(sum, Currency::fromInteger(2000));
    EXPECT_EQ(sum, total);
}

TEST(DataSetTest, FieldsAreFoundByNameWithoutRegardToCase)
{
    MemDataSet m;
    const auto define = [&m](const QStringList &names) {
        m.close();
        m.clearFieldDefs();
        for (const QString &name : names)
            m.addFieldDef(name, FieldType::String, 10);
        m.createDataSet();
    };
    define({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Ori_1")});
    const std::vector<std::pair<QString, int>> ascii = {
        {QStringLiteral("Code"), 0}, {QStringLiteral("CODE"), 0}, {QStringLiteral("code"), 0},
        {QStringLiteral("cOdE"), 0}, {QStringLiteral("ori_1"), 2}, {QStringLiteral("ORI_1"), 2},
        {QStringLiteral("Ori_2"), -1}, {QString(), -1}, {QStringLiteral("Cod"), -1}};
    for (const auto &[name, index] : ascii)
        EXPECT_EQ(m.fieldIndex(name), index) << qPrintable(name);

    // Other fields after a reopen: nothing of the first ones is found.
    define({QStringLiteral("Amount"), QStringLiteral("Code")});
    EXPECT_EQ(m.fieldIndex(QStringLiteral("code")), 1);
    EXPECT_EQ(m.fieldIndex(QStringLiteral("Ori_1")), -1);

    // Names beyond ASCII compare as QString does without regard to case.
    define({QStringLiteral("Amount"), QStringLiteral("Ärger")});
    EXPECT_EQ(m.fieldIndex(QStringLiteral("ärger")), 1);
    EXPECT_EQ(m.fieldIndex(QStringLiteral("ÄRGER")), 1);
    EXPECT_EQ(m.fieldIndex(QStringLiteral("AMOUNT")), 0);
    m.close();
    EXPECT_EQ(m.fieldIndex(QStringLiteral("Amount")), -1);
}

namespace {
// Keeps what each update handed to storage.
class RecordingDataSet : public MemDataSet
{
public:
    std::vector<std::pair<Row, Row>> updates;

protected:
    void writeUpdate(const Row &old, Row &row) override { updates.emplace_back(old, row); }
};
} // namespace

TEST(DataSetTest, AnEditHandsTheRowAsReadToStorageAndACancelRestoresIt)
{
    RecordingDataSet m;
    m.addFieldDef(QStringLiteral("Code"), FieldType::String, 10);
    m.addFieldDef(QStringLiteral("N"), FieldType::Integer);
    m.addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
    m.createDataSet();
    for (const char *code : {"a", "b"}) {
        m.append();
        m.fieldByName(QStringLiteral("Code")).setString(QString::fromLatin1(code));
        m.fieldByName(QStringLiteral("N")).setInteger(1);
        m.fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("2.5"));
        m.post();
    }
    const auto values = [&m] {
        return QStringList{m.fieldByName(QStringLiteral("Code")).asString(), m.fieldByName(QStringLiteral("N")).asString(),
                           m.fieldByName(QStringLiteral("Amount")).asString()};
    };

    // A field set twice and a field set to null: the cancel brings back the first values.
    m.first();
    m.edit();
    m.fieldByName(QStringLiteral("Code")).setString(QStringLiteral("x"));
    m.fieldByName(QStringLiteral("Code")).setString(QStringLiteral("y"));
    m.fieldByName(QStringLiteral("Amount")).clear();
    m.cancel();
    EXPECT_EQ(values(), (QStringList{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2.5")}));

    // Storage is told the whole row as read, whatever was set since.
    m.edit();
    m.fieldByName(QStringLiteral("N")).setInteger(7);
    m.fieldByName(QStringLiteral("N")).setInteger(8);
    m.post();
    m.next();
    m.edit();
    m.fieldByName(QStringLiteral("Amount")).setString(QStringLiteral("3"));
    m.post();
    ASSERT_EQ(m.updates.size(), 2u);
    const auto text = [](const DataSet::Row &row) {
        QStringList out;
        for (const QVariant &v : row)
            out << (v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString() : v.toString());
        return out;
    };
    EXPECT_EQ(text(m.updates[0].first), (QStringList{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2.5")}));
    EXPECT_EQ(text(m.updates[0].second), (QStringList{QStringLiteral("a"), QStringLiteral("8"), QStringLiteral("2.5")}));
    // The second edit starts from its own row, not from what the first one kept.
    EXPECT_EQ(text(m.updates[1].first), (QStringList{QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("2.5")}));
    EXPECT_EQ(text(m.updates[1].second), (QStringList{QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("3")}));
}
