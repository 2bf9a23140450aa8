// The second half of the load: last year's figures, amounts per column and per source,
// the special-project lines, the roll-up of group rows and the final state.
#include "MoneyBudgets.h"

#include "platform/data/CodeSums.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/data/SqlText.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QTabWidget>
#include <QToolButton>

#include <optional>
#include <utility>

namespace {

/// One data stage a -> b of the progress display: it advances by one position, and
/// reports it, whenever the rows read so far call for it.
class ProgressStage
{
public:
    // The position starts at from, a value the loaders have already shown, so the first step
    // reported is from + 1. With rows at 0 or below, row() reports nothing and the bar waits for
    // the closing SetProgress of the loader.
    ProgressStage(TUserForm &form, int from, int to, int rows)
        : m_form(form), m_from(from), m_to(to), m_rows(rows), m_position(from) {}
    // recNo counts from 1. Stage 20 to 50 over 300 rows: the bound is 19 + recNo * 30 / 300, so
    // row 20 gives 21 and moves the position to 21, and row 300 gives 49. The bar therefore stops
    // short of the end value, which the loader sets itself. A call moves one step at most: with 2
    // rows in stage 10 to 20 the bar only reaches 12 before the loader jumps it to 20.
    void row(int recNo)
    {
        // The test for rows comes first because the right-hand side divides by it. The
        // multiplication is done before the integer division; the other way round, small steps
        // would be cut to 0.
        if (m_rows > 0 && m_position < (m_from - 1) + recNo * (m_to - m_from) / m_rows) {
            ++m_position;
            m_form.SetProgress(&m_form, m_position);
        }
    }
    void end() { m_form.SetProgress(&m_form, m_to); }

private:
    TUserForm &m_form;
    int m_from, m_to, m_rows, m_position;
};

// Adds to what the current row already holds, so several amounts can fall on one cell. The caller
// must have put the data set on the right row and called edit(), and must post afterwards.
void addTo(DataSet &dataSet, int field, Currency amount)
{
    Field f = dataSet.field(field);
    f.setCurrency(f.asCurrency() + amount);
}

/// Puts each row of \a query into the BudgetDataSet row of its Pro_Id: \a addRow edits that
/// row, which is current. Rows of one project that arrive together share one edit; rows of a
/// project the load did not read are passed over.
template <class AddRow>
void addPerProject(TMoneyBudget &form, Query &query, ProgressStage &stage, AddRow addRow)
{
    // addRow takes no arguments: it reads the query's current row through Field handles its caller
    // fetched, and writes to the row this function has set current in BudgetDataSet.
    DataSet &ds = *form.BudgetDataSet;
    Field pro = query.fieldByName(QStringLiteral("Pro_Id"));
    QString current;
    bool editing = false;
    for (query.first(); !query.eof(); query.next()) {
        const QString proId = pro.asString();
        // The id alone is not enough: current starts empty, so a first row with an empty Pro_Id
        // would look unchanged. For a project without a row, editing stays false and each of its
        // query rows is looked up again and skipped.
        if (proId != current || !editing) {
            if (editing)
                ds.post();
            current = proId;
            editing = false;
            // Record numbers start at 1 and 0 means that the project has no row here, so the
            // result serves as the condition too.
            if (const int recNo = form.budgetRecNo(proId)) {
                ds.setRecNo(recNo);
                ds.edit();
                editing = true;
            }
        }
        if (editing)
            addRow();
        stage.row(query.recNo());
    }
    // The loop posts a row only when the next project arrives, so the last project still has its
    // edit open here.
    if (editing)
        ds.post();
    // The loaders share one query object, so it is closed here for the next runQuery. The callers'
    // Field handles must not be read after this.
    query.close();
}

/// The same for rows read before, in the order of their projects (\a projectOf gives a
/// row's Pro_Id): \a addRow(row) edits the BudgetDataSet row of its project, one edit for
/// the rows of a project that come together.
template <class Row, class ProjectOf, class AddRow>
void addPerProject(TMoneyBudget &form, const std::vector<Row> &rows, ProgressStage &stage, ProjectOf projectOf, AddRow addRow)
{
    DataSet &ds = *form.BudgetDataSet;
    for (size_t i = 0; i < rows.size();) {
        const QString &proId = projectOf(rows[i]);
        const int recNo = form.budgetRecNo(proId);
        if (recNo) {
            ds.setRecNo(recNo);
            ds.edit();
        }
        for (; i < rows.size() && projectOf(rows[i]) == proId; ++i) {
            if (recNo)
                addRow(rows[i]);
            stage.row(int(i) + 1);
        }
        if (recNo)
            ds.post();
    }
}

/// A group's project: the first key of the sums by project.
const QString &projectOfGroup(const GroupSums::Group &group)
{
    return group.keys[0];
}

/// \a lines closed by the GROUP BY of \a sums, where the engine groups.
QStringList groupedBy(QStringList lines, const GroupSums &sums)
{
    if (!sums.groupBy().isEmpty())
        lines << sums.groupBy();
    return lines;
}

Connection::Driver driverOf(const Query &query)
{
    const Connection *connection = query.connection();
    return connection ? connection->driver() : Connection::Driver::SQLite;
}

// The last parenthesis closes the subselect on CFB_PROJECT that the caller opens in the line
// before, so this text fits only behind such a line. The unit is repeated inside because project
// ids are matched within one unit.
QString specialProjects(const QString &inc)
{
    return QStringLiteral("WHERE Inc = ") + inc + QStringLiteral(" AND IsSpecial <> 0)");
}

} // namespace

