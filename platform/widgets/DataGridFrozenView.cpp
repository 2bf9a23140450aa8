/*
 * Draws the frozen columns and passes input on instead of handling it. Presses and double clicks
 * go to the grid with the index hit and this view, wheel events to the scrolling view's viewport.
 * Painting depends on the grid allowing it and may first measure rows still waiting for their
 * height.
 */
#include "DataGridFrozenView.h"

#include "DataGrid.h"
#include "DataGridRowHeights_p.h"
#include "DataGridView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

DataGridFrozenView::DataGridFrozenView(DataGrid *grid, QWidget *parent)
    : QTableView(parent), m_grid(grid)
{
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the starting mode: restartRowHeights() switches both views to pixel scrolling together
    // once a visible column wraps.
    setVerticalScrollMode(ScrollPerItem);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setStyleSheet(QString());
}

void DataGridFrozenView::updateGeometries()
{
    QTableView::updateGeometries();
}

void DataGridFrozenView::mousePressEvent(QMouseEvent *event)
{
    m_grid->pressCell(indexAt(event->position().toPoint()), event, this);
    event->accept();
}

void DataGridFrozenView::mouseMoveEvent(QMouseEvent *event)
{
    // With a button held the base class would start drag selection, so only plain hovering reaches
    // it.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DataGridFrozenView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_grid->doubleClickCell(indexAt(event->position().toPoint()), this);
    event->accept();
}

void DataGridFrozenView::wheelEvent(QWheelEvent *event)
{
    QCoreApplication::sendEvent(m_grid->m_view->viewport(), event);
}

void DataGridFrozenView::paintEvent(QPaintEvent *event)
{
    if (!m_grid->painting())
        return;
    // Must precede the drawing, so that rows are painted at their new heights; true puts off the
    // geometry update until after this paint.
    m_grid->m_rowFit->fitRowsInSight(true);
    QTableView::paintEvent(event);
}

void DataGridFrozenView::scrollContentsBy(int dx, int dy)
{
    // If a row above grows from 20 to 50 pixels, the bar moves by 30 while the visible rows stay
    // put; shifting the pixels would misplace them.
    if (dy != 0 && m_grid->m_holdingRows) {
        // As in the scrolling part: rows above changed height, the rows shown stay put. This
        // part followed the other's scroll too, so it is drawn anew.
        verticalHeader()->setOffset(verticalScrollBar()->value());
        viewport()->update();
        if (dx == 0)
            return;
        // The vertical part is done; only the sideways part is left for the base class.
        dy = 0;
    }
    QTableView::scrollContentsBy(dx, dy);
}

void DataGridFrozenView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
}

void DataGridFrozenView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The scrolling view scrolls; this one follows its vertical bar.
    Q_UNUSED(index);
    Q_UNUSED(hint);
}
