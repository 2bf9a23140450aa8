#pragma once

// The copy of one organisation's budget inside the roll-over's transaction (internal).

#include "BudgetRollOver.h"

#include <QString>
#include <QStringList>

#include <functional>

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

/// Copies organisations one by one on the roll-over's connection. Rows whose amounts stay as
/// they are (no uplift for their class, no split to rescale) are copied by INSERT ... SELECT;
/// the others are read, computed on Currency and written in multi-row INSERTs.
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

private:
    int execute(const QString &statement);
    void checkStop();
    Currency percentFor(const QString &itemId) const;
    CopyTotals copyComputed(const RollOverOrganisation &organisation);
    QString head(const QString &table, const QString &organiseId, int year, bool withMonth) const;

    Connection &m_connection;
    const RollOverRequest &m_request;
    QStringList m_topClasses;
    QString m_plainRows;    ///< condition on Item_Id for the rows copied as they are; empty: all
    QString m_computedRows; ///< condition for the rows computed; empty: all
    bool m_anyPlain = true;
    bool m_anyComputed = false;
};

} // namespace rollover
