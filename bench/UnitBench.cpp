// Budget entry and the reports on a whole unit, the demo's size and (with --large) 500
// organisations with a million budget lines a year, on SQLite and PostgreSQL. Each operation
// runs the forms' own code through the test host; its floor is every statement the
// operation ran through OpenQuery, read bare through QtSql on the same connection (for the
// save: the writer's deletes and bound multi-row INSERTs, executed bare in one transaction,
// through QtSql and through the C API). The memory of a
// whole-unit load is the peak RSS of a child process as /usr/bin/time -v reports it.
//
//   unit_bench [--large] [--huge] [--engines sqlite,postgresql] [--markdown FILE] [--plans FILE]
//              (--huge: ten times the large unit, instead of the demo; the roll-over left
//              out of every unit unless --only names it)
//              [--only TEXT]   (only the operations whose name contains TEXT; A|B for either)
//              [--runs N]      (each time the median of exactly N runs; the huge unit: 1)
//              [--scale FILE]  (with --large --huge: both units side by side, per engine)
//              [--write-outputs DIR | --compare-outputs DIR]   (the CSV of every report
//              option and of the whole-unit summary, DIR/engine/unit/NAME.csv: written, or
//              compared byte for byte with what was written before)
//   unit_bench --whole-unit-load CONNECTION [--baseline]     (the measured child)

#include "BareSave.h"
#include "BenchReport.h"
#include "CapiFloor.h"
#include "ScaleTable.h"
#include "UnitData.h"
#include "UnitOutputs.h"

#include "codes/OrganiseOpens.h"
#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "reports/ProjectContrasts.h"
#include "rollover/BudgetRollOver.h"
#include "schema/ModuleTables.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/SqlText.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <memory>

using namespace bench;

namespace {

// Asked on every call rather than cached, because main changes TARNWICK_TEST_DB between engines
// within one process.
QString engineName() { return TestDatabase::usesPostgreSql() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }

void createTables(Connection &c)
{
    const ModuleColumnTypes types{c.fieldTypeName(FieldType::Boolean), c.fieldTypeName(FieldType::SmallInt),
                                  c.fieldTypeName(FieldType::Word), c.fieldTypeName(FieldType::Currency)};
    for (const QString &table : moduleTableNames())
        c.execute(moduleTableStatement(table, types).join(QLatin1Char('\n')));
}

// Answers the organisation picker: \a id ("." for the whole unit), this year, both amounts.
std::function<int(QDialog *)> choose(const QString &id) { return chooseOrganisation(id, ThisYear); }

std::unique_ptr<TMoneyBudget> entryForm()
{
    // The fixed size keeps the painted area the same from one measurement to the next, since the
    // timed runs include a grab of the form.
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->resize(1200, 700);
    form->show();
    return form;
}

qint64 rawBytes(const Connection &c, const QStringList &statements)
{
    qint64 bytes = 0;
    for (const QString &s : statements)
        bytes += bareRead(c, s);
    return bytes;
}

// "Maximum resident set size (kbytes): N" of /usr/bin/time -v, in bytes; 0 when it failed.
qint64 peakOfChild(const QStringList &arguments)
{
    QProcess child;
    // Runs this same executable under time, which writes its report to standard error once the
    // child has ended; the output is therefore parsed only after the wait, which allows ten
    // minutes.
    child.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), QCoreApplication::applicationFilePath()} + arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "whole-unit child failed: %s\n", child.readAllStandardError().constData());
        return 0;
    }
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const auto m = peak.match(QString::fromLocal8Bit(child.readAllStandardError()));
    // The report counts in units of 1024 bytes: a captured 204800 becomes 209715200 bytes. A
    // report without the line gives 0, as a failed child does.
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
}

// The 1, 5 and 15 minute load averages: the machine is shared.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString mib(qint64 bytes)
{
    // 524288 reads as 512.0 KiB and 1572864 as 1.5 MiB. A negative difference also takes the KiB
    // branch.
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KiB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MiB");
}

class Bench
{
public:
    Bench(Report &report, ScaleTable &scale, QStringList *plans, const QString &only)
        : m_report(report), m_scale(scale), m_plans(plans), m_only(only)
    {
    }

    QString writeOutputsTo, compareOutputsWith;
    int differing = 0;
    int runs = 0; ///< 0: each shape's own
    bool withoutRollOver = false;

