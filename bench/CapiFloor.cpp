/*
 * Times read statements through sqlite3 or libpq directly, choosing the engine by the prefix of
 * the connection string. Each engine function opens a connection of its own once, outside the
 * clock, and lets medianMs repeat the whole list of statements. Every non-null cell adds to a sum
 * that ends in a volatile global, which keeps the fetches alive. A connection that cannot be
 * opened gives 0, the same as an engine that is not built in.
 */
#include "CapiFloor.h"

#include "BenchReport.h"

#include "platform/data/SqliteFunctions.h"


#include <sqlite3.h>
#ifdef TARNWICK_BENCH_COPY
#include "PostgresConnect.h"
#endif

#include <cstdio>

namespace bench {

namespace {

// Keeps the compiler from dropping fetches whose results are not used.
volatile qint64 g_sink = 0;

double sqliteMs(const QString &file, const QStringList &statements)
{
    sqlite3 *db = nullptr;
    // Read-only, so that the measurement cannot change the database or create a missing file.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3_open_v2 failed: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 0;
    }
    // The program's own SUM and digest, so that the floor runs its statements as they are.
    if (registerSqliteFunctions(db) != SQLITE_OK)
        std::fprintf(stderr, "cannot register the program's functions: %s\n", sqlite3_errmsg(db));
    // Preparing and finalizing happen inside the timed run, so parsing and planning each statement
    // are part of the figure.
    const double ms = medianMs([&] {
        for (const QString &s : statements) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, s.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "C-API statement failed: %s\n", sqlite3_errmsg(db));
                continue;
            }
            const int columns = sqlite3_column_count(stmt);
            qint64 sink = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                for (int i = 0; i < columns; ++i) {
                    switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, i); break;
                    case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(stmt, i)); break;
                    case SQLITE_NULL: break;
                    // Text and blobs end here. The length goes into the sum, and the text is
                    // fetched for the cost of the fetch alone.
                    default: sink += sqlite3_column_bytes(stmt, i); sqlite3_column_text(stmt, i); break;
                    }
                }
            sqlite3_finalize(stmt);
            g_sink = g_sink + sink;
        }
    });
    sqlite3_close(db);
    return ms;
}

#ifdef TARNWICK_BENCH_COPY
double postgresMs(const QString &connectionString, const QStringList &statements)
{
    PGconn *conn = connectPostgres(connectionString);
    if (!conn)
        return 0;
    const double ms = medianMs([&] {
        for (const QString &s : statements) {
            // The whole result at once, as the program's Query holds it.
            PGresult *r = PQexec(conn, s.toUtf8().constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                std::fprintf(stderr, "C-API statement failed: %s\n", PQerrorMessage(conn));
            // A failed statement has a result without rows or columns, so the loops are skipped
            // and PQclear still frees it.
            const int rows = PQntuples(r), columns = PQnfields(r);
            // Adding the first byte of each cell makes the loop touch the data itself, not only
            // its length. For an empty text that byte is the closing zero.
            qint64 sink = 0;
            for (int row = 0; row < rows; ++row)
                for (int i = 0; i < columns; ++i)
                    if (!PQgetisnull(r, row, i))
                        sink += PQgetlength(r, row, i) + *PQgetvalue(r, row, i);
            PQclear(r);
            g_sink = g_sink + sink;
        }
    });
    PQfinish(conn);
    return ms;
}
#endif

} // namespace

double capiReadsMs(const QString &connectionString, const QStringList &statements)
{
    // Only the file path is passed on, without the seven characters of "sqlite:"; libpq gets its
    // connection string whole.
    if (connectionString.startsWith(u"sqlite:"))
        return sqliteMs(connectionString.mid(7), statements);
#ifdef TARNWICK_BENCH_COPY
    if (connectionString.startsWith(u"postgresql:"))
        return postgresMs(connectionString, statements);
#endif
    return 0;
}

} // namespace bench
