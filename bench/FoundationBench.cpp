// The code windows, the grid, the data layer and the indexes on generated units of 1k to 1M
// rows, on SQLite and PostgreSQL. Each operation runs the module's own code; its floor is the
// least statement that gives the same rows, run bare through QtSql on the same data and
// connection. Prints one line per figure and, with --markdown FILE, the table for
// docs/performance.md.
//
//   foundation_bench [--sizes 1000,10000,100000] [--large] [--engines sqlite,postgresql]
//                    [--markdown FILE]

#include "BenchData.h"
#include "BenchReport.h"

#include "codes/BudgetDepts.h"
#include "codes/BudgetItems.h"
#include "codes/BudgetProjects.h"
#include "codes/FlatCodeForms.h"
#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "schema/ModuleTables.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace bench;

namespace {

// Builds a test database, fills it with generated units, then times forms, queries, datasets and
// grids one after another and hands the figures to a shared report. The main loop picks the engine
// through an environment variable before any host is made; for that engine it measures at the
// requested sizes, then does the two fixed-size write measurements. Most database figures take the
// SQL that the module itself issued and run it bare to get the floor and the plan. The
// measurements share one host, so the current unit in host.inc and the statement log in
// host.statements carry over from one to the next: a step that switches the unit sets it back to
// 1, and a step that reads the log clears it first.
QString engineName() { return TestDatabase::usesPostgreSql() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }

// The tree base by itself, on the item table.
class ItemBrowser : public TTreeItemForm
{
public:
    explicit ItemBrowser(QWidget *owner) : TTreeItemForm(owner) {}

protected:
    void FormCreate(QObject *sender) override
    {
        // The base runs first, so the table name set below is the one that stays, whatever the
        // base has put there.
        TTreeItemForm::FormCreate(sender);
        CodeTable = QStringLiteral("CFB_BUDITEM");
    }
};

// Looks at direct children only and returns the first match, or nullptr. The dot is part of the
// comparison: "0001" finds a node reading "0001.Name" but not one reading "00010.Name".
TreeNode *childWithCode(TreeNode *parent, const QString &code)
{
    for (int i = 0; i < parent->count(); ++i)
        if (parent->child(i)->text().startsWith(code + QLatin1Char('.')))
            return parent->child(i);
    return nullptr;
}

struct Sizes
{
    qint64 treeRows;
    qint64 budgetLines;
};

// Keeps only a reference to the report, which must outlive it. One object is made per engine, and
// all of them add to the same report.
class Bench
{
public:
    explicit Bench(Report &report) : m_report(report) {}

    // Data goes in before maintenance, and maintenance runs before the measurements, so the plans
    // are made with statistics of the finished tables. Unit 1 gets the even tree and the budget
    // lines; unit 2 gets the skewed rows and the departments.
    void run(qint64 size)
    {
        TestHost host(true);
        Connection &c = host.connection();
        const TreeShape shape = TreeShape::forRows(size);
        generateItemTree(c, 1, shape);
        generateBudget(c, 1, size);
        generateSkewedSources(c, 2, size);
        // The departments stop growing at 30000: a size of 10000 gives 10000 rows, a size of
        // 100000 gives 30000. openEditors repeats this limit for its row count, so change both
        // together.
        generateDepartments(c, 2, std::min<qint64>(size, 30000));
        // The program's next start finds the rows and gathers the statistics itself.
        if (!TableMaintenance(host.hostObject()))
            qFatal("TableMaintenance failed");
        c.forgetSchema();
        treeLevels(host, shape);
        skewedLevels(host, size);
        clickANode(host, shape);
        openEditors(host, shape.total(), size);
        openQuery(host, size);
        gridPost(size);
        orderRows(size);
    }

    // These two measurements use 10000 rows whatever sizes were asked for, so they run once per
    // engine, on a host of their own.
    void runOnce()
    {
        TestHost host(true);
        copyFromAnotherUnit(host);
        tablePost(host);
    }

private:
    // The entry is filled by position, so the order of values here must follow the order of fields
    // in the report's entry type. The grid figures pass 0 as floorMs, as they have no bare
    // counterpart.
    void add(const QString &operation, qint64 rows, double ms, double floorMs, const QString &target,
             const QString &plan, const QString &note = QString())
    {
        m_report.add({engineName(), operation, rows, ms, floorMs, target, plan, note});
    }

