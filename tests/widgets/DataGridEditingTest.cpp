/*
 * Checks how a DataGrid turns keys and clicks into changes of its data set, and when a row is
 * posted, cancelled or appended. A typical test adds rows through the fixture, selects a cell,
 * types, and then looks at three layers separately: the text in the editor, the value in the field
 * and the state of the data set. Text moves from editor to field when the cell is left; Enter or a
 * move to another row also posts the row, while Tab within the row leaves it in Edit. Other tests
 * install hooks on columns, the data set or the grid to replace, refuse or record what happens.
 */
#include "GridFixture.h"

#include "platform/data/Currency.h"
#include "platform/data/DataError.h"

#include "platform/widgets/DataGridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// A pick list cell is edited in a combo box and a plain one in a line edit. For another widget, or
// for null when no editor is open, both casts give null and the result is an empty string.
QString editorText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    return QString();
}

} // namespace

// The first key does two jobs: it opens the editor with that character as its whole text and puts
// the row in Edit. The rest of the word goes to the editor alone.
TEST_F(GridFixture, TypingPutsTheRowInEditAndEnterPostsAndMovesOn)
{
    addRow(1, QStringLiteral("old"), QStringLiteral("1"));
    addRow(2, QStringLiteral("two"), QStringLiteral("2"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("N"));
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(editorText(grid->editor()), QStringLiteral("N")); // typing overwrites
    type(QStringLiteral("ew"));
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("old")); // not stored yet
    key(Qt::Key_Return);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("New"));
    // Enter posts and moves one column to the right, so the grid is still on row 0 although the
    // row is finished.
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));
    EXPECT_EQ(grid->currentRow(), 0);
    // Enter on the last column goes to the first column of the next row.
    grid->setSelectedIndex(4);
    // No editor is open now, so this Enter has nothing to store and only moves, from column 4 of
    // row 0 to column 0 of row 1.
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->selectedIndex(), 0);
}

// Opening the editor is not yet a change: the data set stays in Browse after F2, unlike after a
// typed character, which starts an edit at once.
TEST_F(GridFixture, F2EditsTheFieldTextAndLeavingTheRowPosts)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1234.5"));
    addRow(2, QStringLiteral("b"), QStringLiteral("2"));
    select(0, QStringLiteral("Amount"));
    key(Qt::Key_F2);
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(editorText(grid->editor()), QStringLiteral("1234.5")); // plain, not grouped
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    // Opened by F2, arrows move inside the text.
    key(Qt::Key_Left);
    EXPECT_TRUE(grid->isEditing());
    // Left has put the caret between the point and the 5, so the 9 turns 1234.5 into 1234.95. A
    // caret still at the end would give 1234.59.
    type(QStringLiteral("9"));
    // Down has no meaning inside a single line of text, so it leaves the cell: the text is stored,
    // the row posted and row 1 made current.
    key(Qt::Key_Down);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency::fromString(u"1234.95"));
}

TEST_F(GridFixture, EscapeDropsTheTextThenCancelsTheRow)
{
    addRow(1, QStringLiteral("keep"), QStringLiteral("1"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("x"));
    key(Qt::Key_Tab); // stored in the field, row still in Edit
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("x"));
    type(QStringLiteral("5"));
    ASSERT_TRUE(grid->isEditing());
    // Escape works in two levels. This one throws away the "5" in the editor, so Amount keeps 1
    // while Name keeps its stored "x" and the row stays in Edit. The next one, with no editor
    // open, cancels the row and brings "keep" back.
    key(Qt::Key_Escape);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_TRUE(value(0, QStringLiteral("Amount")).value<Currency>() == Currency::fromInteger(1));
    key(Qt::Key_Escape);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("keep"));
}

