// The roll-over from the command line, on the demo: the summary, refusals that write
// nothing, and a roll-over with no uplift whose reports equal those of its source year.

#include "BatchFixture.h"

#include "tests/entry/BudgetRows.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

namespace {

// Drives the command line in-process through HostBatch::run and checks three things: what it
// prints, its exit status, and the budget rows it leaves in the database. Each test first sets the
// edit year, which the roll-over's target year has to match, then calls run() and compares row
// snapshots from year() or CSV lines from report(). Database and settings are shared by all runs
// within a test, so a later run sees what an earlier one wrote.
class RollOverBatchTest : public BatchFixture
{
protected:
    RollOverBatchTest() : BatchFixture("rollover") {}

    /// The exit status of `tarnwick COMMAND arguments`, its standard output in \a out and
    /// its standard error in \a errors.
    int run(const QString &command, const QStringList &arguments, QString *out = nullptr, QString *errors = nullptr)
    {
        QString errText;
        QTextStream e(&errText);
        QBuffer o;
        o.open(QIODevice::WriteOnly);
        // The caller's arguments sit between the fixed options, so a case with an empty list still
        // runs against the demo, unit 1 and the test database.
        const int status = HostBatch::run(QStringList{QStringLiteral("tarnwick"), command, QStringLiteral("--demo"),
                                                      QStringLiteral("--unit"), QStringLiteral("1")}
                                              + arguments
                                              + QStringList{QStringLiteral("--database"), db.connectionString(),
                                                            QStringLiteral("--module"), QStringLiteral(TARNWICK_MODULE_PATH)},
                                          e, &o);
        e.flush();
        if (out)
            *out = QString::fromUtf8(o.data());
        if (errors)
            *errors = errText;
        return status;
    }

    // Stored for unit 1, the same unit that run() passes and year() filters on.
    void setEditYear(int year) { host.settings().write(QStringLiteral("Tarnwick.EditYear"), QString::number(year), 1); }

    QStringList year(int y) { return budgetRows(db.connection(), QStringLiteral("Inc = 1 AND IsYear = %1").arg(y)); }

    /// A report's CSV for \a y, its lines without those naming the year.
    QStringList report(const QString &kind, int y)
    {
        const QString path = file(QStringLiteral("%1-%2.csv").arg(kind).arg(y));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a failed run the list may be nearly empty, which the caller's
        // size check catches.
        EXPECT_EQ(run(QStringLiteral("report"), {kind, QStringLiteral("--year"), QString::number(y), QStringLiteral("--csv"), path}), 0);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    }
};

TEST_F(RollOverBatchTest, PrintsTheSummaryAndSkipsWhatIsThereOnTheNextRun)
{
    setEditYear(2026);
    QString out, errors;
    ASSERT_EQ(run(QStringLiteral("rollover"), {QStringLiteral("--from"), QStringLiteral("2025"), QStringLiteral("--uplift"),
                                               QStringLiteral("3"), QStringLiteral("--class-uplift"), QStringLiteral("201=-5"),
                                               QStringLiteral("--class-uplift=205.=0"), QStringLiteral("--approved-too")},
                  &out, &errors),
              0)
        << errors.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("2025 年度预算结转到 2026 年度"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("跳过的预算单位（2026 年度已有预算）：0")));
    EXPECT_TRUE(out.contains(QStringLiteral("核定数合计：2025 年度 ")));
    // Farming's budgets are kept by another operator: refused, each named.
    EXPECT_TRUE(out.contains(QStringLiteral("：操作员“demo”不在该单位所属预算归口部门的操作员名单中")));
    // The rows as the first run left them; the second run must not alter them.
    const QStringList written = year(2026);
    EXPECT_FALSE(written.isEmpty());

