/*
 * Copies one organisation's budget from the source year into the target year, working out new
 * amounts only for rows that need them. The constructor divides the rows by item class into plain
 * ones, which an INSERT ... SELECT moves inside the database, and computed ones, whose new amounts
 * are worked out first. For an organisation to be replaced removeTarget() comes before copy(),
 * which writes the new rows and returns the totals. The temporary tables made for the first staged
 * organisation are shared by later ones, so finish() belongs after the last copy() and before the
 * commit.
 */
#include "OrganisationCopier_p.h"

#include "RollOverMath.h"

#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace rollover {
namespace {

// Rows per multi-row INSERT batch handed to the table: each batch is a statement the tests
// can stop or kill the roll-over at.
constexpr std::size_t BatchRows = 1000;

// The new amounts of the computed rows, with each row's key; dropped before the commit.
constexpr const char *StageLines = "TW_ROLL_LINES";
// The new approved amounts of the splits that belong to the computed rows, with Ori_Id added to
// the key.
constexpr const char *StageSplits = "TW_ROLL_SPLITS";

// Joins a line's key into one string for hashing. The separator keeps neighbouring parts apart:
// without it project "1" with item "23" and project "12" with item "3" would share a key, and
// their amounts would be added together.
QString lineKey(const QString &pro, const QString &item, qint64 num)
{
    return pro + QChar(0x1f) + item + QChar(0x1f) + QString::number(num);
}

} // namespace

// Settles once, for every organisation copied later, which rows are plain and which are computed.
// The two conditions exclude each other, so no row is written twice. An empty condition means "no
// narrowing" when its flag is set and "no such rows" when it is not, so the flag has to be tested
// first.
OrganisationCopier::OrganisationCopier(Connection &connection, const RollOverRequest &request, const QStringList &topClasses)
    : m_connection(connection), m_request(request), m_topClasses(topClasses)
{
    // A row needs arithmetic when its class is uplifted or its split must follow a new
    // approved amount taken from the requested one; every other row is copied as it is.
    const bool rescale = request.fromRequested && request.approvedToo;
    // With rescale set every class needs arithmetic, even at 0 percent; then no class differs from
    // the general case and no row is plain.
    const auto needs = [rescale](Currency percent) { return rescale || !percent.isZero(); };
    const bool general = needs(request.uplift);
    QStringList differing;
    // On an expression, not the column: the organisation's index finds its rows and the class
    // only narrows them; a range on the item index would walk the class in every organisation.
    for (const QString &c : m_topClasses)
        if (needs(request.classUplift.value(c, request.uplift)) != general)
            differing << sqlPrefixMatch(QStringLiteral("(Item_Id || '')"), c, connection.driver());
    // The parentheses hold the ORs together, because the text is later placed after an AND or a
    // NOT.
    const QString any = differing.isEmpty() ? QString() : QLatin1Char('(') + differing.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // Example: a general uplift of 5 with "301." set to 0 makes computing the rule and 301. the
    // exception, so the plain rows are those under 301. and the computed rows are NOT those.
    if (general) {
        m_anyComputed = true;
        m_anyPlain = !any.isEmpty();
        m_plainRows = any;
        m_computedRows = any.isEmpty() ? QString() : QStringLiteral("NOT ") + any;
    } else {
        // The reverse: no general uplift and "301." set to 3 computes only the rows under 301. and
        // copies the others as they are. Without any differing class both conditions stay empty
        // and only the plain flag is set.
        m_anyPlain = true;
        m_anyComputed = !any.isEmpty();
        m_computedRows = any;
        m_plainRows = any.isEmpty() ? QString() : QStringLiteral("NOT ") + any;
    }
}

// Leaves by exception, so a stop passes through any depth of calls without return codes. It undoes
// nothing itself: rows already written stay in the open transaction until the caller rolls it
// back.
void OrganisationCopier::checkStop()
{
    if (stopRequested && stopRequested())
        throw Stopped{};
}

// Sends a statement and returns its row count, which the callers add up. The stop is asked first,
// so beforeStatement never hears of a statement that a stop then holds back.
int OrganisationCopier::execute(const QString &statement)
{
    checkStop();
    if (beforeStatement)
        beforeStatement(statement);
    return m_connection.execute(statement);
}

