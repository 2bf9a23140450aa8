/*
 * Holds the rows of a report in memory, keeps them in code order and copies them to a data set.
 * Rows are appended first and then sorted, which also builds the index for exact lookups; prefix
 * lookups and subtree ranges rely on the sorted order itself. A descendant's Id begins with its
 * ancestor's Id, so a subtree is one unbroken run of rows. The functions at the end work on dotted
 * codes, note amounts and a query condition, apart from the rows.
 */
#include "ReportRows.h"

#include "platform/data/SqlText.h"

#include "platform/data/MemDataSet.h"

#include <algorithm>

QString ReportRows::totalName()
{
    return QStringLiteral("  总     计");
}

void ReportRows::clear()
{
    m_rows.clear();
    m_index.clear();
}

// The slots start unset, which differs from zero. The new row cannot be found by Id until sort()
// or reindex() has run.
ReportRow &ReportRows::append(const QString &id)
{
    ReportRow &row = m_rows.emplace_back();
    row.id = id;
    row.amounts.resize(m_slots);
    return row;
}

bool ReportRows::before(const QString &a, const QString &b)
{
    // The grand total leads even where a code sorts below "." (a code beginning with "-").
    const bool aTotal = a == totalId(), bTotal = b == totalId();
    // Two totals compare as equal, neither before the other, as a sort order requires.
    if (aTotal || bTotal)
        return aTotal && !bTotal;
    return QString::compare(a, b) < 0;
}

// Rows with the same Id keep the order in which they were appended. Positions change here, so the
// index is rebuilt at once.
void ReportRows::sort()
{
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const ReportRow &a, const ReportRow &b) { return before(a.id, b.id); });
    reindex();
}

void ReportRows::reindex()
{
    m_index.clear();
    m_index.reserve(int(m_rows.size()));
    // Backwards, so that a repeated Id finds its first row.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        m_index.insert(m_rows[i].id, i);
}

ReportRow *ReportRows::find(const QString &id)
{
    const auto it = m_index.constFind(id);
    return it == m_index.constEnd() ? nullptr : &m_rows[it.value()];
}

// Needs sorted rows. With "10.", "11." and "11.01.", the prefix "11" gives "11.", the first that
// begins with it. The total is handled apart because it leads whatever its text, and its row is
// taken to be the first.
ReportRow *ReportRows::findPrefix(const QString &prefix)
{
    if (prefix == totalId())
        return m_rows.empty() ? nullptr : &m_rows.front();
    // Every Id beginning with the prefix sorts at or after it, and before any other Id
    // that sorts after the prefix.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), prefix,
                                     [](const ReportRow &row, const QString &key) { return before(row.id, key); });
    if (it == m_rows.end() || !it->id.startsWith(prefix))
        return nullptr;
    return &*it;
}

// Gives the index just past the last descendant, so the range is index + 1 up to but not including
// the result. With "11.", "11.01." and "12." at 1, 2 and 3, index 1 gives 3. A row without
// descendants gives index + 1, an empty range.
int ReportRows::subtreeEnd(int index) const
{
    const QString &id = m_rows[index].id;
    if (id == totalId())
        return int(m_rows.size());
    int end = index + 1;
    while (end < int(m_rows.size()) && m_rows[end].id.startsWith(id))
        ++end;
    return end;
}

void ReportRows::writeTo(MemDataSet &dataSet, const QStringList &slotFields, bool withItem, bool withLastExplain) const
{
    const Field id = dataSet.fieldByName(QStringLiteral("Id"));
    const Field parent = dataSet.fieldByName(QStringLiteral("Parent"));
    const Field name = dataSet.fieldByName(QStringLiteral("Name"));
    const Field isClass = dataSet.fieldByName(QStringLiteral("IsClass"));
    const Field explain = dataSet.fieldByName(QStringLiteral("Explain"));
    // Looked up only on request, because not every report's data set defines these fields.
    std::optional<Field> item, lastExplain;
    if (withItem)
        item = dataSet.fieldByName(QStringLiteral("Item"));
    if (withLastExplain)
        lastExplain = dataSet.fieldByName(QStringLiteral("LastExplain"));
    std::vector<std::optional<Field>> targets;
    // Position in slotFields is the slot number; an empty name keeps the place but leaves that
    // slot unwritten.
    for (const QString &fieldName : slotFields)
        targets.push_back(fieldName.isEmpty() ? std::nullopt : std::optional<Field>(dataSet.fieldByName(fieldName)));

    dataSet.disableControls();
    try {
        for (const ReportRow &row : m_rows) {
            dataSet.append();
            Field(id).setValue(row.id);
            Field(parent).setValue(row.parent);
            Field(name).setValue(row.name);
            Field(isClass).setValue(row.isClass);
            if (!row.explain.isEmpty())
                Field(explain).setValue(row.explain);
            if (item)
                item->setValue(row.item);
            if (lastExplain && !row.lastExplain.isEmpty())
                lastExplain->setValue(row.lastExplain);
            // Unset amounts are skipped, so their fields stay null instead of showing as zero.
            for (int s = 0; s < int(targets.size()) && s < int(row.amounts.size()); ++s)
                if (targets[s] && row.amounts[s])
                    targets[s]->setCurrency(*row.amounts[s]);
            dataSet.post();
        }
    } catch (...) {
        // The controls are switched on again before the exception goes on, or the grid would stay
        // frozen after a failed write.
        dataSet.enableControls();
        throw;
    }
    dataSet.enableControls();
}

// Counts the parts with or without a closing dot: "11.01." has two dots and gives 2, "11.01" has
// one dot plus an open part and also gives 2. A blank code gives 0.
int codeSegments(const QString &code)
{
    const QString trimmed = code.trimmed();
    const int dots = int(trimmed.count(QLatin1Char('.')));
    return dots + (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) ? 0 : 1);
}

// Keeps the closing dot: two segments of "11.01.02." give "11.01.". A code with fewer dots than
// asked for comes back whole, as it does for zero segments.
QString codeSegmentsPrefix(const QString &code, int segments)
{
    const QString trimmed = code.trimmed();
    qsizetype at = -1;
    for (int s = 0; s < segments; ++s) {
        at = trimmed.indexOf(QLatin1Char('.'), at + 1);
        if (at < 0)
            return trimmed;
    }
    return segments > 0 ? trimmed.left(at + 1) : trimmed;
}

// Always counts in 万, whatever money unit the report uses: 30000 becomes 3.
QString noteAmount(Currency amount)
{
    return (amount / 10000).toString() + QStringLiteral("万");
}

QString specialProjectLine(int inc, const QString &excluded)
{
    const QString incText = QString::number(inc);
    QString line = QStringLiteral("AND Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = ") + incText + QStringLiteral(" AND IsSpecial <> 0");
    if (!excluded.isEmpty()) {
        QStringList literals;
        for (const QString &code : excluded.split(QLatin1Char(',')))
            literals.append(sqlQuoted(code));
        line += QStringLiteral(" AND Id NOT IN (") + literals.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return line + QStringLiteral("))");
}
