// The three summary reports over the largest demo unit, each beside its statements run bare:
// the same SQL texts the report ran, read through QtSql and thrown away. The difference is
// what the report's own work costs (tree totals, notes, the table).

#include "BenchMain.h"

#include "host/DemoData.h"
#include "host/Host.h"
#include "host/ModuleLibrary.h"

#include "module/UserForms.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"

#include <QCheckBox>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Accepts every dialog as it stands: the reports run with the filter dialog's first choices.
class AcceptAll : public DialogService
{
public:
    QMessageBox::StandardButton message(QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                        QMessageBox::Icon) override
    {
        return QMessageBox::Ok;
    }
    int runModal(QDialog *dialog) override
    {
        if (auto *maxList = dialog->findChild<QCheckBox *>(QStringLiteral("MaxList")))
            maxList->setChecked(detail);
        return QDialog::Accepted;
    }
    bool detail = false;
};

struct DemoUnit
{
    QTemporaryDir dir;
    std::unique_ptr<Host> host;
    std::unique_ptr<ModuleLibrary> module;
    AcceptAll dialogs;
    QWidget mainForm;

    DemoUnit()
    {
        host = std::make_unique<Host>(Connection::open(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("demo.db"))));
        module = std::make_unique<ModuleLibrary>(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host->createHostObject();
        module->tableMaintenance(object.get());
        DemoData::populate(*host);
        host->setDemo(true);
        host->signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
        host->selectUnit(1); // the largest unit
        DialogService::install(&dialogs);
        SetApplicationMainForm(&mainForm, true, [this](QObject *form) { host->attachForm(form); });
    }
    static DemoUnit &instance()
    {
        static DemoUnit unit;
        return unit;
    }
};

// Records every statement a form runs through its OpenQuery service, then runs it.
struct Recorder
{
    TCallback<bool, Query *> original;
    QStringList statements;
    static bool openQuery(void *context, Query *query)
    {
        auto *self = static_cast<Recorder *>(context);
        self->statements.append(query->sqlText());
        return self->original(query);
    }
};

struct OpenReport
{
    std::unique_ptr<TUserForm> form;
    Recorder recorder;

    explicit OpenReport(const char *factory, bool detail = false)
    {
        DemoUnit &unit = DemoUnit::instance();
        unit.dialogs.detail = detail;
        form.reset(static_cast<TUserForm *>(unit.module->factory(QString::fromLatin1(factory))(nullptr)));
        form->hide();
        recorder.original = form->OpenQuery;
        form->OpenQuery.assign(&recorder, &Recorder::openQuery);
        form->RunCommand(tbOpen);
    }
};

void Report(benchmark::State &state, const char *factory, bool detail)
{
    OpenReport report(factory, detail);
    for (auto _ : state)
        report.form->RunCommand(tbRefresh);
    state.counters["statements"] = double(report.recorder.statements.size()) / double(state.iterations() + 1);
}

void Bare(benchmark::State &state, const char *factory, bool detail)
{
    OpenReport report(factory, detail);
    // One refresh's statements: those of the open, which is one refresh.
    const QStringList statements = report.recorder.statements;
    Connection &connection = DemoUnit::instance().host->connection();
    qint64 rows = 0;
    for (auto _ : state) {
        for (const QString &statement : statements) {
            QSqlQuery query(connection.database());
            query.setForwardOnly(true);
            query.exec(statement);
            while (query.next())
                ++rows;
        }
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

BENCHMARK_CAPTURE(Report, item, "BudgetTotalForm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, item, "BudgetTotalForm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Report, item_detail, "BudgetTotalForm", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, item_detail, "BudgetTotalForm", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Report, org, "OrganiseTotalForm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, org, "OrganiseTotalForm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Report, org_detail, "OrganiseTotalForm", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, org_detail, "OrganiseTotalForm", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Report, contrast, "ProjectContrastForm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, contrast, "ProjectContrastForm", false)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv, {}, [] {
        ClearApplicationMainForm();
        DialogService::install(nullptr);
    });
}
