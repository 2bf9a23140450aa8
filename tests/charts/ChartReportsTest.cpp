/*
 * Opens the summary reports through their filter dialog, shows the chart pane beside the grid and
 * holds the two against each other. The grid is the reference: bars and slices must equal its
 * cells exactly, and the drawn series must equal the bars. Further tests follow the pane through
 * refreshes, hiding and clicks, and write it to files from a form that is not shown. The fixture
 * installs the chart commands and fills the database before a form is created, and a dialog's
 * answer is registered before the report is opened.
 */
#include "tests/reports/ReportFixture.h"

#include "charts/ChartCommands.h"
#include "charts/ChartPanes.h"

#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "reports/ProjectContrasts.h"
#include "reports/ReportRows.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"

#include <QBarSet>
#include <QFileInfo>
#include <QChart>
#include <QChartView>
#include <QAbstractBarSeries>
#include <QAbstractAxis>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

enum class Report { Item, Organise, Contrast };

// One way to open a report. The name labels failures in the trace, and choose, when given, changes
// the ticks in the dialog after the money unit is set.
struct FilterCase
{
    const char *name;
    Report report;
    bool tenThousands;
    std::function<void(TOpenFilterDialog &)> choose = {};
};

class ChartReports : public ReportFixture
{
protected:
    void SetUp() override
    {
        ChartCommands::install();
        referenceData();
        budgets();
    }

    // Creates the form and opens it with the filter. A failed ASSERT inside choose() leaves only
    // that method, so the form is returned even then, with the failure recorded.
    std::unique_ptr<TSummaryReport> open(const FilterCase &filter)
    {
        std::unique_ptr<TSummaryReport> form;
        switch (filter.report) {
        case Report::Item: form.reset(CreateUserForm<TBudgetTotal>(nullptr)); break;
        case Report::Organise: form.reset(CreateUserForm<TOrganiseTotal>(nullptr)); break;
        case Report::Contrast: form.reset(CreateUserForm<TProjectContrast>(nullptr)); break;
        }
        choose(*form, filter);
        return form;
    }
    // Answers the filter dialog and opens the report; calling it again on the same form applies a
    // new filter. The answer is registered before OpenClick, which brings the dialog up, and it
    // holds its own copy of the filter.
    void choose(TSummaryReport &form, const FilterCase &filter)
    {
        answerOk<TOpenFilterDialog>([filter](TOpenFilterDialog &dialog) {
            dialog.MoneyUnit->setCurrentIndex(filter.tenThousands ? 1 : 0);
            if (filter.choose)
                filter.choose(dialog);
            // Comes after the unit and the ticks are changed, so that the dialog's summary
            // reflects them.
            dialog.UpdateSummary();
        });
        form.OpenClick();
        ASSERT_EQ(form.refreshError(), QString());
    }
    /// The pane of \a form, shown as the 图表 button shows it.
    static ChartPane *showPane(TUserForm &form)
    {
        // The button is a toggle, so this is meant for a form whose pane is hidden; on a visible
        // pane the click would hide it.
        QToolButton *button = ChartCommands::chartButton(form);
        EXPECT_NE(button, nullptr);
        if (button)
            button->click();
        ChartPane *pane = ChartCommands::chartPane(form);
        // Asks whether the pane would be visible once the form is shown, since several tests never
        // show the form and isVisible() would be false there.
        EXPECT_TRUE(pane->isVisibleTo(&form));
        return pane;
    }
    static Currency cellAmount(const DataGrid &grid, int row, const QString &field)
    {
        const QVariant v = grid.fieldValue(row, field);
        return v.isNull() ? Currency() : v.value<Currency>();
    }
    static int rowOf(const DataGrid &grid, const QString &id)
    {
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.fieldValue(row, QStringLiteral("Id")).toString() == id)
                return row;
        return -1;
    }
    // The amount as the number the chart library plots: the scaled integer divided by its scale.
    // The comparisons are exact, so the pane has to convert in the same way.
    static qreal drawn(Currency amount) { return qreal(amount.raw()) / Currency::Scale; }

    /// The bars' and slices' figures are the grid's cells, exactly, and the drawn series
    /// are those figures.
    static void expectChartOfGrid(const ChartPane &pane, const DataGrid &grid, bool classBars)
    {
        ASSERT_FALSE(pane.bars().isEmpty());
        for (const ChartBar &bar : pane.bars()) {
            if (bar.row < 0)
                continue; // 其他: its sums are checked against the total by the caller
            EXPECT_EQ(grid.fieldValue(bar.row, QStringLiteral("Id")).toString(), bar.id);
            EXPECT_EQ(bar.thisYear, cellAmount(grid, bar.row, QStringLiteral("MoneyData"))) << bar.id.toStdString();
            EXPECT_EQ(bar.lastYear, cellAmount(grid, bar.row, QStringLiteral("LastYear"))) << bar.id.toStdString();
        }
        const auto series = pane.barChart()->series();
        // One series holds two sets. For class bars the first set is last year and the second this
        // year.
        ASSERT_EQ(series.size(), 1);
        const QList<QBarSet *> sets = static_cast<QAbstractBarSeries *>(series.first())->barSets();
        const int n = int(pane.bars().size());
        for (int i = 0; i < n; ++i) {
            // With three bars, position 0 of a set is checked against bars()[2] and position 2
            // against bars()[0].
            const ChartBar &bar = pane.bars()[n - 1 - i]; // the first row is drawn on top
            if (classBars) {
                EXPECT_EQ(sets[0]->at(i), drawn(bar.lastYear));
                EXPECT_EQ(sets[1]->at(i), drawn(bar.thisYear));
            } else {
                // In the project comparison the two sets together give the change, this year less
                // last year; the sum holds whichever of them carries the value.
                EXPECT_EQ(sets[0]->at(i) + sets[1]->at(i), drawn(bar.change()));
            }
        }
        const int total = rowOf(grid, ReportRows::totalId());
        for (const ChartSlice &slice : pane.shares().slices) {
            // The grouped slice has no field, because no single column holds its amount. It is
            // covered where the pie's total is compared with the grand total.
            if (!slice.field.isEmpty()) {
                EXPECT_EQ(slice.amount, cellAmount(grid, total, slice.field)) << slice.caption.toStdString();
            }
        }
    }
};

