#pragma once

#include "platform/data/Connection.h"

#include <utility>

/// Runs \a work in one transaction of \a connection: committed when it returns, rolled back
/// when it throws (the exception goes on). Inside a transaction already open it just runs,
/// so the outer one decides.
template<class Work>
void inTransaction(Connection &connection, Work &&work)
{
    if (connection.inTransaction()) {
        std::forward<Work>(work)();
        return;
    }
    connection.beginTransaction();
    try {
        std::forward<Work>(work)();
        connection.commit();
    } catch (...) {
        try {
            connection.rollback();
        } catch (...) {
        }
        throw;
    }
}
