/*
 * Copies the budgets of one year into another for a unit or a whole subtree of units, in a single
 * transaction. run checks the request, lists the organisations, sorts each into refused, skipped
 * or copied, and commits at the end; a stop or a database error on the way rolls everything back.
 * OrganisationCopier does the copying, while recordBudgetHistory wraps each organisation's change
 * as one version. The summary collects lists and totals, and RollOverSummary::lines turns them
 * into text for the operator.
 */
#include "BudgetRollOver.h"

#include "OrganisationCopier_p.h"

#include "platform/data/SqlText.h"
#include "entry/BudgetAccess.h"
#include "entry/BudgetHistory.h"
#include "entry/BudgetWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"
#include "schema/TableStatistics.h"


#include <algorithm>

#include <memory>
#include <utility>

using namespace rollover;

namespace {

// The lines carry their values as literals, so parameter checking is off. The query comes back
// open and keeps a pointer to the connection, which must therefore outlive it.
std::unique_ptr<Query> read(Connection &connection, const QStringList &lines)
{
    auto query = std::make_unique<Query>();
    query->setConnection(&connection);
    query->setParamCheck(false);
    query->setSql(lines);
    query->open();
    return query;
}

// A top class is a budget item directly under the grand total, whose Id is ".". Percentages per
// class may be given for these only.
QStringList topClasses(Connection &connection, int inc)
{
    QStringList ids;
    auto q = read(connection, {QStringLiteral("SELECT Id FROM CFB_BUDITEM"),
                               QStringLiteral("WHERE Inc = %1 AND Parent = '.'").arg(inc)});
    for (q->first(); !q->eof(); q->next())
        ids << q->field(0).asString();
    return ids;
}

// The subselect refers to O.Id, so it works only inside a statement that names CFB_ORGANISE as O.
// The month condition is optional because the callers ask for it on CFB_BUDEXT and CFB_ORIEXT but
// not on CFB_BUDMAIN.
QString yearBudget(const QString &table, int inc, int year, bool withMonth)
{
    return QStringLiteral("SELECT 1 FROM %1 X WHERE X.Inc = %2 AND X.IsYear = %3%4 AND X.Org_Id = O.Id")
        .arg(table)
        .arg(inc)
        .arg(year)
        .arg(withMonth ? QStringLiteral(" AND X.IsMonth = 0") : QString());
}

// What the history shows with the version: where the budget came from and the uplift.
QString historyNote(const RollOverRequest &request)
{
    QString note = QStringLiteral("由 %1 年度结转").arg(request.fromYear);
    note += request.fromRequested ? QStringLiteral("，申请数取申请数") : QStringLiteral("，申请数取核定数");
    if (request.approvedToo)
        note += QStringLiteral("，核定数同申请数");
    // A general change of zero is left out, whereas every class entry is listed, even one of zero,
    // because it was given separately.
    if (!request.uplift.isZero())
        note += QStringLiteral("，增减 %1%").arg(request.uplift.toString());
    for (auto it = request.classUplift.begin(); it != request.classUplift.end(); ++it)
        note += QStringLiteral("，%1 %2%").arg(it.key(), it.value().toString());
    return note;
}

// A refusal follows its label after a colon. The separator carries the line break and the indent,
// so the caller indents only the first entry.
QString names(const QList<RollOverOrganisation> &list)
{
    QStringList out;
    for (const RollOverOrganisation &o : list)
        out << o.label() + (o.refusal.isEmpty() ? QString() : QStringLiteral("：") + o.refusal);
    return out.join(QStringLiteral("\n    "));
}

} // namespace