TEST_F(ChartReports, SeriesAreTheReportsFiguresForTheSameFilter)
{
    const QList<FilterCase> cases = {
        {"items in yuan", Report::Item, false},
        {"items in ten thousands", Report::Item, true},
        {"items of one class", Report::Item, false,
         [](TOpenFilterDialog &d) {
             // The ticks are cleared first so that 01. is the one class left. An empty string from
             // tickCode means that the code was found and ticked.
             d.clearList(d.ListOfTree(d.CFB_ORGANISE));
             EXPECT_EQ(d.tickCode(d.CFB_ORGANISE, QStringLiteral("01.")), QString());
         }},
        {"organisations", Report::Organise, false},
        {"organisations of one item, ten thousands", Report::Organise, true,
         [](TOpenFilterDialog &d) {
             d.clearList(d.ListOfTree(d.CFB_BUDITEM));
             EXPECT_EQ(d.tickCode(d.CFB_BUDITEM, QStringLiteral("201.")), QString());
         }},
        {"project comparison", Report::Contrast, false},
        {"project comparison in ten thousands", Report::Contrast, true},
    };
    for (const FilterCase &filter : cases) {
        // Adds the case's name to failures inside the loop, including those reported from the
        // helpers.
        SCOPED_TRACE(filter.name);
        std::unique_ptr<TSummaryReport> form = open(filter);
        ChartPane *pane = showPane(*form);
        const DataGrid &grid = *form->BudSumGrid;
        const bool classBars = filter.report != Report::Contrast;
        expectChartOfGrid(*pane, grid, classBars);
        const int total = rowOf(grid, ReportRows::totalId());
        // A missing total row gives -1, and stopping here keeps the comparisons below from reading
        // a row that does not exist.
        ASSERT_GE(total, 0);
        if (classBars && !filter.tenThousands) {
            // In yuan the classes add up to the grand total exactly (万元 truncates each row).
            Currency thisYear, lastYear;
            // Includes the 其他 bar if there is one, so the sums of the grouped classes, which
            // expectChartOfGrid passes over, are checked here.
            for (const ChartBar &bar : pane->bars())
                thisYear += bar.thisYear, lastYear += bar.lastYear;
            EXPECT_EQ(thisYear, cellAmount(grid, total, QStringLiteral("MoneyData")));
            EXPECT_EQ(lastYear, cellAmount(grid, total, QStringLiteral("LastYear")));
        }
        if (classBars) {
            // Every source ticked: the pie is this year's total.
            EXPECT_EQ(pane->shares().total, cellAmount(grid, total, QStringLiteral("MoneyData")));
        }
    }
}

