// Fuzzed input, from a fixed seed, typed (or pasted) into the real windows: codes and names
// with quotes, %, _, \, control characters and 10,000-character texts, amounts with commas,
// exponents and 30 digits, settings that hold SQL. No statement changes meaning, every
// refused entry says why, and nothing stored is altered but what was typed.

#include "tests/reliability/EntryPicker.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/Figures.h"
#include "tests/support/GridDriver.h"

#include "codes/BudgetDepts.h"
#include "codes/OrganiseOpens.h"
#include "codes/Organises.h"
#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QRegularExpression>

#include <mutex>
#include <random>

namespace {

// Every fuzzed text begins with this mark: found in a statement outside a quoted literal,
// the text has escaped its literal and changed what the statement does.
const QString Mark = QStringLiteral("ZQX");

// The statements sent while it lives.
class StatementTexts
{
public:
    // The observer holds a pointer to this object, which therefore has to stay in place while it
    // is installed; the mutex member already rules out copying and moving.
    StatementTexts()
    {
        // The list of values is left unnamed and unused: just the statement's text is recorded, so
        // a typed text passed as a value does not appear here.
        Connection::setStatementObserver([this](const QString &text, const QVariantList &) {
            std::lock_guard lock(m_mutex);
            m_texts << text;
        });
    }
    // Removes the observer before the members are destroyed; a later statement would otherwise
    // write into a dead list.
    ~StatementTexts() { Connection::setStatementObserver({}); }
    // Hands over the collected texts and leaves the list empty, so a statement is checked once and
    // under the case that sent it.
    QStringList take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_texts, {});
    }

private:
    // Held both by the observer and by take(), so that a statement sent from another thread cannot
    // change the list while it is being handed over.
    std::mutex m_mutex;
    QStringList m_texts;
};

// Why a statement was changed by typed text: the mark outside a literal, or a typed
// LIKE pattern without an escape clause (its % and _ would match what they stand for).
QString changedMeaning(const QString &statement)
{
    // Collects the statement without the contents of its literals but with their quotes: Id =
    // 'ZQX' becomes Id = '' and passes, while Id = ZQX keeps the mark and is reported.
    QString outside;
    bool quoted = false;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == u'\'') {
            quoted = !quoted; // '' inside a literal toggles twice
            outside += QLatin1Char('\'');
        } else if (!quoted) {
            outside += c;
        }
    }
    if (outside.contains(Mark))
        return QStringLiteral("typed text outside its literal");
    // Matches a mark in the literal right after LIKE, with other characters allowed before it, as
    // in LIKE '%ZQX%'. The word ESCAPE anywhere in the statement, in upper or lower case, is
    // accepted as the escape clause.
    static const QRegularExpression like(QStringLiteral("LIKE\\s*'[^']*") + Mark, QRegularExpression::CaseInsensitiveOption);
    if (like.match(statement).hasMatch() && !statement.contains(QLatin1String("ESCAPE"), Qt::CaseInsensitive))
        return QStringLiteral("typed text as a LIKE pattern without an escape");
    // An empty text means nothing was found; checkStatements() relies on that.
    return QString();
}

// Makes the typed texts and amounts. All draws come from one generator, so the sequence depends on
// the seed and on the order of the calls, including direct calls of below() in the tests.
class Fuzz
{
public:
    explicit Fuzz(unsigned seed) : m_random(seed) {}
    // Gives 0 to n - 1, both included, so below(3) is 0, 1 or 2. n must be at least 1, since the
    // distribution needs a range that is not reversed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    /// A code or a name: the mark, then pieces that quote, escape, match or control.
    QString text()
    {
        // The pieces are picked by position, so inserting or reordering them changes the texts
        // that a seed gives.
        static const QStringList pieces = {
            QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"),
            QStringLiteral("\\'"), QStringLiteral("\""), QStringLiteral(";"), QStringLiteral("--"), QStringLiteral("/*"),
            QStringLiteral(" OR 1=1"), QStringLiteral("'); DELETE FROM CFB_DEPT; --"), QStringLiteral("' OR Inc = 1 --"),
            QStringLiteral("教育"), QStringLiteral("\U00020000"), QStringLiteral("\x01"), QStringLiteral("\x1f"),
            QStringLiteral("\x7f"), QStringLiteral("\u200b"), QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("9"),
            QStringLiteral("."), QStringLiteral(":Inc"), QStringLiteral("?"), QStringLiteral("$1")};
        QString t = Mark;
        // About one text in forty is a long one. The pieces differ in length, so the loop can
        // overshoot; the cut brings the text to exactly 10000 UTF-16 units, mark included.
        if (below(40) == 0) {
            while (t.size() < 10000)
                t += pieces.at(below(int(pieces.size())));
            return t.left(10000);
        }
        // The count is drawn once, at the start of the loop: one to six pieces follow the mark.
        for (int count = 1 + below(6); count > 0; --count)
            t += pieces.at(below(int(pieces.size())));
        return t;
    }

