/*
 * Drives the budget form through its two grids with keystrokes and checks how one edit spreads:
 * from a cell to its row's totals, to the group rows above it up to ".", and to the money sources.
 * The usual path is to seed extra projects or settings, call load to create and open a form, edit
 * through typeBudget, typeLine or pickLine, and compare dataset cells as text. Seeding has to come
 * before load, because the tests expect the opened form to hold it. The last test makes random
 * edits and checks sums instead of fixed figures.
 */
#include "EntryFixture.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/CellStyle.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "tests/support/GridDriver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QTabWidget>

#include <random>

namespace {

/// The first school of the small unit, loaded editable: rows ".", "1.", "1.01.", "1.02.",
/// "2.", "2.01." (special, one line); items 301. 302. 310. on pairs 0 1 2; sources 1. (own,
/// Ori_0) and 2. (Ori_1).
class MoneyBudgetsEditing : public EntryFixture
{
protected:
    std::unique_ptr<TMoneyBudget> form;

    // Stops short of opening a form, so a test can still add projects, lines or settings and then
    // call load.
    void SetUp() override
    {
        addSmallUnit();
        editable();
    }
    void load(const QString &org = QStringLiteral("1.01."))
    {
        form = create();
        open(*form, org);
        // Drops what creating and opening the form reported, so a later check, such as tbSave
        // having no state yet, speaks of the test's own edits.
        host.statusTexts.clear();
        host.toolButtonCalls.clear();
    }
    // budgetRecNo counts from 1 while grid and dataset rows count from 0. Code that calls setRecNo
    // therefore adds the 1 back.
    int row(const char *id) const { return form->budgetRecNo(QString::fromUtf8(id)) - 1; }
    /// Types \a text into a cell of BudgetGrid and leaves it, as a user does.
    void typeBudget(const char *id, const char *field, const QString &text)
    {
        GridDriver grid(form->BudgetGrid);
        grid.select(row(id), QString::fromUtf8(field));
        grid.type(text);
        // Tab leaves the cell, which hands the typed text to the field. The row itself may still
        // be in edit, so tests call checkBrowseMode or post where they need it stored.
        grid.key(Qt::Key_Tab);
    }
    /// Types into a cell of the project line at \a line (0-based).
    void typeLine(int line, const char *field, const QString &text)
    {
        GridDriver grid(form->ProjectGrid);
        grid.select(line, QString::fromUtf8(field));
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
    /// Opens a pick-list cell of a line and picks \a text from its drop-down.
    void pickLine(int line, const char *field, const QString &text)
    {
        GridDriver grid(form->ProjectGrid);
        grid.select(line, QString::fromUtf8(field));
        grid.key(Qt::Key_F2);
        auto *combo = qobject_cast<QComboBox *>(form->ProjectGrid->editor());
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_NE(combo, nullptr);
        const int at = combo->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        combo->setCurrentIndex(at);
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand. The editor may close in response, which is why Tab is pressed only if
        // one is still open.
        emit combo->activated(at);
        if (form->ProjectGrid->editor())
            grid.key(Qt::Key_Tab);
    }
    QString v(const char *id, const char *field) { return value(*form, QString::fromUtf8(id), QString::fromUtf8(field)); }
    /// Compares cells of the BudgetDataSet row \a id (field, value) with what they must
    /// hold; a failure names the cell.
    void expectRow(const char *id, std::initializer_list<std::pair<const char *, const char *>> cells)
    {
        for (const auto &[field, expected] : cells)
            EXPECT_EQ(v(id, field), QString::fromUtf8(expected)) << id << ' ' << field;
    }
    QString line(int index, const char *field)
    {
        const QVariant value = form->ProjectDataSet->valueAt(index, form->ProjectDataSet->fieldIndex(QString::fromUtf8(field)));
        // Currency goes through its own toString, so amounts compare as plain text such as "70";
        // other values use QVariant's text.
        return value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>().toString() : value.toString();
    }
    /// A special project with \a count lines numbered 1.. (each 10 requested, 10 approved).
    void addLines(const char *project, int count)
    {
        // The flags false and true make a project that is no group but special: its money is kept
        // in numbered lines.
        addProject(QString::fromUtf8(project), QStringLiteral("专项") + QString::fromUtf8(project), false, true);
        for (int n = 1; n <= count; ++n) {
            EntryFixture::addAmount(QStringLiteral("1.01."), QString::fromUtf8(project), QStringLiteral("310."),
                                    QStringLiteral("10"), QStringLiteral("10"), n, 0, QStringLiteral("线%1").arg(n));
            // The own source carries the full 10 of the line, so sources and approved amount agree
            // from the start.
            EntryFixture::addSource(QStringLiteral("1.01."), QString::fromUtf8(project), QStringLiteral("310."),
                                    QStringLiteral("1."), QStringLiteral("10"), n);
        }
    }
    int lineOf(int num)
    {
        // Matches the project as well as the number, so the line of 2.01. is not taken for one of
        // project 3. Tests look a line up again after renumbering instead of trusting its old row;
        // -1 means no such line.
        for (int i = 0; i < form->ProjectDataSet->rowCount(); ++i)
            if (line(i, "Num") == QString::number(num) && line(i, "Pro_Id") == u"3.")
                return i;
        return -1;
    }
};

} // namespace

// The figures in these tests follow from the stored ones. Row 1.01. has 120 requested and 100
// approved on pair 0; 1.02. has 60 and 50 on pair 1, split 30 and 20 over the sources; 2.01. has
// 80 and 70 on pair 2. The row "." therefore starts at 260 requested and 220 approved, with 200
// from Ori_0 and 20 from Ori_1.
TEST_F(MoneyBudgetsEditing, AnAmountTwoLevelsDownReachesEveryRowAbove)
{
    load();
    typeBudget("1.02.", "Ask_0", QStringLiteral("100"));
    // The new 100 joins the 60 already requested on pair 1, giving 160. Group "1." adds the 120 of
    // 1.01. for 280, and "." adds the 80 of group "2." for 360.
    expectRow("1.02.", {{"Ask_0", "100"}, {"AskMoney", "160"}});
    expectRow("1.", {{"Ask_0", "220"}, {"AskMoney", "280"}});
    expectRow(".", {{"Ask_0", "220"}, {"AskMoney", "360"}, {"MoneyData", "220"}}); // MoneyData: a requested amount moves no money
    expectRow("2.", {{"AskMoney", "80"}});
    EXPECT_TRUE(form->Modified);
    // The first real change enables saving and disables opening another budget.
    EXPECT_EQ(host.toolState(form.get(), tbSave), std::optional<bool>(true));
    EXPECT_EQ(host.toolState(form.get(), tbOpen), std::optional<bool>(false));

    // An approved amount moves MoneyData and the source that carries the row's money.
    typeBudget("1.01.", "Money_0", QStringLiteral("130"));
    // Row 1.01. is paid from Ori_0 alone, so the 30 more goes there. Group "1." then has 130 + 30
    // = 160 from that source, and "." has 160 + 70 = 230.
    expectRow("1.01.", {{"MoneyData", "130"}, {"Ori_0", "130"}});
    expectRow("1.", {{"Money_0", "130"}, {"Ori_0", "160"}});
    expectRow(".", {{"MoneyData", "250"}, {"Ori_0", "230"}});
    // With a split no single source carries the row: the own source takes the change.
    typeBudget("1.02.", "Money_1", QStringLiteral("55"));
    // Going from 50 to 55 adds 5 to the own source, 30 to 35, and leaves the 20 of the other
    // source alone.
    expectRow("1.02.", {{"Ori_0", "35"}, {"Ori_1", "20"}});
    expectRow(".", {{"Ori_1", "20"}});
}

TEST_F(MoneyBudgetsEditing, ClearingACellStoresZeroAndTheSameValueChangesNothing)
{
    load();
    // 120 is the amount already stored, so the edit must neither set Modified nor send a toolbar
    // call.
    typeBudget("1.01.", "Ask_0", QStringLiteral("120"));
    EXPECT_FALSE(form->Modified);
    EXPECT_FALSE(host.toolState(form.get(), tbSave).has_value());

    GridDriver grid(form->BudgetGrid);
    grid.select(row("1.01."), QStringLiteral("Money_0"));
    // Delete is pressed on the cell without opening an editor. The result is a stored 0, not an
    // empty value, and 100 leaves both the approved total (220 to 120) and its own source (200 to
    // 100).
    grid.key(Qt::Key_Delete);
    expectRow("1.01.", {{"Money_0", "0"}, {"MoneyData", "0"}, {"Ori_0", "0"}});
    expectRow(".", {{"MoneyData", "120"}, {"Ori_0", "100"}});
    EXPECT_TRUE(form->Modified);
}

TEST_F(MoneyBudgetsEditing, AskAsBudgetAndDataLessAskBothWays)
{
    struct Case
    {
        const char *name;
        bool askAsBudget, dataLessAsk;
        const char *field, *typed;
        const char *ask, *money, *rowMoney, *total, *ownSource;
    };
    // The column total is the row's approved amount plus the 120 of the other rows (50 + 70): an
    // amount of 150 gives 270, one of 80 gives 200.
    const Case cases[] = {
        // Row 1.01.: requested 120, approved 100, all from the own source.
        {"ask becomes budget", true, false, "Ask_0", "150", "150", "150", "150", "270", "150"},
        {"ask alone", false, false, "Ask_0", "150", "150", "100", "100", "220", "100"},
        {"ask below money cuts money", false, true, "Ask_0", "80", "80", "80", "80", "200", "80"},
        {"ask above money keeps it", false, true, "Ask_0", "130", "130", "100", "100", "220", "100"},
        {"money above ask is cut", false, true, "Money_0", "200", "120", "120", "120", "240", "120"},
        {"money above ask allowed", false, false, "Money_0", "200", "120", "200", "200", "320", "200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written before load, so the new form opens under them. Nothing is
        // saved between cases, so each starts again from 120 requested and 100 approved.
        host.setSetting(QStringLiteral("Tarnwick.AskAsBudget"), c.askAsBudget ? QStringLiteral("1") : QStringLiteral("0"));
        host.setSetting(QStringLiteral("Tarnwick.DataLessAsk"), c.dataLessAsk ? QStringLiteral("1") : QString());
        load();
        typeBudget("1.01.", c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(v("1.01.", "Ask_0"), QString::fromUtf8(c.ask));
        EXPECT_EQ(v("1.01.", "Money_0"), QString::fromUtf8(c.money));
        EXPECT_EQ(v("1.01.", "MoneyData"), QString::fromUtf8(c.rowMoney));
        EXPECT_EQ(v("1.", "Money_0"), QString::fromUtf8(c.money));
        EXPECT_EQ(v(".", "MoneyData"), QString::fromUtf8(c.total));
        EXPECT_EQ(v("1.01.", "Ori_0"), QString::fromUtf8(c.ownSource));
        // The grid has to show the amount that was kept, not the one typed: in the case that types
        // 200 and cuts it, the cell reads 120 in display format.
        EXPECT_EQ(form->BudgetGrid->cellText(row("1.01."), form->BudgetGrid->columnByFieldName(QStringLiteral("Money_0"))),
                  Currency::fromString(QString::fromUtf8(c.money)).toDisplayString());
    }
}

TEST_F(MoneyBudgetsEditing, AnAmountTypedWiderThanItsColumnWidensTheColumns)
{
    load();
    // True when eliding at the usable width leaves the text unchanged; an empty text counts as not
    // shown. The font is taken from the cell's style because the total row is drawn bold and needs
    // more room than a plain cell.
    const auto whole = [](DataGrid *grid, int row, const char *field) {
        DataGridColumn *c = grid->columnByFieldName(QString::fromUtf8(field));
        const QString text = grid->cellText(row, c);
        const QFont font = grid->cellStyle(row, grid->indexOf(c), QRect(), grid->palette()).font;
        // The painted cell leaves out the grid line and two pixels each side.
        return !text.isEmpty() && QFontMetrics(font).elidedText(text, Qt::ElideRight, c->width() - 5) == text;
    };
    typeBudget("1.01.", "Money_0", QStringLiteral("98765432109.87"));
    EXPECT_FALSE(whole(form->BudgetGrid, row("."), "Money_0")); // not before the grid is at rest
    QCoreApplication::processEvents();
    // One typed amount also raises the row's MoneyData and its source, and the same columns in
    // ".", so three columns have to grow for two rows.
    for (const char *field : {"Money_0", "MoneyData", "Ori_0"}) {
        EXPECT_TRUE(whole(form->BudgetGrid, row("."), field)) << field;
        EXPECT_TRUE(whole(form->BudgetGrid, row("1.01."), field)) << field;
    }

    // A line's amount widens its column and the footer sum's.
    typeLine(0, "AskMoney", QStringLiteral("12345678901.23"));
    form->ProjectDataSet->post();
    QCoreApplication::processEvents();
    DataGridColumn *ask = form->ProjectGrid->columnByFieldName(QStringLiteral("AskMoney"));
    EXPECT_TRUE(whole(form->ProjectGrid, 0, "AskMoney"));
    // The footer sum has its own font, so it is measured apart from the cells: a column wide
    // enough for the line could still cut the sum off.
    EXPECT_GE(ask->width() - 6, QFontMetrics(form->ProjectGrid->footerFont()).horizontalAdvance(form->ProjectGrid->footerText(ask)));
    // The line's amount is also added to 2.01. and the rows above, so the column in the other grid
    // has to widen as well.
    EXPECT_TRUE(whole(form->BudgetGrid, row("."), "AskMoney"));
}

TEST_F(MoneyBudgetsEditing, MalformedAmountsAreRefusedWithAReason)
{
    load();
    // Covers a decimal comma, letters, an exponent, too many digits, five decimals and even a
    // well-placed thousands separator. A refusal has to quote the text as typed.
    for (const char *typed : {"12,5", "abc", "1e5", "12345678901234567890", "1.23456", "1,234.50"}) {
        SCOPED_TRACE(typed);
        host.statusTexts.clear();
        typeBudget("1.01.", "Money_0", QString::fromUtf8(typed));
        ASSERT_FALSE(host.statusTexts.isEmpty());
        EXPECT_TRUE(host.statusTexts.last().contains(QString::fromUtf8(typed))) << host.statusTexts.last().toStdString();
        // The refused text stays in its cell; Esc gives it up, and its reason with it.
        ASSERT_NE(form->BudgetGrid->editor(), nullptr);
        // Escape closes the editor and clears the message, then cancel drops the row's edit. The
        // next text thus starts from the stored 100, with the totals and Modified untouched.
        GridDriver(form->BudgetGrid).key(Qt::Key_Escape);
        EXPECT_EQ(host.statusTexts.last(), QString());
        form->BudgetDataSet->cancel();
        EXPECT_EQ(v("1.01.", "Money_0"), QStringLiteral("100"));
        EXPECT_EQ(v(".", "MoneyData"), QStringLiteral("220"));
        EXPECT_FALSE(form->Modified);
    }
}

TEST_F(MoneyBudgetsEditing, GroupAndSpecialRowsAndLockedBudgetsAreReadOnly)
{
    load();
    // canEdit takes a column and no row, so the row must first be made current; asked without
    // setRecNo, it would answer for whichever row was current before.
    const auto readOnly = [&](const char *id, const char *field) {
        form->BudgetDataSet->setRecNo(row(id) + 1);
        return !form->BudgetGrid->canEdit(form->BudgetGrid->columnByFieldName(QString::fromUtf8(field)));
    };
    EXPECT_FALSE(readOnly("1.01.", "Money_0"));
    EXPECT_FALSE(readOnly("1.01.", "Explain"));
    EXPECT_TRUE(readOnly("1.", "Money_0"));
    // A special project gets its amounts from its lines, so its row takes no typing. Ori_0 and
    // AskMoney are closed even on an ordinary row, because they follow from other cells.
    EXPECT_TRUE(readOnly("2.01.", "Ask_2"));
    EXPECT_TRUE(readOnly("2.01.", "Explain"));
    EXPECT_TRUE(readOnly("1.01.", "Ori_0"));
    EXPECT_TRUE(readOnly("1.01.", "AskMoney"));
    // Typing into a group's cell changes nothing.
    typeBudget("1.", "Money_0", QStringLiteral("5"));
    EXPECT_EQ(v("1.", "Money_0"), QStringLiteral("100"));

    // With no edit year the budget opens locked. The form is loaded again because the setting has
    // to be in place before the budget opens.
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString());
    load();
    EXPECT_TRUE(form->Locked);
    EXPECT_TRUE(readOnly("1.01.", "Money_0"));
    EXPECT_TRUE(readOnly("1.01.", "Explain"));
}

TEST_F(MoneyBudgetsEditing, ZeroNegativeAndTotalCellsAreColoured)
{
    load();
    // Leaves both the cell and the row's MoneyData at -5. A budget cell keeps a negative amount,
    // whereas a line's requested amount below zero is stored as 0.
    typeBudget("1.02.", "Money_1", QStringLiteral("-5"));
    // Calls the drawing handler directly on a prepared style, so no window has to be painted. The
    // style starts from black text on the column's own colour, or white if it has none, and what
    // differs afterwards is the handler's doing.
    const auto draw = [&](const char *id, const char *field) {
        DataGridColumn *column = form->BudgetGrid->columnByFieldName(QString::fromUtf8(field));
        CellStyle style;
        style.font = column->font();
        style.fontColor = Qt::black;
        style.background = column->color().isValid() ? column->color() : QColor(Qt::white);
        form->BudgetGridDrawColumnCell(QRect(), row(id), *column, style);
        return style;
    };
    const QColor errorFore = host.services().GetUserColor(ucErrorFore);
    const QColor errorBack = host.services().GetUserColor(ucErrorBack);
    const QColor readOnlyBack = host.services().GetUserColor(ucReadonlyBack);
    const QColor readOnlyFore = host.services().GetUserColor(ucReadonlyFore);

    CellStyle zero = draw("1.01.", "Ask_1");
    // Text in the colour of its background hides a zero while the cell still holds it.
    EXPECT_EQ(zero.fontColor, zero.background);
    CellStyle negative = draw("1.02.", "Money_1");
    EXPECT_EQ(negative.fontColor, errorFore);
    EXPECT_EQ(negative.background, errorBack);
    CellStyle negativeTotal = draw("1.02.", "MoneyData");
    EXPECT_EQ(negativeTotal.fontColor, errorFore);
    CellStyle total = draw(".", "MoneyData");
    // The total is 100 - 5 + 70 = 165 here, so it must be bold and visible.
    EXPECT_TRUE(total.bold());
    EXPECT_NE(total.fontColor, total.background);
    CellStyle zeroLastYear = draw("1.02.", "LastYear");
    EXPECT_EQ(zeroLastYear.fontColor, zeroLastYear.background);
    CellStyle group = draw("1.", "Money_0");
    EXPECT_EQ(group.fontColor, readOnlyFore);
    EXPECT_EQ(group.background, readOnlyBack);
    EXPECT_FALSE(group.bold());
    // Group "2." has money on pair 2 alone, so its Money_0 is zero. It has to vanish into the
    // read-only background of a group row, not into white.
    CellStyle groupZero = draw("2.", "Money_0");
    EXPECT_EQ(groupZero.fontColor, readOnlyBack);
    CellStyle totalCell = draw(".", "Money_0");
    EXPECT_TRUE(totalCell.bold());
    CellStyle explain = draw("1.", "Explain");
    EXPECT_EQ(explain.background, readOnlyBack);
    CellStyle plain = draw("1.01.", "Money_0");
    EXPECT_EQ(plain.fontColor, QColor(Qt::black));

    // Lines: a zero source is blank, an amount is drawn as it is.
    const auto drawLine = [&](const char *field) {
        DataGridColumn *column = form->ProjectGrid->columnByFieldName(QString::fromUtf8(field));
        CellStyle style;
        style.fontColor = Qt::black;
        style.background = QColor(Qt::white);
        form->ProjectGridDrawColumnCell(QRect(), 0, *column, style);
        return style;
    };
    // The line takes its 70 from the own source, so Ori_1 is zero and hidden.
    EXPECT_EQ(drawLine("Ori_1").fontColor, QColor(Qt::white));
    EXPECT_EQ(drawLine("MoneyData").fontColor, QColor(Qt::black));
    EXPECT_EQ(drawLine("Explain").fontColor, QColor(Qt::black));
}

TEST_F(MoneyBudgetsEditing, AnExplanationMarksTheBudgetChanged)
{
    load();
    typeBudget("1.01.", "Explain", QStringLiteral("按编制人数测算"));
    // Ends a row edit that Tab may have left open, so the explanation is read as stored in the
    // dataset.
    form->BudgetDataSet->checkBrowseMode();
    EXPECT_EQ(v("1.01.", "Explain"), QStringLiteral("按编制人数测算"));
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(host.toolState(form.get(), tbSave), std::optional<bool>(true));
    EXPECT_EQ(host.toolState(form.get(), tbOpen), std::optional<bool>(false));
}

TEST_F(MoneyBudgetsEditing, AnExplanationTypedAndClearedWritesNoRow)
{
    load();
    typeBudget("1.02.", "Explain", QStringLiteral("临时"));
    GridDriver grid(form->BudgetGrid);
    grid.select(row("1.02."), QStringLiteral("Explain"));
    // The text is removed inside the editor, after a first edit that already changed the row.
    // Saving has to judge the row by what it holds at the end: an explanation that is empty again
    // must not leave a record in CFB_BUDMAIN.
    grid.key(Qt::Key_F2);
    grid.key(Qt::Key_A, Qt::ControlModifier);
    grid.key(Qt::Key_Backspace);
    grid.key(Qt::Key_Tab);
    form->SaveClick();
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_BUDMAIN WHERE Org_Id = '1.01.' AND Pro_Id = '1.02.'")),
              QStringLiteral("0"));
    EXPECT_EQ(v("1.02.", "Explain"), QString());
}

TEST_F(MoneyBudgetsEditing, ANewLineContinuesTheProjectAndItemOfTheLineItStartsFrom)
{
    addLines("3.", 2);
    load();
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 3);
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    // Record 2 is one of the lines of project 3., so the new line has to take project and item
    // from there and not from the line of 2.01. The record must be current before append, as that
    // is the line the new one starts from.
    form->ProjectDataSet->setRecNo(2);
    form->ProjectDataSet->append();
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Explain")).asString(), QStringLiteral("[新项目]"));
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Pro_Id")).asString(), QStringLiteral("3."));
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Item_Id")).asString(), QStringLiteral("310."));
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Org_Id")).asString(), QStringLiteral("1.01."));
    // Three lines are loaded, so the new one gets number 4.
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger(), 4);
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("MoneyData")).asString(), QStringLiteral("0"));
    EXPECT_EQ(host.toolState(form.get(), tbCancel), std::optional<bool>(true));
    // Index 3 is the new fourth row, not yet posted; it already shows the project's name in place
    // of the stored id.
    EXPECT_EQ(form->ProjectGrid->cellText(3, form->ProjectGrid->columnByFieldName(QStringLiteral("Pro_Id"))),
              QStringLiteral("专项3."));
}

