// The host's Export command: the grid and titles a form prints, or its focused grid, to
// XLSX or CSV through a save dialog the test answers.

#include "HostFixture.h"

#include "host/GridExporter.h"
#include "host/GridPrinter.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/data/Connection.h"
#include "platform/data/Currency.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QAction>
#include <QCoreApplication>
#include <QTableView>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// A window with two grids over one dataset; it prints the second with its own titles
// when asked to.
class TwoGridForm : public TUserForm
{
public:
    // Both grids already exist when this body runs, since their member initialisers come first.
    // The fields are defined and the dataset created before a grid is bound to it.
    explicit TwoGridForm(QWidget *owner)
        : TUserForm(owner)
    {
        data.addFieldDef(QStringLiteral("Code"), FieldType::String, 16);
        data.addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        data.addFieldDef(QStringLiteral("Money"), FieldType::Currency);
        data.createDataSet();
        auto *layout = new QVBoxLayout(this);
        for (DataGrid *grid : {first, second}) {
            layout->addWidget(grid);
            // The bar in a title separates its levels: the first two columns share the upper
            // heading 科目 and have 编码 and 名称 below it.
            grid->addColumn(QStringLiteral("Code"), QStringLiteral("科目|编码"), 60);
            grid->addColumn(QStringLiteral("Name"), QStringLiteral("科目|名称"), 160);
            grid->addColumn(QStringLiteral("Money"), QStringLiteral("金额"), 100);
            grid->setDataSet(&data);
        }
        // The one difference between the two grids. An exported file with 核定数 in it came from the
        // second grid, one with 金额 from the first.
        second->column(2)->setTitle(QStringLiteral("核定数"));
    }
    void PrinterClick() override
    {
        // With prints off the command hands over no grid at all, which is how the tests reach the
        // export of the focused grid.
        if (prints)
            PrintGrid(second, QStringLiteral("(2024 年度) 财政拨款预算表"), QStringLiteral("预算单位: 市财政局"), false);
    }
    void add(const QString &code, const QString &name, const char *money)
    {
        data.append();
        data.fieldByName(QStringLiteral("Code")).setString(code);
        data.fieldByName(QStringLiteral("Name")).setString(name);
        // The amount comes as text and is read as Currency, so four decimals such as 12345.6789
        // are kept exactly, without a detour through a floating-point number.
        data.fieldByName(QStringLiteral("Money")).setCurrency(Currency::fromString(QString::fromLatin1(money)));
        data.post();
    }

    MemDataSet data;
    DataGrid *first = new DataGrid(this);
    DataGrid *second = new DataGrid(this);
    bool prints = true;
};

// Signs an operator in but makes no module tables, since TwoGridForm keeps its rows in memory; the
// one test that opens the module's own windows makes the tables itself.
class GridExportTest : public HostFixture
{
protected:
    GridExportTest()
        : module(QStringLiteral(TARNWICK_MODULE_PATH))
        , window(host, module)
    {
        window.show();
        signInPlain();
        window.sessionChanged();
    }

    // Opens the form as the active window, which is the one the export works on. It has two rows,
    // chosen for the file formats: a name with a comma that CSV must quote, an amount with four
    // decimals and a negative one.
    TwoGridForm *openForm()
    {
        auto *form = CreateUserForm<TwoGridForm>(window.mdiArea());
        // The window title is what the suggested file name falls back on when the form prints
        // nothing.
        form->setWindowTitle(QStringLiteral("预算表"));
        form->show();
        window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        form->add(QStringLiteral("201."), QStringLiteral("一般公共服务"), "12345.6789");
        form->add(QStringLiteral("201.01."), QStringLiteral("人大事务, 常委会"), "-0.5");
        return form;
    }