    /// An amount as an operator might type it.
    QString amount()
    {
        // Drawn before the form is chosen, so even the forms that do not use the digits take this
        // draw from the generator.
        const QString digits = QString::number(1 + below(999999));
        switch (below(12)) {
        case 0: return digits;
        // Padding keeps the leading zeros of the fraction: 7 becomes "0007", so 512 gives
        // "512.0007" with the full four places.
        case 1: return digits + QStringLiteral(".") + QString::number(below(10000)).rightJustified(4, QLatin1Char('0'));
        case 2: return QStringLiteral("-") + digits + QStringLiteral(".5");
        // Makes a group of exactly three digits after the comma: 5 becomes "005" and gives
        // "1,005.25", 123456 is cut to "123" and gives "1,123.25".
        case 3: return QStringLiteral("1,") + digits.rightJustified(3, QLatin1Char('0')).left(3) + QStringLiteral(".25");
        // The exponent runs from -5 to 14.
        case 4: return digits + QStringLiteral("e") + QString::number(below(20) - 5);
        case 5: return QString(30, QLatin1Char('9'));
        case 6: return QStringLiteral("123456789012345678901234567890.12");
        case 7: return digits + QStringLiteral(".123456");
        case 8: return Mark + QStringLiteral("' OR 1=1 --");
        case 9: return QStringLiteral("１２３");
        case 10: return QStringLiteral(" ") + digits + QStringLiteral(" ");
        default: return QStringLiteral("0.0001");
        }
    }

private:
    std::mt19937 m_random;
};

// Whether a text is read as an amount without doubt: digits, a point and up to four places.
bool plainAmount(const QString &text)
{
    // Spaces around the number are trimmed first, so " 512 " is plain. "1,005.25", "5e3" and
    // "512.123456" are not, and neither are full-width digits, since \d matches ASCII digits
    // unless Unicode properties are asked for.
    static const QRegularExpression plain(QStringLiteral("^-?\\d{1,14}(\\.\\d{1,4})?$"));
    return plain.match(text.trimmed()).hasMatch();
}

// Types a text into the current cell as the operator does; what a keyboard cannot type
// (control characters) is pasted from the clipboard, as from another program.
void typeText(GridDriver &grid, const QString &text)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Length decides as well: a text of 200 characters or more is pasted even if it holds no
    // control character. An empty text goes to grid.type.
    if (!text.contains(control) && text.size() < 200) {
        grid.type(text);
        return;
    }
    // The first character is typed and the rest pasted behind it: "ZQX\x01" types Z and pastes
    // "QX\x01". The text must therefore begin with a character that can be typed, as the fuzzed
    // ones do with their mark.
    grid.type(text.left(1)); // opens the cell's editor
    QGuiApplication::clipboard()->setText(text.mid(1));
    grid.key(Qt::Key_V, Qt::ControlModifier);
}

// What a cell keeps of a text: its editor takes no more characters than the column holds,
// as the operator sees while typing or pasting.
QString kept(const QString &text, int columnSize)
{
    // A character of two UTF-16 units that does not fit whole is left out whole.
    return text.size() > columnSize && text.at(columnSize - 1).isHighSurrogate() ? text.left(columnSize - 1)
                                                                                  : text.left(columnSize);
}

// The fixture shared by the tests below. A loop counts a case, types, compares and calls
// checkStatements(); deviations are gathered by fail(), so one bad case does not end the run. They
// fail the test in report(), which therefore has to come last.
class FuzzedInput : public ReportFixture
{
protected:
    // Listens from the construction of the fixture, so the first checkStatements() also gets the
    // statements sent before the first case.
    StatementTexts statements;
    QStringList failures;
    // Raised at the start of a case, so the numbers in the failure texts count from 1.
    int cases = 0;

