/*
 * Keeps numbered versions of an organisation's yearly budget, and reads, compares and prunes them.
 * recordBudgetHistory copies the live rows into CFB_BUDHISTROW before it runs the caller's write,
 * so a version holds the state before its action; the state after it is in the next version's rows
 * or, for the latest, in the live tables. Both sources pass through addRows into a BudgetContent,
 * which budgetDifferences compares key by key. recordBudgetHistory opens no transaction itself:
 * header, rows and write stand or fall together only inside the caller's.
 */
#include "BudgetHistory.h"

#include "BudgetWriter.h"

#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"


#include <algorithm>
#include <memory>
#include <tuple>

namespace {

using Hook = std::function<void(const QString &)>;

QString where(int inc, int year, const QString &org)
{
    return QStringLiteral("WHERE Inc = %1 AND IsYear = %2 AND Org_Id = %3").arg(inc).arg(year).arg(sqlQuoted(org));
}

// A statement on the caller's connection; texts that users or the clock wrote go as parameters.
std::unique_ptr<Query> statement(Connection &connection, const QStringList &lines, const QVariantMap &params = {})
{
    auto query = std::make_unique<Query>();
    query->setConnection(&connection);
    query->setSql(lines);
    for (auto it = params.begin(); it != params.end(); ++it)
        query->setParam(it.key(), it.value());
    return query;
}

// Returns the query already open, so a caller that expects one row can read its fields at once.
// The hook sees the text before it runs.
std::unique_ptr<Query> select(Connection &connection, const QStringList &lines, const Hook &hook = {})
{
    auto query = statement(connection, lines);
    if (hook)
        hook(query->sqlText());
    query->open();
    return query;
}

void exec(Connection &connection, const QStringList &lines, const QVariantMap &params, const Hook &hook)
{
    auto query = statement(connection, lines, params);
    if (hook)
        hook(query->sqlText());
    query->execSql();
}

// Sums all months of the year. An aggregate without GROUP BY returns one row even when the
// organisation has no budget rows, so there is a row to read here.
std::pair<Currency, Currency> totals(Connection &connection, const BudgetHistoryAction &a, const Hook &hook)
{
    auto q = select(connection,
                    {QStringLiteral("SELECT SUM(AskMoney) AS AskMoney, SUM(MoneyData) AS MoneyData FROM CFB_BUDEXT"),
                     where(a.inc, a.year, a.organiseId)},
                    hook);
    return {q->field(0).asCurrency(), q->field(1).asCurrency()};
}

QString versionKey(int inc, int year, const QString &org, int version)
{
    return where(inc, year, org) + QStringLiteral(" AND Version = %1").arg(version);
}

// The order must match what liveRows selects: its head supplies the first four columns, its lists
// the thirteen from Tab on. INSERT ... SELECT pairs them by position, so a column added here needs
// a place in each of the three lists.
constexpr const char *historyColumns = "(Inc, IsYear, Org_Id, Version, Tab, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, "
                                       "OtherBudget, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent)";

// The organisation's rows of the year in the three tables as one result, in the columns of
// CFB_BUDHISTROW (less the version): what is kept, and what "now" reads.
QList<QStringList> liveRows(int inc, int year, const QString &org, const QString &head)
{
    // Each list has the same thirteen columns, with NULL where that table gives no value, and
    // starts with the number that becomes Tab. The caller's head decides the use: a bare "SELECT "
    // for reading, or one that puts the key and version in front for copying.
    const QString w = where(inc, year, org);
    return {
        {head + QStringLiteral("1, NULL, NULL, Pro_Id, NULL, NULL, OtherBudget, NULL, NULL, OutMoney, Explain, NULL, NULL"),
         QStringLiteral("FROM CFB_BUDMAIN"), w},
        {head + QStringLiteral("2, IsMonth, Num, Pro_Id, Item_Id, NULL, NULL, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent"),
         QStringLiteral("FROM CFB_BUDEXT"), w},
        {head + QStringLiteral("3, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, NULL, NULL, MoneyData, OutMoney, NULL, NULL, RowIdent"),
         QStringLiteral("FROM CFB_ORIEXT"), w},
    };
}

// Texts in this one form, such as 2024-05-01T00:00:00.000Z, sort in the order of their times,
// which lets removeBudgetHistory compare SavedAt with a cutoff text. A local time written
// unconverted would break that order.
QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Keeps a null apart from an empty text, a distinction budgetDifferences reports.
QVariant text(const Field &field)
{
    return field.isNull() ? QVariant() : QVariant(field.asString());
}

// Reads by position, so keptRows and liveRows must both deliver the columns in the order listed
// below.
void addRows(BudgetContent &content, Query &q)
{
    // Tab, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, OtherBudget, AskMoney, MoneyData, OutMoney,
    // Explain, Notes, RowIdent. Rows with one key (which the tables do not forbid) add up.
    for (q.first(); !q.eof(); q.next()) {
        BudgetContent::Key key;
        key.table = int(q.field(0).asInteger());
        key.isMonth = int(q.field(1).asInteger());
        key.num = int(q.field(2).asInteger());
        key.projectId = q.field(3).asString();
        key.itemId = q.field(4).asString();
        key.originId = q.field(5).asString();
        // Has to be asked before the next line, because operator[] inserts a missing key.
        const bool seen = content.rows.contains(key);
        BudgetContent::Row &row = content.rows[key];
        row.otherBudget += q.field(6).asCurrency();
        row.ask += q.field(7).asCurrency();
        row.money += q.field(8).asCurrency();
        row.out += q.field(9).asCurrency();
        // Amounts can be added but texts cannot: of several rows with one key, the first one read
        // gives the texts.
        if (!seen) {
            row.explain = text(q.field(10));
            row.notes = text(q.field(11));
            row.rowIdent = text(q.field(12));
        }
    }
}

// Reads the query's current row without moving it; the caller makes sure there is one.
BudgetVersion versionOf(Query &q)
{
    BudgetVersion v;
    v.version = int(q.fieldByName(QStringLiteral("Version")).asInteger());
    v.operatorCode = q.fieldByName(QStringLiteral("Operator")).asString();
    // The counterpart of utcText: the format must stay the same in both, or stored times no longer
    // parse and savedAt becomes invalid.
    v.savedAt = QDateTime::fromString(q.fieldByName(QStringLiteral("SavedAt")).asString(), Qt::ISODateWithMs);
    v.savedAt = v.savedAt.toUTC();
    v.kind = BudgetHistoryKind(q.fieldByName(QStringLiteral("Kind")).asInteger());
    v.fromVersion = int(q.fieldByName(QStringLiteral("FromVersion")).asInteger());
    v.askBefore = q.fieldByName(QStringLiteral("AskBefore")).asCurrency();
    v.moneyBefore = q.fieldByName(QStringLiteral("MoneyBefore")).asCurrency();
    v.askAfter = q.fieldByName(QStringLiteral("AskAfter")).asCurrency();
    v.moneyAfter = q.fieldByName(QStringLiteral("MoneyAfter")).asCurrency();
    v.note = q.fieldByName(QStringLiteral("Note")).asString();
    return v;
}

// Ends before FROM so that each caller adds its own conditions. versionOf fetches these columns by
// name, so a field added there must be selected here too.
const QString versionColumns = QStringLiteral(
    "SELECT Version, Operator, SavedAt, Kind, FromVersion, AskBefore, MoneyBefore, AskAfter, MoneyAfter, Note");

// A version without kept rows gives an empty content: the organisation had no budget before that
// action.
BudgetContent keptRows(Connection &connection, int inc, int year, const QString &org, int version)
{
    BudgetContent content;
    auto q = select(connection, {QStringLiteral("SELECT Tab, IsMonth, Num, Pro_Id, Item_Id, Ori_Id, OtherBudget, AskMoney,"),
                                 QStringLiteral("MoneyData, OutMoney, Explain, Notes, RowIdent FROM CFB_BUDHISTROW"),
                                 versionKey(inc, year, org, version)});
    addRows(content, *q);
    return content;
}

} // namespace