    void run(const UnitShape &shape)
    {
        const bool huge = shape.name == u"huge";
        // A minute an operation on the huge unit: its first run (recording the statements)
        // warms the caches, then one timed run.
        setRepetitions(runs > 0 ? runs : huge ? 1 : 0);
        const QString loadAtStart = loadAverage();
        QElapsedTimer whole;
        whole.start();
        TestHost host(false);
        m_host = &host;
        m_shape = shape.name;
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(ThisYear));
        Connection &c = host.connection();
        createTables(c);
        QElapsedTimer timer;
        timer.start();
        const UnitFacts facts = writeUnit(c, 1, shape);
        const double writeMs = double(timer.nsecsElapsed()) / 1e6;
        // The indexes the tables lack, added to the filled database as maintenance does.
        timer.restart();
        if (!TableMaintenance(host.hostObject()))
            qFatal("TableMaintenance failed");
        const double indexMs = double(timer.nsecsElapsed()) / 1e6;
        m_lines = facts.budgetLinesPerYear;
        add(QStringLiteral("write the unit (both years, both tables)"), facts.budgetLinesPerYear * 4, writeMs, 0,
            QStringLiteral("well under 1 min"), QStringLiteral("-"),
            QStringLiteral("then the indexes added to it: %1 ms").arg(indexMs, 0, 'f', 0));
        addScale(QStringLiteral("write the unit (both years, both tables)"), writeMs, 0, 0, facts.budgetLinesPerYear * 4, 0, false);
        addScale(QStringLiteral("then its indexes and statistics"), indexMs, 0, 0, facts.budgetLinesPerYear * 4, 0, false);
        scanFloor();

        openEntry(QStringLiteral("entry: Open one organisation"), facts.typicalOrganisation, QStringLiteral("2x, < 100 ms"));
        openEntry(QStringLiteral("entry: Open the whole unit in summary"), QStringLiteral("."), QStringLiteral("< 1 s, 3x one scan"));
        if (!facts.bigOrganisation.isEmpty()) {
            openEntry(QStringLiteral("entry: Open the organisation of 10,000 cells"), facts.bigOrganisation, QStringLiteral("-"));
            if (wanted(QStringLiteral("entry: save")))
                save(facts.bigOrganisation, facts.bigCells);
        }
        report<TBudgetTotal>(QStringLiteral("report: budget by item"), false);
        report<TBudgetTotal>(QStringLiteral("report: budget by item, every project"), true);
        report<TOrganiseTotal>(QStringLiteral("report: budget by organisation"), false);
        report<TOrganiseTotal>(QStringLiteral("report: budget by organisation, every project"), true);
        // In 万元 the sums of each project and source are cut before they are added: a second level.
        report<TBudgetTotal>(QStringLiteral("report: budget by item in 10,000 yuan"), false, true);
        report<TOrganiseTotal>(QStringLiteral("report: budget by organisation in 10,000 yuan"), false, true);
        report<TProjectContrast>(QStringLiteral("report: projects against last year"), false);
        // With the huge unit, twenty million rows written over and over: by name only.
        if (!withoutRollOver || !m_only.isEmpty()) {
            rollOver(QStringLiteral("rollover: the whole unit into next year"), false);
            rollOver(QStringLiteral("rollover: the whole unit, 3% up, 201. at 0%, approved too"), true);
        }
        if (wanted(QStringLiteral("entry: memory")))
            wholeUnitMemory();
        outputs();
        m_scale.addNote(QStringLiteral("%1, %2 unit (%3 lines a year): the run took %4 min; load average %5 at its start, %6 at its end")
                            .arg(engineName(), m_shape, QLocale::c().toString(m_lines))
                            .arg(double(whole.elapsed()) / 60000.0, 0, 'f', 1)
                            .arg(loadAtStart, loadAverage()));
        m_host = nullptr;
    }

