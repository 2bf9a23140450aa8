// The budget entry form on a budget of 2,000 projects and 64 item column pairs: the load,
// an amount typed into the grid and a detail line moved to another project, each beside
// the floor under it (the bare aggregation statements; one post of one dataset row with
// the same grid repainting). The counter "notices" is the number of change notifications
// the grids received per operation: one means one repaint.

#include "BenchMain.h"

#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "entry/MoneyBudgets.h"
#include "schema/ModuleTables.h"

#include "platform/data/Connection.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/CodeSums.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Groups = 40;
constexpr int LeavesPerGroup = 49;   // 40 groups + 1,960 leaves = 2,000 projects
constexpr int Items = 64;
// 1,960 leaves of 8 cells make 15,680 rows in CFB_BUDEXT and, with two sources per cell, 31,360 in
// CFB_ORIEXT.
constexpr int ItemsPerLeaf = 8;
// The statements in BareLoadAggregations spell this year out as 2025, so the two must be changed
// together.
constexpr int Year = 2025;

/// The services a form needs, answered from one SQLite database; every modal run chooses
/// the organisation "1." and the year.
class BenchHost : public DialogService
{
public:
    // Declared before connection, whose file lies in this directory: members are destroyed in
    // reverse order, so the database is closed before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<Connection> connection;
    QWidget mainForm;

    BenchHost()
    {
        connection = Connection::open(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("entry.db")));
        // The tables and rows have to be there before a form can be attached, so the database is
        // filled before the dialog service and the form callback are set.
        fillDatabase(*connection);
        DialogService::install(this);
        SetApplicationMainForm(&mainForm, true, [this](QObject *sender) { attach(sender); });
    }
    ~BenchHost() override
    {
        ClearApplicationMainForm();
        DialogService::install(nullptr);
    }

    QMessageBox::StandardButton message(QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                        QMessageBox::Icon) override
    {
        // Answers without showing anything, so a message cannot stop the run to wait for a user.
        return QMessageBox::Ok;
    }
    int runModal(QDialog *dialog) override
    {
        // Only the organisation picker gets an answer. Another dialog is treated as cancelled, so
        // an operation that depends on one does not go through.
        auto *picker = qobject_cast<TOrganiseOpen *>(dialog);
        if (!picker)
            return QDialog::Rejected;
        TreeNode *root = picker->ItemTree->topLevelNode(0);
        // The root is expanded before its first child is asked for and selected.
        root->expand();
        picker->ItemTree->setSelected(root->child(0));
        // The year is appended and then chosen by the last index, so the choice does not depend on
        // what the list already holds.
        picker->BudgetYear->addItem(QString::number(Year) + QStringLiteral(" 年度"));
        picker->BudgetYear->setCurrentIndex(picker->BudgetYear->count() - 1);
        return QDialog::Accepted;
    }