QString budgetHistoryKindName(BudgetHistoryKind kind)
{
    switch (kind) {
    case BudgetHistoryKind::Save:
        return QStringLiteral("保存");
    case BudgetHistoryKind::Import:
        return QStringLiteral("导入");
    case BudgetHistoryKind::RollOver:
        return QStringLiteral("结转");
    case BudgetHistoryKind::Restore:
        return QStringLiteral("恢复");
    case BudgetHistoryKind::Removal:
        return QStringLiteral("清理");
    }
    // Reached when the number is none of the kinds, which can happen because versionOf casts
    // whatever integer the table holds.
    return QString();
}

// The order is the point: number, totals, header and old rows are taken first, then the write
// runs, then the totals are taken again. Copying the rows after the write would keep the new state
// in place of the old one.
int recordBudgetHistory(Connection &tx, const BudgetHistoryAction &a, const std::function<void()> &write, const Hook &hook)
{
    const QString w = where(a.inc, a.year, a.organiseId);
    // The first version is 1, as COALESCE turns the missing maximum into 0; after 4 comes 5. The
    // number is read and not reserved, so writers of one budget must be kept apart by the caller's
    // lock, or two could choose the same one.
    const int version = int(select(tx, {QStringLiteral("SELECT COALESCE(MAX(Version), 0) FROM CFB_BUDHIST"), w}, hook)
                                ->field(0).asInteger()) + 1;
    const auto [askBefore, moneyBefore] = totals(tx, a, hook);
    const QString key = versionKey(a.inc, a.year, a.organiseId, version);
    // %7 and %8 appear twice: the totals after the action start out equal to those before it, and
    // the header is complete even if the write changes neither. A null operator is passed as an
    // empty text, an empty note as null.
    exec(tx,
         {QStringLiteral("INSERT INTO CFB_BUDHIST (Inc, IsYear, Org_Id, Version, Operator, SavedAt, Kind, FromVersion,"),
          QStringLiteral("AskBefore, MoneyBefore, AskAfter, MoneyAfter, Note)"),
          QStringLiteral("VALUES (%1, %2, %3, %4, :Operator, :SavedAt, %5, %6, %7, %8, %7, %8, :Note)")
              .arg(a.inc).arg(a.year).arg(sqlQuoted(a.organiseId)).arg(version).arg(int(a.kind))
              .arg(a.fromVersion > 0 ? QString::number(a.fromVersion) : QStringLiteral("NULL"))
              .arg(tx.literal(askBefore), tx.literal(moneyBefore))},
         {{QStringLiteral("Operator"), a.operatorCode.isNull() ? QStringLiteral("") : a.operatorCode},
          {QStringLiteral("SavedAt"), utcText(QDateTime::currentDateTimeUtc())},
          {QStringLiteral("Note"), a.note.isEmpty() ? QVariant() : QVariant(a.note)}},
         hook);
    // The rows go over inside the database: nothing of them passes through the program.
    const QString head = QStringLiteral("SELECT Inc, IsYear, Org_Id, %1, ").arg(version);
    // The version goes in as a constant column: for version 5 each copied row starts with Inc,
    // IsYear, Org_Id, 5.
    for (const QStringList &rows : liveRows(a.inc, a.year, a.organiseId, head))
        exec(tx, QStringList{QStringLiteral("INSERT INTO CFB_BUDHISTROW ") + QLatin1String(historyColumns)} + rows, {}, hook);

    // An empty function is allowed and records a state without changing it, as removeBudgetHistory
    // does. An exception from the write is not caught here, so the header and rows already
    // inserted go only with the caller's rollback.
    if (write)
        write();

    // The header is touched only when a total moved: 100 asked becoming 120 updates it, while
    // moving 20 from one item to another leaves it as inserted. The rows still show such a shift.
    const auto [askAfter, moneyAfter] = totals(tx, a, hook);
    if (askAfter != askBefore || moneyAfter != moneyBefore)
        exec(tx,
             {QStringLiteral("UPDATE CFB_BUDHIST SET AskAfter = %1, MoneyAfter = %2").arg(tx.literal(askAfter), tx.literal(moneyAfter)),
              key},
             {}, hook);
    return version;
}

