// The rows with new amounts, computed inside the INSERT ... SELECT on SQLite, where the
// connection's tw_scale and tw_share give the program's rounding exactly: nothing is read or
// staged.

#include "OrganisationCopier_p.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/SqlText.h"

namespace rollover {

QString OrganisationCopier::upliftSql(const QString &amount) const
{
    const auto raised = [&](Currency percent) {
        // With 0% the amount moves exactly, four decimals and all.
        if (percent.isZero())
            return amount;
        return QStringLiteral("tw_scale(%1, %2, 100, 2)").arg(amount, m_connection.literal(Currency::fromInteger(100) + percent));
    };
    QString classes;
    for (auto it = m_request.classUplift.begin(); it != m_request.classUplift.end(); ++it)
        if (it.value() != m_request.uplift)
            classes += QStringLiteral(" WHEN %1 THEN %2").arg(sqlPrefixMatch(QStringLiteral("Item_Id"), it.key(), m_connection.driver()),
                                                              raised(it.value()));
    if (classes.isEmpty())
        return raised(m_request.uplift);
    return QStringLiteral("CASE") + classes + QStringLiteral(" ELSE ") + raised(m_request.uplift) + QStringLiteral(" END");
}

// Each split of a line scaled to the line's new approved amount (T: read back from the lines
// just written; for a split without a line, its own sum raised), rounded, and what is left
// over given to the largest (the first by size, then Ori_Id): tw_share, one window.
QString OrganisationCopier::splitsSql(const RollOverOrganisation &organisation) const
{
    const QString to = QString::number(m_request.toYear);
    const QString condition = m_computedRows.isEmpty() ? QString() : QStringLiteral("\nAND ") + m_computedRows;
    const QString sameLine = QStringLiteral("AND %1.Pro_Id = S.Pro_Id AND %1.Item_Id = S.Item_Id AND COALESCE(%1.Num, 0) = COALESCE(S.Num, 0)");
    const QString line = QStringLiteral("(SELECT SUM(L.MoneyData) FROM CFB_BUDEXT L WHERE L.Inc = S.Inc AND L.Org_Id = S.Org_Id "
                                        "AND L.IsYear = %1 AND L.IsMonth = 0 ")
                             .arg(to)
                         + sameLine.arg(QLatin1Char('L')) + QLatin1Char(')');
    // Rare (a split whose line is missing), and found by the organisation's index only.
    const QString ownSum = QStringLiteral("(SELECT SUM(X.MoneyData) FROM CFB_ORIEXT X WHERE X.Inc = S.Inc AND X.Org_Id = S.Org_Id "
                                          "AND X.IsYear = %1 AND X.IsMonth = 0 ")
                               .arg(m_request.fromYear)
                           + sameLine.arg(QLatin1Char('X')) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)\n"
                          "SELECT Inc, %1, 0, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, tw_share(M, T, 2) OVER (PARTITION BY Pro_Id, "
                          "Item_Id, N ORDER BY ABS(M) DESC, Ori_Id ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING), RowIdent\n"
                          "FROM (SELECT Inc, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, RowIdent, COALESCE(MoneyData, 0) AS M, "
                          "COALESCE(Num, 0) AS N, COALESCE(%2, %3) AS T\n")
               .arg(to, line, upliftSql(ownSum))
           + head(QStringLiteral("CFB_ORIEXT S"), organisation.id, m_request.fromYear, true) + condition + QLatin1Char(')');
}

CopyTotals OrganisationCopier::copyComputedInSql(const RollOverOrganisation &organisation)
{
    const QString &id = organisation.id;
    const QString condition = m_computedRows.isEmpty() ? QString() : QStringLiteral("\nAND ") + m_computedRows;
    CopyTotals t;
    const QString ask = upliftSql(m_request.fromRequested ? QStringLiteral("COALESCE(AskMoney, 0)") : QStringLiteral("COALESCE(MoneyData, 0)"));
    try {
        // The totals before and after in one reading of the source rows.
        const Sums before = sums(head(QStringLiteral("CFB_BUDEXT"), id, m_request.fromYear, true) + condition, ask);
        t.askBefore = before.ask;
        t.moneyBefore = before.money;
        t.askAfter = before.extra;
        if (m_request.approvedToo)
            t.moneyAfter = before.extra;
        t.rows += execute(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                         "MoneyData, Explain, Notes, RowIdent)\n"
                                         "SELECT Inc, %1, 0, Org_Id, Pro_Id, Item_Id, Num, %2, %3, Explain, Notes, RowIdent\n")
                              .arg(QString::number(m_request.toYear), ask, m_request.approvedToo ? ask : QStringLiteral("0"))
                          + head(QStringLiteral("CFB_BUDEXT"), id, m_request.fromYear, true) + condition);
        if (m_request.approvedToo)
            t.rows += execute(splitsSql(organisation));
        else
            // The new approved amount is 0, and so is every split of it.
            t.rows += execute(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, "
                                             "MoneyData, RowIdent)\n"
                                             "SELECT Inc, %1, 0, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, 0, RowIdent\n")
                                  .arg(m_request.toYear)
                              + head(QStringLiteral("CFB_ORIEXT"), id, m_request.fromYear, true) + condition);
    } catch (const DataError &) {
        // tw_scale and tw_share stop at an amount beyond Currency's range without naming the row; the
        // program's own arithmetic on the same rows names it. Any other failure stands.
        ComputedSource source;
        bool unique = true;
        readSource(organisation, false, source);
        compute(organisation, source, &unique);
        throw;
    }
    return t;
}

} // namespace rollover
