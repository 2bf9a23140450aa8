/*
 * Reads SQL text without a full parser, sorts failures of the SQLite and PostgreSQL drivers into
 * DataError kinds, and runs statements and collects their rows. The scanners share one set of skip
 * helpers, so a colon or question mark inside quotes or comments is not mistaken for a parameter.
 * A read makes a query, runs it, describes its fields, fetches the rows, checks how the fetch
 * ended and only then types the columns that SQLite leaves undeclared. The statement observer,
 * shared by the whole process behind a mutex, is told of each statement before it is prepared or
 * executed.
 */
#include "SqlText_p.h"

#include "DataError.h"
#include "RowStore_p.h"
#include "Values_p.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <mutex>

namespace tw::sql {

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Index just past a quoted run starting at i (the quote character at i), with doubled
// quotes inside.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    // The opening character decides which quote closes the run, so a double quote inside a
    // single-quoted text is plain content. For 'it''s' starting at 0, the doubled quote at 3 and 4
    // is stepped over and the result is 7. A run that is never closed ends at the end of the text.
    const QChar q = s[i];
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

qsizetype skipComment(const QString &s, qsizetype i)
{
    // Call this only where startsComment holds, since one character is enough here to choose the
    // comment style. A line comment ends at its newline, not past it, so the newline is handled
    // next as ordinary text.
    if (s[i] == u'-') {
        const qsizetype nl = s.indexOf(QLatin1Char('\n'), i);
        return nl < 0 ? s.size() : nl;
    }
    const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
    return end < 0 ? s.size() : end + 2;
}

bool startsComment(const QString &s, qsizetype i)
{
    return i + 1 < s.size()
           && ((s[i] == u'-' && s[i + 1] == u'-') || (s[i] == u'/' && s[i + 1] == u'*'));
}

// Matches by substring in a fixed order, since a declaration may carry lengths and other words:
// "VARCHAR(20)" gives String with size 20, "NUMERIC(18,4)" gives Currency. Only the CHAR branch
// sets a size; elsewhere it stays 0. A declaration that matches nothing becomes String.
FieldType typeFromSqliteDecl(const QString &declared, int &size)
{
    const QString d = declared.toUpper();
    size = 0;
    if (d.contains(QLatin1String("BOOL")))
        return FieldType::Boolean;
    // Must come before the INT test, because both words contain "INT" and would otherwise become
    // Integer. BIGINT has no case of its own and does become Integer.
    if (d.contains(QLatin1String("SMALLINT")) || d.contains(QLatin1String("TINYINT")))
        return FieldType::SmallInt;
    if (d.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (d.contains(QLatin1String("CHAR"))) {
        static const QRegularExpression len(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const auto m = len.match(d);
        if (m.hasMatch())
            size = m.captured(1).toInt();
        return FieldType::String;
    }
    if (d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return FieldType::Memo;
    if (d.contains(QLatin1String("NUMERIC")) || d.contains(QLatin1String("DECIMAL"))
        || d.contains(QLatin1String("MONEY")))
        return FieldType::Currency;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA"))
        || d.contains(QLatin1String("DOUB")))
        return FieldType::Float;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    return FieldType::String;
}

FieldType typeFromField(const QSqlField &f, Connection::Driver driver, int &size)
{
    size = 0;
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return FieldType::SmallInt;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
        // The metatype alone does not set a two-byte integer apart here, so PostgreSQL's own type
        // id decides.
        if (driver == Connection::Driver::PostgreSQL && f.typeID() == 21) // int2
            return FieldType::SmallInt;
        return FieldType::Integer;
    case QMetaType::Double: case QMetaType::Float:
        if (driver == Connection::Driver::PostgreSQL && (f.typeID() == 700 || f.typeID() == 701))
            return FieldType::Float;
        return FieldType::Currency;
    case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime:
        return FieldType::DateTime;
    default:
        if (driver == Connection::Driver::PostgreSQL && f.typeID() == 25) // text
            return FieldType::Memo;
        size = f.length() > 0 ? f.length() : 0;
        return FieldType::String;
    }
}

// Nulls tell nothing and are skipped. An integer does not settle the type, because a later value
// may be a double: 1 then 2.5 gives Currency, 1 then 2 gives Integer, 1 then a text gives String.
// A column with no rows or only nulls becomes String.
FieldType typeFromValues(const std::vector<QVariant> &column)
{
    bool sawInteger = false;
    for (const QVariant &v : column) {
        if (tw::values::isNull(v))
            continue;
        switch (v.metaType().id()) {
        case QMetaType::LongLong: case QMetaType::Int:
            sawInteger = true;
            break;
        case QMetaType::Double:
            return FieldType::Currency;
        default:
            return FieldType::String;
        }
    }
    return sawInteger ? FieldType::Integer : FieldType::String;
}

} // namespace

// Copies the statement piece by piece, replacing parameters as it goes. "a = :Id OR b = :id"
// becomes "a = ? OR b = ?" with occurrences Id, id and the single name Id: names are compared
// without case and the first spelling is kept. Occurrences must stay one per replaced mark, as
// values are bound by position.
ParsedParams parseParams(const QString &sql)
{
    ParsedParams out;
    out.text.reserve(sql.size());
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = skipQuoted(sql, i);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (startsComment(sql, i)) {
            const qsizetype end = skipComment(sql, i);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // Both colons are consumed together. Taken one at a time, the second colon of
            // "x::text" would stand before a letter and be read as a parameter named "text".
            out.text += QLatin1String("::");
            // A colon before a digit, as in 12:30 outside quotes, does not start a name and falls
            // through to the plain copy below.
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            out.text += QLatin1Char('?');
            out.occurrences << name;
            bool known = false;
            for (const QString &k : std::as_const(out.names))
                known = known || k.compare(name, Qt::CaseInsensitive) == 0;
            if (!known)
                out.names << name;
            i = end;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

// Uses the same skipping rules as parseParams, so the two agree on which parts of a statement are
// quoted or commented out.
int countMarks(const QString &sql)
{
    int marks = 0;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i] == u'\'' || sql[i] == u'"') {
            i = skipQuoted(sql, i);
        } else if (startsComment(sql, i)) {
            i = skipComment(sql, i);
        } else {
            marks += sql[i] == u'?';
            ++i;
        }
    }
    return marks;
}

