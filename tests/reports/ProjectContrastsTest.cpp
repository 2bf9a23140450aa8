/*
 * Runs the TProjectContrast report from its filter dialog to the finished grid. The fixture writes
 * reference data and budgets of two years, a hook answers the modal dialog, and the tests compare
 * cells of BudSumGrid with sums that can be worked out from the inserted rows. Amounts belong to
 * special lines, those with a number above 0; notes show them in units of 10000. A test's own rows
 * have to be written before report() is called, because that call loads the grid.
 */
#include "ReportFixture.h"

#include "reports/OpenFilterDialogs.h"
#include "reports/ProjectContrasts.h"

#include "platform/widgets/ListView.h"

#include <QCheckBox>
#include <QPushButton>

#include <memory>

namespace {

class ProjectContrasts : public ReportFixture
{
protected:
    void SetUp() override
    {
        referenceData();
        budgets();
    }
    // Opens the report the way a user does. The hook must be in place before OpenClick(), since
    // the dialog runs inside that call. The lambda keeps its own copy of choose, and the test for
    // an empty function is needed because calling one throws.
    std::unique_ptr<TProjectContrast> report(std::function<void(TOpenFilterDialog &)> choose = {})
    {
        auto form = std::unique_ptr<TProjectContrast>(CreateUserForm<TProjectContrast>(nullptr));
        answerOk<TOpenFilterDialog>([choose](TOpenFilterDialog &dialog) {
            if (choose)
                choose(dialog);
        });
        form->OpenClick();
        return form;
    }
};

TEST_F(ProjectContrasts, TheDialogStartsWithoutProjectsAndWithProjectLineBreaks)
{
    auto form = std::unique_ptr<TProjectContrast>(CreateUserForm<TProjectContrast>(nullptr));
    TOpenFilterDialog &dialog = *form->FilterDialog;
    // An empty project list with OK enabled shows that projects are optional in this report.
    EXPECT_EQ(dialog.ProjectList->count(), 0);
    EXPECT_TRUE(dialog.BtnOk->isEnabled());
    EXPECT_TRUE(dialog.ProjectWrap->isChecked());
    // isHidden() is used because the dialog itself is not shown: isVisible() would be false for
    // each of its widgets, whether hidden on purpose or not.
    EXPECT_TRUE(dialog.MaxList->isHidden());
    EXPECT_TRUE(dialog.OrganiseWrap->isHidden());
    EXPECT_FALSE(dialog.sheetVisible(dialog.SheetItems));
    EXPECT_TRUE(dialog.sheetVisible(dialog.SheetOrganise));
    EXPECT_EQ(host.toolState(form.get(), tbOpen), true);
}

TEST_F(ProjectContrasts, NotesFollowTheirLinesOnEveryEngine)
{
    // The lines are inserted as 4, 2, 3 so that insertion order cannot pass for the required order
    // by number. Each is 100, which the note shows as 0.01万.
    for (int num : {4, 2, 3})
        special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), num,
                QStringLiteral("第%1行").arg(num), {{QStringLiteral("1.1."), QStringLiteral("100")}});
    // Without project line breaks the notes are joined by a comma alone; with them a newline
    // follows the comma.
    auto form = report([](TOpenFilterDialog &dialog) { dialog.ProjectWrap->setChecked(false); });
    EXPECT_EQ(value(*form->BudSumGrid, QStringLiteral("01.03.01."), QStringLiteral("Explain")),
              QStringLiteral("第2行0.01万,第3行0.01万,第4行0.01万"));
}

