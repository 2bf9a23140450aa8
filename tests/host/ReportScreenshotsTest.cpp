// Pictures of the filter dialog and the three reports over the demo data, for the docs, and
// the pages they print: written only when TARNWICK_SCREENSHOT_DIR names a folder.

#include "HostFixture.h"

#include "host/DemoData.h"
#include "host/GridPrinter.h"
#include "platform/widgets/DataGrid.h"
#include "host/HostProgram.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Drives the main window over the demo data and saves what it shows as pictures and PDF files.
// SetUp skips the test when no folder is named and otherwise prepares the tables and the data. The
// test signs in and calls shoot for each report, which opens the window, answers the filter
// dialog, saves the pictures and passes on to printActive. printActive works on the active
// subwindow, so whoever calls it has to activate the right one first.
class ReportScreenshots : public HostFixture
{
protected:
    void SetUp() override
    {
        m_dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        // A variable that is set but empty counts as not set. Skipping in SetUp also keeps the
        // test body from running.
        if (m_dir.isEmpty())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
        // Clears the units already in the table, so that they do not mix with what populate puts
        // in.
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary tables(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        // The tables must exist before populate can fill them. The library loaded here serves only
        // this step; the test loads its own for the window.
        ASSERT_TRUE(tables.tableMaintenance(object.get()));
        DemoData::populate(host);
    }
    // Opens a report, answers its dialog (saving a picture of it when \a dialogFile is set)
    // and saves the main window with the finished table.
    void shoot(MainWindow &window, const QString &factory, const QString &file, const QString &dialogFile,
               std::function<void(QDialog &)> choose = {})
    {
        window.factoryAction(factory)->trigger();
        QMdiSubWindow *sub = window.mdiArea()->subWindowList().last();
        // printActive, called at the end, prints whichever subwindow is active.
        window.mdiArea()->setActiveSubWindow(sub);
        sub->showMaximized();
        // Refers to this call's arguments, so it is meant to run within the RunCommand call below.
        dialogs.onModal = [&](QDialog *dialog) {
            dialog->show();
            if (choose)
                choose(*dialog);
            // Runs the event loop for a moment so that layout and painting are finished before the
            // dialog is grabbed. The wait before the main window's picture has the same purpose.
            QTest::qWait(50);
            if (!dialogFile.isEmpty())
                EXPECT_TRUE(dialog->grab().save(QDir(m_dir).filePath(dialogFile)));
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
            return dialog->result();
        };
        static_cast<TUserForm *>(sub->widget())->RunCommand(tbOpen);
        QTest::qWait(50);
        EXPECT_TRUE(HostProgram::saveScreenshot(window, QDir(m_dir).filePath(file)));
        // The PDF's name is derived from the picture's: "budgettotal.png" gives
        // "budgettotal-print.pdf".
        printActive(window, QString(file).replace(QStringLiteral(".png"), QStringLiteral("-print.pdf")));
    }
    // Writes what the active window's Print command prints to \a file.
    void printActive(MainWindow &window, const QString &file)
    {
        auto *form = static_cast<TUserForm *>(window.mdiArea()->activeSubWindow()->widget());
        // Runs the form's own Print command and gets back the grid and titles it asked to print,
        // which are then sent to a PDF.
        const Host::PrintRequest print = host.capturePrint([form] { form->RunCommand(tbPrinter); });
        ASSERT_TRUE(print.grid) << file.toStdString();
        GridPrinter printer(print.grid, print.title, print.subtitle);
        EXPECT_TRUE(printer.printToPdf(QDir(m_dir).filePath(file)));
    }

    QString m_dir;
};

TEST_F(ReportScreenshots, FilterDialogAndTheThreeReports)
{
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    host.setDemo(true);
    MainWindow window(host, module);
    // A fixed size gives the pictures the same dimensions from run to run.
    window.resize(1280, 800);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    window.sessionChanged();
    shoot(window, QStringLiteral("BudgetTotalForm"), QStringLiteral("budgettotal.png"), QStringLiteral("openfilter.png"),
          [](QDialog &dialog) {
              dialog.findChild<QComboBox *>(QStringLiteral("MoneyUnit"))->setCurrentIndex(1);
              dialog.findChild<QTabWidget *>(QStringLiteral("PageControl"))->setCurrentIndex(0);
          });
    shoot(window, QStringLiteral("OrganiseTotalForm"), QStringLiteral("organisetotal.png"), QStringLiteral("openfilter-projects.png"),
          [](QDialog &dialog) {
              dialog.findChild<QComboBox *>(QStringLiteral("MoneyUnit"))->setCurrentIndex(1);
              dialog.findChild<QCheckBox *>(QStringLiteral("FreeEmpty"))->setChecked(true);
              dialog.findChild<QRadioButton *>(QStringLiteral("IsDeptOption1"))->click();
              auto *pages = dialog.findChild<QTabWidget *>(QStringLiteral("PageControl"));
              // Brings the second page to the front, so that this dialog picture shows something
              // other than the first one.
              pages->setCurrentIndex(1);
          });
    // The same with its title panel open: the title and the options chosen.
    window.mdiArea()->subWindowList().last()->widget()->findChild<QToolButton *>(QStringLiteral("BtnShowTitle"))->click();
    QTest::qWait(50);
    EXPECT_TRUE(HostProgram::saveScreenshot(window, QDir(m_dir).filePath(QStringLiteral("organisetotal-title.png"))));
    // The empty name means that no picture of this dialog is saved.
    shoot(window, QStringLiteral("ProjectContrastForm"), QStringLiteral("projectcontrast.png"), QString(), [](QDialog &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("MoneyUnit"))->setCurrentIndex(1);
        dialog.findChild<QCheckBox *>(QStringLiteral("FreeEmpty"))->setChecked(true);
    });
    // A code editor's printed list, too.
    window.factoryAction(QStringLiteral("BudgetItemForm"))->trigger();
    // This window is opened without shoot, so it has to be made the active one here before
    // printing.
    window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().last());
    QTest::qWait(50);
    printActive(window, QStringLiteral("budgetitem-print.pdf"));
}

} // namespace