    void treeLevels(TestHost &host, const TreeShape &shape)
    {
        std::unique_ptr<ItemBrowser> form(CreateUserForm<ItemBrowser>(nullptr));
        TreeView *tree = form->ItemTree;
        // An empty log before the timed loads ensures that last() below picks up a statement of
        // this measurement and not one from building the form.
        host.statements.clear();
        // The second callable passed to medianMs is preparation: it runs before the timed one and
        // is not part of the figure. Clearing the tree there makes each load build its nodes anew,
        // and the nodes of the last load remain for the next step.
        const double level = medianMs([&] { form->LoadChildren(nullptr); }, [&] { tree->clearNodes(); });
        const QString levelSql = host.statements.last();
        add(QStringLiteral("first level of 1000 rows"), shape.total(), level, bareReadsMs(host.connection(), {levelSql}),
            QStringLiteral("3x, < 10 ms"), planOf(host.connection(), levelSql));

        // Goes one level down without timing it, because the node to expand is a child of the
        // first top node. Its old children are removed first, so child(0) comes from the load just
        // done.
        TreeNode *top = tree->topLevelNode(0);
        tree->deleteChildren(top);
        form->LoadChildren(top);
        TreeNode *group = top->child(0);
        host.statements.clear();
        const double expand = medianMs([&] { form->LoadChildren(group); }, [&] { tree->deleteChildren(group); });
        const QString expandSql = host.statements.last();
        add(QStringLiteral("expand a node of 10 children"), shape.total(), expand,
            bareReadsMs(host.connection(), {expandSql}), QStringLiteral("3x"), planOf(host.connection(), expandSql));
    }

    // Nearly every row under one parent: the probe for that parent finds a child at once,
    // and the other probes stay on the index.
    void skewedLevels(TestHost &host, qint64 rows)
    {
        // The skewed rows belong to unit 2, so the host must be switched before the form is
        // created and loads anything.
        host.inc = 2;
        std::unique_ptr<ItemBrowser> form(CreateUserForm<ItemBrowser>(nullptr));
        // Replaces the item table that ItemBrowser chose. This has to happen before the first
        // LoadChildren, or the figures would be for CFB_BUDITEM.
        form->CodeTable = QStringLiteral("CFB_ORIGIN");
        TreeView *tree = form->ItemTree;
        host.statements.clear();
        const double level = medianMs([&] { form->LoadChildren(nullptr); }, [&] { tree->clearNodes(); });
        const QString levelSql = host.statements.last();
        add(QStringLiteral("one parent holds nearly all: top level of 10"), rows, level,
            bareReadsMs(host.connection(), {levelSql}), QStringLiteral("3x"), planOf(host.connection(), levelSql));
        // The second top node is one of the small parents; its expansion shows whether the large
        // neighbour slows it down.
        TreeNode *few = tree->topLevelNode(1);
        host.statements.clear();
        const double expand = medianMs([&] { form->LoadChildren(few); }, [&] { tree->deleteChildren(few); });
        const QString expandSql = host.statements.last();
        add(QStringLiteral("one parent holds nearly all: expand another of 10"), rows, expand,
            bareReadsMs(host.connection(), {expandSql}), QStringLiteral("3x"), planOf(host.connection(), expandSql));
        // The later measurements work on unit 1, where the even tree and the budget lines are.
        host.inc = 1;
    }

    void clickANode(TestHost &host, const TreeShape &shape)
    {
        std::unique_ptr<TBudgetItem> form(CreateUserForm<TBudgetItem>(nullptr));
        TreeView *tree = form->ItemTree;
        TreeNode *top = childWithCode(form->RootNode, QStringLiteral("0001"));
        top->expand();
        TreeNode *a = top->child(0);
        // A second node to move away to between runs. If the top node has a single child, the
        // second child of the root serves instead.
        TreeNode *b = top->count() > 1 ? top->child(1) : form->RootNode->child(1);
        // Selecting b in the preparation makes the timed selection of a a real change each time.
        // The last run ends on a, so the dataset's SQL read next is the one for a.
        const double ms = medianMs([&] { tree->setSelected(a); }, [&] { tree->setSelected(b); });
        const QString sql = form->ItemDataSet->sqlText();
        add(QStringLiteral("click a node, grid of its 10 rows"), shape.total(), ms, bareReadsMs(host.connection(), {sql}),
            QStringLiteral("< 20 ms"), planOf(host.connection(), sql));
    }

