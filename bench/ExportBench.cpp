// Exporting a grid of 100,000 rows x 100 columns to XLSX and CSV, beside its floors: reading
// every cell the same way without writing, and libxlsxwriter writing the same values bare.
// Memory: the counters give the growth of the resident set during one export (the peak
// sampled at each progress call, over the resident set before it).

#include "BenchMain.h"

#include "platform/data/Currency.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/GridCsv.h"
#include "platform/widgets/GridXlsx.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>

namespace {

// Times two exports of one shared grid against two stripped-down passes over the same values,
// three iterations each. The data set and the grid are built once on first use and stay alive for
// the whole process; main asks for the grid, which in turn builds the data set. Each export
// iteration passes the writer a progress callback from its own MemoryWatch, and the file size is
// read from a temporary directory after the loop. The figures are comparable only while the
// exports and the floors use the same row count, column count and value formulas.
constexpr int Rows = 100000;
constexpr int Columns = 100;
// The first two columns hold text, so amount c sits in field and column c + 2, up to index 99.
constexpr int Amounts = Columns - 2;

MemDataSet &bigDataSet()
{
    static MemDataSet *dataSet = [] {
        auto *ds = new MemDataSet;
        ds->addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
        ds->addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        for (int c = 0; c < Amounts; ++c)
            ds->addFieldDef(QStringLiteral("Money%1").arg(c), FieldType::Currency);
        ds->createDataSet();
        ds->disableControls();
        for (int r = 0; r < Rows; ++r) {
            ds->append();
            ds->field(0).setString(QStringLiteral("%1.").arg(r));
            ds->field(1).setString(QStringLiteral("预算单位 %1").arg(r));
            // The raw value counts ten-thousandths: row 1 with c = 5 gives 1 * 1234 + 5 = 1239, an
            // amount of 0.1239. FloorBareXlsx repeats this formula, so change both together.
            for (int c = 0; c < Amounts; ++c)
                ds->field(c + 2).setCurrency(Currency::fromRaw(qint64(r) * 1234 + c));
            ds->post();
        }
        ds->enableControls();
        ds->first();
        return ds;
    }();
    return *dataSet;
}

DataGrid &bigGrid()
{
    static DataGrid *grid = [] {
        auto *g = new DataGrid; // never shown, as a batch export's grid
        g->addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 80);
        g->addColumn(QStringLiteral("Name"), QStringLiteral("名称"), 160);
        for (int c = 0; c < Amounts; ++c) {
            // Ten neighbouring columns share the text before the bar, because c / 10 is equal for
            // them: c = 37 gives 金额3|第37列.
            DataGridColumn *column =
                g->addColumn(QStringLiteral("Money%1").arg(c), QStringLiteral("金额%1|第%2列").arg(c / 10).arg(c), 100);
            column->setFooterValueType(DataGridColumn::FooterValueType::Sum);
        }
        g->setFrozenColumns(2);
        g->setFooterRowCount(1);
        g->setDataSet(&bigDataSet());
        return g;
    }();
    return *grid;
}

// Takes the VmRSS figure, which Linux gives in kB: 204800 becomes 204800 / 1024 = 200. If the file
// can't be opened or has no such line the result is 0, and so is a growth worked out from two such
// readings.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Samples the resident set at each progress call.
struct MemoryWatch
{
    // The member order matters: peak starts from before, so the growth is 0 and not negative when
    // no sample rises above the baseline.
    double before = residentMiB();
    double peak = before;
    GridCsv::Progress progress()
    {
        // The callback captures this, so the MemoryWatch must stay in place until the export
        // returns.
        return [this](int, int) {
            peak = std::max(peak, residentMiB());
            return true;
        };
    }
};

QString scratch(const char *name)
{
    // The directory is removed with its files at process exit. One name gives one path, so a file
    // can be found again after the loop that wrote it.
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

void ExportXlsx(benchmark::State &state)
{
    DataGrid &grid = bigGrid();
    for (auto _ : state) {
        // A new watch per iteration gives each export its own baseline, since the process may
        // still hold pages from the one before.
        MemoryWatch memory;
        QString error;
        if (!GridXlsx::writeFile(grid, scratch("grid.xlsx"), QStringLiteral("财政拨款预算表"),
                                 QStringLiteral("预算单位: 全部"), &error, memory.progress()))
            state.SkipWithError(error.toUtf8().constData());
        // Plain assignment keeps the last iteration's figure, not a mean: 200 to 212.5 MiB is
        // reported as 12800 KiB. SkipWithError does not leave the loop body, so this line also
        // runs after a failed export.
        state.counters["rss_growth_KiB"] = (memory.peak - memory.before) * 1024;
    }
    state.counters["file_MiB"] = QFile(scratch("grid.xlsx")).size() / 1048576.0;
}
BENCHMARK(ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void ExportCsv(benchmark::State &state)
{
    DataGrid &grid = bigGrid();
    for (auto _ : state) {
        MemoryWatch memory;
        QString error;
        if (!GridCsv::writeFile(grid, scratch("grid.csv"), &error, memory.progress()))
            state.SkipWithError(error.toUtf8().constData());
        state.counters["rss_growth_KiB"] = (memory.peak - memory.before) * 1024;
    }
    state.counters["file_MiB"] = QFile(scratch("grid.csv")).size() / 1048576.0;
}
BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor 1: reading every cell as the exports do, writing nothing.
void FloorReadCells(benchmark::State &state)
{
    DataGrid &grid = bigGrid();
    const DataSet &ds = *grid.dataSet();
    for (auto _ : state) {
        qint64 sum = 0;
        for (int r = 0; r < Rows; ++r) {
            // One index serves both fields and columns, because both were added in the same order.
            sum += grid.cellText(r, grid.column(0)).size() + grid.cellText(r, grid.column(1)).size();
            for (int c = 2; c < Columns; ++c)
                sum += ds.valueAt(r, c).value<Currency>().raw();
        }
        // Without a use of sum the compiler could drop the reads.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FloorReadCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor 2: libxlsxwriter alone writing the same values in constant-memory mode.
void FloorBareXlsx(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(scratch("bare.xlsx"));
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter keeps only the current row in memory, so rows must be written
        // in ascending order and the r loop must stay outermost.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        lxw_format *amount = workbook_add_format(book);
        format_set_num_format(amount, "#,##0.00##");
        format_set_border(amount, LXW_BORDER_THIN);
        char id[32];
        char name[64];
        for (int r = 0; r < Rows; ++r) {
            std::snprintf(id, sizeof id, "%d.", r);
            std::snprintf(name, sizeof name, "预算单位 %d", r);
            worksheet_write_string(sheet, r, 0, id, nullptr);
            worksheet_write_string(sheet, r, 1, name, nullptr);
            for (int c = 0; c < Amounts; ++c)
                worksheet_write_number(sheet, r, c + 2, double(qint64(r) * 1234 + c) / 10000, amount);
        }
        // Closing assembles the file and frees the workbook, so it belongs to the timed work, and
        // book, sheet and amount must not be used after it.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close failed");
    }
}
BENCHMARK(FloorBareXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The data set is built before any timing.
    return bench::runWidgetBenchmarks(argc, argv, [] { bigGrid(); });
}
