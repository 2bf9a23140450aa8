// The detail-line commands and printing. Filled in by the save work; the bodies are empty
// until then.
#include "MoneyBudgets.h"

void TMoneyBudget::AppendClick()
{
}

void TMoneyBudget::InsertClick()
{
}

void TMoneyBudget::CancelClick()
{
}

void TMoneyBudget::DeleteClick()
{
}

void TMoneyBudget::PrinterClick()
{
}

void TMoneyBudget::PreviewClick()
{
}
