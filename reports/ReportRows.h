#pragma once

#include "platform/data/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class MemDataSet;

/// One row of a summary table while it is built. An amount slot stays empty (null in the
/// table) until something is added to it.
struct ReportRow
{
    QString id;
    QString parent;
    QString item;
    QString name;
    bool isClass = false;
    QString explain;
    QString lastExplain;
    std::vector<std::optional<Currency>> amounts;

    Currency amount(int slot) const { return amounts[slot].value_or(Currency()); }
    bool isZero(int slot) const { return !amounts[slot] || amounts[slot]->isZero(); }
    void add(int slot, Currency value) { amounts[slot] = amount(slot) + value; }
};

/// The rows of a summary table in the table's order: the grand total (Id ".") first, then
/// by Id, so that every row's subtree follows it. Lookups by Id are hashed; a prefix search
/// is a binary search. A report computes in these rows and writes them to its dataset once.
class ReportRows
{
public:
    /// The Id of the grand-total row.
    static QString totalId() { return QStringLiteral("."); }
    /// "  总     计", the grand total's name.
    static QString totalName();

    explicit ReportRows(int slotCount = 0) : m_slots(slotCount) {}

    void clear();
    /// Appends a row with empty amounts; call sort() before any lookup.
    ReportRow &append(const QString &id);
    /// Orders the rows (the grand total first, then by Id) and indexes them.
    void sort();
    int size() const { return int(m_rows.size()); }
    ReportRow &at(int index) { return m_rows[index]; }
    const ReportRow &at(int index) const { return m_rows[index]; }
    /// The row with exactly this Id, or nullptr.
    ReportRow *find(const QString &id);
    /// The first row, in table order, whose Id begins with \a prefix, or nullptr.
    ReportRow *findPrefix(const QString &prefix);
    /// One past the last row of row \a index's subtree: the rows after it whose Id begins
    /// with its Id (every following row for the grand total).
    int subtreeEnd(int index) const;
    /// Removes every row (but the grand total) for which \a drop is true.
    template<typename Predicate>
    void removeIf(Predicate drop)
    {
        std::vector<ReportRow> kept;
        kept.reserve(m_rows.size());
        for (ReportRow &row : m_rows)
            if (row.id == totalId() || !drop(row))
                kept.push_back(std::move(row));
        m_rows = std::move(kept);
        reindex();
    }

    /// Whether \a a comes before \a b in table order.
    static bool before(const QString &a, const QString &b);

    /// Writes the rows to \a dataSet (open, empty): the text fields named in the call and
    /// the amount slots under \a slotFields (an empty name skips a slot).
    void writeTo(MemDataSet &dataSet, const QStringList &slotFields, bool withItem, bool withLastExplain) const;

private:
    void reindex();

    int m_slots;
    std::vector<ReportRow> m_rows;
    QHash<QString, int> m_index;
};

/// Fixed-point amount divided by the money unit's divisor (truncating, as currency division does).
inline Currency inUnit(Currency amount, std::int64_t divisor)
{
    return divisor == 1 ? amount : amount / divisor;
}

/// The number of segments of a code: each ends at a "." (a last one without its "." counts
/// too), so "201.06.01." has 3. Surrounding blanks do not count.
int codeSegments(const QString &code);
/// The code of the first \a segments segments of \a code ("201." of "201.06.01." for 1); the
/// code itself when it has no more.
QString codeSegmentsPrefix(const QString &code, int segments);

/// A note's amount: in ten thousands, in the shortest decimal form, followed by "万".
QString noteAmount(Currency amount);

/// The condition line that keeps notes of special projects only, and none of the codes of
/// the setting \a excluded (comma-separated, each code as written; every code becomes a
/// quoted literal, so the setting can change nothing but the list).
QString specialProjectLine(int inc, const QString &excluded);