// Builds the FROM and WHERE shared by the DELETEs, the sums and the copies, so that all of them
// choose rows by the same rule. withMonth is false for CFB_BUDMAIN, which is selected without
// IsMonth; the other two tables give only their rows with IsMonth 0.
QString OrganisationCopier::head(const QString &table, const QString &organiseId, int year, bool withMonth) const
{
    // The quoted Id goes in with the last arg() call, and callers append the result after their
    // own arg() calls, so a percent sign in an Id is not taken for a placeholder.
    return QStringLiteral("FROM %1\nWHERE Inc = %2 AND IsYear = %3%4 AND Org_Id = %5")
        .arg(table)
        .arg(m_request.inc)
        .arg(year)
        .arg(withMonth ? QStringLiteral(" AND IsMonth = 0") : QString(), sqlQuoted(organiseId));
}

// Finds the uplift of an item by the prefix of its Id: "301.02." falls under "301.", while "3011."
// does not because of the dot. An override of 0 counts as found and is not replaced by the general
// uplift. This agrees with the constructor's division of the rows only if every key of classUplift
// is among the top classes.
Currency OrganisationCopier::percentFor(const QString &itemId) const
{
    for (auto it = m_request.classUplift.begin(); it != m_request.classUplift.end(); ++it)
        if (itemId.startsWith(it.key()))
            return it.value();
    return m_request.uplift;
}

// Clears the organisation's target year and returns the number of rows deleted from the three
// tables. It has to run before copy(), whose INSERTs do not look at what the target year already
// holds. Rows with another IsMonth than 0 are left in place.
qint64 OrganisationCopier::removeTarget(const QString &organiseId)
{
    qint64 rows = 0;
    rows += execute(QStringLiteral("DELETE ") + head(QStringLiteral("CFB_BUDMAIN"), organiseId, m_request.toYear, false));
    rows += execute(QStringLiteral("DELETE ") + head(QStringLiteral("CFB_BUDEXT"), organiseId, m_request.toYear, true));
    rows += execute(QStringLiteral("DELETE ") + head(QStringLiteral("CFB_ORIEXT"), organiseId, m_request.toYear, true));
    return rows;
}

// Totals the requested and approved amounts of the rows that a FROM clause selects, plus the
// expression in extra if one is given. An aggregate without GROUP BY yields one row even when
// nothing matches, so the fields are read without an end-of-data test.
OrganisationCopier::Sums OrganisationCopier::sums(const QString &from, const QString &extra)
{
    Query query;
    query.setConnection(&m_connection);
    query.setParamCheck(false);
    query.setSql({QStringLiteral("SELECT SUM(AskMoney) AS A, SUM(MoneyData) AS M")
                      + (extra.isEmpty() ? QString() : QStringLiteral(", SUM(%1) AS E").arg(extra)),
                  from});
    // A SELECT is opened and does not pass through execute(), so the stop and the hook are
    // repeated here in the same order; otherwise this step could not be stopped or observed.
    checkStop();
    if (beforeStatement)
        beforeStatement(query.sqlText());
    query.open();
    return {query.field(0).asCurrency(), query.field(1).asCurrency(), extra.isEmpty() ? Currency() : query.field(2).asCurrency()};
}

