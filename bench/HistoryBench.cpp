// The history window opened on a budget saved 1,000 times, as the operator opens it: the
// rights, the list of versions, the code names, and what the newest version changed,
// filled into both grids. The budget: 10 projects x 10 items and a detail line (about 210
// keyed rows a version), beside nothing else. TARNWICK_TEST_DB=postgresql runs it on the
// server TARNWICK_TEST_PG names, in a schema of its own.

#include "BenchMain.h"

#include "entry/BudgetWriter.h"
#include "history/BudgetHistories.h"
#include "tests/support/TestHost.h"

#include "platform/data/MemDataSet.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Versions = 1000;

struct HistoryFixture
{
    TestHost host;
    QString org = QStringLiteral("01.");

    HistoryFixture()
    {
        TestDatabase &db = host.db();
        for (const char *s : {"INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, 'f')",
                              "INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, 'd')",
                              "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', '财政拨款')",
                              "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                              "VALUES (1, '01.', '01', '单位', '.', 1, 1, '01.')"})
            db.exec(QString::fromUtf8(s));
        BudgetImage image;
        image.inc = 1;
        image.year = 2025;
        image.organiseId = org;
        image.ownOriginId = QStringLiteral("01.");
        for (int i = 0; i < 10; ++i) {
            db.exec(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'I%1.', '%1', '.', '科目', 0)").arg(i));
            image.itemIds << QStringLiteral("I%1.").arg(i);
        }
        for (int p = 0; p < 10; ++p) {
            db.exec(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, 'P%1.', '%1', '.', '项目')").arg(p));
            BudgetImage::SheetRow row{QStringLiteral("P%1.").arg(p), QStringLiteral("说明"), {}, {}};
            for (int i = 0; i < 10; ++i) {
                row.ask << Currency::fromInteger(1000 + p * 10 + i);
                row.money << Currency::fromInteger(900 + p * 10 + i);
            }
            image.rows << row;
        }
        // Two saves through the writer (the second keeps the whole budget), then versions 3
        // to 1,000 as copies of the second, written in bulk.
        for (int n = 0; n < 2; ++n) {
            BudgetWriter writer(db.connectionString());
            writer.confirmReplace = [] { return true; };
            writer.operatorCode = QStringLiteral("001");
            writer.save(image, QByteArray());
            image.rows[0].money[0] += Currency::fromInteger(1);
        }
        Connection &c = host.connection();
        c.beginTransaction();
        for (int v = 3; v <= Versions; ++v) {
            c.execute(QStringLiteral("INSERT INTO CFB_BUDHIST (Inc, IsYear, Org_Id, Version, Operator, SavedAt, Kind, AskBefore, "
                                     "MoneyBefore, AskAfter, MoneyAfter) SELECT Inc, IsYear, Org_Id, %1, Operator, SavedAt, Kind, "
                                     "AskBefore, MoneyBefore, AskAfter, MoneyAfter FROM CFB_BUDHIST WHERE Version = 2")
                          .arg(v));
            c.execute(QStringLiteral("INSERT INTO CFB_BUDHISTROW (Inc, IsYear, Org_Id, Version, Tab, IsMonth, Num, Pro_Id, Item_Id, "
                                     "Ori_Id, OtherBudget, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent) "
                                     "SELECT Inc, IsYear, Org_Id, %1, Tab, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, OtherBudget, "
                                     "AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent FROM CFB_BUDHISTROW WHERE Version = 2")
                          .arg(v));
        }
        c.commit();
    }
};

std::unique_ptr<HistoryFixture> fixture;

void OpenHistoryWindow(benchmark::State &state)
{
    std::unique_ptr<TBudgetHistory> form(CreateUserForm<TBudgetHistory>(nullptr));
    form->resize(1000, 600);
    form->show();
    int versions = 0, rows = 0;
    for (auto _ : state) {
        if (!form->showBudget(fixture->org, 2025))
            state.SkipWithError("the history was not read");
        QCoreApplication::processEvents(); // the grids paint what they now hold
        versions = form->VersionDataSet->recordCount();
        rows = form->DiffDataSet->recordCount();
    }
    state.counters["versions"] = versions;
    state.counters["difference_rows"] = rows;
}
BENCHMARK(OpenHistoryWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv, [] { fixture = std::make_unique<HistoryFixture>(); },
                                      [] { fixture.reset(); });
}
