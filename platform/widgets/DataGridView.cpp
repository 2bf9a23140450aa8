#include "DataGridView.h"

#include "DataGrid.h"
#include "DataGridFrozenView.h"
#include "DataGridRowHeights_p.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

// The row indicator at the left, of a fixed width. QHeaderView's own hint measures the text of
// up to 200 rows each time the rows or columns change, for a width the view then clamps to
// the fixed one; a fixed header's hint is that width.
class RowIndicatorHeader : public QHeaderView
{
public:
    explicit RowIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true); // as the table's own vertical header
    }
    QSize sizeHint() const override
    {
        if (minimumWidth() == maximumWidth())
            return QSize(maximumWidth(), defaultSectionSize());
        return QHeaderView::sizeHint();
    }
};

} // namespace

DataGridView::DataGridView(DataGrid *grid) : QTableView(grid), m_grid(grid)
{
    setVerticalHeader(new RowIndicatorHeader(this));
    setEditTriggers(NoEditTriggers); // the grid opens editors itself
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setTabKeyNavigation(true); // Tab moves between cells (through handleKey), not out of the grid
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(16);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    setCornerButtonEnabled(false);
}

void DataGridView::updateGeometries()
{
    // A new range may scroll, and rows coming into sight then get their heights: the view
    // lays itself out again with them, since it refuses to while it is at it.
    if (m_updatingGeometries) {
        m_geometriesAgain = true;
        return;
    }
    m_updatingGeometries = true;
    for (int pass = 0; pass < 8; ++pass) {
        m_geometriesAgain = false;
        QTableView::updateGeometries();
        if (!m_geometriesAgain)
            break;
    }
    m_updatingGeometries = false;
    m_grid->updateFrozenGeometry();
    // The frozen part's range at once too, not when its own delayed layout comes: until
    // then its scroll would stay clamped to the old range, rows apart from this one.
    if (m_grid->m_frozen && !m_grid->m_destroying)
        m_grid->m_frozen->updateGeometries();
}

void DataGridView::keyPressEvent(QKeyEvent *event)
{
    if (m_grid->handleKey(event, false)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGridView::mousePressEvent(QMouseEvent *event)
{
    m_grid->pressCell(indexAt(event->position().toPoint()), event, this);
    event->accept();
}

void DataGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::NoButton) { // no drag selection: the current cell is all
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DataGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_grid->doubleClickCell(indexAt(event->position().toPoint()), this);
    event->accept();
}

void DataGridView::paintEvent(QPaintEvent *event)
{
    if (!m_grid->painting())
        return;
    ++m_paints;
    m_grid->m_rowFit->fitRowsInSight(true); // a row that came into sight by another way
    QTableView::paintEvent(event);
}

void DataGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    QScrollBar *h = horizontalScrollBar();
    const int keep = h->value();
    // Where the row goes depends on the heights of the rows around it.
    m_grid->m_rowFit->fitRowsForScroll(index.row(), hint);
    QTableView::scrollTo(index, hint);
    m_grid->m_rowFit->fitRowsInSight();
    if (m_grid->isFrozenColumn(index.column())) {
        h->setValue(keep); // frozen cells are always in view
        return;
    }
    // A cell must not hide under the frozen part.
    const int frozenWidth = m_grid->m_frozen->isVisible() ? m_grid->m_frozen->width() - 1 : 0;
    const QRect r = visualRect(index);
    if (frozenWidth > 0 && r.left() < frozenWidth)
        h->setValue(h->value() - (frozenWidth - r.left()));
}

void DataGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    m_grid->updateFrozenGeometry();
    m_grid->m_rowFit->fitRowsInSight();
}

void DataGridView::scrollContentsBy(int dx, int dy)
{
    if (dy != 0 && m_grid->m_holdingRows) {
        // Rows above changed height and the scroll followed them: what is shown stays put.
        verticalHeader()->setOffset(verticalScrollBar()->value());
        verticalHeader()->viewport()->update();
        if (dx == 0)
            return;
        dy = 0;
    }
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        m_grid->m_rowFit->fitRowsInSight();
}

void DataGridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
    m_grid->m_frozen->viewport()->update();
}

void DataGridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
    m_grid->m_frozen->viewport()->update();
}

QModelIndex DataGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Page keys, Home and End come here: the open entry is stored first, or nothing moves.
    if (m_grid->isEditing() && !m_grid->commitEditor())
        return currentIndex();
    // A page is the rows the view's height holds: they need their heights first.
    if (action == MovePageDown || action == MovePageUp)
        m_grid->m_rowFit->fitPageFrom(currentIndex().row(), action == MovePageDown ? 1 : -1);
    return QTableView::moveCursor(action, modifiers);
}

void DataGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Moves the grid did not make itself (page keys, Home, End) still go through the dataset.
    if (m_grid->m_syncing || !current.isValid())
        return;
    if (current.row() != m_grid->currentRow() || current.column() != m_grid->m_currentColumn)
        m_grid->goToCell(current.row(), current.column());
}

bool DataGridView::event(QEvent *event)
{
    // Keys the grid uses win over the window's shortcuts while the grid has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_F2:
            if (mods == Qt::NoModifier || (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier)) {
                event->accept();
                return true;
            }
            break;
        default:
            if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier) && !key->text().isEmpty()
                && key->text().at(0).isPrint()) {
                event->accept();
                return true;
            }
        }
    }
    return QTableView::event(event);
}
