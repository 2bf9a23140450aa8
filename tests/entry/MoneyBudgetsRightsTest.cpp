// What a save may write, decided by the operator's rights as the database holds them at the
// save: an approval saved meanwhile survives a save by an operator who may not approve, a
// right taken away stops every path to the save, and the change warning says who saved,
// when, and what a save would replace.

#include "EntryFixture.h"
#include "tests/entry/BudgetRows.h"
#include "tests/support/GridDriver.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QTabWidget>

namespace {

// Drives budget windows through typed edits and saves, then checks the database rows and the
// recorded messages to see which figures a save was allowed to write. The windows of a test share
// one host, so the current operator, the denied rights, the queued answers and the recorded
// messages are common to them all. Most tests open a window first, then change the rights or let a
// second window save, and only then save the first one. An answer has to be queued before the
// click that asks for it.
class MoneyBudgetsRights : public EntryFixture
{
protected:
    void SetUp() override
    {
        editable();
        addSmallUnit();
    }

    // Reads one value of the unit for this year by SQL, past any window, and passes it through
    // Currency so that amounts compare as short text such as 66. The where text is an SQL
    // condition that should narrow the rows to one, for instance Num = 1 for the first detail
    // line.
    QString stored(const char *table, const char *where, const char *column = "MoneyData")
    {
        // Column and table are filled in by one call, then the year, and the condition last, so a
        // percent sign inside the condition is not taken for a placeholder.
        return Currency::fromString(host.db()
                                        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE Inc = 1 AND IsYear = %3 AND Org_Id = '1.01.' AND %4")
                                                    .arg(QLatin1String(column), QLatin1String(table))
                                                    .arg(year)
                                                    .arg(QLatin1String(where))))
            .toString();
    }
    // Has no year in its filter, so a save that touched the unit's rows of another year would show
    // up in a comparison as well.
    QStringList budget() { return budgetRows(host.connection(), QStringLiteral("Inc = 1 AND Org_Id = '1.01.'")); }

