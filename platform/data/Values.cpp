/*
 * Converts values between the forms in which a user or program supplies them, a field holds them,
 * a database returns them and a statement binds them. normalise() is the strict way in: it brings
 * a value to its field's type or throws a DataError naming the field, with integerOf() and
 * currencyOf() doing the numeric work. fromDatabase() uses the same rules but keeps a value it
 * cannot convert, and toBind() prepares a value for a statement. compare() and equal() order and
 * match values of mixed types. The functions share no state.
 */
#include "Values_p.h"

#include "DataError.h"
#include "Decimal_p.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace tw::values {

namespace {

int currencyType() { return qMetaTypeId<Currency>(); }

bool isCurrency(const QVariant &v) { return v.metaType().id() == currencyType(); }

// Bool is not counted as integral, so callers test for it separately.
bool isIntegral(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isText(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

QString fieldPrefix(const FieldDef &def)
{
    // The conversions that work without a field pass a FieldDef with no name, and their messages
    // then carry no prefix.
    return def.name.isEmpty() ? QString() : QStringLiteral("field %1: ").arg(def.name);
}

[[noreturn]] void fail(const FieldDef &def, const QString &message)
{
    throw DataError(fieldPrefix(def) + message, DataError::Kind::BadValue, def.name);
}

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

qlonglong integerOf(const FieldDef &def, const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isIntegral(value)) {
        // The upper half of the unsigned range does not fit the signed result and would turn
        // negative.
        if (value.metaType().id() == QMetaType::ULongLong
            && value.toULongLong() > quint64(std::numeric_limits<qlonglong>::max()))
            fail(def, QStringLiteral("%1 is out of range").arg(value.toString()));
        return value.toLongLong();
    }
    if (isCurrency(value)) {
        const auto raw = value.value<Currency>().raw();
        // Half away from zero, as a VCL integer field rounds a float it is given.
        const auto q = raw / Currency::Scale, r = raw % Currency::Scale;
        // The remainder has the sign of the amount, so both sides are tested: 2.5 is raw 25000,
        // giving 2 and 5000, hence 3; -2.5 gives -2 and -5000, hence -3; 2.4999 stays 2.
        return q + (r >= Currency::Scale / 2 ? 1 : r <= -Currency::Scale / 2 ? -1 : 0);
    }
    if (isFloating(value)) {
        const double d = value.toDouble();
        // The bound lies just under the largest 64-bit integer, about 9.22e18, so llround() below
        // always has a result that fits. NaN and infinities are refused as well.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            fail(def, QStringLiteral("%1 is out of range").arg(d));
        return qlonglong(std::llround(d));
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    // Only whole numbers are read from text: " 12 " gives 12, while "12.5" is refused rather than
    // rounded.
    const qlonglong n = text.toLongLong(&ok, 10);
    if (!ok)
        fail(def, QStringLiteral("%1 is not an integer").arg(quoted(value.toString())));
    return n;
}

Currency currencyOf(const FieldDef &def, const QVariant &value)
{
    if (isCurrency(value))
        return value.value<Currency>();
    try {
        if (value.metaType().id() == QMetaType::Bool)
            return Currency::fromInteger(value.toBool() ? 1 : 0);
        if (isIntegral(value))
            return Currency::fromInteger(integerOf(def, value));
        if (isFloating(value))
            return Currency::fromDatabaseDouble(value.toDouble());
    } catch (const DataError &e) {
        fail(def, e.message());
    }
    QString error;
    if (auto c = Currency::parse(value.toString(), &error))
        return *c;
    fail(def, error);
}

} // namespace

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QVariant normalise(const FieldDef &def, const QVariant &value)
{
    // The amounts a sheet adds up arrive as they are stored.
    if (def.type == FieldType::Currency && isCurrency(value))
        return value;
    if (!value.isValid())
        return QVariant();
    // A null text is let through, because for a text field it becomes an empty string below and
    // not a null.
    if (value.isNull() && !isText(value))
        return QVariant();
    // A blank text clears a field that is not text (as typing nothing into a number cell).
    if (def.type != FieldType::String && def.type != FieldType::Memo && isText(value)
        && value.toString().trimmed().isEmpty())
        return QVariant();

    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        return asString(value);
    case FieldType::Boolean: {
        // Any number other than zero is true, but text must be one of the listed words: the number
        // 2 is true, the text "2" is refused.
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool();
        if (isIntegral(value) || isFloating(value))
            return value.toDouble() != 0.0;
        if (isCurrency(value))
            return !value.value<Currency>().isZero();
        const QString t = value.toString().trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"-1")
            return true;
        if (t == u"false" || t == u"0")
            return false;
        fail(def, QStringLiteral("%1 is not a boolean").arg(quoted(value.toString())));
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word: {
        const qlonglong n = integerOf(def, value);
        // The 32-bit range holds for Integer, and the two smaller types narrow it: 40000 fits a
        // Word but not a SmallInt.
        qlonglong lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
        if (def.type == FieldType::SmallInt) {
            lo = -32768;
            hi = 32767;
        } else if (def.type == FieldType::Word) {
            lo = 0;
            hi = 65535;
        }
        if (n < lo || n > hi)
            fail(def, QStringLiteral("%1 is out of range (%2 to %3)").arg(n).arg(lo).arg(hi));
        // All three types are kept as a 64-bit integer, whatever integer type came in.
        return n;
    }
    case FieldType::Currency:
        return QVariant::fromValue(currencyOf(def, value));
    case FieldType::Float: {
        if (isCurrency(value))
            return double(value.value<Currency>().raw()) / Currency::Scale;
        bool ok = false;
        // Text is read in the C locale, so the decimal separator is a point whatever the user's
        // settings.
        const double d = isText(value) ? QLocale::c().toDouble(value.toString().trimmed(), &ok)
                                       : value.toDouble(&ok);
        if (!ok)
            fail(def, QStringLiteral("%1 is not a number").arg(quoted(value.toString())));
        return d;
    }
    case FieldType::DateTime: {
        if (value.metaType().id() == QMetaType::QDateTime)
            return value;
        if (value.metaType().id() == QMetaType::QDate)
            return value.toDate().startOfDay();
        // The formats are tried in turn and the first that fits wins. A date alone stands for the
        // start of that day.
        const QString t = value.toString().trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid())
                dt = d.startOfDay();
        }
        if (!dt.isValid())
            fail(def, QStringLiteral("%1 is not a date and time").arg(quoted(value.toString())));
        return dt;
    }
    }
    return value;
}