TEST_F(ProjectContrasts, SpecialLinesOfBothYearsWithTreeTotalsAndNotes)
{
    special(2025, QStringLiteral("01.03.01."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), 1, QStringLiteral("书架"),
            {{QStringLiteral("1.1."), QStringLiteral("1500")}});
    // An amount kept on a group itself counts in its source column and in its total.
    special(2025, QStringLiteral("01.03."), QStringLiteral("2.1."), QStringLiteral("201.01.01."), 1, QStringLiteral("自身"),
            {{QStringLiteral("2."), QStringLiteral("700")}});
    auto form = report();
    const DataGrid &grid = *form->BudSumGrid;
    EXPECT_EQ(form->refreshError(), QString());
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("01."), QStringLiteral("01.01."), QStringLiteral("01.02."),
                                      QStringLiteral("01.03."), QStringLiteral("01.03.01."), QStringLiteral("02.")}));
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("MoneyData")), QStringLiteral("150000"));
    // Source columns collect whole root sources: 20000 + 125000 from 1.1. fall under root 1., and
    // the 5000 falls under root 2.
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Origin_0")), QStringLiteral("145000"));
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Origin_1")), QStringLiteral("5000"));
    // Only the special line of 6000 counts; the 50000 of 2024 is an ordinary line.
    EXPECT_EQ(value(grid, QStringLiteral("02."), QStringLiteral("LastYear")), QStringLiteral("6000"));
    EXPECT_EQ(value(grid, QStringLiteral("02."), QStringLiteral("Last_0")), QStringLiteral("6000"));
    // The group below a group: its own 700 and the rows below it. The old rule left the 700
    // out of the total (1500) while its source column showed it, so the columns did not add up.
    EXPECT_EQ(value(grid, QStringLiteral("01.03."), QStringLiteral("MoneyData")), QStringLiteral("2200"));
    EXPECT_EQ(value(grid, QStringLiteral("01.03."), QStringLiteral("Origin_0")), QStringLiteral("1500"));
    EXPECT_EQ(value(grid, QStringLiteral("01.03."), QStringLiteral("Origin_1")), QStringLiteral("700"));
    // The upper group is totalled first, while 01.03. still holds only its own amount: the
    // 700 counts once, in 01. as in 01.03.
    EXPECT_EQ(value(grid, QStringLiteral("01."), QStringLiteral("MoneyData")), QStringLiteral("155200"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("MoneyData")), QStringLiteral("163200"));
    EXPECT_EQ(value(grid, QStringLiteral("."), QStringLiteral("LastYear")), QStringLiteral("6000"));
    // The note was stored with spaces around it and appears trimmed. Project line breaks are on by
    // default here, hence the newline.
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万,\n屋顶维修12.5万"));
    // Its two lines show: the row grows.
    EXPECT_GT(grid.rowHeightOf(int(ids(grid).indexOf(QStringLiteral("01.01.")))), grid.rowHeight());
    EXPECT_TRUE(grid.columnByFieldName(QStringLiteral("LastExplain"))->wordWrap());
    EXPECT_EQ(value(grid, QStringLiteral("02."), QStringLiteral("LastExplain")), QStringLiteral("课桌0.6万"));
    EXPECT_EQ(value(grid, QStringLiteral("02."), QStringLiteral("Explain")), QStringLiteral("投影仪0.8万"));
    // 2.3. is no special project: its amount counts, its note never shows.
    EXPECT_EQ(value(grid, QStringLiteral("01.02."), QStringLiteral("MoneyData")), QStringLiteral("3000"));
    EXPECT_EQ(value(grid, QStringLiteral("01.02."), QStringLiteral("Explain")), QString());
    QStringList titles;
    for (const DataGridColumn *column : grid.visibleColumns())
        titles.append(column->title());
    // A bar separates the levels of a title. There are two source columns for each year because
    // the data has two root sources.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("预算单位|编码"), QStringLiteral("预算单位|单位名称"), QStringLiteral("预算单位|类别"),
                                   QStringLiteral("上年度项目情况|资源来源|1.|一般公共预算"), QStringLiteral("上年度项目情况|资源来源|2.|政府性基金"),
                                   QStringLiteral("上年度项目情况|资金来源|合计"), QStringLiteral("上年度项目情况|项目明细"),
                                   QStringLiteral("本年度项目情况|资源来源|1.|一般公共预算"), QStringLiteral("本年度项目情况|资源来源|2.|政府性基金"),
                                   QStringLiteral("本年度项目情况|资金来源|合计"), QStringLiteral("本年度项目情况|项目明细")}));
}