// Writes the main row first, then the plain rows and then the computed ones, and adds the totals
// of both kinds. The main row keeps its explanation but starts the new year with OtherBudget and
// OutMoney at 0. If a computed amount is refused, the main and plain rows are already written, so
// the refusal relies on the caller's rollback.
CopyTotals OrganisationCopier::copy(const RollOverOrganisation &organisation)
{
    CopyTotals t;
    const QString &id = organisation.id;
    const QString to = QString::number(m_request.toYear);
    t.rows += execute(QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, OtherBudget, OutMoney, Explain)\n"
                                     "SELECT Inc, %1, Org_Id, Pro_Id, 0, 0, Explain\n").arg(to)
                      + head(QStringLiteral("CFB_BUDMAIN"), id, m_request.fromYear, false));

    if (m_anyPlain) {
        const QString condition = m_plainRows.isEmpty() ? QString() : QStringLiteral("\nAND ") + m_plainRows;
        // The database adds up the plain rows, since they are never read into the program. The
        // same condition serves the sums and both INSERTs, which keeps the totals in step with
        // what is copied.
        const Sums source = sums(head(QStringLiteral("CFB_BUDEXT"), id, m_request.fromYear, true) + condition);
        const Currency ask = source.ask;
        const Currency money = source.money;
        // Example: 120 requested and 100 approved in the source year gives 100 as the new
        // requested amount by default, or 120 with fromRequested. The new approved total stays 0
        // unless approvedToo is set.
        const Currency base = m_request.fromRequested ? ask : money;
        t.askBefore += ask;
        t.moneyBefore += money;
        t.askAfter += base;
        if (m_request.approvedToo)
            t.moneyAfter += base;

        // Copied exactly: the new requested amount is the old approved (or requested) one,
        // the new approved amount the same or 0, and the split follows it unchanged.
        const QString baseColumn = m_request.fromRequested ? QStringLiteral("COALESCE(AskMoney, 0)") : QStringLiteral("MoneyData");
        t.rows += execute(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                         "MoneyData, Explain, Notes, RowIdent)\n"
                                         "SELECT Inc, %1, 0, Org_Id, Pro_Id, Item_Id, Num, %2, %3, Explain, Notes, RowIdent\n")
                              .arg(to, baseColumn, m_request.approvedToo ? baseColumn : QStringLiteral("0"))
                          + head(QStringLiteral("CFB_BUDEXT"), id, m_request.fromYear, true) + condition);
        // The old split amounts can be kept because plain rows never occur with fromRequested and
        // approvedToo together. With approvedToo alone the new approved amount is the old one,
        // which the split already belongs to; without it both become 0.
        t.rows += execute(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, "
                                         "MoneyData, RowIdent)\n"
                                         "SELECT Inc, %1, 0, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, %2, RowIdent\n")
                              .arg(to, m_request.approvedToo ? QStringLiteral("MoneyData") : QStringLiteral("0"))
                          + head(QStringLiteral("CFB_ORIEXT"), id, m_request.fromYear, true) + condition);
    }
    if (m_anyComputed) {
        const CopyTotals c = copyComputed(organisation);
        t.rows += c.rows;
        t.askBefore += c.askBefore;
        t.moneyBefore += c.moneyBefore;
        t.askAfter += c.askAfter;
        t.moneyAfter += c.moneyAfter;
    }
    return t;
}

// Loads the computed lines and splits of one organisation, replacing whatever source held. Without
// withTexts the explanations, notes and RowIdent stay empty, which is enough for compute() and for
// the staged write but not for writeRows().
void OrganisationCopier::readSource(const RollOverOrganisation &organisation, bool withTexts, ComputedSource &source)
{
    const QString condition = m_computedRows.isEmpty() ? QString() : QStringLiteral("\nAND ") + m_computedRows;
    // Both reads use the same condition, so a split is read whenever its line is. The field
    // numbers used below follow the order of the column list given here; a new column belongs at
    // the end or the numbers must change.
    const auto read = [&](Query &query, const QString &columns, const QString &table) {
        query.setConnection(&m_connection);
        query.setParamCheck(false);
        query.setSql({QStringLiteral("SELECT ") + columns, head(table, organisation.id, m_request.fromYear, true) + condition});
        checkStop();
        if (beforeStatement)
            beforeStatement(query.sqlText());
        query.open();
    };
    source.lines.clear();
    source.splits.clear();
    {
        // Each query has a block of its own, so the result of the lines is released before the
        // splits are read.
        Query ext;
        read(ext, withTexts ? QStringLiteral("Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, Notes, RowIdent")
                            : QStringLiteral("Pro_Id, Item_Id, Num, AskMoney, MoneyData"),
             QStringLiteral("CFB_BUDEXT"));
        source.lines.reserve(std::size_t(ext.recordCount()));
        for (ext.first(); !ext.eof(); ext.next()) {
            SourceLine l{ext.field(0).asString(), ext.field(1).asString(), ext.field(2).asInteger(),
                         ext.field(3).asCurrency(), ext.field(4).asCurrency(), {}, {}, {}, {}, {}};
            if (withTexts) {
                l.explain = ext.field(5).value();
                l.notes = ext.field(6).value();
                l.rowIdent = ext.field(7).value();
            }
            source.lines.push_back(std::move(l));
        }
    }
    {
        Query ori;
        read(ori, withTexts ? QStringLiteral("Pro_Id, Item_Id, Num, Ori_Id, MoneyData, RowIdent")
                            : QStringLiteral("Pro_Id, Item_Id, Num, Ori_Id, MoneyData"),
             QStringLiteral("CFB_ORIEXT"));
        source.splits.reserve(std::size_t(ori.recordCount()));
        // Ori_Id is column 3 and Num column 2, but the structure takes the origin before the
        // number, hence the crossed order.
        for (ori.first(); !ori.eof(); ori.next())
            source.splits.push_back({ori.field(0).asString(), ori.field(1).asString(), ori.field(3).asString(),
                                     ori.field(2).asInteger(), ori.field(4).asCurrency(),
                                     withTexts ? ori.field(5).value() : QVariant(), {}});
    }
}