namespace {

QString firstWord(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == u'('))
            ++i;
        if (i < n && startsComment(sql, i))
            i = skipComment(sql, i);
        else
            break;
    }
    qsizetype end = i;
    while (end < n && isNameChar(sql[end]))
        ++end;
    return sql.mid(i, end - i).toUpper();
}

} // namespace

bool changesSchema(const QString &sql)
{
    const QString word = firstWord(sql);
    return word == u"CREATE" || word == u"ALTER" || word == u"DROP";
}

bool isSelect(const QString &sql)
{
    const QString word = firstWord(sql);
    return word == u"SELECT" || word == u"WITH";
}

bool isIdentifier(const QString &name)
{
    // Anchored with \A and \z because $ would also accept a name followed by a newline. Only ASCII
    // letters pass, a narrower rule than isNameStart applies to parameters.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    return re.match(name).hasMatch();
}

bool isTableName(const QString &name)
{
    // Splitting keeps empty parts, so "", "a." and ".a" are refused by the identifier check, while
    // "a.b" passes and "a.b.c" has too many parts.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    for (const QString &p : parts)
        if (!isIdentifier(p))
            return false;
    return true;
}

// Prefers the database's own words over the driver's combined text. The severity prefix is cut
// before blanks are collapsed, so the space behind it goes too. The result is never empty, as a
// fixed message stands in.
QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6);
    text = text.simplified();
    return text.isEmpty() ? QStringLiteral("数据库拒绝了这条语句，但没有给出原因") : text;
}

namespace {

// The column a NOT NULL refusal names: SQLite "NOT NULL constraint failed: T.Name",
// PostgreSQL "null value in column "Name" of relation ...".
QString requiredColumn(const QString &text)
{
    // The optional group steps over the table name, so "T.Name" captures "Name".
    static const QRegularExpression sqlite(QStringLiteral("NOT NULL constraint failed: (?:\\w+\\.)?(\\w+)"));
    static const QRegularExpression postgres(QStringLiteral("null value in column \"([^\"]+)\""));
    for (const QRegularExpression *re : {&sqlite, &postgres})
        if (const auto m = re->match(text); m.hasMatch())
            return m.captured(1);
    return QString();
}

DataError::Kind sqliteKind(int code, const QString &text)
{
    // An extended result code keeps its primary code in the low byte: 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT. That primary code does not say which constraint failed, so the message
    // text does.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        if (text.contains(QLatin1String("UNIQUE")) || text.contains(QLatin1String("PRIMARY KEY")))
            return DataError::Kind::Duplicate;
        if (text.contains(QLatin1String("NOT NULL")))
            return DataError::Kind::Required;
        if (text.contains(QLatin1String("FOREIGN KEY")))
            return DataError::Kind::Reference;
        if (text.contains(QLatin1String("CHECK")))
            return DataError::Kind::BadValue;
        return DataError::Kind::Other; // a trigger's own refusal: its text says why
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DataError::Kind::Busy;
    case SQLITE_FULL:
        return DataError::Kind::Full;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return DataError::Kind::Unavailable;
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return DataError::Kind::BadValue;
    default:
        return DataError::Kind::Other;
    }
}

