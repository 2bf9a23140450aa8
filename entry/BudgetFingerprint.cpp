#include "BudgetFingerprint.h"

#include "platform/data/SqlText.h"
#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

QStringList where(int inc, int year, const QString &organiseId)
{
    // There is no IsMonth term, so a change in any month alters the digest, although the save
    // itself writes only month 0.
    return {QStringLiteral("WHERE Inc = %1").arg(inc), QStringLiteral("AND IsYear = %1").arg(year),
            QStringLiteral("AND Org_Id = ") + sqlQuoted(organiseId)};
}

// One row: the digest of every row of \a table for the organisation and year, all of
// \a columns, taken by the database as a set, so that no row crosses to the program.
QStringList digestOf(const QString &table, const QStringList &columns, const QStringList &w, Connection::Driver driver)
{
    if (driver == Connection::Driver::ODBC) // no digest of its own: the rows, hashed by addRows
        return QStringList{QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")), QStringLiteral("FROM ") + table} + w;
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

bool isAmount(const QString &column)
{
    // Case is ignored because engines differ in it: PostgreSQL returns unquoted column names in
    // lower case.
    for (const char *name : {"OtherBudget", "OutMoney", "AskMoney", "MoneyData"})
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
    if (rows.fieldCount() == 1 && rows.fieldDef(0).name.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) {
        rows.first();
        if (rows.eof())
            m_unknown = true;
        else
            m_tables.append(rows.field(0).asString().toLatin1());
        return;
    }
    hashRows(rows);
}

void BudgetFingerprint::hashRows(DataSet &rows)
{
    // Amounts as exact plain text, so that 1500 and 1500.0000 are the same amount whatever
    // the engine hands back; a null is told apart from an empty text.
    QList<QByteArray> lines;
    lines.reserve(rows.rowCount());
    QList<bool> amount;
    for (int i = 0; i < rows.fieldCount(); ++i)
        amount.append(isAmount(rows.fieldDef(i).name));
    // One read of each value; texts and stored amounts directly, other forms through Field
    // (the same text either way).
    const int currency = qMetaTypeId<Currency>();
    for (rows.first(); !rows.eof(); rows.next()) {
        QByteArray line;
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const QVariant v = rows.valueAt(rows.currentRow(), i);
            if (!v.isValid() || v.isNull())
                line += '\x01';
            else if (v.userType() == currency)
                line += v.value<Currency>().toString().toUtf8();
            else if (amount[i])
                line += rows.field(i).asCurrency().toString().toUtf8();
            else if (v.userType() == QMetaType::QString)
                line += v.toString().toUtf8();
            else
                line += rows.field(i).asString().toUtf8();
            line += '\x1f';
        }
        lines.append(line);
    }
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &line : lines) {
        hash.addData(line);
        hash.addData(QByteArrayView("\x1e", 1));
    }
    m_tables.append(hash.result());
}

QByteArray BudgetFingerprint::result() const
{
    // An incomplete set gives no digest at all; BudgetWriter::save takes an empty loaded digest as
    // a reason to ask for confirmation.
    if (m_unknown || m_tables.size() != 3)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &table : m_tables)
        hash.addData(table);
    return hash.result().toHex();
}
