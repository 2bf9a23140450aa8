// Restoring a version from the budget's history: the load runs as usual, with the working
// year's figures read from the rows the history kept, and the columns of what is stored now
// kept beside them, so that the next save replaces what is stored by the version exactly.
#include "MoneyBudgets.h"

#include "codes/OrganiseOpens.h"
#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// Gives the Tab number under which the history stores a table's rows. Anything but the two names
// tested falls to 3, which serves CFB_ORIEXT. figureTable and restoredIds both filter by it, so
// they read the same rows.
int tabOf(const QString &table)
{
    if (table == u"CFB_BUDMAIN")
        return 1;
    return table == u"CFB_BUDEXT" ? 2 : 3;
}

} // namespace

// saveBudget hands both values to the BudgetWriter and sets the kind back to Save only after a
// successful save. A declined or failed save keeps them, so the next try is still written as a
// restore.
void TMoneyBudget::setNextSaveKind(BudgetHistoryKind kind, int fromVersion)
{
    m_saveKind = kind;
    m_saveFromVersion = fromVersion;
}

// Gives the text to put after FROM: the table itself, or during a restore a subquery on the
// history rows. The subquery takes the table's own name as its alias, so columns qualified with
// that name still resolve.
QString TMoneyBudget::figureTable(const QString &table) const
{
    // Positive only while restoreVersion runs loadBudget.
    if (m_restoreRows <= 0)
        return table;
    // The keys must cover every table passed in during a restore: an unlisted one yields an empty
    // select list and invalid SQL.
    static const QHash<QString, QString> columns = {
        {QStringLiteral("CFB_BUDMAIN"), QStringLiteral("Inc, IsYear, Org_Id, Pro_Id, OtherBudget, OutMoney, Explain")},
        {QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                                      "MoneyData, OutMoney, Explain, Notes, RowIdent")},
        {QStringLiteral("CFB_ORIEXT"), QStringLiteral("Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, "
                                                      "MoneyData, OutMoney, RowIdent")},
    };
    return QStringLiteral("(SELECT %1 FROM CFB_BUDHISTROW WHERE Inc = %2 AND Org_Id = %3 AND IsYear = %4 AND Version = %5 "
                          "AND Tab = %6) %7")
        .arg(columns.value(table))
        .arg(GetInc())
        .arg(sqlQuoted(OrganiseId))
        .arg(WorkingYear)
        .arg(m_restoreRows)
        .arg(tabOf(table))
        .arg(table);
}

// Gives a condition that widens an id query by the ids the restored version uses, or no lines at
// all outside a restore. AND binds tighter than OR, so it forms an alternative of its own beside
// the conditions before it.
QStringList TMoneyBudget::restoredIds(const QString &table, const QString &column) const
{
    if (m_restoreRows <= 0)
        return {};
    // %1 stands here twice; one arg call fills both places.
    return {QStringLiteral("OR Inc = %1 AND Id IN (SELECT %2 FROM CFB_BUDHISTROW WHERE Inc = %1 AND Org_Id = %3 "
                           "AND IsYear = %4 AND Version = %5 AND Tab = %6)")
                .arg(GetInc())
                .arg(column, sqlQuoted(OrganiseId))
                .arg(WorkingYear)
                .arg(m_restoreRows)
                .arg(tabOf(table))};
}

// Counts the version's rows that the loaded window cannot write back. It compares with the sheet
// and its columns, so it must run after the load.
int TMoneyBudget::restoreMisfits(const BudgetContent &content) const
{
    // What the save writes back: the explanations and item cells of the loaded ordinary
    // project rows, and the special projects' lines with their split over the source columns.
    const DataSet &sheet = *BudgetDataSet;
    const int classField = sheet.fieldIndex(QStringLiteral("IsClass"));
    const int specialField = sheet.fieldIndex(QStringLiteral("IsSpecial"));
    int misfits = 0;
    for (auto it = content.rows.begin(); it != content.rows.end(); ++it) {
        const BudgetContent::Key &key = it.key();
        // Record numbers start at 1 and valueAt rows at 0, hence the minus one below; a project
        // that is not on the sheet gives no positive number.
        const int recNo = budgetRecNo(key.projectId);
        const bool group = recNo > 0 && sheet.valueAt(recNo - 1, classField).toBool();
        const bool special = recNo > 0 && sheet.valueAt(recNo - 1, specialField).toBool();
        bool fits = recNo > 0 && !group && key.isMonth == 0;
        if (fits && key.table != BudgetContent::Main && !special)
            fits = key.num == 0 && itemColumnOf(key.itemId) != nullptr;
        // The sheet writes a cell's whole approved amount to the organisation's own source.
        if (fits && key.table == BudgetContent::Ori && !special) {
            // Looks up the item cell this source row belongs to. With 500 approved and split 300
            // own and 200 other, both rows are misfits: 300 is not 500, and the other source is
            // not the own one.
            BudgetContent::Key cell = key;
            cell.table = BudgetContent::Ext;
            cell.originId.clear();
            fits = key.originId == OwnOriginId && content.rows.value(cell).money == it->money;
        }
        // A main row fits only for an ordinary project with both of these amounts zero.
        if (fits && key.table == BudgetContent::Main)
            fits = !special && it->otherBudget.isZero() && it->out.isZero();
        if (fits && special && key.table == BudgetContent::Ori)
            fits = originColumnOf(key.originId) != nullptr;
        if (!fits)
            ++misfits;
    }
    return misfits;
}

