/*
 * Keeps two table views, a footer and a horizontal scroll bar in step with a list of columns and
 * the cursor of a dataset. Both views share one model and one selection; the frozen one lies over
 * the left columns of the other. Column changes run through columnsChanged() and
 * applyColumnLayout(), while dataset notifications run through dataSetRowsChanged(), which
 * restores the current cell from the dataset and reopens a half-typed entry. m_syncing marks
 * changes the grid itself makes to the views, so their signals are not taken for user actions.
 * Field positions and footer values are cached, so a change must invalidate them before they are
 * read again.
 */
#include "DataGrid.h"

#include "DataGridColumn.h"
#include "DataGridDelegate.h"
#include "DataGridFooter.h"
#include "DataGridFrozenView.h"
#include "DataGridHeader.h"
#include "DataGridModel.h"
#include "DataGridRowHeights_p.h"
#include "DataGridSums_p.h"
#include "DataGridView.h"
#include "Dialogs.h"
#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>


DataGrid::DataGrid(QWidget *parent) : QFrame(parent), m_sums(std::make_unique<DataGridSums>())
{
    setFrameShape(QFrame::NoFrame);
    m_rowFit = std::make_unique<DataGridRowFit>(*this);
    m_model = new DataGridModel(this);

    m_view = new DataGridView(this);
    m_header = new DataGridHeader(this, false, m_view);
    m_view->setHorizontalHeader(m_header);
    m_delegate = new DataGridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);

    m_frozen = new DataGridFrozenView(this, m_view);
    m_frozenHeader = new DataGridHeader(this, true, m_frozen);
    m_frozen->setHorizontalHeader(m_frozenHeader);
    m_frozenDelegate = new DataGridDelegate(this);
    m_frozen->setItemDelegate(m_frozenDelegate);
    m_frozen->setModel(m_model);
    // setModel() gave the frozen view a selection model of its own, and setSelectionModel() does
    // not delete the one it replaces, so it is fetched first and deleted after. Sharing one
    // selection gives both views the same current cell.
    QItemSelectionModel *ownSelection = m_frozen->selectionModel();
    m_frozen->setSelectionModel(m_view->selectionModel());
    delete ownSelection;
    m_frozen->hide();

    m_footer = new DataGridFooter(this);
    m_footer->hide();
    m_hScroll = new QScrollBar(Qt::Horizontal, this);
    m_hScroll->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_hScroll);

    // The view's own horizontal bar stays hidden; ours sits under the footer.
    QScrollBar *inner = m_view->horizontalScrollBar();
    // Page and single step are copied together with the range, so that our bar moves as the hidden
    // one would. It shows only when there is something to scroll: a range of 0 to 0 hides it.
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        m_hScroll->setRange(min, max);
        m_hScroll->setPageStep(inner->pageStep());
        m_hScroll->setSingleStep(inner->singleStep());
        m_hScroll->setVisible(max > min);
    });
    // The two bars drive each other. The loop ends by itself because setValue() emits valueChanged
    // only when the value really changes.
    connect(inner, &QScrollBar::valueChanged, m_hScroll, &QScrollBar::setValue);
    connect(m_hScroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    // The frozen part scrolls vertically with the rest, to where it is now (rows measured
    // during a scroll move it on again), and catches up when its own range follows the rows
    // later than the other's: clamped to the old range, it would stay rows apart. It only
    // follows: its wheel goes to the scrolling part and it never takes the focus.
    const auto follow = [this] { m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value()); };
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::rangeChanged, this, follow);

    connect(m_header, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { syncWidthFromSection(logical, size); });
    connect(m_frozenHeader, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { syncWidthFromSection(logical, size); });

    // Focus given to the grid or to the frozen part lands on the scrolling view, so keys are
    // handled in one place.
    setFocusProxy(m_view);
    m_frozen->setFocusProxy(m_view);
    m_footerFont = font();
    // Needs both views and m_rowFit in place, since it sets the height on each view and then
    // refits the rows. A font 15 pixels high gives rows of 21.
    setRowHeight(fontMetrics().height() + 6);

    errorHandler = [](DataGrid &grid, const QString &message) {
        MessageBox(&grid, message, QCoreApplication::applicationName(), QMessageBox::Ok,
                   QMessageBox::Warning);
    };
}

