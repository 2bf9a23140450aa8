// Saving from the entry form: what a load, an edit and a save leave in the database, on a
// unit with everything the window cannot show, and the questions before work is replaced
// or dropped.

#include "EntryFixture.h"
#include "tests/entry/BudgetRows.h"
#include "tests/support/GridDriver.h"

#include "codes/SelectBudgetItems.h"
#include "host/DemoData.h"
#include "host/GridPrinter.h"
#include "host/Host.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

/// Organisation 1.01. of group 1. holds, besides what its window shows and writes back,
/// amounts of a project its load leaves out (3.01.), of items beyond the 64 column pairs
/// (I65., I66.), a detail line's split over sources beyond the 32 columns (S33., S34.) and
/// its group project's own rows (1.). Organisation 1.02. and last year stand beside it.
class MoneyBudgetsSave : public EntryFixture
{
protected:
    // Each group of rows stands for something a save could lose or change. Most amounts differ
    // from one another, so a value that lands in the wrong cell shows up.
    void SetUp() override
    {
        // The edit year equal to the year of the budget leaves it open for changes. A later test
        // sets it one year ahead to lock it.
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year));
        addDept(1);
        // With S02. to S34. this makes 34 sources for 32 columns, so S33. and S34. find no column.
        addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
        for (int s = 2; s <= 34; ++s)
            addOrigin(QStringLiteral("S%1.").arg(s, 2, 10, QLatin1Char('0')), QStringLiteral("来源%1").arg(s));
        addOrganise(QStringLiteral("1."), QStringLiteral("教育局"), true);
        addOrganise(QStringLiteral("1.01."), QStringLiteral("第一中学"));
        addOrganise(QStringLiteral("1.02."), QStringLiteral("第二中学"));
        addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        addProject(QStringLiteral("1.01."), QStringLiteral("工资福利"));
        addProject(QStringLiteral("1.02."), QStringLiteral("公用经费"));
        addProject(QStringLiteral("2."), QStringLiteral("项目支出"), true);
        addProject(QStringLiteral("2.01."), QStringLiteral("设备购置"), false, true);
        addProject(QStringLiteral("3."), QStringLiteral("部门项目"), true);
        addProject(QStringLiteral("3.01."), QStringLiteral("部门专用"));
        // The pattern takes in the group 3. as well as 3.01., and these two flags are what keeps
        // 3.01. out of the load.
        exec(QStringLiteral("UPDATE CFB_PROJECT SET IsDept = 1, IsNoDept = 0 WHERE Id LIKE '3.%'"));
        // Two more items than there are column pairs, which leaves I65. and I66. without a place
        // in the grid.
        for (int i = 1; i <= 66; ++i)
            addItem(item(i), QStringLiteral("科目%1").arg(i));

        // Request and approval differ for each item, for example 103 and 93 for item 3, so a swap
        // of the two columns cannot pass unnoticed.
        for (int i = 1; i <= 66; ++i)
            sheet("1.01.", "1.01.", item(i), QString::number(100 + i), QString::number(90 + i));
        // The half makes sure that decimals survive the way through the grid and back.
        sheet("1.01.", "1.02.", item(2), QStringLiteral("60"), QStringLiteral("50.5"));
        sheet("1.01.", "3.01.", item(1), QStringLiteral("30"), QStringLiteral("30"));
        sheet("1.01.", "1.", item(1), QStringLiteral("7"), QStringLiteral("7"));
        // An explanation each for a shown project, a project left out and a group, because these
        // texts are stored in a table of their own and could be lost separately from the amounts.
        exec(QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, %1, '1.01.', '1.01.', '按人数测算')")
                 .arg(year));
        exec(QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, %1, '1.01.', '3.01.', '部门说明')")
                 .arg(year));
        exec(QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, %1, '1.01.', '1.', '组的说明')")
                 .arg(year));
        // A detail line split over every source: the own one takes what the 33 others leave.
        addAmount(QStringLiteral("1.01."), QStringLiteral("2.01."), item(1), QStringLiteral("100"), QStringLiteral("90"), 1, 0,
                  QStringLiteral("电脑"));
        // The approved 90 less 33 sources of 1 each leaves 57 for source 1., so the split adds up
        // exactly.
        addSource(QStringLiteral("1.01."), QStringLiteral("2.01."), item(1), QStringLiteral("1."), QStringLiteral("57"), 1);
        for (int s = 2; s <= 34; ++s)
            addSource(QStringLiteral("1.01."), QStringLiteral("2.01."), item(1), QStringLiteral("S%1.").arg(s, 2, 10, QLatin1Char('0')),
                      QStringLiteral("1"), 1);
        // Shares project and item with 1.01., so a save that forgot to filter by organisation
        // would damage it.
        sheet("1.02.", "1.01.", item(1), QStringLiteral("40"), QStringLiteral("40"));
        // The same organisation, project and item one year earlier, which would catch a save that
        // forgot to filter by year.
        addAmount(QStringLiteral("1.01."), QStringLiteral("1.01."), item(1), QStringLiteral("0"), QStringLiteral("80"), 0, -1);
    }

    // Two digits with a leading zero, as in I05., so that the order of the texts is the order of
    // the numbers.
    static QString item(int i) { return QStringLiteral("I%1.").arg(i, 2, 10, QLatin1Char('0')); }
    // Writes an amount together with its split, the whole approved amount coming from source 1.
    // Without the second row the cell would have an approval and no source.
    void sheet(const char *org, const char *pro, const QString &itemId, const QString &ask, const QString &money)
    {
        addAmount(QString::fromLatin1(org), QString::fromLatin1(pro), itemId, ask, money);
        addSource(QString::fromLatin1(org), QString::fromLatin1(pro), itemId, QStringLiteral("1."), money);
    }
    // With no argument this takes in all organisations and years of Inc 1, so damage outside the
    // edited unit is seen too.
    QStringList stored(const QString &where = QStringLiteral("Inc = 1")) { return budgetRows(host.connection(), where); }

    /// Every cell a grid shows, with its titles, in grid order. A zero amount is painted
    /// as an empty cell, and an empty amount counts as zero.
    static QStringList cells(const DataGrid *grid)
    {
        QStringList texts;
        const QList<DataGridColumn *> columns = grid->visibleColumns();
        // The titles go in first, so a column that is missing, added or renamed is found even when
        // the grid has no rows.
        for (const DataGridColumn *c : columns)
            texts << c->title();
        // Each entry carries its row and field name, so a difference can be read without counting
        // cells.
        for (int row = 0; row < grid->rowCount(); ++row)
            for (const DataGridColumn *c : columns)
                texts << QStringLiteral("%1 %2: %3").arg(row).arg(c->fieldName(), zeroBlank(grid->cellText(row, c)));
        return texts;
    }

    // Needed because a window that was typed into may hold an empty amount where a reloaded one
    // holds zero. Just the exact text 0.00 counts, and 10.00 stays as it is.
    static QString zeroBlank(const QString &text) { return text == u"0.00" ? QString() : text; }

    /// Types an amount into a cell of a budget row, as the operator does.
    void type(TMoneyBudget &form, const QString &projectId, const QString &field, const QString &text)
    {
        // Does not switch pages, so the budget page has to be the current one.
        GridDriver grid(form.BudgetGrid);
        grid.select(form.budgetRecNo(projectId) - 1, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
};

// The entries where two lists of cells differ, side by side ("" when both are equal).
QStringList difference(const QStringList &a, const QStringList &b)
{
    QStringList out;
    // Runs to the end of the longer list. An entry past the end of the other counts as empty, so
    // surplus cells are reported and not cut off.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            out << a.value(i) + QStringLiteral(" <> ") + b.value(i);
    return out;
}

// What the load cannot show, by case, as queries on the organisation's rows this year.
QStringList unseen(int year)
{
    // Ends in AND, so that each case below just adds its own condition.
    const QString org = QStringLiteral("Inc = 1 AND IsYear = %1 AND Org_Id = '1.01.' AND ").arg(year);
    // The edit test pairs these by position with the rows it read before the save, so the order
    // must be the same at each call.
    return {org + QStringLiteral("Pro_Id = '3.01.'"), org + QStringLiteral("Item_Id IN ('I65.', 'I66.')"),
            org + QStringLiteral("Ori_Id IN ('S33.', 'S34.')"), org + QStringLiteral("Pro_Id = '1.'")};
}

TEST_F(MoneyBudgetsSave, ALoadAndASaveWithoutEditLeaveEveryRowAsItWas)
{
    const QStringList before = stored();
    // Makes sure there is something to lose in each case. With no such rows the comparison at the
    // end would prove nothing.
    for (const QString &where : unseen(year))
        ASSERT_FALSE(stored(where).isEmpty()) << where.toStdString();
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // Both limits are reached here, and with the missing project below this confirms that the
    // window really does not hold those rows.
    ASSERT_EQ(form->ItemColumns.size(), 64u);
    ASSERT_EQ(form->OriginColumns.size(), 32u);
    // Record number 0 means the project is not in the sheet.
    ASSERT_EQ(form->budgetRecNo(QStringLiteral("3.01.")), 0);
    form->SaveClick();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    EXPECT_EQ(stored(), before);
}

TEST_F(MoneyBudgetsSave, AnEditedBudgetOpensAgainExactlyAsSavedAndKeepsWhatTheWindowCannotShow)
{
    QList<QStringList> unseenBefore;
    for (const QString &where : unseen(year))
        unseenBefore << stored(where);
    // Everything of Inc 1 but this unit in this year, which takes in organisation 1.02. and last
    // year's rows.
    const QStringList otherBefore = stored(QStringLiteral("Inc = 1 AND NOT (Org_Id = '1.01.' AND IsYear = %1)").arg(year));

    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // Changes an amount that is already stored, where the next edit fills a cell that had no row:
    // project 1.02. has amounts for item 2 alone.
    type(*form, QStringLiteral("1.01."), moneyField(*form, item(3)), QStringLiteral("1234.56"));
    type(*form, QStringLiteral("1.02."), askField(*form, item(5)), QStringLiteral("8"));
    type(*form, QStringLiteral("1.02."), QStringLiteral("Explain"), QStringLiteral("新的说明"));
    ASSERT_TRUE(form->Modified);
    // Both grids are read before the save, as the operator sees them, and compared later with a
    // window that reads them from the database.
    const QStringList sheet = cells(form->BudgetGrid);
    const QStringList lines = cells(form->ProjectGrid);
    // Drops what the load reported, so the first entry below belongs to the save.
    host.progress.clear();
    form->SaveClick();
    // Progress over the rows written back (the ordinary project rows and the lines), to its
    // end, then closed.
    const int rows = int(form->budgetImage().rows.size() + form->budgetImage().lines.size());
    // Start, end and close are the least that can be reported.
    ASSERT_GE(host.progress.size(), 3);
    // A negative number opens the progress display and gives its range.
    EXPECT_EQ(host.progress.first(), -rows);
    // The last step must reach the full count just before the closing 0, so the bar does not
    // vanish half way.
    EXPECT_EQ(host.progress[host.progress.size() - 2], rows);
    EXPECT_EQ(host.progress.last(), 0);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    EXPECT_FALSE(form->Modified);
    // Nothing is left to save, and another budget can be opened.
    EXPECT_EQ(host.toolState(form.get(), tbSave), false);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true);

    for (int i = 0; i < unseenBefore.size(); ++i)
        EXPECT_EQ(stored(unseen(year)[i]), unseenBefore[i]) << unseen(year)[i].toStdString();
    EXPECT_EQ(stored(QStringLiteral("Inc = 1 AND NOT (Org_Id = '1.01.' AND IsYear = %1)").arg(year)), otherBefore);
    // The new cell's row gets an identity made of the organisation and the line number, which is 0
    // for the budget sheet.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT RowIdent FROM CFB_BUDEXT WHERE Org_Id = '1.01.' AND Pro_Id = '1.02.' "
                                              "AND Item_Id = 'I05.' AND IsYear = %1").arg(year)),
              QStringLiteral("1.01.|0"));
    // The detail line is number 1, so its identity ends in 1.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT RowIdent FROM CFB_BUDEXT WHERE Org_Id = '1.01.' AND Num = 1 AND IsYear = %1")
                                   .arg(year)),
              QStringLiteral("1.01.|1"));

    // The same grids, cell for cell, in a window that loads it again.
    auto again = create();
    open(*again, QStringLiteral("1.01."));
    // Comparing through the list of differences prints the few cells that differ and not both
    // grids in full.
    EXPECT_EQ(difference(cells(again->BudgetGrid), sheet), QStringList());
    EXPECT_EQ(difference(cells(again->ProjectGrid), lines), QStringList());

    // Saving twice leaves what saving once did.
    const QStringList once = stored();
    form->SaveClick();
    // This window loaded before the save just above. That save stored the same figures again, so
    // there is nothing to ask about.
    again->SaveClick();
    EXPECT_EQ(stored(), once);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(MoneyBudgetsSave, ALineStillBeingInsertedIsNotSaved)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    // Starts a new line and leaves it open, with nothing typed into it.
    form->AppendClick();
    ASSERT_EQ(form->ProjectDataSet->state(), DataSet::State::Insert);
    form->SaveClick();
    // The save gives up the untouched line and does not post it, so an empty line never reaches
    // the database.
    EXPECT_EQ(form->ProjectDataSet->state(), DataSet::State::Browse);
    // The one line left is the line that was loaded.
    EXPECT_EQ(form->ProjectDataSet->recordCount(), 1);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDEXT"), QStringLiteral("Org_Id = '1.01.' AND Num > 0")), 1);
}

