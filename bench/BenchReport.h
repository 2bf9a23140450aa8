#pragma once

// What every foundation benchmark prints: the operation, the rows in its table, its median
// time, the floor under it (the least statement that gives the same rows, run bare on the
// same data and connection), their ratio, and the indexes its statements use.

#include "platform/data/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace bench {

/// Median milliseconds of \a run, repeated until about \a budgetMs have passed (at least
/// three and at most fifty times); \a prepare runs before each repetition, untimed.
double medianMs(const std::function<void()> &run, const std::function<void()> &prepare = {},
                double budgetMs = 300);
/// From now on medianMs repeats exactly \a runs times (0: by its budget again). For
/// operations of a minute each, where three repetitions of everything would take hours.
void setRepetitions(int runs);

/// Reads every value of a statement's rows through a bare forward-only QSqlQuery; returns
/// the raw size of the rows (8 bytes a number, the UTF-8 length of a text).
qint64 bareRead(const Connection &c, const QString &sql, qint64 *rowsRead = nullptr);
/// Median milliseconds of reading every statement of \a statements bare, in order;
/// \a rowsReturned, when given, gets the rows they return together.
double bareReadsMs(const Connection &c, const QStringList &statements, qint64 *rowsReturned = nullptr);

/// The indexes (and full scans) the engine's plan uses for \a statement, e.g.
/// "IX_CFB_BUDITEM_PARENT, IX_CFB_BUDITEM_PARENT (covering)" or "scan CFB_BUDEXT".
QString planOf(const Connection &connection, const QString &statement);
/// The plans of several statements, each once, joined by "; ".
QString plansOf(const Connection &connection, const QStringList &statements);

/// Peak memory of the process in bytes since the last resetPeak() (Linux VmHWM).
qint64 peakBytes();
qint64 currentBytes();
void resetPeak();

struct Figure
{
    QString engine;
    QString operation;
    qint64 rows = 0;      ///< rows in the table the operation works on
    double ms = 0;
    double floorMs = 0;
    QString target;       ///< e.g. "3x" or "< 20 ms"
    QString plan;
    QString note;         ///< memory, or what the floor is
};

class Report
{
public:
    void add(const Figure &figure);
    /// The table in Markdown, one line per figure.
    QString markdown() const;

private:
    std::vector<Figure> m_figures;
};

} // namespace bench
