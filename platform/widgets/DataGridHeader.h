#pragma once

#include "TitleLayout.h"
#include "tarnwick_widgets_export.h"

#include <QHeaderView>
#include <QStringList>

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
    /// The lines a title shows in a box of \a size: whole where it fits, wrapped where more
    /// than one line fits, else cut at its end with "…" (it always reads from its start).
    static QStringList titleLines(const QFont &font, const QSize &size, const QString &text);
    /// The lines painted in \a cell.
    QStringList drawnLines(const Cell &cell) const;
    /// Height of one title level.
    int levelHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QRect textRect(const Cell &cell);

    DataGrid *m_grid;
    bool m_frozen;
};
