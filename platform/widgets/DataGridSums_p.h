#pragma once

// The footer sums of a grid, kept up to date row by row: each summed column remembers every
// row's part, so a changed, inserted, removed or moved row costs that row, not a new pass
// over all rows. All rows are summed anew only after the rows were all taken anew.

#include "platform/data/FieldType.h"

#include <QVariant>

#include <map>
#include <vector>

class DataSet;

class DataGridSums
{
public:
    /// Forgets every sum; each is worked out from all rows when next asked for.
    void invalidate() { m_sums.clear(); }
    /// A Currency, qlonglong or double sum of \a field over every row, or "###" when an
    /// amount sum does not fit; an invalid QVariant for a field that is no number.
    QVariant sum(const DataSet &dataSet, int field);

    void rowChanged(const DataSet &dataSet, int row);
    void rowInserted(const DataSet &dataSet, int row);
    void rowRemoved(int row);
    void rowMoved(int from, int to);

private:
    struct Sum
    {
        FieldType type = FieldType::Integer;
        std::vector<qint64> parts; // per row: an amount's ten-thousandths or an integer
        __int128 total = 0;
    };
    static qint64 partOf(const DataSet &dataSet, FieldType type, int row, int field);

    std::map<int, Sum> m_sums; // by field; floats are summed afresh each time
};