TEST_F(GridFixture, DownOnTheLastRowAppendsOnceAndAnUntouchedRowIsDropped)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    select(0, QStringLiteral("Name"));
    // Row 0 is the last row, so Down has nowhere to go and appends: the grid shows 2 rows and the
    // new one, at index 1, is in Insert.
    key(Qt::Key_Down);
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1);
    key(Qt::Key_Down); // an untouched new row is not followed by another one
    EXPECT_EQ(grid->rowCount(), 2);
    key(Qt::Key_Up); // leaving it drops it
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->currentRow(), 0);

    // The grid is back to 1 row. This Down appends a second, the "b" makes it a touched row, and
    // the Down after that posts it and appends a third, which is why 3 rows are counted while the
    // state is Insert.
    key(Qt::Key_Down);
    type(QStringLiteral("b"));
    key(Qt::Key_Down); // posts the typed row and appends the next
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(value(1, QStringLiteral("Name")).toString(), QStringLiteral("b"));
}

// The character that starts the row must not be used up by the append: it also has to arrive in
// the new editor, or the posted Name would be empty instead of "z".
TEST_F(GridFixture, TypingIntoAnEmptyGridStartsARow)
{
    grid->setSelectedField(QStringLiteral("Name"));
    type(QStringLiteral("z"));
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    ASSERT_TRUE(grid->isEditing());
    key(Qt::Key_Return);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("z"));
}

TEST_F(GridFixture, InsertAndCtrlDeleteFollowAllowedOperations)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    addRow(2, QStringLiteral("b"), QStringLiteral("2"));
    select(1, QStringLiteral("Name"));
    key(Qt::Key_Insert);
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(grid->currentRow(), 1); // before the current row
    // No editor is open, so a single Escape cancels the insert itself and the count falls from 3
    // back to 2.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->rowCount(), 2);

    // Ctrl+Delete asks before it deletes. With Cancel both rows stay; with Ok the second press
    // removes "b", which also shows that the cancelled insert made that row current again.
    dialogs.answers = {QMessageBox::Cancel};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(grid->rowCount(), 2);
    dialogs.answers = {QMessageBox::Ok};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("a"));

    // Update only: no insert, delete or append from the grid, but cells can be changed.
    grid->setAllowedOperations(DataGrid::AllowUpdate);
    key(Qt::Key_Insert);
    key(Qt::Key_Delete, Qt::ControlModifier);
    // On the only row Down would normally append. The count staying at 1 shows that the append,
    // like the Insert key, depends on the allowed operations.
    key(Qt::Key_Down);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(grid->rowCount(), 1);
    type(QStringLiteral("q"));
    key(Qt::Key_Return);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("q"));
}

TEST_F(GridFixture, ReadOnlyColumnsAndGridsRefuseEdits)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"), false);
    nameColumn->setReadOnly(true);
    struct Attempt { const char *what; std::function<void()> act; };
    // Each attempt selects the cell itself, so none depends on where the one before left the grid.
    // The name is added to every expectation, because a failure inside the loop would otherwise
    // not tell which attempt caused it.
    const std::vector<Attempt> attempts = {
        {"typing", [&] { select(0, QStringLiteral("Name")); type(QStringLiteral("x")); }},
        {"F2", [&] { select(0, QStringLiteral("Name")); key(Qt::Key_F2); }},
        {"Delete", [&] { select(0, QStringLiteral("Name")); key(Qt::Key_Delete); }},
        {"double click", [&] {
             select(0, QStringLiteral("Name"));
             const QRect r = grid->view()->visualRect(grid->view()->currentIndex());
             // visualRect gives viewport coordinates, so the click has to be sent to the viewport
             // and not to the table view around it.
             QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
         }},
    };
    for (const Attempt &a : attempts) {
        a.act();
        EXPECT_FALSE(grid->isEditing()) << a.what;
        EXPECT_EQ(ds->state(), DataSet::State::Browse) << a.what;
        EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("a")) << a.what;
    }
    EXPECT_FALSE(grid->canEdit(nameColumn));
    EXPECT_TRUE(grid->canEdit(amountColumn));

    // Amount and Flag are not read-only themselves, so what refuses here is the grid's own
    // setting. The keys cover each way in: typing for an editor, Space for the check box, Down for
    // an append on the last row and Insert for a new row.
    grid->setReadOnly(true);
    for (const QString &field : {QStringLiteral("Amount"), QStringLiteral("Flag")}) {
        select(0, field);
        type(QStringLiteral("7"));
        key(Qt::Key_Space);
        key(Qt::Key_Down);
        key(Qt::Key_Insert);
        EXPECT_FALSE(grid->isEditing()) << field.toStdString();
        EXPECT_EQ(ds->state(), DataSet::State::Browse) << field.toStdString();
    }
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency::fromInteger(1));
    EXPECT_FALSE(value(0, QStringLiteral("Flag")).toBool());
    EXPECT_EQ(grid->rowCount(), 1);
}

