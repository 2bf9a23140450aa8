// The budget save of one organisation with 10,000 amount rows, beside the same statements
// (its deletes and its bound multi-row INSERTs) executed bare in one transaction, through
// QtSql and through the C API: the ratio is what the save adds (its own connection, the
// lock, the fingerprint reads before and after, the history).
// Then what the history adds to that save, and what opening a history of 1,000 versions
// reads.

#include "BareSave.h"

#include "entry/BudgetFingerprint.h"
#include "entry/BudgetHistory.h"
#include "entry/BudgetWriter.h"
#include "schema/ModuleIndexes.h"
#include "schema/ModuleTables.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Projects = 100;
constexpr int Items = 50; // 100 x 50 cells, each one CFB_BUDEXT and one CFB_ORIEXT row

// An SQLite file (or, with TARNWICK_BENCH_PG, a PostgreSQL schema) holding the unit, made
// once for the run; the organisation's budget is stored as the image describes it.
struct SaveFixture
{
    // Declared before the connection and so destroyed after it: the connection is gone by the time
    // the directory holding the SQLite file is removed.
    QTemporaryDir dir;
    QString connectionString;
    std::unique_ptr<Connection> connection;
    BudgetImage image;

    SaveFixture()
    {
        connectionString = qEnvironmentVariableIsEmpty("TARNWICK_BENCH_PG")
                               ? QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("save.db"))
                               : qEnvironmentVariable("TARNWICK_BENCH_PG");
        connection = Connection::open(connectionString);
        Connection &c = *connection;
        c.execute(QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"));
        c.execute(QStringLiteral("INSERT INTO SYS_INC VALUES (1, 'bench')"));
        ModuleColumnTypes types{c.fieldTypeName(FieldType::Boolean), c.fieldTypeName(FieldType::SmallInt),
                                c.fieldTypeName(FieldType::Word), c.fieldTypeName(FieldType::Currency)};
        for (const QString &table : moduleTableNames()) {
            c.execute(moduleTableStatement(table, types).join(QLatin1Char('\n')));
            for (const ModuleIndex &index : moduleIndexesOf(table))
                c.execute(index.statement());
        }
        c.beginTransaction();
        c.execute(QStringLiteral("INSERT INTO CFB_FEND VALUES (1, 1, 'f')"));
        c.execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, 'd')"));
        c.execute(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', 'o')"));
        // Other organisations' budgets beside it, as in a unit of realistic size.
        for (int o = 1; o <= 21; ++o)
            c.execute(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                                     "VALUES (1, '%1.', '%1', 'org', '.', 1, 1, '01.')").arg(o, 3, 10, QLatin1Char('0')));
        for (int p = 0; p < Projects; ++p)
            c.execute(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, 'P%1.', '%1', '.', 'p')").arg(p));
        for (int i = 0; i < Items; ++i)
            c.execute(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'I%1.', '%1', '.', 'i', 0)").arg(i));
        c.commit();

        image.inc = 1;
        image.year = 2025;
        image.ownOriginId = QStringLiteral("01.");
        for (int i = 0; i < Items; ++i)
            image.itemIds << QStringLiteral("I%1.").arg(i);
        for (int p = 0; p < Projects; ++p) {
            BudgetImage::SheetRow row{QStringLiteral("P%1.").arg(p), QStringLiteral("说明 %1").arg(p), {}, {}};
            for (int i = 0; i < Items; ++i) {
                row.ask << Currency::fromRaw(12345678 + p * 100 + i);
                row.money << Currency::fromRaw(12340000 + p * 100 + i);
            }
            image.rows << row;
        }
        // Every organisation holds the same budget; the benchmark saves the fifth one.
        for (int o = 1; o <= 20; ++o) {
            image.organiseId = QStringLiteral("%1.").arg(o, 3, 10, QLatin1Char('0'));
            BudgetWriter writer(connectionString);
            writer.confirmReplace = [] { return true; };
            writer.save(image, QByteArray());
        }
        image.organiseId = QStringLiteral("005.");
    }
    ~SaveFixture()
    {
        if (!qEnvironmentVariableIsEmpty("TARNWICK_BENCH_PG"))
            for (const char *t : {"CFB_BUDHISTROW", "CFB_BUDHIST", "CFB_ORIEXT", "CFB_BUDEXT", "CFB_BUDMAIN", "CFB_ORGANISE",
                                  "CFB_PROJECT", "CFB_BUDITEM", "CFB_ORIGIN", "CFB_DEPT", "CFB_FEND", "SYS_INC"})
                connection->execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    }
    static std::unique_ptr<SaveFixture> &holder()
    {
        static std::unique_ptr<SaveFixture> fixture;
        return fixture;
    }
    static SaveFixture &instance()
    {
        if (!holder())
            holder() = std::make_unique<SaveFixture>();
        return *holder();
    }
};

