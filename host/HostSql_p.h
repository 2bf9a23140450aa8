#pragma once

// Parameterised statements of the host's own tables; values never enter the text.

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

} // namespace HostSql
