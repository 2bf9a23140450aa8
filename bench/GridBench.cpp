// The data grid on a large dataset against a bare QTableView over a model that makes its
// cells up: the floor of painting the same number of visible cells.

#include "BenchMain.h"

#include "platform/data/Currency.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 6;

MemDataSet &bigDataSet()
{
    static MemDataSet *dataSet = [] {
        auto *ds = new MemDataSet;
        ds->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
        ds->addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        for (int c = 0; c < Columns - 2; ++c)
            ds->addFieldDef(QStringLiteral("Money%1").arg(c), FieldType::Currency);
        ds->createDataSet();
        ds->disableControls();
        for (int r = 0; r < Rows; ++r) {
            ds->append();
            ds->field(0).setString(QStringLiteral("%1.").arg(r));
            ds->field(1).setString(QStringLiteral("单位 %1").arg(r));
            for (int c = 2; c < Columns; ++c)
                ds->field(c).setCurrency(Currency::fromRaw(r * 1234 + c));
            ds->post();
        }
        ds->enableControls();
        ds->first();
        return ds;
    }();
    return *dataSet;
}

void addColumns(DataGrid &grid)
{
    grid.addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 80);
    grid.addColumn(QStringLiteral("Name"), QStringLiteral("名称"), 160);
    for (int c = 0; c < Columns - 2; ++c) {
        DataGridColumn *column = grid.addColumn(QStringLiteral("Money%1").arg(c),
                                                QStringLiteral("金额|第%1列").arg(c), 100);
        column->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    }
    grid.setFooterRowCount(1);
}

// Binding the grid to 100,000 rows and painting the first screen, footer sums included.
void GridOpenAndPaint(benchmark::State &state)
{
    MemDataSet &ds = bigDataSet();
    for (auto _ : state) {
        DataGrid grid;
        grid.resize(900, 600);
        addColumns(grid);
        grid.setDataSet(&ds);
        benchmark::DoNotOptimize(grid.grab());
    }
}
BENCHMARK(GridOpenAndPaint)->Unit(benchmark::kMillisecond);

// Rows with notes as the reports show them: one to three lines of a project's notes, which
// repeat on every organisation (range 0), or a note of each row's own (range 1).
MemDataSet &notesDataSet(bool ownNotes)
{
    static std::map<bool, MemDataSet *> dataSets;
    MemDataSet *&ds = dataSets[ownNotes];
    if (ds)
        return *ds;
    ds = new MemDataSet;
    ds->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
    ds->addFieldDef(QStringLiteral("Notes"), FieldType::String, 250);
    ds->createDataSet();
    ds->disableControls();
    for (int r = 0; r < 20000; ++r) {
        const int project = r % 20;
        QStringList lines;
        for (int l = 0; l <= project % 3; ++l)
            lines << QStringLiteral("说明%1: 办公设备购置及网络运行维护%2").arg(project).arg(ownNotes ? r : l);
        ds->append();
        ds->field(0).setString(QStringLiteral("%1.").arg(r));
        ds->field(1).setString(lines.join(QLatin1Char('\n')));
        ds->post();
    }
    ds->enableControls();
    ds->first();
    return *ds;
}

// Switching word wrap on for the notes of 20,000 rows: the rows in sight measured and given
// their heights, the rest left for when they come into sight (or the background, which
// does not run here: no event loop).
void GridFitWrappedRows(benchmark::State &state)
{
    MemDataSet &ds = notesDataSet(state.range(0) == 1);
    DataGrid grid;
    grid.resize(900, 600);
    grid.addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 80);
    DataGridColumn *notes = grid.addColumn(QStringLiteral("Notes"), QStringLiteral("说明"), 160);
    grid.setDataSet(&ds);
    for (auto _ : state) {
        notes->setWordWrap(true);
        state.PauseTiming();
        benchmark::DoNotOptimize(grid.rowHeightOf(19999));
        notes->setWordWrap(false);
        state.ResumeTiming();
    }
}
BENCHMARK(GridFitWrappedRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Rows as the report by item shows them with detail rows: a long note of each row's own
// (its amounts are in it), wrapped to a dozen lines or more in its column.
MemDataSet &longNotesDataSet()
{
    static MemDataSet *ds = [] {
        auto *notes = new MemDataSet;
        notes->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
        notes->addFieldDef(QStringLiteral("Notes"), FieldType::String, 1000);
        notes->createDataSet();
        notes->disableControls();
        for (int r = 0; r < 8000; ++r) {
            QStringList parts;
            for (int p = 0; p < 3; ++p)
                parts << QStringLiteral("项目%1说明: 办公设备购置%2万元, 网络运行维护%3万元, 公务车辆更新%4万元; "
                                        "按上年执行数及本年工作计划测算, 其中人员经费%5万元。")
                             .arg(r % 40).arg(r * 3 + p).arg(r % 97 + p).arg(r % 13).arg(r * 7 % 1000);
            notes->append();
            notes->field(0).setString(QStringLiteral("%1.").arg(r));
            notes->field(1).setString(parts.join(QLatin1Char('\n')));
            notes->post();
        }
        notes->enableControls();
        notes->first();
        return notes;
    }();
    return *ds;
}

// A report's grid: a frozen code column and a wrapped column of notes, shown.
void showNotesGrid(DataGrid &grid, MemDataSet &ds)
{
    grid.resize(900, 600);
    grid.addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 80);
    grid.addColumn(QStringLiteral("Notes"), QStringLiteral("说明"), 240)->setWordWrap(true);
    grid.setFrozenColumns(1);
    grid.setDataSet(&ds);
    grid.show();
    QCoreApplication::processEvents();
}

