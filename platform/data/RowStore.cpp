/*
 * Keeps rows column by column, each column in the vector its kind needs, with a state per cell
 * telling null, ordinary value or odd. Odd cells hold a QVariant the column's own form cannot
 * take, in a hash keyed by row. Texts lie one after another as UTF-8 in a buffer per column, found
 * by a packed offset and length. set() and setFromDatabase() choose the form, and value() and
 * compare() read it back. insertRow() and eraseRow() must keep vectors, states and hash keys in
 * step with m_rows.
 */
#include "RowStore_p.h"

#include "Currency.h"
#include "DataError.h"
#include "Values_p.h"

#include <algorithm>
#include <cstring>

namespace tw::data {

namespace {

// A span packs a text's byte offset above its 24-bit length. Offset 100 and length 5 give 100 *
// 16777216 + 5 = 1677721605. One text may have up to 16777215 bytes, and offsets have the
// remaining 40 bits.
constexpr int LengthBits = 24;
constexpr std::uint64_t LengthMask = (std::uint64_t(1) << LengthBits) - 1;

bool isIntegral(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false; // ULongLong may not fit: kept as it came
    }
}

template<class T>
void eraseAt(std::vector<T> &v, int row)
{
    // Only the vector of the column's kind is filled; the others are empty and have no element to
    // erase.
    if (!v.empty())
        v.erase(v.begin() + row);
}

// Odd cells are few (usually none); their rows move with the rows around them.
void shiftOdd(QHash<int, QVariant> &odd, int from, int by)
{
    if (odd.isEmpty())
        return;
    // Keys go into a new hash, since moving them in place could overwrite a neighbour. Inserting
    // at 3 turns keys 1, 3, 5 into 1, 4, 6; erasing 3 turns them into 1, 4, the erased row's entry
    // being dropped.
    QHash<int, QVariant> moved;
    for (auto it = odd.cbegin(); it != odd.cend(); ++it) {
        if (it.key() < from)
            moved.insert(it.key(), it.value());
        else if (by > 0 || it.key() > from)
            moved.insert(it.key() + by, it.value());
    }
    odd = std::move(moved);
}

} // namespace

// Several types share a kind, so m_types keeps the exact type beside it for the conversion in
// setFromDatabase().
RowStore::Kind RowStore::kindOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
        return Kind::Integer;
    case FieldType::Boolean:
        return Kind::Boolean;
    case FieldType::Currency:
        return Kind::Money;
    case FieldType::Float:
        return Kind::Real;
    case FieldType::String:
    case FieldType::Memo:
        return Kind::Text;
    case FieldType::DateTime:
        return Kind::Other;
    }
    return Kind::Other;
}

void RowStore::reset(const QList<FieldDef> &defs)
{
    m_columns.clear();
    m_columns.resize(size_t(defs.size()));
    m_types.clear();
    for (int i = 0; i < defs.size(); ++i) {
        m_columns[size_t(i)].kind = kindOf(defs[i].type);
        m_types.push_back(defs[i].type);
    }
    m_rows = 0;
}

void RowStore::retype(int column, FieldType type)
{
    Column &c = m_columns[size_t(column)];
    // The column's old cells are dropped, not converted: every existing row becomes null. The new
    // vector still needs one entry per row, as the setters index it without growing it.
    c = Column();
    c.kind = kindOf(type);
    m_types[size_t(column)] = type;
    c.state.assign(size_t(m_rows), Null);
    switch (c.kind) {
    case Kind::Integer: case Kind::Boolean: case Kind::Money: c.numbers.assign(size_t(m_rows), 0); break;
    case Kind::Real: c.reals.assign(size_t(m_rows), 0); break;
    case Kind::Text: c.spans.assign(size_t(m_rows), 0); break;
    case Kind::Other: c.others.assign(size_t(m_rows), QVariant()); break;
    }
}

void RowStore::reserve(int rows)
{
    for (Column &c : m_columns) {
        c.state.reserve(size_t(rows));
        switch (c.kind) {
        case Kind::Integer: case Kind::Boolean: case Kind::Money: c.numbers.reserve(size_t(rows)); break;
        case Kind::Real: c.reals.reserve(size_t(rows)); break;
        case Kind::Text: c.spans.reserve(size_t(rows)); break;
        case Kind::Other: c.others.reserve(size_t(rows)); break;
        }
    }
}

