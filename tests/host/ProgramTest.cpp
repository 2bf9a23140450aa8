// The program as it is started: help, scripted set-up, the demo's screenshot mode.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the built program as a child process and judges it from outside: its exit status, its two
// output streams and the files it leaves behind. The tests go through runProgram, which gives the
// child a private data folder and an offscreen display, or none, and returns a ProgramRun. Runs
// within one test share a temporary home, so a database made by one run is there for the next. The
// report test depends on that order: it first expects a refusal in an empty home, then lets a demo
// start create the database, then asks again.
struct ProgramRun
{
    // Stays -1 when the program did not start or did not finish in time, and becomes -2 after a
    // crash. The tests expect 0 or 2, so both show up as failures.
    int code = -1;
    // Both stay empty after a timeout, because runProgram returns before it reads the streams.
    QString out, err;
};

ProgramRun runProgram(const QStringList &arguments, const QTemporaryDir &home, const QByteArray &input = QByteArray(),
               int timeoutMs = 180000, bool display = true)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the child away from the data of the user running the tests. The demo test finds its
    // database under this folder for the same reason.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Takes back the platform name inserted just above as well as the two display variables. A run
    // that still succeeds like this did not need a window system.
    if (!display) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
    if (!input.isEmpty())
        process.write(input);
    // Needed even without input: a child that reads standard input to its end would otherwise wait
    // until the timeout. Data already written is still delivered first.
    process.closeWriteChannel();
    ProgramRun run;
    // False on a timeout and also when the program could not be started at all.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash gets a value of its own.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ProgramTest, HelpExplainsTheOptions)
{
    QTemporaryDir home;
    const ProgramRun run = runProgram({QStringLiteral("--help")}, home);
    EXPECT_EQ(run.code, 0);
    // The list mixes options with the names of two environment variables and a connection setting.
    // The option name is streamed so that a failure tells which text is missing.
    for (const char *option : {"--database", "--module", "--demo", "--screenshot", "--open", "--admin-password-file",
                               "--add-unit", "--add-operator", "--grant", "--unit", "PGPASSWORD", "PGPASSFILE", "passfile="})
        EXPECT_TRUE(run.out.contains(QString::fromLatin1(option))) << option;
    const ProgramRun bad = runProgram({QStringLiteral("--colour")}, home);
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--colour")));
    // 0 is a well-formed number but not an accepted unit, so this checks the range and not the
    // parsing.
    const ProgramRun badUnit = runProgram({QStringLiteral("--unit"), QStringLiteral("0")}, home);
    EXPECT_EQ(badUnit.code, 2);
    EXPECT_TRUE(badUnit.err.contains(QStringLiteral("核算单位编号"))) << badUnit.err.toStdString();
}

TEST(ProgramTest, ScriptedSetUpReadsThePasswordFromStandardInputAndNeverStoresIt)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("office.db"));
    const QString database = QStringLiteral("sqlite:") + file;
    // The "-" makes the program take the password from standard input, where runProgram writes it.
    // The checks below read what --list prints.
    const ProgramRun setup = runProgram({QStringLiteral("--database"), database, QStringLiteral("--admin-password-file"), QStringLiteral("-"),
                                  QStringLiteral("--add-unit"), QStringLiteral("1"), QStringLiteral("市本级"),
                                  QStringLiteral("--list")},
                                 home, "Very-Secret-Word\n");
    ASSERT_EQ(setup.code, 0) << setup.err.toStdString();
    EXPECT_TRUE(setup.out.contains(QStringLiteral("unit 1 市本级")));
    EXPECT_TRUE(setup.out.contains(QStringLiteral("operator admin admin")));
    EXPECT_FALSE(setup.out.contains(QStringLiteral("Very-Secret-Word")));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the database file, so a clear copy would be found whatever table
    // or column held it.
    EXPECT_FALSE(stored.readAll().contains("Very-Secret-Word"));
    // A second administrator password is ignored on a database that has operators.
    const ProgramRun again = runProgram({QStringLiteral("--database"), database, QStringLiteral("--admin-password-file"), QStringLiteral("-")},
                                 home, "other\n");
    // Ignoring the password is a notice on the error stream and not a failure, so the status stays
    // 0.
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("已忽略 --admin-password-file")));
}

