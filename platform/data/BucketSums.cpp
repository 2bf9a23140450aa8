#include "BucketSums.h"

#include "DataError.h"
#include "DataSet.h"
#include "Field.h"
#include "SqlText.h"
#include "Values_p.h"

#include <QByteArray>

namespace {

void appendLength(QByteArray &spec, const QByteArray &text)
{
    if (text.size() > 0xFFFF)
        throw DataError(QStringLiteral("代码过长：%1").arg(QString::fromUtf8(text.left(40))));
    spec += char(text.size() & 0xFF);
    spec += char((text.size() >> 8) & 0xFF);
    spec += text;
}

// A list's buckets for tw_bucket_sums: each prefix's range as sqlPrefixMatch writes it.
QString packedSpec(const QStringList &prefixes)
{
    QByteArray spec;
    for (const QString &prefix : prefixes) {
        appendLength(spec, prefix.toUtf8());
        const QString upper = sqlPrefixUpperBound(prefix);
        spec += char(upper.isEmpty() ? 0 : 1);
        if (!upper.isEmpty())
            appendLength(spec, upper.toUtf8());
    }
    // An empty BLOB literal is X''; a hex literal carries any byte.
    return QLatin1String("X'") + QString::fromLatin1(spec.toHex()) + QLatin1Char('\'');
}

} // namespace

BucketSums::BucketSums(const QString &value, const QList<PrefixList> &lists, Connection::Driver driver)
{
    QStringList items;
    QStringList packed;
    for (const PrefixList &list : lists) {
        m_count += int(list.prefixes.size());
        if (driver == Connection::Driver::SQLite) {
            if (!list.prefixes.isEmpty())
                packed << list.column << packedSpec(list.prefixes);
            continue;
        }
        for (int i = 0; i < list.prefixes.size(); ++i) {
            // The first prefix that holds a line takes it: an earlier one whose subtree
            // overlaps this one's takes its lines first.
            const QString &code = list.prefixes[i];
            QString lines = sqlPrefixMatch(list.column, code, driver);
            for (int j = 0; j < i; ++j)
                if (code.startsWith(list.prefixes[j]) || list.prefixes[j].startsWith(code))
                    lines += QStringLiteral(" AND NOT ") + sqlPrefixMatch(list.column, list.prefixes[j], driver);
            items << sqlFilteredSum(QStringLiteral("COALESCE(") + value + QStringLiteral(", 0)"), lines, driver);
        }
    }
    if (!packed.isEmpty()) {
        m_packed = true;
        items << QStringLiteral("tw_bucket_sums(") + value + QStringLiteral(", ") + packed.join(QStringLiteral(", "))
                     + QLatin1Char(')');
    }
    m_select = items.join(QStringLiteral(", "));
}

int BucketSums::fieldCount() const
{
    return m_packed ? 1 : m_count;
}

std::vector<std::optional<Currency>> BucketSums::read(DataSet &rows, int first) const
{
    std::vector<std::optional<Currency>> sums(static_cast<size_t>(m_count));
    if (!m_packed) {
        for (int b = 0; b < m_count; ++b)
            if (const Field sum = rows.field(first + b); !sum.isNull())
                sums[size_t(b)] = sum.asCurrency();
        return sums;
    }
    const Field packed = rows.field(first);
    if (packed.isNull())
        return sums; // no row in the group
    const QString text = packed.asString();
    int b = 0;
    for (QStringView part : QStringView(text).split(QLatin1Char(';'))) {
        if (b >= m_count)
            throw DataError(QStringLiteral("分类汇总的结果多于%1项").arg(m_count));
        if (!part.isEmpty()) {
            // Each bucket converts as the SUM it stands for would have.
            const QStringView digits = part.mid(1);
            QVariant value;
            if (part.front() == QLatin1Char('i'))
                value = digits.toLongLong();
            else if (part.front() == QLatin1Char('r'))
                value = digits.toDouble();
            else
                value = digits.toString();
            sums[size_t(b)] = tw::values::asCurrency(value);
        }
        ++b;
    }
    if (b != m_count)
        throw DataError(QStringLiteral("分类汇总的结果少于%1项").arg(m_count));
    return sums;
}
