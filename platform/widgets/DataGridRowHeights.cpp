// Rows that grow with the texts of word-wrapped columns. Only grids with such a column pay
// for it, and only rows whose wrapped cells hold text are measured; when, is up to
// DataGridRowFit (DataGridRowFit.cpp).
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataGridFrozenView.h"
#include "DataGridModel.h"
#include "DataGridRowHeights_p.h"
#include "DataGridView.h"

#include <QHeaderView>

#include <algorithm>

namespace {
// As the delegate draws a cell: 2 pixels in at the sides, 1 at top and bottom, and the
// ordinary row's room around its one line.
constexpr int SideMargin = 2 + 2 + 1;
constexpr int RowPadding = 6;

WrapLayout wrapLayoutOf(const DataGrid &grid)
{
    WrapLayout layout;
    for (int i = 0; i < grid.columnCount(); ++i) {
        if (const DataGridColumn *c = grid.column(i); c->visible() && c->wordWrap()) {
            layout.columns << i << c->width();
            layout.fonts << c->font();
        }
    }
    layout.rowHeight = grid.rowHeight();
    return layout;
}
} // namespace

int WrappedTextHeights::height(const QFont &font, int width, const QString &text)
{
    Measured &measured = measuredIn(font, width);
    if (const auto known = measured.heights.constFind(text); known != measured.heights.constEnd())
        return known.value();
    int height = 0;
    if (text.contains(QLatin1Char('\n')) || measured.metrics.horizontalAdvance(text) > width)
        height = measured.metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    measured.heights.insert(text, height);
    return height;
}

WrappedTextHeights::Measured &WrappedTextHeights::measuredIn(const QFont &font, int width)
{
    // A grid draws in a few fonts, so a list is quicker than hashing fonts.
    for (Measured &m : m_measured)
        if (m.width == width && m.font == font)
            return m;
    return m_measured.emplace_back(Measured{font, width, QFontMetrics(font), {}});
}

int DataGrid::rowHeightOf(int row) const
{
    m_rowFit->ensure(row);
    return m_view->verticalHeader()->sectionSize(row);
}

int DataGrid::rowHeightMeasures() const
{
    return m_rowFit->measureCount();
}

int DataGrid::rowsAwaitingHeight() const
{
    return m_rowFit->waitingRows();
}

int DataGrid::wrappedRowHeight(int row) const
{
    WrappedTextHeights heights;
    return wrappedRowHeight(row, heights);
}

int DataGrid::wrappedRowHeight(int row, WrappedTextHeights &heights) const
{
    int height = rowHeight();
    for (int i = 0; i < columnCount(); ++i) {
        const DataGridColumn *c = column(i);
        if (!c->visible() || !c->wordWrap())
            continue;
        const QString text = cellText(row, c);
        if (text.isEmpty())
            continue;
        const QFont font = cellStyle(row, i, QRect(), palette()).font;
        const int width = std::max(c->width() - SideMargin, 1);
        if (const int wrapped = heights.height(font, width, text); wrapped > 0)
            height = std::max(height, wrapped + RowPadding);
    }
    return height;
}

void DataGrid::fitRowHeightsForColumns()
{
    // Within a column update the heights wait for its end.
    if (m_rowFit && m_columnUpdates == 0 && wrapLayoutOf(*this) != m_rowFit->layout)
        fitRowHeights();
}

void DataGrid::fitRowHeights()
{
    restartRowHeights();
    m_rowFit->fitRowsInSight();
}

void DataGrid::restartRowHeights()
{
    DataGridRowFit &fit = *m_rowFit;
    const WrapLayout layout = wrapLayoutOf(*this);
    const bool wraps = !layout.columns.isEmpty();
    if (!wraps && !fit.rowsGrown) {
        fit.clear(); // nothing grew, nothing to measure
        fit.layout = layout;
        return;
    }
    if (!painting())
        return; // the grid refreshes when the controls come back
    fit.layout = layout;
    // A row may be taller than the view: it scrolls by pixels then, so that its end can be
    // reached, and both parts scroll alike.
    const auto mode = wraps ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem;
    if (wraps)
        fit.restart(m_model->rowCount());
    else
        fit.unwrapAll();
    if (m_view->verticalScrollMode() != mode) {
        m_view->setVerticalScrollMode(mode);
        m_frozen->setVerticalScrollMode(mode);
    }
}

void DataGrid::rowSectionsReset()
{
    // The rows keep their heights through a reset of the same count, so grown rows stay grown.
    m_rowFit->clear();
    m_rowFit->layout = {};
}