    // Works through the grid rather than the data set, so the edit takes the operator's way. The
    // Tab leaves the cell after typing.
    void typeSheet(TMoneyBudget &form, const QString &projectId, const QString &field, const QString &text)
    {
        form.PageControl->setCurrentWidget(form.BudgetSheet);
        GridDriver grid(form.BudgetGrid);
        // Record numbers start at 1 and grid rows at 0, so record 1 is row 0. The project must be
        // in the sheet, because a missing one has number 0.
        grid.select(form.budgetRecNo(projectId) - 1, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
    // Edits the first detail line, whichever that is at the moment, and goes back to the budget
    // page afterwards.
    void typeLine(TMoneyBudget &form, const QString &field, const QString &text)
    {
        form.PageControl->setCurrentWidget(form.ProjectSheet);
        GridDriver grid(form.ProjectGrid);
        grid.select(0, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
        form.PageControl->setCurrentWidget(form.BudgetSheet);
    }
    /// Operator wang, who holds every right, raises the approved amounts of the budget
    /// sheet and of the detail line, and saves.
    void approveElsewhere()
    {
        // Operator and rights belong to the host and not to a window, so they are kept here and
        // put back at the end. The caller's window then saves under its own operator again.
        const QString who = host.operatorCode;
        const QSet<QString> denied = host.deniedRights;
        host.operatorCode = QStringLiteral("wang");
        host.deniedRights.clear();
        // A second window with its own load. A caller that wants its own figures to be out of date
        // must have opened its window before this.
        auto approver = create();
        open(*approver, QStringLiteral("1.01."));
        typeSheet(*approver, QStringLiteral("1.01."), moneyField(*approver, QStringLiteral("301.")), QStringLiteral("150"));
        typeLine(*approver, QStringLiteral("MoneyData"), QStringLiteral("75"));
        approver->SaveClick();
        // A save that succeeded clears Modified. The first message, if there is one, tells why it
        // did not.
        ASSERT_FALSE(approver->Modified) << host.messages.value(0).text.toStdString();
        host.operatorCode = who;
        host.deniedRights = denied;
    }
    // adminRight says whether operator li holds the Admin right, showMoney whether the window is
    // opened with budgetData. Each caller withholds one of the two, since either is enough to keep
    // approved amounts out of the save.
    void requestOverApproval(bool adminRight, bool showMoney);
};

// Records whether the grids still show their rows while a question is on the screen.
class GridsWhileAsked : public DialogService
{
public:
    // Takes the host's place as dialog service for as long as the object lives. Give it a block of
    // its own around the one action to be watched.
    GridsWhileAsked(TestHost &host, TMoneyBudget &form) : m_host(host), m_form(form) { DialogService::install(this); }
    // Hands the service back to the host itself, not to whatever was installed before, so two
    // watchers must not be nested.
    ~GridsWhileAsked() override { DialogService::install(&m_host); }
    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override
    {
        // Once set, the flag stays set, so one hidden grid during any of several questions is
        // remembered. The state has to be read here, while the question is open, because it may be
        // different again after the save.
        hidden = hidden || m_form.BudgetDataSet->controlsDisabled() || m_form.ProjectDataSet->controlsDisabled();
        // The host still records the message and gives the queued answer, so a test can check both
        // as if nobody were watching.
        return m_host.message(parent, text, caption, buttons, icon);
    }
    int runModal(QDialog *dialog) override { return m_host.runModal(dialog); }
    bool hidden = false;

private:
    TestHost &m_host;
    TMoneyBudget &m_form;
};

// The requester changes requested amounts only, then replaces the approver's save.
void MoneyBudgetsRights::requestOverApproval(bool adminRight, bool showMoney)
{
    host.operatorCode = QStringLiteral("li");
    // An empty set denies nothing.
    host.deniedRights = adminRight ? QSet<QString>() : QSet<QString>{QStringLiteral("Admin")};
    auto requester = create();
    Choice choice;
    choice.organiseId = QStringLiteral("1.01.");
    choice.budgetData = showMoney;
    open(*requester, choice);
    // Its approved amounts and their shares are not offered for typing.
    EXPECT_TRUE(requester->ProjectGrid->columnByFieldName(QStringLiteral("MoneyData"))->readOnly());
    EXPECT_TRUE(requester->ProjectGrid->columnByFieldName(sourceField(*requester, QStringLiteral("2.")))->readOnly());
    // Has to come after the requester's load. Opened later, the requester would already hold 150
    // and 75 and there would be no conflict to ask about.
    approveElsewhere();
    // A sheet cell split over two sources (as an import may store it).
    exec(QStringLiteral("UPDATE CFB_ORIEXT SET MoneyData = 30 WHERE Org_Id = '1.01.' AND Pro_Id = '1.02.' AND IsYear = %1").arg(year));
    // The approved 50 of this cell is now 30 from the source already stored and 20 from source 2.,
    // so the split still adds up to the amount.
    addSource("1.01.", "1.02.", "302.", "2.", "20");
    // Taken after the approver's save and the hand-made split but before the requester's save, so
    // a difference later can only come from the requester.
    const QStringList splits = budgetRows(host.connection(), QStringLiteral("Inc = 1 AND Org_Id = '1.01.' AND Ori_Id IS NOT NULL"));

    // Both edits are requested amounts. The approved figures in this window are still those from
    // before the approver's save.
    typeSheet(*requester, QStringLiteral("1.02."), askField(*requester, QStringLiteral("302.")), QStringLiteral("66"));
    typeLine(*requester, QStringLiteral("AskMoney"), QStringLiteral("85"));
    ASSERT_TRUE(requester->Modified);
    host.messageAnswers.push_back(QMessageBox::Yes);
    requester->SaveClick();
    // If a second message turns up, its text is printed, as that would normally be the reason for
    // a failed save.
    ASSERT_EQ(host.messages.size(), 1) << host.messages.value(1).text.toStdString();
    const QString question = host.messages[0].text;
    EXPECT_TRUE(question.contains(QStringLiteral("操作员“wang”于 "))) << question.toStdString();
    // Just the words around the time are compared, because the time and the local zone change from
    // run to run.
    EXPECT_TRUE(question.contains(QStringLiteral(" UTC（本地时间 "))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("核定数及其资金来源保持数据库中现在的数值"))) << question.toStdString();
    EXPECT_FALSE(requester->Modified);

    // The requester's figures, and the approver's approval with its split.
    EXPECT_EQ(stored("CFB_BUDEXT", "Pro_Id = '1.02.' AND Item_Id = '302.'", "AskMoney"), QStringLiteral("66"));
    // Num = 1 picks the detail line.
    EXPECT_EQ(stored("CFB_BUDEXT", "Num = 1", "AskMoney"), QStringLiteral("85"));
    // Neither operator typed into this requested amount, so it must still be the 120 the unit
    // began with.
    EXPECT_EQ(stored("CFB_BUDEXT", "Pro_Id = '1.01.' AND Item_Id = '301.'", "AskMoney"), QStringLiteral("120"));
    EXPECT_EQ(stored("CFB_BUDEXT", "Pro_Id = '1.01.' AND Item_Id = '301.'"), QStringLiteral("150"));
    EXPECT_EQ(stored("CFB_ORIEXT", "Pro_Id = '1.01.' AND Item_Id = '301.'"), QStringLiteral("150"));
    EXPECT_EQ(stored("CFB_BUDEXT", "Num = 1"), QStringLiteral("75"));
    EXPECT_EQ(stored("CFB_ORIEXT", "Num = 1 AND Ori_Id = '1.'"), QStringLiteral("75"));
    // Every split stays exactly as stored, the two-source one not folded into the own source.
    EXPECT_EQ(stored("CFB_BUDEXT", "Pro_Id = '1.02.' AND Item_Id = '302.'"), QStringLiteral("50"));
    EXPECT_EQ(budgetRows(host.connection(), QStringLiteral("Inc = 1 AND Org_Id = '1.01.' AND Ori_Id IS NOT NULL")), splits);
    // The texts are joined because the notice need not be the last one shown.
    EXPECT_TRUE(host.statusTexts.join(QLatin1Char('|')).contains(QStringLiteral("核定数及其资金来源保持数据库中的数值")));
}

// li sees the approved amounts but may not change them: the requested 66 and 85 are stored, while
// the approver's 150 and 75 stay.
TEST_F(MoneyBudgetsRights, AnApprovalSavedMeanwhileSurvivesASaveWithoutTheApproveRight)
{
    requestOverApproval(false, true);
}

// li holds every right here, but the window was opened without the approved amounts. The right
// alone must not let a save overwrite figures the window was not opened to show.
TEST_F(MoneyBudgetsRights, AnApprovalSavedMeanwhileSurvivesASaveFromAViewOfRequestedAmounts)
{
    requestOverApproval(true, false);
}

TEST_F(MoneyBudgetsRights, ADetailLineHoldingAnApprovalIsNotDeletedWithoutTheApproveRight)
{
    host.deniedRights = {QStringLiteral("Admin")};
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QStringList before = budget();
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->DeleteClick();
    // The window itself lets the line go. It is the save that refuses, and it refuses as a whole.
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 0);
    form->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("数据保存失败!"))) << host.messages[0].text.toStdString();
    // The message has to name the line, as it is no longer in the grid to be looked at.
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("专项明细第 1 行"))) << host.messages[0].text.toStdString();
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("测试"));
    EXPECT_EQ(budget(), before);
    // The deletion is still pending, so the operator can refresh or have the right restored.
    EXPECT_TRUE(form->Modified);
}

