/*
 * Sorts each visible grid column into a kind of value and turns titles and doubles into plain
 * text. Callers take the list from columns() once and then read each cell by its kind. The entries
 * point at the grid's own columns, so the list must not outlive them.
 */
#include "GridCells_p.h"

#include "DataGrid.h"
#include "DataGridColumn.h"
#include "platform/data/DataSet.h"

#include <cmath>

namespace tw::gridcells {

QList<Column> columns(const DataGrid &grid)
{
    QList<Column> result;
    const DataSet *dataSet = grid.dataSet();
    for (const DataGridColumn *c : grid.visibleColumns()) {
        Column column;
        column.column = c;
        column.index = grid.indexOf(c);
        column.field = grid.fieldIndex(c);
        // The order of the tests decides: an Integer field with a pick list is Text, and a type
        // not tested for keeps the default Text.
        if (column.field >= 0 && dataSet) {
            const FieldType type = dataSet->fieldDef(column.field).type;
            if (c->checkBoxes() || type == FieldType::Boolean)
                column.kind = Kind::Flag;
            else if (c->hasPickList())
                column.kind = Kind::Text; // the text picked, not the key behind it
            else if (type == FieldType::Currency)
                column.kind = Kind::Amount;
            else if (type == FieldType::Float)
                column.kind = Kind::Float;
            else if (type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Word)
                column.kind = Kind::Number;
        } else if (c->checkBoxes()) {
            column.kind = Kind::Flag;
        }
        result.append(column);
    }
    return result;
}

QString wholeTitle(const DataGridColumn *column)
{
    return column->titleLevels().join(QLatin1Char('|'));
}

QString plainNumber(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Fifteen digits drop binary noise: 0.1 + 0.2 gives 0.3.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('e')))
        return text;
    // Very large or small: spell the digits out instead of an exponent.
    text = QString::number(value, 'f', value != 0 && std::fabs(value) < 1 ? 20 : 0);
    // 1e-5 arrives as 0.00001000000000000000 and is cut to 0.00001; 1e-30 is all zeros and ends as
    // 0. Text without a point must skip this, or 1e15 would lose its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace tw::gridcells