QStringList RollOverSummary::lines(const RollOverRequest &request) const
{
    QStringList out;
    out << QStringLiteral("%1 年度预算结转到 %2 年度").arg(request.fromYear).arg(request.toYear);
    if (status == Status::Stopped)
        out << QStringLiteral("已停止：没有结转任何预算。");
    if (status == Status::Refused || status == Status::Failed)
        out << error;
    // Lists and totals are printed for a finished run only; after any other outcome nothing was
    // copied that they could describe.
    if (status != Status::Done)
        return out;
    out << QStringLiteral("结转的预算单位：%1").arg(copied.size());
    if (!copied.isEmpty())
        out << QStringLiteral("    ") + names(copied);
    out << QStringLiteral("跳过的预算单位（%1 年度已有预算）：%2").arg(request.toYear).arg(skipped.size());
    if (!skipped.isEmpty())
        out << QStringLiteral("    ") + names(skipped);
    out << QStringLiteral("拒绝的预算单位：%1").arg(refused.size());
    if (!refused.isEmpty())
        out << QStringLiteral("    ") + names(refused);
    out << QStringLiteral("写入的行数：%1").arg(rowsWritten);
    out << QStringLiteral("申请数合计：%1 年度 %2，%3 年度 %4")
               .arg(request.fromYear).arg(askBefore.toDisplayString()).arg(request.toYear).arg(askAfter.toDisplayString());
    out << QStringLiteral("核定数合计：%1 年度 %2，%3 年度 %4")
               .arg(request.fromYear).arg(moneyBefore.toDisplayString()).arg(request.toYear).arg(moneyAfter.toDisplayString());
    return out;
}

// Only the string is kept. Each public call opens a connection of its own and drops it on return.
BudgetRollOver::BudgetRollOver(QString connectionString) : m_connectionString(std::move(connectionString)) {}

// Returns the first reason against the request, or an empty string when there is none. Rights and
// years come first since they need no query; the scope and the classes are then looked up.
// Refusals of single organisations are not decided here but in organisations().
QString BudgetRollOver::requestRefusal(const RollOverRequest &request, const RollOverOperator &op, Connection &connection) const
{
    if (!op.editRight)
        return QStringLiteral("操作员“%1”没有“编辑”权限，不能结转预算。").arg(op.code);
    if (request.fromYear < 1000 || request.fromYear > 9999 || request.toYear < 1000 || request.toYear > 9999)
        return QStringLiteral("年度必须是四位数。");
    if (request.fromYear == request.toYear)
        return QStringLiteral("源年度与目标年度相同（%1），没有可结转的。").arg(request.toYear);
    if (const QString year = BudgetAccess::yearRefusal(op.editYear, request.toYear); !year.isEmpty())
        return year;
    // Writing the approved amounts takes the approval right on top of the edit right checked
    // first.
    if (request.approvedToo && !op.adminRight)
        return QStringLiteral("操作员“%1”没有“核定”权限，不能写入核定数（去掉“核定数同申请数”）。").arg(op.code);
    // The scope "." means all organisations and needs no lookup. Any other must exist as an exact
    // Id here, although organisations() later uses it as a prefix.
    if (request.scope != u".") {
        auto q = read(connection, {QStringLiteral("SELECT Id FROM CFB_ORGANISE"),
                                   QStringLiteral("WHERE Inc = %1 AND Id = %2").arg(request.inc).arg(sqlQuoted(request.scope))});
        if (q->eof())
            return QStringLiteral("没有编号为 %1 的预算单位。").arg(request.scope);
    }
    // A percentage for a code that is not a top class refuses the whole request, so that a
    // mistyped code is reported instead of passing unnoticed.
    const QStringList classes = topClasses(connection, request.inc);
    for (auto it = request.classUplift.begin(); it != request.classUplift.end(); ++it)
        if (!classes.contains(it.key()))
            return QStringLiteral("没有编码为 %1 的一级预算科目。").arg(it.key());
    return QString();
}

