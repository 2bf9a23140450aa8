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

    /// Re-reads the row and column counts (after a column change or a dataset reset).
    void reset();
    /// Number of resets since creation (tests use it to see that nothing was repainted).
    int resetCount() const { return m_resets; }

    // DataSetObserver
    void dataSetChanged() override;
    void rowChanged(int row) override;
    void currentChanged(int row) override;
    void stateChanged() override;
    bool updateRecord() override;

private:
    DataGrid *m_grid;
    DataSet *m_dataSet = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_resets = 0;
};
