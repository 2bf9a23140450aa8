#pragma once

// The floors under a budget save: the writer's own statements (its deletes, then its rows
// by bound multi-row INSERTs) run bare in one transaction, through QtSql and through the
// engine's C API.

#include "entry/BudgetWriter.h"
#include "platform/data/Connection.h"

namespace bench {

/// Runs \a statements on \a connection in one transaction, each text prepared once and its
/// values bound through a bare QSqlQuery; returns the milliseconds taken.
double bareSaveMs(Connection &connection, const QList<BudgetStatement> &statements);

/// The same through sqlite3 or libpq on a connection of its own (prepared once per text,
/// values bound as text, integers or blobs); 0 when that C API is not built in.
double capiSaveMs(const QString &connectionString, const QList<BudgetStatement> &statements);

} // namespace bench