// Finds the history rows, selects the organisation in the picker, loads through figureTable and
// marks the result unsaved. Nothing is written to the database here. True means the version was
// loaded, even if it cannot be saved.
bool TMoneyBudget::restoreVersion(const QString &organiseId, int year, int version)
{
    if (!CloseQuery())
        return false;
    Connection *connection = ADOQuery->connection();
    const auto refuse = [this](const QString &why) {
        MessageBox(this, why, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        return false;
    };
    // The version's rows are the ones the next version replaced.
    int rows = 0;
    BudgetContent content;
    QString name = QStringLiteral("第 %1 版").arg(version);
    try {
        if (!connection)
            throw DataError(QStringLiteral("没有数据库连接"));
        Query next;
        next.setConnection(connection);
        // With versions 1 to 5, restoring 3 reads the rows kept under 4. Restoring 5 finds no
        // later version: MIN gives null, rows stays 0, and the request is refused below.
        next.setSql({QStringLiteral("SELECT MIN(Version) FROM CFB_BUDHIST"),
                     QStringLiteral("WHERE Inc = %1 AND IsYear = %2 AND Org_Id = %3").arg(GetInc()).arg(year).arg(sqlQuoted(organiseId)),
                     QStringLiteral("AND Version > %1").arg(version)});
        next.open();
        rows = next.field(0).isNull() ? 0 : int(next.field(0).asInteger());
        if (rows > 0)
            content = budgetContentBefore(*connection, GetInc(), year, organiseId, rows);
        // A state older than the oldest kept version is what that version replaced.
        next.setSql({QStringLiteral("SELECT COUNT(*) FROM CFB_BUDHIST"),
                     QStringLiteral("WHERE Inc = %1 AND IsYear = %2 AND Org_Id = %3").arg(GetInc()).arg(year).arg(sqlQuoted(organiseId)),
                     QStringLiteral("AND Version = %1").arg(version)});
        next.open();
        // If 4 is the oldest version kept and 3 is asked for, the count is 0 and the text names
        // the data before version 4.
        if (next.field(0).asInteger() == 0 && rows > 0)
            name = QStringLiteral("第 %1 版之前的数据").arg(rows);
    } catch (const DataError &error) {
        return refuse(QStringLiteral("无法读取修改记录。\n\n") + refusalText(error));
    }
    if (rows == 0)
        return refuse(name + QStringLiteral("就是现在保存的预算，不需要恢复。"));

    TOrganiseOpen &picker = *OrganisePicker;
    TreeNode *root = picker.ItemTree->topLevelNode(0);
    TreeNode *node = root ? TTreeItemForm::FindNode(picker.ItemTree, root, organiseId) : nullptr;
    if (!node || node == root)
        return refuse(QStringLiteral("没有编号为 %1 的预算单位，不能恢复它的预算。").arg(organiseId));
    // choice() depends on the selected node, so the selection comes first.
    picker.ItemTree->setSelected(node);
    if (picker.choice() != TOrganiseOpen::Choice::Organisation)
        return refuse(QStringLiteral("%1 是汇总单位，没有自己的预算可以恢复。").arg(organiseId));
    picker.AskData->setChecked(true);
    picker.BudgetData->setChecked(true);

    // figureTable and restoredIds read both members while loadBudget builds its statements.
    WorkingYear = year;
    m_restoreRows = rows;
    try {
        loadBudget();
    } catch (...) {
        // Left set, it would make later ordinary loads read the history instead of the stored
        // budget.
        m_restoreRows = 0;
        throw;
    }
    m_restoreRows = 0;
    if (m_loadFailed)
        return false;
    setWindowTitle(windowTitle() + QStringLiteral("  〔恢复%1，尚未保存〕").arg(name));
    // The version stays on view, but is neither marked modified nor given a save kind.
    if (!canSave()) {
        ShowStatus(this, QStringLiteral("已载入%1，但本预算不能保存：%2")
                             .arg(name, m_lockReason.isEmpty() ? QStringLiteral("您没有“编辑”或“核定”权限。") : m_lockReason));
        return true;
    }
    // Records the version asked for, not the later one whose history rows were read.
    setNextSaveKind(BudgetHistoryKind::Restore, version);
    // Nothing was typed, yet the window differs from what is stored, so it must count as unsaved
    // work.
    markModified();
    QString status = QStringLiteral("已载入%1。检查无误后保存，它就成为新的一版；不保存则现在的预算不变。").arg(name);
    if (const int misfits = restoreMisfits(content))
        status += QStringLiteral(" 注意：该版有 %1 行不在本窗口中（项目未列出、科目或来源超出列数等），保存后这些行保持现状。")
                      .arg(misfits);
    ShowStatus(this, status);
    return true;
}
