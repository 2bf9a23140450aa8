#pragma once

// The copy of one organisation's budget inside the roll-over's transaction (internal).

#include "BudgetRollOver.h"

#include <QString>
#include <QStringList>

#include <QVariant>

#include <functional>
#include <vector>

class Connection;

namespace rollover {

/// An amount that would leave Currency's range: the roll-over is refused, naming the row.
struct RangeRefusal
{
    QString message;
};

/// The roll-over was stopped: it is rolled back.
struct Stopped
{
};

/// What one organisation's copy wrote.
struct CopyTotals
{
    qint64 rows = 0;
    Currency askBefore, moneyBefore, askAfter, moneyAfter;
};

/// A computed row of the source year, and its new amounts.
struct SourceLine
{
    QString pro, item;
    qint64 num = 0;
    Currency ask, money;
    QVariant explain, notes, rowIdent;
    Currency newAsk, newMoney;
};

struct SourceSplit
{
    QString pro, item, origin;
    qint64 num = 0;
    Currency money;
    QVariant rowIdent;
    Currency newMoney;
};

struct ComputedSource
{
    std::vector<SourceLine> lines;
    std::vector<SourceSplit> splits;
};

/// Copies organisations one by one on the roll-over's connection. Rows whose amounts stay as
/// they are (no uplift for their class, no split to rescale) are copied by INSERT ... SELECT.
/// On SQLite the others are too, their new amounts computed inside the statement by the
/// connection's exact tw_scale and tw_share (OrganisationCopierInSql.cpp). Elsewhere the program reads the
/// amounts, computes them on Currency and stages the new ones by key in temporary tables,
/// which one INSERT ... SELECT per table joins to the source rows (rows with a repeated key
/// are written whole in multi-row INSERTs instead).
class OrganisationCopier
{
public:
    /// \a topClasses: the Ids of the unit's top-level item classes.
    OrganisationCopier(Connection &connection, const RollOverRequest &request, const QStringList &topClasses);

    std::function<void(const QString &statement)> beforeStatement;
    std::function<bool()> stopRequested;

    /// Deletes the organisation's budget of the target year (for a replace).
    qint64 removeTarget(const QString &organiseId);
    CopyTotals copy(const RollOverOrganisation &organisation);
    /// Drops what the copies staged; called before the commit.
    void finish();

private:
    int execute(const QString &statement);
    void checkStop();
    Currency percentFor(const QString &itemId) const;
    struct Sums
    {
        Currency ask, money, extra;
    };
    /// SUM(AskMoney), SUM(MoneyData) and the sum of \a extra (an expression; empty: none).
    Sums sums(const QString &from, const QString &extra = QString());
    CopyTotals copyComputed(const RollOverOrganisation &organisation);
    CopyTotals copyComputedInSql(const RollOverOrganisation &organisation);
    QString upliftSql(const QString &amount) const;
    QString splitsSql(const RollOverOrganisation &organisation) const;
    void readSource(const RollOverOrganisation &organisation, bool withTexts, ComputedSource &source);
    CopyTotals compute(const RollOverOrganisation &organisation, ComputedSource &source, bool *uniqueKeys);
    qint64 writeStaged(const RollOverOrganisation &organisation, const ComputedSource &source);
    qint64 writeRows(const RollOverOrganisation &organisation, const ComputedSource &source);
    QString head(const QString &table, const QString &organiseId, int year, bool withMonth) const;

    Connection &m_connection;
    const RollOverRequest &m_request;
    QStringList m_topClasses;
    QString m_plainRows;    ///< condition on Item_Id for the rows copied as they are; empty: all
    QString m_computedRows; ///< condition for the rows computed; empty: all
    bool m_anyPlain = true;
    bool m_anyComputed = false;
    bool m_staging = false; ///< the staging tables exist in this transaction
};

} // namespace rollover
