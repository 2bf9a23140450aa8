// The entry form's pickers, page switch, detail-line commands and printing.

#include "EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "codes/OrganiseOpens.h"
#include "host/GridExporter.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QCheckBox>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

/// Organisation 1.01. with two items and a special project of five detail lines, each
/// split over its own source 1. and the source 2.
class MoneyBudgetsCommands : public EntryFixture
{
protected:
    void SetUp() override
    {
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year));
        addDept(1);
        addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
        addOrigin(QStringLiteral("2."), QStringLiteral("专项转移"));
        addOrigin(QStringLiteral("3."), QStringLiteral("事业收入"));
        addOrganise(QStringLiteral("1."), QStringLiteral("教育局"), true);
        addOrganise(QStringLiteral("1.01."), QStringLiteral("第一中学"));
        // This school gets no amounts or sources, so it serves the tests that need an organisation
        // without figures or detail lines.
        addOrganise(QStringLiteral("1.02."), QStringLiteral("第二中学"));
        addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        addProject(QStringLiteral("1.01."), QStringLiteral("工资福利"));
        addProject(QStringLiteral("2."), QStringLiteral("项目支出"), true);
        addProject(QStringLiteral("2.01."), QStringLiteral("设备购置"), false, true);
        // Only 301. and 302. get amounts below. 303. and 304. have no column after a load and are
        // there for the item picker to add.
        for (const char *id : {"301.", "302.", "303.", "304."})
            addItem(QString::fromLatin1(id), QStringLiteral("科目") + QString::fromLatin1(id));
        addAmount(QStringLiteral("1.01."), QStringLiteral("1.01."), QStringLiteral("301."), QStringLiteral("100"), QStringLiteral("100"));
        addSource(QStringLiteral("1.01."), QStringLiteral("1.01."), QStringLiteral("301."), QStringLiteral("1."), QStringLiteral("100"));
        for (int n = 1; n <= 5; ++n) {
            addAmount(QStringLiteral("1.01."), QStringLiteral("2.01."), QStringLiteral("302."), QString::number(10 * n),
                      QString::number(10 * n), n, 0, QStringLiteral("第%1项").arg(n));
            addSource(QStringLiteral("1.01."), QStringLiteral("2.01."), QStringLiteral("302."), QStringLiteral("1."),
                      QString::number(6 * n), n);
            addSource(QStringLiteral("1.01."), QStringLiteral("2.01."), QStringLiteral("302."), QStringLiteral("2."),
                      QString::number(4 * n), n);
        }
    }

    // Gives the lines in dataset order as number and text, such as "3 第4项", so one comparison
    // shows both the numbering and which line holds it. It reads by row index instead of stepping
    // through the records, so current() still tells which line a command left current.
    QStringList lineNumbers(TMoneyBudget &form)
    {
        QStringList texts;
        DataSet &ds = *form.ProjectDataSet;
        for (int row = 0; row < ds.recordCount(); ++row)
            texts << ds.valueAt(row, ds.fieldIndex(QStringLiteral("Num"))).toString() + QLatin1Char(' ')
                         + ds.valueAt(row, ds.fieldIndex(QStringLiteral("Explain"))).toString();
        return texts;
    }
    QString current(TMoneyBudget &form) { return form.ProjectDataSet->fieldByName(QStringLiteral("Explain")).asString(); }

    /// Answers the next item or source picker by ticking \a ids.
    void pick(const QStringList &ids, bool accept = true)
    {
        // The handler runs after pick() has returned, so it holds copies of ids and accept. A
        // dialog that is not an item or source picker is rejected.
        host.onModal = [ids, accept](QDialog *dialog) -> int {
            auto *picker = qobject_cast<TItemSelectDialog *>(dialog);
            if (!picker)
                return QDialog::Rejected;
            // The ids are ticked on top of what the picker has already ticked when it opens, so an
            // empty list with accept confirms the preselection as it stands.
            for (const QString &id : ids)
                picker->SelectById(id);
            return accept ? QDialog::Accepted : QDialog::Rejected;
        };
    }
};

// Lists the item columns and the two totals as "field=title" in grid order, leaving out the other
// columns. Comparing two such lists shows added, missing, moved and renamed columns alike.
QStringList itemTitles(const DataGrid *grid)
{
    QStringList titles;
    for (int i = 0; i < grid->columnCount(); ++i)
        if (grid->column(i)->fieldName().startsWith(QLatin1String("Ask_"))
            || grid->column(i)->fieldName().startsWith(QLatin1String("Money_"))
            || grid->column(i)->fieldName() == u"AskMoney" || grid->column(i)->fieldName() == u"MoneyData")
            titles << grid->column(i)->fieldName() + QLatin1Char('=') + grid->column(i)->title();
    return titles;
}

