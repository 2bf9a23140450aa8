#pragma once

#include "TitleLayout.h"
#include "tarnwick_widgets_export.h"

#include <QHeaderView>

class DataGrid;

/// The title row of a DataGrid: multi-level titles split at "|", neighbouring columns
/// sharing leading levels merged into one cell. Widths follow the columns; dragging a
/// section edge resizes the column.
class TW_WIDGETS_EXPORT DataGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    /// One painted title cell; columns are grid column indexes.
    struct Cell
    {
        TitleCell title; ///< firstColumn and lastColumn are grid column indexes here
        QRect rect;      ///< in the header's viewport coordinates
    };

    /// \a frozen: the header of the frozen part (shows only frozen columns).
    DataGridHeader(DataGrid *grid, bool frozen, QWidget *parent = nullptr);

    /// The cells as they are painted now.
    QList<Cell> cells() const;
    /// Height of one title level.
    int levelHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
    bool m_frozen;
};