TEST_F(MoneyBudgetsEditing, RenumberingMovesTheLinesBetween)
{
    addLines("3.", 5);
    load();
    // Lists the names by line number from 1 to 5, so the result does not depend on the order of
    // the dataset's rows.
    const auto numbers = [&] {
        QStringList names;
        for (int n = 1; n <= 5; ++n)
            names << line(lineOf(n), "Explain");
        return names.join(QLatin1Char(' '));
    };
    ASSERT_EQ(numbers(), QStringLiteral("线1 线2 线3 线4 线5"));
    typeLine(lineOf(5), "Num", QStringLiteral("2"));
    form->ProjectDataSet->post();
    EXPECT_EQ(numbers(), QStringLiteral("线1 线5 线2 线3 线4"));
    typeLine(lineOf(2), "Num", QStringLiteral("5"));
    form->ProjectDataSet->post();
    EXPECT_EQ(numbers(), QStringLiteral("线1 线2 线3 线4 线5"));
    // An empty or a too small number keeps the line's number; an empty name keeps its name.
    typeLine(lineOf(3), "Num", QStringLiteral("0"));
    typeLine(lineOf(3), "Explain", QString());
    GridDriver grid(form->ProjectGrid);
    grid.select(lineOf(3), QStringLiteral("Explain"));
    grid.key(Qt::Key_Delete);
    form->ProjectDataSet->post();
    EXPECT_EQ(numbers(), QStringLiteral("线1 线2 线3 线4 线5"));
    // The Changing mark must be off again on each line, including those whose number moved only
    // because another line was renumbered.
    for (int i = 0; i < form->ProjectDataSet->rowCount(); ++i)
        EXPECT_FALSE(form->ProjectDataSet->valueAt(i, form->ProjectDataSet->fieldIndex(QStringLiteral("Changing"))).toBool());
}