private:
    void add(const QString &operation, qint64 rows, double ms, double floor, const QString &target, const QString &plan,
             const QString &note = QString())
    {
        m_report.add({engineName(), m_shape + QStringLiteral(": ") + operation, rows, ms, floor, target, plan, note});
    }

    // \a rowsRead: what the operation must read; a whole-unit operation, the year's amount
    // rows of both tables, and it is set beside one scan of them.
    void addScale(const QString &operation, double ms, double floor, double capi, qint64 rowsRead, qint64 rowsReturned,
                  bool wholeUnit)
    {
        m_scale.add(ScaleFigure{engineName(), m_shape, operation, ms, floor, capi, wholeUnit ? m_scanMs : 0,
                                wholeUnit ? m_scanCapiMs : 0, rowsRead, rowsReturned});
    }

    // One statement of each shape (statements that differ only in their values), runnable
    // for a plan: parameters (named, or "?" marks) become NULL.
    static QStringList shapes(const QStringList &statements)
    {
        static const QRegularExpression values(QStringLiteral("'[^']*'|\\b\\d+\\b|:\\w+"));
        static const QRegularExpression params(QStringLiteral(":\\w+|\\?"));
        QSet<QString> seen;
        QStringList out;
        for (const QString &s : statements) {
            QString shape = s.simplified();
            shape.replace(values, QStringLiteral("?"));
            if (seen.contains(shape))
                continue;
            seen.insert(shape);
            out << QString(s).replace(params, QStringLiteral("NULL"));
        }
        return out;
    }

    // Each statement's shape once, with the indexes its plan uses, for the plans file.
    void recordPlans(const QString &operation, const QStringList &statements)
    {
        if (!m_plans)
            return;
        *m_plans << QStringLiteral("\n### %1, %2, %3\n").arg(engineName(), m_shape, operation);
        // Each statement's own bare read: which of them the floor is made of.
        for (const QString &s : shapes(statements))
            *m_plans << QStringLiteral("- `%1`\n  %2 (%3 ms bare)")
                           .arg(s.simplified(), planOf(m_host->connection(), s))
                           .arg(bareReadsMs(m_host->connection(), {s}), 0, 'f', 1);
    }

    bool wanted(const QString &operation) const
    {
        if (m_only.isEmpty())
            return true;
        for (const QString &part : m_only.split(QLatin1Char('|')))
            if (operation.contains(part))
                return true;
        return false;
    }

    QStringList entryStatements(TMoneyBudget &form, const QString &id)
    {
        m_host->onModal = choose(id);
        // Cleared just before the open, so the list holds this open's statements and nothing
        // earlier. It is returned by value, so later activity on the host does not change the
        // caller's copy.
        m_host->statements.clear();
        form.OpenClick();
        m_host->onModal = nullptr;
        return m_host->statements;
    }

    void openEntry(const QString &operation, const QString &id, const QString &target)
    {
        if (!wanted(operation))
            return;
        auto form = entryForm();
        const QStringList statements = entryStatements(*form, id);
        if (form->BudgetDataSet->recordCount() <= 1)
            std::fprintf(stderr, "%s: nothing loaded\n", qPrintable(operation));
        m_host->onModal = choose(id);
        const double ms = medianMs([&] {
            form->OpenClick();
            form->grab();
        });
        m_host->onModal = nullptr;
        const qint64 rows = form->BudgetDataSet->recordCount();
        if (id == u".") {
            m_wholeUnitStatements = statements;
            m_wholeUnitShown = rows + form->ProjectDataSet->recordCount();
        }
        qint64 returned = 0;
        const double floor = bareReadsMs(m_host->connection(), statements, &returned);
        const double capi = capiReadsMs(m_host->db().connectionString(), statements);
        add(operation, m_lines, ms, floor, target, plansOf(m_host->connection(), shapes(statements)),
            QStringLiteral("%1 statements; %2 rows x %3 item columns on the sheet, %4 detail lines; %5")
                .arg(statements.size()).arg(rows).arg(form->ItemColumns.size()).arg(form->ProjectDataSet->recordCount())
                .arg(floors(capi, ms)));
        // One organisation's Open reads what its statements return.
        addScale(operation, ms, floor, capi, id == u"." ? m_lines * 2 : returned,
                 returned, id == u".");
        recordPlans(operation, statements);
    }

    void save(const QString &id, qint64 cells)
    {
        auto form = entryForm();
        entryStatements(*form, id);
        const QList<BudgetStatement> statements = BudgetWriter::statements(form->budgetImage(), m_host->connection());
        bool saved = true;
        const double ms = medianMs([&] { saved = form->saveBudget() && saved; });
        const double floor = medianMs([&] { bareSaveMs(m_host->connection(), statements); });
        const double capi = medianMs([&] { capiSaveMs(m_host->db().connectionString(), statements); });
        if (!saved)
            std::fprintf(stderr, "save failed\n");
        // For the plans, each statement with its values written in (the planner folds a NULL
        // key to nothing).
        QStringList texts;
        for (const BudgetStatement &s : statements) {
            QString text;
            qsizetype next = 0;
            for (const QChar ch : s.text()) {
                if (ch != u'?') {
                    text += ch;
                    continue;
                }
                const QVariant v = s.values.value(next++);
                if (v.isNull())
                    text += QStringLiteral("NULL");
                else if (v.metaType() == QMetaType::fromType<Currency>())
                    text += v.value<Currency>().toString();
                else if (v.metaType() == QMetaType::fromType<QString>())
                    text += sqlQuoted(v.toString());
                else
                    text += v.toString();
            }
            texts << text;
        }
        add(QStringLiteral("entry: save one organisation's amount rows"), cells, ms, floor, QStringLiteral("1.3x"),
            plansOf(m_host->connection(), shapes(texts)),
            QStringLiteral("%1 statements; floor: the same deletes and rows by bound multi-row statements, bare in one "
                           "transaction; C-API floor %2 ms (%3x)")
                .arg(statements.size())
                .arg(capi, 0, 'f', 1)
                .arg(capi > 0 ? ms / capi : 0, 0, 'f', 2));
        addScale(QStringLiteral("save one organisation's amount rows"), ms, floor, capi, cells, 0, false);
        recordPlans(QStringLiteral("entry: save"), texts);
    }

    template<typename Form>
    void report(const QString &operation, bool everyProject, bool tenThousands = false)
    {
        if (!wanted(operation))
            return;
        std::unique_ptr<Form> form(CreateUserForm<Form>(nullptr));
        form->resize(1200, 700);
        form->show();
        m_host->onModal = [everyProject, tenThousands](QDialog *dialog) {
            auto *filter = dynamic_cast<TOpenFilterDialog *>(dialog);
            if (!filter)
                return int(QDialog::Rejected);
            const int at = filter->BudgetYear->findText(QString::number(ThisYear), Qt::MatchStartsWith);
            if (at >= 0)
                filter->BudgetYear->setCurrentIndex(at);
            filter->MaxList->setChecked(everyProject);
            filter->MoneyUnit->setCurrentIndex(tenThousands ? 1 : 0);
            filter->UpdateSummary();
            return int(QDialog::Accepted);
        };
        form->OpenClick();
        m_host->statements.clear();
        form->RunCommand(tbRefresh);
        const QStringList statements = m_host->statements;
        const double ms = medianMs([&] {
            form->RunCommand(tbRefresh);
            form->grab();
        });
        m_host->onModal = nullptr;
        qint64 returned = 0;
        const double floor = bareReadsMs(m_host->connection(), statements, &returned);
        const double capi = capiReadsMs(m_host->db().connectionString(), statements);
        add(operation, m_lines, ms, floor, QStringLiteral("< 1 s, 3x one scan"), plansOf(m_host->connection(), shapes(statements)),
            QStringLiteral("%1 statements; %2").arg(statements.size()).arg(floors(capi, ms)));
        addScale(operation, ms, floor, capi, m_lines * 2, returned, true);
        recordPlans(operation, statements);
    }

    // The CSV of every report option and of the whole-unit summary, written or compared.
    void outputs()
    {
        if (writeOutputsTo.isEmpty() && compareOutputsWith.isEmpty())
            return;
        const QString sub = QStringLiteral("/%1/%2").arg(engineName(), m_shape);
        const QList<NamedOutput> outputs = unitOutputs(*m_host, ThisYear);
        if (!writeOutputsTo.isEmpty() && !writeOutputs(outputs, writeOutputsTo + sub))
            std::fprintf(stderr, "cannot write the outputs to %s\n", qPrintable(writeOutputsTo + sub));
        if (compareOutputsWith.isEmpty())
            return;
        const QStringList different = differingOutputs(outputs, compareOutputsWith + sub);
        differing += int(different.size());
        std::printf("%s %s: %d of %d outputs identical%s%s\n", qPrintable(engineName()), qPrintable(m_shape),
                    int(outputs.size() - different.size()), int(outputs.size()), different.isEmpty() ? "" : "; differing: ",
                    qPrintable(different.join(QStringLiteral(", "))));
    }

    // The physical floor of the whole-unit operations: one bare scan of the year's amount
    // rows (both tables) through the index the engine picks, every column the sums use.
    void scanFloor()
    {
        const QString year = QString::number(ThisYear);
        m_scan = {QStringLiteral("SELECT Org_Id, Pro_Id, Item_Id, AskMoney, MoneyData FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = ") + year,
                  QStringLiteral("SELECT Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData FROM CFB_ORIEXT WHERE Inc = 1 AND IsYear = ") + year};
        m_scanMs = bareReadsMs(m_host->connection(), m_scan);
        m_scanCapiMs = capiReadsMs(m_host->db().connectionString(), m_scan);
        add(QStringLiteral("floor: one scan of the year's amount rows"), m_lines * 2, m_scanMs, 0, QStringLiteral("-"),
            plansOf(m_host->connection(), m_scan), QStringLiteral("C API: %1 ms").arg(m_scanCapiMs, 0, 'f', 1));
        addScale(QStringLiteral("one scan of the year's amount rows (both tables)"), m_scanMs, 0, m_scanCapiMs, m_lines * 2,
                 m_lines * 2, true);
    }

    // The C-API floor \a capi of the same statements, and the time against the scan.
    QString floors(double capi, double ms) const
    {
        return QStringLiteral("C-API floor %1 ms (%2x); %3x one scan of the year (QtSql), %4x (C API)")
            .arg(capi, 0, 'f', capi < 10 ? 3 : 1)
            .arg(capi > 0 ? ms / capi : 0, 0, 'f', 2)
            .arg(m_scanMs > 0 ? ms / m_scanMs : 0, 0, 'f', 2)
            .arg(m_scanCapiMs > 0 ? ms / m_scanCapiMs : 0, 0, 'f', 2);
    }

    // The roll-over of the whole unit into next year, against a bare INSERT ... SELECT of the
    // same rows (the same columns, the requested amount from the approved one, the approved
    // amount empty) in one transaction. Each run starts from an empty target year.
    void rollOver(const QString &operation, bool uplift)
    {
        if (!wanted(operation))
            return;
        Connection &c = m_host->connection();
        const int from = ThisYear, to = ThisYear + 1;
        const auto clear = [&] {
            for (const char *table : {"CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"})
                c.execute(QStringLiteral("DELETE FROM %1 WHERE Inc = 1 AND IsYear = %2").arg(QLatin1String(table)).arg(to));
        };
        RollOverRequest request;
        request.inc = 1;
        request.fromYear = from;
        request.toYear = to;
        if (uplift) {
            request.uplift = Currency::fromInteger(3);
            request.approvedToo = true;
            request.classUplift.insert(QStringLiteral("201."), Currency());
        }
        const RollOverOperator op{m_host->operatorCode, true, true, to};
        RollOverSummary summary;
        clear();
        const double ms = medianMs(
            [&] {
                BudgetRollOver rollOver(m_host->db().connectionString());
                summary = rollOver.run(request, op);
            },
            clear, 300);
        if (summary.status != RollOverSummary::Status::Done)
            std::fprintf(stderr, "%s: %s\n", qPrintable(operation), qPrintable(summary.error));
        const QStringList bare = {
            QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, OtherBudget, OutMoney, Explain) "
                           "SELECT Inc, %2, Org_Id, Pro_Id, 0, 0, Explain FROM CFB_BUDMAIN WHERE Inc = 1 AND IsYear = %1"),
            QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                           "Explain, Notes, RowIdent) SELECT Inc, %2, 0, Org_Id, Pro_Id, Item_Id, Num, MoneyData, 0, Explain, "
                           "Notes, RowIdent FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = %1 AND IsMonth = 0"),
            QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, "
                           "RowIdent) SELECT Inc, %2, 0, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, 0, RowIdent FROM CFB_ORIEXT "
                           "WHERE Inc = 1 AND IsYear = %1 AND IsMonth = 0"),
        };
        const double floor = medianMs(
            [&] {
                QSqlQuery q(c.database());
                QStringList statements{QStringLiteral("BEGIN")};
                for (const QString &statement : bare)
                    statements << statement.arg(from).arg(to);
                statements << QStringLiteral("COMMIT");
                for (const QString &statement : statements)
                    if (!q.exec(statement))
                        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
            },
            clear, 300);
        clear();
        add(operation, summary.rowsWritten, ms, floor, QStringLiteral("2x"), QStringLiteral("-"),
            QStringLiteral("%1 organisations copied, %2 refused; floor: the same rows by INSERT ... SELECT, bare, in one "
                           "transaction")
                .arg(summary.copied.size())
                .arg(summary.refused.size()));
    }

    // Peak RSS of a process that loads the whole unit in summary, beside one that stops just
    // before the load (the program, the host and an empty form), against the raw rows read.
    void wholeUnitMemory()
    {
        const QString connection = m_host->db().connectionString();
        const qint64 loaded = peakOfChild({QStringLiteral("--whole-unit-load"), connection});
        const qint64 baseline = peakOfChild({QStringLiteral("--whole-unit-load"), connection, QStringLiteral("--baseline")});
        if (m_wholeUnitStatements.isEmpty()) {
            auto form = entryForm();
            m_wholeUnitStatements = entryStatements(*form, QStringLiteral("."));
            m_wholeUnitShown = form->BudgetDataSet->recordCount() + form->ProjectDataSet->recordCount();
        }
        const qint64 raw = rawBytes(m_host->connection(), m_wholeUnitStatements);
        const double ratio = raw > 0 ? double(loaded - baseline) / double(raw) : 0;
        const double whole = raw > 0 ? double(loaded) / double(raw) : 0;
        add(QStringLiteral("entry: memory of the whole-unit load"), m_lines, 0, 0, QStringLiteral("4x raw"), QStringLiteral("-"),
            QStringLiteral("peak RSS %1 (%2x raw), without the load %3; the load adds %4 = %5x its raw rows of %6")
                .arg(mib(loaded)).arg(whole, 0, 'f', 1).arg(mib(baseline), mib(loaded - baseline))
                .arg(ratio, 0, 'f', 2).arg(mib(raw)));
        m_scale.add(ScaleMemory{engineName(), m_shape, loaded, baseline, raw, m_wholeUnitShown, m_lines * 2});
    }

    Report &m_report;
    ScaleTable &m_scale;
    QStringList *m_plans; // null without a plans file
    QString m_only;
    TestHost *m_host = nullptr;
    QString m_shape;
    qint64 m_lines = 0;
    QStringList m_wholeUnitStatements;
    qint64 m_wholeUnitShown = 0; ///< sheet rows and detail lines of the whole-unit load
    QStringList m_scan;
    double m_scanMs = 0, m_scanCapiMs = 0;
};