// Lets the grid show what has been loaded between two stages. It expects the controls to be
// switched off once, as resetForLoad leaves them, and hands them back in that state, so the next
// stage again fills the rows without the grid following each one.
void TMoneyBudget::showIntermediate()
{
    BudgetDataSet->first();
    BudgetDataSet->enableControls();
    BudgetGrid->update();
    BudgetDataSet->disableControls();
}

// The organisation condition begins with AND, so head must already contain the WHERE and tail must
// hold whatever comes after the conditions, such as GROUP BY or ORDER BY. head is taken by value
// and extended as a copy. Without an organisation the line is left out and the figures cover the
// whole unit.
QStringList TMoneyBudget::figureStatement(QStringList head, const QStringList &tail) const
{
    const QString line = organisationLine();
    if (!line.isEmpty())
        head << line;
    return head << tail;
}

void TMoneyBudget::loadLastYear()
{
    showIntermediate();
    SetProgress(this, 10);
    const QString inc = QString::number(GetInc());
    // A few hundred projects of a year's rows: summed as they are read, not sorted first.
    const GroupSums sums({QStringLiteral("MoneyData")}, {QStringLiteral("Pro_Id")}, driverOf(*ADOQuery));
    if (runQuery(figureStatement({QStringLiteral("SELECT ") + sums.selectList(), QStringLiteral("FROM CFB_ORIEXT"),
                                  QStringLiteral("WHERE Inc = ") + inc},
                                 groupedBy({QStringLiteral("AND IsYear = ") + QString::number(WorkingYear - 1)}, sums)))) {
        const std::vector<GroupSums::Group> groups = sums.read(*ADOQuery);
        ADOQuery->close();
        ProgressStage stage(*this, 10, 20, int(groups.size()));
        const int lastYear = BudgetDataSet->fieldIndex(QStringLiteral("LastYear"));
        addPerProject(*this, groups, stage, projectOfGroup,
                      [&](const GroupSums::Group &g) { BudgetDataSet->field(lastYear).setCurrency(g.sums[0].value_or(Currency())); });
    }
    SetProgress(this, 20);
}