int RowStore::compare(int a, int b, int column) const
{
    const Column &c = m_columns[size_t(column)];
    const std::uint8_t sa = c.state[size_t(a)], sb = c.state[size_t(b)];
    if (sa == Null || sb == Null)
        return sa == sb ? 0 : (sa == Null ? -1 : 1);
    if (sa == Value && sb == Value) {
        const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (c.kind) {
        case Kind::Integer: case Kind::Boolean: case Kind::Money:
            return order(c.numbers[size_t(a)], c.numbers[size_t(b)]);
        case Kind::Real:
            return order(c.reals[size_t(a)], c.reals[size_t(b)]);
        case Kind::Text: {
            const std::uint64_t x = c.spans[size_t(a)], y = c.spans[size_t(b)];
            const char *px = c.text.data() + (x >> LengthBits);
            const char *py = c.text.data() + (y >> LengthBits);
            const size_t nx = size_t(x & LengthMask), ny = size_t(y & LengthMask);
            // ASCII orders byte by byte as QString::compare does; other texts are compared
            // as QStrings, whose UTF-16 order differs from the bytes' beyond U+FFFF.
            const auto ascii = [](const char *p, size_t n) {
                for (size_t i = 0; i < n; ++i)
                    if (static_cast<unsigned char>(p[i]) >= 0x80)
                        return false;
                return true;
            };
            // In a column with other texts, two ASCII cells can still be compared as bytes. memcmp
            // covers the shared length, then the shorter text comes first: "ab" and "abc" tie over
            // two bytes and give -1.
            if (c.ascii || (ascii(px, nx) && ascii(py, ny))) {
                const int r = std::memcmp(px, py, std::min(nx, ny));
                return r != 0 ? (r < 0 ? -1 : 1) : order(nx, ny);
            }
            break;
        }
        case Kind::Other:
            break;
        }
    }
    return values::compare(value(a, column), value(b, column));
}

bool RowStore::isNull(int row, int column) const
{
    return m_columns[size_t(column)].state[size_t(row)] == Null;
}

QVariant RowStore::value(int row, int column) const
{
    const Column &c = m_columns[size_t(column)];
    // The state is checked before the kind, because the kind's vector may hold a leftover or zero
    // at the row of a null or odd cell.
    switch (c.state[size_t(row)]) {
    case Null:
        return QVariant();
    case Odd:
        return c.odd.value(row);
    default:
        break;
    }
    switch (c.kind) {
    case Kind::Integer:
        return QVariant(qlonglong(c.numbers[size_t(row)]));
    case Kind::Boolean:
        return QVariant(c.numbers[size_t(row)] != 0);
    case Kind::Money:
        return QVariant::fromValue(Currency::fromRaw(c.numbers[size_t(row)]));
    case Kind::Real:
        return QVariant(c.reals[size_t(row)]);
    case Kind::Text: {
        const std::uint64_t span = c.spans[size_t(row)];
        const qsizetype length = qsizetype(span & LengthMask);
        if (length == 0)
            return QString(QLatin1String("")); // empty, not null
        const char *bytes = c.text.data() + (span >> LengthBits);
        // Codes and numbers are ASCII, which needs no decoding.
        return c.ascii ? QString::fromLatin1(bytes, length) : QString::fromUtf8(bytes, length);
    }
    case Kind::Other:
        return c.others[size_t(row)];
    }
    return QVariant();
}

void RowStore::setOdd(Column &c, int row, const QVariant &value)
{
    c.state[size_t(row)] = Odd;
    c.odd.insert(row, value);
}

void RowStore::setText(Column &c, int row, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Only the Value state vouches for the span; a null or odd cell may have a leftover one.
    if (c.state[size_t(row)] == Value) {
        // The same text again (a cancelled edit, a post) takes no new room.
        const std::uint64_t span = c.spans[size_t(row)];
        // memcmp wants real pointers even for no bytes, and a column of empty texts has none.
        if (qsizetype(span & LengthMask) == utf8.size()
            && (utf8.isEmpty()
                || std::memcmp(c.text.data() + (span >> LengthBits), utf8.constData(), size_t(utf8.size())) == 0))
            return;
    }
    // A text too long for the length bits, or one that would end at or past 2^40 in the buffer,
    // does not fit the packing and is kept as a QVariant instead.
    if (qsizetype(utf8.size()) > qsizetype(LengthMask) || c.text.size() + size_t(utf8.size()) >= (size_t(1) << (64 - LengthBits))) {
        setOdd(c, row, text);
        return;
    }
    const std::uint64_t offset = c.text.size();
    // The flag only goes from true to false here. Replacing a non-ASCII text does not restore it,
    // and UTF-8 decoding remains right for the ASCII texts of the column.
    if (c.ascii)
        for (const char ch : utf8)
            if (static_cast<unsigned char>(ch) >= 0x80) {
                c.ascii = false;
                break;
            }
    c.text.insert(c.text.end(), utf8.constData(), utf8.constData() + utf8.size());
    c.spans[size_t(row)] = (offset << LengthBits) | std::uint64_t(utf8.size());
    c.state[size_t(row)] = Value;
}

