// The chart of the budget entry form follows what is typed into it.

#include "tests/entry/EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "charts/ChartCommands.h"
#include "charts/ChartPanes.h"

#include "entry/MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <QSignalSpy>
#include <QToolButton>

namespace {

class ChartEntry : public EntryFixture
{
protected:
    void SetUp() override
    {
        ChartCommands::install();
        addSmallUnit();
        editable();
    }
    // Reads one amount from the sheet. The code takes 1 off budgetRecNo to get the grid row, and a
    // null cell counts as zero, so an empty year compares equal to a bar of zero.
    static Currency amount(const TMoneyBudget &form, const QString &id, const QString &field)
    {
        const int row = form.budgetRecNo(id) - 1;
        const QVariant v = form.BudgetGrid->fieldValue(row, field);
        return v.isNull() ? Currency() : v.value<Currency>();
    }
    static void expectChartOfSheet(const ChartPane &pane, const TMoneyBudget &form)
    {
        QStringList ids;
        for (const ChartBar &bar : pane.bars()) {
            ids.append(bar.id);
            EXPECT_EQ(bar.thisYear, amount(form, bar.id, QStringLiteral("MoneyData"))) << bar.id.toStdString();
            EXPECT_EQ(bar.lastYear, amount(form, bar.id, QStringLiteral("LastYear"))) << bar.id.toStdString();
        }
        EXPECT_EQ(ids, (QStringList{QStringLiteral("1."), QStringLiteral("2.")}));
        // The slices must add up to the total row's MoneyData exactly, so an amount missing from
        // the pie fails here even when the bars are right.
        Currency sources;
        for (const ChartSlice &slice : pane.shares().slices)
            sources += slice.amount;
        EXPECT_EQ(sources, amount(form, TMoneyBudget::TotalRowId, QStringLiteral("MoneyData")));
    }
};

TEST_F(ChartEntry, TheChartShowsTheSheetAndFollowsATypedAmount)
{
    std::unique_ptr<TMoneyBudget> form = create();
    form->show();
    open(*form, QStringLiteral("1.01."));
    QToolButton *button = ChartCommands::chartButton(*form);
    ASSERT_NE(button, nullptr);
    button->click();
    ChartPane *pane = ChartCommands::chartPane(*form);
    ASSERT_TRUE(pane->isVisible());
    expectChartOfSheet(*pane, *form);
    const Currency before = pane->bars().first().thisYear;

    // The spy is set up before the typing, and wait() succeeds on a signal that arrives while it
    // runs. The redraw is therefore expected from the event loop after Tab, not inside the key
    // press.
    QSignalSpy redrawn(pane, &ChartPane::redrawn);
    GridDriver grid(form->BudgetGrid);
    grid.select(form->budgetRecNo(QStringLiteral("1.01.")) - 1, QStringLiteral("Money_0"));
    grid.type(QStringLiteral("250.5"));
    grid.key(Qt::Key_Tab);
    ASSERT_TRUE(redrawn.wait(2000));
    expectChartOfSheet(*pane, *form);
    // The first bar is class "1.", which contains 1.01. The cell held 100, so typing 250.5 raises
    // the class by 150.5.
    EXPECT_EQ(pane->bars().first().thisYear, before + Currency::fromString(u"150.5"));

    // A click on the second class's bar makes its row current.
    pane->selectBar(1);
    EXPECT_EQ(form->BudgetDataSet->currentRow(), form->budgetRecNo(QStringLiteral("2.")) - 1);
}

} // namespace
