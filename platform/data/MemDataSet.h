#pragma once

#include "DataSet.h"
#include "tarnwick_data_export.h"

/// A client-side dataset created empty from field definitions; posts keep rows in memory.
class TW_DATA_EXPORT MemDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit MemDataSet(QObject *parent = nullptr);

    void setFieldDefs(const QList<FieldDef> &defs) { m_defs = defs; }
    void addFieldDef(const QString &name, FieldType type, int size = 0);
    void clearFieldDefs() { m_defs.clear(); }
    /// Opens the dataset empty, with the field definitions given.
    void createDataSet();
    /// Removes every row and stays open (fires no row events; observers refresh once).
    void emptyDataSet();

protected:
    void readRows(QList<FieldDef> &defs, tw::data::RowStore &rows) override;

private:
    QList<FieldDef> m_defs;
};