bool TMoneyBudget::loadColumnSums()
{
    // Whole organisations as columns, each taking the organisations below its code (codes
    // end in "."; the whole unit's column, an empty code, takes them all): the first column
    // in list order whose code begins the row's is the row's column, as matchItemColumn
    // finds it. The database sums by project and column, so the load holds what the sheet
    // shows, not a row per project and organisation.
    QStringList columns;
    for (const auto &column : ItemColumns) {
        if (!column->ItemId.isEmpty() || (!column->OrgId.isEmpty() && !column->OrgId.endsWith(QLatin1Char('.'))))
            return false;
        columns << column->OrgId;
    }
    const QString inc = QString::number(GetInc());
    // Without columns the sums are by project alone (a constant is no key: PostgreSQL reads
    // a number in GROUP BY as a position).
    QStringList keys = {QStringLiteral("Pro_Id")};
    if (!columns.isEmpty())
        keys << BucketSums::indexOf(QStringLiteral("Org_Id"), columns, driverOf(*ADOQuery));
    const GroupSums sums({QStringLiteral("AskMoney"), QStringLiteral("MoneyData")}, keys, driverOf(*ADOQuery));
    const QStringList statement =
        groupedBy({QStringLiteral("SELECT ") + sums.selectList(), QStringLiteral("FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
                   QStringLiteral("AND Org_Id IN (SELECT Id FROM CFB_ORGANISE WHERE Inc = ") + inc
                       + (OrganiseId.isEmpty() ? QString() : QLatin1Char(' ') + organisationLine(QStringLiteral("Id"))) + QLatin1Char(')'),
                   QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)},
                  sums);
    if (!runQuery(statement))
        return true;
    const std::vector<GroupSums::Group> groups = sums.read(*ADOQuery);
    ADOQuery->close();
    ProgressStage stage(*this, 20, 50, int(groups.size()));
    const int askTotal = BudgetDataSet->fieldIndex(QStringLiteral("AskMoney"));
    const int moneyTotal = BudgetDataSet->fieldIndex(QStringLiteral("MoneyData"));
    const int ask0 = BudgetDataSet->fieldIndex(QStringLiteral("Ask_0"));
    DataSet &ds = *BudgetDataSet;
    addPerProject(*this, groups, stage, projectOfGroup,
                  [&](const GroupSums::Group &g) {
                      const Currency a = g.sums[0].value_or(Currency()), m = g.sums[1].value_or(Currency());
                      addTo(ds, askTotal, a);
                      addTo(ds, moneyTotal, m);
                      if (const int c = g.keys.size() > 1 ? g.keys[1].toInt() : -1; c >= 0 && c < int(ItemColumns.size())) {
                          addTo(ds, ask0 + 2 * ItemColumns[size_t(c)]->Index, a);
                          addTo(ds, ask0 + 2 * ItemColumns[size_t(c)]->Index + 1, m);
                      }
                  });
    return true;
}