    // Answers the save dialog with \a file and the file type \a filter (0 XLSX, 1 CSV).
    void answerSave(const QString &file, int filter)
    {
        // file and filter are captured by value because the handler runs only when the export
        // opens its dialog, after this method has returned.
        dialogs.onModal = [this, file, filter](QDialog *dialog) {
            auto *save = qobject_cast<QFileDialog *>(dialog);
            // Any dialog other than a file dialog is turned down, and the recorded values stay as
            // they were.
            if (!save)
                return int(QDialog::Rejected);
            // The filters, the preselected type and the suggested name are recorded before the
            // handler changes anything, so they show what the user is offered at first.
            offered = save->nameFilters();
            offeredFilter = save->selectedNameFilter();
            suggested = save->selectedFiles().value(0);
            // As the user's pick in the type box does.
            save->selectNameFilter(save->nameFilters().value(filter));
            // Choosing a filter from code does not send this signal, so it is sent by hand; code
            // that reacts to the chosen type would otherwise not run.
            emit save->filterSelected(save->nameFilters().value(filter));
            // Selected after the filter, so that the test's name is the one that stands even if a
            // change of type altered the suggested one.
            save->selectFile(file);
            return int(QDialog::Accepted);
        };
    }

    // The sheet's XML as stored in the workbook, unpacked by the system's Python (which the
    // XLSX read-back tests need already), so that no unzip tool is needed.
    static QString sheetXml(const QString &file)
    {
        // The file name reaches the script as an argument and is not pasted into its text, so
        // quotes or Chinese characters in a path need no escaping.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile; "
                                     "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml'))"),
                      file});
        // Waits at most 30 seconds; a missing interpreter or a hanging script is reported as a
        // failure here.
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput());
    }

    ModuleLibrary module;
    MainWindow window;
    QTemporaryDir dir;
    // What the save dialog offered when the handler of answerSave last met it; empty until then.
    QStringList offered;
    QString offeredFilter;
    QString suggested;
};

TEST_F(GridExportTest, ExportStandsBesidePrintAndPreviewAndNeedsAGrid)
{
    QMenu *file = nullptr;
    // The menu is found by its object name, so a changed title shows up in the title check below
    // and not as a missing menu.
    for (QAction *action : window.menuBar()->actions())
        if (action->menu() && action->menu()->objectName() == QStringLiteral("FileMenu"))
            file = action->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("文件(&F)"));
    // Compares the whole list, so an added entry, a separator or another order fails as well.
    EXPECT_EQ(file->actions(),
              (QList<QAction *>{window.commandAction(tbPrinter), window.commandAction(tbPreview), window.exportAction()}));
    EXPECT_EQ(window.exportAction()->text(), QStringLiteral("导出"));
    // No window is open yet. The checks go on through a window without a grid to one with grids,
    // and only the last may enable the command.
    EXPECT_FALSE(window.exportAction()->isEnabled());

    TUserForm *plain = CreateUserForm<TUserForm>(window.mdiArea());
    plain->show();
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(plain->parentWidget()));
    EXPECT_FALSE(window.exportAction()->isEnabled()); // a window without a grid
    openForm();
    EXPECT_TRUE(window.exportAction()->isEnabled());
}