    // The data is set up a second time with host.inc at 2, which gives the tests rows of another
    // unit to watch. host.inc must end at 1, the unit their conditions name.
    void SetUp() override
    {
        referenceData();
        budgets();
        host.inc = 2;
        referenceData();
        budgets();
        host.inc = 1;
        exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = '001'"));
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"));
    }

    // The text is inserted last, so a "%1" in something typed is not taken for a placeholder. The
    // cut to 300 keeps a 10000-character text from flooding the output.
    void fail(const QString &what) { failures << QStringLiteral("case %1: %2").arg(cases).arg(what.left(300)); }

    /// Checks the statements of the last case.
    void checkStatements()
    {
        for (const QString &s : statements.take()) {
            const QString why = changedMeaning(s);
            if (!why.isEmpty())
                fail(why + QStringLiteral(": ") + s);
        }
    }

    /// Whether the operator was told something since \a messages and \a status.
    bool told(qsizetype messages, qsizetype status) const
    {
        // Starts at the counts noted before the case, so older messages do not count. Blank ones
        // do not count either: a message without text explains nothing.
        for (qsizetype i = messages; i < host.messages.size(); ++i)
            if (!host.messages[i].text.trimmed().isEmpty())
                return true;
        for (qsizetype i = status; i < host.statusTexts.size(); ++i)
            if (!host.statusTexts[i].trimmed().isEmpty())
                return true;
        return false;
    }

    // Reads the matching rows as texts, with the cells in table order and joined by "|", for
    // comparison before and after. The condition goes into the SQL as it stands, so callers build
    // it from their own values and not from fuzzed text.
    QStringList rows(const QString &table, const QString &where)
    {
        QStringList list;
        Query query;
        query.setConnection(&host.connection());
        query.addSql(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where));
        query.open();
        for (query.first(); !query.eof(); query.next()) {
            QStringList cells;
            for (int i = 0; i < query.fieldCount(); ++i)
                cells << query.field(i).asString();
            list << cells.join(QLatin1Char('|'));
        }
        // The query has no ORDER BY; sorting makes two snapshots equal when the rows are the same
        // but come back in another order.
        list.sort();
        return list;
    }

    void report(const char *window)
    {
        // The figures are printed before the check, so they appear for a failing run too. The
        // check shows at most the first 20 failures.
        printFigure(std::string("fuzzed cases tried, ") + window, cases);
        printFigure(std::string("fuzzed cases failed, ") + window, failures.size());
        EXPECT_TRUE(failures.isEmpty()) << failures.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    }
};