void TMoneyBudget::loadAmounts()
{
    if (SummaryMode && !ItemsLevel && loadColumnSums()) {
        SetProgress(this, 50);
        showIntermediate();
        return;
    }
    const QString inc = QString::number(GetInc());
    // Columns of organisations without items (a summary) take every item of their
    // organisations: the sums per project and organisation are all they need, a row per
    // project and organisation instead of one per amount. Ordered on Pro_Id so that the rows
    // of one project arrive together.
    const QString keys = ItemsLevel ? QStringLiteral("Pro_Id, Org_Id, Item_Id") : QStringLiteral("Pro_Id, Org_Id");
    const QString select = QStringLiteral("SELECT ") + keys + QStringLiteral(", SUM(AskMoney) AS AskMoney, SUM(MoneyData) AS MoneyData");
    // A summary names its organisations one by one: each is then one range of the
    // organisation index whose rows come grouped by project, and the year's rows are summed
    // without sorting them all first.
    const QStringList statement =
        SummaryMode ? QStringList{select, QStringLiteral("FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
                                  QStringLiteral("AND Org_Id IN (SELECT Id FROM CFB_ORGANISE WHERE Inc = ") + inc
                                      + (OrganiseId.isEmpty() ? QString() : QLatin1Char(' ') + organisationLine(QStringLiteral("Id")))
                                      + QLatin1Char(')'),
                                  QStringLiteral("AND IsYear = ") + QString::number(WorkingYear),
                                  QStringLiteral("GROUP BY Org_Id, Pro_Id") + (ItemsLevel ? QStringLiteral(", Item_Id") : QString()),
                                  QStringLiteral("ORDER BY Pro_Id")}
                    : figureStatement({select, QStringLiteral("FROM ") + figureTable(QStringLiteral("CFB_BUDEXT")),
                                       QStringLiteral("WHERE Inc = ") + inc, QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)},
                                      {QStringLiteral("GROUP BY ") + keys, QStringLiteral("ORDER BY Pro_Id")});
    if (runQuery(statement)) {
        ProgressStage stage(*this, 20, 50, ADOQuery->recordCount());
        const int askTotal = BudgetDataSet->fieldIndex(QStringLiteral("AskMoney"));
        const int moneyTotal = BudgetDataSet->fieldIndex(QStringLiteral("MoneyData"));
        const int ask0 = BudgetDataSet->fieldIndex(QStringLiteral("Ask_0"));
        Field org = ADOQuery->fieldByName(QStringLiteral("Org_Id"));
        const bool byItem = ItemsLevel;
        const std::optional<Field> item =
            byItem ? std::optional<Field>(ADOQuery->fieldByName(QStringLiteral("Item_Id"))) : std::nullopt;
        Field ask = ADOQuery->fieldByName(QStringLiteral("AskMoney"));
        Field money = ADOQuery->fieldByName(QStringLiteral("MoneyData"));
        addPerProject(*this, *ADOQuery, stage, [&] {
            const Currency a = ask.asCurrency(), m = money.asCurrency();
            addTo(*BudgetDataSet, askTotal, a);
            addTo(*BudgetDataSet, moneyTotal, m);
            if (const ItemColumn *column = matchItemColumn(org.asString(), item ? item->asString() : QString())) {
                addTo(*BudgetDataSet, ask0 + 2 * column->Index, a);
                addTo(*BudgetDataSet, ask0 + 2 * column->Index + 1, m);
            }
        });
    }
    SetProgress(this, 50);
    showIntermediate();
}

void TMoneyBudget::readSourceSums()
{
    m_sourceSums.clear();
    // A few thousand projects and sources of a year's rows: summed as they are read.
    const GroupSums sums({QStringLiteral("MoneyData")}, {QStringLiteral("Pro_Id"), QStringLiteral("Ori_Id")}, driverOf(*ADOQuery));
    if (!runQuery(figureStatement({QStringLiteral("SELECT ") + sums.selectList(),
                                   QStringLiteral("FROM ") + figureTable(QStringLiteral("CFB_ORIEXT")),
                                   QStringLiteral("WHERE Inc = ") + QString::number(GetInc())},
                                  groupedBy({QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)}, sums))))
        return;
    const std::vector<GroupSums::Group> groups = sums.read(*ADOQuery);
    ADOQuery->close();
    m_sourceSums.reserve(groups.size());
    for (const GroupSums::Group &g : groups)
        m_sourceSums.push_back({g.keys[0], g.keys[1], g.sums[0].value_or(Currency())});
}

void TMoneyBudget::loadSourceAmounts()
{
    const int ori0 = BudgetDataSet->fieldIndex(QStringLiteral("Ori_0"));
    // A summary read them with its source columns.
    if (!SummaryMode)
        readSourceSums();
    const std::vector<SourceSum> sums = std::exchange(m_sourceSums, {});
    ProgressStage stage(*this, 50, 70, int(sums.size()));
    addPerProject(*this, sums, stage, [](const SourceSum &s) -> const QString & { return s.projectId; }, [&](const SourceSum &s) {
        if (const OriginColumn *column = originColumnOf(s.originId))
            addTo(*BudgetDataSet, ori0 + column->Index, s.money);
    });
    SetProgress(this, 70);
    showIntermediate();
}