// Takes the grid apart in a fixed order: the dataset is let go first, then the views are deleted
// while m_columns still exists. m_destroying makes updateFrozenGeometry() and
// updateFooterGeometry() return at once if something calls them on the way.
DataGrid::~DataGrid()
{
    m_destroying = true;
    m_editor = nullptr;
    m_model->setDataSet(nullptr);
    m_dataSet = nullptr;
    // The views read the columns while they go, so they go first.
    delete m_view;
    m_view = nullptr;
    m_frozen = nullptr;
    m_header = m_frozenHeader = nullptr;
}

void DataGrid::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // The editor closes while m_dataSet still points to the dataset it was opened on.
    closeEditorWidget();
    m_dataSet = dataSet;
    m_model->setDataSet(dataSet);
    if (dataSet) {
        // A form may destroy its dataset before its grid; the grid must then not touch it.
        connect(dataSet, &QObject::destroyed, this, [this](QObject *gone) {
            // The connection to a former dataset is not cut when another one is set, so its end
            // must not clear the current pointer. Only the QObject part is left at this point: the
            // pointers are compared as QObject, and m_dataSet is nulled before dataSetReset() so
            // that no DataSet method is called on it.
            if (static_cast<QObject *>(m_dataSet) == gone) {
                m_dataSet = nullptr;
                m_model->dataSetDestroyed();
                dataSetReset(); // forget its rows and field positions
            }
        });
    }
    dataSetReset();
}

// ---- columns -------------------------------------------------------------------------

DataGridColumn *DataGrid::column(int index) const
{
    // An index outside the list, such as the -1 that stands for no column, gives null; callers
    // test for that instead of checking the range themselves.
    return index >= 0 && index < columnCount() ? m_columns[size_t(index)].get() : nullptr;
}

DataGridColumn *DataGrid::addColumn(const QString &fieldName, const QString &title, int width)
{
    return insertColumn(columnCount(), fieldName, title, width);
}

// Inserts before index; an index outside 0 to columnCount() appends. Positions shift, so the open
// entry and the current column are remembered by pointer and looked up again afterwards: with
// column 2 current, an insert at 1 makes it 3.
DataGridColumn *DataGrid::insertColumn(int index, const QString &fieldName, const QString &title, int width)
{
    if (index < 0 || index > columnCount())
        index = columnCount();
    const KeptEntry entry = takeEntry();
    DataGridColumn *current = selectedColumn();
    auto column = std::make_unique<DataGridColumn>(this);
    column->m_fieldName = fieldName;
    column->m_title = title.isEmpty() ? fieldName : title;
    column->m_width = std::max(width, 0);
    DataGridColumn *raw = column.get();
    m_columns.insert(m_columns.begin() + index, std::move(column));
    m_currentColumn = indexOf(current);
    columnsChanged();
    restoreEntry(entry);
    return raw;
}

// Here to is the position the column has in the end, counted after it was taken out. Moving 0 to 2
// in A B C D first leaves B C D, then gives B C A D. A target beyond either end is clamped,
// whereas a bad from is ignored.
void DataGrid::moveColumn(int from, int to)
{
    if (from < 0 || from >= columnCount())
        return;
    to = std::clamp(to, 0, columnCount() - 1);
    if (from == to)
        return;
    const KeptEntry entry = takeEntry();
    DataGridColumn *current = selectedColumn();
    auto column = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(column));
    m_currentColumn = indexOf(current);
    columnsChanged();
    restoreEntry(entry);
}

void DataGrid::removeColumn(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    // An entry in the column being removed has nowhere to return to, so it is closed here and
    // takeEntry() then finds nothing to keep.
    if (m_editColumn == index)
        closeEditorWidget();
    const KeptEntry entry = takeEntry();
    DataGridColumn *current = selectedColumn();
    m_columns.erase(m_columns.begin() + index);
    // If the removed column was the current one, its address is no longer found and this gives -1;
    // with an active dataset setViewCurrent() then falls back to the first visible column.
    m_currentColumn = indexOf(current);
    columnsChanged();
    restoreEntry(entry);
}

void DataGrid::removeColumn(DataGridColumn *column)
{
    // Null or a column of another grid gives index -1, which the other overload ignores.
    removeColumn(indexOf(column));
}

void DataGrid::clearColumns()
{
    closeEditorWidget();
    m_columns.clear();
    m_currentColumn = -1;
    columnsChanged();
}

