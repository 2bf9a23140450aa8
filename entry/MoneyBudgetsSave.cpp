// Saving a budget. Filled in by the save work; the bodies are empty until then.
#include "MoneyBudgets.h"

void TMoneyBudget::SaveClick()
{
}

void TMoneyBudget::loadFinished()
{
}
