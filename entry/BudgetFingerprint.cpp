#include "BudgetFingerprint.h"

#include "platform/data/SqlText.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QCryptographicHash>

namespace {

QStringList where(int inc, int year, const QString &organiseId)
{
    return {QStringLiteral("WHERE Inc = %1").arg(inc), QStringLiteral("AND IsYear = %1").arg(year),
            QStringLiteral("AND Org_Id = ") + sqlQuoted(organiseId)};
}

// One row: the digest of every row of \a table for the organisation and year, all of
// \a columns, taken by the database as a set, so that no row crosses to the program.
QStringList digestOf(const QString &table, const QStringList &columns, const QStringList &w, Connection::Driver driver)
{
    if (driver == Connection::Driver::PostgreSQL) {
        // Each value as its length and text ('n' for a null), the rows in byte order.
        QStringList parts;
        for (const QString &column : columns)
            parts << QStringLiteral("COALESCE('v' || length(CAST(%1 AS text)) || ':' || CAST(%1 AS text), 'n')").arg(column);
        return QStringList{QStringLiteral("SELECT encode(sha256(convert_to(COALESCE(string_agg(R, '' ORDER BY R COLLATE \"C\"), ''),"),
                           QStringLiteral("'UTF8')), 'hex') AS Digest"),
                           QStringLiteral("FROM (SELECT ") + parts.join(QStringLiteral(" || ")) + QStringLiteral(" AS R"),
                           QStringLiteral("FROM ") + table}
               + w + QStringList{QStringLiteral(") AS Stored")};
    }
    return QStringList{QStringLiteral("SELECT tw_rows_digest(") + columns.join(QStringLiteral(", ")) + QStringLiteral(") AS Digest"),
                       QStringLiteral("FROM ") + table}
           + w;
}

} // namespace

QList<QStringList> BudgetFingerprint::statements(int inc, int year, const QString &organiseId, Connection::Driver driver)
{
    const QStringList w = where(inc, year, organiseId);
    const auto list = [](const char *columns) { return QString::fromLatin1(columns).split(QStringLiteral(", ")); };
    return {
        digestOf(QStringLiteral("CFB_BUDMAIN"), list("Pro_Id, OtherBudget, OutMoney, Explain"), w, driver),
        digestOf(QStringLiteral("CFB_BUDEXT"),
                 list("IsMonth, Pro_Id, Item_Id, Num, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent"), w, driver),
        digestOf(QStringLiteral("CFB_ORIEXT"), list("IsMonth, Num, Pro_Id, Item_Id, Ori_Id, MoneyData, OutMoney, RowIdent"),
                 w, driver),
    };
}

void BudgetFingerprint::addRows(DataSet &rows)
{
    rows.first();
    if (rows.eof() || rows.fieldCount() != 1) {
        m_unknown = true;
        return;
    }
    m_tables.append(rows.field(0).asString().toLatin1());
}

QByteArray BudgetFingerprint::result() const
{
    if (m_unknown || m_tables.size() != 3)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &table : m_tables)
        hash.addData(table);
    return hash.result().toHex();
}
