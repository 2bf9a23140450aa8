// A picture of the history window showing what a save changed, for looking at what the
// user sees. Written only when TARNWICK_SCREENSHOT_DIR names a folder.

#include "tests/entry/EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "history/BudgetHistories.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

// Saves one budget twice under two operators, then opens the history window on it and stores a
// picture of the differences.
class BudgetHistoriesScreenshots : public EntryFixture
{
protected:
    void SetUp() override
    {
        // An empty value counts as unset. The skip also leaves SetUp at once, and GoogleTest then
        // does not run the test body.
        if (qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR").isEmpty())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
        addSmallUnit();
        editable();
    }
    void type(TMoneyBudget &form, const QString &projectId, const QString &field, const QString &text)
    {
        // Record numbers start at 1 and grid rows at 0, hence the - 1. Tab ends the edit, so the
        // value is in the data set before SaveClick() runs.
        GridDriver grid(form.BudgetGrid);
        grid.select(form.budgetRecNo(projectId) - 1, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
};

TEST_F(BudgetHistoriesScreenshots, TheDifferencesOfTheNewestVersion)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("105"));
    form->SaveClick();
    // Changed between the saves so that the second one runs under another operator. It takes item
    // 301. from 105 to 98.5.
    host.operatorCode = QStringLiteral("A02");
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("98.5"));
    type(*form, QStringLiteral("1.02."), askField(*form, QStringLiteral("302.")), QStringLiteral("64"));
    type(*form, QStringLiteral("1.02."), QStringLiteral("Explain"), QStringLiteral("按上年实际数调整"));
    form->SaveClick();

    std::unique_ptr<TBudgetHistory> history(CreateUserForm<TBudgetHistory>(nullptr));
    ASSERT_TRUE(history->showBudget(QStringLiteral("1.01."), year));
    history->resize(1100, 560);
    history->show();
    // The window must be on screen and its pending events handled before grab(), or the picture
    // could miss late layout and painting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history.get()));
    QCoreApplication::processEvents();
    // save() returns false if the file cannot be written, so a folder that does not exist fails
    // the test.
    EXPECT_TRUE(history->grab().save(QDir(qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR")).filePath(QStringLiteral("history.png"))));
}

} // namespace