private:
    void attach(QObject *form)
    {
        // The sender arrives as a plain QObject; one that does not also implement THostServices is
        // left alone.
        auto *b = dynamic_cast<THostServices *>(form);
        if (!b)
            return;
        Connection *c = connection.get();
        // The unary + turns each lambda into a plain function pointer, which is possible only
        // without captures. What a callback needs must therefore come through its first argument,
        // the pointer given to assign: the connection for the database callbacks below, this for
        // the others.
        b->GetUserColor.assign(this, +[](void *, TUserColor color) -> QColor {
            // Indexed by the numeric value of TUserColor, so the eleven entries must keep the
            // order of that enum, and a new enum value needs a new entry here.
            static const QColor scheme[] = {Qt::black, Qt::white, Qt::darkBlue, QColor(0xEE, 0xEE, 0xEE), Qt::gray,
                                            Qt::lightGray, Qt::red, Qt::yellow, Qt::darkRed, QColor(0xFF, 0xF0, 0xD0), Qt::white};
            return scheme[int(color)];
        });
        b->GetImageList.assign(this, +[](void *) -> ImageList * { return nullptr; });
        b->GetImageIndex.assign(this, +[](void *, const QString &) { return -1; });
        b->GetMenuEntry.assign(this, +[](void *, QWidget *) { return TMenuEntry{QStringLiteral("财政拨款预算表")}; });
        b->AddUserButton.assign(this, +[](void *, QAbstractButton *) {});
        b->SetToolButton.assign(this, +[](void *, QObject *, TUserToolBar, bool) {});
        b->ShowStatus.assign(this, +[](void *, QWidget *, const QString &) {});
        b->SetProgress.assign(this, +[](void *, QWidget *, int) {});
        b->RefreshColors.assign(this, +[](void *, QWidget *) {});
        // Must agree with the Inc value 1 that fillDatabase writes into its rows, or the forms
        // would look for another unit's data.
        b->GetInc.assign(this, +[](void *) { return 1; });
        b->GetIncName.assign(this, +[](void *) { return QStringLiteral("单位"); });
        b->GetOperator.assign(this, +[](void *) { return QStringLiteral("bench"); });
        b->CheckRight.assign(this, +[](void *, QWidget *, const QString &, const QString &) { return true; });
        b->GetTitleText.assign(this, +[](void *, int) { return QStringLiteral("bench"); });
        b->GetConnectionString.assign(this, +[](void *) { return QString(); });
        b->TableExists.assign(c, +[](void *conn, const QString &t) { return static_cast<Connection *>(conn)->tableExists(t); });
        b->OpenQuery.assign(c, +[](void *conn, Query *query) {
            // A query that already has a connection keeps it. A DataError becomes the result
            // false, while other exceptions pass through to the caller.
            if (!query->connection())
                query->setConnection(static_cast<Connection *>(conn));
            try {
                query->run();
                return true;
            } catch (const DataError &) {
                return false;
            }
        });
        b->GetFieldTypeName.assign(c, +[](void *conn, FieldType type) { return static_cast<Connection *>(conn)->fieldTypeName(type); });
        b->GetBoolField.assign(this, +[](void *, const Field &field) { return field.asBoolean(); });
        // Only the edit year has a stored value; other keys read as an empty string.
        b->ReadSetting.assign(this, +[](void *, const QString &key, bool) {
            return key == u"Tarnwick.EditYear" ? QString::number(Year) : QString();
        });
        b->WriteSetting.assign(this, +[](void *, const QString &, const QString &, bool) {});
        b->SelectCopySource.assign(this, +[](void *, Query *, const QString &, const QString &, const QString &) { return 0; });
        b->PrintGrid.assign(this, +[](void *, DataGrid *, const QString &, const QString &, bool) {});
        // findChildren searches the whole object tree under the form, so datasets nested in other
        // objects are connected too. Those with a connection of their own are skipped.
        for (DataSet *dataSet : form->findChildren<DataSet *>())
            if (!dataSet->connection())
                dataSet->setConnection(c);
    }

    static void fillDatabase(Connection &c)
    {
        c.execute(QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"));
        c.execute(QStringLiteral("INSERT INTO SYS_INC VALUES (1, 'bench')"));
        // The column types are asked of the connection, so the module's table statements use the
        // names its engine knows.
        ModuleColumnTypes types{c.fieldTypeName(FieldType::Boolean), c.fieldTypeName(FieldType::SmallInt),
                                c.fieldTypeName(FieldType::Word), c.fieldTypeName(FieldType::Currency)};
        for (const QString &table : moduleTableNames())
            c.execute(moduleTableStatement(table, types).join(QLatin1Char('\n')));
        // One transaction for about 49,000 INSERTs: 25 for each of the 1,960 leaves, plus a few
        // for groups, items and codes. Without it SQLite would commit after each statement, and
        // the setup would take far longer.
        c.beginTransaction();
        // The organisation row below names fend 1, department 1 and source '01.' by id, so these
        // rows are written before it.
        c.execute(QStringLiteral("INSERT INTO CFB_FEND VALUES (1, 1, 'f')"));
        c.execute(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, 'd')"));
        c.execute(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', '财政拨款')"));
        c.execute(QStringLiteral("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '02.', '02', '.', '专项')"));
        c.execute(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                                 "VALUES (1, '1.', '1', '单位', '.', 1, 1, '01.')"));
        for (int i = 0; i < Items; ++i)
            c.execute(QStringLiteral("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, '%1.', '%1', '.', '科目%1', 0)")
                          .arg(300 + i));
        // Counts on across the leaves and is not reset, which spreads the items: the first leaf
        // gets items 300 to 307, the second 308 to 315, and the ninth starts at 300 again, since
        // 64 % 64 is 0.
        int cell = 0;
        for (int g = 0; g < Groups; ++g) {
            // Group ids run from "10." to "49." and leaf ids from "10.100." to "49.148.". The
            // benchmarks below address rows by these ids, so "30.120." is the 21st leaf of the
            // 21st group.
            const QString group = QStringLiteral("%1.").arg(g + 10);
            c.execute(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsClass) VALUES (1, '%1', '%2', '.', '类%2', 1)")
                          .arg(group).arg(g + 10));
            for (int l = 0; l < LeavesPerGroup; ++l) {
                const QString leaf = group + QStringLiteral("%1.").arg(l + 100);
                // The first two leaves of a group are special: their rows are numbered 1 to 8 in
                // Num and carry an explanation, while the rows of other leaves have Num 0 and
                // none. That makes 80 special projects with 640 such rows.
                const bool special = l < 2;
                c.execute(QStringLiteral("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsSpecial) VALUES (1, '%1', '%2', '%3', '项目%1', %4)")
                              .arg(leaf).arg(l + 100).arg(group).arg(special ? 1 : 0));
                for (int k = 0; k < ItemsPerLeaf; ++k, ++cell) {
                    const QString item = QStringLiteral("%1.").arg(300 + (cell % Items));
                    const int num = special ? k + 1 : 0;
                    c.execute(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain)"
                                             " VALUES (1, %1, '1.', '%2', '%3', %4, %5, %6, %7)")
                                  .arg(Year).arg(leaf, item).arg(num).arg(1000 + cell).arg(900 + cell)
                                  .arg(special ? QStringLiteral("'线'") : QStringLiteral("NULL")));
                    // The two source rows add up to the cell's MoneyData: for cell 5 it is 905,
                    // split into 605 here and 300 below. Changing one of the three amounts breaks
                    // that balance.
                    c.execute(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData)"
                                             " VALUES (1, %1, '1.', '%2', '%3', '01.', %4, %5)")
                                  .arg(Year).arg(leaf, item).arg(num).arg(600 + cell));
                    c.execute(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, MoneyData)"
                                             " VALUES (1, %1, '1.', '%2', '%3', '02.', %4, 300)")
                                  .arg(Year).arg(leaf, item).arg(num));
                }
            }
        }
        c.commit();
    }
};

