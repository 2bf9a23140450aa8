// The editing rules of both grids: which cells may change, how a difference is carried up
// the project tree and into the source split, how the detail lines are kept numbered.
#include "MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/CellStyle.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

void TMoneyBudget::BudgetDataSetAfterScroll(DataSet &) {}
void TMoneyBudget::BudgetDataSetPostError(DataSet &dataSet, const DataError &, DataSet::PostErrorAction &action)
{
    action = DataSet::PostErrorAction::Abort;
    dataSet.cancel();
}
void TMoneyBudget::BudgetGridColumnsUpdateData(DataGridColumn &, QString &, QVariant &, bool &, bool &) {}
void TMoneyBudget::BudgetGridExplainUpdateData(DataGridColumn &, QString &, QVariant &, bool &, bool &) {}
void TMoneyBudget::BudgetGridDrawColumnCell(const QRect &, int, DataGridColumn &, CellStyle &) {}
void TMoneyBudget::ProjectGridDrawColumnCell(const QRect &, int, DataGridColumn &, CellStyle &) {}
void TMoneyBudget::ProjectDataSetBeforeInsert(DataSet &) {}
void TMoneyBudget::ProjectDataSetAfterInsert(DataSet &) {}
void TMoneyBudget::ProjectDataSetAfterEdit(DataSet &) {}
void TMoneyBudget::ProjectDataSetBeforePost(DataSet &) {}
void TMoneyBudget::ProjectDataSetAfterPost(DataSet &) {}
void TMoneyBudget::ProjectDataSetPostError(DataSet &dataSet, const DataError &, DataSet::PostErrorAction &action)
{
    action = DataSet::PostErrorAction::Abort;
    dataSet.cancel();
}
void TMoneyBudget::ProjectGridColumnsUpdateData(DataGridColumn &, QString &, QVariant &, bool &, bool &) {}
void TMoneyBudget::ApplyLineChange(const QString &, const QString &, const QString &, Currency, Currency) {}
void TMoneyBudget::ApplySourceChange(const QString &, const QString &, Currency) {}
void TMoneyBudget::walkAncestors(const QString &, const std::function<void(bool)> &) {}
void TMoneyBudget::markModified() {}