TEST_F(GridExportTest, ExportsTheGridAndTitlesTheFormPrintsWithoutPrinting)
{
    TwoGridForm *form = openForm();
    // Marks the print command as usable in this form, so the export is expected to take what the
    // form would print.
    form->SetToolButton(form, tbPrinter, true);
    // The focus is put on the grid that is not printed on purpose: if the focus decided, the file
    // would show 金额 in place of 核定数.
    form->first->setFocus();
    const QString path = dir.filePath(QStringLiteral("预算表.xlsx"));
    answerSave(path, 0);
    window.exportAction()->trigger();

    EXPECT_EQ(dialogs.modalRuns, 1); // the save dialog only: no printer dialog
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(offeredFilter, offered.value(0)); // XLSX by default
    EXPECT_TRUE(offered.value(0).contains(QStringLiteral("*.xlsx")));
    EXPECT_TRUE(offered.value(1).contains(QStringLiteral("*.csv")));
    // The suggested name is the print title with the suffix of the default type, here .xlsx, and
    // not the window title.
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("(2024 年度) 财政拨款预算表.xlsx"))) << suggested.toStdString();
    // The texts are looked for in the sheet itself, so the test holds the workbook to storing them
    // inline and not in a shared string table.
    const QString xml = sheetXml(path);
    EXPECT_TRUE(xml.contains(QStringLiteral("<t>(2024 年度) 财政拨款预算表</t>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<t>预算单位: 市财政局</t>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<t>核定数</t>"))); // the printed grid, not the focused one
    // The amount has to be a number in a value element with all four decimals, not text and not a
    // rounded display form.
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>12345.6789</v>")));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(window.statusText().contains(QStringLiteral("预算表.xlsx"))) << window.statusText().toStdString();
}

TEST_F(GridExportTest, AWindowThatDoesNotPrintExportsItsFocusedGridAsCsv)
{
    TwoGridForm *form = openForm();
    form->prints = false;
    form->SetToolButton(form, tbPrinter, false);
    // The focus goes to the view inside the grid, as it does when a user clicks a cell, and the
    // events are run so that the change of focus is complete before the export looks for it.
    form->second->view()->setFocus();
    QCoreApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("表")); // no suffix: the chosen type's
    answerSave(path, 1);
    window.exportGrid();

    // Still .xlsx although CSV is chosen in the end, because the suggestion is recorded before the
    // type is changed. The name comes from the window title, as this form hands over no print
    // title.
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("预算表.xlsx"))) << suggested.toStdString();
    QFile csv(path + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The exact bytes of the file: a UTF-8 byte order mark, title levels joined by a bar, CRLF
    // line ends, quotes around the one field with a comma, and plain amounts. No title lines stand
    // above the header.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
              QString::fromUtf8("\xEF\xBB\xBF科目|编码,科目|名称,核定数\r\n"
                                "201.,一般公共服务,12345.6789\r\n"
                                "201.01.,\"人大事务, 常委会\",-0.5\r\n"));
}

