/*
 * Paints a footer cell for each visible column, lined up with the column above it. Positions are
 * asked from the frozen or the scrolling view at every paint, so column widths and scrolling are
 * followed without a copy kept here; texts and font come from the grid.
 */
#include "DataGridFooter.h"

#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataGridFrozenView.h"
#include "DataGridView.h"

#include <QHeaderView>
#include <QPainter>

DataGridFooter::DataGridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

QSize DataGridFooter::sizeHint() const
{
    return QSize(100, QFontMetrics(m_grid->footerFont()).height() + 6);
}

// An unknown or hidden column gives an empty rectangle, which paintEvent skips.
QRect DataGridFooter::cellRect(int column) const
{
    const DataGridColumn *c = m_grid->column(column);
    if (!c || !c->visible())
        return {};
    const bool frozen = m_grid->isFrozenColumn(column) && m_grid->m_frozen->isVisible();
    QTableView *view = frozen ? static_cast<QTableView *>(m_grid->m_frozen) : static_cast<QTableView *>(m_grid->m_view);
    // The viewport's left edge is mapped to the grid and then made relative to the footer: an edge
    // at 30 with the footer at 2 gives 28.
    const int origin = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
    return QRect(origin + view->columnViewportPosition(column), 0, view->columnWidth(column), height());
}

void DataGridFooter::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!m_grid->painting())
        return;
    ++m_paints;
    QPainter painter(this);
    painter.setFont(m_grid->footerFont());
    const int scrollLeft = m_grid->m_view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
    const int frozenRight = m_grid->m_frozen->isVisible()
        ? m_grid->m_frozen->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x() + m_grid->m_frozen->width() - 1
        : scrollLeft;
    const QColor line = palette().color(QPalette::Mid);
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        const DataGridColumn *c = m_grid->column(i);
        const QRect r = cellRect(i);
        if (r.isEmpty())
            continue;
        painter.save();
        // Scrolled columns may slide under the frozen ones, so their drawing is cut at the frozen
        // edge.
        if (!m_grid->isFrozenColumn(i) || !m_grid->m_frozen->isVisible())
            painter.setClipRect(QRect(QPoint(frozenRight, 0), QPoint(width(), height())));
        painter.setPen(line);
        // drawRect outlines one pixel beyond the given size, hence the smaller rectangle.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(r.adjusted(3, 1, -3, -1), int(c->footerAlignment()) | Qt::TextSingleLine,
                         m_grid->footerText(c));
        painter.restore();
    }
}
