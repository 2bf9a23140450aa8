// Saving a budget: the window's rows are handed to BudgetWriter, which writes them in one
// transaction of its own connection and checks first that nobody else saved meanwhile.
#include "MoneyBudgets.h"

#include "BudgetFingerprint.h"
#include "BudgetWriter.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

namespace {

Currency currencyAt(const DataSet &dataSet, int row, int field)
{
    const QVariant v = dataSet.valueAt(row, field);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency(); // null: 0
}

// Posts a pending edit, ignoring a refusal: the save goes on with the rows as they are.
void postQuietly(DataSet &dataSet)
{
    try {
        dataSet.post();
    } catch (...) {
        try {
            dataSet.cancel();
        } catch (...) {
        }
    }
}

} // namespace

bool TMoneyBudget::canSave() const
{
    // A roll-up is never stored as an organisation's budget, nor is a locked one changed,
    // nor one by an operator who may change nothing in it, nor one the load could not read
    // whole (saving it would drop the rest).
    return BudgetDataSet->isActive() && !SummaryMode && !OrganiseId.isEmpty() && !Locked
           && !(NoEditRight && NoAdminRight) && !m_loadFailed;
}

BudgetImage TMoneyBudget::budgetImage() const
{
    BudgetImage image;
    image.inc = GetInc();
    image.year = WorkingYear;
    image.organiseId = OrganiseId;
    image.ownOriginId = OwnOriginId;

    const DataSet &sheet = *BudgetDataSet;
    std::vector<std::pair<int, int>> cells; // Ask_n, Money_n field of each item column
    for (const auto &c : ItemColumns) {
        image.itemIds << c->ItemId;
        cells.emplace_back(sheet.fieldIndex(QStringLiteral("Ask_%1").arg(c->Index)),
                           sheet.fieldIndex(QStringLiteral("Money_%1").arg(c->Index)));
    }
    const int id = sheet.fieldIndex(QStringLiteral("Id"));
    const int isClass = sheet.fieldIndex(QStringLiteral("IsClass"));
    const int isSpecial = sheet.fieldIndex(QStringLiteral("IsSpecial"));
    const int explain = sheet.fieldIndex(QStringLiteral("Explain"));
    for (int row = 0; row < sheet.rowCount(); ++row) {
        if (sheet.valueAt(row, isClass).toBool() || sheet.valueAt(row, isSpecial).toBool()
            || sheet.valueAt(row, id).toString() == TotalRowId)
            continue;
        BudgetImage::SheetRow r;
        r.projectId = sheet.valueAt(row, id).toString();
        r.explain = sheet.valueAt(row, explain);
        for (const auto &[ask, money] : cells) {
            r.ask << currencyAt(sheet, row, ask);
            r.money << currencyAt(sheet, row, money);
        }
        image.rows << r;
    }

    const DataSet &lines = *ProjectDataSet;
    std::vector<int> sources;
    for (const auto &c : OriginColumns) {
        image.originIds << c->OriginId;
        sources.push_back(lines.fieldIndex(c->ProjectColumn->fieldName()));
    }
    const auto f = [&](const char *name) { return lines.fieldIndex(QString::fromLatin1(name)); };
    const int num = f("Num"), pro = f("Pro_Id"), item = f("Item_Id"), ask = f("AskMoney"), money = f("MoneyData"),
              lineExplain = f("Explain"), notes = f("Notes");
    for (int row = 0; row < lines.recordCount(); ++row) {
        BudgetImage::Line l;
        l.num = lines.valueAt(row, num).toInt();
        l.projectId = lines.valueAt(row, pro).toString();
        l.itemId = lines.valueAt(row, item).toString();
        l.ask = currencyAt(lines, row, ask);
        l.money = currencyAt(lines, row, money);
        l.explain = lines.valueAt(row, lineExplain);
        l.notes = lines.valueAt(row, notes);
        for (int field : sources)
            l.origins << currencyAt(lines, row, field);
        image.lines << l;
    }
    return image;
}

QByteArray TMoneyBudget::storedFingerprint()
{
    BudgetFingerprint print;
    const Connection *connection = ADOQuery->connection();
    if (!connection)
        return {};
    for (const QStringList &lines : BudgetFingerprint::statements(GetInc(), WorkingYear, OrganiseId, connection->driver())) {
        if (!runQuery(lines)) {
            print.setUnknown(); // the save then asks before it replaces anything
            break;
        }
        print.addRows(*ADOQuery);
    }
    ADOQuery->close();
    return print.result();
}

