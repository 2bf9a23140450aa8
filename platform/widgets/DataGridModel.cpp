/*
 * Translates dataset notifications into Qt model signals while caching only the row and column
 * counts. An inserted, removed or moved row is first checked by follows(), then applied to the
 * footer sums, and last signalled to the views inside a callback given to the grid. Notifications
 * that don't fit the cached counts end in the grid's dataSetReset() instead.
 */
#include "DataGridModel.h"

#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataGridSums_p.h"

DataGridModel::DataGridModel(DataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

DataGridModel::~DataGridModel()
{
    // Unregisters so that the dataset keeps no pointer to a dead observer. If the dataset goes
    // first, dataSetDestroyed() must have cleared m_dataSet by now.
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataGridModel::setDataSet(DataSet *dataSet)
{
    // Setting the same dataset again must not register this observer twice. The cached counts are
    // not touched here; they stay as they were until reset() or replaceRows() runs.
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    // Reports the cached count, not the dataset's, because Qt requires the count to change only
    // between the begin and end calls. A valid parent has no children in a table.
    return parent.isValid() ? 0 : m_rows;
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    // The bound is the grid's row count, as m_rows can lag behind the dataset until a notification
    // has been handled.
    if (!index.isValid() || index.row() >= m_grid->rowCount())
        return {};
    const DataGridColumn *column = m_grid->column(index.column());
    if (!column)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->cellText(index.row(), column);
    case Qt::EditRole:
        return m_grid->fieldValue(index.row(), column->fieldName());
    case Qt::CheckStateRole:
        // Columns without check boxes must return an invalid value; Unchecked would make the
        // delegate draw an empty box.
        if (column->checkBoxes())
            return m_grid->cellChecked(index.row(), column) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return int(m_grid->cellAlignment(column));
    case Qt::FontRole:
        return column->font();
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            if (const DataGridColumn *column = m_grid->column(section))
                return column->title();
        return {};
    }
    // The row indicator: the current row shows the dataset's state.
    if (role == Qt::DisplayRole) {
        if (!m_dataSet || section != m_dataSet->currentRow())
            return QString();
        switch (m_dataSet->state()) {
        case DataSet::State::Edit: return QStringLiteral("I");
        case DataSet::State::Insert: return QStringLiteral("*");
        default: return QStringLiteral("\u25B6");
        }
    }
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Whether an edit may start is decided by the grid when it starts.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void DataGridModel::reset()
{
    beginResetModel();
    m_rows = m_dataSet && m_dataSet->isActive() ? m_dataSet->rowCount() : 0;
    m_columns = m_grid->columnCount();
    ++m_resets;
    endResetModel();
}

void DataGridModel::replaceRows()
{
    // Row signals cannot express a new column count, so this needs a full reset. reset() raises
    // m_resets itself, hence the return before the increment below.
    if (m_columns != m_grid->columnCount()) {
        reset();
        return;
    }
    // Rows removed or added at the end and the rest repainted: the header keeps its
    // sections, so the columns need no new layout.
    const int rows = m_dataSet && m_dataSet->isActive() ? m_dataSet->rowCount() : 0;
    // Going from 10 rows to 7 removes rows 7 to 9, whichever rows really went; the dataChanged
    // below then refreshes the content of the 7 that stay.
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    ++m_resets;
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    // The row indicators come from headerData(), which dataChanged does not cover.
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

bool DataGridModel::follows(int delta)
{
    const int rows = m_dataSet && m_dataSet->isActive() ? m_dataSet->rowCount() : 0;
    // The dataset has already changed when it notifies, while m_rows still holds the old count.
    // With m_rows at 5, an insert (delta 1) expects 6 dataset rows; 7 would mean a missed change.
    // After false the caller must stop, as the grid has already been told to reset.
    if (rows == m_rows + delta && m_columns == m_grid->columnCount())
        return true;
    m_grid->dataSetReset();
    return false;
}

void DataGridModel::dataSetChanged()
{
    m_grid->dataSetReset();
}

void DataGridModel::rowChanged(int row)
{
    if (!follows(0))
        return;
    if (row >= 0 && row < m_rows && m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
    m_grid->dataSetRowChanged(row);
}

void DataGridModel::rowInserted(int row)
{
    if (!follows(1))
        return;
    // A row equal to m_rows is valid here: it is an append, with m_rows still the count before the
    // insert.
    if (row < 0 || row > m_rows) {
        m_grid->dataSetReset();
        return;
    }
    // The sums must be updated before the signals. A sum requested during them would be rebuilt
    // with the new row included, and adding the row afterwards would count it twice.
    m_grid->m_sums->rowInserted(*m_dataSet, row);
    m_grid->dataSetRowsChanged([this, row] {
        beginInsertRows(QModelIndex(), row, row);
        ++m_rows;
        endInsertRows();
    });
}

void DataGridModel::rowRemoved(int row)
{
    if (!follows(-1))
        return;
    if (row < 0 || row >= m_rows) {
        m_grid->dataSetReset();
        return;
    }
    m_grid->m_sums->rowRemoved(row);
    m_grid->dataSetRowsChanged([this, row] {
        beginRemoveRows(QModelIndex(), row, row);
        --m_rows;
        endRemoveRows();
    });
}

void DataGridModel::rowMoved(int from, int to)
{
    if (!follows(0))
        return;
    if (from < 0 || from >= m_rows || to < 0 || to >= m_rows) {
        m_grid->dataSetReset();
        return;
    }
    // Qt's beginMoveRows() refuses a move onto itself, which would leave endMoveRows() without its
    // partner.
    if (from == to)
        return;
    m_grid->m_sums->rowMoved(from, to);
    // For example, a move from 1 to 3 passes 4 as the destination, while a move from 3 to 1 passes
    // 1. The row count does not change.
    m_grid->dataSetRowsChanged([this, from, to] {
        // Qt names the row before which the moved row lands.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        endMoveRows();
    });
}

void DataGridModel::currentChanged(int row)
{
    m_grid->dataSetCurrentChanged(row);
}

void DataGridModel::stateChanged()
{
    if (!follows(0))
        return;
    m_grid->dataSetStateChanged();
}

bool DataGridModel::updateRecord()
{
    // The result tells the dataset whether the open entry could be stored.
    return m_grid->commitEditor();
}