TEST_F(MoneyBudgetsEditing, MovingALineCarriesItsAmountsAndItsWholeSplit)
{
    addProject(QStringLiteral("2.02."), QStringLiteral("维修"), false, true);
    addProject(QStringLiteral("4."), QStringLiteral("其他"), true);
    addProject(QStringLiteral("4.01."), QStringLiteral("其他专项"), false, true);
    // A second line on 2.01.: 50 approved, 30 own source and 20 from source 2.
    addAmount("1.01.", "2.01.", "310.", "60", "50", 2, 0, QStringLiteral("车辆"));
    // The two sources, 30 and 20, make up the 50 approved; both have to follow the line when it
    // moves.
    addSource("1.01.", "2.01.", "310.", "1.", "30", 2);
    addSource("1.01.", "2.01.", "310.", "2.", "20", 2);
    load();
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 2);
    EXPECT_EQ(v("2.01.", "MoneyData"), QStringLiteral("120"));
    // The cell takes the project's name as typed and stores the id 4.01.
    typeLine(1, "Pro_Id", QStringLiteral("其他专项"));
    form->ProjectDataSet->post();
    EXPECT_EQ(line(1, "Pro_Id"), QStringLiteral("4.01."));
    for (const char *id : {"2.01.", "2."}) {
        SCOPED_TRACE(id);
        // What remains is the first line: 120 - 50 = 70 approved and 140 - 60 = 80 requested, paid
        // from the own source alone. Group "2." has no other money, so it shows the same.
        expectRow(id, {{"MoneyData", "70"}, {"AskMoney", "80"}, {"Money_2", "70"}, {"Ori_0", "70"}, {"Ori_1", "0"}});
    }
    for (const char *id : {"4.01.", "4."}) {
        SCOPED_TRACE(id);
        expectRow(id, {{"MoneyData", "50"}, {"Money_2", "50"}, {"Ori_0", "30"}, {"Ori_1", "20"}});
    }
    // The common ancestor is unchanged.
    expectRow(".", {{"MoneyData", "270"}, {"Ori_0", "230"}, {"Ori_1", "40"}});
    EXPECT_TRUE(form->Modified);
}