TEST_F(GridFixture, PickListStoresTheKeyAndShowsTheText)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"), false, 1);
    kindColumn->setDropDownRows(10);
    // The field holds the key 1 and the cell shows the text that belongs to it; the checks below
    // keep the two apart.
    select(0, QStringLiteral("Kind"));
    EXPECT_EQ(grid->cellText(0, kindColumn), QStringLiteral("全额"));
    key(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(grid->editor());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->maxVisibleItems(), 10);
    EXPECT_EQ(combo->currentText(), QStringLiteral("全额"));
    // Picking an entry from the drop-down stores its key at once.
    combo->setCurrentIndex(2);
    // In Qt, setCurrentIndex does not emit activated, which stands for a choice made by the user,
    // so the test emits it by hand. Index 2 is stored as key 3, the editor closes, and the row
    // stays in Edit because nothing has posted it.
    emit combo->activated(2);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_EQ(value(0, QStringLiteral("Kind")).toLongLong(), 3);
    EXPECT_EQ(grid->cellText(0, kindColumn), QStringLiteral("自收自支"));
    // Typing a letter opens the drop-down on the first entry beginning with it.
    kindColumn->setPickList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    // The match ignores case: "b" finds "Beta", the second entry, and Enter then stores the key 2
    // and posts.
    type(QStringLiteral("b"));
    combo = qobject_cast<QComboBox *>(grid->editor());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Beta"));
    key(Qt::Key_Return);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Kind")).toLongLong(), 2);
}

TEST_F(GridFixture, UpdateDataHandlerCanReplaceOrTakeOverTheEntry)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    QString seenText;
    QVariant seenValue;
    bool seenUseText = false;
    // The handler runs between the editor and the field and changes its arguments in place. Since
    // useText stays true, the field receives the text as the handler leaves it: "0 1.2" loses its
    // space and its point and is stored as "012".
    nameColumn->onUpdateData = [&](DataGridColumn &column, QString &text, QVariant &value, bool &useText, bool &) {
        EXPECT_EQ(&column, nameColumn);
        seenText = text;
        seenValue = value;
        seenUseText = useText;
        text.remove(QLatin1Char('.')).remove(QLatin1Char(' '));
    };
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("0 1.2"));
    key(Qt::Key_Return);
    EXPECT_EQ(seenText, QStringLiteral("0 1.2"));
    EXPECT_EQ(seenValue.toString(), QStringLiteral("0 1.2"));
    EXPECT_TRUE(seenUseText);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("012"));

    // Replacing the value and storing it instead of the text.
    amountColumn->onUpdateData = [](DataGridColumn &, QString &text, QVariant &value, bool &useText, bool &) {
        // An empty or zero entry becomes a zero amount and anything else is doubled, so 21 is
        // stored as 42. The empty case is tested first, so fromString is not called on a blank
        // text.
        if (text.trimmed().isEmpty() || Currency::fromString(text).isZero()) {
            text = QStringLiteral("0");
            value = QVariant::fromValue(Currency());
        } else {
            value = QVariant::fromValue(Currency::fromString(text) * 2);
        }
        // This makes the grid store the value. Left true, it would store the text, and the
        // doubling would be lost.
        useText = false;
    };
    select(0, QStringLiteral("Amount"));
    type(QStringLiteral("21"));
    key(Qt::Key_Return);
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency::fromInteger(42));
    select(0, QStringLiteral("Amount"));
    key(Qt::Key_Delete); // emptied: the handler stores 0, not null
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency());
    EXPECT_FALSE(value(0, QStringLiteral("Amount")).isNull());

    // A handled entry is left to the handler.
    amountColumn->onUpdateData = [](DataGridColumn &, QString &, QVariant &, bool &, bool &handled) { handled = true; };
    // Tab would normally store 99. With handled set the grid writes nothing itself, so Amount
    // keeps the zero from the step before.
    type(QStringLiteral("99"));
    key(Qt::Key_Tab);
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency());
}