void RowStore::set(int row, int column, const QVariant &value)
{
    Column &c = m_columns[size_t(column)];
    // The hash entry goes first, or a cell becoming ordinary or null would leave its old QVariant
    // behind. setOdd() puts a new one in when needed.
    if (c.state[size_t(row)] == Odd)
        c.odd.remove(row);
    if (values::isNull(value)) {
        c.state[size_t(row)] = Null;
        return;
    }
    const int id = value.metaType().id();
    switch (c.kind) {
    case Kind::Integer:
        if (!isIntegral(id))
            return setOdd(c, row, value);
        c.numbers[size_t(row)] = value.toLongLong();
        break;
    case Kind::Boolean:
        if (id != QMetaType::Bool)
            return setOdd(c, row, value);
        c.numbers[size_t(row)] = value.toBool() ? 1 : 0;
        break;
    case Kind::Money:
        if (id != qMetaTypeId<Currency>())
            return setOdd(c, row, value);
        c.numbers[size_t(row)] = value.value<Currency>().raw();
        break;
    case Kind::Real:
        if (id != QMetaType::Double)
            return setOdd(c, row, value);
        c.reals[size_t(row)] = value.toDouble();
        break;
    case Kind::Text:
        if (id != QMetaType::QString)
            return setOdd(c, row, value);
        // setText() sets the state itself, as a text too large becomes odd; going on to the last
        // line would mark it an ordinary value.
        return setText(c, row, value.toString());
    case Kind::Other:
        c.others[size_t(row)] = value;
        break;
    }
    c.state[size_t(row)] = Value;
}

void RowStore::setFromDatabase(int row, int column, const QVariant &value)
{
    Column &c = m_columns[size_t(column)];
    if (values::isNull(value)) {
        if (c.state[size_t(row)] == Odd)
            c.odd.remove(row);
        c.state[size_t(row)] = Null;
        return;
    }
    // The kinds drivers return most, stored without a QVariant in between; the rest as
    // values::fromDatabase converts them.
    const int id = value.metaType().id();
    switch (c.kind) {
    case Kind::Text:
        if (id == QMetaType::QString)
            return set(row, column, value);
        break;
    case Kind::Integer:
        if (isIntegral(id))
            return set(row, column, QVariant(value.toLongLong()));
        break;
    case Kind::Money:
        if (isIntegral(id)) { // a whole amount, as SQLite keeps it
            // An amount refused with DataError goes to set(), which sees a plain number instead of
            // a Currency and stores it as odd, so one such cell does not stop the read.
            try {
                c.numbers[size_t(row)] = Currency::fromInteger(value.toLongLong()).raw();
                c.state[size_t(row)] = Value;
                return;
            } catch (const DataError &) {
                return set(row, column, value); // kept as it came
            }
        }
        if (id == QMetaType::Double) {
            try {
                c.numbers[size_t(row)] = Currency::fromDatabaseDouble(value.toDouble()).raw();
                c.state[size_t(row)] = Value;
                return;
            } catch (const DataError &) {
                return set(row, column, value); // kept as it came
            }
        }
        break;
    case Kind::Real:
        if (id == QMetaType::Double)
            return set(row, column, value);
        break;
    default:
        break;
    }
    set(row, column, values::fromDatabase(m_types[size_t(column)], value));
}

RowStore::Row RowStore::row(int row) const
{
    Row out;
    out.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        out << value(row, i);
    return out;
}

void RowStore::setRow(int row, const Row &values)
{
    // QList::value() gives an invalid QVariant past the end, so a list shorter than the columns
    // can be passed.
    for (int i = 0; i < columnCount(); ++i)
        set(row, i, values.value(i));
}

void RowStore::insertRow(int row)
{
    // Every column takes a null cell at the same place, and m_rows rises only after the loop, so
    // the test below sees the old count. row may equal m_rows to append; no odd key lies at or
    // after it then, and the rebuild is skipped.
    for (Column &c : m_columns) {
        c.state.insert(c.state.begin() + row, Null);
        switch (c.kind) {
        case Kind::Integer: case Kind::Boolean: case Kind::Money: c.numbers.insert(c.numbers.begin() + row, 0); break;
        case Kind::Real: c.reals.insert(c.reals.begin() + row, 0); break;
        case Kind::Text: c.spans.insert(c.spans.begin() + row, 0); break;
        case Kind::Other: c.others.insert(c.others.begin() + row, QVariant()); break;
        }
        if (row < m_rows)
            shiftOdd(c.odd, row, 1);
    }
    ++m_rows;
}

void RowStore::eraseRow(int row)
{
    for (Column &c : m_columns) {
        c.state.erase(c.state.begin() + row);
        eraseAt(c.numbers, row);
        eraseAt(c.reals, row);
        // Only the span goes. The text's bytes stay in the column's buffer until clear(), reset()
        // or retype() replaces it, so the other spans keep their offsets.
        eraseAt(c.spans, row);
        eraseAt(c.others, row);
        c.odd.remove(row);
        shiftOdd(c.odd, row, -1);
    }
    --m_rows;
}

void RowStore::clear()
{
    for (Column &c : m_columns) {
        // Assigning a fresh Column drops cells, odd entries and text buffer together, so the kind
        // is saved around it. m_types stays too, and rows can be inserted again without reset().
        const Kind kind = c.kind;
        c = Column();
        c.kind = kind;
    }
    m_rows = 0;
}

} // namespace tw::data