// Closes an open editor and returns what it held, for restoreEntry() to reopen after the columns
// have changed. The column is kept as a pointer because its index may be different by then. The
// text must be read before closing; without an editor the entry has a null column.
DataGrid::KeptEntry DataGrid::takeEntry()
{
    if (!isEditing())
        return {};
    KeptEntry entry{column(m_editColumn), DataGridDelegate::editorText(m_editor), m_editTyped};
    closeEditorWidget();
    return entry;
}

void DataGrid::restoreEntry(const KeptEntry &entry)
{
    if (m_columnUpdates > 0) {
        // Later changes in the same batch find no editor open and pass an empty entry; the test
        // keeps them from wiping the one saved by the first.
        if (entry.column)
            m_deferredEntry = entry; // the views know the new columns only at the end
        return;
    }
    // The lookup compares addresses only and comes before any use of the column, so a null or
    // since removed column ends here with -1. The text is also dropped when the column is now
    // hidden, there is no current row or editing is no longer allowed.
    const int index = indexOf(entry.column);
    if (index < 0 || !entry.column->visible() || currentRow() < 0 || !canEdit(entry.column))
        return;
    // The typed flag goes back with the text, so that dataSetRowsChanged() still treats it as the
    // user's entry even where it equals the original.
    if (openEditorAt(index, &entry.text))
        m_editTyped = entry.typed;
}

int DataGrid::indexOf(const DataGridColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            return int(i);
    return -1;
}

