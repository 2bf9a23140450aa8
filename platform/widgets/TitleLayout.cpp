/*
 * Turns column titles, split into levels, into merged cells. The layout goes level by level from
 * the top and left to right within each, so cells come out in that order; a run of columns with
 * the same leading levels gives one cell.
 */
#include "TitleLayout.h"

#include <algorithm>

QStringList TitleLayout::levels(const QString &title)
{
    return title.split(QLatin1Char('|'));
}

int TitleLayout::levelCount(const QList<QStringList> &titles)
{
    qsizetype count = 1;
    for (const QStringList &t : titles)
        count = std::max(count, t.size());
    return int(count);
}

static bool samePrefix(const QStringList &a, const QStringList &b, int level)
{
    // Both lists must be longer than level, or at() runs past the end; layout() checks the sizes
    // before calling.
    for (int i = 0; i <= level; ++i)
        if (a.at(i) != b.at(i))
            return false;
    return true;
}

QList<TitleCell> TitleLayout::layout(const QList<QStringList> &titles, int boundary)
{
    QList<TitleCell> cells;
    const int levelsTotal = levelCount(titles);
    const int n = int(titles.size());
    for (int level = 0; level < levelsTotal; ++level) {
        int i = 0;
        while (i < n) {
            const QStringList &t = titles.at(i);
            const int depth = int(t.size());
            if (level >= depth) { // covered by this column's last level above
                ++i;
                continue;
            }
            TitleCell cell;
            cell.firstColumn = cell.lastColumn = i;
            cell.level = level;
            cell.text = t.at(level);
            if (level == depth - 1) {
                // For "A|x", "A|y", "B" the total is 2: B's cell at level 0 spans 2 - 0 = 2
                // levels, while A covers columns 0 to 1.
                cell.levelSpan = levelsTotal - level;
                cells.append(cell);
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && j != boundary && titles.at(j).size() > level + 1
                   && samePrefix(titles.at(j), t, level))
                ++j;
            cell.lastColumn = j - 1;
            cells.append(cell);
            i = j;
        }
    }
    return cells;
}
