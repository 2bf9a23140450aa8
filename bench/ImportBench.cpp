// The spreadsheet round trip of a whole unit: `tarnwick budget --each` writes a fill-in
// workbook for each of 300 organisations, one amount is typed into each, and `tarnwick
// import` reads all 300 back and saves them. The batch exports run on the test host, as the
// host runs them; the goal is under 30 s for both together.
//   import_bench [--engines sqlite,postgresql] [--organisations N]

#include "UnitData.h"

#include "import/FillInForms.h"
#include "module/BatchJobs.h"
#include "platform/data/Query.h"
#include "platform/widgets/Sheets.h"
#include "schema/ModuleTables.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

// Times the workbook round trip once per engine and prints one Markdown table row for each. For an
// engine, run fills a fresh database, exports, edits the files and imports them one by one,
// passing the workbooks between the steps through a temporary directory. One timer is restarted
// for each phase, so filling the database and editing stay out of the reported total. The summed
// asked amount, read before and after the imports, proves that the accepted workbooks were stored.
extern "C" int FillInBatch(TBatchJob *job);
extern "C" int ImportBatch(TBatchJob *job);

namespace {

// Only the number of leaf organisations follows the option. The item, project and source settings
// stay fixed, so runs of different sizes differ in one dimension.
bench::UnitShape shape(int organisations)
{
    bench::UnitShape s;
    s.name = QStringLiteral("%1 organisations").arg(organisations);
    s.topOrganisations = 3;
    s.groupsPerTop = 5;
    s.leafOrganisations = organisations;
    s.itemClasses = 6;
    s.sectionsPerClass = 3;
    s.leafItems = 60;
    s.projectGroups = 4;
    s.leafProjects = 24;
    s.specialProjects = 4;
    s.sourceGroups = 3;
    s.sourcesPerGroup = 2;
    s.projectsPerOrganisation = 8;
    s.itemsPerOrganisation = 6;
    return s;
}

// Each call gets a new job, so no arguments or error text carry over. The error goes to stderr,
// apart from the table on stdout, and the caller decides what a failure means: fatal for the
// export, counted for an import.
int runJob(int (*batch)(TBatchJob *), const QStringList &arguments)
{
    TBatchJob job;
    job.arguments = arguments;
    const int status = batch(&job);
    if (status != BatchDone)
        std::fprintf(stderr, "%s\n", job.error.toLocal8Bit().constData());
    return status;
}

void run(const QString &engine, int organisations)
{
    TestHost host(true);
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(bench::ThisYear));
    const bench::UnitFacts facts = bench::writeUnit(host.connection(), 1, shape(organisations));
    // The program's next start finds the rows and gathers the statistics itself.
    if (!TableMaintenance(host.hostObject()))
        qFatal("TableMaintenance failed");
    // Removed with its workbooks when run returns, so each engine starts with an empty directory
    // and the listing below finds only its own export.
    QTemporaryDir dir;
    const QString year = QString::number(bench::ThisYear);

    QElapsedTimer timer;
    timer.start();
    if (runJob(FillInBatch, {QStringLiteral("--organisation"), QStringLiteral("."), QStringLiteral("--year"), year,
                             QStringLiteral("--each"), dir.path()})
        != BatchDone)
        qFatal("the export failed");
    const double exportMs = double(timer.nsecsElapsed()) / 1e6;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);

    // One amount typed into each workbook: the first amount of an ordinary project (special
    // ones are locked, their amounts come from their lines) gets 1 more.
    QSet<QString> special;
    Query q;
    q.setConnection(&host.connection());
    q.setSql({QStringLiteral("SELECT Id FROM CFB_PROJECT WHERE Inc = 1 AND IsSpecial <> 0")});
    q.open();
    for (q.first(); !q.eof(); q.next())
        special.insert(q.field(0).asString());
    timer.restart();
    for (const QString &name : files) {
        const QString path = QDir(dir.path()).filePath(name);
        QList<Sheet> sheets = SheetFiles::readXlsx(path);
        // A reference, so the edit lands in the list itself, and writing the whole list back keeps
        // any further sheets.
        Sheet &s = sheets.first();
        bool done = false;
        // Both loops test done, so at most one cell changes per workbook. A workbook without a
        // suitable cell is written back unchanged, and if its import succeeds the total check
        // below fails.
        for (int r = FillInForm::KeyRow + 1 + FillInForm::HeaderRows; r < s.rowCount() && !done; ++r)
            for (int c = 3; c < s.columnCount() && !done; ++c) {
                const SheetCell &cell = s.cell(r, c);
                // Column 0 holds the project's key and the key row tells what each column stores.
                // Only an asked amount will do, because the check sums AskMoney; cells with a
                // formula are passed over.
                if (cell.formula.isEmpty() && cell.kind == SheetCell::Kind::Number && !special.contains(s.cell(r, 0).text)
                    && s.cell(FillInForm::KeyRow, c).text.startsWith(FillInForm::AskPrefix)) {
                    s.set(r, c, SheetCell::ofNumber(cell.number + 1));
                    done = true;
                }
            }
        SheetFiles::writeXlsx(sheets, path);
    }
    const double editMs = double(timer.nsecsElapsed()) / 1e6;

    const auto askTotal = [&] {
        Query sum;
        sum.setConnection(&host.connection());
        sum.setSql({QStringLiteral("SELECT SUM(AskMoney) FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = ") + year});
        sum.open();
        return sum.field(0).asCurrency();
    };
    // Read before the timer restarts, so this query is not part of the import time.
    const Currency before = askTotal();
    timer.restart();
    // A refused workbook does not stop the run, but it lowers the expected rise: with 300 files
    // and 2 refused, the total must grow by exactly 298.
    int failed = 0;
    for (const QString &name : files)
        if (runJob(ImportBatch, {QStringLiteral("--year"), year, QStringLiteral("--xlsx"), QDir(dir.path()).filePath(name)}) != BatchDone)
            ++failed;
    const double importMs = double(timer.nsecsElapsed()) / 1e6;
    // Every workbook's one amount is stored.
    if (askTotal() - before != Currency::fromInteger(files.size() - failed))
        qFatal("the imports did not store what the workbooks hold");

    std::printf("| %s | %lld | %lld | %.1f s | %.1f s | %.1f s | %d |  (editing the files, not counted: %.1f s)\n",
                engine.toUtf8().constData(), qlonglong(files.size()), qlonglong(facts.budgetLinesPerYear), exportMs / 1000,
                importMs / 1000, (exportMs + importMs) / 1000, failed, editMs / 1000);
    // Shows the row as soon as its engine is done, and keeps it if a later engine ends in qFatal.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; no display
    // is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList engines = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    int organisations = 300;
    const QStringList args = app.arguments();
    // Stops one short of the end so that an option always has a value to read; an option given
    // last without one is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--engines")
            engines = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == u"--organisations")
            organisations = args[++i].toInt();
    }
    std::printf("| Engine | Workbooks | Budget lines of the year | --each export | import of all | together | refused |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const QString &engine : engines) {
        // Set before run, because the test host created there takes its engine from this variable.
        qputenv("TARNWICK_TEST_DB", engine.toUtf8());
        if (engine == u"postgresql" && qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG")) {
            std::fprintf(stderr, "TARNWICK_TEST_PG is not set: PostgreSQL figures skipped\n");
            continue;
        }
        run(engine, organisations);
    }
    return 0;
}