// Ignores case and returns the first match, hidden or not, when several columns show the same
// field.
DataGridColumn *DataGrid::columnByFieldName(const QString &fieldName) const
{
    for (const auto &c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

int DataGrid::fieldIndex(const DataGridColumn *column) const
{
    if (!column)
        return -1;
    // -2 means not looked up yet, -1 that there is no such field or no dataset. The result is
    // cached in the column until columnsChanged() or dataSetReset() sets it back to -2; without
    // that, a column could read another field after a reopen.
    if (column->m_fieldIndex == -2)
        column->m_fieldIndex = m_dataSet && !column->fieldName().isEmpty()
            ? m_dataSet->fieldIndex(column->fieldName()) : -1;
    return column->m_fieldIndex;
}

QList<DataGridColumn *> DataGrid::visibleColumns() const
{
    QList<DataGridColumn *> list;
    for (const auto &c : m_columns)
        if (c->visible())
            list.append(c.get());
    return list;
}

// With layout set, widths and visibility are applied to the views again; otherwise a repaint and a
// refit of the row heights are enough. The footer is invalidated either way, because its values
// depend on column settings.
void DataGrid::columnChanged(DataGridColumn *column, bool layout)
{
    Q_UNUSED(column);
    invalidateFooter();
    if (layout) {
        applyColumnLayout();
    } else {
        m_view->viewport()->update();
        m_frozen->viewport()->update();
        m_footer->update();
        fitRowHeightsForColumns(); // a wrapped column's font
    }
}

// Opens a batch in which column changes are only noted; each call needs its endColumnUpdate().
// Batches nest, and the views are brought up to date when the outermost one ends.
void DataGrid::beginColumnUpdate()
{
    ++m_columnUpdates;
}

void DataGrid::endColumnUpdate()
{
    // An end without a begin is ignored, and an inner end only counts down: after two begins the
    // first end leaves 1 and returns, the second reaches 0 and goes on.
    if (m_columnUpdates == 0 || --m_columnUpdates > 0)
        return;
    m_fitWidths.clear();
    if (!m_columnsDirty) {
        fitRowHeightsForColumns(); // a wrapped column's font changed in between
        return;
    }
    m_columnsDirty = false;
    columnsChanged();
    // The deferred entry is emptied as it is taken out, so that it cannot reappear after a later
    // batch. It is restored after columnsChanged(), when the views know the new columns.
    const KeptEntry entry = std::exchange(m_deferredEntry, KeptEntry());
    if (entry.column)
        restoreEntry(entry);
}

// Brings everything in line after columns were added, moved or removed. The caches are dropped
// even inside a batch, since they may be read before it ends; the views wait for
// endColumnUpdate().
void DataGrid::columnsChanged()
{
    m_sums->invalidate();
    for (auto &c : m_columns)
        c->m_fieldIndex = -2;
    invalidateFooter();
    if (m_columnUpdates > 0) {
        m_columnsDirty = true;
        return;
    }
    rowSectionsReset();
    // The order matters: the reset makes the views forget their sections and current cell, so
    // widths and hidden columns are applied after it, and the current cell is set last, from the
    // dataset's cursor.
    m_model->reset();
    applyColumnLayout();
    if (m_dataSet && m_dataSet->isActive())
        setViewCurrent(m_dataSet->currentRow(), m_currentColumn);
}

void DataGrid::applyColumnLayout()
{
    if (m_columnUpdates > 0) {
        m_columnsDirty = true;
        return;
    }
    ++m_layouts;
    const bool wasSyncing = m_syncing;
    // Hiding a section makes its header report a resize to 0. Without this flag
    // syncWidthFromSection() would store that as the column's width, and showing the column again
    // would bring it back with no width.
    m_syncing = true;
    const int frozen = frozenModelColumns();
    for (int i = 0; i < columnCount(); ++i) {
        const DataGridColumn *c = column(i);
        // The scrolling view keeps the frozen columns as well. The frozen view covers them with
        // the same widths, so the remaining columns start where the frozen part ends.
        m_view->setColumnHidden(i, !c->visible());
        if (c->visible())
            m_view->setColumnWidth(i, c->width());
        const bool inFrozen = c->visible() && i < frozen;
        m_frozen->setColumnHidden(i, !inFrozen);
        if (inFrozen)
            m_frozen->setColumnWidth(i, c->width());
    }
    m_syncing = wasSyncing;
    m_header->updateGeometry();
    m_frozenHeader->updateGeometry();
    m_view->updateGeometries();
    m_frozen->updateGeometries();
    m_header->viewport()->update();
    m_frozenHeader->viewport()->update();
    // Comes after updateGeometries(), because the frozen part's height is taken from the scrolling
    // view's viewport and header.
    updateFrozenGeometry();
    updateFooterGeometry();
    m_view->viewport()->update();
    m_frozen->viewport()->update();
    fitRowHeightsForColumns();
}

// Takes a resize in either header over into the column and the other view. Dragging a frozen
// column from 80 to 120 stores 120 and sets both views to it; the signals this raises return at
// the m_syncing test. columnWidthsChanged() comes last, when column, views and footer agree.
void DataGrid::syncWidthFromSection(int logical, int newSize)
{
    if (m_syncing)
        return;
    DataGridColumn *c = column(logical);
    if (!c || c->m_width == newSize)
        return;
    c->m_width = newSize;
    m_syncing = true;
    m_view->setColumnWidth(logical, newSize);
    if (!m_frozen->isColumnHidden(logical))
        m_frozen->setColumnWidth(logical, newSize);
    m_syncing = false;
    updateFrozenGeometry();
    m_footer->update();
    fitRowHeightsForColumns();
    emit columnWidthsChanged();
}

// Turns the number of frozen columns, which counts visible ones, into a number of leading model
// columns. With 2 frozen and A, hidden B, C, D it returns 3, since C is the second visible one.
// With fewer visible columns than asked for, all columns are frozen.
int DataGrid::frozenModelColumns() const
{
    if (m_frozenColumns <= 0)
        return 0;
    int seen = 0;
    for (int i = 0; i < columnCount(); ++i) {
        if (column(i)->visible() && ++seen == m_frozenColumns)
            return i + 1;
    }
    return columnCount();
}

bool DataGrid::isFrozenColumn(int column) const
{
    return column >= 0 && column < frozenModelColumns();
}

void DataGrid::updateFrozenGeometry()
{
    if (!m_view || !m_frozen || m_destroying)
        return; // still being built, or going
    const int frozen = frozenModelColumns();
    int width = 0;
    for (int i = 0; i < frozen; ++i)
        if (column(i)->visible())
            width += column(i)->width();
    // No frozen columns, or only hidden or zero-width ones: an empty overlay would still cover the
    // view, so it is hidden.
    if (width == 0) {
        m_frozen->hide();
        return;
    }
    const int frame = m_view->frameWidth();
    // isHidden() tells whether the row header was hidden on purpose. isVisible() would also be
    // false before the grid is first shown, and the overlay would then start too far left.
    const int left = frame + (m_view->verticalHeader()->isHidden() ? 0 : m_view->verticalHeader()->width());
    // The overlay covers header and rows. With a frame of 1, a row header of 20 and frozen columns
    // of 80 and 60, it starts at 21 and is 141 wide.
    m_frozen->setGeometry(left, frame, width + 1,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
    m_frozen->show();
    m_frozen->raise();
}

void DataGrid::updateFooterGeometry()
{
    if (!m_footer || m_destroying)
        return;
    const bool show = m_footerRows > 0;
    m_footer->setVisible(show);
    if (show) {
        // The height is fixed from the size hint each time, so a new footer font takes effect
        // here.
        m_footer->setFixedHeight(m_footer->sizeHint().height());
        m_footer->update();
    }
}

// ---- grid settings --------------------------------------------------------------------

void DataGrid::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    // Only switching to read-only closes an editor, as canEdit() would refuse its cell from then
    // on.
    if (readOnly)
        closeEditorWidget();
    m_readOnly = readOnly;
    m_view->viewport()->update();
    m_frozen->viewport()->update();
}

void DataGrid::setAllowedOperations(Operations operations)
{
    m_operations = operations;
}

void DataGrid::setFrozenColumns(int count)
{
    count = std::max(count, 0);
    if (m_frozenColumns == count)
        return;
    // The new count can pass the edited cell from one view to the other, so no editor stays open
    // across the change.
    if (isEditing())
        closeEditorWidget();
    m_frozenColumns = count;
    applyColumnLayout();
}

int DataGrid::rowHeight() const
{
    return m_view->verticalHeader()->defaultSectionSize();
}

void DataGrid::setRowHeight(int height)
{
    // Heights below 4 become 4, which is also the smallest section size in both views. The two
    // must get the same height, or the frozen rows would no longer line up with the others.
    height = std::max(height, 4);
    for (QTableView *v : {static_cast<QTableView *>(m_view), static_cast<QTableView *>(m_frozen)}) {
        v->verticalHeader()->setMinimumSectionSize(4);
        v->verticalHeader()->setDefaultSectionSize(height);
    }
    fitRowHeightsForColumns();
}

QFont DataGrid::titleFont() const
{
    return m_header->font();
}

void DataGrid::setTitleFont(const QFont &font)
{
    m_header->setFont(font);
    m_frozenHeader->setFont(font);
    // The header height follows the font, and the frozen part's height includes the header, so the
    // layout is done again.
    applyColumnLayout();
}

void DataGrid::setFooterFont(const QFont &font)
{
    m_footerFont = font;
    updateFooterGeometry();
}

void DataGrid::setFooterRowCount(int rows)
{
    // The footer has one row or none: 3 becomes 1, and a negative count 0.
    m_footerRows = std::clamp(rows, 0, 1);
    updateFooterGeometry();
}

// ---- current cell ---------------------------------------------------------------------

int DataGrid::currentRow() const
{
    return m_dataSet && m_dataSet->isActive() ? m_dataSet->currentRow() : -1;
}

void DataGrid::setSelectedIndex(int index)
{
    const DataGridColumn *c = column(index);
    if (!c || !c->visible())
        return;
    if (index == m_currentColumn)
        return;
    // If the open entry cannot be committed, the current cell stays where it is and the user keeps
    // the text.
    if (!commitEditor())
        return;
    const int row = currentRow();
    // With a current row, setViewCurrent() stores the column and emits the signal. Without one
    // there is no cell to move to, so the column is just remembered for later and announced here.
    if (row >= 0) {
        setViewCurrent(row, index);
    } else {
        m_currentColumn = index;
        emit selectedColumnChanged();
    }
}

// Selects the first visible column that canEdit() accepts. The grid takes the focus even when
// there is none, and the current column then stays as it was.
void DataGrid::focusFirstEditableCell()
{
    for (DataGridColumn *c : visibleColumns()) {
        if (canEdit(c)) {
            setSelectedColumn(c);
            break;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

QString DataGrid::selectedFieldName() const
{
    const DataGridColumn *c = selectedColumn();
    return c ? c->fieldName() : QString();
}

std::optional<Field> DataGrid::selectedField() const
{
    // fieldIndex() is -1 without a dataset, so m_dataSet can be used once this check has passed.
    const int f = fieldIndex(selectedColumn());
    if (f < 0)
        return std::nullopt;
    return m_dataSet->field(f);
}

void DataGrid::setSelectedField(const QString &fieldName)
{
    // Unlike columnByFieldName(), this skips hidden columns, so a visible column is found even if
    // a hidden one before it shows the same field.
    for (int i = 0; i < columnCount(); ++i)
        if (column(i)->visible() && column(i)->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            setSelectedIndex(i);
            return;
        }
}

// Moves the views to the given cell without moving the dataset, whose cursor leads. A missing or
// hidden column is replaced by the first visible one; if there is none, or the row is out of
// range, current cell and selection are cleared.
void DataGrid::setViewCurrent(int row, int col)
{
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const DataGridColumn *c = column(col);
    if (!c || !c->visible())
        col = firstVisibleColumn();
    const bool columnMoved = col != m_currentColumn;
    m_currentColumn = col;
    QItemSelectionModel *selection = m_view->selectionModel();
    if (row < 0 || row >= m_model->rowCount() || col < 0) {
        selection->clearCurrentIndex();
        selection->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row, col);
        if (selection->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(index);
    }
    m_view->viewport()->update();
    m_frozen->viewport()->update();
    m_view->verticalHeader()->viewport()->update();
    m_syncing = wasSyncing;
    // Emitted after m_syncing is restored, so that what a listener does in the grid is not
    // mistaken for part of this update.
    if (columnMoved)
        emit selectedColumnChanged();
}

int DataGrid::firstVisibleColumn() const
{
    for (int i = 0; i < columnCount(); ++i)
        if (column(i)->visible())
            return i;
    return -1;
}

// Starts beside from, which is not tested itself, and returns -1 when the end is reached. With
// column 1 hidden, from 0 and step 1 give 2; from -1 and step 1 give the first visible column. The
// step must not be 0.
int DataGrid::nextVisibleColumn(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < columnCount(); i += step)
        if (column(i)->visible())
            return i;
    return -1;
}

bool DataGrid::canEdit(const DataGridColumn *column) const
{
    if (!column || m_readOnly || column->readOnly() || !m_dataSet || !m_dataSet->isActive())
        return false;
    if (fieldIndex(column) < 0)
        return false;
    // A row being inserted can be edited even if AllowUpdate is not set; that flag governs rows
    // that already exist.
    if (m_dataSet->state() == DataSet::State::Insert)
        return true;
    if (m_dataSet->rowCount() == 0) // typing into an empty grid starts a new row
        return (m_operations & (AllowInsert | AllowAppend)) != 0;
    return (m_operations & AllowUpdate) != 0;
}

// ---- reading --------------------------------------------------------------------------

int DataGrid::rowCount() const
{
    return m_dataSet && m_dataSet->isActive() ? m_dataSet->rowCount() : 0;
}

QVariant DataGrid::fieldValue(int row, const QString &fieldName) const
{
    if (!m_dataSet || row < 0 || row >= rowCount())
        return {};
    // Looked up by name in the dataset, so fields that no column shows can be read too; an unknown
    // name gives an invalid value.
    const int f = m_dataSet->fieldIndex(fieldName);
    return f < 0 ? QVariant() : m_dataSet->valueAt(row, f);
}

// The first rule that applies decides: check box columns have no text, then comes the pick list,
// then the column's display format, and last the dataset's own text. The pick list is searched by
// the field's display text, and a null stays blank without a search.
QString DataGrid::cellText(int row, const DataGridColumn *column) const
{
    const int f = fieldIndex(column);
    if (f < 0 || row < 0 || row >= rowCount() || column->checkBoxes())
        return QString();
    if (column->hasPickList()) {
        const QVariant v = m_dataSet->valueAt(row, f);
        if (v.isNull())
            return QString();
        return column->pickText(m_dataSet->displayTextAt(row, f));
    }
    if (!column->displayFormat().isEmpty())
        return column->formatValue(m_dataSet->valueAt(row, f));
    return m_dataSet->displayTextAt(row, f);
}

bool DataGrid::cellChecked(int row, const DataGridColumn *column) const
{
    const int f = fieldIndex(column);
    if (f < 0 || row < 0 || row >= rowCount())
        return false;
    const QVariant v = m_dataSet->valueAt(row, f);
    if (v.isNull())
        return false;
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    if (v.userType() == qMetaTypeId<Currency>())
        return !v.value<Currency>().isZero();
    // Anything else is tried as an integer first: 0 is unchecked, 2 is checked. Text that is no
    // number falls to toBool(), where an empty text and "false" are unchecked and other words are
    // checked.
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? n != 0 : v.toBool();
}

Qt::Alignment DataGrid::cellAlignment(const DataGridColumn *column) const
{
    return column ? column->alignment() : Qt::AlignLeft | Qt::AlignTop;
}

QString DataGrid::footerText(const DataGridColumn *column) const
{
    const QVariant value = footerValue(column);
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>().toDisplayString();
    // Fifteen significant digits also hide binary rounding: a sum of 0.1 and 0.2 shows as 0.3.
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15); // every digit, as the cells show them
    return value.toString();
}

QVariant DataGrid::footerValue(const DataGridColumn *column) const
{
    const int index = indexOf(column);
    if (index < 0)
        return {};
    // One call fills the values of all columns, and later calls read them until invalidateFooter()
    // marks them stale. The size test also catches a list of columns that has grown or shrunk.
    // Columns without a footer, and sums whose field is missing, keep an invalid value, which
    // shows as blank.
    if (m_footerDirty || m_footerCache.size() != m_columns.size()) {
        m_footerCache.assign(m_columns.size(), QVariant());
        const int rows = rowCount();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const DataGridColumn *c = m_columns[i].get();
            switch (c->footerValueType()) {
            case DataGridColumn::FooterValueType::None:
                break;
            case DataGridColumn::FooterValueType::StaticText:
                m_footerCache[i] = c->footerText();
                break;
            case DataGridColumn::FooterValueType::Count:
                m_footerCache[i] = qlonglong(rows);
                break;
            case DataGridColumn::FooterValueType::Sum:
                if (const int f = fieldIndex(c); f >= 0)
                    m_footerCache[i] = m_sums->sum(*m_dataSet, f);
                break;
            }
        }
        m_footerDirty = false;
    }
    return m_footerCache[size_t(index)];
}

QList<TitleCell> DataGrid::titleCells() const
{
    QList<QStringList> titles;
    for (const DataGridColumn *c : visibleColumns())
        titles.append(c->titleLevels());
    // The titles cover visible columns only, so the frozen count is used directly and not through
    // frozenModelColumns(). It is capped at the number of titles; -1 says that nothing is frozen.
    const int frozen = std::min<int>(m_frozenColumns, int(titles.size()));
    return TitleLayout::layout(titles, frozen > 0 ? frozen : -1);
}

int DataGrid::titleLevelCount() const
{
    QList<QStringList> titles;
    for (const DataGridColumn *c : visibleColumns())
        titles.append(c->titleLevels());
    return TitleLayout::levelCount(titles);
}

QTableView *DataGrid::view() const
{
    return m_view;
}

QTableView *DataGrid::frozenView() const
{
    return m_frozen;
}

QRect DataGrid::cellRect(int row, int col) const
{
    if (row < 0 || row >= m_model->rowCount() || !column(col) || !column(col)->visible())
        return {};
    // A row may not have been measured yet, so this comes before its rectangle is read.
    m_rowFit->ensure(row);
    // A frozen column exists in both views, and the one in the frozen view is what the user sees.
    // The rectangle is then mapped from that view's viewport to the grid's coordinates.
    QTableView *v = isFrozenColumn(col) && m_frozen->isVisible() ? static_cast<QTableView *>(m_frozen)
                                                                  : static_cast<QTableView *>(m_view);
    const QRect r = v->visualRect(m_model->index(row, col));
    if (r.isEmpty())
        return {};
    return QRect(v->viewport()->mapTo(this, r.topLeft()), r.size());
}

void DataGrid::reportError(const QString &message)
{
    // An empty errorHandler silences messages.
    if (errorHandler)
        errorHandler(*this, message);
}

// False while the dataset has its controls disabled; a grid without a dataset paints.
bool DataGrid::painting() const
{
    return !(m_dataSet && m_dataSet->controlsDisabled());
}

// ---- dataset notifications ------------------------------------------------------------

void DataGrid::invalidateFooter()
{
    m_footerDirty = true;
}

void DataGrid::dataSetReset()
{
    m_sums->invalidate();
    // The rows are replaced inside dataSetRowsChanged(), so that the editor is closed before and
    // the current cell and row heights are restored after.
    dataSetRowsChanged([this] {
        // The fields may have changed with the rows (a query opened on another statement).
        for (auto &c : m_columns)
            c->m_fieldIndex = -2;
        m_model->replaceRows();
    });
}

// Wraps a change of the model's rows, made by the callback: the editor is closed and the heights
// are cleared before it, then the heights, the current cell and a kept entry are set up again in
// that order.
void DataGrid::dataSetRowsChanged(const std::function<void()> &change)
{
    // Typed text survives a change that code caused (a post or cancel from a command).
    QString keepText;
    int keepColumn = -1;
    bool keepTyped = false;
    if (isEditing() && !m_committing) {
        const QString text = DataGridDelegate::editorText(m_editor);
        // Only a real entry is kept. An editor that was opened but left untouched closes for good.
        // While the grid itself commits, the editor is left alone.
        if (m_editTyped || text != m_editOriginal) {
            keepText = text;
            keepColumn = m_editColumn;
            keepTyped = m_editTyped;
        }
        closeEditorWidget();
    }
    invalidateFooter();
    m_rowFit->clear(); // no row is measured while the rows move under it
    {
        // The views move their current cell with the rows; the dataset's cursor decides it.
        const bool wasSyncing = m_syncing;
        m_syncing = true;
        change();
        m_syncing = wasSyncing;
    }
    restartRowHeights();
    setViewCurrent(currentRow(), m_currentColumn);
    m_rowFit->fitRowsInSight();
    m_footer->update();
    // The text reopens on the dataset's current row as it is after the change, and only if there
    // is one and the column can still be edited there.
    if (keepColumn >= 0 && currentRow() >= 0 && canEdit(column(keepColumn)) && openEditorAt(keepColumn, &keepText))
        m_editTyped = keepTyped;
}

void DataGrid::dataSetRowChanged(int row)
{
    // Just this row is reported to the sums, where a reset invalidates them altogether.
    if (m_dataSet)
        m_sums->rowChanged(*m_dataSet, row);
    m_rowFit->refit(row);
    invalidateFooter();
    m_footer->update();
}

void DataGrid::dataSetCurrentChanged(int row)
{
    // Another row became current, so the editor no longer belongs to the current cell. During a
    // commit the editor is left to the code that is committing.
    if (isEditing() && m_editRow != row && !m_committing)
        closeEditorWidget();
    setViewCurrent(row, m_currentColumn);
}

void DataGrid::dataSetStateChanged()
{
    // Back in Browse after a post or cancel, an untouched editor closes, while one with typed text
    // stays open so that nothing the user entered is lost.
    if (isEditing() && !m_committing && m_dataSet && m_dataSet->state() == DataSet::State::Browse
        && DataGridDelegate::editorText(m_editor) == m_editOriginal && !m_editTyped)
        closeEditorWidget();
    invalidateFooter();
    m_footer->update();
    m_view->verticalHeader()->viewport()->update();
}

// ---- events ---------------------------------------------------------------------------

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The frozen part is not in the layout, so it has to be placed by hand whenever the grid's
    // size changes.
    updateFrozenGeometry();
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys sent to the grid itself go to its view (once: an ignored key comes back here).
    static bool forwarding = false;
    // Without the flag, a key the view ignores would go back and forth between view and grid
    // without end. On its second arrival it is left ignored, so that it passes on to the grid's
    // parent.
    if (forwarding) {
        event->ignore();
        return;
    }
    forwarding = true;
    QCoreApplication::sendEvent(m_view, event);
    forwarding = false;
}

bool DataGrid::event(QEvent *event)
{
    // Both cases do their extra work first and still go on to QFrame.
    if (event->type() == QEvent::FontChange) {
        m_view->viewport()->update();
        m_frozen->viewport()->update();
        fitRowHeightsForColumns();
    } else if (event->type() == QEvent::Show) {
        m_rowFit->resume(); // rows a hidden grid left unmeasured
    }
    return QFrame::event(event);
}

void DataGrid::commitPendingEdits(QWidget *root)
{
    if (!root)
        return;
    // findChildren() searches at any depth but leaves out the root, so a root that is a grid is
    // committed separately. A grid that cannot commit does not stop the ones after it.
    if (auto *grid = qobject_cast<DataGrid *>(root))
        grid->commitEditor();
    for (DataGrid *grid : root->findChildren<DataGrid *>())
        grid->commitEditor();
}