QList<BudgetVersion> budgetVersions(Connection &connection, int inc, int year, const QString &organiseId)
{
    QList<BudgetVersion> list;
    auto q = select(connection, {versionColumns, QStringLiteral("FROM CFB_BUDHIST"), where(inc, year, organiseId),
                                 QStringLiteral("ORDER BY Version DESC")});
    list.reserve(q->recordCount());
    for (q->first(); !q->eof(); q->next())
        list.append(versionOf(*q));
    return list;
}

std::optional<BudgetVersion> latestBudgetVersion(Connection &connection, int inc, int year, const QString &organiseId)
{
    auto q = select(connection, {versionColumns, QStringLiteral("FROM CFB_BUDHIST"), where(inc, year, organiseId),
                                 QStringLiteral("AND Version = (SELECT MAX(Version) FROM CFB_BUDHIST"),
                                 where(inc, year, organiseId) + QLatin1Char(')')});
    // Without any version MAX is null, the comparison matches no row, and the result is empty.
    if (q->eof())
        return std::nullopt;
    return versionOf(*q);
}

// The order in which differences are listed: by table, then project, item and line number, so that
// the lines of one project and item stand together. Every field that addRows fills in the key
// takes part; leaving one out would merge rows that differ only in it.
bool BudgetContent::Key::operator<(const Key &o) const
{
    return std::tie(table, projectId, itemId, num, originId, isMonth)
           < std::tie(o.table, o.projectId, o.itemId, o.num, o.originId, o.isMonth);
}