// The child of wholeUnitMemory: opens the whole unit in summary (or, with --baseline,
// everything up to the load) and exits.
int wholeUnitLoad(const QString &connection, bool baseline)
{
    TestHost host(TestDatabase::Existing{connection});
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(ThisYear));
    auto form = entryForm();
    // Everything up to here is common to both children, so the baseline includes the program, the
    // host and the shown, empty form.
    if (!baseline) {
        host.onModal = choose(QStringLiteral("."));
        form->OpenClick();
        form->grab();
        std::printf("%d rows\n", form->BudgetDataSet->recordCount());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--whole-unit-load")
        return wholeUnitLoad(args.value(2), args.value(3) == u"--baseline");

    QStringList engines = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    QString markdown, plansFile, only, writeTo, compareWith, scaleFile;
    bool large = false, huge = false;
    int differing = 0, runs = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--large")
            large = true;
        else if (args[i] == u"--huge")
            huge = true;
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == u"--scale" && i + 1 < args.size())
            scaleFile = args[++i];
        else if (args[i] == u"--engines" && i + 1 < args.size())
            engines = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == u"--markdown" && i + 1 < args.size())
            markdown = args[++i];
        else if (args[i] == u"--only" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == u"--plans" && i + 1 < args.size())
            plansFile = args[++i];
        else if (args[i] == u"--write-outputs" && i + 1 < args.size())
            writeTo = args[++i];
        else if (args[i] == u"--compare-outputs" && i + 1 < args.size())
            compareWith = args[++i];
    }
    QList<UnitShape> shapes;
    if (!huge)
        shapes << UnitShape::demo();
    if (large)
        shapes << UnitShape::large();
    if (huge)
        shapes << UnitShape::huge();
    Report report;
    ScaleTable scale;
    QStringList plans;
    for (const QString &engine : engines) {
        qputenv("TARNWICK_TEST_DB", engine.toUtf8());
        if (engine == u"postgresql" && qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG")) {
            std::fprintf(stderr, "TARNWICK_TEST_PG is not set: PostgreSQL figures skipped\n");
            continue;
        }
        Bench bench(report, scale, plansFile.isEmpty() ? nullptr : &plans, only);
        bench.runs = runs;
        bench.withoutRollOver = huge;
        bench.writeOutputsTo = writeTo;
        bench.compareOutputsWith = compareWith;
        for (const UnitShape &shape : shapes)
            bench.run(shape);
        differing += bench.differing;
    }
    if (!markdown.isEmpty()) {
        QFile out(markdown);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(report.markdown().toUtf8());
    }
    if (!scaleFile.isEmpty()) {
        QFile out(scaleFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(scale.markdown(UnitShape::large().name, UnitShape::huge().name, QStringLiteral("1M"), QStringLiteral("10M"))
                          .toUtf8());
    }
    if (!plansFile.isEmpty()) {
        QFile out(plansFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(plans.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    return differing == 0 ? 0 : 1;
}