TEST_F(MoneyBudgetsEditing, ChangingALinesItemMovesItsAmountsBetweenColumns)
{
    load();
    pickLine(0, "Item_Id", QStringLiteral("302. 商品和服务支出"));
    form->ProjectDataSet->post();
    EXPECT_EQ(line(0, "Item_Id"), QStringLiteral("302."));
    // Requested and approved amounts leave pair 2 for pair 1 together. The row's totals and
    // sources stay, because an item decides the column and not the money. In ".", Money_1 becomes
    // 50 + 70 = 120.
    expectRow("2.01.", {{"Money_2", "0"}, {"Money_1", "70"}, {"Ask_1", "80"}, {"MoneyData", "70"}, {"AskMoney", "80"}, {"Ori_0", "70"}});
    expectRow(".", {{"Money_1", "120"}});
}

TEST_F(MoneyBudgetsEditing, DeletingALineWithoutAmountsTakesOutItsSplit)
{
    load();
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->AppendClick();
    GridDriver grid(form->ProjectGrid);
    // selectField stays on the current row, which is the line just appended.
    grid.selectField(QStringLiteral("Ori_1"));
    grid.type(QStringLiteral("30"));
    grid.key(Qt::Key_Tab);
    // The new line has nothing approved, so 30 from source 2 pushes its own source to -30. Its
    // project then shows 70 - 30 = 40 and 30, still 70 together.
    expectRow("2.01.", {{"Ori_1", "30"}, {"Ori_0", "40"}, {"MoneyData", "70"}});
    grid.select(1, QStringLiteral("Explain"));
    // The line's approved amount is 0 but its split is not. Taking out the amount alone would
    // leave 40 and 30 behind in the project and the groups above.
    form->DeleteClick();
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 1);
    for (const char *id : {"2.01.", "2."})
        expectRow(id, {{"Ori_1", "0"}, {"Ori_0", "70"}, {"MoneyData", "70"}});
    expectRow(".", {{"Ori_0", "200"}, {"Ori_1", "20"}});
}