// Appends a department in each case and types its three fields. Afterwards the row is either
// stored as typed, cut to the column sizes, or the operator was told something.
TEST_F(FuzzedInput, CodesAndNamesTypedIntoTheDepartmentEditor)
{
    Fuzz fuzz(17);
    std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
    form->show();
    form->OpenClick();
    GridDriver grid(form->DeptGrid);
    const int total = reliabilityCount(60, 1500);
    for (int n = 0; n < total; ++n) {
        ++cases;
        // Leaves out the rows this test may add, unit 1 from Id 100 on. It is taken anew in each
        // case, so a stray change is reported once and not again by the cases that follow.
        const QStringList others = rows(QStringLiteral("CFB_DEPT"), QStringLiteral("NOT (Inc = 1 AND Id >= 100)"));
        // One Id in three is a fuzzed text. The others are 100 + n, which differ from case to case
        // and stay in the range left out of the snapshot.
        const QString id = fuzz.below(3) == 0 ? fuzz.text() : QString::number(100 + n);
        const QString caption = fuzz.text();
        const QString operators = fuzz.below(2) ? fuzz.text() : QStringLiteral("001");
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        form->AppendClick();
        for (const auto &[field, text] : {std::pair{QStringLiteral("Id"), id}, std::pair{QStringLiteral("Caption"), caption},
                                          std::pair{QStringLiteral("Operators"), operators}}) {
            grid.selectField(field);
            typeText(grid, text);
            grid.key(Qt::Key_Tab);
        }
        form->SaveClick();
        // Noted right after the save: a row that is still being edited was not stored, and is
        // cancelled below once the checks have read the database.
        const bool pending = form->ADOTable1->state() != DataSet::State::Browse;
        // A fuzzed Id is not looked up, since it would stand unquoted in this condition. It counts
        // as not stored, so the case must have produced a message.
        const QStringList stored = id.startsWith(Mark) ? QStringList()
                                   : rows(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1 AND Id = %1").arg(id));
        if (!stored.isEmpty()) {
            // The expected text follows the column order of SELECT *: unit, Id, Caption cut to 64
            // and Operators cut to 250.
            if (stored.value(0) != QStringLiteral("1|%1|%2|%3").arg(id, kept(caption, 64), kept(operators, 250)))
                fail(QStringLiteral("stored otherwise than typed: %1 typed as %2|%3|%4").arg(stored.value(0), id, caption, operators));
        } else if (!told(messages, status)) {
            fail(QStringLiteral("refused without a word: ") + id + QLatin1Char(' ') + caption);
        }
        // Brings the table back to browsing, so that the next AppendClick does not meet the
        // refused row.
        if (pending)
            form->CancelClick();
        if (rows(QStringLiteral("CFB_DEPT"), QStringLiteral("NOT (Inc = 1 AND Id >= 100)")) != others)
            fail(QStringLiteral("another row changed"));
        checkStatements();
    }
    report("department editor");
}

// Found by the fuzzing: a paste cut at the column's length in the middle of a character of
// two UTF-16 units stored half a character.
TEST_F(FuzzedInput, APasteCutAtTheColumnsLengthKeepsWholeCharacters)
{
    std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
    form->show();
    form->OpenClick();
    GridDriver grid(form->DeptGrid);
    form->AppendClick();
    grid.enter(QStringLiteral("Id"), QStringLiteral("77"));
    grid.selectField(QStringLiteral("Caption"));
    // The 63 letters leave one unit of the 64, but the next character needs two, so it has to be
    // dropped whole and 63 letters remain. The control character at the end makes typeText()
    // paste, as 66 units alone would be typed.
    const QString pasted = QString(63, QLatin1Char('A')) + QStringLiteral("\U00020000\x01");
    typeText(grid, pasted);
    grid.key(Qt::Key_Tab);
    form->SaveClick();
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Inc = 1 AND Id = 77")), QString(63, QLatin1Char('A')));
}

// Renames existing organisations in the grid, one in each case, and checks that the new name is
// stored cut to 64 characters or that something was said.
TEST_F(FuzzedInput, NamesTypedIntoTheOrganisationEditor)
{
    Fuzz fuzz(18);
    std::unique_ptr<TOrganise> form(CreateUserForm<TOrganise>(nullptr));
    form->show();
    form->OpenClick();
    // The loop picks its rows from ItemGrid, so the node is selected before the grid is used.
    form->ItemTree->setSelected(form->RootNode);
    GridDriver grid(form->ItemGrid);
    const int total = reliabilityCount(40, 600);
    // Unit 2 is compared once, after the loop; the other organisations of unit 1 are compared in
    // each case.
    const QStringList otherUnit = rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 2"));
    for (int n = 0; n < total; ++n) {
        ++cases;
        const int row = fuzz.below(form->ItemGrid->rowCount());
        // The Id comes from the grid and is not fuzzed, so it can be put between quotes in the
        // conditions below.
        const QString id = grid.text(row, QStringLiteral("Id"));
        const QStringList before = rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id <> '%1'").arg(id));
        const QString name = fuzz.text();
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        grid.select(row, QStringLiteral("Name"));
        typeText(grid, name);
        grid.key(Qt::Key_Tab);
        form->SaveClick();
        const QString stored = host.db().scalar(QStringLiteral("SELECT Name FROM CFB_ORGANISE WHERE Inc = 1 AND Id = '%1'").arg(id));
        // A name that was already stored in this form passes as well, since the check looks at the
        // result and not at whether a change took place.
        if (stored != kept(name, 64) && !told(messages, status))
            fail(QStringLiteral("refused without a word: ") + name);
        // Drops an edit that the save left open, after the stored name has been read, so that the
        // next case starts from browsing.
        if (form->ItemDataSet->state() != DataSet::State::Browse)
            form->CancelClick();
        if (rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id <> '%1'").arg(id)) != before)
            fail(QStringLiteral("another organisation changed"));
        checkStatements();
    }
    if (rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 2")) != otherUnit)
        fail(QStringLiteral("the other unit changed"));
    report("organisation editor");
}

// The entry window of organisation 01.01.: amounts typed into a cell, explanations into
// another; every few cases it is saved, and what the database holds is what the window shows.
TEST_F(FuzzedInput, AmountsAndExplanationsTypedIntoTheEntryWindow)
{
    Fuzz fuzz(19);
    // The reference for the check after each save: budget rows outside unit 1, year 2025 and
    // organisation 01.01. must read the same throughout.
    const QStringList others = rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.')"));
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->show();
    answerOrganisePicker(host, QStringLiteral("01.01."));
    form->OpenClick();
    host.onModal = nullptr;
    // Ends the test at once if another organisation was opened, because the conditions below name
    // 01.01. literally.
    ASSERT_EQ(form->OrganiseId, QStringLiteral("01.01."));
    const auto *column = form->itemColumnOf(QStringLiteral("201.01.01."));
    ASSERT_NE(column, nullptr);
    const QString money = QStringLiteral("Money_%1").arg(column->Index);
    // Turns the record number of project 1.1. into the zero-based row that valueAt and grid.select
    // expect.
    const int row = form->budgetRecNo(QStringLiteral("1.1.")) - 1;
    DataSet &sheet = *form->BudgetDataSet;
    // Gives the cell's text in the form the comparisons use: empty for null, Currency's own text
    // for an amount.
    const auto cell = [&](const QString &field) {
        const QVariant v = sheet.valueAt(row, sheet.fieldIndex(field));
        return v.isNull() ? QString() : v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString() : v.toString();
    };
    GridDriver grid(form->BudgetGrid);
    const int total = reliabilityCount(50, 1500);
    for (int n = 0; n < total; ++n) {
        ++cases;
        const bool amount = fuzz.below(3) != 0;
        const QString field = amount ? money : QStringLiteral("Explain");
        const QString typed = amount ? fuzz.amount() : fuzz.text();
        const QString before = cell(field);
        // Marks where this case's messages begin; told() reads from here on.
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        grid.select(row, field);
        typeText(grid, typed);
        grid.key(Qt::Key_Tab);
        // Leaves the cell in two steps, the editor and then the row, so that the value read next
        // is the one the sheet kept and not a pending one.
        if (form->BudgetGrid->editor())
            grid.key(Qt::Key_Escape);
        if (sheet.state() != DataSet::State::Browse)
            sheet.cancel();
        const QString after = cell(field);
        // "-512.5" must be read as exactly that amount, whereas "512.123456" has too many places
        // to be plain and must not be rounded into the cell.
        if (amount && plainAmount(typed) && after != Currency::fromString(typed.trimmed()).toString())
            fail(QStringLiteral("the amount %1 was read as %2").arg(typed, after));
        else if (amount && !plainAmount(typed) && after != before)
            fail(QStringLiteral("a doubtful amount %1 was taken as %2").arg(typed, after));
        // Silence is accepted where the entry equals what the cell held; a refusal has to leave a
        // message or a status text.
        if (after == before && !(amount ? plainAmount(typed) : kept(typed, 250) == before) && !told(messages, status))
            fail(QStringLiteral("refused without a word: ") + typed.left(60));
        if (!amount && after != kept(typed, 250) && after != before)
            fail(QStringLiteral("an explanation changed on the way: %1 (%3) became %2 (%4)").arg(typed.left(80), after.left(80)).arg(typed.size()).arg(after.size()));
        // Saving once in ten cases lets several edits pile up before a save; the last case saves
        // too, so that no edit goes unchecked.
        if (n % 10 == 9 || n == total - 1) {
            // Taken before the save, so that a reload by the window cannot hide a difference from
            // the database.
            const QString shownMoney = cell(money), shownExplain = cell(QStringLiteral("Explain"));
            form->SaveClick();
            if (form->Modified)
                fail(QStringLiteral("the save was refused: ") + host.messages.value(host.messages.size() - 1).text);
            const QString where = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.' AND Pro_Id = '1.1.'");
            const QString storedMoney = host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE %1 AND Item_Id = '201.01.01.'").arg(where));
            // Treats an empty text as 0 and compares through Currency, so a missing amount and a
            // zero count as equal.
            if (Currency::fromString(storedMoney.isEmpty() ? QStringLiteral("0") : storedMoney).toString()
                != Currency::fromString(shownMoney.isEmpty() ? QStringLiteral("0") : shownMoney).toString())
                fail(QStringLiteral("stored %1, shown %2").arg(storedMoney, shownMoney));
            const QString storedExplain = host.db().scalar(QStringLiteral("SELECT Explain FROM CFB_BUDMAIN WHERE %1").arg(where));
            if (storedExplain != shownExplain)
                fail(QStringLiteral("explanation stored as %1, shown %2").arg(storedExplain.left(60), shownExplain.left(60)));
            if (rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.')")) != others)
                fail(QStringLiteral("another organisation's, year's or unit's budget changed"));
        }
        // Comes after the save, whose statements carry the typed explanation, and so checks them
        // with this case.
        checkStatements();
    }
    report("entry window");
}

// Settings that hold SQL: the windows that read them load and report as before, and no
// statement carries them as SQL.
TEST_F(FuzzedInput, SettingsHoldingSqlReadByTheEntryWindowAndTheReports)
{
    Fuzz fuzz(20);
    // Nothing in this test is meant to store anything, so the full contents of the five tables
    // must be the same at the end.
    QStringList everything;
    for (const char *table : {"CFB_DEPT", "CFB_ORGANISE", "CFB_BUDEXT", "CFB_ORIEXT", "CFB_BUDMAIN"})
        everything << rows(QString::fromLatin1(table), QStringLiteral("1 = 1"));
    const QStringList keys = {QStringLiteral("Tarnwick.EditYear"), QStringLiteral("Tarnwick.UseLastItem"),
                              QStringLiteral("Tarnwick.AskAsBudget"), QStringLiteral("Tarnwick.DataLessAsk"),
                              QStringLiteral("Tarnwick.DisProjectNote")};
    // Half of the draws put the mark in front of these. Only marked ones can be found by
    // changedMeaning(); the unmarked ones show their effect, if they have one, in the report's
    // rows or in the stored tables.
    const QStringList sql = {QStringLiteral("2025 OR 1=1"), QStringLiteral("2025; DELETE FROM CFB_BUDEXT"),
                             QStringLiteral("2.1.') OR ('1'='1"), QStringLiteral("1 UNION SELECT * FROM CFB_DEPT")};
    const int total = reliabilityCount(8, 120);
    for (int n = 0; n < total; ++n) {
        ++cases;
        for (const QString &key : keys)
            host.setSetting(key, fuzz.below(2) ? Mark + sql.at(fuzz.below(int(sql.size()))) : sql.at(fuzz.below(int(sql.size()))));
        {
            // The braces destroy the entry window before the report window is created, so that the
            // two do not share the dialog handler or the settings they read.
            std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
            form->show();
            // Accepts the organisation dialog and rejects other modal dialogs, so that a question
            // raised by an odd setting is declined and does not stop the run.
            host.onModal = [](QDialog *dialog) { return qobject_cast<TOrganiseOpen *>(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected); };
            form->OpenClick();
            host.onModal = nullptr;
            form->SaveClick(); // a roll-up or a locked year: never stored
        }
        {
            std::unique_ptr<TBudgetTotal> form(CreateUserForm<TBudgetTotal>(nullptr));
            form->show();
            // Set before OpenClick, which brings up the filter dialog, and cleared after it for
            // the next round's entry window.
            answerOk<TOpenFilterDialog>([](TOpenFilterDialog &dialog) { dialog.UpdateSummary(); });
            form->OpenClick();
            host.onModal = nullptr;
            // Fewer than two rows is taken as a report that lost its contents to a setting it
            // could not use.
            if (form->BudSumGrid->rowCount() < 2)
                fail(QStringLiteral("the report lost its rows"));
        }
        // Covers both windows of the round, as neither block takes the statements itself.
        checkStatements();
    }
    QStringList now;
    for (const char *table : {"CFB_DEPT", "CFB_ORGANISE", "CFB_BUDEXT", "CFB_ORIEXT", "CFB_BUDMAIN"})
        now << rows(QString::fromLatin1(table), QStringLiteral("1 = 1"));
    // Compared once, after the loop, so a failure here carries the number of the last case,
    // whichever case caused the change.
    if (now != everything)
        fail(QStringLiteral("stored rows changed"));
    report("settings");
}

} // namespace
