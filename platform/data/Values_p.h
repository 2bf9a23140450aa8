#pragma once

// Conversions between the values a dataset stores and what callers and databases hand in.
// Stored forms: String/Memo QString, Boolean bool, integers qlonglong, Currency Currency,
// Float double, DateTime QDateTime; a null is an invalid QVariant.

#include "Currency.h"
#include "Field.h"

#include <QVariant>

namespace tw::values {

bool isNull(const QVariant &v);
/// Converts to the stored form of \a def's type; throws DataError naming the field.
QVariant normalise(const FieldDef &def, const QVariant &value);
/// As normalise(), but lenient for what a database returns: a value that does not convert
/// is kept as it came (so nothing read is lost), more than four decimals are rounded.
QVariant fromDatabase(FieldType type, const QVariant &value);
/// Orders two stored values: nulls first, numbers numerically, texts by QString::compare.
int compare(const QVariant &a, const QVariant &b);
bool equal(const QVariant &a, const QVariant &b);

QString asString(const QVariant &v);
QString displayText(const QVariant &v);
qint64 asInteger(const QVariant &v);   // throws DataError on text that is no integer
bool asBoolean(const QVariant &v);
Currency asCurrency(const QVariant &v); // throws DataError on text that is no amount
/// The value to bind to a statement: Currency as its plain text, booleans as 0 or 1. On
/// SQLite a whole amount binds as an integer, and an amount that a REAL cannot keep as a
/// blob of its plain text, which NUMERIC affinity leaves as it is.
QVariant toBind(const QVariant &v, bool sqlite);

} // namespace tw::values
