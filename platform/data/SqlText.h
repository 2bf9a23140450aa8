#pragma once

// The text helpers of statements composed as text: quoted codes, prefix ranges, code order.
// (Running statements is Query's and Connection's.)

#include "Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

/// A code or id as an SQL literal: between single quotes, any quote inside doubled, so a
/// typed code can neither break a statement nor change what it does.
inline QString sqlQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

/// "INSERT INTO table (a, b) VALUES (?, ?), (?, ?)" for \a rows rows: a statement of many
/// rows whose values are all bound. \a table and \a columns are code's own names.
inline QString sqlInsertRows(const QString &table, const QStringList &columns, int rows)
{
    const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", "))
                        + QLatin1Char(')');
    return QLatin1String("INSERT INTO ") + table + QLatin1String(" (") + columns.join(QLatin1String(", "))
           + QLatin1String(") VALUES ") + QStringList(rows, row).join(QLatin1String(", "));
}

/// The smallest text above every text that begins with \a prefix in code-point order: the
/// prefix with its last character raised by one ("01." gives "01/"). Empty when there is
/// none (an empty prefix, or one made only of the highest character).
inline QString sqlPrefixUpperBound(const QString &prefix)
{
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint last = points.takeLast();
        if (last >= 0x10FFFF)
            continue;
        ++last;
        if (last >= 0xD800 && last <= 0xDFFF) // no character lives among the surrogates
            last = 0xE000;
        points.append(last);
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
    }
    return QString();
}

/// A condition that \a column begins with \a prefix, matched literally ("%" and "_" are
/// plain characters), e.g. "(Id >= '01.' AND Id < '01/')" for the subtree of code "01.".
/// \a column is code's own SQL (a column name, maybe qualified); the prefix is quoted.
/// A range on the prefix, not LIKE: a range is exact on every code and an index on the
/// column serves it; LIKE would take "%" and "_" in a code as wildcards, and SQLite's LIKE
/// ignores case. PostgreSQL compares with COLLATE "C" because a language collation orders
/// punctuation apart from code points and would cut subtrees out of the range (an index
/// built with COLLATE "C" serves it there). Other engines get LIKE with the wildcards
/// escaped.
inline QString sqlPrefixMatch(const QString &column, const QString &prefix, Connection::Driver driver)
{
    if (driver == Connection::Driver::ODBC) {
        QString pattern = prefix;
        pattern.replace(QLatin1Char('!'), QLatin1String("!!"));
        pattern.replace(QLatin1Char('%'), QLatin1String("!%"));
        pattern.replace(QLatin1Char('_'), QLatin1String("!_"));
        pattern.replace(QLatin1Char('['), QLatin1String("!["));
        return column + QLatin1String(" LIKE ") + sqlQuoted(pattern + QLatin1Char('%')) + QLatin1String(" ESCAPE '!'");
    }
    const QString compared = driver == Connection::Driver::PostgreSQL ? column + QLatin1String(" COLLATE \"C\"") : column;
    const QString upper = sqlPrefixUpperBound(prefix);
    if (upper.isEmpty())
        return QLatin1Char('(') + compared + QLatin1String(" >= ") + sqlQuoted(prefix) + QLatin1Char(')');
    return QLatin1Char('(') + compared + QLatin1String(" >= ") + sqlQuoted(prefix) + QLatin1String(" AND ") + compared
           + QLatin1String(" < ") + sqlQuoted(upper) + QLatin1Char(')');
}

/// \a column as an ORDER BY term in code-point order on every engine: PostgreSQL compares
/// with COLLATE "C" (a language collation orders punctuation apart from code points);
/// SQLite's default collation already compares bytes.
inline QString sqlCodeOrder(const QString &column, Connection::Driver driver)
{
    return driver == Connection::Driver::PostgreSQL ? column + QLatin1String(" COLLATE \"C\"") : column;
}
