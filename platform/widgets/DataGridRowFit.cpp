// Row heights measured when rows come into sight, when they are asked for, and in the
// background (DataGridRowHeights_p.h).
#include "DataGridRowHeights_p.h"

#include "DataGrid.h"
#include "DataGridFrozenView.h"
#include "DataGridModel.h"
#include "DataGridView.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace {
// A background slice: short enough that a key or a paint waits no longer than a frame.
constexpr qint64 SliceNanoseconds = 4'000'000;

// A fit that scrolls sets off others (the scroll, the new range); they wait for it.
class Fitting
{
public:
    explicit Fitting(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Fitting() { m_flag = false; }
    Fitting(const Fitting &) = delete;
    Fitting &operator=(const Fitting &) = delete;

private:
    bool &m_flag;
};
} // namespace

/// Rows resized in one go. The headers neither repaint nor tell their views per row (each
/// would find the row's position anew by walking the rows before it). At the end both views
/// take the new lengths once; the rows shown stay where they were, held by the first row in
/// sight that already had its height (else the top one); and the cells repaint only where a
/// row in sight changed.
class RowResizes
{
public:
    RowResizes(DataGrid &grid, const DataGridRowFit &fit, bool painting);
    ~RowResizes();
    RowResizes(const RowResizes &) = delete;
    RowResizes &operator=(const RowResizes &) = delete;

    void resize(int row, int height);

private:
    void hold();

    DataGrid &m_grid;
    QHeaderView *m_rows;
    QHeaderView *m_frozenRows;
    bool m_painting;
    int m_anchor = -1; // the row that stays in place, and where it is in the viewport
    int m_anchorY = 0;
    std::vector<int> m_changed;
    bool m_rowSignals = false, m_frozenSignals = false, m_rowUpdates = false, m_frozenUpdates = false;
};

RowResizes::RowResizes(DataGrid &grid, const DataGridRowFit &fit, bool painting)
    : m_grid(grid), m_rows(grid.m_view->verticalHeader()), m_frozenRows(grid.m_frozen->verticalHeader()),
      m_painting(painting)
{
    const int height = grid.m_view->viewport()->height();
    const int rows = grid.m_model->rowCount();
    int row = m_rows->logicalIndexAt(0);
    if (row < 0)
        return;
    m_anchor = row;
    m_anchorY = m_rows->sectionViewportPosition(row);
    for (int y = m_anchorY; row < rows && y < height; y += m_rows->sectionSize(row), ++row) {
        if (!fit.waits(row)) {
            m_anchor = row;
            m_anchorY = y;
            break;
        }
    }
}

void RowResizes::resize(int row, int height)
{
    if (m_rows->sectionSize(row) == height)
        return;
    if (m_changed.empty())
        hold();
    m_rows->resizeSection(row, height);
    m_frozenRows->resizeSection(row, height);
    m_changed.push_back(row);
}

void RowResizes::hold()
{
    m_rowSignals = m_rows->blockSignals(true);
    m_frozenSignals = m_frozenRows->blockSignals(true);
    m_rowUpdates = m_rows->updatesEnabled();
    m_frozenUpdates = m_frozenRows->updatesEnabled();
    m_rows->setUpdatesEnabled(false);
    m_frozenRows->setUpdatesEnabled(false);
}

RowResizes::~RowResizes()
{
    if (m_changed.empty())
        return;
    m_rows->blockSignals(m_rowSignals);
    m_frozenRows->blockSignals(m_frozenSignals);
    m_rows->setUpdatesEnabled(m_rowUpdates);
    m_frozenRows->setUpdatesEnabled(m_frozenUpdates);
    DataGridView *view = m_grid.m_view;
    DataGridFrozenView *frozen = m_grid.m_frozen;
    if (m_painting) {
        // Nothing may scroll inside a paint: the views take the new lengths just after (the
        // scrolling part lays the frozen one out with it).
        QTimer::singleShot(0, &m_grid, [grid = &m_grid] {
            grid->m_view->updateGeometries();
            grid->m_rowFit->fitRowsInSight();
        });
        view->viewport()->update();
        frozen->viewport()->update();
        return;
    }
    view->updateGeometries();
    bool repaint = false;
    if (m_anchor >= 0) {
        const int shift = m_rows->sectionViewportPosition(m_anchor) - m_anchorY;
        if (shift != 0 && view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
            QScrollBar *bar = view->verticalScrollBar();
            m_grid.m_holdingRows = true;
            bar->setValue(bar->value() + shift);
            m_grid.m_holdingRows = false;
        }
        repaint = m_rows->sectionViewportPosition(m_anchor) != m_anchorY;
    }
    const int height = view->viewport()->height();
    for (auto row = m_changed.begin(); !repaint && row != m_changed.end(); ++row) {
        const int y = m_rows->sectionViewportPosition(*row);
        repaint = y < height && y + m_rows->sectionSize(*row) > 0;
    }
    if (repaint) {
        view->viewport()->update();
        frozen->viewport()->update();
    }
    m_rows->viewport()->update();
}

DataGridRowFit::DataGridRowFit(DataGrid &grid) : m_grid(grid)
{
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    QObject::connect(&m_slices, &QTimer::timeout, &grid, [this] { measureSlice(); });
}

int DataGridRowFit::rowCount() const
{
    return m_grid.m_model->rowCount();
}

bool DataGridRowFit::canMeasure() const
{
    return !m_fitting && m_grid.m_view && !m_grid.m_destroying && m_grid.painting();
}

void DataGridRowFit::restart(int rows)
{
    rows = std::max(rows, 0);
    m_waiting.assign(size_t(rows), 1);
    m_waitingCount = rows;
    m_next = 0;
    m_texts.clear();
    if (rows > 0)
        m_slices.start();
    else
        m_slices.stop();
}

