#pragma once

// What the grid exports read from a grid: per visible column the kind of value it holds,
// so CSV and XLSX write a cell the same way. Nothing here moves the dataset's cursor.

#include <QList>
#include <QString>

class DataGrid;
class DataGridColumn;

namespace tw::gridcells {

enum class Kind {
    Text,   ///< what the cell shows: the stored text, or the pick-list text of a key
    Amount, ///< a Currency field
    Number, ///< an integer field
    Float,  ///< a floating field
    Flag,   ///< a check-box column or a boolean field: 0 or 1 in CSV, a check mark or blank in XLSX
};

struct Column
{
    const DataGridColumn *column = nullptr;
    int index = -1; ///< the column's index in the grid (DataGrid::column())
    int field = -1; ///< position in the dataset, -1 when the field is missing (empty cells)
    Kind kind = Kind::Text;
};

/// The grid's visible columns in display order, each with its kind.
QList<Column> columns(const DataGrid &grid);
/// A title's levels joined by "|", as one line of text.
QString wholeTitle(const DataGridColumn *column);
/// A double as plain decimal text: no exponent, no grouping, no trailing zeros.
QString plainNumber(double value);

} // namespace tw::gridcells