TEST_F(MoneyBudgetsSave, AFailingStatementLeavesTheDatabaseAsItWasAndSaysWhy)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // A valid edit that the failing save would also write. It has to be undone with the rest for
    // the database to be as it was.
    type(*form, QStringLiteral("1.01."), moneyField(*form, item(3)), QStringLiteral("5"));
    // Someone removes the project meanwhile; its rows are written after the others.
    exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.09.', '09', '1.', '新项目')"));
    // (a row the window holds whose project no longer exists)
    form->BudgetDataSet->append();
    // The row is put straight into the data set, since the window offers no such project.
    form->BudgetDataSet->fieldByName(QStringLiteral("Id")).setString(QStringLiteral("1.09."));
    // Gives the row a text, so the save has something to write for it.
    form->BudgetDataSet->fieldByName(QStringLiteral("Explain")).setString(QStringLiteral("x"));
    form->BudgetDataSet->post();
    exec(QStringLiteral("DELETE FROM CFB_PROJECT WHERE Id = '1.09.'"));
    // Read after the project is gone, so the comparison covers the save alone.
    const QStringList before = stored();
    form->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("数据保存失败!\n"))) << host.messages[0].text.toStdString();
    // Longer than the heading and its line breaks, so a reason must follow.
    EXPECT_GT(host.messages[0].text.size(), QStringLiteral("数据保存失败!\n\n").size());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(form->Modified);
    // The progress display is closed after a failure too, or it would stay on the screen.
    EXPECT_EQ(host.progress.last(), 0);

    // A database the save cannot reach is no silent success either.
    form->GetConnectionString.assign(nullptr, +[](void *) { return QStringLiteral("sqlite:/nonexistent-folder/budget.db"); });
    form->SaveClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_TRUE(host.messages[1].text.startsWith(QStringLiteral("数据保存失败!\n"))) << host.messages[1].text.toStdString();
    // The reason has to name the place that could not be opened, so that the operator can tell a
    // wrong path from a refused figure.
    EXPECT_TRUE(host.messages[1].text.contains(QStringLiteral("nonexistent-folder"))) << host.messages[1].text.toStdString();
    EXPECT_TRUE(form->Modified);
    // Save stays available, so the operator can try again once the database is back.
    EXPECT_EQ(host.toolState(form.get(), tbSave), true);
}

