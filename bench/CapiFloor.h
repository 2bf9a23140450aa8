#pragma once

// The floor under an operation through the engine's own C API (sqlite3, libpq), beside the
// QtSql one: the same statements, each cell fetched once as the engine gives it (text as
// bytes, numbers as numbers), nothing converted.

#include <QString>
#include <QStringList>

namespace bench {

/// The median time of running \a statements on the database of \a connectionString through
/// its C API, fetching every cell; 0 when the engine's C API is not built in.
double capiReadsMs(const QString &connectionString, const QStringList &statements);

} // namespace bench
