// Pictures of the budget entry window in the host over the demo data: an approved amount
// capped at the requested one with the status line saying so, and the page its Print prints.
// Written only when TARNWICK_SCREENSHOT_DIR names a folder.

#include "HostFixture.h"

#include "host/DemoData.h"
#include "host/GridPrinter.h"
#include "host/HostProgram.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"
#include "tests/support/GridDriver.h"

#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// Prepares a database with the module's tables and the demo data, and keeps the target folder for
// the test. A skip in SetUp also keeps the test body from running, so an ordinary run writes no
// pictures.
class EntryScreenshots : public HostFixture
{
protected:
    void SetUp() override
    {
        m_dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
        // Empties the unit table before the demo data is put in, so that no unit from the fixture
        // stands beside the demo ones.
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary tables(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        // The module's tables have to exist before DemoData fills them, and a failure here ends
        // the set-up at once.
        ASSERT_TRUE(tables.tableMaintenance(object.get()));
        DemoData::populate(host);
        host.settings().write(QStringLiteral("Tarnwick.DataLessAsk"), QStringLiteral("1"), 1);
    }

    QString m_dir;
};

// The picker's node of \a code ("02.002."), its levels loaded on the way.
TreeNode *nodeOf(TreeView *tree, const QString &code)
{
    TreeNode *node = tree->topLevelNode(0);
    // For "02.002." the parts are "02" and "002"; the empty one after the last dot is skipped. The
    // first pass goes to the child whose text begins with "02.", the second to the one below it
    // beginning with "002.".
    for (const QString &part : code.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // Expanded before its children are counted, since a level not yet loaded would look empty
        // and the search would end in null.
        node->expand();
        TreeNode *next = nullptr;
        for (int i = 0; i < node->count() && !next; ++i)
            if (node->child(i)->text().startsWith(part + QLatin1Char('.')))
                next = node->child(i);
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

TEST_F(EntryScreenshots, ACappedAmountAndAPrintedPage)
{
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    // Set before the window is built over the host, so that the window finds the demo state from
    // the start.
    host.setDemo(true);
    MainWindow window(host, module);
    window.resize(1280, 760);
    window.show();
    host.signIn({QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), true});
    host.selectUnit(1);
    window.sessionChanged();

    window.factoryAction(QStringLiteral("MoneyBudgetForm"))->trigger();
    QMdiSubWindow *sub = window.mdiArea()->subWindowList().last();
    window.mdiArea()->setActiveSubWindow(sub);
    sub->showMaximized();
    // Picks the node in the dialog and presses its own button, then returns the result the click
    // left, so the form sees the dialog's real outcome and not a forced one.
    dialogs.onModal = [&](QDialog *dialog) {
        auto *tree = dialog->findChild<TreeView *>();
        EXPECT_NE(tree, nullptr);
        if (TreeNode *node = tree ? nodeOf(tree, QStringLiteral("02.002.")) : nullptr)
            tree->setSelected(node);
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        return dialog->result();
    };
    auto *form = static_cast<TUserForm *>(sub->widget());
    form->RunCommand(tbOpen);
    // The answer fits only the picker, so it is removed before other commands run.
    dialogs.onModal = nullptr;

    // An approved amount typed above the requested one: kept at it, and the status says why.
    auto *grid = form->findChild<DataGrid *>(QStringLiteral("BudgetGrid"));
    ASSERT_NE(grid, nullptr);
    DataSet &ds = *grid->dataSet();
    // Looks for the first row that is neither a class nor a special row and has a requested
    // amount; without such an amount there would be nothing to cap. The row stays at -1 if none
    // fits, which the check below reports.
    int row = -1;
    for (int r = 0; r < ds.rowCount() && row < 0; ++r)
        if (!ds.valueAt(r, ds.fieldIndex(QStringLiteral("IsClass"))).toBool()
            && !ds.valueAt(r, ds.fieldIndex(QStringLiteral("IsSpecial"))).toBool()
            && !ds.valueAt(r, ds.fieldIndex(QStringLiteral("Ask_0"))).isNull())
            row = r;
    ASSERT_GE(row, 0);
    const Currency asked = ds.valueAt(row, ds.fieldIndex(QStringLiteral("Ask_0"))).value<Currency>();
    GridDriver driver(grid);
    driver.select(row, QStringLiteral("Money_0"));
    // Types 50000 more than was requested: with 1000 asked, 51000 goes in. The sum is made in
    // Currency, so the typed text carries no rounding error.
    driver.type((asked + Currency::fromInteger(50000)).toString());
    // Tab leaves the cell, which ends the edit and brings the cap into play. The cell is then
    // selected again so that the picture shows it.
    driver.key(Qt::Key_Tab);
    driver.select(row, QStringLiteral("Money_0"));
    // Lets the event loop run for a moment, so that the repaint is done before the window is saved
    // as a picture.
    QTest::qWait(50);
    EXPECT_EQ(window.statusText(), QStringLiteral("核定数不能大于申请数 ") + asked.toDisplayString());
    EXPECT_TRUE(HostProgram::saveScreenshot(window, QDir(m_dir).filePath(QStringLiteral("moneybudget-capped.png"))));

    // The printed page, as a picture of its first page.
    const Host::PrintRequest print = host.capturePrint([form] { form->RunCommand(tbPrinter); });
    ASSERT_NE(print.grid, nullptr);
    GridPrinter printer(print.grid, print.title, print.subtitle);
    const QString pdf = QDir(m_dir).filePath(QStringLiteral("moneybudget-print.pdf"));
    ASSERT_TRUE(printer.printToPdf(pdf));
    // Turns page 1 alone into a PNG at 80 dpi. With -singlefile, pdftoppm adds .png to the given
    // name and no page number, which is the name looked for below.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                    QStringLiteral("-singlefile"), pdf,
                                                    QDir(m_dir).filePath(QStringLiteral("moneybudget-print"))});
    EXPECT_TRUE(QFile::exists(QDir(m_dir).filePath(QStringLiteral("moneybudget-print.png"))));
    QFile::remove(pdf);
}

} // namespace
