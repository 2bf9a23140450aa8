/*
 * Supplies a dataset whose rows live only in memory: createDataSet() checks the definitions and
 * reopens, and readRows() hands them over with no rows.
 */
#include "MemDataSet.h"
#include "RowStore_p.h"

MemDataSet::MemDataSet(QObject *parent) : DataSet(parent) {}

void MemDataSet::addFieldDef(const QString &name, FieldType type, int size)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    // A size given for another type is dropped: Integer with size 10 stores 0.
    def.size = type == FieldType::String ? size : 0;
    m_defs << def;
}

void MemDataSet::createDataSet()
{
    if (m_defs.isEmpty())
        throw DataError(QStringLiteral("createDataSet: the dataset has no field definitions"));
    // Checked before close(), so refused definitions leave an open dataset as it was; "Qty" and
    // "QTY" clash.
    for (int i = 0; i < m_defs.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (m_defs[i].name.compare(m_defs[j].name, Qt::CaseInsensitive) == 0)
                throw DataError(QStringLiteral("createDataSet: duplicate field name \"%1\"")
                                    .arg(m_defs[i].name));
    close();
    open();
}

void MemDataSet::emptyDataSet()
{
    clearRows();
}

void MemDataSet::readRows(QList<FieldDef> &defs, tw::data::RowStore &rows)
{
    defs = m_defs;
    rows.reset(defs);
}
