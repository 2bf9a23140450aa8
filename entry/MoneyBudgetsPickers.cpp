// The item and source pickers and the page switch. Filled in by the save work; the
// bodies are empty until then.
#include "MoneyBudgets.h"

void TMoneyBudget::BtnBudItemClick(QObject *)
{
}

void TMoneyBudget::BtnOriginClick(QObject *)
{
}

void TMoneyBudget::PageControlChange(QObject *)
{
}