BenchHost &host()
{
    // Built on the first call, which must come after the QApplication exists because the host
    // holds a QWidget. Kept by pointer, so that widget is not destroyed at exit, when the
    // application is already gone.
    static BenchHost *instance = new BenchHost;
    return *instance;
}

/// Counts what a dataset tells its grids.
class NoticeCounter : public DataSetObserver
{
public:
    // Counts changes of the whole dataset and of single rows alike. Moving to another row or
    // changing the edit state is not counted.
    int notices = 0;
    void dataSetChanged() override { ++notices; }
    void rowChanged(int) override { ++notices; }
    void currentChanged(int) override {}
    void stateChanged() override {}
};

std::unique_ptr<TMoneyBudget> loadedForm()
{
    // Called for its effect: the dialog service and the form callback must be installed before the
    // form is created. The dialog that OpenClick brings up is then answered by
    // BenchHost::runModal.
    host();
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->resize(1200, 700);
    form->show();
    form->OpenClick();
    return form;
}

void EntryLoad(benchmark::State &state)
{
    host();
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->resize(1200, 700);
    form->show();
    // Creating and showing the form stay outside the clock. The same form is loaded again in each
    // pass, and grab() makes it paint, so the figure is load plus repaint.
    for (auto _ : state) {
        form->OpenClick();
        benchmark::DoNotOptimize(form->grab());
    }
    state.counters["rows"] = form->BudgetDataSet->recordCount();
    state.counters["pairs"] = double(form->ItemColumns.size());
    state.counters["lines"] = form->ProjectDataSet->recordCount();
}
BENCHMARK(EntryLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the load: its two large aggregations, read bare.
void BareLoadAggregations(benchmark::State &state)
{
    Connection &c = *host().connection;
    // The sums by source as the load writes them for the engine.
    const GroupSums sources({QStringLiteral("MoneyData")}, {QStringLiteral("Pro_Id"), QStringLiteral("Ori_Id")}, c.driver());
    // The unit, year and organisation must match what fillDatabase writes, or the statements would
    // find no rows and the floor would be too low.
    const QStringList statements = {
        QStringLiteral("SELECT Pro_Id, Org_Id, Item_Id, SUM(AskMoney) AS AskMoney, SUM(MoneyData) AS MoneyData FROM CFB_BUDEXT "
                       "WHERE Inc = 1 AND IsYear = 2025 AND Org_Id = '1.' GROUP BY Pro_Id, Org_Id, Item_Id ORDER BY Pro_Id"),
        QStringLiteral("SELECT ") + sources.selectList()
            + QStringLiteral(" FROM CFB_ORIEXT WHERE Inc = 1 AND IsYear = 2025 AND Org_Id = '1.' ") + sources.groupBy()};
    for (auto _ : state) {
        for (const QString &statement : statements) {
            // The statements run through the program's Query, so its own cost of opening and
            // holding the rows is part of this floor.
            Query q;
            q.setConnection(&c);
            q.addSql(statement);
            q.open();
            benchmark::DoNotOptimize(q.recordCount());
        }
    }
}
BENCHMARK(BareLoadAggregations)->Unit(benchmark::kMillisecond);

// An approved amount typed into a leaf's cell: the row, its group and the grand total,
// their totals and a source change; then the row is left and the grid repaints.
void EntryTypeAmount(benchmark::State &state)
{
    // The benchmark library may call this function several times while it settles on an iteration
    // count. Each call loads a new form, untimed, so it does not start from the amounts typed
    // before.
    auto form = loadedForm();
    NoticeCounter counter;
    form->BudgetDataSet->addObserver(&counter);
    // The field name is built from the column's own Index, not from its position 5 in the list.
    const QString field = QStringLiteral("Money_%1").arg(form->ItemColumns[5]->Index);
    // An ordinary leaf, not one of the two special ones of its group. The record number is looked
    // up once, outside the clock.
    const int recNo = form->budgetRecNo(QStringLiteral("30.120."));
    int typed = 0;
    for (auto _ : state) {
        form->BudgetDataSet->setRecNo(recNo);
        form->BudgetGrid->setSelectedField(field);
        form->BudgetGrid->openEditor();
        // The amounts run 1001, 1002 up to 1049, then 1000 and round again, so two passes in a row
        // never type the same value and the edit is a real change.
        qobject_cast<QLineEdit *>(form->BudgetGrid->editor())->setText(QString::number(1000 + (++typed % 50)));
        form->BudgetGrid->commitEditor();
        form->BudgetDataSet->checkBrowseMode();
        QCoreApplication::processEvents(); // what an edit queues: the fit of the amount columns
        benchmark::DoNotOptimize(form->grab());
    }
    // kAvgIterations divides by the number of passes: 300 notices in 100 passes are shown as 3.
    state.counters["notices"] = benchmark::Counter(counter.notices, benchmark::Counter::kAvgIterations);
    // The counter is declared after the form and so destroyed before it; without this call the
    // dataset would be left with a pointer to a dead observer.
    form->BudgetDataSet->removeObserver(&counter);
}
BENCHMARK(EntryTypeAmount)->Unit(benchmark::kMillisecond);

// A detail line moved between two special projects of different groups: out of one
// chain of rows, into another, with its split by source.
void EntryMoveLine(benchmark::State &state)
{
    auto form = loadedForm();
    NoticeCounter counter;
    // The edit goes into ProjectDataSet, but the notices are counted on BudgetDataSet, so they
    // show what moving a line causes in the budget rows.
    form->BudgetDataSet->addObserver(&counter);
    // Brings the sheet with the detail lines to the front, so its grid is the one edited and
    // painted by grab().
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    DataGridColumn *pro = form->ProjectGrid->columnByFieldName(QStringLiteral("Pro_Id"));
    const QStringList keys = pro->keyList();
    // A position in the key list is used below as an index into the combo box, which holds only
    // while both keep the same order.
    const int first = int(keys.indexOf(QStringLiteral("10.100."))), second = int(keys.indexOf(QStringLiteral("49.101.")));
    bool flip = false;
    for (auto _ : state) {
        form->ProjectDataSet->setRecNo(1);
        form->ProjectGrid->setSelectedColumn(pro);
        form->ProjectGrid->openEditor();
        auto *combo = qobject_cast<QComboBox *>(form->ProjectGrid->editor());
        // The first pass picks 49.101., the next 10.100., and so on, so two passes in a row never
        // choose the same project.
        combo->setCurrentIndex((flip = !flip) ? second : first);
        form->ProjectGrid->commitEditor();
        form->ProjectDataSet->checkBrowseMode();
        QCoreApplication::processEvents(); // what an edit queues: the fit of the amount columns
        benchmark::DoNotOptimize(form->grab());
    }
    state.counters["notices"] = benchmark::Counter(counter.notices, benchmark::Counter::kAvgIterations);
    form->BudgetDataSet->removeObserver(&counter);
}
BENCHMARK(EntryMoveLine)->Unit(benchmark::kMillisecond);

// The floor: one post of one BudgetDataSet row on the same form, and the repaint.
void DataSetPostOneRow(benchmark::State &state)
{
    auto form = loadedForm();
    NoticeCounter counter;
    form->BudgetDataSet->addObserver(&counter);
    DataSet &ds = *form->BudgetDataSet;
    // The row is the one EntryTypeAmount edits. It is set once, and the field index is looked up
    // once, so the clock sees only edit, post and repaint.
    ds.setRecNo(form->budgetRecNo(QStringLiteral("30.120.")));
    const int field = ds.fieldIndex(QStringLiteral("Explain"));
    int n = 0;
    for (auto _ : state) {
        ds.edit();
        // The text is a running number, so it differs in each pass and there is a changed value to
        // post.
        ds.field(field).setString(QString::number(++n));
        ds.post();
        QCoreApplication::processEvents(); // what an edit queues: the fit of the amount columns
        benchmark::DoNotOptimize(form->grab());
    }
    state.counters["notices"] = benchmark::Counter(counter.notices, benchmark::Counter::kAvgIterations);
    ds.removeObserver(&counter);
}
BENCHMARK(DataSetPostOneRow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // No prepare step is passed: the host is built by the first benchmark that calls host(),
    // before that benchmark's timed loop.
    return bench::runWidgetBenchmarks(argc, argv);
}
