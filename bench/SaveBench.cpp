// The budget save of one organisation with 10,000 amount rows, beside the same statements
// executed bare on one connection in one transaction: the ratio is what the save adds
// (its own connection, the lock, the fingerprint reads before and after, the parameters).

#include "BareSave.h"

#include "entry/BudgetFingerprint.h"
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
        // The code rows go in as one transaction and must be committed before the writers below
        // run: each writer opens its own connection from the connection string and would not see
        // uncommitted rows.
        c.beginTransaction();
        c.execute(QStringLiteral("INSERT INTO CFB_FEND VALUES (1, 1, 'f')"));
        c.execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, 'd')"));
        c.execute(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', 'o')"));
        // Other organisations' budgets beside it, as in a unit of realistic size.
        for (int o = 1; o <= 20; ++o)
            c.execute(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                                     "VALUES (1, '%1.', '%1', 'org', '.', 1, 1, '01.')").arg(o, 3, 10, QLatin1Char('0')));
        for (int p = 0; p < Projects; ++p)
            c.execute(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, 'P%1.', '%1', '.', 'p')").arg(p));
        for (int i = 0; i < Items; ++i)
            c.execute(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'I%1.', '%1', '.', 'i', 0)").arg(i));
        c.commit();

        // These fields must name rows inserted above: unit 1 and origin 01., which is also the
        // Ori_Id of all twenty organisations.
        image.inc = 1;
        image.year = 2025;
        image.ownOriginId = QStringLiteral("01.");
        for (int i = 0; i < Items; ++i)
            image.itemIds << QStringLiteral("I%1.").arg(i);
        // The inner loop follows the order of itemIds, so entry i of ask and of money belongs to
        // item i. The step of 100 per project is wider than the 50 items, which keeps the values
        // in each list distinct: project 2, item 3 asks for 12345678 + 200 + 3 = 12345881 raw.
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
            // Pads to three digits as the organisation insert does, so 5 becomes 005. and matches
            // a stored Id. Only this field changes between the saves.
            image.organiseId = QStringLiteral("%1.").arg(o, 3, 10, QLatin1Char('0'));
            BudgetWriter writer(connectionString);
            writer.confirmReplace = [] { return true; };
            writer.save(image, QByteArray());
        }
        image.organiseId = QStringLiteral("005.");
    }
    ~SaveFixture()
    {
        // SQLite needs no drops, since its file goes with the temporary directory. The body runs
        // before the members are destroyed, so the connection is still there for the DROP
        // statements.
        if (!qEnvironmentVariableIsEmpty("TARNWICK_BENCH_PG"))
            for (const char *t : {"CFB_ORIEXT", "CFB_BUDEXT", "CFB_BUDMAIN", "CFB_ORGANISE", "CFB_PROJECT", "CFB_BUDITEM",
                                  "CFB_ORIGIN", "CFB_DEPT", "CFB_FEND", "SYS_INC"})
                connection->execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    }
    // A static pointer rather than a static object, so that main decides when the fixture dies;
    // instance() fills it on first use, before either benchmark enters its timed loop.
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
    // Built once from the same image the writer saves, outside the timing, so the bare runs pay
    // only for execution.
    const QList<BudgetStatement> statements = BudgetWriter::statements(f.image, *f.connection);
    double save = 0;
    double bare = 0;
    QByteArray fingerprint;
    {
        // An untimed save comes first, to obtain the fingerprint that each timed save then hands
        // in.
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
        // The library wants seconds, hence the division. The bare run starts after the timer has
        // been read, so it stays out of the reported time.
        state.SetIterationTime(ms / 1000);
        save += ms;
        bare += bench::bareSaveMs(*f.connection, statements);
    }
    state.counters["statements"] = double(statements.size());
    state.counters["save_ms"] = save / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    // Both sums cover the same iterations, so dividing them gives the ratio of the averages: 1500
    // ms against 1000 ms over five saves is 1.5.
    state.counters["ratio"] = save / bare;
}
BENCHMARK(SaveBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What one fingerprint of the organisation's rows costs (the save reads it twice).
void Fingerprint(benchmark::State &state)
{
    SaveFixture &f = SaveFixture::instance();
    for (auto _ : state) {
        BudgetFingerprint print;
        // The rows of every statement go into one BudgetFingerprint, in the order the list gives
        // them, so the result covers them together.
        for (const QStringList &lines : BudgetFingerprint::statements(f.image.inc, f.image.year, f.image.organiseId)) {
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