    ASSERT_EQ(run(QStringLiteral("rollover"), {QStringLiteral("--from"), QStringLiteral("2025"), QStringLiteral("--organisation"),
                                               QStringLiteral("03.")},
                  &out),
              0);
    // Nothing left to roll over still counts as success. The next check proves that units were
    // skipped without fixing their number: the line ending in 0 must be absent.
    EXPECT_TRUE(out.contains(QStringLiteral("结转的预算单位：0"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("跳过的预算单位（2026 年度已有预算）：0")));
    EXPECT_EQ(year(2026), written);
}

TEST_F(RollOverBatchTest, BadInputWritesNothingAndExitsWithStatusTwo)
{
    setEditYear(2026);
    // Compared as a snapshot, so the test doesn't depend on 2026 being empty at the start.
    const QStringList before = year(2026);
    // Each case pairs the arguments with a text the error output must contain. Class 999 is
    // reported as "999.", with the dot added. The 2019 case names 2026, the edit year, as its
    // target, so the missing source budgets are what gets refused.
    const struct { QStringList args; const char *says; } cases[] = {
        {{}, "--from"},
        {{"--from", "2025", "--uplift", "abc"}, "--uplift"},
        {{"--from", "2025", "--uplift", "-101"}, "超出范围"},
        {{"--from", "2025", "--class-uplift", "999=5"}, "999."},
        {{"--from", "2025", "--class-uplift", "201"}, "科目编码=百分比"},
        {{"--from", "2025", "--organisation", "77."}, "77."},
        {{"--from", "2025", "--to", "2027"}, "当前编辑预算数据年度是 2026 年"},
        {{"--from", "2019", "--to", "2026"}, "没有预算"},
        {{"--from", "2025", "--colour", "red"}, "--colour"},
    };
    // Rows are compared after each case, so a stray write is reported with the arguments that
    // caused it.
    for (const auto &k : cases) {
        QString errors;
        EXPECT_EQ(run(QStringLiteral("rollover"), k.args, nullptr, &errors), 2) << k.args.join(' ').toStdString();
        EXPECT_TRUE(errors.contains(QString::fromUtf8(k.says))) << k.args.join(' ').toStdString() << ": " << errors.toStdString();
        EXPECT_EQ(year(2026), before) << k.args.join(' ').toStdString();
    }
}

TEST_F(RollOverBatchTest, WithNoUpliftAndBothFiguresTheReportsEqualTheSourceYears)
{
    // Farming's budgets are kept by another operator; here the demo operator may write them.
    db.exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = 'zhang,demo' WHERE Id = 5"));
    // Both demo years move on by two, so that the target years' "last year" is a copy too.
    for (const int from : {2024, 2025}) {
        // Must precede the run: a target other than the edit year is refused. The passes copy 2024
        // to 2026, then 2025 to 2027.
        setEditYear(from + 2);
        QString errors;
        ASSERT_EQ(run(QStringLiteral("rollover"), {QStringLiteral("--from"), QString::number(from), QStringLiteral("--to"),
                                                   QString::number(from + 2), QStringLiteral("--approved-too")},
                      nullptr, &errors),
                  0)
            << errors.toStdString();
    }
    for (const QString kind : {QStringLiteral("item"), QStringLiteral("org"), QStringLiteral("contrast")}) {
        QStringList source = report(kind, 2025);
        QStringList target = report(kind, 2027);
        // Keeps two empty or failed reports from passing as equal.
        ASSERT_GT(source.size(), 10) << kind.toStdString();
        // The lookarounds match the year only as a whole number: 2025 is replaced in "2025-12" but
        // not in "120250".
        const auto year = [](int y) { return QRegularExpression(QStringLiteral("(?<!\\d)%1(?!\\d)").arg(y)); };
        // Both sides get the same marks: 2025 and 2027 become YEAR, 2024 and 2026 become LAST, so
        // any difference left is in the content.
        source.replaceInStrings(year(2025), QStringLiteral("YEAR")).replaceInStrings(year(2024), QStringLiteral("LAST"));
        target.replaceInStrings(year(2027), QStringLiteral("YEAR")).replaceInStrings(year(2026), QStringLiteral("LAST"));
        EXPECT_EQ(target.size(), source.size()) << kind.toStdString();
        int differing = 0;
        // Stops at the shorter list, since a size mismatch above doesn't end the test, and after
        // five differing lines per report kind.
        for (qsizetype i = 0; i < std::min(source.size(), target.size()) && differing < 5; ++i)
            if (source[i] != target[i]) {
                ++differing;
                ADD_FAILURE() << kind.toStdString() << " line " << i << "\n  source: " << source[i].toStdString()
                              << "\n  target: " << target[i].toStdString();
            }
    }
}

} // namespace