TEST_F(MoneyBudgetsSave, ARollUpALockedBudgetOrAnOperatorWithoutRightsNeverSaves)
{
    const QStringList before = stored();
    auto form = create();
    // A group organisation opens as a summary of the units under it, which has no rows of its own
    // to write back.
    open(*form, QStringLiteral("1."));
    ASSERT_TRUE(form->SummaryMode);
    form->SaveClick();
    EXPECT_EQ(host.toolState(form.get(), tbSave), false);
    open(*form, QStringLiteral("."));
    form->SaveClick();
    // One year ahead locks this year's budget. The setting is changed before a new window loads,
    // as the lock is checked on that window.
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year + 1));
    auto locked = create();
    open(*locked, QStringLiteral("1.01."));
    ASSERT_TRUE(locked->Locked);
    locked->Modified = true; // whatever the toolbar says
    locked->SaveClick();
    EXPECT_EQ(host.toolState(locked.get(), tbSave), false);
    // Nor saves an operator who may neither request nor approve.
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year));
    host.deniedRights = {QStringLiteral("Edit"), QStringLiteral("Admin")};
    auto viewer = create();
    open(*viewer, QStringLiteral("1.01."));
    // Shows that the year is open again, so what stops the save below is the missing rights and
    // not the lock.
    ASSERT_FALSE(viewer->Locked);
    viewer->Modified = true;
    viewer->SaveClick();
    EXPECT_EQ(host.toolState(viewer.get(), tbSave), false);
    EXPECT_EQ(stored(), before);
    // None of these saves says anything. A refusal is told when rights are lost while the window
    // is open, but here the window never offered a save.
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(MoneyBudgetsSave, TheLaterOfTwoOperatorsIsAskedBeforeReplacingTheEarliersBudget)
{
    auto first = create();
    auto second = create();
    // Both windows load the same state before either saves, which makes the second one out of date
    // after the first save.
    open(*first, QStringLiteral("1.01."));
    open(*second, QStringLiteral("1.01."));
    type(*first, QStringLiteral("1.01."), moneyField(*first, item(1)), QStringLiteral("1000"));
    type(*second, QStringLiteral("1.01."), moneyField(*second, item(1)), QStringLiteral("2000"));
    first->SaveClick();
    // The state a No must leave untouched.
    const QStringList firstBudget = stored();
    ASSERT_TRUE(host.messages.isEmpty());

    // The first save needed no answer, so this one goes to the second window's question.
    host.messageAnswers.push_back(QMessageBox::No);
    second->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    // The question names who saved meanwhile (from the history).
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("操作员“001”于 "))) << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("已保存过这个单位本年度的预算"))) << host.messages[0].text.toStdString();
    EXPECT_EQ(stored(), firstBudget);
    // A No keeps the typed work, so the same save can be tried again below.
    EXPECT_TRUE(second->Modified);

    // The question comes again because the No did not make the window accept the other budget as
    // its base.
    host.messageAnswers.push_back(QMessageBox::Yes);
    second->SaveClick();
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_FALSE(second->Modified);
    // Exactly the second budget: as if the first had never saved.
    const QStringList secondBudget = stored();
    // Guards against a Yes that clears Modified but writes nothing.
    EXPECT_NE(secondBudget, firstBudget);
    auto reload = create();
    open(*reload, QStringLiteral("1.01."));
    // Read through a fresh window, so the 2000 comes from the database and not from what the
    // second window still holds.
    EXPECT_EQ(amount(*reload, QStringLiteral("1.01."), moneyField(*reload, item(1))), Currency::fromInteger(2000));
    // And the second window saves again without asking: it knows what it stored.
    second->SaveClick();
    EXPECT_EQ(host.messages.size(), 2);
}