TEST_F(MoneyBudgetsEditing, APerSourceAmountLowersTheOwnSource)
{
    load();
    // The approved 70 is fixed, so 25 from source 2 leaves 70 - 25 = 45 for the own source. In
    // ".", 200 becomes 175 and 20 becomes 45.
    typeLine(0, "Ori_1", QStringLiteral("25"));
    form->ProjectDataSet->post();
    EXPECT_EQ(line(0, "Ori_1"), QStringLiteral("25"));
    EXPECT_EQ(line(0, "Ori_0"), QStringLiteral("45"));
    for (const char *id : {"2.01.", "2."}) {
        expectRow(id, {{"Ori_1", "25"}, {"Ori_0", "45"}, {"MoneyData", "70"}});
    }
    expectRow(".", {{"Ori_0", "175"}, {"Ori_1", "45"}});

    // The line's approved amount follows into the source that carries it.
    typeLine(0, "MoneyData", QStringLiteral("75"));
    form->ProjectDataSet->post();
    EXPECT_EQ(line(0, "Ori_0"), QStringLiteral("50"));
    expectRow("2.01.", {{"MoneyData", "75"}, {"Money_2", "75"}, {"Ori_0", "50"}});
    // A negative amount on a line stores 0.
    typeLine(0, "AskMoney", QStringLiteral("-3"));
    form->ProjectDataSet->post();
    EXPECT_EQ(line(0, "AskMoney"), QStringLiteral("0"));
    EXPECT_EQ(v("2.01.", "AskMoney"), QStringLiteral("0"));
    // With the line at 0, the total is what the ordinary rows request: 120 + 60 = 180.
    EXPECT_EQ(v(".", "AskMoney"), QStringLiteral("180"));
}