TEST(ProgramTest, ScreenshotOfTheDemoWithTheSettingsDialogOpen)
{
    QTemporaryDir home;
    const QString shot = home.filePath(QStringLiteral("settings.png"));
    const ProgramRun run = runProgram({QStringLiteral("--demo"), QStringLiteral("--screenshot"), shot, QStringLiteral("--open"),
                                QStringLiteral("BudgetSetForm")},
                               home);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("tarnwick/tarnwick-demo.db"))));
    QImage image(shot);
    // A QImage is null when the file is missing and also when it cannot be decoded.
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 500);
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough and keeps the loop short: an 800 by 500
    // picture gives 267 × 167 = 44589 samples.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20); // text and controls, not a blank window

    // Without a window to open the program refuses the name and says so.
    const ProgramRun unknown = runProgram({QStringLiteral("--demo"), QStringLiteral("--screenshot"), shot, QStringLiteral("--open"),
                                    QStringLiteral("NoSuchForm")},
                                   home);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("NoSuchForm")));
}

} // namespace

namespace {

// A report from the command line needs no display, and refuses a database that is not there.
TEST(ProgramTest, AReportFromTheCommandLineWithoutADisplay)
{
    QTemporaryDir home;
    const QString csv = home.filePath(QStringLiteral("item.csv"));
    const QStringList report = {QStringLiteral("report"), QStringLiteral("item"), QStringLiteral("--demo"), QStringLiteral("--unit"),
                                QStringLiteral("1"), QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--csv"), csv};
    // The home is still empty here, so there is no demo database to report on.
    const ProgramRun missing = runProgram(report, home, QByteArray(), 180000, false);
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("不存在"))) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(csv));

    // The demo database made by a first start, then the report.
    ASSERT_EQ(runProgram({QStringLiteral("--demo"), QStringLiteral("--screenshot"), home.filePath(QStringLiteral("shot.png"))}, home).code, 0);
    // The same arguments as the refused run, again without a display; what has changed is that the
    // demo database now exists.
    const ProgramRun run = runProgram(report, home, QByteArray(), 180000, false);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("总     计")));

    // The budget table the same way; an organisation that is not there is bad input.
    const QString sheet = home.filePath(QStringLiteral("budget.csv"));
    // Ends with an option that still lacks its value; each run below appends its own code.
    const QStringList budget = {QStringLiteral("budget"), QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                                QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--csv"), sheet,
                                QStringLiteral("--organisation")};
    const ProgramRun unknown = runProgram(budget + QStringList{QStringLiteral("99.")}, home, QByteArray(), 180000, false);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("99."))) << unknown.err.toStdString();
    // Also makes sure that the file opened further down comes from the second run.
    EXPECT_FALSE(QFile::exists(sheet));
    const ProgramRun table = runProgram(budget + QStringList{QStringLiteral("02.002.")}, home, QByteArray(), 180000, false);
    EXPECT_EQ(table.code, 0) << table.err.toStdString();
    QFile budgetFile(sheet);
    ASSERT_TRUE(budgetFile.open(QIODevice::ReadOnly));
    const QByteArray budgetText = budgetFile.readAll();
    EXPECT_TRUE(budgetText.startsWith("\xEF\xBB\xBF"));
    // A column under a group heading is written as one cell, with the heading and the column name
    // joined by "|".
    EXPECT_TRUE(QString::fromUtf8(budgetText).contains(QStringLiteral("支出内容|编码,支出内容|名称,上年预算数,")));
}

} // namespace