TEST_F(MoneyBudgetsSave, ASaveBySomeoneElseWhileTheWindowLoadsIsAskedAbout)
{
    // Another operator's save commits while the load reads the amounts.
    bool saved = false;
    // The hook sees each statement, and its false lets the statement go on. It serves here just to
    // slip a write in at a chosen moment of the load.
    host.failStatement = [&](const QString &statement) {
        // The sum over the requests marks the reading of the amounts. The flag is set before the
        // update runs, so it happens once even if the load sends such a statement again.
        if (!saved && statement.contains(QStringLiteral("SUM(AskMoney)"))) {
            saved = true;
            // A connection of its own, so the change is committed apart from the load. I66. has no
            // column in the window, so the change must be noticed by other means than the cells
            // shown.
            Connection::open(host.db().connectionString())
                ->execute(QStringLiteral("UPDATE CFB_BUDEXT SET MoneyData = 1 WHERE Org_Id = '1.01.' AND Item_Id = 'I66.'"));
        }
        return false;
    };
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // Removes the hook before the save, which also ends its use of the local flag.
    host.failStatement = nullptr;
    // Without this the test could go on although the load never sent the expected statement.
    ASSERT_TRUE(saved);
    host.messageAnswers.push_back(QMessageBox::No);
    form->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    // The update left no entry in the history, so the question can speak of someone else but
    // cannot name an operator.
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("他人已保存"))) << host.messages[0].text.toStdString();
}

