/*
 * Measures an operation and the bare reads under it, finds which indexes the engine would use, and
 * collects the results as a table. Timings go through medianMs, which decides how often to repeat;
 * the bare reads run inside it on the given connection. Plans come from the engine's own EXPLAIN
 * output, reduced by pattern matching to short names. The repetition count is a process-wide
 * setting, so it has to be set before the measurements it should affect. Report prints each figure
 * as it is added and keeps it for the Markdown table.
 */
#include "BenchReport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {
// Zero leaves the number of runs to the time budget in medianMs; a positive value overrides the
// budget and both of its limits.
int g_repetitions = 0;
}

void setRepetitions(int runs) { g_repetitions = runs; }

double medianMs(const std::function<void()> &run, const std::function<void()> &prepare, double budgetMs)
{
    std::vector<double> times;
    double total = 0;
    const auto more = [&] {
        if (g_repetitions > 0)
            return times.size() < size_t(g_repetitions);
        // Only the time of run() counts towards the budget, not that of prepare(). With a budget
        // of 300, runs of 80 ms stop after four (240 is below 300, 320 is not), runs of 2 s after
        // three, and runs of 1 ms after fifty.
        return times.size() < 3 || (total < budgetMs && times.size() < 50);
    };
    while (more()) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        total += ms;
    }
    std::sort(times.begin(), times.end());
    // With an even number of runs this is the upper of the two middle times: four runs give index
    // 2, the third smallest. At least one run has been made, so the index is valid.
    return times[times.size() / 2];
}

// Reads every value of a statement's rows through a bare forward-only QSqlQuery; returns the
// raw size of the rows (8 bytes a number, the UTF-8 length of a text).
qint64 bareRead(const Connection &c, const QString &sql, qint64 *rowsRead)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(c.driver() == Connection::Driver::SQLite ? QSql::LowPrecisionDouble : QSql::HighPrecision);
    // A failed statement is reported but not fatal: next() then yields nothing and the result is 0
    // bytes and 0 rows.
    if (!q.exec(sql))
        std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(sql));
    qint64 bytes = 0, rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                continue;
            // A row of 7, "é" and NULL counts 8 + 2 + 0 = 10 bytes. The test is on the type the
            // driver delivers, so a number that arrives as a string is counted by its length.
            bytes += v.metaType().id() == QMetaType::QString ? v.toString().toUtf8().size() : 8;
        }
    }
    if (rowsRead)
        *rowsRead = rows;
    return bytes;
}

namespace {

// Fetches every value once, as the program's Query takes it from the driver, and converts
// nothing (the raw size of bareRead converts every text to UTF-8). Returns the rows.
qint64 bareFetch(const Connection &c, const QString &sql)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(c.driver() == Connection::Driver::SQLite ? QSql::LowPrecisionDouble : QSql::HighPrecision);
    if (!q.exec(sql))
        std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(sql));
    const int columns = q.record().count();
    qint64 nulls = 0, rows = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < columns; ++i)
            nulls += q.value(i).isNull();
    }
    // The volatile write makes the null count an observable result, so the compiler cannot drop
    // the work that leads to it.
    static volatile qint64 sink = 0;
    sink = sink + nulls;
    return rows;
}

} // namespace

double bareReadsMs(const Connection &c, const QStringList &statements, qint64 *rowsReturned)
{
    return medianMs([&] {
        // Starts at zero in each repetition, so the caller gets the rows of one pass and not the
        // sum over the repeated runs.
        qint64 rows = 0;
        for (const QString &s : statements)
            rows += bareFetch(c, s);
        if (rowsReturned)
            *rowsReturned = rows;
    });
}

namespace {

QStringList sqlitePlan(const Connection &c, const QString &statement)
{
    QStringList out;
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + statement))
        return {QStringLiteral("(no plan: %1)").arg(q.lastError().text())};
    // The order of the tests below matters. "SCAN T USING INDEX IX_A" matches both index and scan,
    // and is reported as IX_A because index is tried first. A covering index gets a suffix, so
    // "USING COVERING INDEX IX_A" gives "IX_A (covering)".
    static const QRegularExpression index(QStringLiteral("USING (COVERING )?INDEX (\\w+)"));
    static const QRegularExpression key(QStringLiteral("USING (INTEGER )?PRIMARY KEY"));
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\w+)"));
    const int detail = q.record().indexOf(QStringLiteral("detail"));
    while (q.next()) {
        const QString d = q.value(detail).toString();
        if (const auto m = index.match(d); m.hasMatch())
            out << m.captured(2) + (m.captured(1).isEmpty() ? QString() : QStringLiteral(" (covering)"));
        else if (key.match(d).hasMatch())
            out << QStringLiteral("primary key");
        else if (const auto s = scan.match(d); s.hasMatch() && !d.contains(QLatin1String("CONSTANT ROW")))
            out << QStringLiteral("scan ") + s.captured(1);
        else if (d.contains(QLatin1String("TEMP B-TREE")))
            out << QStringLiteral("sort");
    }
    return out;
}

