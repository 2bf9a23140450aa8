#pragma once

#include <QStringList>

class Connection;

/// The host's own tables: accounting units (SYS_INC, the parent of every module row's Inc),
/// operators, their rights per unit, and the settings store.
namespace HostSchema {

/// The host's tables in creation order.
QStringList tableNames();
/// Whether every table of the host exists.
bool complete(const Connection &connection);
/// Creates the tables that are missing; existing tables are left as they are.
/// Throws DataError when a statement is refused.
void ensure(Connection &connection);
/// For a database opened read only: throws HostError saying that the database is not one
/// of this program when a host table is missing or cannot be read.
void check(Connection &connection);

} // namespace HostSchema