    template<class Form>
    void openForm(TestHost &host, const QString &operation, qint64 rows, const QString &target, const QString &note)
    {
        // Declared outside the callables so that the form of the last run is still alive when its
        // datasets are asked for their SQL below.
        std::unique_ptr<Form> form;
        QStringList statements;
        const double ms = medianMs(
            [&] { form.reset(CreateUserForm<Form>(nullptr)); },
            [&] {
                // The old form is destroyed outside the timing, and the log is cleared after that,
                // so it ends up holding the statements of a single opening.
                form.reset();
                host.statements.clear();
            });
        statements = host.statements;
        // The dataset's own statement joins the logged ones in the floor and the plans. The test
        // must be made at compile time, since ItemDataSet need not exist in the other form types.
        if constexpr (std::is_base_of_v<TTreeItemEdit, Form>)
            statements << form->ItemDataSet->sqlText();
        // Rebuilds the table's read from its name, filter and primary key. The filter goes in
        // after WHERE as it stands, so it must not be empty.
        if constexpr (std::is_base_of_v<TFlatCodeForm, Form>) // what its Table reads
            statements << QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
                              .arg(form->ADOTable1->tableName(), form->ADOTable1->filter(),
                                   host.connection().primaryKey(form->ADOTable1->tableName()).join(QStringLiteral(", ")));
        add(operation, rows, ms, bareReadsMs(host.connection(), statements), target,
            plansOf(host.connection(), statements), note);
    }

    void openEditors(TestHost &host, qint64 items, qint64 lines)
    {
        // For this editor and the organisation picker the row count reported is the budget lines,
        // not the entries they list, so the figures show how opening them depends on the size of
        // the budget.
        openForm<TBudgetProject>(host, QStringLiteral("open the project editor (100 projects)"), lines,
                                 QStringLiteral("< 20 ms"), QStringLiteral("rows: budget lines"));
        openForm<TOrganiseOpen>(host, QStringLiteral("open the organisation picker (1000 organisations)"), lines,
                                QStringLiteral("< 20 ms"), QStringLiteral("rows: budget lines"));
        openForm<TBudgetItem>(host, QStringLiteral("open the item editor on its whole tree"), items,
                              QStringLiteral("-"), QStringLiteral("used ids probe every item"));
        // A flat editor reads its table in key order, and orders it once.
        host.inc = 2;
        openForm<TBudgetDept>(host, QStringLiteral("open the department editor (all its rows)"),
                              std::min<qint64>(lines, 30000), QStringLiteral("linear"),
                              QStringLiteral("floor: its SELECT"));
        host.inc = 1;
    }

    void openQuery(TestHost &host, qint64 lines)
    {
        const QString sql = QStringLiteral("SELECT Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, "
                                           "RowIdent FROM CFB_BUDEXT");
        Connection &c = host.connection();
        qint64 raw = 0;
        // bareRead also returns how many bytes it read, which becomes the base of the memory ratio
        // below.
        const double floor = medianMs([&] { raw = bareRead(c, sql); });
        // Memory first, in a heap given back to the system: the peak over the open, less
        // what the process held before.
        qint64 peak = 0;
        {
            // The order matters: trim the heap, note what is in use, then reset the peak. Without
            // the reset, a higher peak from generating the data would be counted as the query's.
            malloc_trim(0);
            const qint64 before = currentBytes();
            resetPeak();
            Query query;
            query.setConnection(&c);
            query.addSql(sql);
            query.open();
            peak = peakBytes() - before;
        }
        // The query is local to the callable, so the time includes freeing its rows as well as
        // opening it.
        const double ms = medianMs([&] {
            Query query;
            query.setConnection(&c);
            query.addSql(sql);
            query.open();
        });
        // A peak of 5242880 bytes over 2097152 raw bytes gives "peak 5.0 MiB, raw 2.0 MiB (2.5x)".
        // With no raw bytes the ratio is shown as 0 instead of dividing by zero.
        add(QStringLiteral("Query::open of the rows x 10 columns"), lines, ms, floor, QStringLiteral("1.5x, memory 2.5x"),
            planOf(c, sql),
            QStringLiteral("peak %1 MiB, raw %2 MiB (%3x)").arg(double(peak) / 1048576, 0, 'f', 1)
                .arg(double(raw) / 1048576, 0, 'f', 1).arg(raw > 0 ? double(peak) / double(raw) : 0, 0, 'f', 1));
    }

