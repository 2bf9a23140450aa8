#pragma once

#include "platform/data/Currency.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;

/// What a roll-over is asked to do: copy the budgets of \a fromYear into \a toYear.
struct RollOverRequest
{
    int inc = 0;
    int fromYear = 0;
    int toYear = 0;
    QString scope = QStringLiteral("."); ///< "." the whole unit, else an organisation or a group's Id
    bool fromRequested = false;          ///< the new 申请数 from the old 申请数 (default: from 核定数)
    bool approvedToo = false;            ///< the new 核定数 equals the new 申请数 (default: empty)
    Currency uplift;                     ///< percent, for every item class without its own
    QMap<QString, Currency> classUplift; ///< top-level item Id ("301.") -> percent
    bool replace = false;                ///< replace target-year budgets instead of skipping them
};

/// Who asks: checked for every organisation the roll-over writes.
struct RollOverOperator
{
    QString code;
    bool editRight = false;  ///< "Edit" in the unit
    bool adminRight = false; ///< "Admin": needed to write approved amounts
    int editYear = 0;        ///< "Tarnwick.EditYear" read as an integer (0: none)
};

/// One organisation of the scope.
struct RollOverOrganisation
{
    QString id;
    QString name;
    bool hasTarget = false; ///< it already has a budget in the target year
    QString refusal;        ///< why the operator may not write it; empty: may

    QString label() const { return QStringLiteral("[%1] %2").arg(id, name); }
};

/// What a roll-over did (or, for a plan, would find).
struct RollOverSummary
{
    enum class Status { Done, Stopped, Refused, Failed };
    Status status = Status::Failed;
    QString error; ///< why it was refused or failed; nothing was written then
    QList<RollOverOrganisation> copied;
    QList<RollOverOrganisation> skipped; ///< had a target-year budget and were left alone
    QList<RollOverOrganisation> refused; ///< the operator may not write them
    qint64 rowsWritten = 0;
    Currency askBefore, moneyBefore; ///< the copied organisations' source-year totals
    Currency askAfter, moneyAfter;   ///< what they hold in the target year now

    /// The summary as lines for a person: counts, names, totals.
    QStringList lines(const RollOverRequest &request) const;
};

/// Copies a source year's budgets into a target year, for one organisation, a group's
/// organisations or the whole unit: the amount rows with their detail lines, their split by
/// funding source and the explanations, with an optional uplift. Everything runs in one
/// transaction of a connection of its own, with the budget save's lock for every organisation
/// written; a refusal, a failure or a stop writes nothing. Knows no window.
class BudgetRollOver
{
public:
    explicit BudgetRollOver(QString connectionString);

    /// Checks the request and the operator's rights as a whole: the "Edit" right, the edit
    /// year, the years, the classes of the overrides. Empty when it may go on; otherwise why not.
    QString requestRefusal(const RollOverRequest &request, const RollOverOperator &op, Connection &connection) const;

    /// The organisations of the scope that have a budget in the source year, with whether
    /// each has one in the target year and whether the operator may write it. Reads only.
    QList<RollOverOrganisation> organisations(const RollOverRequest &request, const RollOverOperator &op,
                                              Connection &connection) const;
    /// As above on a connection of its own; throws DataError when the database refuses.
    QList<RollOverOrganisation> organisations(const RollOverRequest &request, const RollOverOperator &op) const;

    /// Runs the roll-over.
    RollOverSummary run(const RollOverRequest &request, const RollOverOperator &op);

    /// Called after each organisation with the number done and the number to do.
    std::function<void(int done, int total)> onProgress;
    /// Asked between statements; true stops the roll-over, which then changes nothing.
    std::function<bool()> stopRequested;
    /// Called before every statement sent, BEGIN and COMMIT included: lets a test stop or
    /// kill the roll-over at any of its steps.
    std::function<void(const QString &statement)> beforeStatement;

private:
    QString m_connectionString;
};