// Never lets a DataError from normalise() out, so a stored value that does not suit its field can
// still be read and shown.
QVariant fromDatabase(FieldType type, const QVariant &value)
{
    if (isNull(value))
        return QVariant();
    if (type == FieldType::Currency && isText(value)) {
        tw::decimal::Int128 raw = 0;
        if (tw::decimal::parseRaw(value.toString(), raw, true) == tw::decimal::ParseResult::Ok)
            return QVariant::fromValue(Currency::fromRaw(static_cast<std::int64_t>(raw)));
        // Text that is not a plain decimal gets a second try as a floating-point number, accepted
        // only if the amount fits a Currency.
        bool ok = false;
        const double d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (ok) {
            if (auto r = tw::decimal::rawFromDouble(d); r && tw::decimal::fitsRaw(*r))
                return QVariant::fromValue(Currency::fromRaw(static_cast<std::int64_t>(*r)));
        }
        // What is no amount at all stays as the text that was stored.
        return value.toString();
    }
    FieldDef def;
    def.type = type;
    try {
        return normalise(def, value);
    } catch (const DataError &) {
        return isText(value) ? QVariant(value.toString()) : value;
    }
}

// Nulls come first and equal each other.
int compare(const QVariant &a, const QVariant &b)
{
    const bool an = isNull(a), bn = isNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const auto numeric = [](const QVariant &v) {
        return isIntegral(v) || isFloating(v) || isCurrency(v) || v.metaType().id() == QMetaType::Bool;
    };
    if (numeric(a) && numeric(b)) {
        // One floating value makes the whole comparison floating. Without one, both sides are
        // compared as exact integers below.
        if (isFloating(a) || isFloating(b)) {
            const auto ld = [](const QVariant &v) -> long double {
                if (isCurrency(v))
                    return static_cast<long double>(v.value<Currency>().raw()) / 10000.0L;
                return static_cast<long double>(v.toDouble());
            };
            const long double x = ld(a), y = ld(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Integers are brought to the scale of Currency: 3 becomes 30000 and is greater than 2.5,
        // which is 25000. 128 bits are needed because a large 64-bit integer times 10000 does not
        // fit in 64.
        const auto raw = [](const QVariant &v) -> tw::decimal::Int128 {
            if (isCurrency(v))
                return v.value<Currency>().raw();
            if (v.metaType().id() == QMetaType::Bool)
                return v.toBool() ? 10000 : 0;
            return tw::decimal::Int128(v.toLongLong()) * 10000;
        };
        const auto x = raw(a), y = raw(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed kinds (possible in an SQLite column) order by kind, so that sorting always
    // sees a consistent order: numbers, then dates, then everything else as text.
    const auto rank = [&numeric](const QVariant &v) {
        return numeric(v) ? 0 : v.metaType().id() == QMetaType::QDateTime ? 1 : 2;
    };
    // Under this order the number 5 comes before any date, and any date before the text "3".
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Texts are compared by character code, case-sensitively and without regard to the user's
    // language.
    const int c = QString::compare(asString(a), asString(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool equal(const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    // compare() would rank a number and a text apart, so here their written forms decide: 5 equals
    // "5", but not "5.0".
    if (isText(a) != isText(b))
        return asString(a) == asString(b);
    return compare(a, b) == 0;
}

QString asString(const QVariant &v)
{
    if (isNull(v))
        return QString();
    if (isCurrency(v))
        return v.value<Currency>().toString();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits hide the noise of binary fractions: 0.1 + 0.2 gives "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        // Milliseconds are dropped, so two times within the same second give the same text.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}

QString displayText(const QVariant &v)
{
    if (isCurrency(v))
        return v.value<Currency>().toDisplayString();
    return asString(v);
}

qint64 asInteger(const QVariant &v)
{
    if (isNull(v))
        return 0;
    return integerOf(FieldDef{}, v);
}

bool asBoolean(const QVariant &v)
{
    if (isNull(v))
        return false;
    // The type has to be set, since normalise() treats a blank text as null only for fields that
    // are not text.
    FieldDef def;
    def.type = FieldType::Boolean;
    const QVariant b = normalise(def, v);
    // A blank text comes back as an invalid variant and counts as false. Text that is no boolean
    // throws.
    return b.isValid() && b.toBool();
}

Currency asCurrency(const QVariant &v)
{
    if (isNull(v))
        return Currency();
    // A blank text counts as zero, in line with normalise(), which clears a Currency field for it.
    if (isText(v) && v.toString().trimmed().isEmpty())
        return Currency();
    return currencyOf(FieldDef{}, v);
}

QVariant toBind(const QVariant &v, bool sqlite)
{
    if (isNull(v))
        return QVariant();
    if (isCurrency(v)) {
        const Currency c = v.value<Currency>();
        // For SQLite a whole amount goes out as an integer: raw 30000 is bound as 3.
        if (sqlite && c.raw() % Currency::Scale == 0)
            return qlonglong(c.raw() / Currency::Scale);
        // The byte array is bound as a blob, which SQLite stores unchanged in a NUMERIC column.
        // The same digits bound as text could be turned into a REAL there and lose some of them.
        if (sqlite && !tw::decimal::sqliteNumericKeeps(c.raw()))
            return c.toString().toLatin1();
        return c.toString();
    }
    // A Bool is bound as the number 1 or 0 for every engine.
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v;
}

} // namespace tw::values