    // Ordering all rows by a text field, against sorting the same texts bare.
    void orderRows(qint64 rows)
    {
        MemDataSet data;
        data.addFieldDef(QStringLiteral("Id"), FieldType::String, 32);
        data.addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
        data.createDataSet();
        data.disableControls();
        QStringList texts;
        // With 1000 rows, r = 1 gives "0000919.1." and r = 2 gives "0000838.2.". The codes do not
        // repeat as long as the row count is not a multiple of the prime 7919.
        for (qint64 r = 0; r < rows; ++r) {
            // Codes in a shuffled order, as rows read in another order are.
            const QString id = QStringLiteral("%1.%2.").arg((r * 7919) % rows, 7, 10, QLatin1Char('0')).arg(r % 10);
            texts << id;
            data.append();
            data.field(0).setString(id);
            data.field(1).setInteger(r);
            data.post();
        }
        data.enableControls();
        // Dropping the index before each run puts the rows back out of order, so the timed call
        // has a sort to do.
        const double ms = medianMs([&] { data.setIndexFieldNames(QStringLiteral("Id")); },
                                   [&] { data.setIndexFieldNames(QString()); });
        // The list is copied in each run because sorting it in place would leave the next run with
        // sorted input. The copy is therefore part of the floor.
        const double floor = medianMs([&] {
            QStringList sorted = texts;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
        });
        add(QStringLiteral("order all rows by a text field"), rows, ms, floor, QStringLiteral("n log n"),
            QStringLiteral("-"), QStringLiteral("floor: std::stable_sort of the same QStrings"));
    }

    // One edited row posted in a grid over all rows: the grid's work follows the row.
    void gridPost(qint64 rows)
    {
        MemDataSet data;
        data.addFieldDef(QStringLiteral("Id"), FieldType::Integer);
        data.addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        data.addFieldDef(QStringLiteral("Amount"), FieldType::Currency);
        data.createDataSet();
        data.disableControls();
        for (qint64 r = 0; r < rows; ++r) {
            data.append();
            data.field(0).setInteger(r);
            data.field(1).setString(QStringLiteral("row %1").arg(r));
            data.field(2).setInteger(r);
            data.post();
        }
        data.enableControls();
        int n = 0;
        const auto post = [&] {
            // Goes round ten neighbouring rows in the middle: with 1000 rows, record numbers 500
            // to 509. The counter is shared by all three measurements, so the text written differs
            // from post to post.
            data.setRecNo(int(rows / 2) + (n++ % 10));
            data.edit();
            data.field(1).setString(QStringLiteral("edited %1").arg(n));
            data.post();
            // Painting happens in the event loop, so it must run here for the repaint to fall
            // within the measured time.
            QCoreApplication::processEvents();
        };
        // Measured before a grid exists, so the notes can show what the dataset alone costs.
        const double bare = medianMs(post);
        // Declared after the dataset, so it is destroyed first and does not outlive the data it
        // shows.
        DataGrid grid;
        grid.addColumn(QStringLiteral("Id"));
        grid.addColumn(QStringLiteral("Name"));
        grid.addColumn(QStringLiteral("Amount"));
        grid.resize(600, 400);
        grid.setDataSet(&data);
        grid.show();
        // Lets the first layout and paint finish, so that they do not fall into the first timed
        // post.
        QCoreApplication::processEvents();
        const double ms = medianMs(post);
        add(QStringLiteral("grid: post one edited row, and paint"), rows, ms, 0, QStringLiteral("flat"),
            QStringLiteral("-"), QStringLiteral("without a grid %1 ms").arg(bare, 0, 'f', 3));
        // The same grid goes on with a sum over Amount. The posts edit Name, so the total itself
        // stays the same while the footer is in place.
        grid.column(2)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
        grid.setFooterRowCount(1);
        QCoreApplication::processEvents();
        const double footed = medianMs(post);
        add(QStringLiteral("grid with a footer sum: post one row, and paint"), rows, footed, 0, QStringLiteral("flat"),
            QStringLiteral("-"), QStringLiteral("without a grid %1 ms").arg(bare, 0, 'f', 3));
    }

    void copyFromAnotherUnit(TestHost &host)
    {
        Connection &c = host.connection();
        c.execute(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (3, 'target')"));
        const TreeShape shape = TreeShape::forRows(10000);
        generateItemTree(c, 2, shape);
        // Unit 3 is the empty target and unit 2 the source that the host names for the copy.
        host.inc = 3;
        host.copySourceInc = 2;
        std::unique_ptr<TBudgetItem> form;
        // The form goes first, then the copied rows, then a new form opens on the empty unit.
        // Otherwise a second run would meet the rows of the first.
        const auto empty = [&] {
            form.reset();
            c.execute(QStringLiteral("DELETE FROM CFB_BUDITEM WHERE Inc = 3"));
            form.reset(CreateUserForm<TBudgetItem>(nullptr));
        };
        const double ms = medianMs([&] { form->OpenClick(); }, empty, 3000);
        // The same list names the target columns and selects the source ones, which keeps the
        // values in line; only Inc is replaced, by the constant 3.
        const QString columns = QStringLiteral("Id, Item, Code, Parent, Name, IsIn, IsClass, IsNoAdd");
        const double floor = medianMs(
            [&] {
                c.beginTransaction();
                c.execute(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, %1) SELECT 3, %1 FROM CFB_BUDITEM WHERE Inc = 2")
                              .arg(columns));
                c.commit();
            },
            [&] { c.execute(QStringLiteral("DELETE FROM CFB_BUDITEM WHERE Inc = 3")); });
        add(QStringLiteral("copy 10k rows from another unit"), shape.total(), ms, floor, QStringLiteral("< 500 ms"),
            QStringLiteral("-"), QStringLiteral("floor: one INSERT ... SELECT in a transaction"));
        host.inc = 1;
    }