// Fills in the new amounts in source and returns the totals, leaving the row count to the caller.
// Lines come first because the splits need their new approved amounts. It throws RangeRefusal when
// an amount cannot be held, and clears uniqueKeys when two lines share a key or two splits share a
// key and an origin. It starts from fresh totals, so a second call counts nothing twice.
CopyTotals OrganisationCopier::compute(const RollOverOrganisation &organisation, ComputedSource &source, bool *uniqueKeys)
{
    CopyTotals t;
    const auto refuse = [&](const QString &pro, const QString &item, qint64 num, Currency amount) {
        return RangeRefusal{QStringLiteral("%1 的预算行（项目 %2，科目 %3，行号 %4）的金额 %5 结转后超出金额的范围，"
                                           "没有结转任何预算。")
                                .arg(organisation.label(), pro, item)
                                .arg(num)
                                .arg(amount.toDisplayString())};
    };
    *uniqueKeys = true;

    // The lines: the new amounts, and each line's new approved amount for its split.
    QHash<QString, Currency> lineMoney;
    lineMoney.reserve(qsizetype(source.lines.size()));
    for (SourceLine &l : source.lines) {
        const Currency base = m_request.fromRequested ? l.ask : l.money;
        const std::optional<Currency> ask = uplifted(base, percentFor(l.item));
        if (!ask)
            throw refuse(l.pro, l.item, l.num, base);
        const Currency money = m_request.approvedToo ? *ask : Currency();
        t.askBefore += l.ask;
        t.moneyBefore += l.money;
        t.askAfter += *ask;
        t.moneyAfter += money;
        // Lines with the same key add up, because their splits cannot be told apart: two such
        // lines of 60 and 40 give their splits a joint total of 100.
        const QString key = lineKey(l.pro, l.item, l.num);
        auto it = lineMoney.find(key);
        if (it == lineMoney.end())
            lineMoney.insert(key, money);
        else {
            *it += money;
            *uniqueKeys = false;
        }
        l.newAsk = *ask;
        l.newMoney = money;
    }

    // The splits, line by line, scaled to the line's new approved amount. A split without a
    // line is scaled as a line of its own amount would be.
    QHash<QString, std::vector<int>> groups;
    // Keeps the keys in the order they were first met, since a QHash has no dependable order and
    // the first refusal met is the one reported.
    QStringList order;
    for (int i = 0; i < int(source.splits.size()); ++i) {
        const QString key = lineKey(source.splits[i].pro, source.splits[i].item, source.splits[i].num);
        auto it = groups.find(key);
        if (it == groups.end()) {
            order << key;
            it = groups.insert(key, {});
        }
        it->push_back(i);
    }
    const std::vector<SourceSplit> &splits = source.splits;
    for (const QString &key : order) {
        // Indexes are sorted, not the splits, so source keeps its order. Sorting also puts equal
        // origins side by side, which is why comparing each split with the one before it finds
        // every duplicate.
        std::vector<int> &members = groups[key];
        // The first of equal splits, whatever order the database read them in.
        std::sort(members.begin(), members.end(), [&](int a, int b) { return splits[a].origin < splits[b].origin; });
        const SourceSplit &first = splits[members.front()];
        QList<Currency> amounts;
        Currency sum;
        for (std::size_t n = 0; n < members.size(); ++n) {
            amounts << splits[members[n]].money;
            sum += splits[members[n]].money;
            if (n > 0 && splits[members[n]].origin == splits[members[n - 1]].origin)
                *uniqueKeys = false;
        }
        // Stays 0 for splits without a line when no approved amounts are wanted. Otherwise such
        // splits of 30 and 70 at an uplift of 5 percent share a total of 105.
        Currency total;
        if (const auto it = lineMoney.constFind(key); it != lineMoney.constEnd()) {
            total = *it;
        } else if (m_request.approvedToo) {
            const std::optional<Currency> up = uplifted(sum, percentFor(first.item));
            if (!up)
                throw refuse(first.pro, first.item, first.num, sum);
            total = *up;
        }
        // The results are matched to the members by position, so amounts must be passed in the
        // order of members and come back in it.
        const std::optional<QList<Currency>> scaled = scaledSplits(amounts, total);
        if (!scaled)
            throw refuse(first.pro, first.item, first.num, sum);
        for (qsizetype n = 0; n < qsizetype(members.size()); ++n)
            source.splits[std::size_t(members[std::size_t(n)])].newMoney = (*scaled)[n];
    }
    return t;
}

