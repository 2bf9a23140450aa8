#pragma once

#include "DataSet.h"
#include "tarnwick_data_export.h"

#include <memory>
#include <vector>

namespace tw::sql { class TableWriter; }

/// A database table: reads "SELECT * FROM name [WHERE filter]" and writes each posted or
/// deleted row with parameterised statements keyed by the table's primary key (all read
/// values when the table has none), only the changed columns in an UPDATE and only the
/// non-null columns in an INSERT (so DEFAULTs apply). Rows are read in primary-key order
/// (SQL Server's clustered order). After a write the row is read back, so defaults the
/// database filled in are visible.
class TW_DATA_EXPORT Table : public DataSet
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);
    ~Table() override;

    void setTableName(const QString &name) { m_tableName = name; }
    QString tableName() const { return m_tableName; }
    /// A condition in SQL, set by code only (never from user text), e.g. "Inc = 3".
    void setFilter(const QString &filter) { m_filter = filter; }
    QString filter() const { return m_filter; }
    void setFiltered(bool on) { m_filtered = on; }
    bool filtered() const { return m_filtered; }

    /// Writes \a rows straight to the table, a few hundred per statement, checked as a posted
    /// row is; the dataset's own rows stay as they are (re-read to see them). Each row holds
    /// one value per field, in field order; a null leaves a column to its DEFAULT. Needs an
    /// open table. Throws DataError at the first refused statement, which does not say which
    /// of its rows was refused: post the rows one by one to learn that.
    void insertRows(const std::vector<QVariantList> &rows);

protected:
    void readRows(QList<FieldDef> &defs, tw::data::RowStore &rows) override;
    void writeInsert(Row &row) override;
    void writeUpdate(const Row &old, Row &row) override;
    void writeDelete(const Row &row) override;
    QStringList keyFieldNames() const override;

private:
    tw::sql::TableWriter &writer();

    QString m_tableName;
    QString m_filter;
    bool m_filtered = false;
    std::unique_ptr<tw::sql::TableWriter> m_writer;
};