namespace {
// The line break keeps the parts apart. Without it organisation "A1" with project "2" and
// organisation "A" with project "12" would give the same key.
QString lineKey(qint64 num, const QString &org, const QString &pro, const QString &item)
{
    return QString::number(num) + QLatin1Char('\n') + org + QLatin1Char('\n') + pro + QLatin1Char('\n') + item;
}
} // namespace

void TMoneyBudget::loadProjectLines(int progressFrom, int progressTo)
{
    const QString inc = QString::number(GetInc());
    m_lineByKey.clear();
    if (runQuery(figureStatement({QStringLiteral("SELECT Num, Org_Id, Pro_Id, Item_Id, Explain, AskMoney, MoneyData, Notes"),
                                  QStringLiteral("FROM ") + figureTable(QStringLiteral("CFB_BUDEXT")), QStringLiteral("WHERE Inc = ") + inc,
                                  QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)},
                                 {QStringLiteral("AND Pro_Id IN (SELECT Id FROM CFB_PROJECT"), specialProjects(inc),
                                  QStringLiteral("ORDER BY Org_Id, Num, Pro_Id, Item_Id")}))) {
        ProgressStage stage(*this, progressFrom, progressTo, ADOQuery->recordCount());
        static const char *const names[] = {"Num", "Org_Id", "Pro_Id", "Item_Id", "Explain", "AskMoney", "MoneyData", "Notes"};
        std::vector<Field> from, to;
        for (const char *name : names) {
            from.push_back(ADOQuery->fieldByName(QString::fromLatin1(name)));
            to.push_back(ProjectDataSet->fieldByName(QString::fromLatin1(name)));
        }
        Field loadedKey = ProjectDataSet->fieldByName(QStringLiteral("LoadedKey"));
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            ProjectDataSet->append();
            for (size_t i = 0; i < from.size(); ++i)
                to[i].setValue(from[i].value());
            loadedKey.setString(BudgetImage::lineKey(int(from[0].asInteger()), from[2].asString(), from[3].asString()));
            ProjectDataSet->post();
            m_lineByKey.insert(lineKey(from[0].asInteger(), from[1].asString(), from[2].asString(), from[3].asString()),
                               ProjectDataSet->recNo());
            stage.row(ADOQuery->recNo());
        }
        ADOQuery->close();
    }
    SetProgress(this, progressTo);
}

void TMoneyBudget::loadProjectLineSources(int progressFrom, int progressTo)
{
    const QString inc = QString::number(GetInc());
    if (runQuery(figureStatement({QStringLiteral("SELECT Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData"),
                                  QStringLiteral("FROM ") + figureTable(QStringLiteral("CFB_ORIEXT")), QStringLiteral("WHERE Inc = ") + inc,
                                  QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)},
                                 {QStringLiteral("AND Pro_Id IN (SELECT Id FROM CFB_PROJECT"), specialProjects(inc),
                                  QStringLiteral("ORDER BY Pro_Id, Ori_Id")}))) {
        ProgressStage stage(*this, progressFrom, progressTo, ADOQuery->recordCount());
        const int ori0 = ProjectDataSet->fieldIndex(QStringLiteral("Ori_0"));
        Field num = ADOQuery->fieldByName(QStringLiteral("Num"));
        Field org = ADOQuery->fieldByName(QStringLiteral("Org_Id"));
        Field pro = ADOQuery->fieldByName(QStringLiteral("Pro_Id"));
        Field item = ADOQuery->fieldByName(QStringLiteral("Item_Id"));
        Field origin = ADOQuery->fieldByName(QStringLiteral("Ori_Id"));
        Field money = ADOQuery->fieldByName(QStringLiteral("MoneyData"));
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            const int recNo = m_lineByKey.value(lineKey(num.asInteger(), org.asString(), pro.asString(), item.asString()));
            const OriginColumn *column = originColumnOf(origin.asString());
            if (recNo && column) {
                ProjectDataSet->setRecNo(recNo);
                ProjectDataSet->edit();
                addTo(*ProjectDataSet, ori0 + column->Index, money.asCurrency());
                ProjectDataSet->post();
            }
            stage.row(ADOQuery->recNo());
        }
        ADOQuery->close();
    }
    SetProgress(this, progressTo);
    showIntermediate();
}