Currency BudgetContent::askTotal() const
{
    Currency sum;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.key().table == Ext)
            sum += it->ask;
    return sum;
}

Currency BudgetContent::moneyTotal() const
{
    Currency sum;
    // The table check matters here because split rows carry MoneyData too: 100 split into 60 and
    // 40 would otherwise count as 200.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.key().table == Ext)
            sum += it->money;
    return sum;
}

// What an action left behind is not stored with it but found in the next version, which copied the
// rows before its own write. CurrentBudget skips the search and reads the live tables.
BudgetContent budgetContentAfter(Connection &connection, int inc, int year, const QString &organiseId, int version)
{
    if (version != CurrentBudget) {
        // Takes the smallest greater number instead of version + 1, because removal can leave
        // gaps: after 3, with 4 gone, the rows of 5 are read.
        auto next = select(connection, {QStringLiteral("SELECT MIN(Version) FROM CFB_BUDHIST"), where(inc, year, organiseId),
                                        QStringLiteral("AND Version > %1").arg(version)});
        // MIN over no rows still returns one row, holding null. Then the version is the latest,
        // and the live tables below hold its result.
        if (!next->field(0).isNull())
            return keptRows(connection, inc, year, organiseId, int(next->field(0).asInteger()));
    }
    BudgetContent content;
    for (const QStringList &lines : liveRows(inc, year, organiseId, QStringLiteral("SELECT "))) {
        auto q = select(connection, lines);
        addRows(content, *q);
    }
    return content;
}

BudgetContent budgetContentBefore(Connection &connection, int inc, int year, const QString &organiseId, int version)
{
    return keptRows(connection, inc, year, organiseId, version);
}

QList<BudgetDifference> budgetDifferences(const BudgetContent &older, const BudgetContent &newer)
{
    QList<BudgetDifference> out;
    // Starts with all keys of the older content and adds those found only in the newer one, so
    // each key is visited once, whether its row stayed, came or went.
    QList<BudgetContent::Key> keys = older.rows.keys();
    for (auto it = newer.rows.keyBegin(); it != newer.rows.keyEnd(); ++it)
        if (!older.rows.contains(*it))
            keys.append(*it);
    std::sort(keys.begin(), keys.end());

    for (const BudgetContent::Key &key : keys) {
        const auto o = older.rows.constFind(key);
        const auto n = newer.rows.constFind(key);
        const bool both = o != older.rows.constEnd() && n != newer.rows.constEnd();
        // A row missing on one side is compared with this default row, so a new row with 50 asked
        // is reported as 0 to 50. A new row with zero amounts and null texts gives no difference.
        const BudgetContent::Row none;
        const BudgetContent::Row &a = o != older.rows.constEnd() ? *o : none;
        const BudgetContent::Row &b = n != newer.rows.constEnd() ? *n : none;
        const auto amount = [&](const char *column, Currency BudgetContent::Row::*field) {
            if (a.*field != b.*field)
                out.append({key, QString::fromLatin1(column), true, QVariant::fromValue(a.*field), QVariant::fromValue(b.*field)});
        };
        const auto textual = [&](const char *column, QVariant BudgetContent::Row::*field) {
            const QVariant &x = a.*field, &y = b.*field;
            // The null test comes first because toString gives an empty text for a null as well,
            // which would hide a change from null to empty.
            if (x.isNull() != y.isNull() || x.toString() != y.toString())
                out.append({key, QString::fromLatin1(column), false, x, y});
        };
        // Compares only the columns that liveRows fills for the table; the others are NULL there
        // on both sides.
        switch (key.table) {
        case BudgetContent::Main:
            amount("OtherBudget", &BudgetContent::Row::otherBudget);
            amount("OutMoney", &BudgetContent::Row::out);
            textual("Explain", &BudgetContent::Row::explain);
            break;
        case BudgetContent::Ext:
            amount("AskMoney", &BudgetContent::Row::ask);
            amount("MoneyData", &BudgetContent::Row::money);
            amount("OutMoney", &BudgetContent::Row::out);
            textual("Explain", &BudgetContent::Row::explain);
            textual("Notes", &BudgetContent::Row::notes);
            break;
        default:
            amount("MoneyData", &BudgetContent::Row::money);
            amount("OutMoney", &BudgetContent::Row::out);
            break;
        }
        // A row's identity text follows from its key; it is a difference only when a row
        // that stays changed it.
        if (both && key.table != BudgetContent::Main)
            textual("RowIdent", &BudgetContent::Row::rowIdent);
    }
    return out;
}

