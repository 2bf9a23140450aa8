#pragma once

#include "tarnwick_widgets_export.h"

#include <QWidget>

class DataGrid;

/// The footer row of a DataGrid, under the rows and above the scroll bar: per column a
/// sum, a count or a static text. Frozen columns stay put like the cells above them.
class TW_WIDGETS_EXPORT DataGridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit DataGridFooter(DataGrid *grid);

    /// Rectangle of a column's footer cell (grid column index) in footer coordinates;
    /// empty when the column is not shown.
    QRect cellRect(int column) const;
    QSize sizeHint() const override;
    /// Paint events let through (tests count them).
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
    int m_paints = 0;
};
