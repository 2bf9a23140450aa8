// The first half of the load: the choice, the reset, access and locking, the project rows
// and the column structure.
#include "MoneyBudgets.h"

#include "BudgetAccess.h"

#include "codes/OrganiseOpens.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QTabWidget>

namespace {

// Searches the field by name on each call, which suits short lists; loadProjectRows, which may
// read many rows, keeps Field handles instead.
QString str(Query *query, const char *field)
{
    return query->fieldByName(QString::fromLatin1(field)).asString();
}

// Any pair of texts read from a query. buildSingleColumns also uses it for a project id with its
// explanation.
struct IdName
{
    QString id, name;
};

} // namespace

void TMoneyBudget::OpenClick()
{
    if (RunModal(OrganisePicker) != QDialog::Accepted)
        return;
    keepPickerChoice();
    // Unsaved changes of the budget on the form are asked about, as when it is closed.
    if (!CloseQuery())
        return;
    bool ok = false;
    const int year = OrganisePicker->BudgetYear->currentText().left(4).toInt(&ok);
    if (ok)
        WorkingYear = year;
    loadBudget();
}

void TMoneyBudget::loadBudget()
{
    // Every statement of the load, the fingerprint included, reads one committed state: a
    // save committed meanwhile is either wholly in it or not at all.
    ReadSnapshot snapshot(ADOQuery->connection());
    m_loading = true;
    m_loadFailed = false;
    setNextSaveKind(BudgetHistoryKind::Save);
    // The grids are laid out once for the whole column structure, not once per column.
    struct ColumnUpdate
    {
        DataGrid *grids[2];
        bool open = true;
        void end()
        {
            if (std::exchange(open, false))
                for (DataGrid *grid : grids)
                    grid->endColumnUpdate();
        }
        ~ColumnUpdate() { end(); }
    } columnUpdate{{BudgetGrid, ProjectGrid}};
    BudgetGrid->beginColumnUpdate();
    ProjectGrid->beginColumnUpdate();
    try {
        resetForLoad();

        BudgetDataSet->append();
        BudgetDataSet->fieldByName(QStringLiteral("Id")).setString(TotalRowId);
        BudgetDataSet->fieldByName(QStringLiteral("Name")).setString(QStringLiteral("  总     计"));
        BudgetDataSet->fieldByName(QStringLiteral("IsClass")).setBoolean(true);
        BudgetDataSet->post();
        BudgetDataSet->afterScroll = nullptr;
        SetProgress(this, 1);

        decideAccess();
        loadStarting();
        loadProjectRows();
        if (SummaryMode)
            buildSummaryColumns();
        else
            buildSingleColumns();
        columnUpdate.end();

        loadLastYear();
        loadAmounts();
        loadSourceAmounts();
        if (SummaryMode) {
            // Thousands of lines that are not in sight: they are read when their page is
            // first shown (readPendingLines). The sheet needs only to know there are some.
            m_linesPending = summaryHasLines();
            SetProgress(this, 80);
            SetProgress(this, 90);
        } else {
            loadProjectLines();
            loadProjectLineSources();
        }
        rollUpGroups();
        finishLoad();
    } catch (...) {
        // The host shows the error; the form stays usable with what was loaded so far, but
        // that is never saved as the budget.
        m_loading = false;
        m_loadFailed = true;
        columnUpdate.end();
        try {
            finishLoad();
        } catch (...) {
        }
        throw;
    }
    m_loading = false;
    m_loadedProjectIds.clear();
    const int idField = BudgetDataSet->fieldIndex(QStringLiteral("Id"));
    for (int row = 0; row < BudgetDataSet->rowCount(); ++row)
        if (const QString id = BudgetDataSet->valueAt(row, idField).toString(); id != TotalRowId)
            m_loadedProjectIds.append(id);
    m_loadedItemCount = int(ItemColumns.size());
    m_loadedOriginCount = int(OriginColumns.size());
    loadFinished();
}