// Lists the organisations in scope that have a budget in the source year, each with its refusal,
// if any, and whether the target year already holds something. Refused ones stay in the list so
// that the summary can name them.
QList<RollOverOrganisation> BudgetRollOver::organisations(const RollOverRequest &request, const RollOverOperator &op,
                                                          Connection &connection) const
{
    int departments = 0;
    {
        auto q = read(connection, {QStringLiteral("SELECT COUNT(*) FROM CFB_DEPT WHERE Inc = %1").arg(request.inc)});
        departments = q->eof() ? 0 : int(q->field(0).asInteger());
    }
    const int inc = request.inc;
    QStringList lines{
        QStringLiteral("SELECT O.Id, O.Name, D.Id AS Dept, D.Operators,"),
        QStringLiteral("CASE WHEN EXISTS (%1) OR EXISTS (%2) OR EXISTS (%3) THEN 1 ELSE 0 END AS HasTarget")
            .arg(yearBudget(QStringLiteral("CFB_BUDEXT"), inc, request.toYear, true),
                 yearBudget(QStringLiteral("CFB_BUDMAIN"), inc, request.toYear, false),
                 yearBudget(QStringLiteral("CFB_ORIEXT"), inc, request.toYear, true)),
        QStringLiteral("FROM CFB_ORGANISE O"),
        QStringLiteral("LEFT JOIN CFB_DEPT D ON D.Inc = O.Inc AND D.Id = O.Dept_Id"),
        QStringLiteral("WHERE O.Inc = %1").arg(inc),
        QStringLiteral("AND (EXISTS (%1) OR EXISTS (%2))")
            .arg(yearBudget(QStringLiteral("CFB_BUDEXT"), inc, request.fromYear, true),
                 yearBudget(QStringLiteral("CFB_BUDMAIN"), inc, request.fromYear, false))};
    // Matching by prefix takes in the organisations below the chosen one as well: the scope "201."
    // also selects "201.06.".
    if (request.scope != u".")
        lines << QStringLiteral("AND ") + sqlPrefixMatch(QStringLiteral("O.Id"), request.scope, connection.driver());
    auto q = read(connection, lines);
    QList<RollOverOrganisation> list;
    for (q->first(); !q->eof(); q->next()) {
        RollOverOrganisation o;
        o.id = q->field(0).asString();
        o.name = q->field(1).asString();
        // D.Id is null when the left join found no department. That case becomes nullopt, which
        // keeps it apart from a department that exists but names no operators.
        const std::optional<QString> operators =
            q->field(2).isNull() ? std::nullopt : std::optional<QString>(q->field(3).asString());
        o.hasTarget = q->field(4).asInteger() != 0;
        if (!BudgetAccess::departmentAdmits(departments, operators, op.code))
            o.refusal = BudgetAccess::departmentRefusal(op.code);
        list << o;
    }
    // Code-point order of the ids, whatever the database's collation: the order locks are
    // taken in, and the order a person reads the summary in.
    std::sort(list.begin(), list.end(), [](const RollOverOrganisation &a, const RollOverOrganisation &b) { return a.id < b.id; });
    return list;
}

// Shows what a run would meet, without a transaction or locks. Another user's save can change the
// answer afterwards, so run does not take this list over but reads its own.
QList<RollOverOrganisation> BudgetRollOver::organisations(const RollOverRequest &request, const RollOverOperator &op) const
{
    auto connection = Connection::open(m_connectionString);
    return organisations(request, op, *connection);
}