DataError::Kind postgresKind(const QString &state, const QString &text)
{
    if (state == u"23505")
        return DataError::Kind::Duplicate;
    if (state == u"23502")
        return DataError::Kind::Required;
    if (state == u"23503")
        return DataError::Kind::Reference;
    if (state == u"22001")
        return DataError::Kind::TooLong;
    // The class prefixes must follow the exact codes above, or 23505 would end here as BadValue
    // instead of Duplicate.
    if (state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23")))
        return DataError::Kind::BadValue;
    if (state == u"40P01" || state == u"55P03" || state == u"40001")
        return DataError::Kind::Busy;
    if (state.startsWith(QLatin1String("53")))
        return DataError::Kind::Full;
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))
        || state.startsWith(QLatin1String("58")) || state.startsWith(QLatin1String("XX")))
        return DataError::Kind::Unavailable;
    // libpq reports a lost server without a state.
    if (state.isEmpty() && (text.contains(QLatin1String("server closed the connection"))
                            || text.contains(QLatin1String("no connection to the server"))
                            || text.contains(QLatin1String("could not connect"))))
        return DataError::Kind::Unavailable;
    return DataError::Kind::Other;
}

} // namespace

DataError databaseError(const QSqlError &error)
{
    const QString text = errorText(error);
    const QString code = error.nativeErrorCode().trimmed();
    DataError::Kind kind = DataError::Kind::Other;
    bool numeric = false;
    const int number = code.toInt(&numeric);
    // The length matters because a PostgreSQL state such as 23505 is numeric as well; its five
    // characters send it to the other branch, as does an empty code.
    if (numeric && code.size() < 5) {
        // SQLite's (extended) result codes are small numbers; its driver calls many a
        // refused statement a connection error, so only the code counts.
        kind = sqliteKind(number, text);
    } else {
        kind = postgresKind(code, text);
        // The driver's error type is only a last resort, used when neither state nor message gave
        // a kind.
        if (kind == DataError::Kind::Other && error.type() == QSqlError::ConnectionError)
            kind = DataError::Kind::Unavailable;
    }
    return DataError(text, kind, kind == DataError::Kind::Required ? requiredColumn(text) : QString());
}

QSqlQuery makeQuery(const Connection &connection)
{
    QSqlQuery q(connection.database());
    // Set before execution, so the driver need not keep rows already passed. The readers therefore
    // go through the result once, with next().
    q.setForwardOnly(true);
    // SQLite stores NUMERIC as REAL (or INTEGER); its text form has only 15 digits, so
    // REAL values are read as doubles and rounded to four places (see docs/dataset.md).
    q.setNumericalPrecisionPolicy(connection.driver() == Connection::Driver::SQLite
                                      ? QSql::LowPrecisionDouble
                                      : QSql::HighPrecision);
    return q;
}

namespace {

// Guards g_observer. It is held during the observer's call and is not recursive, so an observer
// must not run statements through these helpers or replace itself, or it would deadlock.
std::mutex g_observerMutex;
Connection::StatementObserver g_observer;

} // namespace

void observe(const QString &sql, const QVariantList &binds)
{
    std::lock_guard lock(g_observerMutex);
    if (g_observer)
        g_observer(sql, binds);
}

void run(QSqlQuery &query, const QString &sql, const QVariantList &binds, bool prepare)
{
    observe(sql, binds);
    bool ok;
    // Without values and without a request to prepare, the text goes straight to the driver in one
    // step.
    if (prepare || !binds.isEmpty()) {
        if (!query.prepare(sql))
            throw databaseError(query.lastError());
        const bool sqlite = query.driver() && query.driver()->dbmsType() == QSqlDriver::SQLite;
        for (const QVariant &v : binds)
            query.addBindValue(tw::values::toBind(v, sqlite));
        ok = query.exec();
    } else {
        ok = query.exec(sql);
    }
    if (!ok) {
        // The error is taken before finish(), which can clear the query's last error.
        const DataError error = databaseError(query.lastError());
        query.finish();
        throw error;
    }
}

// The query still holds the text it was prepared with, so the observer can be told of it. Values
// are bound by index from 0 and must follow the order of the marks.
void exec(QSqlQuery &prepared, const QVariantList &binds)
{
    observe(prepared.lastQuery(), binds);
    const bool sqlite = prepared.driver() && prepared.driver()->dbmsType() == QSqlDriver::SQLite;
    for (int i = 0; i < binds.size(); ++i)
        prepared.bindValue(i, tw::values::toBind(binds.at(i), sqlite));
    if (!prepared.exec()) {
        const DataError error = databaseError(prepared.lastError());
        prepared.finish();
        throw error;
    }
}