void TMoneyBudget::resetForLoad()
{
    // Every piece of state the load reads is set here or by a later step of this load,
    // whatever the window showed before (a roll-up leaves no mark on the next budget).
    ShowStatus(this, QString());
    readRightsAndSettings();
    readDeptCount();
    Locked = false;
    m_lockReason.clear();
    ItemsLevel = true;
    ColumnTitlePrefix.clear();
    ItemSelector->ClearSelection();
    OriginSelector->ClearSelection();
    update();
    SetProgress(this, -100);
    ItemSelector->ItemTree->fullCollapse();

    // Controls may still be off after a load that failed: start from a clean count.
    while (BudgetDataSet->controlsDisabled())
        BudgetDataSet->enableControls();
    while (ProjectDataSet->controlsDisabled())
        ProjectDataSet->enableControls();
    BudgetDataSet->afterScroll = nullptr;
    BudgetDataSet->close();
    ProjectDataSet->close();
    BudgetDataSet->setIndexFieldNames(QString());
    ProjectDataSet->setIndexFieldNames(QString());
    BudgetGrid->setFrozenColumns(0);
    // Each load fits the amount columns anew, and new columns copy these widths.
    for (auto it = m_declaredWidths.cbegin(); it != m_declaredWidths.cend(); ++it)
        it.key()->setWidth(it.value());
    PageControl->setCurrentWidget(BudgetSheet);
    OrgIdColumn->clearPicks();
    ItemIdColumn->clearPicks();
    RemoveOriginColumns();
    RemoveItemColumns();
    m_rowById.clear();
    m_loadedProjectIds.clear();
    m_loadedItemCount = 0;
    m_loadedOriginCount = 0;
    m_linesPending = false;
    BudgetDataSet->createDataSet();
    ProjectDataSet->createDataSet();
    NewLineItemId.clear();
    OwnOriginId.clear();
    OwnOriginField.clear();
    // The kinds of amount columns follow this load's choice, also for columns added later.
    ShowAsk = OrganisePicker->askData();
    ShowMoney = OrganisePicker->budgetData();
    BudgetDataSet->disableControls();
    ProjectDataSet->disableControls();
}

// Gives one more condition for a statement that already has its WHERE, or an empty text if no
// organisation is chosen; figureStatement and the summary queries then leave the line out. A
// single organisation is compared for equality, a summary by the beginning of the id.
QString TMoneyBudget::organisationLine(const QString &column) const
{
    if (OrganiseId.isEmpty())
        return QString();
    if (!SummaryMode)
        return QStringLiteral("AND ") + column + QStringLiteral(" = ") + sqlQuoted(OrganiseId);
    // The form of the prefix condition depends on the database driver; without a connection the
    // one for SQLite is used.
    const Connection *connection = ADOQuery->connection();
    return QStringLiteral("AND ")
           + sqlPrefixMatch(column, OrganiseId, connection ? connection->driver() : Connection::Driver::SQLite);
}

