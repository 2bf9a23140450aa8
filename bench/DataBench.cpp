// The data layer against the bare SQL under it: each pair runs the same work, once through
// platform/data and once straight through QtSql, so the ratio shows what the layer costs.

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 100000;

// One SQLite file with Rows amounts of 0.1, made once for the whole run.
struct AmountFile
{
    QTemporaryDir dir;
    std::unique_ptr<Connection> connection;

    AmountFile()
    {
        connection = Connection::open(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db")));
        connection->execute(QStringLiteral("CREATE TABLE Amounts (Id INTEGER PRIMARY KEY, Name VARCHAR(32), Money NUMERIC(19,4))"));
        connection->beginTransaction();
        QSqlQuery insert(connection->database());
        insert.prepare(QStringLiteral("INSERT INTO Amounts (Id, Name, Money) VALUES (?, ?, '0.1')"));
        for (int i = 0; i < Rows; ++i) {
            insert.bindValue(0, i);
            insert.bindValue(1, QStringLiteral("row %1").arg(i));
            insert.exec();
        }
        connection->commit();
    }
    static AmountFile &instance()
    {
        static AmountFile file;
        return file;
    }
};

void ExactSum(benchmark::State &state)
{
    Connection &connection = *AmountFile::instance().connection;
    for (auto _ : state) {
        Query query;
        query.setConnection(&connection);
        query.addSql(QStringLiteral("SELECT SUM(Money) FROM Amounts"));
        query.open();
        benchmark::DoNotOptimize(query.field(0).asCurrency());
    }
}
BENCHMARK(ExactSum)->Unit(benchmark::kMillisecond);

// The floor: SQLite's own floating total over the same column.
void BareFloatingTotal(benchmark::State &state)
{
    Connection &connection = *AmountFile::instance().connection;
    for (auto _ : state) {
        QSqlQuery query(connection.database());
        query.exec(QStringLiteral("SELECT TOTAL(Money) FROM Amounts"));
        query.next();
        benchmark::DoNotOptimize(query.value(0).toDouble());
    }
}
BENCHMARK(BareFloatingTotal)->Unit(benchmark::kMillisecond);

void QueryOpenAllRows(benchmark::State &state)
{
    Connection &connection = *AmountFile::instance().connection;
    for (auto _ : state) {
        Query query;
        query.setConnection(&connection);
        query.addSql(QStringLiteral("SELECT * FROM Amounts"));
        query.open();
        benchmark::DoNotOptimize(query.recordCount());
    }
}
BENCHMARK(QueryOpenAllRows)->Unit(benchmark::kMillisecond);

// The floor: reading the same rows with a forward-only QSqlQuery into nothing.
void BareReadAllRows(benchmark::State &state)
{
    Connection &connection = *AmountFile::instance().connection;
    for (auto _ : state) {
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM Amounts"));
        int rows = 0;
        while (query.next()) {
            benchmark::DoNotOptimize(query.value(2));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BareReadAllRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