TEST_F(MoneyBudgetsRights, RightsTakenAwayWithTheWindowOpenSaveNothingFromAnyPath)
{
    // reason is the part of the refusal that differs between the cases. It is kept as UTF-8 bytes
    // and converted where it is compared.
    struct Case { const char *name; QSet<QString> denied; const char *reason; };
    const QList<Case> cases{{"both rights taken", {QStringLiteral("Edit"), QStringLiteral("Admin")}, "没有“编辑”或“核定”权限"},
                            {"the edit right taken", {QStringLiteral("Edit")}, "“编辑”权限已被收回"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left its rights denied, and this window must open and be edited with all
        // of them.
        host.deniedRights.clear();
        auto form = create();
        open(*form, QStringLiteral("1.01."));
        const QStringList before = budget();
        typeSheet(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301.")), QStringLiteral("999"));
        ASSERT_TRUE(form->Modified);
        // Taken away after the typing, so the window was opened as editable and holds unsaved work
        // when the save looks at the rights.
        host.deniedRights = c.denied;

        // The toolbar's and the keys' save, the close question's 保存, and the question
        // before another budget is opened.
        for (int path = 0; path < 3; ++path) {
            SCOPED_TRACE(path);
            // Emptied for each path, so that the last message belongs to this path.
            host.messages.clear();
            if (path == 0) {
                form->SaveClick();
            } else if (path == 1) {
                host.messageAnswers.push_back(QMessageBox::Save);
                // The operator chose to save, but the save was refused, so the window has to stay
                // open or the typed 999 would be lost.
                EXPECT_FALSE(form->close());
            } else {
                host.messageAnswers.push_back(QMessageBox::Save);
                open(*form, QStringLiteral("1.02."));
                // The other budget must not replace the unsaved one after a refused save.
                EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
            }
            ASSERT_FALSE(host.messages.isEmpty());
            // When closing or opening, the question comes first and the refusal after it, hence
            // the last message and not the first.
            const QString refusal = host.messages.last().text;
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("数据保存失败!"))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.reason))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("没有保存任何数据"))) << refusal.toStdString();
            EXPECT_EQ(budget(), before);
            EXPECT_TRUE(form->Modified);
            // The typed figure survives each refusal, which also gives the next path the same
            // unsaved state to start from.
            EXPECT_EQ(amount(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301."))),
                      Currency::fromInteger(999));
        }
        // The work is still unsaved, so closing asks, and this answer drops it.
        host.messageAnswers.push_back(QMessageBox::Discard);
        EXPECT_TRUE(form->close());
    }
}