// Looking at a cell is not an edit. If leaving unchanged text counted as one, F2 and Tab alone
// would run the handler and put the row in Edit.
TEST_F(GridFixture, UnchangedEditorTextRunsNoUpdateHandler)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    int calls = 0;
    nameColumn->onUpdateData = [&](DataGridColumn &, QString &, QVariant &, bool &, bool &) { ++calls; };
    select(0, QStringLiteral("Name"));
    key(Qt::Key_F2);
    key(Qt::Key_Tab);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
}

TEST_F(GridFixture, BadEntryIsReportedAndTheTextKept)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    select(0, QStringLiteral("Amount"));
    type(QStringLiteral("12,5"));
    key(Qt::Key_Return);
    // An ASSERT, because the lines below read errors[0], which does not exist when nothing was
    // reported.
    ASSERT_EQ(errors.size(), 1);
    // In Chinese, naming the column by its title and the cause; the engine's text below.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("“金额”应为数字，“12,5”不是数字"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\n详细信息：field Amount"))) << errors[0].toStdString();
    // A refused entry must not cost the user the text: the editor stays open on the same column,
    // and the row stays in Edit instead of being posted.
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(editorText(grid->editor()), QStringLiteral("12,5"));
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));
    // Corrected, it goes through.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    // Two Backspaces have cut "12,5" to "12", so this makes "12.5". The error count staying at 1
    // shows that the second Enter was accepted.
    type(QStringLiteral(".5"));
    key(Qt::Key_Return);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency::fromString(u"12.5"));
}

// Id takes whole numbers, so the message asks for one, while the message for Amount in the test
// above asks for a number.
TEST_F(GridFixture, ATextInANumberColumnIsRefusedInChinese)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    select(0, QStringLiteral("Id"));
    type(QStringLiteral("abc"));
    key(Qt::Key_Return);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("“编码”应为整数，“abc”不是整数"))) << errors[0].toStdString();
    EXPECT_EQ(editorText(grid->editor()), QStringLiteral("abc")); // kept for correction
}

TEST_F(GridFixture, RefusedPostsAreReportedAndSilentAbortsAreNot)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    addRow(2, QStringLiteral("b"), QStringLiteral("2"));
    // An exception from beforePost stops the post. The grid has to catch it, report it and give up
    // the move that called for the post, or the user would leave a row that was not saved.
    ds->beforePost = [](DataSet &) { throw DataError(QStringLiteral("refused")); };
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("x"));
    key(Qt::Key_Down);
    // The engine's text on a detail line under a cause in the windows' words.
    EXPECT_EQ(errors, QStringList{QStringLiteral("操作未能完成。\n详细信息：refused")});
    EXPECT_EQ(grid->currentRow(), 0); // the move did not happen
    EXPECT_EQ(ds->state(), DataSet::State::Edit);

    // A silent abort ends the post quietly; the row stays as it was.
    errors.clear();
    // This hook replaces the first one and stops only a row named "dup". SilentAbort means that
    // the user needs no message, so the error list must stay empty.
    ds->beforePost = [](DataSet &d) {
        if (d.fieldByName(QStringLiteral("Name")).asString() == QStringLiteral("dup"))
            throw SilentAbort();
    };
    // The refused row is still in Edit. Two presses cover both levels, the editor's text and the
    // row, so the next part starts from a row in Browse.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("dup"));
    key(Qt::Key_Return);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    // Enter moves on only after a successful post, so the selection is still on Name.
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Name"));
}