// Works in two steps: opening the connection and checking the request happen before any
// transaction, so a refusal there returns at once. From BEGIN on, the organisations share one
// transaction, and a problem with one undoes the copies of all.
RollOverSummary BudgetRollOver::run(const RollOverRequest &request, const RollOverOperator &op)
{
    RollOverSummary summary;
    std::unique_ptr<Connection> connection;
    try {
        connection = Connection::open(m_connectionString);
        summary.error = requestRefusal(request, op, *connection);
    } catch (const DataError &error) {
        summary.error = QStringLiteral("预算结转失败：") + refusalText(error);
        return summary;
    }
    if (!summary.error.isEmpty()) {
        summary.status = RollOverSummary::Status::Refused;
        return summary;
    }

    // Only announces the statement text to the observer; executing it is a separate step after
    // each call.
    const auto send = [this](const QString &statement) {
        if (beforeStatement)
            beforeStatement(statement);
    };
    try {
        if (stopRequested && stopRequested())
            throw Stopped{};
        send(QStringLiteral("BEGIN"));
        connection->beginTransaction();
        QList<RollOverOrganisation> list = organisations(request, op, *connection);
        if (connection->driver() == Connection::Driver::PostgreSQL) {
            // The save's lock of every organisation written, in id order; then read again
            // which of them have a target-year budget, now that no save can come between.
            for (const RollOverOrganisation &o : list) {
                // Nothing is written for a refused organisation, so it needs no lock.
                if (!o.refusal.isEmpty())
                    continue;
                // Taking the locks in one fixed order keeps two roll-overs over the same
                // organisations from each waiting for a lock the other holds.
                const QString lock = BudgetWriter::lockStatement(request.inc, request.toYear, o.id);
                send(lock);
                connection->execute(lock);
            }
            list = organisations(request, op, *connection);
        }

        // The classes are read again here, inside the transaction, so the copier works with the
        // state it writes against. It shares the stop callback and can thus be interrupted within
        // an organisation as well.
        OrganisationCopier copier(*connection, request, topClasses(*connection, request.inc));
        copier.beforeStatement = beforeStatement;
        copier.stopRequested = stopRequested;
        int done = 0;
        for (const RollOverOrganisation &o : list) {
            // The order of the tests matters: a refused organisation counts as refused even if it
            // also has a target-year budget. With replace set, an existing budget no longer leads
            // to skipping.
            if (!o.refusal.isEmpty()) {
                summary.refused << o;
            } else if (o.hasTarget && !request.replace) {
                summary.skipped << o;
            } else {
                // One version of the organisation's history: what it held in the target year
                // (if replaced) and what the roll-over wrote.
                CopyTotals t;
                // The callback fills t by reference and the totals are added right after the call,
                // so it must have run by the time recordBudgetHistory returns.
                recordBudgetHistory(
                    *connection,
                    {request.inc, request.toYear, o.id, op.code, BudgetHistoryKind::RollOver, 0, historyNote(request)},
                    [&] {
                        // The old target-year budget goes first, so that the copy does not meet
                        // rows of the budget it replaces.
                        if (o.hasTarget)
                            copier.removeTarget(o.id);
                        t = copier.copy(o);
                    },
                    beforeStatement);
                summary.rowsWritten += t.rows;
                summary.askBefore += t.askBefore;
                summary.moneyBefore += t.moneyBefore;
                summary.askAfter += t.askAfter;
                summary.moneyAfter += t.moneyAfter;
                summary.copied << o;
            }
            // Refused and skipped organisations count as well, so with 5 in the list the progress
            // ends at 5 of 5 even if only 2 were copied.
            if (onProgress)
                onProgress(++done, int(list.size()));
        }
        // The last point at which a stop still undoes everything; after the commit the copies
        // stand.
        if (stopRequested && stopRequested())
            throw Stopped{};
        send(QStringLiteral("COMMIT"));
        connection->commit();
        // Set before the statistics are refreshed, and that step has its own try block: an error
        // there would otherwise reach the outer handler and report a committed roll-over as
        // failed.
        summary.status = RollOverSummary::Status::Done;
        try {
            noteWrite(*connection, summary.rowsWritten);
        } catch (const DataError &) {
            // The year is copied; without fresh statistics its plans are slower, not wrong.
        }
        return summary;
    } catch (const Stopped &) {
        // The lists and totals gathered so far describe copies that are about to be rolled back,
        // so the summary starts afresh. The two handlers below do the same.
        summary = RollOverSummary();
        summary.status = RollOverSummary::Status::Stopped;
    } catch (const RangeRefusal &refusal) {
        summary = RollOverSummary();
        // A RangeRefusal brings its own finished message and counts as a refusal, not as a
        // database failure.
        summary.status = RollOverSummary::Status::Refused;
        summary.error = refusal.message;
    } catch (const DataError &error) {
        summary = RollOverSummary();
        summary.status = RollOverSummary::Status::Failed;
        summary.error = QStringLiteral("预算结转失败，没有结转任何预算：") + refusalText(error);
    }
    try {
        // All three handlers above lead here, and one rollback removes the copies of every
        // organisation handled so far. The summary already tells the outcome, so an error at this
        // point does not change it.
        connection->rollback();
    } catch (const DataError &) {
        // The connection is gone; the database drops the transaction itself.
    }
    return summary;
}
