#pragma once

// The floor under a budget save: the writer's own statements, run bare.

#include "entry/BudgetWriter.h"
#include "platform/data/Connection.h"

namespace bench {

/// Runs \a statements prepared and bound through QtSql on \a connection in one transaction;
/// returns the milliseconds taken.
double bareSaveMs(Connection &connection, const QList<BudgetStatement> &statements);

} // namespace bench
