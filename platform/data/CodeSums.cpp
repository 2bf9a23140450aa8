#include "CodeSums.h"

#include "DataError.h"
#include "DataSet.h"
#include "Field.h"
#include "SqlText.h"
#include "Values_p.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

void appendLength(QByteArray &ranges, const QByteArray &text)
{
    if (text.size() > 0xFFFF)
        throw DataError(QStringLiteral("代码过长：%1").arg(QString::fromUtf8(text.left(40))));
    ranges += char(text.size() & 0xFF);
    ranges += char((text.size() >> 8) & 0xFF);
    ranges += text;
}

// A list's buckets for the SQLite aggregates: each prefix's range as sqlPrefixMatch writes it.
QString packedRanges(const QStringList &prefixes)
{
    QByteArray ranges;
    for (const QString &prefix : prefixes) {
        appendLength(ranges, prefix.toUtf8());
        const QString upper = sqlPrefixUpperBound(prefix);
        ranges += char(upper.isEmpty() ? 0 : 1);
        if (!upper.isEmpty())
            appendLength(ranges, upper.toUtf8());
    }
    // A hex literal carries any byte; an empty one is X''.
    return QLatin1String("X'") + QString::fromLatin1(ranges.toHex()) + QLatin1Char('\'');
}

// A filtered SUM per bucket: the first prefix that holds a line takes it, an earlier one
// whose subtree overlaps this one's takes its lines first.
QStringList filteredSums(const QString &value, const QList<BucketSums::PrefixList> &lists, Connection::Driver driver)
{
    QStringList items;
    for (const BucketSums::PrefixList &list : lists)
        for (int i = 0; i < list.prefixes.size(); ++i) {
            const QString &code = list.prefixes[i];
            QString lines = sqlPrefixMatch(list.column, code, driver);
            for (int j = 0; j < i; ++j)
                if (code.startsWith(list.prefixes[j]) || list.prefixes[j].startsWith(code))
                    lines += QStringLiteral(" AND NOT ") + sqlPrefixMatch(list.column, list.prefixes[j], driver);
            items << sqlFilteredSum(QStringLiteral("COALESCE(") + value + QStringLiteral(", 0)"), lines, driver);
        }
    return items;
}

// One packed bucket of the SQLite aggregates as the SUM it stands for would convert.
std::optional<Currency> unpacked(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    const QStringView digits = part.mid(1);
    QVariant value;
    if (part.front() == QLatin1Char('i'))
        value = digits.toLongLong();
    else if (part.front() == QLatin1Char('r'))
        value = digits.toDouble();
    else
        value = digits.toString();
    return tw::values::asCurrency(value);
}

} // namespace

QString BucketSums::indexOf(const QString &column, const QStringList &prefixes, Connection::Driver driver)
{
    if (driver == Connection::Driver::SQLite)
        return QStringLiteral("tw_bucket(") + column + QStringLiteral(", ") + packedRanges(prefixes) + QLatin1Char(')');
    QStringList cases;
    for (int i = 0; i < prefixes.size(); ++i)
        cases << sqlPrefixMatch(column, prefixes[i], driver) + QStringLiteral(" THEN ") + QString::number(i);
    return QStringLiteral("CASE WHEN ") + cases.join(QStringLiteral(" WHEN ")) + QStringLiteral(" ELSE -1 END");
}

BucketSums::BucketSums(const QString &value, const QList<PrefixList> &lists, Connection::Driver driver, Cut cut)
{
    QStringList packed;
    for (const PrefixList &list : lists) {
        m_count += int(list.prefixes.size());
        m_columns << list.column;
        // Cut to whole units, a list without buckets still groups by its column.
        if (!list.prefixes.isEmpty() || cut == Cut::WholeUnits)
            packed << list.column << packedRanges(list.prefixes);
    }
    const bool sqlite = driver == Connection::Driver::SQLite;
    if (cut == Cut::WholeUnits && lists.isEmpty()) {
        // No columns to group by: the group's own sum is the one cut.
        m_select = sqlTruncated(QStringLiteral("SUM(") + value + QLatin1Char(')'), driver);
        m_fields = 1;
        return;
    }
    if (cut == Cut::WholeUnits && !sqlite) {
        // Elsewhere the statement groups by the columns first, cut there.
        const QString whole = QStringLiteral("Whole");
        m_inner = sqlTruncated(QStringLiteral("SUM(") + value + QLatin1Char(')'), driver) + QStringLiteral(" AS ") + whole;
        const QStringList items = QStringList{QStringLiteral("SUM(") + whole + QLatin1Char(')')} + filteredSums(whole, lists, driver);
        m_select = items.join(QStringLiteral(", "));
        m_fields = int(items.size());
        return;
    }
    if (cut == Cut::WholeUnits) {
        m_shape = Shape::PackedAll;
        m_select = QStringLiteral("tw_whole_bucket_sums(") + value + QStringLiteral(", ") + packed.join(QStringLiteral(", "))
                   + QLatin1Char(')');
        m_fields = 1;
        return;
    }
    QStringList items = {QStringLiteral("SUM(") + value + QLatin1Char(')')};
    if (!sqlite) {
        items += filteredSums(value, lists, driver);
    } else if (m_count > 0) {
        m_shape = Shape::PackedBuckets;
        items << QStringLiteral("tw_bucket_sums(") + value + QStringLiteral(", ") + packed.join(QStringLiteral(", "))
                     + QLatin1Char(')');
    }
    m_select = items.join(QStringLiteral(", "));
    m_fields = int(items.size());
}