TEST_F(GridFixture, CheckBoxesToggleWithSpaceAndClick)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"), false);
    select(0, QStringLiteral("Flag"));
    // A check box has no editor: Space changes the field directly and puts the row in Edit,
    // without posting it.
    key(Qt::Key_Space);
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_TRUE(value(0, QStringLiteral("Flag")).toBool());
    type(QStringLiteral("x")); // other keys do nothing on a check box
    EXPECT_FALSE(grid->isEditing());
    const QRect cell = grid->view()->visualRect(grid->view()->currentIndex());
    // The box was set by Space, so a click in the middle of the cell clears it again.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(value(0, QStringLiteral("Flag")).toBool());
    // A press beside the box only selects the cell.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 2, cell.center().y()));
    // The press came 2 pixels from the left edge of the cell, outside the box. Had it counted as a
    // toggle, the flag would be true again.
    EXPECT_FALSE(value(0, QStringLiteral("Flag")).toBool());
}

TEST_F(GridFixture, ClickingAnotherRowCommitsAndPosts)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    addRow(2, QStringLiteral("b"), QStringLiteral("2"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("changed"));
    // The click goes to row 1, column 2 while the editor in row 0 is still open. The grid must
    // store the text and post row 0 before it moves, and must then select the clicked column as
    // well as the row.
    const QRect other = grid->view()->visualRect(grid->model()->index(1, 2));
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, other.center());
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->selectedIndex(), 2);
}

TEST_F(GridFixture, PostingReorderedRowsStillReachesTheClickedRow)
{
    // With the rows ordered by Id, changing an Id can move its row at the moment it is posted.
    ds->setIndexFieldNames(QStringLiteral("Id"));
    addRow(10, QStringLiteral("ten"), QString());
    addRow(20, QStringLiteral("twenty"), QString());
    addRow(30, QStringLiteral("thirty"), QString());
    select(0, QStringLiteral("Id"));
    type(QStringLiteral("25")); // row moves between 20 and 30 when posted
    // The rectangle is taken before the post, when the order is 10, 20, 30. The click posts 25 and
    // the order becomes 20, 25, 30: the edited row goes from index 0 to 1, and the current record
    // must be the clicked "thirty", not the row that moved.
    const QRect target = grid->view()->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("thirty"));
    EXPECT_EQ(value(1, QStringLiteral("Id")).toLongLong(), 25);
}

TEST_F(GridFixture, APostByCodeStoresTheTypedTextFirst)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("typed"));
    // The data set is posted directly, without a key reaching the grid, so the open editor has to
    // hand over its text during the post. Otherwise the old "a" would be saved.
    ds->post(); // a toolbar command posting while the editor is open
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("typed"));

    // A refused entry stops the post and stays in the editor.
    select(0, QStringLiteral("Amount"));
    type(QStringLiteral("12,5"));
    // The grid has already reported the bad number, so the post ends with SilentAbort: the caller
    // learns that nothing was saved, and the single entry in errors shows that the user is told
    // once.
    EXPECT_THROW(ds->post(), SilentAbort);
    ASSERT_EQ(errors.size(), 1);
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(editorText(grid->editor()), QStringLiteral("12,5"));
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_EQ(value(0, QStringLiteral("Amount")).value<Currency>(), Currency::fromString(u"1"));
}

TEST_F(GridFixture, CommitPendingEditsStoresTheTextOfEveryGridUnderAWidget)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("typed"));
    QWidget window;
    // commitPendingEdits is given the window, not the grid, so the grid has to be inside it to be
    // found.
    grid->setParent(&window);
    DataGrid::commitPendingEdits(&window);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("typed"));
    // Committing only moves the text into the field. The row is left in Edit, and posting it stays
    // with the caller.
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    // A QWidget deletes its children when it is destroyed. The window goes at the end of this
    // test, so the grid is taken out of it first, as the fixture still refers to it.
    grid->setParent(nullptr);
}

