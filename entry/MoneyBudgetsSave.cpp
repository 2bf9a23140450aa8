// Saving a budget: the window's rows are handed to BudgetWriter, which writes them in one
// transaction of its own connection and checks first that nobody else saved meanwhile.
#include "MoneyBudgets.h"

#include "BudgetFingerprint.h"
#include "BudgetWriter.h"

#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"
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
              lineExplain = f("Explain"), notes = f("Notes"), loadedKey = f("LoadedKey");
    for (int row = 0; row < lines.recordCount(); ++row) {
        BudgetImage::Line l;
        l.num = lines.valueAt(row, num).toInt();
        l.projectId = lines.valueAt(row, pro).toString();
        l.itemId = lines.valueAt(row, item).toString();
        l.ask = currencyAt(lines, row, ask);
        l.money = currencyAt(lines, row, money);
        l.explain = lines.valueAt(row, lineExplain);
        l.notes = lines.valueAt(row, notes);
        l.loadedKey = lines.valueAt(row, loadedKey).toString();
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

QString TMoneyBudget::saveRightsRefusal(bool &keepApproval)
{
    // The rights as the database holds them now: an administrator may have taken them away,
    // or deleted the operator, since the window opened.
    const bool edit = CheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑"));
    const bool admin = CheckRight(this, QStringLiteral("Admin"), QStringLiteral("核定"));
    keepApproval = !admin || !ShowMoney;
    if (!edit && !admin)
        return QStringLiteral("操作员“%1”现在没有“编辑”或“核定”权限（权限已被收回，或操作员已被删除），不能保存预算。")
            .arg(GetOperator());
    if (!edit && !NoEditRight && Modified)
        return QStringLiteral("操作员“%1”的“编辑”权限已被收回，本窗口中输入的申请数不能再保存。").arg(GetOperator());
    return QString();
}

QString TMoneyBudget::replaceQuestion(bool keepApproval)
{
    QString who = QStringLiteral("他人");
    if (Connection *connection = ADOQuery->connection()) {
        try {
            if (const auto latest = latestBudgetVersion(*connection, GetInc(), WorkingYear, OrganiseId)) {
                const QDateTime utc = latest->savedAt.toUTC();
                who = QStringLiteral("操作员“%1”于 %2 UTC（本地时间 %3）")
                          .arg(latest->operatorCode, utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            }
        } catch (const DataError &) {
            // The history cannot say who: the question still stands.
        }
    }
    const QString what = keepApproval
        ? QStringLiteral("将被替换的是申请数、说明和专项明细；核定数及其资金来源保持数据库中现在的数值（您没有“核定”权限，"
                         "或本窗口只显示申请数）。")
        : QStringLiteral("将被替换的是申请数、核定数、资金来源、说明和专项明细。");
    return QStringLiteral("本窗口打开以后，%1已保存过这个单位本年度的预算。\n%2\n\n用本窗口的数据替换吗?").arg(who, what);
}

bool TMoneyBudget::saveBudget()
{
    if (!canSave()) {
        SetToolButton(this, tbSave, false);
        if (m_loadFailed && BudgetDataSet->isActive())
            showSaveFailure(QStringLiteral("这个预算没有完整读出（读取时数据库出错），不能保存。请重新打开后再修改。"));
        return false;
    }
    DataGrid::commitPendingEdits(this);
    bool keepApproval = false;
    if (const QString refusal = saveRightsRefusal(keepApproval); !refusal.isEmpty()) {
        // Nothing is written; what was typed stays in the window.
        showSaveFailure(refusal + QStringLiteral("本次没有保存任何数据，输入的内容仍在窗口中。"));
        return false;
    }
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
    writer.keepApproval = keepApproval;
    writer.onProgress = [this](int step) { SetProgress(this, step); };
    const auto showGrids = [this] {
        BudgetDataSet->enableControls();
        ProjectDataSet->enableControls();
    };
    const auto hideGrids = [this] {
        BudgetDataSet->disableControls();
        ProjectDataSet->disableControls();
    };
    writer.confirmReplace = [&] {
        // The operator's own figures stay in sight while he decides.
        showGrids();
        const bool yes = MessageBox(this, replaceQuestion(keepApproval), GetTitleText(0),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
                         == QMessageBox::Yes;
        hideGrids();
        return yes;
    };
    const BudgetWriter::Result result = writer.save(image, m_loadedFingerprint);

    if (result.status == BudgetWriter::Status::Saved) {
        Modified = false;
        m_loadedFingerprint = result.fingerprint;
        storedLineKeys();
        setNextSaveKind(BudgetHistoryKind::Save);
        SetToolButton(this, tbOpen, true);
        SetToolButton(this, tbSave, Modified);
        ShowStatus(this, savedText(image)
                             + (keepApproval ? QStringLiteral(" 核定数及其资金来源保持数据库中的数值（您没有“核定”权限，或本窗口只显示"
                                                              "申请数）；按“刷新”可看到保存后的预算。")
                                             : QString()));
    }
    SetProgress(this, 0);
    if (budgetRecNo > 0)
        BudgetDataSet->setRecNo(budgetRecNo);
    if (projectRecNo > 0)
        ProjectDataSet->setRecNo(projectRecNo);
    showGrids();
    if (result.status == BudgetWriter::Status::Declined) {
        ShowStatus(this, QStringLiteral("没有保存：他人在本窗口打开后保存过这个预算。按“刷新”可看到他人保存的预算"
                                        "（会先询问是否放弃本窗口的修改）。"));
    } else if (result.status == BudgetWriter::Status::Failed) {
        // Nothing was written; the typed work stays, in sight, and the operator learns why.
        showSaveFailure(result.error);
    }
    return result.status == BudgetWriter::Status::Saved;
}

void TMoneyBudget::storedLineKeys()
{
    // The lines are stored under their present numbers now: that is the identity the next
    // save matches the stored approval by.
    const bool loading = m_loading;
    m_loading = true; // no line rule runs, nothing counts as typed
    const int num = ProjectDataSet->fieldIndex(QStringLiteral("Num"));
    const int pro = ProjectDataSet->fieldIndex(QStringLiteral("Pro_Id"));
    const int item = ProjectDataSet->fieldIndex(QStringLiteral("Item_Id"));
    for (int row = 0; row < ProjectDataSet->recordCount(); ++row) {
        const QString key = BudgetImage::lineKey(ProjectDataSet->valueAt(row, num).toInt(),
                                                 ProjectDataSet->valueAt(row, pro).toString(),
                                                 ProjectDataSet->valueAt(row, item).toString());
        ProjectDataSet->setRecNo(row + 1);
        ProjectDataSet->edit();
        ProjectDataSet->fieldByName(QStringLiteral("LoadedKey")).setString(key);
        ProjectDataSet->post();
    }
    m_loading = loading;
}

void TMoneyBudget::showSaveFailure(const QString &reason)
{
    MessageBox(this, QStringLiteral("数据保存失败!\n\n") + reason, GetTitleText(0), QMessageBox::Ok, QMessageBox::Warning);
}

void TMoneyBudget::RefreshClick()
{
    if (!BudgetDataSet->isActive())
        return;
    DataGrid::commitPendingEdits(this);
    if (Modified && canSave()
        && MessageBox(this, QStringLiteral("刷新将放弃本窗口中尚未保存的修改，重新读出数据库中现在的预算。\n\n放弃修改并刷新吗?"),
                      GetTitleText(0), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
               != QMessageBox::Yes)
        return;
    DiscardPendingWork();
    // The picker still holds the last load's choice unless it was changed and cancelled.
    if (!OrganiseId.isEmpty() && OrganisePicker->organiseId() != OrganiseId) {
        TreeNode *root = OrganisePicker->ItemTree->topLevelNode(0);
        if (TreeNode *node = root ? TTreeItemForm::FindNode(OrganisePicker->ItemTree, root, OrganiseId) : nullptr)
            OrganisePicker->ItemTree->setSelected(node);
    }
    loadBudget();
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