void TMoneyBudget::decideAccess()
{
    const QString inc = QString::number(GetInc());
    const TreeNode *node = OrganisePicker->selectedNode();
    OrganiseLabel = OrganisePicker->organiseName();
    if (!node || node->level() == 0) {
        OrganiseId.clear();
        SummaryMode = true;
    } else {
        OrganiseId = OrganisePicker->organiseId();
        SummaryMode = OrganisePicker->choice() == TOrganiseOpen::Choice::Group;
        if (EditYear != WorkingYear) {
            Locked = true;
            m_lockReason = EditYear == 0
                ? QStringLiteral("没有设置当前编辑预算数据年度（预算编制设置），本预算只能查看。")
                : QStringLiteral("当前编辑预算数据年度是 %1 年，%2 年的预算只能查看。").arg(EditYear).arg(WorkingYear);
        } else if ((NoEditRight && NoAdminRight) || DeptCount <= 1) {
            Locked = false;
        } else {
            Locked = true;
            // The department is looked up in this unit only: another unit's organisation
            // with the same id must not decide who may edit.
            if (runQuery({QStringLiteral("SELECT Id, Operators FROM CFB_DEPT"), QStringLiteral("WHERE Inc = ") + inc,
                          QStringLiteral("AND Id IN (SELECT Dept_Id FROM CFB_ORGANISE WHERE Inc = ") + inc
                              + QStringLiteral(" AND Id = ") + sqlQuoted(OrganiseId) + QLatin1Char(')')})
                && !ADOQuery->eof())
                Locked = !BudgetAccess::departmentAdmits(DeptCount, str(ADOQuery, "Operators"), GetOperator());
            ADOQuery->close();
            if (Locked)
                m_lockReason = BudgetAccess::departmentRefusal(GetOperator()) + QStringLiteral("，本预算只能查看。");
        }
    }
    SetProgress(this, 2);

    m_departmentMode = false;
    if (!SummaryMode && runQuery({QStringLiteral("SELECT Id, Ori_Id, IsDept FROM CFB_ORGANISE"),
                                  QStringLiteral("WHERE Inc = ") + inc, QStringLiteral("AND Id = ") + sqlQuoted(OrganiseId)})) {
        if (!ADOQuery->eof()) {
            OwnOriginId = str(ADOQuery, "Ori_Id");
            m_departmentMode = GetBoolField(ADOQuery->fieldByName(QStringLiteral("IsDept")));
        }
        ADOQuery->close();
    }

    if (!OrganiseId.isEmpty())
        OrganiseLabel = QLatin1Char('[') + OrganiseId + QStringLiteral("] ") + OrganiseLabel;
    if (SummaryMode)
        OrganiseLabel += QStringLiteral("  [汇总]");
    SetProgress(this, 3);
    setWindowTitle(GetMenuEntry(this).caption + QStringLiteral("  -  ") + OrganiseLabel + QStringLiteral("      ")
                   + QString::number(WorkingYear) + QStringLiteral(" 年度"));
}

void TMoneyBudget::loadProjectRows()
{
    // A project is held back only if exactly one of its two flags is set. With IsDept 1 and
    // IsNoDept 0 it appears only in the departmental mode, with 0 and 1 only outside it; with both
    // 0 or both 1 either condition is met. A summary applies neither and takes all projects of the
    // unit.
    QStringList lines = {QStringLiteral("SELECT Id, Parent, Name, IsClass, IsSpecial"), QStringLiteral("FROM CFB_PROJECT"),
                         QStringLiteral("WHERE Inc = ") + QString::number(GetInc())};
    // An organisation in the departmental mode sees the projects for that mode; any other
    // sees those not reserved to it.
    if (!SummaryMode)
        lines << (m_departmentMode ? QStringLiteral("AND (IsDept <> 0 OR IsNoDept = 0)")
                                   : QStringLiteral("AND (IsDept = 0 OR IsNoDept <> 0)"));
    lines << QStringLiteral("ORDER BY Id");
    if (runQuery(lines)) {
        Field id = ADOQuery->fieldByName(QStringLiteral("Id"));
        Field parent = ADOQuery->fieldByName(QStringLiteral("Parent"));
        Field name = ADOQuery->fieldByName(QStringLiteral("Name"));
        Field isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
        Field isSpecial = ADOQuery->fieldByName(QStringLiteral("IsSpecial"));
        // These handles refer to the current row, so one set serves all appended rows.
        Field toId = BudgetDataSet->fieldByName(QStringLiteral("Id"));
        Field toParent = BudgetDataSet->fieldByName(QStringLiteral("Parent"));
        Field toName = BudgetDataSet->fieldByName(QStringLiteral("Name"));
        Field toClass = BudgetDataSet->fieldByName(QStringLiteral("IsClass"));
        Field toSpecial = BudgetDataSet->fieldByName(QStringLiteral("IsSpecial"));
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            BudgetDataSet->append();
            toId.setString(id.asString());
            toParent.setString(parent.asString());
            toName.setString(name.asString());
            toClass.setBoolean(isClass.asBoolean());
            toSpecial.setBoolean(isSpecial.asBoolean());
            BudgetDataSet->post();
        }
        ADOQuery->close();
    }
    SetProgress(this, 5);
    // Code order, whatever the database's collation: the dataset compares code points.
    BudgetDataSet->setIndexFieldNames(QStringLiteral("Id"));
    // The map is built only after the sort, because sorting changes the record numbers. It stores
    // row + 1, which leaves 0 free to mean not found. The roll-up relies on the same order by Id.
    const int idField = BudgetDataSet->fieldIndex(QStringLiteral("Id"));
    m_rowById.reserve(BudgetDataSet->rowCount());
    for (int row = 0; row < BudgetDataSet->rowCount(); ++row)
        m_rowById.insert(BudgetDataSet->valueAt(row, idField).toString(), row + 1);
}