void readAll(const Connection &connection, const QString &sql, const QVariantList &binds,
             bool prepare, QList<FieldDef> &defs, std::vector<QList<QVariant>> &rows)
{
    QSqlQuery q = makeQuery(connection);
    run(q, sql, binds, prepare);
    readResult(connection, q, defs, rows);
}

namespace {

// The fields of a query that has run; \a infer marks the columns whose type only their
// values tell (an SQLite expression without a declared type).
void describe(const Connection &connection, QSqlQuery &q, QList<FieldDef> &defs, std::vector<bool> &infer)
{
    const QSqlRecord record = q.record();
    const int count = record.count();
    QStringList declared;
    if (connection.driver() == Connection::Driver::SQLite) {
        const QVariant h = q.result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) {
            // The variant holds the statement pointer itself, so its data is a pointer to that
            // pointer. The type name is checked first because the cast is unchecked.
            sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
            for (int i = 0; i < count && stmt; ++i) {
                const char *d = sqlite3_column_decltype(stmt, i);
                declared << (d ? QString::fromUtf8(d) : QString());
            }
        }
    }
    infer.assign(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        FieldDef def;
        def.name = record.fieldName(i);
        if (connection.driver() == Connection::Driver::SQLite) {
            const QString d = declared.value(i);
            // Expressions such as COUNT(*) have no declared type. If the handle could not be read,
            // the declared list is empty and every column is inferred.
            if (d.isEmpty())
                infer[size_t(i)] = true;
            else
                def.type = typeFromSqliteDecl(d, def.size);
        } else {
            def.type = typeFromField(record.field(i), connection.driver(), def.size);
        }
        defs << def;
    }
}

// next() returns false both at the end of the rows and on a failure, so without this check a read
// broken off midway would pass for a short result.
void finishRead(QSqlQuery &q)
{
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid() && error.type() != QSqlError::NoError)
        throw databaseError(error);
}

} // namespace

void readResult(const Connection &connection, QSqlQuery &q, QList<FieldDef> &defs,
                std::vector<QList<QVariant>> &rows)
{
    defs.clear();
    rows.clear();
    if (!q.isSelect()) {
        q.finish();
        return;
    }
    std::vector<bool> infer;
    describe(connection, q, defs, infer);
    const int count = int(defs.size());
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << q.value(i);
        rows.push_back(std::move(row));
    }
    finishRead(q);
    // Conversion waits until all rows are in, because an inferred type depends on the whole
    // column.
    for (int i = 0; i < count; ++i) {
        if (infer[size_t(i)]) {
            std::vector<QVariant> column;
            column.reserve(rows.size());
            for (const auto &row : rows)
                column.push_back(row.at(i));
            defs[i].type = typeFromValues(column);
        }
        for (auto &row : rows)
            row[i] = tw::values::fromDatabase(defs[i].type, row[i]);
    }
}

void readInto(const Connection &connection, const QString &sql, const QVariantList &binds, bool prepare,
              QList<FieldDef> &defs, tw::data::RowStore &store)
{
    QSqlQuery q = makeQuery(connection);
    run(q, sql, binds, prepare);
    defs.clear();
    if (!q.isSelect()) {
        q.finish();
        store.reset(defs);
        return;
    }
    std::vector<bool> infer;
    describe(connection, q, defs, infer);
    // Columns still to be inferred get a provisional type here, and their cells stay null until
    // the values are in.
    store.reset(defs);
    const int count = int(defs.size());
    // Each value goes straight into its typed column; only columns whose type the values
    // decide wait as they came.
    std::vector<std::vector<QVariant>> waiting(static_cast<size_t>(count));
    int row = 0;
    while (q.next()) {
        store.appendRow();
        for (int i = 0; i < count; ++i) {
            // Nulls are kept in the waiting list too, so its index stays equal to the row number
            // when the cells are filled below.
            if (infer[size_t(i)])
                waiting[size_t(i)].push_back(q.value(i));
            else
                store.setFromDatabase(row, i, q.value(i));
        }
        ++row;
    }
    finishRead(q);
    for (int i = 0; i < count; ++i) {
        if (!infer[size_t(i)])
            continue;
        defs[i].type = typeFromValues(waiting[size_t(i)]);
        // Must precede the fill, since retyping turns the column's cells to null.
        store.retype(i, defs[i].type);
        for (int r = 0; r < row; ++r)
            store.setFromDatabase(r, i, waiting[size_t(i)][size_t(r)]);
    }
}

} // namespace tw::sql

// An empty observer turns observing off. Since observe() holds the same lock while calling, the
// previous observer is no longer running once this returns.
void Connection::setStatementObserver(StatementObserver observer)
{
    std::lock_guard lock(tw::sql::g_observerMutex);
    tw::sql::g_observer = std::move(observer);
}