QStringList postgresPlan(const Connection &c, const QString &statement)
{
    QStringList out;
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("EXPLAIN ") + statement))
        return {QStringLiteral("(no plan: %1)").arg(q.lastError().text())};
    // "Bitmap Index Scan on ix_a" does not match the first pattern, which needs the word "using",
    // and so reaches its own. Plain EXPLAIN only plans the statement; it does not run it.
    static const QRegularExpression index(QStringLiteral("(Index Only Scan|Index Scan)(?: Backward)? using (\\w+)"));
    static const QRegularExpression bitmap(QStringLiteral("Bitmap Index Scan on (\\w+)"));
    static const QRegularExpression scan(QStringLiteral("Seq Scan on (\\w+)"));
    // A sort node is recognised by its arrow, or by "Sort" at the very start of a line when it is
    // the top of the plan. The indented "Sort Key:" detail lines fit neither test and are not
    // counted.
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (const auto m = index.match(line); m.hasMatch())
            out << m.captured(2) + (m.captured(1) == u"Index Only Scan" ? QStringLiteral(" (covering)") : QString());
        else if (const auto b = bitmap.match(line); b.hasMatch())
            out << b.captured(1) + QStringLiteral(" (bitmap)");
        else if (const auto s = scan.match(line); s.hasMatch())
            out << QStringLiteral("scan ") + s.captured(1);
        else if (line.contains(QLatin1String("Hashed SubPlan")) || line.contains(QLatin1String("hashed SubPlan")))
            out << QStringLiteral("hashed subplan");
        else if (line.trimmed().startsWith(QLatin1String("->  Sort")) || line.startsWith(QLatin1String("Sort")))
            out << QStringLiteral("sort");
    }
    return out;
}

// Reads one field of /proc/self/status, given there in kB: "VmHWM:  1234 kB" is cut to "1234 kB",
// then to 1234, and returned as 1263616 bytes. The result is 0 when the file cannot be opened or
// has no such field.
qint64 statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace

QString planOf(const Connection &connection, const QString &statement)
{
    QStringList parts = connection.driver() == Connection::Driver::SQLite ? sqlitePlan(connection, statement)
                                                                           : postgresPlan(connection, statement);
    // A join can use one index in several steps; it is named once, at its first place. A plan in
    // which no pattern matched becomes "-".
    parts.removeDuplicates();
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

QString plansOf(const Connection &connection, const QStringList &statements)
{
    QStringList out;
    for (const QString &s : statements) {
        const QString plan = planOf(connection, s);
        if (!out.contains(plan))
            out << plan;
    }
    return out.join(QStringLiteral("; "));
}

qint64 peakBytes() { return statusField("VmHWM"); }
qint64 currentBytes() { return statusField("VmRSS"); }

void resetPeak()
{
    // On Linux, writing 5 here sets the peak back to the current resident size, not to zero, so a
    // later peakBytes() still includes the memory held now. Where the file cannot be opened,
    // nothing happens.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void Report::add(const Figure &figure)
{
    m_figures.push_back(figure);
    // A floor of 0 stands for one that was not measured, so the ratio is printed as 0 here and as
    // "-" in the Markdown table.
    const double ratio = figure.floorMs > 0 ? figure.ms / figure.floorMs : 0;
    std::printf("%-10s | %-52s | %8lld | %9.3f ms | %9.3f ms | %7.2f | %s %s\n", qPrintable(figure.engine),
                qPrintable(figure.operation), figure.rows, figure.ms, figure.floorMs, ratio,
                qPrintable(figure.plan), qPrintable(figure.note));
    std::fflush(stdout);
}

QString Report::markdown() const
{
    QString out = QStringLiteral("| Engine | Operation | Rows in table | Time | Floor | Ratio | Target | Indexes used | Note |\n"
                                 "|---|---|---|---|---|---|---|---|---|\n");
    for (const Figure &f : m_figures) {
        const QString ratio = f.floorMs > 0 ? QString::number(f.ms / f.floorMs, 'f', 2) : QStringLiteral("-");
        // The arg calls fill the lowest marks still open: %1 to %3, then the two times, then %6 to
        // %9, so their order must follow the columns. Times below 10 ms get three decimals and
        // longer ones one: 9.876 stays, 12.34 becomes 12.3.
        out += QStringLiteral("| %1 | %2 | %3 | %4 ms | %5 ms | %6 | %7 | %8 | %9 |\n")
                   .arg(f.engine, f.operation, QLocale::c().toString(f.rows))
                   .arg(f.ms, 0, 'f', f.ms < 10 ? 3 : 1)
                   .arg(f.floorMs, 0, 'f', f.floorMs < 10 ? 3 : 1)
                   .arg(ratio, f.target, f.plan, f.note);
    }
    return out;
}

} // namespace bench