TEST_F(MoneyBudgetsCommands, TheLineCommandsDoNothingBeforeTheFirstLoad)
{
    auto form = create();
    // The commands are called directly on a form that has not loaded an organisation, so each one
    // must cope with a closed ProjectDataSet.
    for (auto command : {&TMoneyBudget::AppendClick, &TMoneyBudget::InsertClick, &TMoneyBudget::CancelClick,
                         &TMoneyBudget::DeleteClick, &TMoneyBudget::PrinterClick, &TMoneyBudget::PreviewClick})
        ((*form).*command)();
    EXPECT_FALSE(form->ProjectDataSet->isActive());
    EXPECT_TRUE(host.printCalls.empty());
}

TEST_F(MoneyBudgetsCommands, DeletingALineRenumbersTheRestAndTakesItsAmountsOutOfEveryRowAbove)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // The line commands belong to the detail page; their buttons are off while the budget page is
    // shown.
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    const QString own = sourceField(*form, QStringLiteral("1.")), other = sourceField(*form, QStringLiteral("2."));
    const QString ask = askField(*form, QStringLiteral("302.")), money = moneyField(*form, QStringLiteral("302."));
    // Source 2. is not the school's own source and has a column because its figures use it. With
    // an empty field name the comparisons below would mean nothing.
    ASSERT_FALSE(other.isEmpty());
    // Holds the six values of a row in the same field order as the list of amounts taken away
    // below, because the two are matched by index.
    QMap<QString, QList<Currency>> before;
    for (const QString &id : {QStringLiteral("2.01."), QStringLiteral("2."), QStringLiteral(".")})
        for (const QString &f : {ask, money, QStringLiteral("AskMoney"), QStringLiteral("MoneyData"), own, other})
            before[id] << amount(*form, id, f);

    form->ProjectDataSet->setRecNo(3);
    form->DeleteClick();
    EXPECT_EQ(lineNumbers(*form), (QStringList{QStringLiteral("1 第1项"), QStringLiteral("2 第2项"), QStringLiteral("3 第4项"),
                                               QStringLiteral("4 第5项")}));
    // The line that moved up into the gap becomes the current one.
    EXPECT_EQ(current(*form), QStringLiteral("第4项"));
    // Line 3 asked and got 30, 18 from the own source and 12 from the other: gone from the
    // project, its group and the grand total.
    const QList<Currency> taken{Currency::fromInteger(30), Currency::fromInteger(30), Currency::fromInteger(30),
                                Currency::fromInteger(30), Currency::fromInteger(18), Currency::fromInteger(12)};
    for (const QString &id : {QStringLiteral("2.01."), QStringLiteral("2."), QStringLiteral(".")}) {
        int i = 0;
        for (const QString &f : {ask, money, QStringLiteral("AskMoney"), QStringLiteral("MoneyData"), own, other}) {
            EXPECT_EQ(amount(*form, id, f), before[id][i] - taken[i]) << id.toStdString() << ' ' << f.toStdString();
            ++i;
        }
    }
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(host.toolState(form.get(), tbSave), true);

    // After the last line no other follows, so the cursor falls back to the one before it. 第5项
    // goes and 第4项, by now number 3, is current.
    form->ProjectDataSet->last();
    form->DeleteClick();
    EXPECT_EQ(current(*form), QStringLiteral("第4项"));
    EXPECT_EQ(lineNumbers(*form).size(), 3);
}

TEST_F(MoneyBudgetsCommands, InsertingBeforeALineGivesItThatNumberAndMovesTheRestUp)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->ProjectDataSet->setRecNo(2);
    form->InsertClick();
    // The new line takes number 2 from the line it was put before, and 第2项 to 第5项 move on to 3 to
    // 6.
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger(), 2);
    form->ProjectDataSet->post();
    EXPECT_EQ(lineNumbers(*form), (QStringList{QStringLiteral("1 第1项"), QStringLiteral("2 [新项目]"), QStringLiteral("3 第2项"),
                                               QStringLiteral("4 第3项"), QStringLiteral("5 第4项"), QStringLiteral("6 第5项")}));

    // Append takes the number after the six lines, 7, and stays in the Insert state without being
    // posted. Cancel can therefore drop the line whole, and the count is six again.
    form->AppendClick();
    EXPECT_EQ(form->ProjectDataSet->state(), DataSet::State::Insert);
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger(), 7);
    form->CancelClick();
    EXPECT_EQ(form->ProjectDataSet->recordCount(), 6);
}

