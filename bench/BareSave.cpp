/*
 * Times a save's statements at two levels: through QSqlQuery on the caller's connection, and
 * through sqlite3 or libpq on a connection opened for the run. Both paths first turn the
 * statements into texts and bound values, before the clock starts, then send them in list order
 * inside one transaction, with one prepared statement per distinct text. The clock runs from the
 * begin to the commit, so preparing, binding and committing count. A failed statement ends the
 * process on the Qt path and gives 0 on the C API path.
 */
#include "BareSave.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>

#include <sqlite3.h>
#ifdef TARNWICK_BENCH_COPY
#include "PostgresConnect.h"
#endif

#include <cstdio>
#include <memory>

namespace bench {

namespace {

// A value as the engine is handed it, worked out before the clock starts: an amount as the
// program binds it (SQLite: a whole amount as an integer, one a REAL cannot keep as a blob
// of its text, any other as its text; PostgreSQL: its text).
QVariant bound(const QVariant &v, bool sqlite)
{
    if (v.metaType() != QMetaType::fromType<Currency>())
        return v;
    const Currency c = v.value<Currency>();
    constexpr qint64 FifteenDigits = 1000000000000000;
    if (sqlite && c.raw() % Currency::Scale == 0)
        return qlonglong(c.raw() / Currency::Scale);
    // Reached only by amounts with a fraction, since whole ones of any size left as integers
    // above. A double is sure to keep fifteen decimal digits, so a raw count of 999999999999999
    // still goes as text, and counts from 1000000000000000 on go as a blob.
    if (sqlite && (c.raw() >= FifteenDigits || c.raw() <= -FifteenDigits))
        return c.toString().toLatin1();
    return c.toString();
}

struct Bare
{
    QString text;
    QVariantList values;
};

QList<Bare> bareStatements(const QList<BudgetStatement> &statements, bool sqlite)
{
    QList<Bare> list;
    for (const BudgetStatement &s : statements) {
        Bare b{s.text(), {}};
        b.values.reserve(s.values.size());
        for (const QVariant &v : s.values)
            b.values << bound(v, sqlite);
        list << b;
    }
    return list;
}

double sqliteMs(const QString &file, const QList<Bare> &statements)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. A failed
    // open can still hand back a handle, which holds the message and has to be closed.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3_open_v2 failed: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 0;
    }
    // As the program's connections: foreign keys checked, waiting for a busy database.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 10000);
    QElapsedTimer timer;
    timer.start();
    QHash<QString, sqlite3_stmt *> prepared;
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const Bare &s : statements) {
        // A new text gets a null pointer here, which marks it as not prepared yet, and
        // sqlite3_prepare_v2 writes the statement into the hash through this reference. It is
        // taken afresh for each entry because an insertion may move the hash's contents.
        sqlite3_stmt *&stmt = prepared[s.text];
        if (!stmt && sqlite3_prepare_v2(db, s.text.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ok = false;
            break;
        }
        for (int i = 0; i < s.values.size(); ++i) {
            const QVariant &v = s.values[i];
            // Null is tested first because a null QString or QByteArray still carries its type and
            // would match a branch below. SQLite counts parameters from 1.
            if (v.isNull())
                sqlite3_bind_null(stmt, i + 1);
            else if (v.metaType() == QMetaType::fromType<QString>()) {
                // Points into the variant's own string. SQLITE_STATIC tells SQLite not to copy it,
                // so the list must stay alive and unchanged until the step is done. The length is
                // in bytes: "abc" gives 6.
                const QString &text = *static_cast<const QString *>(v.constData());
                sqlite3_bind_text16(stmt, i + 1, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            } else if (v.metaType() == QMetaType::fromType<QByteArray>()) {
                const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
                sqlite3_bind_blob(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            } else
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        }
        ok = sqlite3_step(stmt) == SQLITE_DONE && ok;
        // SQLite refuses new bindings on a statement that was stepped and not reset, and a later
        // entry with the same text reuses this one.
        sqlite3_reset(stmt);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok) {
        std::fprintf(stderr, "C-API save statement failed: %s\n", sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses while statements are unfinalized. A text that failed to prepare left a
    // null pointer, which sqlite3_finalize ignores.
    for (sqlite3_stmt *stmt : std::as_const(prepared))
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok ? ms : 0;
}

#ifdef TARNWICK_BENCH_COPY
// The text with $1, $2, ... for its "?" marks (the save's texts hold no quoted "?").
QByteArray numbered(const QString &text)
{
    QString out;
    int n = 0;
    for (const QChar ch : text)
        out += ch == u'?' ? QStringLiteral("$%1").arg(++n) : QString(ch);
    return out.toUtf8();
}

double postgresMs(const QString &connectionString, const QList<Bare> &statements)
{
    PGconn *conn = connectPostgres(connectionString);
    if (!conn)
        return 0;
    // Every value as text, converted before the clock starts.
    std::vector<std::vector<QByteArray>> texts;
    for (const Bare &s : statements) {
        std::vector<QByteArray> row;
        for (const QVariant &v : s.values)
            row.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
        texts.push_back(std::move(row));
    }
    QElapsedTimer timer;
    timer.start();
    QHash<QString, QByteArray> prepared;
    PGresult *begin = PQexec(conn, "BEGIN");
    bool ok = PQresultStatus(begin) == PGRES_COMMAND_OK;
    PQclear(begin);
    for (int k = 0; k < statements.size() && ok; ++k) {
        const Bare &s = statements[k];
        QByteArray &name = prepared[s.text];
        if (name.isEmpty()) {
            // The entry is already in the hash, so the first text is named bare_save_1. Passing no
            // parameter types leaves the server to infer them.
            name = "bare_save_" + QByteArray::number(prepared.size());
            PGresult *r = PQprepare(conn, name.constData(), numbered(s.text).constData(), 0, nullptr);
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok)
                break;
        }
        // A null pointer means SQL NULL. The test is needed because constData() of a null
        // QByteArray points at an empty string. The pointers lead into texts, which must not
        // change during the run.
        std::vector<const char *> params;
        for (int i = 0; i < s.values.size(); ++i)
            params.push_back(s.values[i].isNull() ? nullptr : texts[size_t(k)][size_t(i)].constData());
        PGresult *r = PQexecPrepared(conn, name.constData(), int(params.size()), params.data(), nullptr, nullptr, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (ok) {
        PGresult *r = PQexec(conn, "COMMIT");
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok)
        std::fprintf(stderr, "C-API save statement failed: %s\n", PQerrorMessage(conn));
    PQfinish(conn);
    return ok ? ms : 0;
}
#endif

} // namespace

double bareSaveMs(Connection &connection, const QList<BudgetStatement> &statements)
{
    const QList<Bare> list = bareStatements(statements, connection.driver() == Connection::Driver::SQLite);
    QElapsedTimer timer;
    timer.start();
    connection.beginTransaction();
    QHash<QString, std::shared_ptr<QSqlQuery>> prepared;
    for (const Bare &s : list) {
        std::shared_ptr<QSqlQuery> &query = prepared[s.text];
        if (!query) {
            query = std::make_shared<QSqlQuery>(connection.database());
            query->setForwardOnly(true);
            if (!query->prepare(s.text))
                qFatal("bare statement failed to prepare");
        }
        for (int i = 0; i < s.values.size(); ++i)
            query->bindValue(i, s.values[i]);
        if (!query->exec())
            qFatal("bare statement failed");
        query->finish();
    }
    prepared.clear();
    connection.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

double capiSaveMs(const QString &connectionString, const QList<BudgetStatement> &statements)
{
    // The prefix is seven characters, so "sqlite:/tmp/a.db" opens /tmp/a.db. The converted list is
    // a temporary that lives until sqliteMs returns, as its static bindings need.
    if (connectionString.startsWith(u"sqlite:"))
        return sqliteMs(connectionString.mid(7), bareStatements(statements, true));
#ifdef TARNWICK_BENCH_COPY
    if (connectionString.startsWith(u"postgresql:"))
        return postgresMs(connectionString, bareStatements(statements, false));
#endif
    return 0;
}

} // namespace bench