TEST_F(MoneyBudgetsSave, UnsavedChangesAreAskedAboutBeforeAnotherBudgetIsOpened)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QStringList before = stored();
    type(*form, QStringLiteral("1.01."), moneyField(*form, item(1)), QStringLiteral("1"));

    // Cancel must stop the opening as well as the save: the old budget stays, with its edit.
    host.messageAnswers.push_back(QMessageBox::Cancel);
    open(*form, QStringLiteral("1.02."));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("保存修改吗?"));
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
    EXPECT_TRUE(form->Modified);

    // Discard opens the other budget and writes nothing of the typed 1.
    host.messageAnswers.push_back(QMessageBox::Discard);
    open(*form, QStringLiteral("1.02."));
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.02."));
    EXPECT_EQ(stored(), before);

    // The window now shows 1.02., whose amount here was 40.
    type(*form, QStringLiteral("1.01."), moneyField(*form, item(1)), QStringLiteral("41"));
    host.messageAnswers.push_back(QMessageBox::Save);
    open(*form, QStringLiteral("1.01."));
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
    // The source table is read because the cell has a single source, and its share has to follow
    // the amount from 40 to 41.
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_ORIEXT WHERE Org_Id = '1.02.' AND IsYear = %1").arg(year))
                  .toDouble(),
              41);
    // Closing the window asks the same way.
    type(*form, QStringLiteral("1.01."), moneyField(*form, item(1)), QStringLiteral("3"));
    host.messageAnswers.push_back(QMessageBox::Cancel);
    // Cancel keeps the window open, just as it kept the budget above.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(host.messages.last().text, QStringLiteral("保存修改吗?"));
}

} // namespace