// A refresh of a shown grid of 8,000 rows with long wrapped notes and its first paint: the
// rows taken anew, as a report's refresh hands them over, then the window drawn.
void GridResetWrappedNotes(benchmark::State &state)
{
    MemDataSet &ds = longNotesDataSet();
    DataGrid grid;
    showNotesGrid(grid, ds);
    for (auto _ : state) {
        ds.disableControls();
        ds.enableControls();
        benchmark::DoNotOptimize(grid.grab());
    }
}
BENCHMARK(GridResetWrappedNotes)->Unit(benchmark::kMillisecond);

// The same refresh, then the event loop run until every row has its height: how long the
// scroll bar takes to stand for the true heights, and the longest pass of the loop (what a
// key pressed meanwhile may wait).
void GridFinishWrappedNotesInBackground(benchmark::State &state)
{
    MemDataSet &ds = longNotesDataSet();
    DataGrid grid;
    showNotesGrid(grid, ds);
    qint64 longest = 0, passes = 0;
    for (auto _ : state) {
        ds.disableControls();
        ds.enableControls();
        while (grid.rowsAwaitingHeight() > 0) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, pass.nsecsElapsed());
            ++passes;
        }
    }
    state.counters["longest_pass_ms"] = double(longest) / 1e6;
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(GridFinishWrappedNotesInBackground)->Unit(benchmark::kMillisecond);

// Paging through the rows: one page move and one repaint per iteration.
void GridScrollPage(benchmark::State &state)
{
    MemDataSet &ds = bigDataSet();
    DataGrid grid;
    grid.resize(900, 600);
    addColumns(grid);
    grid.setDataSet(&ds);
    QScrollBar *bar = grid.view()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue((bar->value() + bar->pageStep()) % (bar->maximum() + 1));
        benchmark::DoNotOptimize(grid.grab());
    }
}
BENCHMARK(GridScrollPage)->Unit(benchmark::kMillisecond);

// An edit posted on a row: the footer sums follow it once, not per painted cell.
void GridPostAndRepaint(benchmark::State &state)
{
    MemDataSet &ds = bigDataSet();
    DataGrid grid;
    grid.resize(900, 600);
    addColumns(grid);
    grid.setDataSet(&ds);
    qint64 raw = 0;
    for (auto _ : state) {
        ds.edit();
        ds.field(2).setCurrency(Currency::fromRaw(++raw));
        ds.post();
        benchmark::DoNotOptimize(grid.footerText(grid.column(2)));
        benchmark::DoNotOptimize(grid.grab());
    }
}
BENCHMARK(GridPostAndRepaint)->Unit(benchmark::kMillisecond);

class MadeUpModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &) const override { return Rows; }
    int columnCount(const QModelIndex &) const override { return Columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QString::number(index.row() * 1234 + index.column());
    }
};

// The floor: a plain table view over the same number of made-up cells.
void BareTableViewScrollPage(benchmark::State &state)
{
    MadeUpModel model;
    QTableView view;
    view.resize(900, 600);
    view.setModel(&model);
    QScrollBar *bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue((bar->value() + bar->pageStep()) % (bar->maximum() + 1));
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BareTableViewScrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