// Chooses how the computed rows are written: by SQL on SQLite, elsewhere by staged amounts, or as
// whole rows when keys repeat. With two equal keys on each side a join would turn two rows into
// four.
CopyTotals OrganisationCopier::copyComputed(const RollOverOrganisation &organisation)
{
    if (m_connection.driver() == Connection::Driver::SQLite)
        return copyComputedInSql(organisation);
    // Only the keys and the new amounts leave the program; the rest of each row goes over
    // inside the database. Rows whose key is not unique (which the tables do not forbid) are
    // written whole instead, so that no join can double them.
    ComputedSource source;
    readSource(organisation, false, source);
    bool unique = true;
    CopyTotals t = compute(organisation, source, &unique);
    if (!unique) {
        // The first read left out the texts, which whole rows need. Reading again replaces source
        // and its new amounts, so compute() must run again before writing; its totals replace the
        // earlier ones.
        readSource(organisation, true, source);
        t = compute(organisation, source, &unique);
        t.rows = writeRows(organisation, source);
        return t;
    }
    t.rows = writeStaged(organisation, source);
    return t;
}

// Drops the staging tables, which on PostgreSQL would otherwise outlive the commit and last as
// long as the session. Does nothing if no organisation was staged. After a rollback it is not
// needed, as the tables go with the transaction.
void OrganisationCopier::finish()
{
    if (!m_staging)
        return;
    execute(QStringLiteral("DROP TABLE ") + QLatin1String(StageLines));
    execute(QStringLiteral("DROP TABLE ") + QLatin1String(StageSplits));
    m_staging = false;
}