TEST_F(MoneyBudgetsCommands, AppendAndInsertPutTheCursorOnTheNewLinesFirstEditableColumn)
{
    auto form = create();
    form->show();
    form->activateWindow();
    // Qt reports a focus widget only while a window of the application is active, so the focus
    // checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    open(*form, QStringLiteral("1.01."));
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    // The test takes Num to be the first column that can be edited; if it were read-only the
    // cursor would have to go elsewhere.
    ASSERT_FALSE(form->ProjectGrid->columnByFieldName(QStringLiteral("Num"))->readOnly());
    const struct
    {
        void (TMoneyBudget::*command)();
        int recNo;     // the line current before the command
        qint64 before; // the new line's number before anything is typed
    } cases[] = {{&TMoneyBudget::AppendClick, 1, 6}, {&TMoneyBudget::InsertClick, 2, 2}};
    for (const auto &c : cases) {
        // Where the user was before: the notes of a line, then the other page's grid.
        form->ProjectDataSet->setRecNo(c.recNo);
        // The cursor starts in another column and the focus in another grid, so the command has to
        // move both for the checks below to hold.
        GridDriver(form->ProjectGrid).selectField(QStringLiteral("Notes"));
        form->BudgetGrid->setFocus();
        (form.get()->*c.command)();
        // Insert has already given the new line its number, so it is posted and in edit.
        ASSERT_NE(form->ProjectDataSet->state(), DataSet::State::Browse);
        ASSERT_EQ(current(*form), QStringLiteral("[新项目]"));
        EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger(), c.before);
        EXPECT_EQ(form->ProjectGrid->selectedFieldName(), QStringLiteral("Num"));
        // The focus may be on a widget inside the grid, such as a cell's editor, so the test asks
        // whether the grid contains it and not whether it is the grid.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && form->ProjectGrid->isAncestorOf(focus));
        // What the user types next is the new line's number: it moves to the place typed.
        QTest::keyClicks(focus, QStringLiteral("4"));
        // The typed 4 has to be committed before the line can move. From 6 the new line goes up
        // and pushes 第4项 and 第5项 to 5 and 6; from 2 it goes down and 第2项 and 第3项 become 2 and 3.
        // The result is the same order in both cases.
        DataGrid::commitPendingEdits(form.get());
        EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Num")).asInteger(), 4);
        EXPECT_EQ(current(*form), QStringLiteral("[新项目]"));
        EXPECT_EQ(lineNumbers(*form).at(3), QStringLiteral("4 [新项目]"));
        // Deleting the new line brings back the five lines numbered 1 to 5, which the next case
        // starts from.
        form->DeleteClick();
        EXPECT_EQ(lineNumbers(*form), (QStringList{QStringLiteral("1 第1项"), QStringLiteral("2 第2项"), QStringLiteral("3 第3项"),
                                                   QStringLiteral("4 第4项"), QStringLiteral("5 第5项")}));
    }
}

TEST_F(MoneyBudgetsCommands, PageSwitchAndLineCommandsFollowRightsAndLock)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    for (auto b : {tbAppend, tbInsert, tbDelete})
        EXPECT_EQ(host.toolState(form.get(), b), true) << b;
    // With the page just opened no line is being added, so Cancel is off although the other three
    // are on.
    EXPECT_EQ(host.toolState(form.get(), tbCancel), false);
    // Cancel is on only while there is something to give up: a line being added.
    form->AppendClick();
    EXPECT_EQ(host.toolState(form.get(), tbCancel), true);
    form->CancelClick();
    EXPECT_EQ(form->ProjectDataSet->recordCount(), 5);
    EXPECT_EQ(host.toolState(form.get(), tbCancel), false);
    // A typed amount is stored at once: nothing is left to cancel.
    GridDriver lines(form->ProjectGrid);
    lines.select(0, QStringLiteral("AskMoney"));
    lines.type(QStringLiteral("12"));
    // Tab leaves the cell, and with that the typed 12 is stored.
    lines.key(Qt::Key_Tab);
    EXPECT_EQ(host.toolState(form.get(), tbCancel), false);
    form->PageControl->setCurrentWidget(form->BudgetSheet);
    for (auto b : {tbAppend, tbInsert, tbCancel, tbDelete})
        EXPECT_EQ(host.toolState(form.get(), b), false) << b;

    // Locked, or without the right to edit: no line may be added or deleted by any path.
    for (bool locked : {true, false}) {
        // The two passes differ in the one thing that forbids editing. First the edit year is next
        // year while the rights are complete; then the edit year is right but the Edit right is
        // denied. The form is created after both are set.
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(locked ? year + 1 : year));
        host.deniedRights = locked ? QSet<QString>{} : QSet<QString>{QStringLiteral("Edit")};
        auto other = create();
        open(*other, QStringLiteral("1.01."));
        other->PageControl->setCurrentWidget(other->ProjectSheet);
        for (auto b : {tbAppend, tbInsert, tbDelete})
            EXPECT_EQ(host.toolState(other.get(), b), false) << b;
        // These calls go past the disabled buttons, so the commands themselves must refuse: five
        // lines remain and the dataset stays in Browse.
        other->AppendClick();
        other->InsertClick();
        other->DeleteClick();
        EXPECT_EQ(other->ProjectDataSet->recordCount(), 5);
        EXPECT_EQ(other->ProjectDataSet->state(), DataSet::State::Browse);
    }
}