TEST_F(MoneyBudgetsRights, AfterNoTheStatusSaysWhyAndRefreshAsksBeforeShowingTheOtherBudget)
{
    host.operatorCode = QStringLiteral("li");
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    approveElsewhere();
    typeSheet(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301.")), QStringLiteral("999"));
    // Read after the other operator's save, so it holds the approved 150 and 75 that a No must
    // leave alone.
    const QStringList other = budget();

    {
        // The block ends the watch after the save, before the questions of the refresh.
        GridsWhileAsked watch(host, *form);
        host.messageAnswers.push_back(QMessageBox::No);
        form->SaveClick();
        EXPECT_FALSE(watch.hidden) << "the grids went blank under the question";
    }
    ASSERT_EQ(host.messages.size(), 1);
    // This operator may approve and sees the approved amounts, so a Yes would replace those and
    // their sources too, and the question has to say so.
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("将被替换的是申请数、核定数、资金来源"))) << host.messages[0].text.toStdString();
    EXPECT_EQ(budget(), other);
    ASSERT_FALSE(host.statusTexts.isEmpty());
    EXPECT_TRUE(host.statusTexts.last().startsWith(QStringLiteral("没有保存"))) << host.statusTexts.last().toStdString();
    EXPECT_TRUE(host.statusTexts.last().contains(QStringLiteral("刷新")));
    EXPECT_EQ(host.toolState(form.get(), tbRefresh), true);

    // 刷新 asks first; 否 keeps the typed work.
    host.messageAnswers.push_back(QMessageBox::No);
    form->RefreshClick();
    // Messages add up over the test: one from the save, one from this refresh.
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_TRUE(host.messages[1].text.contains(QStringLiteral("放弃"))) << host.messages[1].text.toStdString();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(amount(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301."))), Currency::fromInteger(999));

    host.messageAnswers.push_back(QMessageBox::Yes);
    form->RefreshClick();
    EXPECT_FALSE(form->Modified);
    // The approver's 150 and the stored request of 120 have taken the place of the old approval
    // and the typed 999.
    EXPECT_EQ(amount(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301."))), Currency::fromInteger(150));
    EXPECT_EQ(amount(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301."))), Currency::fromInteger(120));
    EXPECT_EQ(budget(), other);
    // What was read is now the base: the next save asks nothing.
    typeSheet(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301.")), QStringLiteral("121"));
    form->SaveClick();
    // Still three: one question from the first save and two from the refreshes.
    EXPECT_EQ(host.messages.size(), 3) << host.messages.last().text.toStdString();
}

} // namespace

namespace {

TEST_F(MoneyBudgetsRights, AFailedSaveIsToldOverTheTypedFiguresInABoxTitledWithTheProgram)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    typeSheet(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301.")), QStringLiteral("999"));
    // The budget is already loaded, so it is the save that meets the unreachable database. The
    // plus sign turns the lambda into a plain function pointer, which ignores its context
    // argument.
    form->GetConnectionString.assign(nullptr, +[](void *) { return QStringLiteral("sqlite:/nonexistent-folder/budget.db"); });
    {
        GridsWhileAsked watch(host, *form);
        form->SaveClick();
        EXPECT_FALSE(watch.hidden) << "the grids went blank under the message";
    }
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].caption, host.titleText);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("数据保存失败!"))) << host.messages[0].text.toStdString();
    EXPECT_TRUE(form->Modified);
}

} // namespace

namespace {

// Without the Admin right a save keeps approvals from the database, so it has to find the stored
// line that belongs to each line in the window, even after the numbers have moved.
TEST_F(MoneyBudgetsRights, ALineRenumberedByASaveKeepsItsApprovalAtTheNextSave)
{
    host.deniedRights = {QStringLiteral("Admin")};
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    // A new line before the approved one, which becomes line 2.
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    form->InsertClick();
    // The inserted line is now the first row. It gets a text and no amounts, so it is stored with
    // a request of 0.
    typeLine(*form, QStringLiteral("Explain"), QStringLiteral("增加"));
    form->SaveClick();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    EXPECT_EQ(stored("CFB_BUDEXT", "Num = 2"), QStringLiteral("70"));
    // An edit elsewhere gives the second save something to write without touching the lines.
    typeSheet(*form, QStringLiteral("1.01."), askField(*form, QStringLiteral("301.")), QStringLiteral("121"));
    form->SaveClick();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    // If the window still knew this line by its old number 1, the save would look up the new
    // line's empty approval and the 70 would be lost.
    EXPECT_EQ(stored("CFB_BUDEXT", "Num = 2"), QStringLiteral("70"));
    EXPECT_EQ(stored("CFB_ORIEXT", "Num = 2"), QStringLiteral("70"));
    EXPECT_EQ(stored("CFB_BUDEXT", "Num = 1", "AskMoney"), QStringLiteral("0"));
    EXPECT_FALSE(form->Modified);
}

} // namespace
