#pragma once

#include "platform/data/DataSet.h"
#include "tarnwick_widgets_export.h"

#include <QAbstractTableModel>

class DataGrid;

/// The table model a DataGrid's views show: one row per dataset row (an unposted insert
/// included), one column per grid column. It holds no data: cells are read from the dataset
/// when painted. As the dataset's observer it turns dataset changes into model signals,
/// which it does not receive while the dataset's controls are disabled.
class TW_WIDGETS_EXPORT DataGridModel : public QAbstractTableModel, public DataSetObserver
{
    Q_OBJECT
public:
    explicit DataGridModel(DataGrid *grid);
    ~DataGridModel() override;

    void setDataSet(DataSet *dataSet);
    /// The dataset is being destroyed: forget it without touching it.
    void dataSetDestroyed() { m_dataSet = nullptr; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// Re-reads the row and column counts after a change of the columns (a model reset:
    /// the views lay their columns out again).
    void reset();
    /// Takes the dataset's rows anew, all of them (after an open, a read or a reorder),
    /// keeping the columns and their layout.
    void replaceRows();
    /// Number of times all rows were taken anew since creation (tests use it to see that a
    /// change of one row touched only that row).
    int resetCount() const { return m_resets; }

    // DataSetObserver
    void dataSetChanged() override;
    void rowChanged(int row) override;
    void rowInserted(int row) override;
    void rowRemoved(int row) override;
    void rowMoved(int from, int to) override;
    void currentChanged(int row) override;
    void stateChanged() override;
    bool updateRecord() override;

private:
    /// Whether the model's rows, changed by \a delta, match the dataset's again; when they
    /// would not (a change that was not told), all rows are taken anew instead.
    bool follows(int delta);

    DataGrid *m_grid;
    DataSet *m_dataSet = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_resets = 0;
};