// Sends the keys and new amounts to the temporary tables, then lets the database join them to the
// source rows for the texts. Needs unique keys and a source already passed through compute().
// Returns the rows inserted into the two budget tables, not the staged ones.
qint64 OrganisationCopier::writeStaged(const RollOverOrganisation &organisation, const ComputedSource &source)
{
    if (!m_staging) {
        // Created inside the roll-over's transaction, so a rollback takes them away too.
        execute(QStringLiteral("CREATE TEMPORARY TABLE %1 (Org_Id VARCHAR(32) NOT NULL, Pro_Id VARCHAR(32) NOT NULL, "
                               "Item_Id VARCHAR(32) NOT NULL, Num INTEGER NOT NULL, AskMoney NUMERIC(19,4), "
                               "MoneyData NUMERIC(19,4))")
                    .arg(QLatin1String(StageLines)));
        execute(QStringLiteral("CREATE TEMPORARY TABLE %1 (Org_Id VARCHAR(32) NOT NULL, Pro_Id VARCHAR(32) NOT NULL, "
                               "Item_Id VARCHAR(32) NOT NULL, Num INTEGER NOT NULL, Ori_Id VARCHAR(32) NOT NULL, "
                               "MoneyData NUMERIC(19,4))")
                    .arg(QLatin1String(StageSplits)));
        execute(QStringLiteral("CREATE INDEX %1_KEY ON %1 (Org_Id, Pro_Id, Item_Id, Num)").arg(QLatin1String(StageLines)));
        execute(QStringLiteral("CREATE INDEX %1_KEY ON %1 (Org_Id, Pro_Id, Item_Id, Num, Ori_Id)").arg(QLatin1String(StageSplits)));
        m_staging = true;
    }
    // Each organisation's rows stay until the tables are dropped: a DELETE would leave dead
    // rows on PostgreSQL that every later probe of the same key walks in this transaction.
    const QString org = QLatin1Char('(') + sqlQuoted(organisation.id) + QLatin1Char(',');

    // Sends rows in multi-row INSERTs: 2500 rows become batches of 1000, 1000 and 500, and a count
    // of 0 sends nothing. Each batch goes through execute(), so a stop can take effect between
    // them.
    const auto stage = [&](const char *table, std::size_t count, const auto &values) {
        QString statement;
        for (std::size_t at = 0; at < count; at += BatchRows) {
            const std::size_t end = std::min(count, at + BatchRows);
            statement = QStringLiteral("INSERT INTO %1 VALUES ").arg(QLatin1String(table));
            for (std::size_t i = at; i < end; ++i) {
                if (i > at)
                    statement += QLatin1Char(',');
                statement += values(i);
            }
            execute(statement);
        }
    };
    // The INSERT names no columns, so the values here and for the splits below must keep the
    // column order of the CREATE TABLE statements.
    stage(StageLines, source.lines.size(), [&](std::size_t i) {
        const SourceLine &l = source.lines[i];
        return org + sqlQuoted(l.pro) + QLatin1Char(',') + sqlQuoted(l.item) + QLatin1Char(',') + QString::number(l.num)
               + QLatin1Char(',') + m_connection.literal(l.newAsk) + QLatin1Char(',') + m_connection.literal(l.newMoney)
               + QLatin1Char(')');
    });
    stage(StageSplits, source.splits.size(), [&](std::size_t i) {
        const SourceSplit &s = source.splits[i];
        return org + sqlQuoted(s.pro) + QLatin1Char(',') + sqlQuoted(s.item) + QLatin1Char(',') + QString::number(s.num)
               + QLatin1Char(',') + sqlQuoted(s.origin) + QLatin1Char(',') + m_connection.literal(s.newMoney) + QLatin1Char(')');
    });

    // The source row drives the join (CROSS JOIN keeps that order on SQLite) and finds its
    // new amounts by the staged table's index.
    const QString to = QString::number(m_request.toYear);
    // Limits the source side to one organisation and year. It is appended after the arg() calls of
    // the statements below, so the Id in it is not searched for placeholders.
    const QString source_ = QStringLiteral("WHERE E.Inc = %1 AND E.IsYear = %2 AND E.IsMonth = 0 AND E.Org_Id = %3\n")
                                .arg(m_request.inc)
                                .arg(m_request.fromYear)
                                .arg(sqlQuoted(organisation.id));
    qint64 rows = 0;
    // Matching on Org_Id keeps out the rows staged for earlier organisations. The staged Num
    // cannot be NULL, so COALESCE lets a source row without a number meet the one staged as 0; the
    // new row takes the staged number.
    rows += execute(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                   "MoneyData, Explain, Notes, RowIdent)\n"
                                   "SELECT E.Inc, %1, 0, E.Org_Id, E.Pro_Id, E.Item_Id, S.Num, S.AskMoney, S.MoneyData, "
                                   "E.Explain, E.Notes, E.RowIdent\n"
                                   "FROM CFB_BUDEXT E CROSS JOIN %2 S\n")
                        .arg(to, QLatin1String(StageLines))
                    + source_
                    + QStringLiteral("AND S.Org_Id = E.Org_Id AND S.Pro_Id = E.Pro_Id AND S.Item_Id = E.Item_Id AND S.Num = COALESCE(E.Num, 0)"));
    // Ori_Id joins the match here because one line can have several splits; without it each split
    // would pair with every staged amount of its line.
    rows += execute(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, "
                                   "MoneyData, RowIdent)\n"
                                   "SELECT E.Inc, %1, 0, S.Num, E.Org_Id, E.Pro_Id, E.Item_Id, E.Ori_Id, S.MoneyData, E.RowIdent\n"
                                   "FROM CFB_ORIEXT E CROSS JOIN %2 S\n")
                        .arg(to, QLatin1String(StageSplits))
                    + source_
                    + QStringLiteral("AND S.Org_Id = E.Org_Id AND S.Pro_Id = E.Pro_Id AND S.Item_Id = E.Item_Id "
                                     "AND S.Num = COALESCE(E.Num, 0) "
                                     "AND S.Ori_Id = E.Ori_Id"));
    return rows;
}

