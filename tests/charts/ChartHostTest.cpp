// The charts through the program: the batch report's --chart, the 图表 button on the host's
// toolbar, the printed page, and the pictures of the docs (written only when
// TARNWICK_SCREENSHOT_DIR names a folder).

#include "tests/host/BatchFixture.h"

#include "platform/widgets/DataGrid.h"
#include "host/GridPrinter.h"
#include "host/HostProgram.h"
#include "host/MainWindow.h"

#include "module/UserForms.h"
#include "platform/data/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The size docs/reports.md gives for the batch's picture.
const QSize chartImageSize(1600, 900);

class ChartHost : public BatchFixture
{
protected:
    ChartHost() : BatchFixture("report") {}

    // The common arguments of a batch run, with no output named. Tests append --csv or --chart;
    // used bare, the list is itself the case of a run that asks for no output.
    QStringList demo(const char *report)
    {
        return {QString::fromLatin1(report), QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"),
                QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--money-unit"), QStringLiteral("万元")};
    }

    /// Opens a report in \a window and answers its dialog with \a choose and OK.
    TUserForm *openReport(MainWindow &window, const QString &factory, std::function<void(QDialog &)> choose = {})
    {
        // The action creates the subwindow, and subWindowList() is in creation order, so the last
        // entry is the new report.
        window.factoryAction(factory)->trigger();
        QMdiSubWindow *sub = window.mdiArea()->subWindowList().last();
        window.mdiArea()->setActiveSubWindow(sub);
        sub->showMaximized();
        // The answer has to be in place before tbOpen runs, because the command shows the filter
        // dialog modally and this handler is what closes it. It keeps its own copy of choose, as
        // it stays installed after this method returns.
        dialogs.onModal = [choose](QDialog *dialog) {
            if (choose)
                choose(*dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
            return dialog->result();
        };
        auto *form = static_cast<TUserForm *>(sub->widget());
        form->RunCommand(tbOpen);
        // Lets queued events run before the caller looks at the toolbar or the form.
        QTest::qWait(20);
        return form;
    }
    /// The 图表 button as the toolbar shows it for the active window.
    static QToolButton *chartButton(MainWindow &window)
    {
        // Buttons of several open reports share this object name, so visibility tells which one
        // belongs to the active window. The main window has to be shown first, since a child of a
        // hidden window is not visible either.
        for (QToolButton *button : window.findChildren<QToolButton *>(QStringLiteral("BtnChart")))
            if (button->isVisible())
                return button;
        return nullptr;
    }
    // Runs the active form's print command, takes the request it makes and prints that to a PDF to
    // count the pages. The grid is checked with EXPECT and an explicit return because ASSERT
    // cannot be used in a function that returns a value; 0 then stands for no print.
    int printedPages(MainWindow &window, const QString &file)
    {
        auto *form = static_cast<TUserForm *>(window.mdiArea()->activeSubWindow()->widget());
        const Host::PrintRequest print = host.capturePrint([form] { form->RunCommand(tbPrinter); });
        EXPECT_TRUE(print.grid);
        if (!print.grid)
            return 0;
        GridPrinter printer(print.grid, print.title, print.subtitle);
        EXPECT_TRUE(printer.printToPdf(file));
        return printer.pageCount();
    }
};

TEST_F(ChartHost, TheBatchDrawsTheChartWithoutADisplay)
{
    QString errors;
    const QString png = file(QStringLiteral("item.png"));
    ASSERT_EQ(batch(demo("item") + QStringList{QStringLiteral("--chart"), png}, &errors), 0) << errors.toStdString();
    EXPECT_EQ(QImage(png).size(), chartImageSize);

    // Both files at once; a PDF by its suffix.
    const QString csv = file(QStringLiteral("contrast.csv")), pdf = file(QStringLiteral("contrast.pdf"));
    // Asking for the table and the chart in one run must produce both, and the first bytes show
    // that the .pdf suffix chose a real PDF, not a picture under that name.
    ASSERT_EQ(batch(demo("contrast") + QStringList{QStringLiteral("--csv"), csv, QStringLiteral("--chart"), pdf}, &errors), 0)
        << errors.toStdString();
    EXPECT_TRUE(QFile::exists(csv));
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
}

TEST_F(ChartHost, BadChartOptionsWriteNothing)
{
    const QString csv = file(QStringLiteral("out.csv"));
    // In order: a suffix that is neither .png nor .pdf, no output named, and --chart as the last
    // word without its file. The first and last also name a good CSV, so its absence shows that
    // the options are refused before anything is written.
    const QList<QPair<QStringList, QString>> cases = {
        {demo("org") + QStringList{QStringLiteral("--csv"), csv, QStringLiteral("--chart"), file(QStringLiteral("out.jpg"))},
         QStringLiteral(".png 或 .pdf")},
        {demo("org"), QStringLiteral("--csv 或 --chart")},
        {demo("org") + QStringList{QStringLiteral("--csv"), csv, QStringLiteral("--chart")}, QStringLiteral("--chart")},
    };
    for (const auto &[arguments, message] : cases) {
        QString errors;
        // Status 2 marks refused arguments; the missing folder below ends with status 1 because it
        // shows up when the file is written.
        EXPECT_EQ(batch(arguments, &errors), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(csv));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("out.jpg"))));
    }
    // A folder that is not there: the database was fine, the file refused (status 1).
    QString errors;
    const QString nowhere = file(QStringLiteral("missing/out.png"));
    EXPECT_EQ(batch(demo("item") + QStringList{QStringLiteral("--chart"), nowhere}, &errors), 1);
    EXPECT_TRUE(errors.contains(nowhere)) << errors.toStdString();
}