namespace {

/// The demo database, made by the host's own generator in the test's database.
class MoneyBudgetsSaveDemo : public EntryFixture
{
protected:
    void SetUp() override
    {
        // Clears what the fixture put into these two tables, so the generator fills them itself.
        exec(QStringLiteral("DELETE FROM CFB_FEND"));
        exec(QStringLiteral("DELETE FROM SYS_INC"));
        // A host of its own on the same database file. It lasts until the end of this function,
        // and the tests go on with the fixture's host.
        Host demo(Connection::open(host.db().connectionString()));
        DemoData::populate(demo);
        // Operator and edit year must be those the generator works with, or the demo budgets would
        // not open for changes.
        host.operatorCode = QString::fromLatin1(DemoData::operatorCode);
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(DemoData::thisYear));
    }
};

TEST_F(MoneyBudgetsSaveDemo, LoadAndSaveWithoutEditLeaveTheDemoAsItWas)
{
    // The largest organisation, one with special lines and a fee-financed one.
    Query largest;
    largest.setConnection(&host.connection());
    // Counts the source rows of each organisation. Equal counts are ordered by code, so the same
    // organisation is picked in each run.
    largest.addSql(QStringLiteral("SELECT Org_Id, COUNT(*) AS n FROM CFB_ORIEXT WHERE Inc = 1 AND IsYear = %1 "
                                  "GROUP BY Org_Id ORDER BY 2 DESC, 1").arg(DemoData::thisYear));
    largest.open();
    // The first row of the sorted result is the largest organisation. The other three are fixed
    // codes of the demo.
    const QStringList organisations{largest.field(0).asString(), QStringLiteral("01.002."), QStringLiteral("05.003."),
                                    QStringLiteral("03.010.")};
    const QStringList before = budgetRows(host.connection(), QStringLiteral("Inc IN (1, 2)"));
    // Makes sure the generator filled the tables, since two empty lists would be equal as well.
    ASSERT_GT(before.size(), 1000);
    // One window serves all the organisations. A save that left Modified set would bring up a
    // question at the next open, and the check on messages would show it.
    auto form = create();
    int saved = 0;
    for (const QString &org : organisations) {
        Choice c;
        c.organiseId = org;
        c.year = DemoData::thisYear;
        open(*form, c);
        // Confirms that the open went through, so the save is not run on the organisation before.
        ASSERT_EQ(form->OrganiseId, org);
        if (form->Locked)
            continue;
        ++saved;
        form->SaveClick();
        // Messages are not cleared between the organisations, so the first failure is also
        // reported for those that follow.
        EXPECT_TRUE(host.messages.isEmpty()) << org.toStdString() << host.messages.value(0).text.toStdString();
        EXPECT_EQ(budgetRows(host.connection(), QStringLiteral("Inc IN (1, 2)")), before) << org.toStdString();
    }
    // A locked budget is skipped above, so this keeps the test from passing with hardly anything
    // saved. One of the four may be locked.
    EXPECT_GE(saved, 3);
}