TEST_F(MoneyBudgetsEditing, ARefusedRowIsCancelledAndSaysWhy)
{
    load();
    form->BudgetDataSet->setRecNo(row("1.01.") + 1);
    form->BudgetDataSet->edit();
    form->BudgetDataSet->fieldByName(QStringLiteral("Explain")).setString(QStringLiteral("x"));
    // Starts as Fail, so finding Abort afterwards shows that the handler chose it.
    DataSet::PostErrorAction action = DataSet::PostErrorAction::Fail;
    // The handler is called directly with an error made here, while the row is in edit. It has to
    // cancel that edit, so the dataset is browsing again and the "x" is gone, and pass the error's
    // text to the status line.
    form->BudgetDataSetPostError(*form->BudgetDataSet, DataError(QStringLiteral("disk full")), action);
    EXPECT_EQ(action, DataSet::PostErrorAction::Abort);
    EXPECT_EQ(form->BudgetDataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(v("1.01.", "Explain"), QString());
    ASSERT_FALSE(host.statusTexts.isEmpty());
    EXPECT_TRUE(host.statusTexts.last().contains(QStringLiteral("disk full")));
}

namespace {

Currency valueAt(const DataSet &dataSet, int row, int field)
{
    const QVariant v = dataSet.valueAt(row, field);
    // A null cell counts as zero, so rows without an amount can be summed and compared like the
    // others.
    return v.isNull() ? Currency() : v.value<Currency>();
}

/// Per row, the fields whose group value must be the sum of the rows below it.
QStringList rolledFields(TMoneyBudget &form)
{
    // The numbered names follow the columns the form holds at the time of the call, so the random
    // test asks for them after load.
    QStringList fields = {QStringLiteral("LastYear"), QStringLiteral("AskMoney"), QStringLiteral("MoneyData")};
    for (const auto &c : form.ItemColumns)
        fields << QStringLiteral("Ask_%1").arg(c->Index) << QStringLiteral("Money_%1").arg(c->Index);
    for (const auto &c : form.OriginColumns)
        fields << QStringLiteral("Ori_%1").arg(c->Index);
    return fields;
}

} // namespace

TEST_F(MoneyBudgetsEditing, RandomEditsKeepGroupsSummedAndSourcesBalanced)
{
    // Adds a deeper branch, from 3.1.01. and 3.1.02. over 3.1. and 3. up to ".", with one ordinary
    // and one special project at its end, so sums have to climb more than one group.
    addProject(QStringLiteral("2.02."), QStringLiteral("维修"), false, true);
    addProject(QStringLiteral("3."), QStringLiteral("其他"), true);
    addProject(QStringLiteral("3.1."), QStringLiteral("其他一"), true);
    addProject(QStringLiteral("3.1.01."), QStringLiteral("培训"));
    addProject(QStringLiteral("3.1.02."), QStringLiteral("会议"), false, true);
    for (int n = 2; n <= 4; ++n) {
        const char *project = n == 4 ? "3.1.02." : "2.01.";
        EntryFixture::addAmount(QStringLiteral("1.01."), QString::fromUtf8(project), QStringLiteral("302."),
                                QStringLiteral("50"), QStringLiteral("50"), n, 0, QStringLiteral("线%1").arg(n));
        EntryFixture::addSource(QStringLiteral("1.01."), QString::fromUtf8(project), QStringLiteral("302."),
                                QStringLiteral("1."), QStringLiteral("30"), n);
        EntryFixture::addSource(QStringLiteral("1.01."), QString::fromUtf8(project), QStringLiteral("302."),
                                QStringLiteral("2."), QStringLiteral("20"), n);
    }
    addAmount("1.01.", "3.1.01.", "301.", "5", "5");
    // This row is paid from source 2 alone, so its own source starts at zero, unlike in the other
    // rows with money.
    addSource("1.01.", "3.1.01.", "301.", "2.", "5");

    // A fixed seed makes a failing step repeatable with the same standard library. The engine's
    // numbers are set by the C++ standard, but the distribution's use of them is not, so another
    // library may produce other edits.
    const unsigned seed = 20261224;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must be at least 1, since a distribution over an empty range is
    // undefined.
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto someAmount = [&] {
        // Ranges from -20000 to 179999 cents, that is -200.00 to 1799.99. The division is made on
        // the Currency, so 12345 becomes 123.45 and the cents are kept.
        const int cents = pick(200000) - 20000;
        return (Currency::fromInteger(cents) / 100).toString();
    };
    load();
    DataSet &budget = *form->BudgetDataSet;
    DataSet &lines = *form->ProjectDataSet;
    const QStringList fields = rolledFields(*form);
    const int idField = budget.fieldIndex(QStringLiteral("Id"));
    const int parentField = budget.fieldIndex(QStringLiteral("Parent"));
    std::vector<QString> sourceFields;
    for (const auto &c : form->OriginColumns)
        sourceFields.push_back(QStringLiteral("Ori_%1").arg(c->Index));
    // Sources minus approved amount of a row. The values at load are kept and compared after each
    // step, so the test asks that an edit does not shift the difference, whatever it was at the
    // start.
    const auto balance = [&](int row) {
        Currency sources;
        for (const QString &f : sourceFields)
            sources += valueAt(budget, row, budget.fieldIndex(f));
        return sources - valueAt(budget, row, budget.fieldIndex(QStringLiteral("MoneyData")));
    };
    std::vector<Currency> balances;
    for (int r = 0; r < budget.rowCount(); ++r)
        balances.push_back(balance(r));
    const QStringList ordinary = {"1.01.", "1.02.", "3.1.01."};

    int changes = 0;
    QString lastTotals;
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        const int lineCount = lines.recordCount();
        // Four lines are loaded and no case adds one, while case 7 deletes. Once they are gone
        // only case 0 is left, which also keeps pick from being called with 0 lines.
        switch (pick(lineCount > 0 ? 8 : 1)) {
        case 0: {
            const QString id = ordinary[pick(ordinary.size())];
            const auto &column = form->ItemColumns[pick(int(form->ItemColumns.size()))];
            const QString field = (pick(2) ? QStringLiteral("Ask_%1") : QStringLiteral("Money_%1")).arg(column->Index);
            GridDriver grid(form->BudgetGrid);
            grid.select(form->budgetRecNo(id) - 1, field);
            // One time in five a plain zero is typed, so clearing a cell comes up often and not by
            // rare chance.
            grid.type(pick(5) ? someAmount() : QString(QStringLiteral("0")));
            grid.key(Qt::Key_Tab);
            budget.checkBrowseMode();
            break;
        }
        case 1:
            typeLine(pick(lineCount), "AskMoney", someAmount());
            break;
        case 2:
            typeLine(pick(lineCount), "MoneyData", someAmount());
            break;
        case 3:
            typeLine(pick(lineCount), "Ori_1", someAmount());
            break;
        case 4: {
            const QStringList texts = form->ProIdColumn->pickList();
            // Choosing from the column's own list can also hit the project the line already has,
            // which must change nothing.
            pickLine(pick(lineCount), "Pro_Id", texts[pick(texts.size())]);
            break;
        }
        case 5: {
            const QStringList texts = form->ItemIdColumn->pickList();
            pickLine(pick(lineCount), "Item_Id", texts[pick(texts.size())]);
            break;
        }
        case 6:
            typeLine(pick(lineCount), "Num", QString::number(1 + pick(lineCount)));
            break;
        case 7:
            // setRecNo counts from 1. DeleteClick works on the current line, so the line is
            // selected first.
            lines.setRecNo(1 + pick(lineCount));
            form->DeleteClick();
            break;
        }
        // Stores a line edit still pending, since its amounts have to reach the budget rows before
        // they are checked. The budget dataset must not be left in edit by that update.
        lines.checkBrowseMode();
        ASSERT_EQ(budget.state(), DataSet::State::Browse);

        // Each group is compared with its direct children only. As the child groups are checked
        // the same way, the sums hold down to the lowest rows.
        for (int g = 0; g < budget.rowCount(); ++g) {
            const bool group = budget.valueAt(g, budget.fieldIndex(QStringLiteral("IsClass"))).toBool();
            if (!group)
                continue;
            const QString id = budget.valueAt(g, idField).toString();
            for (const QString &f : fields) {
                const int field = budget.fieldIndex(f);
                Currency children;
                for (int r = 0; r < budget.rowCount(); ++r)
                    if (r != g && budget.valueAt(r, parentField).toString() == id)
                        children += valueAt(budget, r, field);
                ASSERT_EQ(valueAt(budget, g, field), children) << id.toStdString() << " " << f.toStdString();
            }
        }
        for (int r = 0; r < budget.rowCount(); ++r)
            ASSERT_EQ(balance(r), balances[r]) << budget.valueAt(r, idField).toString().toStdString();
        QString totals;
        for (int r = 0; r < budget.rowCount(); ++r)
            for (const QString &f : fields)
                totals += valueAt(budget, r, budget.fieldIndex(f)).toString() + QLatin1Char(' ');
        // lastTotals is empty at first, so step 0 counts as a change even if its edit had no
        // effect.
        changes += totals != lastTotals;
        lastTotals = totals;
        // Every line's sources add up to its approved amount.
        for (int l = 0; l < lines.rowCount(); ++l) {
            // Unlike the budget rows, a line has to balance exactly, whatever it held at load.
            Currency sources;
            for (const QString &f : sourceFields)
                sources += valueAt(lines, l, lines.fieldIndex(f));
            ASSERT_EQ(sources, valueAt(lines, l, lines.fieldIndex(QStringLiteral("MoneyData")))) << l;
        }
    }
    // The edits did change the figures most of the time.
    EXPECT_GT(changes, 75);
}