TEST_F(GridFixture, UpdateDataSeesThePickedKeyAndTheCheckState)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("1"), false, 1);
    struct Seen { QString text; QVariant value; bool useText; };
    QList<Seen> seen;
    // The entries are copied into the list, because the references are good only during the call.
    auto record = [&](DataGridColumn &, QString &text, QVariant &value, bool &useText, bool &) {
        seen.append({text, value, useText});
    };
    kindColumn->onUpdateData = record;
    flagColumn->onUpdateData = record;
    select(0, QStringLiteral("Kind"));
    key(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(grid->editor());
    ASSERT_TRUE(combo);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    select(0, QStringLiteral("Flag"));
    key(Qt::Key_Space);
    ASSERT_EQ(seen.size(), 2);
    // For a pick list the handler gets both sides of the choice: the text shown at index 1 and, as
    // the value, its key 2. useText is false, so it is the key that gets stored.
    EXPECT_EQ(seen[0].text, QStringLiteral("差额"));
    EXPECT_EQ(seen[0].value.toString(), QStringLiteral("2"));
    EXPECT_FALSE(seen[0].useText);
    // A check box passes its new state as a bool, again with useText false.
    EXPECT_EQ(seen[1].value, QVariant(true));
    EXPECT_FALSE(seen[1].useText);
    EXPECT_EQ(value(0, QStringLiteral("Kind")).toLongLong(), 2);
}

TEST_F(GridFixture, PageKeysMoveThroughTheDataSetAndPost)
{
    // Forty rows are meant to be more than one page, so that Page Down and Ctrl+End have somewhere
    // to go.
    for (int i = 1; i <= 40; ++i)
        addRow(i, QStringLiteral("n%1").arg(i), QString());
    select(0, QStringLiteral("Name"));
    type(QStringLiteral("first"));
    key(Qt::Key_PageDown);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("first"));
    // How far a page goes depends on the height of the view, so only a move away from row 0 is
    // checked.
    EXPECT_GT(grid->currentRow(), 0);
    // Record numbers start at 1 and grid rows at 0, so the two differ by one when they agree: row
    // 39 is record 40.
    EXPECT_EQ(ds->recNo(), grid->currentRow() + 1);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), 39);
    EXPECT_EQ(ds->recNo(), 40);
}

TEST_F(GridFixture, ColumnChangesWhileEditingKeepTheEntryInItsColumn)
{
    // The changes run one after another on the same grid and its columns are not put back, so each
    // starts from the layout the one before left. A new entry has to allow for that.
    const std::vector<std::pair<const char *, std::function<void(DataGrid &)>>> changes = {
        {"remove an earlier column", [](DataGrid &g) { g.removeColumn(0); }},
        {"insert a column before", [](DataGrid &g) { g.insertColumn(0, QStringLiteral("Amount")); }},
        {"move a column across", [](DataGrid &g) { g.moveColumn(0, 3); }},
        {"move the edited column", [](DataGrid &g) { g.moveColumn(1, 3); }},
    };
    addRow(1, QStringLiteral("a"), QStringLiteral("1"));
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // Selected by field name, since the index of the column shifts from one change to the
        // next.
        select(0, QStringLiteral("Name"));
        type(QStringLiteral("xyz"));
        ASSERT_TRUE(grid->isEditing());
        change(*grid);
        // Lets work queued by the column change run first, so the checks see the settled grid and
        // not a state in between.
        QApplication::processEvents();
        ASSERT_TRUE(grid->isEditing());
        EXPECT_EQ(editorText(grid->editor()), QStringLiteral("xyz"));
        // Compared by column object, because the same column may now stand at another index.
        EXPECT_EQ(grid->selectedColumn(), nameColumn);
        key(Qt::Key_Return);
        EXPECT_EQ(value(0, QStringLiteral("Name")).toString(), QStringLiteral("xyz"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        errors.clear();
        // Puts "a" back through the data set. Without it the next round would find "xyz" already
        // in the field and could not show that its own entry was stored.
        ds->edit();
        ds->fieldByName(QStringLiteral("Name")).setString(QStringLiteral("a"));
        ds->post();
    }
}

TEST(DataGridKeys, TabMovesBetweenCellsInsideAWindowWithOtherFields)
{
    // Declared before the window, so it is destroyed after it. The grid is a child of the window
    // and uses this data set until then.
    MemDataSet ds;
    ds.addFieldDef(QStringLiteral("A"), FieldType::Integer);
    ds.addFieldDef(QStringLiteral("B"), FieldType::Integer);
    ds.createDataSet();
    for (int i = 0; i < 2; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("A")).setInteger(i);
        ds.post();
    }
    ds.first();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The line edits before and after the grid are where the focus would go if Tab or Shift+Tab
    // left the grid, so the focus checks below depend on them.
    layout->addWidget(new QLineEdit);
    auto *grid = new DataGrid;
    layout->addWidget(grid);
    layout->addWidget(new QLineEdit);
    grid->addColumn(QStringLiteral("A"));
    grid->addColumn(QStringLiteral("B"));
    grid->setDataSet(&ds);
    window.show();
    // Focus is checked through the application, so the window has to be on screen before it is
    // activated and the view gets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    grid->view()->setFocus();
    grid->setSelectedIndex(0);

    QTest::keyClick(grid->view(), Qt::Key_Tab);
    EXPECT_EQ(grid->selectedIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());
    QTest::keyClick(grid->view(), Qt::Key_Tab); // wraps to the next row
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->selectedIndex(), 0);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier. From row 1, column 0 it wraps
    // back to row 0, column 1, undoing the Tab before it.
    QTest::keyClick(grid->view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->selectedIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());
}