void TMoneyBudget::rollUpGroups()
{
    // Every group row becomes its own loaded figures plus the loaded figures of every row
    // whose Id begins with its Id (the grand total: of every row). Each row is added once
    // to each group above it, so nothing is counted twice and the grand total is what the
    // database holds, items beyond the columns included.
    DataSet &ds = *BudgetDataSet;
    // The fields to be summed are gathered by position, the three totals first, then only the
    // cells of columns that exist in this load.
    std::vector<int> fields = {ds.fieldIndex(QStringLiteral("LastYear")), ds.fieldIndex(QStringLiteral("AskMoney")),
                               ds.fieldIndex(QStringLiteral("MoneyData"))};
    const int ask0 = ds.fieldIndex(QStringLiteral("Ask_0"));
    const int ori0 = ds.fieldIndex(QStringLiteral("Ori_0"));
    for (const auto &c : ItemColumns) {
        fields.push_back(ask0 + 2 * c->Index);
        fields.push_back(ask0 + 2 * c->Index + 1);
    }
    for (const auto &c : OriginColumns)
        fields.push_back(ori0 + c->Index);
    const int idField = ds.fieldIndex(QStringLiteral("Id"));
    const int classField = ds.fieldIndex(QStringLiteral("IsClass"));

    const int rows = ds.rowCount();
    const size_t width = fields.size();
    // One flat table with a block of width sums for each row: field k of row r is at r * width +
    // k. The sums start at zero and are kept apart from the data set until every row has been
    // read.
    std::vector<Currency> sums(size_t(rows) * width);
    std::vector<QString> ids(rows);
    std::vector<int> open; // group rows above the current one, outermost first
    for (int r = 0; r < rows; ++r) {
        ids[r] = ds.valueAt(r, idField).toString();
        // Works only on rows sorted by Id, where a group stands directly before everything that
        // begins with its Id. With total, 1, 101, 102, 2 the open groups at 102 are total and 1;
        // at 2, group 1 is closed. The grand total is not closed, and its row has to come before
        // the others to collect them all.
        while (!open.empty() && ids[open.back()] != TotalRowId && !ids[r].startsWith(ids[open.back()]))
            open.pop_back();
        for (size_t k = 0; k < width; ++k) {
            const QVariant v = ds.valueAt(r, fields[k]);
            if (v.isNull())
                continue;
            const Currency amount = v.value<Currency>();
            if (amount.isZero())
                continue;
            // The row itself is not in open yet, so its own figure goes only to the groups above
            // it. If 1 holds 5, its subgroup 101 holds 10 and 10101 holds 20, the sums are 20 for
            // 101 and 30 for 1, and the cells end as 30 and 35.
            for (int g : open)
                sums[size_t(g) * width + k] += amount;
        }
        if (ds.valueAt(r, classField).toBool() || ids[r] == TotalRowId)
            open.push_back(r);
    }

    ProgressStage stage(*this, 90, 100, rows);
    // Writing waits for this second pass. If groups were written while rows were still being read,
    // a subgroup's rolled-up figure would be added to its parent on top of the rows below it.
    for (int r = 0; r < rows; ++r) {
        if (ds.valueAt(r, classField).toBool() || ids[r] == TotalRowId) {
            // Rows count from 0 and records from 1. The Id is not touched by the edit, so the rows
            // keep the places they had in the first pass.
            ds.setRecNo(r + 1);
            ds.edit();
            for (size_t k = 0; k < width; ++k) {
                // The test on ori0 relies on the source fields standing after the totals and the
                // item cells in the data set.
                const Currency sum = sums[size_t(r) * width + k];
                // Source cells are written even when nothing lies below; the others only
                // when something does, so an empty group keeps empty cells.
                if (!sum.isZero() || fields[k] >= ori0)
                    addTo(ds, fields[k], sum);
            }
            ds.post();
        }
        stage.row(r + 1);
    }
    SetProgress(this, 100);
}