TEST_F(GridExportTest, AFailedExportSaysWhyAndACancelledDialogDoesNothing)
{
    openForm();
    // The folder does not exist, so the file cannot be created and the export has to report it.
    answerSave(dir.filePath(QStringLiteral("无此目录/表.xlsx")), 0);
    window.exportGrid();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("导出失败："))) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("表.xlsx")));

    dialogs.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    window.exportGrid();
    // Still the one message of the failed export before: cancelling adds none.
    EXPECT_EQ(dialogs.messages.size(), 1);
    // Hidden files are listed too, so a temporary file left behind by the failed export would be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(GridExportTest, TheOpenDatabaseIsNeverWrittenOverByAnyName)
{
    // Gives no file name when the tests run against another kind of database; there is then no
    // file to protect and the test is skipped.
    const QString database = Connection::sqliteFile(db.connectionString());
    if (database.isEmpty())
        GTEST_SKIP() << "an SQLite file only";
    QFile original(database);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept for a comparison byte for byte at the end, so nothing in between may write to the
    // database.
    const QByteArray before = original.readAll();
    original.close();
    // The dialog adds .xlsx to any other name, so the database is met through a link that
    // bears an export's suffix (a replaced link would have replaced the database).
    const QString symlink = dir.filePath(QStringLiteral("预算.xlsx"));
    const QString hardlink = dir.filePath(QStringLiteral("预算.csv"));
    ASSERT_TRUE(QFile::link(database, symlink));
    QStringList targets = {symlink};
    // A hard link cannot be made across file systems. Where it fails, only the symbolic link is
    // tried.
    if (::link(QFile::encodeName(database).constData(), QFile::encodeName(hardlink).constData()) == 0)
        targets << hardlink;
    openForm();
    for (const QString &target : std::as_const(targets)) {
        // Cleared for each target, so that the single message checked below belongs to this
        // export.
        dialogs.messages.clear();
        // The type follows the link's suffix, so the name is kept as it is and the export really
        // meets the link: type 1 for .csv, type 0 for .xlsx.
        answerSave(target, target.endsWith(QStringLiteral(".csv")) ? 1 : 0);
        window.exportGrid();
        ASSERT_EQ(dialogs.messages.size(), 1) << target.toStdString();
        const QString text = dialogs.messages[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("导出失败：")) && text.contains(QStringLiteral("数据库")) && text.contains(target))
            << text.toStdString();
    }
    // The print preview's PDF, too.
    GridPrinter printer(window.findChild<DataGrid *>(), QStringLiteral("表"), QString());
    // The printer is told which file is the open database; it is used here without the main
    // window, so the test has to pass it on.
    printer.setDatabaseFile(database);
    const QString pdfLink = dir.filePath(QStringLiteral("预算.pdf"));
    ASSERT_TRUE(QFile::link(database, pdfLink));
    QString error;
    EXPECT_FALSE(printer.printToPdf(pdfLink, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("数据库")) && error.contains(pdfLink)) << error.toStdString();

    // A file written beside the target and renamed over it would have turned the link into a plain
    // file and left the database unchanged, so the links are checked as well as the bytes.
    EXPECT_TRUE(QFileInfo(symlink).isSymLink() && QFileInfo(pdfLink).isSymLink());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(GridExportTest, AnOperatorDeletedMeanwhileExportsNothing)
{
    openForm();
    // Only the stored operator is removed; the window still holds its session, so the export has
    // to look the operator up again.
    host.operators().remove(QStringLiteral("clerk"));
    answerSave(dir.filePath(QStringLiteral("表.xlsx")), 0);
    window.exportGrid();
    // The operator is checked before the dialog opens, so the user does not choose a file name in
    // vain.
    EXPECT_EQ(dialogs.modalRuns, 0); // no save dialog
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("已被删除"))) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(GridExportTest, ALargeGridShowsProgressThatCanStopTheExport)
{
    TwoGridForm *form = openForm();
    form->SetToolButton(form, tbPrinter, true);
    // The grids are detached from the dataset while thousands of rows may go in, so they do not
    // follow every single append.
    form->data.disableControls();
    // Three progress steps' worth of rows, on top of the two from openForm, so the export passes
    // several points where it can show its progress and be stopped.
    for (int i = 0; i < 3 * GridExporter::ProgressRows; ++i)
        form->add(QString::number(i), QStringLiteral("单位"), "1");
    form->data.enableControls();
    // A slow first row, so that the dialog is due at the next progress step.
    form->second->onDrawColumnCell = [](const QRect &, int row, DataGridColumn &column, CellStyle &) {
        if (row == 0 && column.index() == 0)
            QThread::msleep(700);
    };
    QStringList labels;
    // Queued before the export starts, so it has to run from within the export's own event
    // handling. If no progress dialog is found, labels stays empty and the first check below
    // fails.
    QTimer::singleShot(0, &window, [&] { // runs once the shown dialog lets events through
        if (auto *progress = window.findChild<QProgressDialog *>(QStringLiteral("ExportProgress"))) {
            labels.append(progress->labelText());
            progress->cancel();
        }
    });
    const QString path = dir.filePath(QStringLiteral("大表.xlsx"));
    answerSave(path, 0);
    window.exportGrid();

    // The total counts the two rows of openForm: with a step of 1000 rows it would read 3002. One
    // label also shows that the timer ran once and met the dialog.
    EXPECT_EQ(labels, QStringList{QStringLiteral("正在导出 %1 行……").arg(3 * GridExporter::ProgressRows + 2)});
    EXPECT_FALSE(QFile::exists(path));
    // Neither the target nor a half-written temporary file may remain after the export is stopped.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(dialogs.messages.isEmpty()); // stopping is no failure
    EXPECT_EQ(window.statusText(), QStringLiteral("导出已取消。"));
}