void TMoneyBudget::loadStarting()
{
    m_loadedFingerprint.clear();
    if (!SummaryMode && !OrganiseId.isEmpty())
        m_loadedFingerprint = storedFingerprint();
}

void TMoneyBudget::loadFinished()
{
    if (SummaryMode || OrganiseId.isEmpty()) {
        m_loadedFingerprint.clear();
        return;
    }
    // In one snapshot the fingerprint describes exactly what was read. Without one, someone
    // may have saved between the statements and the window may show a mixture: the
    // fingerprint is then unknown when the stored rows changed, and the next save asks
    // before it replaces anything.
    const Connection *connection = ADOQuery->connection();
    if (connection && connection->snapshotHolds())
        return;
    if (storedFingerprint() != m_loadedFingerprint)
        m_loadedFingerprint.clear();
}

void TMoneyBudget::SaveClick()
{
    saveBudget();
}

bool TMoneyBudget::saveBudget()
{
    if (!canSave()) {
        SetToolButton(this, tbSave, false);
        if (m_loadFailed && BudgetDataSet->isActive())
            ShowMessage(QStringLiteral("数据保存失败!") + QStringLiteral("\n\n")
                        + QStringLiteral("这个预算没有完整读出（读取时数据库出错），不能保存。请重新打开后再修改。"));
        return false;
    }
    DataGrid::commitPendingEdits(this);
    BudgetDataSet->disableControls();
    ProjectDataSet->disableControls();
    if (BudgetDataSet->state() == DataSet::State::Edit)
        postQuietly(*BudgetDataSet);
    if (ProjectDataSet->state() == DataSet::State::Edit)
        postQuietly(*ProjectDataSet);
    else if (ProjectDataSet->state() == DataSet::State::Insert)
        ProjectDataSet->cancel(); // a line still being inserted is not saved
    const int budgetRecNo = BudgetDataSet->recNo();
    const int projectRecNo = ProjectDataSet->recNo();
    const BudgetImage image = budgetImage();
    // One step per row written back (groups and special projects' rows write nothing).
    SetProgress(this, -int(image.rows.size() + image.lines.size()));
    BudgetWriter writer(GetConnectionString());
    writer.operatorCode = GetOperator();
    writer.kind = m_saveKind;
    writer.fromVersion = m_saveFromVersion;
    writer.onProgress = [this](int step) { SetProgress(this, step); };
    writer.confirmReplace = [this] {
        return MessageBox(this,
                          QStringLiteral("本窗口打开以后，他人已保存过这个单位本年度的预算。\n"
                                         "用本窗口的数据替换吗?"),
                          windowTitle(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
               == QMessageBox::Yes;
    };
    const BudgetWriter::Result result = writer.save(image, m_loadedFingerprint);

    if (result.status == BudgetWriter::Status::Saved) {
        Modified = false;
        m_loadedFingerprint = result.fingerprint;
        setNextSaveKind(BudgetHistoryKind::Save);
        SetToolButton(this, tbOpen, true);
        SetToolButton(this, tbSave, Modified);
        ShowStatus(this, savedText(image));
    } else if (result.status == BudgetWriter::Status::Failed) {
        // Nothing was written; the typed work stays, and the operator learns why.
        ShowMessage(QStringLiteral("数据保存失败!") + QStringLiteral("\n\n") + result.error);
    }
    SetProgress(this, 0);
    if (budgetRecNo > 0)
        BudgetDataSet->setRecNo(budgetRecNo);
    if (projectRecNo > 0)
        ProjectDataSet->setRecNo(projectRecNo);
    BudgetDataSet->enableControls();
    ProjectDataSet->enableControls();
    return result.status == BudgetWriter::Status::Saved;
}

bool TMoneyBudget::HasPendingWork()
{
    return (Modified && canSave()) || TUserForm::HasPendingWork();
}

bool TMoneyBudget::SavePendingWork()
{
    return saveBudget();
}

void TMoneyBudget::DiscardPendingWork()
{
    TUserForm::DiscardPendingWork();
    Modified = false;
}