void TMoneyBudget::finishLoad()
{
    const bool open = BudgetDataSet->isActive() && ProjectDataSet->isActive();
    if (open) {
        BudgetDataSet->checkBrowseMode();
        ProjectDataSet->checkBrowseMode();
        BudgetDataSet->first();
        ProjectDataSet->first();
    }
    const bool neitherRight = NoEditRight && NoAdminRight;
    const int projectTab = PageControl->indexOf(ProjectSheet);
    if (SummaryMode) {
        PageControl->setTabVisible(projectTab, m_linesPending || ProjectDataSet->recordCount() > 0);
    } else {
        PageControl->setTabVisible(projectTab, !ProIdColumn->keyList().isEmpty() && !ItemColumns.empty());
        BudgetGrid->columnByFieldName(QStringLiteral("Explain"))->setReadOnly(Locked);
    }
    BudgetGrid->setFrozenColumns(BudgetGrid->visibleColumns().size() > 3 ? 2 : 0);
    const bool readOnly = SummaryMode || neitherRight;
    BudgetGrid->setReadOnly(readOnly);
    ProjectGrid->setReadOnly(readOnly);
    if (!ProjectGrid->isReadOnly()) {
        const auto set = [this](const char *field, bool readOnlyColumn) {
            if (DataGridColumn *c = ProjectGrid->columnByFieldName(QString::fromLatin1(field)))
                c->setReadOnly(readOnlyColumn);
        };
        set("Num", Locked || neitherRight);
        for (const char *field : {"Explain", "Pro_Id", "Item_Id", "AskMoney"})
            set(field, NoEditRight || Locked);
        // A save without "Admin", or from a view of requested amounts, keeps the stored
        // approval: its cells are not offered for typing.
        const bool approvalKept = NoAdminRight || !ShowMoney;
        set("MoneyData", approvalKept || Locked);
        for (const auto &c : OriginColumns)
            c->ProjectColumn->setReadOnly(Locked || NoOriginRight || approvalKept
                                          || (!OwnOriginId.isEmpty() && c->OriginId == OwnOriginId));
        set("Notes", Locked || neitherRight);
        ProjectGrid->setAllowedOperations(NoEditRight || Locked ? DataGrid::Operations(DataGrid::AllowUpdate)
                                                                : DataGrid::Operations(DataGrid::AllOperations));
    }
    while (BudgetDataSet->controlsDisabled())
        BudgetDataSet->enableControls();
    while (ProjectDataSet->controlsDisabled())
        ProjectDataSet->enableControls();
    fitAmountColumns();
    RefreshColors(BudgetGrid);
    RefreshColors(ProjectGrid);
    if (!ProjectGrid->isReadOnly() && open) {
        BudgetDataSet->afterScroll = [this](DataSet &d) { BudgetDataSetAfterScroll(d); };
        BudgetDataSetAfterScroll(*BudgetDataSet);
    }
    SetProgress(this, 0);
    // A budget that opens read-only says why, or the clerk types into cells that do nothing.
    if (open && !SummaryMode) {
        if (Locked)
            ShowStatus(this, m_lockReason);
        else if (neitherRight)
            ShowStatus(this, QStringLiteral("您没有“编辑”或“核定”权限，本预算只能查看。"));
    }
    // What was just read is no unsaved work, though the lines went through the line events.
    Modified = false;
    SetToolButton(this, tbOpen, true);
    SetToolButton(this, tbSave, false);
    SetToolButton(this, tbRefresh, open); // reads the same budget again
    SetToolButton(this, tbPrinter, true);
    SetToolButton(this, tbPreview, true);
    m_cancelEnabled.reset();
    cancelCommandState();
    SetToolButton(BtnBudItem, tbUserButton, !SummaryMode && !NoEditRight && !Locked);
    SetToolButton(BtnOrigin, tbUserButton, !SummaryMode && !NoOriginRight && !Locked);
    emit budgetLoaded();
}