TEST_F(GridExportTest, EveryWindowOfTheModuleExportsAGridItShows)
{
    // The module's windows read its tables, which this fixture does not make by itself.
    ASSERT_TRUE(window.maintainTables());
    int exported = 0, withoutTable = 0;
    for (QAction *action : window.findChildren<QAction *>()) {
        const QString factory = action->data().toString();
        // The modal dialogs (the settings, the roll-over) open no window.
        if (factory.isEmpty() || !module.factory(factory) || factory == u"BudgetSetForm" || factory == u"RollOverForm")
            continue;
        // Each trigger must add exactly one window, so the last in the list is the one under test.
        const qsizetype before = window.mdiArea()->subWindowList().size();
        action->trigger();
        const QList<QMdiSubWindow *> windows = window.mdiArea()->subWindowList();
        ASSERT_EQ(windows.size(), before + 1) << factory.toStdString();
        window.mdiArea()->setActiveSubWindow(windows.last());
        TUserForm *form = window.activeForm();
        ASSERT_NE(form, nullptr) << factory.toStdString();
        // The budget entry and the summary tables hold no table until one is opened or
        // refreshed: nothing to export, print or preview yet.
        if (factory == u"MoneyBudgetForm" || factory == u"BudgetTotalForm" || factory == u"OrganiseTotalForm"
            || factory == u"ProjectContrastForm") {
            EXPECT_FALSE(window.exportAction()->isEnabled()) << factory.toStdString();
            EXPECT_FALSE(window.commandAction(tbPrinter)->isEnabled()) << factory.toStdString();
            EXPECT_FALSE(window.commandAction(tbPreview)->isEnabled()) << factory.toStdString();
            ++withoutTable;
            // Closed before going on, so that the next window's commands are not judged beside a
            // row of old ones.
            windows.last()->close();
            continue;
        }
        EXPECT_TRUE(window.exportAction()->isEnabled()) << factory.toStdString();

        const QString path = dir.filePath(factory + QStringLiteral(".csv"));
        answerSave(path, 1);
        // The count is compared with the one before the export, so messages from opening the
        // window do not count against it.
        const qsizetype messages = dialogs.messages.size();
        window.exportGrid();
        EXPECT_EQ(dialogs.messages.size(), messages) << factory.toStdString() << ": " << dialogs.texts().join(u'\n').toStdString();
        QFile csv(path);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << factory.toStdString();
        QByteArray line = csv.readLine();
        EXPECT_TRUE(line.startsWith("\xEF\xBB\xBF")) << factory.toStdString();
        // The byte order mark takes three bytes, cut off before the text is decoded, and the line
        // end is removed, so that the bare header is left.
        const QString header = QString::fromUtf8(line.mid(3)).remove(QStringLiteral("\r\n"));
        QStringList shown;
        // The header may match any grid of the window, since which one is exported depends on what
        // the form prints or has in focus.
        for (const DataGrid *grid : form->findChildren<DataGrid *>()) {
            QStringList titles;
            // Builds the header as the CSV writes it: levels joined by a bar, columns by a comma,
            // hidden columns left out. No quoting is done, so a title with a comma in it would not
            // match.
            for (const DataGridColumn *column : grid->visibleColumns())
                titles.append(column->titleLevels().join(u'|'));
            shown.append(titles.join(u','));
        }
        EXPECT_TRUE(shown.contains(header)) << factory.toStdString() << ": " << header.toStdString();
        ++exported;
        windows.last()->close();
    }
    // A lower bound for the windows that export, so new ones may be added freely; the windows
    // without a table are counted exactly, since they are named one by one above.
    EXPECT_GE(exported, 6); // six code editors
    EXPECT_EQ(withoutTable, 4); // budget entry, three summary tables
}

} // namespace