void DataGridRowFit::clear()
{
    m_waiting.clear();
    m_waitingCount = 0;
    m_next = 0;
    m_texts.clear();
    m_slices.stop();
}

void DataGridRowFit::measure(int row, RowResizes &resizes)
{
    const int height = m_grid.wrappedRowHeight(row, m_texts);
    ++m_measures;
    if (waits(row)) {
        m_waiting[size_t(row)] = 0;
        if (--m_waitingCount == 0)
            m_texts.clear(); // every row has its height: the texts are not met again
    }
    rowsGrown = rowsGrown || height != m_grid.rowHeight();
    resizes.resize(row, height);
}

void DataGridRowFit::ensure(int row)
{
    if (!waits(row) || !canMeasure())
        return;
    {
        const Fitting fitting(m_fitting);
        RowResizes resizes(m_grid, *this, false);
        measure(row, resizes);
    }
    fitRowsInSight();
}

void DataGridRowFit::refit(int row)
{
    if (layout.columns.isEmpty() || row < 0 || row >= rowCount() || !canMeasure())
        return;
    {
        const Fitting fitting(m_fitting);
        RowResizes resizes(m_grid, *this, false);
        measure(row, resizes);
    }
    fitRowsInSight();
}

void DataGridRowFit::unwrapAll()
{
    clear();
    const int plain = m_grid.rowHeight();
    const int rows = rowCount();
    {
        const Fitting fitting(m_fitting);
        RowResizes resizes(m_grid, *this, false);
        for (int row = 0; row < rows; ++row)
            resizes.resize(row, plain);
    }
    rowsGrown = false;
}

void DataGridRowFit::fitRowsInSight(bool painting)
{
    QHeaderView *rows = m_grid.m_view ? m_grid.m_view->verticalHeader() : nullptr;
    const int count = rowCount();
    // Rows whose height came back smaller bring others into sight: measured in the next pass.
    for (bool measured = true; measured && m_waitingCount > 0 && canMeasure();) {
        measured = false;
        const Fitting fitting(m_fitting);
        RowResizes resizes(m_grid, *this, painting);
        const int height = m_grid.m_view->viewport()->height();
        int row = rows->logicalIndexAt(0);
        for (int y = row >= 0 ? rows->sectionViewportPosition(row) : height; row < count && y < height;
             y += rows->sectionSize(row), ++row) {
            if (waits(row)) {
                measure(row, resizes);
                measured = true;
            }
        }
        if (painting)
            break;
    }
}

void DataGridRowFit::fitRowsForScroll(int row, QAbstractItemView::ScrollHint hint)
{
    if (m_waitingCount == 0 || !canMeasure() || row < 0 || row >= rowCount())
        return;
    const Fitting fitting(m_fitting);
    RowResizes resizes(m_grid, *this, false);
    if (waits(row))
        measure(row, resizes);
    QHeaderView *rows = m_grid.m_view->verticalHeader();
    const int height = m_grid.m_view->viewport()->height();
    const int y = rows->sectionViewportPosition(row);
    const int size = rows->sectionSize(row);
    // As the view decides where the row goes.
    if (hint == QAbstractItemView::EnsureVisible) {
        if (y < 0 || size > height)
            hint = QAbstractItemView::PositionAtTop;
        else if (y + size > height)
            hint = QAbstractItemView::PositionAtBottom;
        else
            return; // in sight already: so are the rows around it
    }
    const int room = height - size;
    switch (hint) {
    case QAbstractItemView::PositionAtTop:
        measureFrom(row + 1, +1, room, resizes);
        break;
    case QAbstractItemView::PositionAtBottom:
        measureFrom(row - 1, -1, room, resizes);
        break;
    default:
        measureFrom(row - 1, -1, room / 2 + 1, resizes);
        measureFrom(row + 1, +1, room / 2 + 1, resizes);
        break;
    }
}

void DataGridRowFit::fitPageFrom(int row, int step)
{
    if (m_waitingCount == 0 || !canMeasure() || row < 0 || row >= rowCount())
        return;
    const Fitting fitting(m_fitting);
    RowResizes resizes(m_grid, *this, false);
    QHeaderView *rows = m_grid.m_view->verticalHeader();
    measureFrom(row + step, step, m_grid.m_view->viewport()->height() - rows->sectionSize(row) + 1, resizes);
}

void DataGridRowFit::measureFrom(int row, int step, int room, RowResizes &resizes)
{
    QHeaderView *rows = m_grid.m_view->verticalHeader();
    const int count = rowCount();
    for (; row >= 0 && row < count && room >= 0; row += step) {
        if (waits(row))
            measure(row, resizes);
        room -= rows->sectionSize(row);
    }
}

void DataGridRowFit::resume()
{
    if (m_waitingCount > 0)
        m_slices.start();
}

void DataGridRowFit::measureSlice()
{
    // A hidden grid waits until it is shown; one being refilled, until it has its rows.
    if (m_waitingCount == 0 || !canMeasure() || !m_grid.isVisible())
        return;
    const int count = std::min(rowCount(), int(m_waiting.size()));
    QElapsedTimer clock;
    clock.start();
    {
        const Fitting fitting(m_fitting);
        RowResizes resizes(m_grid, *this, false);
        for (; m_next < count && m_waitingCount > 0 && clock.nsecsElapsed() < SliceNanoseconds; ++m_next)
            if (waits(m_next))
                measure(m_next, resizes);
    }
    fitRowsInSight();
    if (m_waitingCount > 0 && m_next < count)
        m_slices.start();
}
