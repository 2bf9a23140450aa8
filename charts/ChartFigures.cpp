/*
 * Computes chart figures from a finished table: bars per class, slices of the grand total, and the
 * rows that changed most. Fields are looked up by name once, then rows are read by position. The
 * hierarchy comes from row order and Id prefixes alone, so a table that is not in tree order would
 * give wrong subtrees. Missing columns and null amounts read as zero, and a table without the
 * needed columns or total row gives an empty result.
 */
#include "ChartFigures.h"

#include "platform/data/DataSet.h"

#include <algorithm>
#include <numeric>

namespace {

/// The table's fields by position, read once per chart.
struct Columns
{
    // A field the table lacks gets a negative index, which the readers below take as absent. An
    // empty rate field gets -1 too, and the rate is then computed.
    Columns(const DataSet &table, const ChartSource &source)
        : id(table.fieldIndex(source.idField))
        , name(table.fieldIndex(source.nameField))
        , thisYear(table.fieldIndex(source.thisYearField))
        , lastYear(table.fieldIndex(source.lastYearField))
        , rate(source.rateField.isEmpty() ? -1 : table.fieldIndex(source.rateField))
    {
    }
    // Id and this year's amount are required; without the others, names are empty and last year is
    // zero.
    bool usable() const { return id >= 0 && thisYear >= 0; }

    int id, name, thisYear, lastYear, rate;
};

// Treats an absent column and a null value alike, as zero.
Currency amountAt(const DataSet &table, int row, int field)
{
    if (field < 0)
        return {};
    const QVariant value = table.valueAt(row, field);
    return value.isNull() ? Currency() : value.value<Currency>();
}

QString textAt(const DataSet &table, int row, int field)
{
    return field < 0 ? QString() : table.valueAt(row, field).toString();
}

ChartBar barOf(const DataSet &table, const Columns &columns, int row)
{
    ChartBar bar;
    bar.row = row;
    bar.id = textAt(table, row, columns.id);
    bar.name = textAt(table, row, columns.name).trimmed();
    bar.thisYear = amountAt(table, row, columns.thisYear);
    bar.lastYear = amountAt(table, row, columns.lastYear);
    // A null in the table's own rate column leaves the bar without a rate; it is not replaced by a
    // computed one.
    if (columns.rate >= 0) {
        const QVariant rate = table.valueAt(row, columns.rate);
        if (!rate.isNull())
            bar.rate = rate.value<Currency>();
    } else {
        bar.rate = ChartFigures::rate(bar.thisYear, bar.lastYear);
    }
    return bar;
}

/// One past the last row of \a row's subtree, the rows in [row + 1, end) being in table order.
int subtreeEnd(const DataSet &table, const Columns &columns, int row, int end)
{
    // With "01.", "01.01.", "01.02.", "02." in rows 0 to 3, row 0 ends at 3. The total's Id "."
    // begins none of these, so its subtree is just itself and callers have to skip that row
    // explicitly.
    const QString id = textAt(table, row, columns.id);
    int next = row + 1;
    while (next < end && textAt(table, next, columns.id).startsWith(id))
        ++next;
    return next;
}

bool holdsAmounts(const ChartBar &bar)
{
    return !bar.thisYear.isZero() || !bar.lastYear.isZero();
}

/// Percent of \a part in \a whole to four places, truncated; exact beyond 64 bits.
Currency percentOf(Currency part, Currency whole)
{
    if (whole.isZero())
        return {};
    // Multiplied before dividing to keep the four places: 1 in 3 gives 33.3333. The 128-bit
    // product cannot overflow where a 64-bit one could.
    const __int128 scaled = __int128(part.raw()) * 100 * Currency::Scale;
    return Currency::fromRaw(std::int64_t(scaled / whole.raw()));
}

} // namespace

namespace ChartFigures {

QString otherCaption()
{
    return QStringLiteral("其他");
}

QString unassignedCaption()
{
    return QStringLiteral("未列出来源");
}

std::optional<Currency> rate(Currency thisYear, Currency lastYear)
{
    // Guards the division; callers get no rate rather than a zero one. 120 against 100 gives 20.
    if (lastYear.isZero())
        return std::nullopt;
    return (thisYear - lastYear) * 100 / lastYear;
}

int totalRow(const DataSet &table, const ChartSource &source)
{
    const int id = table.fieldIndex(source.idField);
    if (id < 0)
        return -1;
    // Takes the first row whose Id equals the total's exactly.
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.valueAt(row, id).toString() == source.totalId)
            return row;
    return -1;
}

QList<ChartBar> classBars(const DataSet &table, const ChartSource &source)
{
    const Columns columns(table, source);
    if (!columns.usable())
        return {};
    const int total = totalRow(table, source);
    // The rows below the grand total: every row but it.
    int begin = 0, end = table.rowCount();
    // Each pass reads one level within [begin, end). If "201." is the only class with amounts, the
    // next pass covers just the rows below it and returns "201.01." and "201.02.". The range
    // shrinks every time, so the loop ends.
    for (;;) {
        QList<ChartBar> bars;
        QList<std::pair<int, int>> subtrees;
        for (int row = begin; row < end;) {
            if (row == total) {
                ++row;
                continue;
            }
            const int next = subtreeEnd(table, columns, row, end);
            const ChartBar bar = barOf(table, columns, row);
            if (holdsAmounts(bar)) {
                bars.append(bar);
                subtrees.append({row + 1, next});
            }
            // Jumps over the whole subtree, so only the top rows of the range become bars.
            row = next;
        }
        // Several bars, none, or a single one without rows below end the descent. The size test
        // has to come first, since first() needs an entry.
        if (bars.size() != 1 || subtrees.first().first >= subtrees.first().second)
            return bars;
        std::tie(begin, end) = subtrees.first();
    }
}

