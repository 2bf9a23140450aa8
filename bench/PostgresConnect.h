#pragma once

// A libpq connection for a bench's C-API floor, from a connection string as the program
// takes it (its "schema" item becomes the search path).

#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

#include <cstdio>

namespace bench {

/// The connection, or nullptr (with the reason on stderr) when it fails.
inline PGconn *connectPostgres(const QString &connectionString)
{
    QUrl url(connectionString);
    QUrlQuery query(url);
    const QString schema = query.queryItemValue(QStringLiteral("schema"));
    query.removeAllQueryItems(QStringLiteral("schema"));
    url.setQuery(query);
    PGconn *conn = PQconnectdb(url.toString().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq connection failed: %s\n", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    if (!schema.isEmpty())
        PQclear(PQexec(conn, ("SET search_path TO " + schema).toUtf8().constData()));
    return conn;
}

} // namespace bench