TEST_F(MoneyBudgetsCommands, ThePrintedPagesCarryTheYearAndTheOrganisation)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // The budget page is printed under the form's menu caption, while the detail page has a fixed
    // title of its own.
    const QString menu = form->GetMenuEntry(form.get()).caption;
    // The budget page is still the current one after the load, so this prints BudgetGrid.
    form->PrinterClick();
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->PreviewClick();
    ASSERT_EQ(host.printCalls.size(), 2u);
    EXPECT_EQ(host.printCalls[0].grid, form->BudgetGrid);
    EXPECT_EQ(host.printCalls[0].title, QStringLiteral("(%1 年度) ").arg(year) + menu + QStringLiteral(" [1.01.] 第一中学"));
    EXPECT_EQ(host.printCalls[0].subtitle, QStringLiteral("预算单位: [1.01.] 第一中学"));
    EXPECT_FALSE(host.printCalls[0].preview);
    EXPECT_EQ(host.printCalls[1].grid, form->ProjectGrid);
    EXPECT_EQ(host.printCalls[1].title, QStringLiteral("(%1 年度) 专项支出明细表 [1.01.] 第一中学").arg(year));
    EXPECT_TRUE(host.printCalls[1].preview);
    // 导出 takes the same title, and names its file by it: year and organisation.
    const QString file = GridExporter(host.printCalls[0].grid, host.printCalls[0].title, host.printCalls[0].subtitle).suggestedFileName();
    // The name is compared at its start and end only; the menu caption between them is left open.
    EXPECT_TRUE(file.startsWith(QStringLiteral("(%1 年度) ").arg(year))) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral(" [1.01.] 第一中学"))) << file.toStdString();

    // A project page without lines prints nothing; the budget page always prints.
    auto empty = create();
    open(*empty, QStringLiteral("1.02."));
    empty->PageControl->setCurrentWidget(empty->ProjectSheet);
    empty->PrinterClick();
    // The count is still two, so the call on the page without lines reached no printer.
    EXPECT_EQ(host.printCalls.size(), 2u);
    empty->PageControl->setCurrentWidget(empty->BudgetSheet);
    empty->PrinterClick();
    EXPECT_EQ(host.printCalls.size(), 3u);
}

TEST_F(MoneyBudgetsCommands, TheItemPickerAddsNewItemsLeftOfTheTotalsInItsOrder)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // Six entries: an Ask and a Money column for 301. and for 302., then the totals AskMoney and
    // MoneyData.
    const QStringList loaded = itemTitles(form->BudgetGrid);

    pick({QStringLiteral("301."), QStringLiteral("302.")}); // already columns
    form->BtnBudItemClick(form->BtnBudItem);
    EXPECT_EQ(itemTitles(form->BudgetGrid), loaded);

    // Ticked in reverse on purpose: the new columns must follow the picker's order, 303. before
    // 304., and not the order of ticking.
    pick({QStringLiteral("304."), QStringLiteral("303.")});
    form->BtnBudItemClick(form->BtnBudItem);
    const QStringList titles = itemTitles(form->BudgetGrid);
    // Two new items bring two columns each. They start at index 4, behind the pairs of 301. and
    // 302., and push the totals to the right.
    ASSERT_EQ(titles.size(), loaded.size() + 4);
    EXPECT_EQ(titles.mid(4, 4), (QStringList{QStringLiteral("Ask_2=本年度预算数|303.|科目303.|申请数"),
                                             QStringLiteral("Money_2=本年度预算数|303.|科目303.|核定数"),
                                             QStringLiteral("Ask_3=本年度预算数|304.|科目304.|申请数"),
                                             QStringLiteral("Money_3=本年度预算数|304.|科目304.|核定数")}));
    EXPECT_TRUE(titles.last().startsWith(QLatin1String("MoneyData=")));
    EXPECT_TRUE(amount(*form, QStringLiteral("1.01."), QStringLiteral("Money_2")).isZero());
    // The item list of the detail lines must offer the new item too, or no line could be given it.
    EXPECT_TRUE(form->ItemIdColumn->keyList().contains(QStringLiteral("303.")));
    // Adding a column changes no figure, so there is nothing to save yet.
    EXPECT_FALSE(form->Modified);
}