void SaveBudget(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    const QList<BudgetStatement> statements = BudgetWriter::statements(f.image, *f.connection);
    double save = 0;
    double bare = 0;
    double capi = 0;
    QByteArray fingerprint;
    {
        BudgetWriter writer(f.connectionString);
        writer.confirmReplace = [] { return true; };
        fingerprint = writer.save(f.image, QByteArray()).fingerprint;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        BudgetWriter writer(f.connectionString);
        const BudgetWriter::Result r = writer.save(f.image, fingerprint);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (r.status != BudgetWriter::Status::Saved)
            state.SkipWithError(qPrintable(r.error));
        state.SetIterationTime(ms / 1000);
        save += ms;
        bare += bench::bareSaveMs(*f.connection, statements);
        capi += bench::capiSaveMs(f.connectionString, statements);
    }
    state.counters["statements"] = double(statements.size());
    state.counters["save_ms"] = save / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    state.counters["capi_ms"] = capi / double(state.iterations());
    state.counters["ratio"] = save / bare;
    state.counters["ratio_capi"] = capi > 0 ? save / capi : 0;
}
BENCHMARK(SaveBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same save with statements of at most N rows: how the size of a statement matters
// (the writer sends up to 100).
void SaveByStatementSize(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    QByteArray fingerprint;
    {
        BudgetWriter writer(f.connectionString);
        writer.confirmReplace = [] { return true; };
        fingerprint = writer.save(f.image, QByteArray()).fingerprint;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        BudgetWriter writer(f.connectionString);
        writer.rowsPerStatement = int(state.range(0));
        const BudgetWriter::Result r = writer.save(f.image, fingerprint);
        if (r.status != BudgetWriter::Status::Saved)
            state.SkipWithError(qPrintable(r.error));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(SaveByStatementSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Arg(1)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(2000);

// The same save with and without its history, in turn: what keeping the replaced rows and
// the totals costs (the history tables grow by 20,000 rows per iteration).
void SaveHistoryCost(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    QByteArray fingerprint;
    {
        BudgetWriter writer(f.connectionString);
        writer.confirmReplace = [] { return true; };
        fingerprint = writer.save(f.image, QByteArray()).fingerprint;
    }
    double with = 0, without = 0;
    for (auto _ : state) {
        for (bool history : {true, false}) {
            QElapsedTimer timer;
            timer.start();
            BudgetWriter writer(f.connectionString);
            writer.keepHistory = history;
            writer.operatorCode = QStringLiteral("bench");
            const BudgetWriter::Result r = writer.save(f.image, fingerprint);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (r.status != BudgetWriter::Status::Saved)
                state.SkipWithError(qPrintable(r.error));
            (history ? with : without) += ms;
            if (history)
                state.SetIterationTime(ms / 1000);
        }
    }
    state.counters["with_history_ms"] = with / double(state.iterations());
    state.counters["without_ms"] = without / double(state.iterations());
    state.counters["ratio"] = with / without;
}
BENCHMARK(SaveHistoryCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same save keeping the stored approval (an operator without "Admin") and writing the
// window's, in turn: what reading the approved amounts and their shares under the lock costs.
void SaveKeepApprovalCost(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    QByteArray fingerprint;
    {
        BudgetWriter writer(f.connectionString);
        writer.confirmReplace = [] { return true; };
        fingerprint = writer.save(f.image, QByteArray()).fingerprint;
    }
    double kept = 0, written = 0;
    for (auto _ : state) {
        for (bool keep : {true, false}) {
            QElapsedTimer timer;
            timer.start();
            BudgetWriter writer(f.connectionString);
            writer.keepApproval = keep;
            const BudgetWriter::Result r = writer.save(f.image, fingerprint);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (r.status != BudgetWriter::Status::Saved)
                state.SkipWithError(qPrintable(r.error));
            fingerprint = r.fingerprint;
            (keep ? kept : written) += ms;
            if (keep)
                state.SetIterationTime(ms / 1000);
        }
    }
    state.counters["keep_approval_ms"] = kept / double(state.iterations());
    state.counters["window_approval_ms"] = written / double(state.iterations());
    state.counters["ratio"] = kept / written;
}
BENCHMARK(SaveKeepApprovalCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Organisation 021. with a budget of 100 cells saved 1,000 times: what the history window
// reads when it opens (the list of versions, then the newest version's rows against what is
// stored now, compared cell by cell).
void OpenHistory(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    Connection &c = *f.connection;
    const QString org = QStringLiteral("021.");
    static bool made = false;
    if (!made) {
        made = true;
        BudgetImage small = f.image;
        small.organiseId = org;
        small.itemIds = small.itemIds.mid(0, 10);
        small.rows = small.rows.mid(0, 10);
        for (BudgetImage::SheetRow &row : small.rows) {
            row.ask = row.ask.mid(0, 10);
            row.money = row.money.mid(0, 10);
        }
        BudgetWriter writer(f.connectionString);
        writer.confirmReplace = [] { return true; };
        writer.operatorCode = QStringLiteral("bench");
        writer.save(small, QByteArray());
        writer.save(small, QByteArray()); // version 2 keeps the whole budget
        // Versions 3 to 1,000, each keeping those rows (written in bulk, not timed).
        c.beginTransaction();
        for (int v = 3; v <= 1000; ++v) {
            c.execute(QStringLiteral("INSERT INTO CFB_BUDHIST (Inc, IsYear, Org_Id, Version, Operator, SavedAt, Kind, AskBefore, "
                                     "MoneyBefore, AskAfter, MoneyAfter) SELECT Inc, IsYear, Org_Id, %1, Operator, SavedAt, Kind, "
                                     "AskBefore, MoneyBefore, AskAfter, MoneyAfter FROM CFB_BUDHIST WHERE Org_Id = '021.' AND Version = 2")
                          .arg(v));
            c.execute(QStringLiteral("INSERT INTO CFB_BUDHISTROW (Inc, IsYear, Org_Id, Version, Tab, IsMonth, Num, Pro_Id, Item_Id, "
                                     "Ori_Id, OtherBudget, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent) "
                                     "SELECT Inc, IsYear, Org_Id, %1, Tab, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, OtherBudget, "
                                     "AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent FROM CFB_BUDHISTROW "
                                     "WHERE Org_Id = '021.' AND Version = 2")
                          .arg(v));
        }
        c.commit();
    }
    qsizetype versions = 0, differences = 0, rows = 0;
    for (auto _ : state) {
        const QList<BudgetVersion> list = budgetVersions(c, 1, 2025, org);
        const BudgetContent newest = budgetContentAfter(c, 1, 2025, org, list.first().version);
        const BudgetContent before = budgetContentAfter(c, 1, 2025, org, list.first().version - 1);
        differences = budgetDifferences(before, newest).size();
        rows = newest.rows.size() + before.rows.size();
        versions = list.size();
    }
    state.counters["versions"] = double(versions);
    state.counters["differences"] = double(differences);
    state.counters["rows_read"] = double(rows);
}
BENCHMARK(OpenHistory)->Unit(benchmark::kMillisecond);

// What one fingerprint of the organisation's rows costs (the save reads it twice).
void Fingerprint(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    for (auto _ : state) {
        BudgetFingerprint print;
        for (const QStringList &lines : BudgetFingerprint::statements(f.image.inc, f.image.year, f.image.organiseId, f.connection->driver())) {
            Query query;
            query.setConnection(f.connection.get());
            query.setSql(lines);
            query.open();
            print.addRows(query);
        }
        benchmark::DoNotOptimize(print.result());
    }
}
BENCHMARK(Fingerprint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A filter that selects neither benchmark leaves the holder null, and reset() then does
    // nothing.
    SaveFixture::holder().reset(); // while the SQL drivers are still loaded
    benchmark::Shutdown();
    return 0;
}