// Writes complete rows from memory, without a join, so repeated keys do no harm. Needs a source
// read with its texts and then computed. Returns the number of rows handed over for both tables.
qint64 OrganisationCopier::writeRows(const RollOverOrganisation &organisation, const ComputedSource &source)
{
    const QString &id = organisation.id;
    Table budext, oriext;
    for (auto [table, name] : {std::pair{&budext, "CFB_BUDEXT"}, std::pair{&oriext, "CFB_ORIEXT"}}) {
        table->setConnection(&m_connection);
        table->setTableName(QLatin1String(name));
        // A condition that is never true, set before opening, gives the tables' columns without
        // fetching existing rows.
        table->setFilter(QStringLiteral("1 = 0"));
        table->setFiltered(true);
        table->open();
    }
    // Columns are found by name once per table, so the rows below do not depend on the column
    // order in the database.
    const auto column = [](Table &table, const char *name) { return table.fieldIndex(QLatin1String(name)); };
    const int width = budext.fieldCount();
    const int eInc = column(budext, "Inc"), eYear = column(budext, "IsYear"), eMonth = column(budext, "IsMonth"),
              eOrg = column(budext, "Org_Id"), ePro = column(budext, "Pro_Id"), eItem = column(budext, "Item_Id"),
              eNum = column(budext, "Num"), eAsk = column(budext, "AskMoney"), eMoney = column(budext, "MoneyData"),
              eExplain = column(budext, "Explain"), eNotes = column(budext, "Notes"), eIdent = column(budext, "RowIdent");
    std::vector<QVariantList> rows;
    rows.reserve(source.lines.size());
    for (const SourceLine &l : source.lines) {
        // Starts with an invalid QVariant in each column; a column not assigned below stays that
        // way.
        QVariantList row(width);
        row[eInc] = m_request.inc;
        row[eYear] = m_request.toYear;
        row[eMonth] = 0;
        row[eOrg] = id;
        row[ePro] = l.pro;
        row[eItem] = l.item;
        row[eNum] = l.num;
        row[eAsk] = QVariant::fromValue(l.newAsk);
        row[eMoney] = QVariant::fromValue(l.newMoney);
        row[eExplain] = l.explain;
        row[eNotes] = l.notes;
        row[eIdent] = l.rowIdent;
        rows.push_back(std::move(row));
    }
    const int oWidth = oriext.fieldCount();
    const int oInc = column(oriext, "Inc"), oYear = column(oriext, "IsYear"), oMonth = column(oriext, "IsMonth"),
              oNum = column(oriext, "Num"), oOrg = column(oriext, "Org_Id"), oPro = column(oriext, "Pro_Id"),
              oItem = column(oriext, "Item_Id"), oOri = column(oriext, "Ori_Id"), oMoney = column(oriext, "MoneyData"),
              oIdent = column(oriext, "RowIdent");
    std::vector<QVariantList> splitRows;
    splitRows.reserve(source.splits.size());
    for (const SourceSplit &s : source.splits) {
        QVariantList row(oWidth);
        row[oInc] = m_request.inc;
        row[oYear] = m_request.toYear;
        row[oMonth] = 0;
        row[oNum] = s.num;
        row[oOrg] = id;
        row[oPro] = s.pro;
        row[oItem] = s.item;
        row[oOri] = s.origin;
        row[oMoney] = QVariant::fromValue(s.newMoney);
        row[oIdent] = s.rowIdent;
        splitRows.push_back(std::move(row));
    }

    // Everything is computed before anything is written, so a refused amount writes nothing.
    qint64 written = 0;
    // Sends the rows in batches like the staged write, asking for a stop before each. The hook
    // gets a short description such as "INSERT INTO CFB_BUDEXT (1000 rows)" in place of SQL,
    // because insertRows() takes values and not a statement.
    const auto write = [&](Table &table, std::vector<QVariantList> &all) {
        for (std::size_t at = 0; at < all.size(); at += BatchRows) {
            const std::size_t end = std::min(all.size(), at + BatchRows);
            // The rows are moved into the batch to avoid copying their texts, which leaves the
            // originals emptied; the list must not be used again afterwards.
            std::vector<QVariantList> batch(std::make_move_iterator(all.begin() + qsizetype(at)),
                                            std::make_move_iterator(all.begin() + qsizetype(end)));
            checkStop();
            if (beforeStatement)
                beforeStatement(QStringLiteral("INSERT INTO %1 (%2 rows)").arg(table.tableName()).arg(batch.size()));
            table.insertRows(batch);
            written += qint64(batch.size());
        }
    };
    write(budext, rows);
    write(oriext, splitRows);
    return written;
}

} // namespace rollover