TEST_F(ChartReports, TheChartFollowsARefreshAndANewFilter)
{
    std::unique_ptr<TSummaryReport> form = open({"items", Report::Item, false});
    ChartPane *pane = showPane(*form);
    form->show();
    // Kept to show that the chart really changed. A pane still showing the old figures would
    // otherwise be caught only by the comparison with the grid.
    const Currency yuan = pane->bars().first().thisYear;
    // Set up after the pane's first drawing, so the count below covers the new filter alone.
    QSignalSpy redrawn(pane, &ChartPane::redrawn);
    choose(*form, {"items in ten thousands", Report::Item, true});
    EXPECT_TRUE(redrawn.wait(2000));
    // Opening with a new filter changes the table many times over, and those changes must be
    // gathered into a single redraw.
    EXPECT_EQ(redrawn.count(), 1); // one redraw for the whole refresh
    expectChartOfGrid(*pane, *form->BudSumGrid, true);
    EXPECT_NE(pane->bars().first().thisYear, yuan);
    EXPECT_TRUE(pane->findChild<QLabel *>(QStringLiteral("ChartTitle"))->text().contains(QStringLiteral("万元")));

    // Another grid font (字体): the labels take it.
    QFont larger = form->BudSumGrid->font();
    larger.setPixelSize(19);
    form->BudSumGrid->setFont(larger);
    EXPECT_TRUE(redrawn.wait(2000));
    EXPECT_EQ(pane->barChart()->axes(Qt::Vertical).first()->labelsFont().pixelSize(), 19);

    // New budget lines, then 刷新: the chart shows them.
    amount(2025, QStringLiteral("02."), QStringLiteral("1.1."), QStringLiteral("205.01."), QStringLiteral("1.1."), QStringLiteral("990000"));
    form->RefreshClick();
    EXPECT_TRUE(redrawn.wait(2000));
    expectChartOfGrid(*pane, *form->BudSumGrid, true);

    // Hidden (F11 as the button), the pane does not redraw; shown again it reads the table at once.
    form->BudSumGrid->setFocus();
    // The key goes to the grid's inner view, where the focus is while someone works in the table,
    // so the shortcut has to work from there and leave the button unchecked.
    QTest::keyClick(form->BudSumGrid->view(), Qt::Key_F11);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(ChartCommands::chartButton(*form)->isChecked());
    redrawn.clear();
    form->RefreshClick();
    // Gives a queued redraw the time to arrive; without the wait a count of 0 would prove nothing.
    QTest::qWait(20);
    EXPECT_EQ(redrawn.count(), 0);
    ChartCommands::chartButton(*form)->click();
    // No wait here: the click itself must redraw, so the pane does not appear with the figures
    // from before the refresh.
    EXPECT_EQ(redrawn.count(), 1);
    EXPECT_TRUE(ChartCommands::chartButton(*form)->isChecked());
}