    void tablePost(TestHost &host)
    {
        Connection &c = host.connection();
        const qint64 rows = 10000;
        generateWideTable(c, QStringLiteral("BENCH_WIDE"), rows);
        Table table;
        table.setConnection(&c);
        table.setTableName(QStringLiteral("BENCH_WIDE"));
        table.open();
        // Counts on through both measurements. Raising it before each pass gives every row a new
        // name, so no post writes back the value already there.
        int round = 0;
        const double ms = medianMs([&] {
            ++round;
            c.beginTransaction();
            for (table.first(); !table.eof(); table.next()) {
                table.edit();
                table.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("n%1").arg(round));
                table.post();
            }
            c.commit();
        });
        table.refresh();
        const double floor = medianMs([&] {
            ++round;
            c.beginTransaction();
            QSqlQuery q(c.database());
            // The writer's own statement: the key and the optimistic check on the old value.
            q.prepare(QStringLiteral("UPDATE BENCH_WIDE SET Name = ? WHERE Inc = ? AND Id = ? AND Name = ?"));
            // The check on the old name relies on the previous pass having written all rows. If
            // the table's passes end at round 5, the rows hold "n5", and the first bare pass
            // writes "n6" where Name is "n5".
            for (qint64 r = 0; r < rows; ++r) {
                q.bindValue(0, QStringLiteral("n%1").arg(round));
                q.bindValue(1, 1);
                q.bindValue(2, r);
                q.bindValue(3, QStringLiteral("n%1").arg(round - 1));
                q.exec();
            }
            c.commit();
        });
        // The plan is asked for with literal key values, as the prepared statement has only
        // placeholders; row 5 stands for any row.
        add(QStringLiteral("Table post of 10k edited rows"), rows, ms, floor, QStringLiteral("3x"),
            planOf(c, QStringLiteral("UPDATE BENCH_WIDE SET Name = 'x' WHERE Inc = 1 AND Id = 5")),
            QStringLiteral("floor: the same UPDATE, bare and prepared, in a loop"));
    }

    Report &m_report;
};

// Empty parts are skipped, so "1000,,5000" gives two sizes. Text that is not a number becomes 0.
QList<qint64> parseSizes(const QString &text)
{
    QList<qint64> sizes;
    for (const QString &s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << s.toLongLong();
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform. It lets
    // the grids be shown and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<qint64> sizes = {1000, 10000, 100000};
    QStringList engines = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    QString markdown;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Options act in the order given: "--sizes 1000 --large" measures 1000 and 1000000 rows,
        // while "--large --sizes 1000" measures 1000 only, as --sizes replaces the list. An option
        // without its value is ignored.
        if (args[i] == u"--sizes" && i + 1 < args.size())
            sizes = parseSizes(args[++i]);
        else if (args[i] == u"--large")
            sizes << 1000000;
        else if (args[i] == u"--engines" && i + 1 < args.size())
            engines = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == u"--markdown" && i + 1 < args.size())
            markdown = args[++i];
    }
    Report report;
    for (const QString &engine : engines) {
        // Set before the first TestHost of this engine is made, so that the hosts below are made
        // for it.
        qputenv("TARNWICK_TEST_DB", engine.toUtf8());
        if (engine == u"postgresql" && qEnvironmentVariableIsEmpty("TARNWICK_TEST_PG")) {
            std::fprintf(stderr, "TARNWICK_TEST_PG is not set: PostgreSQL figures skipped\n");
            continue;
        }
        Bench bench(report);
        for (qint64 size : sizes)
            bench.run(size);
        bench.runOnce();
    }
    // Written once, after all engines are done, so a single table holds the figures of both. An
    // existing file is replaced.
    if (!markdown.isEmpty()) {
        QFile out(markdown);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(report.markdown().toUtf8());
    }
    return 0;
}