TEST_F(ChartHost, TheChartIsStagedWithTheOtherOutputsAndNeverReplacesTheDatabase)
{
    // The CSV fails when it is written at the end: the chart, staged beside it, is not written.
    const QString png = file(QStringLiteral("item.png"));
    QString errors;
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk. The failure
    // thus comes while the outputs are being written, not while the options are checked.
    EXPECT_EQ(batch(demo("item") + QStringList{QStringLiteral("--csv"), QStringLiteral("/dev/full"), QStringLiteral("--chart"), png},
                    &errors),
              1)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("/dev/full"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(png));

    // The rest compares the database file byte for byte, which needs a database that is a single
    // file. The checks above have already run for other connections.
    const QString database = Connection::sqliteFile(db.connectionString());
    if (database.isEmpty())
        GTEST_SKIP() << "an SQLite file only";
    QFile original(database);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // A chart named as a link to the database.
    const QString link = file(QStringLiteral("budget.png"));
    // The link's name ends in .png, so the suffix check lets it through and the refusal has to
    // come from noticing where the link leads.
    ASSERT_TRUE(QFile::link(database, link));
    EXPECT_EQ(batch(demo("item") + QStringList{QStringLiteral("--chart"), link}, &errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("数据库"))) << errors.toStdString();

    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // Unchanged bytes are not enough: replacing the link itself with a picture would leave the
    // database intact, so the link must still be a link.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(ChartHost, TheToolbarButtonShowsTheChartAndItPrintsOnAPageOfItsOwn)
{
    // Declared before the window so that it is destroyed after it; the window and its forms use
    // the module until they are gone.
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.resize(1280, 800);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    // The window is told once the operator and the unit are both set, before a report is opened.
    window.sessionChanged();
    TUserForm *form = openReport(window, QStringLiteral("BudgetTotalForm"));
    // The page count without a chart is the baseline. The test compares with it instead of a fixed
    // number, so the amount of demo data does not matter.
    const int plain = printedPages(window, file(QStringLiteral("plain.pdf")));
    EXPECT_GE(plain, 1);

    QToolButton *button = chartButton(window);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("图表"));
    button->click();
    QTest::qWait(20);
    QWidget *pane = form->findChild<QWidget *>(QStringLiteral("ChartPane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // A pane can be visible and still be squeezed to nothing by the layout, so its height is
    // checked as well.
    EXPECT_GT(pane->height(), 150);
    EXPECT_EQ(printedPages(window, file(QStringLiteral("charted.pdf"))), plain + 1);

    // Another window has a button of its own; this one's goes out of sight with it.
    TUserForm *other = openReport(window, QStringLiteral("ProjectContrastForm"));
    QToolButton *otherButton = chartButton(window);
    ASSERT_NE(otherButton, nullptr);
    EXPECT_NE(otherButton, button);
    EXPECT_FALSE(button->isVisible());
    // The second report has its button but no pane yet: the pane is looked up before that button
    // is clicked, and must not have been made in advance.
    EXPECT_EQ(other->findChild<QWidget *>(QStringLiteral("ChartPane")), nullptr);

    // Hidden again, the report prints alone.
    window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().first());
    // The same button switches the pane off. The pane is hidden and not destroyed, so the pointer
    // taken earlier can still be asked.
    button->click();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(printedPages(window, file(QStringLiteral("plain-again.pdf"))), plain);
}

TEST_F(ChartHost, Screenshots)
{
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    window.resize(1280, 860);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    window.sessionChanged();
    // Picks the second entry of the money unit box before openReport's handler presses OK.
    const auto tenThousands = [](QDialog &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("MoneyUnit"))->setCurrentIndex(1);
    };
    const QList<QPair<QString, QString>> shots = {
        {QStringLiteral("BudgetTotalForm"), QStringLiteral("chart-budgettotal.png")},
        {QStringLiteral("OrganiseTotalForm"), QStringLiteral("chart-organisetotal.png")},
        {QStringLiteral("ProjectContrastForm"), QStringLiteral("chart-projectcontrast.png")},
    };
    for (const auto &[factory, name] : shots) {
        // The reports opened earlier stay open behind the new one, which is why the button is
        // looked up again for each picture.
        openReport(window, factory, tenThousands);
        QToolButton *button = chartButton(window);
        ASSERT_NE(button, nullptr);
        button->click();
        QTest::qWait(50);
        EXPECT_TRUE(HostProgram::saveScreenshot(window, QDir(dir).filePath(name)));
    }
}

} // namespace
