/*
 * Turns the collected figures into Markdown for reading a small and a big unit side by side. Small
 * helpers format single values and share one convention: zero or less means nothing was measured
 * and shows as a dash. The text is built in order: a table of operations found in both units, the
 * notes, then, if there are memory records, a table of them and a sentence per engine on what the
 * memory growth follows. Nothing is changed in the object, so the text can be produced again after
 * more records are added.
 */
#include "ScaleTable.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace bench {

namespace {

QString ms(double v)
{
    if (v <= 0)
        return QStringLiteral("-");
    return v < 10 ? QString::number(v, 'f', 2) + QStringLiteral(" ms") : QString::number(v, 'f', 0) + QStringLiteral(" ms");
}

QString times(double v) { return v > 0 ? QString::number(v, 'f', 2) + QLatin1Char('x') : QStringLiteral("-"); }

// Returns 0 instead of dividing when either side is missing, and times() and verdict() turn that 0
// into a dash.
double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

QString count(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString mib(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MiB"); }

// Time grown by about as much as the rows read (within a third either way) is linear.
QString verdict(double timeGrowth, double rowsGrowth)
{
    // Growth of 9x in time over 10x in rows gives 0.9, which falls in the linear band from 0.75 to
    // 1.33.
    const double r = ratio(timeGrowth, rowsGrowth);
    if (r <= 0)
        return QStringLiteral("-");
    if (r < 0.75)
        return QStringLiteral("below linear (%1 of the rows' growth)").arg(times(r));
    if (r <= 1.33)
        return QStringLiteral("linear (%1)").arg(times(r));
    return QStringLiteral("faster than the rows (%1)").arg(times(r));
}

} // namespace

QString ScaleTable::markdown(const QString &small, const QString &big, const QString &smallLabel, const QString &bigLabel) const
{
    QString out = QStringLiteral(
        "| Engine | Operation | %1 | %2 | Growth | QtSql floor %1 / %2 | C-API floor %1 / %2 | x one scan at %2 (QtSql / C API) "
        "| Rows read %1 / %2 | Rows returned %1 / %2 | Growth against the rows read |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n")
                      .arg(smallLabel, bigLabel);
    for (const ScaleFigure &b : m_figures) {
        if (b.unit != big)
            continue;
        const ScaleFigure *a = nullptr;
        // There is no break, so if an operation was recorded twice for the small unit the later
        // figure is used.
        for (const ScaleFigure &f : m_figures)
            if (f.unit == small && f.engine == b.engine && f.operation == b.operation)
                a = &f;
        // An operation without a small counterpart has no growth to show and gets no row.
        if (!a)
            continue;
        const double growth = ratio(b.ms, a->ms);
        // The first arg() call fills %1 to %9 in one pass; the second fills the lowest markers
        // left, %10 to %13, so its order must match the last four columns.
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 / %7 | %8 / %9 | %10 | %11 | %12 | %13 |\n")
                   .arg(b.engine, b.operation, ms(a->ms), ms(b.ms), times(growth), ms(a->qtFloorMs), ms(b.qtFloorMs),
                        ms(a->capiFloorMs), ms(b.capiFloorMs))
                   .arg(b.scanMs > 0 ? times(ratio(b.ms, b.scanMs)) + QStringLiteral(" / ") + times(ratio(b.ms, b.scanCapiMs))
                                     : QStringLiteral("-"),
                        count(a->rowsRead) + QStringLiteral(" / ") + count(b.rowsRead),
                        a->rowsReturned > 0 ? count(a->rowsReturned) + QStringLiteral(" / ") + count(b.rowsReturned)
                                            : QStringLiteral("-"),
                        verdict(growth, ratio(double(b.rowsRead), double(a->rowsRead))));
    }
    // The blank line ends the table; otherwise the notes could be taken as further rows.
    if (!m_notes.empty())
        out += QLatin1Char('\n');
    for (const QString &note : m_notes)
        out += QStringLiteral("- %1\n").arg(note);
    if (m_memory.empty())
        return out;
    out += QStringLiteral("\n| Engine | Unit | Peak RSS | Without the load | The load adds | Raw rows returned | Rows shown | "
                          "Added / raw |\n|---|---|---|---|---|---|---|---|\n");
    // Records of every unit are listed here, and one that is neither small nor big keeps its own
    // name.
    for (const ScaleMemory &m : m_memory)
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                   .arg(m.engine, m.unit == small ? smallLabel : m.unit == big ? bigLabel : m.unit, mib(m.peak), mib(m.baseline), mib(m.peak - m.baseline), mib(m.raw), count(m.rowsShown),
                        times(ratio(double(m.peak - m.baseline), double(m.raw))));
    for (const ScaleMemory &b : m_memory) {
        if (b.unit != big)
            continue;
        for (const ScaleMemory &a : m_memory) {
            if (a.unit != small || a.engine != b.engine)
                continue;
            // Baselines come off before dividing, so fixed process cost doesn't hide the growth:
            // 120 to 300 MiB over a baseline of 100 is 10x, not 2.5x.
            const double added = ratio(double(b.peak - b.baseline), double(a.peak - a.baseline));
            const double shown = ratio(double(b.rowsShown), double(a.rowsShown));
            const double read = ratio(double(b.rowsRead), double(a.rowsRead));
            // Which of the two it follows can only be told when they grow apart; within
            // half again of one's growth it follows that one.
            const auto near = [](double a, double b) { return std::abs(std::log(ratio(a, b))) < std::log(1.5); };
            // The order matters: if rows shown and read grow alike, memory near one is near the
            // other too, so that is tested first. With shown 2x, read 10x and added 2.5x, 2.5 / 2
            // = 1.25 is within 1.5, so it follows the rows shown.
            const QString follows = near(shown, read)  ? QStringLiteral("the rows shown and the rows read grow alike")
                                    : near(added, shown) ? QStringLiteral("it follows the rows shown")
                                    : near(added, read)  ? QStringLiteral("it follows the rows read")
                                                         : QStringLiteral("it grows between the rows shown and the rows read");
            out += QStringLiteral("\n%1, %2 to %3 lines a year: the load's memory grew %4, the rows shown %5, the raw rows returned %6, "
                                  "the rows read %7: %8.\n")
                       .arg(b.engine, smallLabel, bigLabel, times(added), times(shown), times(ratio(double(b.raw), double(a.raw))),
                            times(read), follows);
        }
    }
    return out;
}

} // namespace bench