// Puts a read-only total in front of the Explain column and copies that column's width, colours
// and font, the font made bold. Explain moves on by one each time, so totals stand in the order of
// the calls: asked first, then money.
DataGridColumn *TMoneyBudget::addTotalColumn(const QString &field, const QString &title)
{
    DataGridColumn *explain = BudgetGrid->columnByFieldName(QStringLiteral("Explain"));
    DataGridColumn *column = BudgetGrid->insertColumn(BudgetGrid->indexOf(explain), field, title, explain->width());
    column->setColor(explain->color());
    column->setFontColor(explain->fontColor());
    QFont font = explain->font();
    font.setBold(true);
    column->setFont(font);
    column->setReadOnly(true);
    column->setVerticalAlignment(Qt::AlignVCenter);
    return column;
}

void TMoneyBudget::buildSingleColumns()
{
    const QString inc = QString::number(GetInc());
    OrgIdColumn->setVisible(false);
    ProjectGrid->setFrozenColumns(2);
    OrgIdColumn->addPick(OrganiseId, OrganiseLabel);

    const auto items = [&](int year) {
        std::vector<IdName> rows;
        if (runQuery(QStringList{QStringLiteral("SELECT Id, Name FROM CFB_BUDITEM"), QStringLiteral("WHERE Inc = ") + inc,
                      QStringLiteral("AND Id IN (SELECT Item_Id FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
                      QStringLiteral("AND IsYear = ") + QString::number(year),
                      QStringLiteral("AND Org_Id = ") + sqlQuoted(OrganiseId) + QLatin1Char(')')}
                     + (year == WorkingYear ? restoredIds(QStringLiteral("CFB_BUDEXT"), QStringLiteral("Item_Id")) : QStringList())
                     + QStringList{QStringLiteral("ORDER BY Id")})) {
            for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
                rows.push_back({str(ADOQuery, "Id"), str(ADOQuery, "Name")});
            ADOQuery->close();
        }
        return rows;
    };
    std::vector<IdName> itemRows = items(WorkingYear);
    SetProgress(this, 6);
    bool ok = false;
    const int useLastItem = ReadSetting(QStringLiteral("Tarnwick.UseLastItem"), true).trimmed().toInt(&ok);
    if (itemRows.empty() && ok && useLastItem != 0)
        itemRows = items(WorkingYear - 1);

    if (ShowAsk && ShowMoney)
        ColumnTitlePrefix = QStringLiteral("本年度预算数|");
    else if (ShowAsk)
        ColumnTitlePrefix = QStringLiteral("本年度预算数 〖申请数〗|");
    else
        ColumnTitlePrefix = QStringLiteral("本年度预算数 〖核定数〗|");
    if (ShowAsk)
        AskTotalColumn = addTotalColumn(QStringLiteral("AskMoney"),
                                        ColumnTitlePrefix + (ShowMoney ? QStringLiteral("合计|申请数") : QStringLiteral("合计")));
    if (ShowMoney)
        MoneyTotalColumn = addTotalColumn(QStringLiteral("MoneyData"),
                                          ColumnTitlePrefix + (ShowAsk ? QStringLiteral("合计|核定数") : QStringLiteral("合计")));
    SetProgress(this, 7);
    for (int i = 0; i < int(itemRows.size()) && i < MaxItemColumns; ++i) {
        const IdName &item = itemRows[i];
        ItemIdColumn->addPick(item.id, item.id + QLatin1Char(' ') + item.name);
        AddItemColumns(item.id, OrganiseId, item.id + QLatin1Char('|') + item.name);
        ItemSelector->SelectById(item.id);
    }
    SetProgress(this, 8);

    std::vector<IdName> sources;
    if (runQuery(QStringList{QStringLiteral("SELECT Id, Name FROM CFB_ORIGIN"), QStringLiteral("WHERE Inc = ") + inc,
                  QStringLiteral("AND (Id IN (SELECT Ori_Id FROM CFB_ORIEXT"), QStringLiteral("WHERE Inc = ") + inc,
                  QStringLiteral("AND IsYear = ") + QString::number(WorkingYear),
                  QStringLiteral("AND Org_Id = ") + sqlQuoted(OrganiseId) + QLatin1Char(')')}
                 + restoredIds(QStringLiteral("CFB_ORIEXT"), QStringLiteral("Ori_Id"))
                 + QStringList{QStringLiteral("OR Id = ") + sqlQuoted(OwnOriginId) + QLatin1Char(')'), QStringLiteral("AND IsClass = 0"),
                  QStringLiteral("ORDER BY Id")})) {
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            sources.push_back({str(ADOQuery, "Id"), str(ADOQuery, "Name")});
        ADOQuery->close();
    }
    for (const IdName &source : sources)
        if (source.id == OwnOriginId) {
            AddOriginColumns(source.id, source.name);
            break;
        }
    for (const IdName &source : sources) {
        if (int(OriginColumns.size()) >= MaxOriginColumns)
            break;
        OriginSelector->SelectById(source.id);
        if (source.id != OwnOriginId)
            AddOriginColumns(source.id, source.name);
    }
    SetProgress(this, 9);

    if (runQuery({QStringLiteral("SELECT Pro_Id, Explain FROM ") + figureTable(QStringLiteral("CFB_BUDMAIN")),
                  QStringLiteral("WHERE Inc = ") + inc,
                  QStringLiteral("AND IsYear = ") + QString::number(WorkingYear),
                  QStringLiteral("AND Org_Id = ") + sqlQuoted(OrganiseId)})) {
        std::vector<IdName> explains;
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            explains.push_back({str(ADOQuery, "Pro_Id"), str(ADOQuery, "Explain")});
        ADOQuery->close();
        for (const IdName &e : explains)
            if (const int recNo = budgetRecNo(e.id)) {
                BudgetDataSet->setRecNo(recNo);
                BudgetDataSet->edit();
                BudgetDataSet->fieldByName(QStringLiteral("Explain")).setString(e.name);
                BudgetDataSet->post();
            }
    }
}

void TMoneyBudget::buildSummaryColumns()
{
    const QString inc = QString::number(GetInc());
    const QString year = QString::number(WorkingYear);
    OrgIdColumn->setVisible(true);
    ProjectGrid->setFrozenColumns(3);

    // The year's items of the lines are known once the lines are read: the item pick list
    // is filled then (summaryItemPicks), as the lines are all it serves on a read-only sheet.
    SetProgress(this, 6);

    // The organisations with figures this year, each probed on its own index range: asking
    // for the organisation of every amount row of the year would read them all.
    const QString withFigures = QStringLiteral("AND EXISTS (SELECT 1 FROM CFB_BUDEXT E WHERE E.Inc = ") + inc
                                + QStringLiteral(" AND E.Org_Id = ORG.Id AND E.IsYear = ") + year + QLatin1Char(')');
    // Groups too: a group may hold figures of its own. The columns take the others.
    std::vector<IdName> leaves;
    QStringList lines = {QStringLiteral("SELECT ORG.Id, ORG.Name, CASE WHEN ORG.IsClass = 0 THEN 1 ELSE 0 END AS Leaf"),
                         QStringLiteral("FROM CFB_ORGANISE ORG"),
                         QStringLiteral("WHERE ORG.Inc = ") + inc};
    if (!OrganiseId.isEmpty())
        lines << organisationLine(QStringLiteral("ORG.Id"));
    if (runQuery(lines << withFigures << QStringLiteral("ORDER BY ORG.Id"))) {
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            const IdName org{str(ADOQuery, "Id"), str(ADOQuery, "Name")};
            OrgIdColumn->addPick(org.id, org.name);
            if (ADOQuery->fieldByName(QStringLiteral("Leaf")).asInteger() != 0)
                leaves.push_back(org);
        }
        ADOQuery->close();
    }

    struct ColumnRow
    {
        QString orgId, itemId, name, itemName;
    };
    std::vector<ColumnRow> columns;
    const int expendTo = OrganisePicker->expendTo();
    bool itemsLevel = true;
    bool tooMany = true;
    if (expendTo == 0) {
        // The organisation and item pairs in code order, read for the first organisations
        // with figures (twice as many at each step), until one more than the columns can
        // hold says that the level does not fit: not sorted out of every amount row.
        size_t next = 0;
        for (int batch = 4; next < leaves.size() && columns.size() <= size_t(MaxItemColumns); batch *= 2) {
            QStringList ids;
            for (; ids.size() < batch && next < leaves.size(); ++next)
                ids << sqlQuoted(leaves[next].id);
            if (!runQuery({QStringLiteral("SELECT DISTINCT O.Org_Id, O.Item_Id, ORG.Name, BI.Name AS Item_Name"),
                           QStringLiteral("FROM CFB_BUDEXT O, CFB_BUDITEM BI, CFB_ORGANISE ORG"),
                           QStringLiteral("WHERE O.Inc = ") + inc,
                           QStringLiteral("AND O.Org_Id IN (") + ids.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           QStringLiteral("AND O.IsYear = ") + year, QStringLiteral("AND BI.Inc = O.Inc AND BI.Id = O.Item_Id"),
                           QStringLiteral("AND ORG.Inc = O.Inc AND ORG.Id = O.Org_Id"), QStringLiteral("ORDER BY Org_Id, Item_Id"),
                           QStringLiteral("LIMIT %1").arg(MaxItemColumns + 1 - int(columns.size()))})) {
                columns.clear();
                break;
            }
            for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
                columns.push_back({str(ADOQuery, "Org_Id"), str(ADOQuery, "Item_Id"), str(ADOQuery, "Name"), str(ADOQuery, "Item_Name")});
            ADOQuery->close();
        }
        tooMany = columns.size() > size_t(MaxItemColumns);
    }
    if (tooMany && expendTo < 2) {
        itemsLevel = false;
        columns.clear();
        for (const IdName &org : leaves) {
            if (columns.size() > size_t(MaxItemColumns))
                break;
            columns.push_back({org.id, QString(), org.name, QString()});
        }
        tooMany = columns.size() > size_t(MaxItemColumns);
    }
    if (tooMany) {
        itemsLevel = false;
        columns.clear();
        if (runQuery({QStringLiteral("SELECT Id AS Org_Id, Name"), QStringLiteral("FROM CFB_ORGANISE"), QStringLiteral("WHERE Inc = ") + inc,
                      QStringLiteral("AND Parent = ") + sqlQuoted(OrganiseId.isEmpty() ? QStringLiteral(".") : OrganiseId),
                      QStringLiteral("ORDER BY 1")})) {
            for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
                columns.push_back({str(ADOQuery, "Org_Id"), QString(), str(ADOQuery, "Name"), QString()});
            ADOQuery->close();
        }
    }
    ItemsLevel = itemsLevel;

    SetProgress(this, 7);
    ColumnTitlePrefix = QStringLiteral("本年度预算数 〖核定数〗|");
    MoneyTotalColumn = addTotalColumn(QStringLiteral("MoneyData"), ColumnTitlePrefix + QStringLiteral("合计"));
    for (int i = 0; i < int(columns.size()) && i < MaxItemColumns; ++i) {
        const ColumnRow &c = columns[i];
        if (itemsLevel)
            AddItemColumns(c.itemId, c.orgId, c.name + QLatin1Char('|') + c.itemId + QLatin1Char('|') + c.itemName);
        else
            AddItemColumns(QString(), c.orgId, c.name);
    }
    SetProgress(this, 9);

    // The sums by source are read here, before the source columns: the sources they name
    // are the ones with figures this year, so no second pass over the year is needed.
    readSourceSums();
    QSet<QString> used;
    for (const SourceSum &s : m_sourceSums)
        used.insert(s.originId);
    struct Source
    {
        QString id, name;
        bool pivotal;
    };
    std::vector<Source> sources;
    if (runQuery({QStringLiteral("SELECT Id, Name, IsPivotal"), QStringLiteral("FROM CFB_ORIGIN"),
                  QStringLiteral("WHERE Inc = ") + inc, QStringLiteral("ORDER BY Id")})) {
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
            const bool pivotal = GetBoolField(ADOQuery->fieldByName(QStringLiteral("IsPivotal")));
            const QString id = str(ADOQuery, "Id");
            if (pivotal || used.contains(id))
                sources.push_back({id, str(ADOQuery, "Name"), pivotal});
        }
        ADOQuery->close();
    }
    for (bool pivotal : {true, false})
        for (const Source &s : sources) {
            if (int(OriginColumns.size()) >= MaxOriginColumns)
                break;
            if (s.pivotal == pivotal)
                AddOriginColumns(s.id, s.name);
        }
}