void TMoneyBudget::fitAmountColumns()
{
    // The declared widths suit another font; a clerk must read every amount. Only the rows
    // that decide the width are measured: the grand total (the widest as a rule), the rows
    // in sight and, by the grid, the footer sums.
    QList<int> budgetRows = BudgetGrid->visibleRows();
    // budgetRecNo counts from 1 and the row list from 0, hence total - 1. The grand total is added
    // only if it is not already in sight, so it is not measured twice.
    if (const int total = budgetRecNo(TotalRowId); total > 0 && !budgetRows.contains(total - 1))
        budgetRows.prepend(total - 1);
    fitAmountColumns(budgetRows, ProjectGrid->visibleRows());
}

void TMoneyBudget::fitAmountColumnsAfterEdit()
{
    // An edit changes the row typed on, its ancestors and the grand total: after it, those
    // rows' amounts are measured once (when the grids are back at rest), not the others.
    if (m_fitPending)
        return;
    m_fitPending = true;
    // The queued call runs from the event loop, after the edit has ended, and edits made before
    // that share it. With this as its context, Qt drops the call if the form is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the early return below; otherwise one call that finds the data closed
            // would block all later fits.
            m_fitPending = false;
            if (!BudgetDataSet->isActive() || !ProjectDataSet->isActive())
                return;
            QList<int> budgetRows;
            if (const int total = budgetRecNo(TotalRowId))
                budgetRows << total - 1;
            if (BudgetDataSet->currentRow() >= 0 && !budgetRows.contains(BudgetDataSet->currentRow()))
                budgetRows << BudgetDataSet->currentRow();
            QList<int> lineRows;
            if (ProjectDataSet->currentRow() >= 0)
                lineRows << ProjectDataSet->currentRow();
            fitAmountColumns(budgetRows, lineRows);
        },
        Qt::QueuedConnection);
}

void TMoneyBudget::fitAmountColumns(const QList<int> &budgetRows, const QList<int> &lineRows)
{
    std::vector<DataGridColumn *> budgetColumns = {BudgetGrid->columnByFieldName(QStringLiteral("LastYear")),
                                                   AskTotalColumn, MoneyTotalColumn};
    for (const auto &c : ItemColumns)
        budgetColumns.insert(budgetColumns.end(), {c->AskColumn, c->MoneyColumn});
    std::vector<DataGridColumn *> lineColumns = {ProjectGrid->columnByFieldName(QStringLiteral("AskMoney")),
                                                 ProjectGrid->columnByFieldName(QStringLiteral("MoneyData")),
                                                 ProjectGrid->columnByFieldName(QStringLiteral("Explain")),
                                                 ProjectGrid->columnByFieldName(QStringLiteral("Pro_Id")),
                                                 ProjectGrid->columnByFieldName(QStringLiteral("Item_Id"))};
    for (const auto &c : OriginColumns) {
        budgetColumns.push_back(c->BudgetColumn);
        lineColumns.push_back(c->ProjectColumn);
    }
    BudgetGrid->beginColumnUpdate();
    ProjectGrid->beginColumnUpdate();
    for (DataGridColumn *c : budgetColumns)
        if (c)
            BudgetGrid->fitColumnWidth(c, budgetRows);
    for (DataGridColumn *c : lineColumns)
        if (c)
            ProjectGrid->fitColumnWidth(c, lineRows);
    ProjectGrid->endColumnUpdate();
    BudgetGrid->endColumnUpdate();
}
