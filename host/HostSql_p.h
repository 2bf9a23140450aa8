#pragma once

// Parameterised statements of the host's own tables; values never enter the text.

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

namespace HostSql {

using Params = std::initializer_list<std::pair<QString, QVariant>>;

inline std::unique_ptr<Query> prepare(Connection &connection, const QString &statement, Params params)
{
    auto query = std::make_unique<Query>();
    query->setConnection(&connection);
    query->addSql(statement);
    for (const auto &[name, value] : params)
        query->setParam(name, value);
    return query;
}

/// Opens a SELECT; throws DataError.
inline std::unique_ptr<Query> select(Connection &connection, const QString &statement, Params params = {})
{
    auto query = prepare(connection, statement, params);
    query->open();
    return query;
}

/// Runs a statement without rows; returns the rows affected; throws DataError.
inline int exec(Connection &connection, const QString &statement, Params params = {})
{
    return prepare(connection, statement, params)->execSql();
}

/// Runs \a work in a transaction of its own, or inside the caller's when one is open (the
/// scripted set-up runs all its commands in one).
template<typename Work>
void inTransaction(Connection &connection, Work work)
{
    if (connection.inTransaction()) {
        work();
        return;
    }
    connection.beginTransaction();
    try {
        work();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace HostSql
