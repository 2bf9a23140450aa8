// Rows that grow with the texts of word-wrapped columns. Only grids with such a column pay
// for it, and only rows whose wrapped cells hold text are measured.
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataGridFrozenView.h"
#include "DataGridModel.h"
#include "DataGridView.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>

#include <algorithm>
#include <deque>

namespace {
// As the delegate draws a cell: 2 pixels in at the sides, 1 at top and bottom, and the
// ordinary row's room around its one line.
constexpr int SideMargin = 2 + 2 + 1;
constexpr int RowPadding = 6;

// A header that repaints after each resized section finds that section's position anew,
// which walks all the sections before it: resizing every row would cost the square of the
// rows. Suspended, it repaints once at the end.
class SuspendedUpdates
{
public:
    explicit SuspendedUpdates(QHeaderView *header)
        : m_header(header->updatesEnabled() ? header : nullptr)
    {
        if (m_header)
            m_header->setUpdatesEnabled(false);
    }
    ~SuspendedUpdates()
    {
        if (!m_header)
            return;
        m_header->setUpdatesEnabled(true);
        m_header->viewport()->update();
    }
    SuspendedUpdates(const SuspendedUpdates &) = delete;
    SuspendedUpdates &operator=(const SuspendedUpdates &) = delete;

private:
    QHeaderView *m_header;
};
} // namespace

int DataGrid::rowHeightOf(int row) const
{
    return m_view->verticalHeader()->sectionSize(row);
}

/// Heights of wrapped texts, each measured once per font and width: a refresh meets the same
/// notes on many rows, and shaping them is what fitting costs.
class WrappedTextHeights
{
public:
    /// The height \a text needs wrapped at \a width, or 0 where it shows on one line.
    int height(const QFont &font, int width, const QString &text)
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

private:
    struct Measured
    {
        QFont font;
        int width;
        QFontMetrics metrics;
        QHash<QString, int> heights;
    };

    Measured &measuredIn(const QFont &font, int width)
    {
        // A grid draws in a few fonts, so a list is quicker than hashing fonts.
        for (Measured &m : m_measured)
            if (m.width == width && m.font == font)
                return m;
        return m_measured.emplace_back(Measured{font, width, QFontMetrics(font), {}});
    }

    std::deque<Measured> m_measured; // stable references while the list grows
};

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

void DataGrid::setRowHeightOf(int row, int height)
{
    m_rowsFitted = true;
    m_view->verticalHeader()->resizeSection(row, height);
    m_frozen->verticalHeader()->resizeSection(row, height);
}

void DataGrid::fitRowHeight(int row)
{
    if (row < 0 || row >= m_model->rowCount() || !painting())
        return;
    if (!m_rowsFitted && std::none_of(m_columns.begin(), m_columns.end(), [](const auto &c) { return c->wordWrap(); }))
        return;
    if (const int height = wrappedRowHeight(row); height != rowHeightOf(row))
        setRowHeightOf(row, height);
}

namespace {
QList<int> wrapLayout(const DataGrid &grid)
{
    QList<int> layout;
    for (int i = 0; i < grid.columnCount(); ++i)
        if (const DataGridColumn *c = grid.column(i); c->visible() && c->wordWrap())
            layout << i << c->width();
    return layout;
}
} // namespace

void DataGrid::fitRowHeightsForColumns()
{
    if (wrapLayout(*this) != m_wrapLayout)
        fitRowHeights();
}

void DataGrid::fitRowHeights()
{
    bool wraps = false;
    for (const auto &c : m_columns)
        wraps = wraps || (c->visible() && c->wordWrap());
    if (!wraps && !m_rowsFitted)
        return; // nothing grew, nothing to measure
    if (!painting())
        return; // the grid refreshes when the controls come back
    const int rows = m_model->rowCount();
    WrappedTextHeights heights;
    {
        const SuspendedUpdates viewRows(m_view->verticalHeader());
        const SuspendedUpdates frozenRows(m_frozen->verticalHeader());
        for (int row = 0; row < rows; ++row)
            if (const int height = wrappedRowHeight(row, heights); height != rowHeightOf(row))
                setRowHeightOf(row, height);
    }
    m_rowsFitted = wraps;
    m_wrapLayout = wrapLayout(*this);
    // A row may be taller than the view: it scrolls by pixels then, so that its end can be
    // reached, and both parts scroll alike.
    const auto mode = wraps ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem;
    if (m_view->verticalScrollMode() != mode) {
        m_view->setVerticalScrollMode(mode);
        m_frozen->setVerticalScrollMode(mode);
    }
}