// The moves a window may switch on: Tab and Enter to the next cell that may change (another
// row's cells as the window says), with the refusals and Esc told to the window.
TEST_F(GridFixture, EditableCellMovesSkipWhatMayNotChangeAndTellRefusals)
{
    addRow(1, QStringLiteral("一"), QStringLiteral("1"));
    addRow(2, QStringLiteral("二"), QStringLiteral("2"));
    addRow(3, QStringLiteral("三"), QStringLiteral("3"));
    // With Kind and Flag hidden the visible columns are Id, Name and Amount, and Id is read-only.
    // That leaves Name and Amount of rows 1 and 3 as the only cells a move may stop at.
    idColumn->setReadOnly(true);
    kindColumn->setVisible(false);
    flagColumn->setVisible(false);
    grid->setEditableCellMoves(true);
    // The window's rule: row 2 (index 1) may not change at all.
    grid->cellEditable = [](int row, const DataGridColumn &column) { return row != 1 && !column.readOnly(); };
    QStringList refused;
    int abandoned = 0;
    grid->onRefusedEdit = [&](DataGridColumn &column) { refused << column.fieldName(); };
    grid->onEditAbandoned = [&] { ++abandoned; };

    select(0, QStringLiteral("Name"));
    key(Qt::Key_Tab);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));
    key(Qt::Key_Tab); // past the read-only Id of row 3 and the whole of row 2
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Name"));
    // The same search backwards: from Name of row 3 it passes the read-only Id and all of row 2,
    // and stops at Amount of row 1.
    key(Qt::Key_Backtab);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));
    key(Qt::Key_Return); // down the column, past row 2
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Amount"));

    select(2, QStringLiteral("Id"));
    // The column may not change, so no editor opens. The window is told once, with the column, and
    // can explain the refusal to the user.
    type(QStringLiteral("9"));
    EXPECT_EQ(refused, QStringList{QStringLiteral("Id")});
    EXPECT_EQ(grid->editor(), nullptr);
    select(2, QStringLiteral("Amount"));
    type(QStringLiteral("7"));
    // Escape drops the "7", so Amount of the third row is still 3, and the window hears once that
    // the entry was given up.
    key(Qt::Key_Escape);
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(value(2, QStringLiteral("Amount")).value<Currency>(), Currency::fromInteger(3));

    // Off (the default): Tab goes to the next column, whatever it is.
    grid->setEditableCellMoves(false);
    select(0, QStringLiteral("Amount"));
    // Amount is the last visible column, so Tab wraps to the first one of the next row. It stops
    // at Id of row 2, although Id is read-only and cellEditable, which is still set, refuses that
    // row: the rule applies to these moves only while they are switched on.
    key(Qt::Key_Tab);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(grid->selectedFieldName(), QStringLiteral("Id"));
}