void TMoneyBudget::summaryItemPicks()
{
    // The lines' items, with the names and in the order of the item table.
    QSet<QString> used;
    const int itemField = ProjectDataSet->fieldIndex(QStringLiteral("Item_Id"));
    for (int row = 0; row < ProjectDataSet->rowCount(); ++row)
        used.insert(ProjectDataSet->valueAt(row, itemField).toString());
    if (used.isEmpty())
        return;
    if (runQuery({QStringLiteral("SELECT Id, Name FROM CFB_BUDITEM"), QStringLiteral("WHERE Inc = ") + QString::number(GetInc()),
                  QStringLiteral("ORDER BY Id")})) {
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            if (const QString id = str(ADOQuery, "Id"); used.contains(id))
                ItemIdColumn->addPick(id, id + QLatin1Char(' ') + str(ADOQuery, "Name"));
        ADOQuery->close();
    }
}

bool TMoneyBudget::summaryHasLines()
{
    const QString inc = QString::number(GetInc());
    QStringList lines = {QStringLiteral("SELECT 1 AS Found FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
                         QStringLiteral("AND IsYear = ") + QString::number(WorkingYear)};
    if (const QString line = organisationLine(); !line.isEmpty())
        lines << line;
    lines << QStringLiteral("AND Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = ") + inc + QStringLiteral(" AND IsSpecial <> 0)")
          << QStringLiteral("LIMIT 1");
    const bool found = runQuery(lines) && !ADOQuery->eof();
    ADOQuery->close();
    return found;
}

void TMoneyBudget::openWithLines()
{
    ReadSnapshot snapshot(ADOQuery->connection());
    OpenClick();
    readPendingLines();
}

void TMoneyBudget::readPendingLines()
{
    if (!m_linesPending || !ProjectDataSet->isActive())
        return;
    m_linesPending = false;
    // The lines and their shares by source from one committed state.
    ReadSnapshot snapshot(ADOQuery->connection());
    // Read as the load reads them: the line events see loaded lines, nothing is unsaved.
    m_loading = true;
    SetProgress(this, -100);
    ProjectDataSet->disableControls();
    try {
        loadProjectLines(0, 50);
        summaryItemPicks();
        loadProjectLineSources(50, 100);
    } catch (...) {
        m_loading = false;
        ProjectDataSet->enableControls();
        SetProgress(this, 0);
        throw;
    }
    m_loading = false;
    Modified = false;
    ProjectDataSet->first();
    ProjectDataSet->enableControls();
    fitAmountColumns({}, ProjectGrid->visibleRows()); // never narrows the sheet's columns
    RefreshColors(ProjectGrid);
    SetProgress(this, 0);
}

bool TMoneyBudget::showBudget(const QString &id, int year)
{
    TOrganiseOpen &picker = *OrganisePicker;
    TreeNode *node = picker.ScopeNode(id);
    if (!node || !CloseQuery())
        return false;
    picker.ItemTree->setSelected(node);
    const QString text = QString::number(year) + QStringLiteral(" 年度");
    int at = picker.BudgetYear->findText(text);
    if (at < 0) {
        picker.BudgetYear->addItem(text);
        at = picker.BudgetYear->count() - 1;
    }
    picker.BudgetYear->setCurrentIndex(at);
    WorkingYear = year;
    loadBudget();
    return true;
}
