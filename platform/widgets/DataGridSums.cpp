/*
 * Keeps footer totals by remembering what each row contributed, so a changed row adjusts the total
 * by a difference. sum() builds a column's entry on first request, and the row methods maintain
 * only entries that already exist. They must be told of every change: sum() notices a different
 * row count or field type, but not a changed value.
 */
#include "DataGridSums_p.h"

#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"

#include <limits>

qint64 DataGridSums::partOf(const DataSet &dataSet, FieldType type, int row, int field)
{
    const QVariant v = dataSet.valueAt(row, field);
    if (v.isNull() || !v.isValid())
        return 0;
    // Amounts are added as raw integers, so no rounding enters the total. A value of another type
    // in a Currency field counts as 0, like a null.
    if (type == FieldType::Currency)
        return v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().raw() : 0;
    return v.toLongLong();
}

QVariant DataGridSums::sum(const DataSet &dataSet, int field)
{
    if (field < 0 || field >= dataSet.fieldCount())
        return {};
    const FieldType type = dataSet.fieldDef(field).type;
    const int rows = dataSet.rowCount();
    // Floats are not cached, because repeatedly adding and subtracting doubles would pile up
    // rounding errors.
    if (type == FieldType::Float) {
        double total = 0;
        for (int r = 0; r < rows; ++r)
            total += dataSet.valueAt(r, field).toDouble();
        return total;
    }
    if (type != FieldType::Currency && type != FieldType::Integer && type != FieldType::SmallInt
        && type != FieldType::Word)
        return {};
    auto it = m_sums.find(field);
    if (it == m_sums.end() || it->second.type != type || int(it->second.parts.size()) != rows) {
        Sum s;
        s.type = type;
        s.parts.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            s.parts.push_back(partOf(dataSet, type, r, field));
            s.total += s.parts.back();
        }
        it = m_sums.insert_or_assign(field, std::move(s)).first;
    }
    const __int128 total = it->second.total;
    if (type != FieldType::Currency)
        return qlonglong(total);
    // Two parts of 5e18 total 1e19, above the qint64 limit of about 9.22e18. The 128-bit total
    // stays exact, so removing one of them brings the amount back.
    if (total > std::numeric_limits<qint64>::max() || total < std::numeric_limits<qint64>::min())
        return QStringLiteral("###"); // the sum overflows
    return QVariant::fromValue(Currency::fromRaw(qint64(total)));
}

void DataGridSums::rowChanged(const DataSet &dataSet, int row)
{
    for (auto &[field, s] : m_sums) {
        if (row < 0 || row >= int(s.parts.size()))
            continue;
        const qint64 part = partOf(dataSet, s.type, row, field);
        // Widened before subtracting, since the difference of two qint64 values may not fit in
        // one. A part going from 250 to 400 adds 150.
        s.total += __int128(part) - s.parts[size_t(row)];
        s.parts[size_t(row)] = part;
    }
}

void DataGridSums::rowInserted(const DataSet &dataSet, int row)
{
    for (auto &[field, s] : m_sums) {
        if (row < 0 || row > int(s.parts.size()))
            continue;
        const qint64 part = partOf(dataSet, s.type, row, field);
        s.parts.insert(s.parts.begin() + row, part);
        s.total += part;
    }
}

void DataGridSums::rowRemoved(int row)
{
    for (auto &[field, s] : m_sums) {
        if (row < 0 || row >= int(s.parts.size()))
            continue;
        // Uses the remembered part, as the row's value can no longer be read from the dataset.
        s.total -= s.parts[size_t(row)];
        s.parts.erase(s.parts.begin() + row);
    }
}

void DataGridSums::rowMoved(int from, int to)
{
    for (auto &[field, s] : m_sums) {
        if (from < 0 || to < 0 || from >= int(s.parts.size()) || to >= int(s.parts.size()))
            continue;
        const qint64 part = s.parts[size_t(from)];
        s.parts.erase(s.parts.begin() + from);
        // The target is the row's final index, counted after the erase: moving 0 to 2 in a, b, c,
        // d gives b, c, a, d.
        s.parts.insert(s.parts.begin() + to, part);
    }
}
