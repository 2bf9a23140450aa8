#pragma once

// The history of an organisation's budget for a year: every action that replaces stored
// budget rows (a save, an import, a roll-over, a restore, and the removal of old history)
// is a version, numbered 1, 2, ... per unit, year and organisation. A version keeps the
// rows it replaced, as they were in CFB_BUDMAIN, CFB_BUDEXT and CFB_ORIEXT, in
// CFB_BUDHISTROW, and its totals before and after in CFB_BUDHIST. What a version stored is
// therefore what the next version replaced, or, for the newest, what is stored now.

#include "platform/data/Currency.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class Connection;

/// What a version did. The numbers are stored (CFB_BUDHIST.Kind).
enum class BudgetHistoryKind { Save = 0, Import = 1, RollOver = 2, Restore = 3, Removal = 4 };

/// The word the windows and the batch show for a kind: 保存, 导入, 结转, 恢复, 清理.
QString budgetHistoryKindName(BudgetHistoryKind kind);

/// Who records which action on whose budget.
struct BudgetHistoryAction
{
    int inc = 0;
    int year = 0;
    QString organiseId;
    QString operatorCode;
    BudgetHistoryKind kind = BudgetHistoryKind::Save;
    int fromVersion = 0; ///< a restore: the version restored; 0 otherwise
    QString note;        ///< free text shown with the version (a removal says what went)
};

/// Records one action on one organisation's budget of a year. Call it inside the
/// transaction that writes the budget, under that budget's lock (BudgetWriter::lockStatement
/// on PostgreSQL; SQLite's write transaction), before any of its rows change: it keeps the
/// organisation's stored rows of the year and their totals as the new version's replaced
/// rows, runs \a write (the caller's deletes and inserts), then stores the totals after.
/// \a beforeStatement, when set, is called before each of its statements (as the writer's).
/// Returns the new version's number. A refused statement throws DataError; the caller rolls
/// the whole transaction back, so the history and the budget never disagree.
int recordBudgetHistory(Connection &tx, const BudgetHistoryAction &action, const std::function<void()> &write,
                        const std::function<void(const QString &)> &beforeStatement = {});

/// One version as listed.
struct BudgetVersion
{
    int version = 0;
    QString operatorCode;
    QDateTime savedAt; ///< UTC
    BudgetHistoryKind kind = BudgetHistoryKind::Save;
    int fromVersion = 0;
    Currency askBefore, moneyBefore, askAfter, moneyAfter;
    QString note;
};

/// The versions of an organisation's budget of a year, newest first.
QList<BudgetVersion> budgetVersions(Connection &connection, int inc, int year, const QString &organiseId);
/// The newest version (who saved last and when); nullopt when there is none.
std::optional<BudgetVersion> latestBudgetVersion(Connection &connection, int inc, int year, const QString &organiseId);

/// An organisation's rows of a year in the three budget tables, keyed so that two states
/// can be compared cell by cell.
struct BudgetContent
{
    enum Table { Main = 1, Ext = 2, Ori = 3 };
    struct Key
    {
        int table = Ext;
        int isMonth = 0;
        int num = 0;
        QString projectId, itemId, originId; ///< itemId empty for Main; originId only for Ori
        bool operator<(const Key &other) const;
        bool operator==(const Key &other) const = default;
    };
    struct Row
    {
        Currency otherBudget, ask, money, out; ///< what the row's table has of these
        QVariant explain, notes, rowIdent;     ///< null as stored
    };
    QMap<Key, Row> rows;

    /// Requested and approved totals (CFB_BUDEXT), as the entry form's grand total.
    Currency askTotal() const;
    Currency moneyTotal() const;
};

/// "Now" in place of a version number: what is stored at present.
constexpr int CurrentBudget = -1;

/// What was stored after \a version (the rows the next version replaced, or the stored rows
/// when it is the newest); CurrentBudget reads what is stored now. A version older than the
/// oldest kept one reads the rows that one replaced.
BudgetContent budgetContentAfter(Connection &connection, int inc, int year, const QString &organiseId, int version);
/// The rows \a version replaced (what was stored just before it).
BudgetContent budgetContentBefore(Connection &connection, int inc, int year, const QString &organiseId, int version);

/// One cell that differs between two states.
struct BudgetDifference
{
    BudgetContent::Key key;
    QString column;     ///< AskMoney, MoneyData, OtherBudget, OutMoney, Explain, Notes, RowIdent
    bool amount = false;
    QVariant oldValue;  ///< Currency for amounts (0 where the row is missing), else text or null
    QVariant newValue;
};

/// The cells in which \a newer differs from \a older, in key order, then column order.
QList<BudgetDifference> budgetDifferences(const BudgetContent &older, const BudgetContent &newer);

/// Removes the versions of unit \a inc saved before \a before (UTC), for every organisation
/// and year; each budget whose history lost versions gets a version of kind Removal that
/// says how many went and by whom. One transaction on \a connection, the budgets' locks
/// taken in order. Returns the number of versions removed. The caller checks the right.
int removeBudgetHistory(Connection &connection, int inc, const QDateTime &before, const QString &operatorCode);