BucketSums::Sums BucketSums::read(DataSet &rows, int first) const
{
    Sums sums;
    sums.buckets.resize(static_cast<size_t>(m_count));
    if (m_shape == Shape::Fields) {
        if (const Field total = rows.field(first); !total.isNull())
            sums.total = total.asCurrency();
        for (int b = 0; b < m_count; ++b)
            if (const Field sum = rows.field(first + 1 + b); !sum.isNull())
                sums.buckets[size_t(b)] = sum.asCurrency();
        return sums;
    }
    int at = first;
    if (m_shape == Shape::PackedBuckets) {
        if (const Field total = rows.field(at++); !total.isNull())
            sums.total = total.asCurrency();
    }
    const Field packed = rows.field(at);
    if (packed.isNull())
        return sums; // a group of no rows
    const QString text = packed.asString();
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char(';'));
    const int totals = m_shape == Shape::PackedAll ? 1 : 0;
    if (parts.size() != m_count + totals)
        throw DataError(QStringLiteral("分类汇总的结果有%1项，应为%2项").arg(parts.size()).arg(m_count + totals));
    if (totals)
        sums.total = unpacked(parts[0]);
    for (int b = 0; b < m_count; ++b)
        sums.buckets[size_t(b)] = unpacked(parts[totals + b]);
    return sums;
}

GroupSums::GroupSums(const QStringList &values, const QStringList &keys, Connection::Driver driver)
    : m_keys(int(keys.size())), m_values(int(values.size()))
{
    QStringList sums;
    for (const QString &value : values)
        sums << QStringLiteral("SUM(") + value + QLatin1Char(')');
    m_packed = driver == Connection::Driver::SQLite && !keys.isEmpty() && !values.isEmpty();
    if (m_packed) {
        m_select = QStringLiteral("tw_group_sums(%1, ").arg(values.size()) + values.join(QStringLiteral(", ")) + QStringLiteral(", ")
                   + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
        return;
    }
    m_select = (keys + sums).join(QStringLiteral(", "));
    if (!keys.isEmpty())
        m_groupBy = QStringLiteral("GROUP BY ") + keys.join(QStringLiteral(", "));
}

namespace {

// A part of the aggregate's BLOB: a type byte, a 4-byte length, the bytes. False past its end.
bool readPart(const QByteArray &blob, qsizetype &at, char &type, QByteArray &bytes, bool typed)
{
    if (typed) {
        if (at >= blob.size())
            return false;
        type = blob[at++];
    }
    std::uint32_t n = 0;
    if (blob.size() - at < qsizetype(sizeof n))
        return false;
    std::memcpy(&n, blob.constData() + at, sizeof n);
    at += qsizetype(sizeof n);
    if (blob.size() - at < qsizetype(n))
        return false;
    bytes = blob.mid(at, qsizetype(n));
    at += qsizetype(n);
    return true;
}

} // namespace

std::vector<GroupSums::Group> GroupSums::read(DataSet &rows) const
{
    std::vector<Group> groups;
    // Sorted on the keys' UTF-8, which orders as their code points do.
    std::vector<std::pair<std::vector<QByteArray>, Group>> keyed;
    if (m_packed) {
        if (rows.isEmpty() || rows.field(0).isNull())
            return groups;
        const QByteArray blob = rows.field(0).value().toByteArray();
        for (qsizetype at = 0; at < blob.size();) {
            auto &[order, group] = keyed.emplace_back();
            for (int k = 0; k < m_keys; ++k) {
                char type = 0;
                QByteArray bytes;
                if (!readPart(blob, at, type, bytes, true))
                    throw DataError(QStringLiteral("分组汇总的结果不完整"));
                // A NULL key sorts first: an empty marker, before every text's.
                order.push_back(type == 0 ? QByteArray() : QByteArray(1, '\1') + bytes);
                group.keys << (type == 0 ? QString() : QString::fromUtf8(bytes));
            }
            for (int v = 0; v < m_values; ++v) {
                char none = 0;
                QByteArray sum;
                if (!readPart(blob, at, none, sum, false))
                    throw DataError(QStringLiteral("分组汇总的结果不完整"));
                group.sums.push_back(unpacked(QString::fromLatin1(sum)));
            }
        }
    } else {
        for (rows.first(); !rows.eof(); rows.next()) {
            auto &[order, group] = keyed.emplace_back();
            for (int k = 0; k < m_keys; ++k) {
                const Field key = rows.field(k);
                order.push_back(key.isNull() ? QByteArray() : QByteArray(1, '\1') + key.asString().toUtf8());
                group.keys << (key.isNull() ? QString() : key.asString());
            }
            for (int v = 0; v < m_values; ++v) {
                const Field sum = rows.field(m_keys + v);
                group.sums.push_back(sum.isNull() ? std::nullopt : std::optional<Currency>(sum.asCurrency()));
            }
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    groups.reserve(keyed.size());
    for (auto &entry : keyed)
        groups.push_back(std::move(entry.second));
    return groups;
}