TEST_F(MoneyBudgetsCommands, TheFirstItemOfAnOrganisationWithoutFiguresShowsTheDetailPage)
{
    auto form = create();
    open(*form, QStringLiteral("1.02."));
    const int page = form->PageControl->indexOf(form->ProjectSheet);
    // Without any item column the detail page is hidden; the first item picked brings it up.
    ASSERT_FALSE(form->PageControl->isTabVisible(page));
    pick({QStringLiteral("303.")});
    form->BtnBudItemClick(form->BtnBudItem);
    EXPECT_TRUE(form->PageControl->isTabVisible(page));
}

TEST_F(MoneyBudgetsCommands, APickerSelectionBeyondTheColumnsIsRefusedSayingHowManyStillFit)
{
    // Makes the codes 901. to 970., as the number is padded to two digits with a zero.
    for (int i = 1; i <= 70; ++i)
        addItem(QStringLiteral("9%1.").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("多余%1").arg(i));
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    QStringList many;
    // The form holds at most 64 items and has two already, so 62 more fit and 63 are one too many.
    for (int i = 1; i <= 63; ++i)
        many << QStringLiteral("9%1.").arg(i, 2, 10, QLatin1Char('0'));
    pick(many);
    form->BtnBudItemClick(form->BtnBudItem);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("最多还能添加 62 个科目"))) << host.messages[0].text.toStdString();
    // The selection is refused as a whole: no item is added, and the selector goes back to the two
    // loaded items.
    EXPECT_EQ(form->ItemColumns.size(), 2u);
    EXPECT_EQ(form->ItemSelector->selectedCount(), 2);

    // With one fewer the items come to 2 + 62 = 64, exactly the limit, and no second message
    // appears.
    many.removeLast();
    pick(many);
    form->BtnBudItemClick(form->BtnBudItem);
    EXPECT_EQ(form->ItemColumns.size(), 64u);
    EXPECT_EQ(host.messages.size(), 1);
}

TEST_F(MoneyBudgetsCommands, TheSourcePickerStartsFromTheOwnSourceAndNeverAddsIt)
{
    auto form = create();
    open(*form, QStringLiteral("1.02.")); // no figures: only its own source
    ASSERT_EQ(form->OriginColumns.size(), 1u);
    pick({});
    form->BtnOriginClick(form->BtnOrigin);
    // The own source comes ticked in the picker, but it has its column from the load, so accepting
    // it adds no second one.
    EXPECT_EQ(form->OriginSelector->selectedIds(), QStringList{QStringLiteral("1.")});
    EXPECT_EQ(form->OriginColumns.size(), 1u);

    pick({QStringLiteral("3.")});
    form->BtnOriginClick(form->BtnOrigin);
    ASSERT_EQ(form->OriginColumns.size(), 2u);
    // The own source keeps index 0 and the picked one is added behind it.
    EXPECT_EQ(form->OriginColumns[1]->OriginId, QStringLiteral("3."));
    EXPECT_EQ(form->OriginColumns[1]->BudgetColumn->title(), QStringLiteral("资金来源|事业收入"));
    // The new source's column on the detail page must accept input, since its amounts are entered
    // there.
    EXPECT_FALSE(form->OriginColumns[1]->ProjectColumn->readOnly());
}

TEST_F(MoneyBudgetsCommands, ItemsAddedAfterACancelledPickerKeepTheKindsOfTheLoadedColumns)
{
    auto form = create();
    Choice askOnly;
    askOnly.organiseId = QStringLiteral("1.01.");
    askOnly.budgetData = false;
    open(*form, askOnly);
    // The operator ticks 核定数 in the organisation picker, then cancels it.
    Choice cancelled = askOnly;
    cancelled.budgetData = true;
    cancelled.accept = false;
    // The dialog is answered with budgetData ticked and then rejected, so the form still shows the
    // load with Ask columns alone.
    open(*form, cancelled);
    pick({QStringLiteral("303.")});
    form->BtnBudItemClick(form->BtnBudItem);
    const auto &added = *form->ItemColumns.back();
    // The new item must follow the columns on screen, not the last ticks in the cancelled dialog:
    // it gets an Ask column and no Money column.
    EXPECT_NE(added.AskColumn, nullptr);
    EXPECT_EQ(added.MoneyColumn, nullptr);
}

} // namespace