TEST_F(ChartReports, ClickingABarOrASliceSelectsItsRow)
{
    std::unique_ptr<TSummaryReport> form = open({"items", Report::Item, false});
    form->resize(1200, 800);
    form->show();
    ChartPane *pane = showPane(*form);
    // The clicks below are computed from the chart's layout, which has its final geometry once the
    // window is on screen and pending events have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(20);
    const DataSet &table = *form->BudSumGrid->dataSet();
    ASSERT_GE(pane->bars().size(), 2);
    QChart *chart = pane->barChart();
    QAbstractSeries *series = chart->series().first();
    const int n = int(pane->bars().size());
    // Row 1 comes before row 0, so the second click has to move the selection back and cannot pass
    // on a row that was left current.
    for (int index : {1, 0}) {
        const ChartBar &bar = pane->bars()[index];
        // The middle of this year's bar (the upper one of its pair).
        const QPointF point = chart->mapToPosition(QPointF(qreal(bar.thisYear.raw()) / Currency::Scale / 2, n - 1 - index + 0.2), series);
        // The point passes from the series' values to the chart, then to the scene, then to the
        // view's pixels, where the mouse event is sent.
        const QPoint at = pane->barView()->mapFromScene(chart->mapToScene(point));
        QTest::mouseClick(pane->barView()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(table.currentRow(), bar.row) << index;
    }

    // The first slice: the grand total's row, in the slice's column.
    QPieSeries *pie = static_cast<QPieSeries *>(pane->pieChart()->series().first());
    QPieSlice *slice = pie->slices().first();
    const QRectF area = pane->pieChart()->plotArea();
    // pieSize() is the diameter as a fraction of the plot area's shorter side, hence the halving.
    const qreal radius = std::min(area.width(), area.height()) * pie->pieSize() / 2;
    // The slice's middle angle in radians. Qt counts pie angles in degrees clockwise from twelve
    // o'clock, so the offset is sin to the right and -cos downwards: a slice from 0 to 180 degrees
    // has its middle at 90, straight right of the centre.
    const qreal angle = (slice->startAngle() + slice->angleSpan() / 2) * M_PI / 180;
    const QPointF centre(area.left() + area.width() * pie->horizontalPosition(), area.top() + area.height() * pie->verticalPosition());
    // Half the radius along the middle angle is well inside the slice, away from its edges and
    // from the labels outside the pie.
    const QPointF point = centre + QPointF(std::sin(angle), -std::cos(angle)) * radius / 2;
    QTest::mouseClick(pane->pieView()->viewport(), Qt::LeftButton, {},
                      pane->pieView()->mapFromScene(pane->pieChart()->mapToScene(point)));
    EXPECT_EQ(table.currentRow(), rowOf(*form->BudSumGrid, ReportRows::totalId()));
    EXPECT_EQ(form->BudSumGrid->selectedFieldName(), pane->shares().slices.first().field);
}

TEST_F(ChartReports, FilesWrittenWithoutADisplay)
{
    std::unique_ptr<TSummaryReport> form = open({"organisations", Report::Organise, true});
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("图表.png"));
    // The form has been opened but not shown, and its chart button has not been clicked, so the
    // writer must manage without a visible pane.
    ASSERT_TRUE(ChartPane::writeChartFile(*form, png, &error)) << error.toStdString();
    const QImage image(png);
    EXPECT_EQ(image.size(), ChartPane::imageSize());
    // Not a blank page: the bars' colour is in the picture.
    bool inked = false;
    // Samples each fourth pixel of the left half in both directions and stops at the first one
    // that has exactly the bars' colour.
    for (int y = 0; y < image.height() && !inked; y += 4)
        for (int x = 0; x < image.width() / 2 && !inked; x += 4)
            inked = image.pixelColor(x, y) == QColor(0x2f, 0x5f, 0x9e);
    EXPECT_TRUE(inked);

    // The capital suffix checks that the format is chosen without regard to case.
    const QString pdf = dir.filePath(QStringLiteral("chart.PDF"));
    ASSERT_TRUE(ChartPane::writeChartFile(*form, pdf, &error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");

    // Refusals say why and leave no file.
    for (const QString &bad : {dir.filePath(QStringLiteral("chart.jpg")), dir.filePath(QStringLiteral("missing/chart.png"))}) {
        error.clear();
        EXPECT_FALSE(ChartPane::writeChartFile(*form, bad, &error)) << bad.toStdString();
        EXPECT_TRUE(error.contains(bad)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(bad));
    }

    // The window's export never replaces the database it reads, by any name.
    const QString database = Connection::sqliteFile(host.db().connectionString());
    // Without a database file there is nothing to link to; the checks above already stand on their
    // own.
    if (database.isEmpty())
        return;
    const QString link = dir.filePath(QStringLiteral("budget.png"));
    ASSERT_TRUE(QFile::link(database, link));
    // The size and the link are read again after the refusal: the first would show a write through
    // the link, the second a picture put in its place.
    const qint64 size = QFileInfo(database).size();
    error.clear();
    EXPECT_FALSE(ChartPane::writeChartFile(*form, link, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("数据库")) && error.contains(link)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(database).size(), size);
}

TEST_F(ChartReports, TheCommandIsOnTheWindowsWithChartsOnly)
{
    std::unique_ptr<TSummaryReport> item = open({"items", Report::Item, false});
    std::unique_ptr<TSummaryReport> contrast = open({"contrast", Report::Contrast, false});
    std::unique_ptr<TMoneyBudget> budget(CreateUserForm<TMoneyBudget>(nullptr));
    QStringList owners;
    for (QAbstractButton *button : std::as_const(host.userButtons))
        if (button->objectName() == u"BtnChart")
            owners.append(button->parent()->metaObject()->className());
    // The order is that in which the three windows were created. The filter dialogs opened along
    // the way must not appear among the owners.
    EXPECT_EQ(owners, (QStringList{"TBudgetTotal", "TProjectContrast", "TMoneyBudget"}));
    EXPECT_EQ(ChartCommands::chartButton(*item->FilterDialog), nullptr);
    EXPECT_EQ(ChartCommands::chartButton(*budget)->text(), QStringLiteral("图表"));
}

} // namespace