TEST_F(ProjectContrasts, ChosenProjectsRestrictAmountsAndNotesAndFreeEmptyKeepsLastYear)
{
    special(2024, QStringLiteral("01.02."), QStringLiteral("2.1."), QStringLiteral("201.01.02."), 1, QStringLiteral("旧账"),
            {{QStringLiteral("1.1."), QStringLiteral("400")}});
    auto form = report([](TOpenFilterDialog &dialog) {
        // The project list starts empty in this report, so this tick leaves 2.1. as the only
        // project.
        dialog.tickCode(dialog.CFB_PROJECT, QStringLiteral("2.1."));
        dialog.FreeEmpty->setChecked(true);
        dialog.ProjectWrap->setChecked(false);
    });
    const DataGrid &grid = *form->BudSumGrid;
    // 01.03. and 01.03.01. drop out because they have no special amount in either year. 01.02.
    // stays for the 400 of last year alone.
    EXPECT_EQ(ids(grid), (QStringList{QStringLiteral("."), QStringLiteral("01."), QStringLiteral("01.01."), QStringLiteral("01.02."),
                                      QStringLiteral("02.")}));
    // 20000 + 5000 of project 2.1.; the roof repair of 2.2. is gone from both the amount and the
    // note.
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("MoneyData")), QStringLiteral("25000"));
    EXPECT_EQ(value(grid, QStringLiteral("01.01."), QStringLiteral("Explain")), QStringLiteral("电脑2.5万"));
    EXPECT_EQ(value(grid, QStringLiteral("01.02."), QStringLiteral("LastYear")), QStringLiteral("400"));
    // The 3000 of this year belongs to project 2.3., so the cell is null and not 0.
    EXPECT_EQ(value(grid, QStringLiteral("01.02."), QStringLiteral("MoneyData")), QString());
    EXPECT_EQ(value(grid, QStringLiteral("01.02."), QStringLiteral("LastExplain")), QStringLiteral("旧账0.04万"));
}

} // namespace

namespace {

TEST_F(ProjectContrasts, ProgressRunsThroughEveryStage)
{
    auto form = report();
    ASSERT_GE(host.progress.size(), 3);
    EXPECT_EQ(host.progress.first(), -100);
    EXPECT_EQ(host.progress.last(), 0);
    const QList<int> marks = {1, 10, 30, 50, 60, 80, 100};
    // Counts the marks met in order: the index moves on only when the next expected mark arrives,
    // and other positions are passed over. After 1, 5, 10 it stands at 2. A mark reported too
    // early is not counted, so reaching the end proves the order too.
    int at = 0;
    for (int position : host.progress)
        if (at < marks.size() && position == marks[at])
            ++at;
    EXPECT_EQ(at, marks.size());
}

TEST_F(ProjectContrasts, NoCodeNameAmountOrTitleIsCut)
{
    // A third root source adds a column with a long title for each year.
    origin(QStringLiteral("3."), QStringLiteral("纳入专户管理的非税收入"));
    special(2025, QStringLiteral("02."), QStringLiteral("2.1."), QStringLiteral("205.01."), 2, QStringLiteral("教学楼"),
            {{QStringLiteral("3."), QStringLiteral("987654321.99")}});
    // The minus sign makes last year's amount wider than this year's.
    special(2024, QStringLiteral("02."), QStringLiteral("2.1."), QStringLiteral("205.01."), 2, QStringLiteral("教学楼"),
            {{QStringLiteral("3."), QStringLiteral("-987654321.99")}});
    auto form = report();
    // The load must have succeeded first, as a grid without rows would have nothing to cut.
    ASSERT_EQ(form->refreshError(), QString());
    EXPECT_EQ(cutTexts(*form->BudSumGrid), QStringList());
}

} // namespace