QList<ChartBar> keepLargest(const QList<ChartBar> &bars, int most, int *grouped)
{
    // Cleared before the early return, so an ungrouped result reports zero.
    if (grouped)
        *grouped = 0;
    // Below two there is no room for a kept bar beside the grouped one.
    if (most < 2 || bars.size() <= most)
        return bars;
    QList<int> order(bars.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not bars, so the table order survives. For amounts 5, 9, 1, 7 and at most 3
    // bars, 9 and 7 are kept and 其他 holds 6 from two rows.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bars[b].thisYear < bars[a].thisYear; });
    QList<bool> kept(bars.size(), false);
    for (int i = 0; i < most - 1; ++i)
        kept[order[i]] = true;
    QList<ChartBar> result;
    ChartBar other;
    other.name = otherCaption();
    int count = 0;
    for (int i = 0; i < bars.size(); ++i) {
        if (kept[i]) {
            result.append(bars[i]);
            continue;
        }
        other.thisYear += bars[i].thisYear;
        other.lastYear += bars[i].lastYear;
        ++count;
    }
    // Computed from the sums, since the rates of single rows cannot be added.
    other.rate = rate(other.thisYear, other.lastYear);
    result.append(other);
    if (grouped)
        *grouped = count;
    return result;
}

ChartShares shares(const DataSet &table, const ChartSource &source)
{
    ChartShares result;
    const int row = totalRow(table, source);
    if (row < 0)
        return result;
    Currency assigned;
    QList<ChartSlice> positive;
    for (const ChartSource::Share &share : source.shares) {
        const int field = table.fieldIndex(share.field);
        const Currency amount = amountAt(table, row, field);
        // Negative shares count here too: a total of 100 with shares 80 and -10 leaves 30
        // unassigned, and the pie adds up to 110.
        assigned += amount;
        ChartSlice slice;
        slice.caption = share.caption;
        slice.amount = amount;
        slice.field = share.field;
        // Only positive amounts can be slices. Negative ones go to leftOut, and a zero share
        // appears in neither list.
        if (Currency() < amount)
            positive.append(slice);
        else if (!amount.isZero())
            result.leftOut.append(slice);
    }
    const Currency unassigned = amountAt(table, row, table.fieldIndex(source.thisYearField)) - assigned;
    // Shares that add up to the total or more leave no unassigned slice.
    if (Currency() < unassigned) {
        ChartSlice slice;
        slice.caption = unassignedCaption();
        slice.amount = unassigned;
        positive.append(slice);
    }
    // The sum has to be complete before the 1% test and the percentages, which both divide by it.
    for (const ChartSlice &slice : std::as_const(positive))
        result.total += slice.amount;

    ChartSlice other;
    other.caption = otherCaption();
    // A slice counts as one member by default; the group has to start from none.
    other.members = 0;
    for (ChartSlice slice : std::as_const(positive)) {
        // Under 1%: amount * 100 < total, compared exactly.
        if (__int128(slice.amount.raw()) * 100 < __int128(result.total.raw())) {
            // Of a total of 1000, 9 is grouped and 10 stays a slice of its own. The unassigned
            // part can be grouped as well.
            other.amount += slice.amount;
            ++other.members;
            continue;
        }
        slice.percent = percentOf(slice.amount, result.total);
        result.slices.append(slice);
    }
    if (other.members > 0) {
        other.percent = percentOf(other.amount, result.total);
        result.slices.append(other);
    }
    // Measured against the pie's total, so these percentages are negative; with no positive slices
    // they are zero.
    for (ChartSlice &slice : result.leftOut)
        slice.percent = percentOf(slice.amount, result.total);
    return result;
}

QList<ChartBar> largestChanges(const DataSet &table, const ChartSource &source, int count)
{
    const Columns columns(table, source);
    if (!columns.usable())
        return {};
    const int total = totalRow(table, source);
    const int rows = table.rowCount();
    QList<ChartBar> changed;
    for (int row = 0; row < rows; ++row) {
        // Leaves only: a parent's change would repeat that of the rows below it.
        if (row == total || subtreeEnd(table, columns, row, rows) > row + 1)
            continue;
        const ChartBar bar = barOf(table, columns, row);
        if (!bar.change().isZero())
            changed.append(bar);
    }
    // Compares by size without sign, so a drop of 50 ranks above a rise of 30, while the bar keeps
    // its sign.
    const auto size = [](const ChartBar &bar) { return bar.change() < Currency() ? -bar.change() : bar.change(); };
    std::stable_sort(changed.begin(), changed.end(), [&](const ChartBar &a, const ChartBar &b) { return size(b) < size(a); });
    // Cuts only a longer list; resizing a shorter one would add empty bars.
    if (changed.size() > count)
        changed.resize(count);
    return changed;
}

} // namespace ChartFigures
