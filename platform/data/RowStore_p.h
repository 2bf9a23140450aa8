#pragma once

// The rows a dataset holds, column by column in typed arrays: integers, flags and amounts as
// 64-bit numbers, texts as UTF-8 in one block per column, a null flag per cell. A QVariant
// per cell costs several times the data; this keeps a dataset near the size of its rows.
// Values go in and come out in the stored forms of Values_p.h; a value of another kind than
// its column (what a database may hand back) is kept aside as it came.

#include "Field.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace tw::data {

class RowStore
{
public:
    using Row = QList<QVariant>;

    /// Empty, with one column per definition.
    void reset(const QList<FieldDef> &defs);
    /// Gives a column another type; its cells become null (a reader that learns a type from
    /// the values fills them again).
    void retype(int column, FieldType type);
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    void reserve(int rows);

    QVariant value(int row, int column) const;
    /// values::compare of two cells of a column, without making QVariants where the kinds
    /// allow (sorting a million rows compares twenty million times).
    int compare(int rowA, int rowB, int column) const;
    bool isNull(int row, int column) const;
    void set(int row, int column, const QVariant &value);
    /// As set(), for a value as the database driver returned it (converted once, leniently,
    /// as values::fromDatabase does).
    void setFromDatabase(int row, int column, const QVariant &value);

    Row row(int row) const;
    void setRow(int row, const Row &values);

    /// Inserts a row of nulls before \a row (at the end when \a row is rowCount()).
    void insertRow(int row);
    void appendRow() { insertRow(m_rows); }
    void eraseRow(int row);
    void clear();

private:
    enum class Kind : std::uint8_t { Integer, Boolean, Money, Real, Text, Other };
    enum State : std::uint8_t { Value = 0, Null = 1, Odd = 2 };
    struct Column
    {
        Kind kind = Kind::Other;
        std::vector<std::uint8_t> state;  // per cell
        std::vector<std::int64_t> numbers; // Integer, Boolean, Money (raw ten-thousandths)
        std::vector<double> reals;        // Real
        std::vector<std::uint64_t> spans; // Text: offset << 24 | length, into text
        std::vector<char> text;           // Text: UTF-8 of every value, appended
        bool ascii = true;                // Text: no value ever set held a non-ASCII byte
        std::vector<QVariant> others;     // Other (dates)
        QHash<int, QVariant> odd;         // cells whose value is not of the column's kind
    };
    static Kind kindOf(FieldType type);
    void setOdd(Column &c, int row, const QVariant &value);
    void setText(Column &c, int row, const QString &text);

    std::vector<Column> m_columns;
    std::vector<FieldType> m_types;
    int m_rows = 0;
};

} // namespace tw::data
