// The three summary reports over the largest demo unit, each beside its statements run bare:
// the same SQL texts the report ran, read through QtSql and thrown away. The difference is
// what the report's own work costs (tree totals, level cut, notes, the table). On SQLite, and
// on PostgreSQL when TARNWICK_TEST_PG names a server (a schema of its own, dropped at the end).

#include "BenchMain.h"

#include "host/DemoData.h"
#include "host/Host.h"
#include "host/ModuleLibrary.h"

#include "module/UserForms.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

/// What the filter dialog is answered with; everything else stays as the dialog starts.
struct Choice
{
    bool detail = false;
    int itemLevel = 0; ///< 1 类, 2 款, 3 项: the level cut
};

// Accepts every dialog with the choice of the report being opened.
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
            maxList->setChecked(choice.detail);
        if (auto *level = dialog->findChild<QComboBox *>(QStringLiteral("ItemLevel")))
            level->setCurrentIndex(choice.itemLevel);
        return QDialog::Accepted;
    }
    Choice choice;
};

AcceptAll &dialogs()
{
    static AcceptAll service;
    return service;
}

// The demo data on one engine, signed in on its largest unit.
struct DemoUnit
{
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<Host> host;
    std::unique_ptr<ModuleLibrary> module;
    QWidget mainForm;

    explicit DemoUnit(const char *engine)
    {
        qputenv("TARNWICK_TEST_DB", engine);
        database = std::make_unique<TestDatabase>(false);
        host = std::make_unique<Host>(Connection::open(database->connectionString()));
        module = std::make_unique<ModuleLibrary>(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host->createHostObject();
        module->tableMaintenance(object.get());
        DemoData::populate(*host);
        // The program's next start: it gathers statistics where the rows outgrew them.
        module->tableMaintenance(object.get());
        host->setDemo(true);
        host->signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
        host->selectUnit(1); // the largest unit
    }
    ~DemoUnit()
    {
        module.reset();
        host.reset(); // before the schema is dropped
    }

    static std::map<QString, std::unique_ptr<DemoUnit>> &all()
    {
        static std::map<QString, std::unique_ptr<DemoUnit>> units;
        return units;
    }
    /// The unit of \a engine, made on first use; the forms created next get its host.
    static DemoUnit &activate(const char *engine)
    {
        std::unique_ptr<DemoUnit> &unit = all()[QString::fromLatin1(engine)];
        if (!unit)
            unit = std::make_unique<DemoUnit>(engine);
        DemoUnit *self = unit.get();
        SetApplicationMainForm(&self->mainForm, true, [self](QObject *form) { self->host->attachForm(form); });
        return *self;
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
    DemoUnit &unit;
    std::unique_ptr<TUserForm> form;
    Recorder recorder;

    OpenReport(const char *engine, const char *factory, Choice choice)
        : unit(DemoUnit::activate(engine))
    {
        dialogs().choice = choice;
        form.reset(static_cast<TUserForm *>(unit.module->factory(QString::fromLatin1(factory))(nullptr)));
        form->hide();
        recorder.original = form->OpenQuery;
        form->OpenQuery.assign(&recorder, &Recorder::openQuery);
        form->RunCommand(tbOpen);
    }
};

void Report(benchmark::State &state, const char *engine, const char *factory, Choice choice)
{
    OpenReport report(engine, factory, choice);
    for (auto _ : state)
        report.form->RunCommand(tbRefresh);
    state.counters["statements"] = double(report.recorder.statements.size()) / double(state.iterations() + 1);
}

void Bare(benchmark::State &state, const char *engine, const char *factory, Choice choice)
{
    OpenReport report(engine, factory, choice);
    // One refresh's statements: those of the open, which is one refresh.
    const QStringList statements = report.recorder.statements;
    Connection &connection = report.unit.host->connection();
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

struct Case
{
    const char *name;
    const char *factory;
    Choice choice;
};

const Case cases[] = {
    {"item", "BudgetTotalForm", {}},
    {"item_detail", "BudgetTotalForm", {.detail = true}},
    {"item_level_class", "BudgetTotalForm", {.itemLevel = 1}},
    {"item_level_section", "BudgetTotalForm", {.itemLevel = 2}},
    {"org", "OrganiseTotalForm", {}},
    {"org_detail", "OrganiseTotalForm", {.detail = true}},
    {"contrast", "ProjectContrastForm", {}},
};

// Each case on each engine, the report beside its statements run bare.
void registerAll()
{
    std::vector<const char *> engines = {"sqlite"};
    if (!qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG"))
        engines.push_back("postgresql");
    else
        std::fprintf(stderr, "TARNWICK_TEST_PG is not set: PostgreSQL figures skipped\n");
    for (const char *engine : engines) {
        for (const Case &c : cases) {
            const std::string suffix = std::string(engine) + "/" + c.name;
            benchmark::RegisterBenchmark(("Report/" + suffix).c_str(), Report, engine, c.factory, c.choice)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Bare/" + suffix).c_str(), Bare, engine, c.factory, c.choice)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    DialogService::install(&dialogs());
    return bench::runWidgetBenchmarks(argc, argv, {}, [] {
        ClearApplicationMainForm();
        DialogService::install(nullptr);
        DemoUnit::all().clear(); // while the SQL drivers are still loaded
    });
}