// The printed pages as the host prints them: kept as PDF files for a look when
// TARNWICK_SCREENSHOT_DIR names a folder.
TEST_F(MoneyBudgetsSaveDemo, BothPagesPrintWithTheirTitles)
{
    auto form = create();
    Choice c;
    c.organiseId = QStringLiteral("02.002.");
    c.year = DemoData::thisYear;
    open(*form, c);
    // Preview takes the page that is current, so the budget sheet is printed first and the detail
    // lines after the change of page. The file names below follow the same order.
    form->PreviewClick();
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->PreviewClick();
    ASSERT_EQ(host.printCalls.size(), 2u);
    // Removed with its contents at the end of the test, so the files stay just when the variable
    // names another folder.
    QTemporaryDir temporary;
    const QString dir = qEnvironmentVariableIsEmpty("TARNWICK_SCREENSHOT_DIR") ? temporary.path()
                                                                              : qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    const char *names[] = {"moneybudget-print.pdf", "moneybudget-projects-print.pdf"};
    for (int i = 0; i < 2; ++i) {
        const TestHost::PrintCall &call = host.printCalls[i];
        EXPECT_TRUE(call.preview);
        EXPECT_TRUE(call.title.startsWith(QStringLiteral("(%1 年度) ").arg(DemoData::thisYear))) << call.title.toStdString();
        EXPECT_TRUE(call.subtitle.startsWith(QStringLiteral("预算单位: [02.002.] "))) << call.subtitle.toStdString();
        // Prints from the grid that the window handed over, so the form has to live until the
        // printing is done.
        GridPrinter printer(call.grid, call.title, call.subtitle);
        ASSERT_TRUE(printer.printToPdf(dir + QLatin1Char('/') + QLatin1String(names[i])));
        EXPECT_GE(printer.pageCount(), 1);
        // Zero amounts print blank, as the sheet draws them.
        for (const QList<GridPrinter::Cell> &row : printer.rows())
            for (const GridPrinter::Cell &cell : row)
                EXPECT_NE(cell.text, QStringLiteral("0.00")) << names[i];
    }
    // The lines' footer sums print whole.
    QProcess pdfText;
    // The dash sends the text to standard output, and the encoding is set because the pages hold
    // Chinese text.
    pdfText.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                dir + QStringLiteral("/moneybudget-projects-print.pdf"), QStringLiteral("-")});
    // Also fails when the program is not installed, so the test needs pdftotext on the machine.
    ASSERT_TRUE(pdfText.waitForFinished(30000));
    const QString printed = QString::fromUtf8(pdfText.readAllStandardOutput());
    // The second call is the page with the detail lines.
    const DataGrid *lines = host.printCalls[1].grid;
    for (const char *field : {"AskMoney", "MoneyData"}) {
        // The sum is taken as the grid formats it, so a footer cut off by a narrow column would
        // not be found in the printed text.
        const QString sum = lines->footerText(lines->columnByFieldName(QLatin1String(field)));
        EXPECT_FALSE(sum.isEmpty());
        EXPECT_TRUE(printed.contains(sum)) << field << " " << sum.toStdString() << "\n" << printed.toStdString();
    }
}

} // namespace
