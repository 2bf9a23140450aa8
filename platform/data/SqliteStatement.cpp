/*
 * Compiles SQL text into a reusable statement and runs it with a list of values, directly through
 * SQLite's C API. A prepared statement can be run again and again: each run checks the number of
 * values, binds them by position, steps once and leaves the statement reset with no bindings.
 * Failures are thrown as errors built from what the connection last reported, so that report must
 * be read before another call on the connection replaces it.
 */
#include "SqliteStatement_p.h"

#include "DataError.h"
#include "SqlText_p.h"
#include "Values_p.h"

#include <QDateTime>
#include <QSqlError>

#include <sqlite3.h>

namespace tw::sql {

namespace {

[[noreturn]] void fail(sqlite3 *db, int code)
{
    // The handle's extended code is preferred; the code passed in stands in when the handle
    // reports none.
    throw databaseError(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                  QString::number(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : code)));
}

// One value, converted as values::toBind converts it for QtSql, bound as QtSql's SQLite
// driver binds that type. Texts and ids, most of a save's values, are bound where they are:
// the caller's list outlives the step.
int bind(sqlite3_stmt *s, int at, const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString) {
        // A null text is NULL, as QtSql binds it.
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull())
            return sqlite3_bind_null(s, at);
        // The length is in bytes, two for each UTF-16 unit: a text of 5 units passes 10. An empty
        // text that is not null is bound as empty text, not as NULL.
        return sqlite3_bind_text16(s, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
    }
    if (value.metaType().id() == QMetaType::Int)
        return sqlite3_bind_int64(s, at, *static_cast<const int *>(value.constData()));
    const QVariant v = values::toBind(value, true);
    if (values::isNull(v))
        return sqlite3_bind_null(s, at);
    switch (v.metaType().id()) {
    case QMetaType::QString: // an amount's text
        // SQLite takes a copy here, since v is a local that is gone before the step reads the
        // binding; the same holds for the blob and the texts below.
        return sqlite3_bind_text16(s, at, static_cast<const QString *>(v.constData())->utf16(),
                                   int(static_cast<const QString *>(v.constData())->size() * sizeof(QChar)), SQLITE_TRANSIENT);
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(s, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(s, at, v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(s, at, qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, at, v.toDouble());
    case QMetaType::QDateTime: {
        const QString text = v.toDateTime().toString(Qt::ISODateWithMs);
        return sqlite3_bind_text16(s, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default: {
        const QString text = v.toString();
        return sqlite3_bind_text16(s, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

std::shared_ptr<sqlite3_stmt> sqlitePrepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept for many runs. With no tail
    // pointer passed, anything after the first statement in the text is ignored.
    const int code = sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(db, code);
    }
    return std::shared_ptr<sqlite3_stmt>(statement, sqlite3_finalize);
}

int sqliteExecute(sqlite3 *db, sqlite3_stmt *statement, const QVariantList &values)
{
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != values.size())
        throw DataError(QStringLiteral("the statement has %1 parameters, %2 values were given").arg(expected).arg(values.size()));
    // Needed on each way out once binding has begun. A reset alone keeps the bindings, and those
    // made with SQLITE_STATIC would then point into a list the caller may have freed.
    const auto done = [statement] {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    };
    for (int i = 0; i < values.size(); ++i)
        if (const int code = bind(statement, i + 1, values.at(i)); code != SQLITE_OK) {
            done();
            fail(db, code);
        }
    // A single step completes a statement that yields no rows. One that yields rows is accepted
    // too, but its rows are not read.
    const int code = sqlite3_step(statement);
    if (code != SQLITE_DONE && code != SQLITE_ROW) {
        // The step's own code and message, before the reset that repeats them.
        const DataError error = databaseError(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                                        QString::number(sqlite3_extended_errcode(db))));
        done();
        throw error;
    }
    const int changed = sqlite3_changes(db);
    done();
    return changed;
}

} // namespace tw::sql
