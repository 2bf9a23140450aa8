// The second half of the load: last year's figures, amounts per column and per source,
// the special-project lines, the roll-up of group rows and the final state.
#include "MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

void TMoneyBudget::loadLastYear() {}
void TMoneyBudget::loadAmounts() {}
void TMoneyBudget::loadSourceAmounts() {}
void TMoneyBudget::loadProjectLines() {}
void TMoneyBudget::loadProjectLineSources() {}
void TMoneyBudget::rollUpGroups() {}
void TMoneyBudget::showIntermediate() {}

void TMoneyBudget::finishLoad()
{
    while (BudgetDataSet->controlsDisabled())
        BudgetDataSet->enableControls();
    while (ProjectDataSet->controlsDisabled())
        ProjectDataSet->enableControls();
    SetProgress(this, 0);
}
