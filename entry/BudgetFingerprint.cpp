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
    return {QStringLiteral("WHERE Inc = %1").arg(inc), QStringLiteral("AND IsYear = %1").arg(year),
            QStringLiteral("AND Org_Id = ") + sqlQuoted(organiseId)};
}

bool isAmount(const QString &column)
{
    for (const char *name : {"OtherBudget", "OutMoney", "AskMoney", "MoneyData"})
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QList<QStringList> BudgetFingerprint::statements(int inc, int year, const QString &organiseId)
{
    const QStringList w = where(inc, year, organiseId);
    return {
        QStringList{QStringLiteral("SELECT Pro_Id, OtherBudget, OutMoney, Explain"),
                    QStringLiteral("FROM CFB_BUDMAIN")} + w,
        QStringList{QStringLiteral("SELECT IsMonth, Pro_Id, Item_Id, Num, AskMoney, MoneyData, OutMoney,"),
                    QStringLiteral("Explain, Notes, RowIdent"), QStringLiteral("FROM CFB_BUDEXT")} + w,
        QStringList{QStringLiteral("SELECT IsMonth, Num, Pro_Id, Item_Id, Ori_Id, MoneyData, OutMoney, RowIdent"),
                    QStringLiteral("FROM CFB_ORIEXT")} + w,
    };
}

void BudgetFingerprint::addRows(DataSet &rows)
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
    if (m_unknown || m_tables.size() != 3)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &table : m_tables)
        hash.addData(table);
    return hash.result().toHex();
}