// Works through all budgets in one transaction, so a failure at any of them leaves the whole
// history as it was. The result counts the versions deleted, not the removal records added.
int removeBudgetHistory(Connection &connection, int inc, const QDateTime &before, const QString &operatorCode)
{
    const QString cutoff = utcText(before);
    struct Budget
    {
        int year;
        QString org;
        int count;
    };
    QList<Budget> budgets;
    int removed = 0;
    connection.beginTransaction();
    try {
        {
            auto q = statement(connection, {QStringLiteral("SELECT IsYear, Org_Id, COUNT(*) FROM CFB_BUDHIST"),
                                            QStringLiteral("WHERE Inc = %1 AND SavedAt < :Cutoff").arg(inc),
                                            QStringLiteral("GROUP BY IsYear, Org_Id ORDER BY IsYear, Org_Id")},
                               {{QStringLiteral("Cutoff"), cutoff}});
            q->open();
            for (q->first(); !q->eof(); q->next())
                budgets.append({int(q->field(0).asInteger()), q->field(1).asString(), int(q->field(2).asInteger())});
        }
        for (const Budget &b : budgets) {
            // On PostgreSQL the budget is locked before its versions are listed and
            // recordBudgetHistory picks a number; the lock statement is the one BudgetWriter
            // supplies.
            if (connection.driver() == Connection::Driver::PostgreSQL)
                connection.execute(BudgetWriter::lockStatement(inc, b.year, b.org));
            // Counted again under the lock: a save meanwhile adds only newer versions.
            BudgetHistoryAction action{inc, b.year, b.org, operatorCode, BudgetHistoryKind::Removal, 0, QString()};
            // The order gives the note its range, since the first and last entries are used as the
            // lowest and highest version.
            auto ids = statement(connection, {QStringLiteral("SELECT Version FROM CFB_BUDHIST"), where(inc, b.year, b.org),
                                              QStringLiteral("AND SavedAt < :Cutoff ORDER BY Version")},
                                 {{QStringLiteral("Cutoff"), cutoff}});
            ids->open();
            QStringList versions;
            for (ids->first(); !ids->eof(); ids->next())
                versions << ids->field(0).asString();
            // The versions counted earlier may be gone by now, for example through another
            // removal; then nothing is recorded for this budget.
            if (versions.isEmpty())
                continue;
            // Versions 1, 2 and 4 are noted as 3 versions, from 1 to 4; the range may contain
            // gaps.
            action.note = QStringLiteral("删除了 %1 之前保存的 %2 个版本（第 %3 至 %4 版）")
                              .arg(before.toUTC().toString(QStringLiteral("yyyy-MM-dd")))
                              .arg(versions.size())
                              .arg(versions.first(), versions.last());
            // Recorded before the deletion, while the old versions still set the maximum: with 1
            // to 4 present the record becomes 5, and the numbers deleted are not given out again.
            // Its copy of the live rows also serves as the state after the version before it.
            recordBudgetHistory(connection, action, {});
            // The list was fixed before the removal was recorded, so the new record is not deleted
            // with the others, even if the cutoff lies in the future.
            const QString in = QStringLiteral("AND Version IN (%1)").arg(versions.join(QStringLiteral(", ")));
            exec(connection, {QStringLiteral("DELETE FROM CFB_BUDHISTROW"), where(inc, b.year, b.org), in}, {}, {});
            exec(connection, {QStringLiteral("DELETE FROM CFB_BUDHIST"), where(inc, b.year, b.org), in}, {}, {});
            removed += int(versions.size());
        }
        connection.commit();
    } catch (...) {
        // A DataError from the rollback is dropped so that the caller receives the exception that
        // stopped the work; the bare throw below passes that one on.
        try {
            connection.rollback();
        } catch (const DataError &) {
        }
        throw;
    }
    return removed;
}
