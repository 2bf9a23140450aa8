#pragma once

// Writing a dataset's rows to one database table, shared by Table and by a Query given an
// update table.

#include "DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class Connection;

namespace tw::sql {

/// Writes posted and deleted rows of a dataset to one table with parameterised statements,
/// keyed by the table's primary key (all written columns when the key is not among the
/// dataset's fields). Statements are prepared once per text and connection. A written row is
/// read back only where the database can change it: an INSERT that leaves a column with a
/// default to the database, or any write to a table with triggers or computed columns.
class TableWriter
{
public:
    void setTable(const QString &table) { m_table = table; }
    QString table() const { return m_table; }

    /// Learns, after a read, which fields are the key and which are written: every field
    /// (\a allFields, a SELECT * of the table itself) or only those that are columns of the
    /// table (a query may carry computed columns). \a key is the table's primary key.
    void resolve(const Connection &connection, const QList<FieldDef> &defs, bool allFields,
                 const QStringList &key);
    /// The key fields as the dataset names them; empty before resolve().
    QStringList keyFieldNames() const;

    /// Throws DataError when there is no connection or the table name is not valid.
    void checkReady(const Connection *connection) const;
    void insert(const Connection &connection, const DataSet &dataSet, DataSet::Row &row) const;
    void update(const Connection &connection, const DataSet &dataSet, const DataSet::Row &old,
                DataSet::Row &row) const;
    void remove(const Connection &connection, const DataSet &dataSet, const DataSet::Row &row) const;
    /// Inserts \a rows (one value per field of \a dataSet, normalised) in multi-row INSERTs,
    /// checked as insert() checks them; nothing is read back. Throws DataError at the first
    /// refused statement, without saying which of its rows the database refused.
    void insertMany(const Connection &connection, const DataSet &dataSet,
                    const std::vector<DataSet::Row> &rows) const;

private:
    QString whereKey(const Connection &connection, const DataSet &dataSet, const DataSet::Row &row,
                     QVariantList &binds) const;
    /// Whether the row with the key of \a row is in the table.
    bool exists(const Connection &connection, const DataSet &dataSet, const DataSet::Row &row) const;
    void readBack(const Connection &connection, const DataSet &dataSet, DataSet::Row &row) const;
    QString quoted(const Connection &connection, const QString &name, int field) const;
    /// Runs a write through the connection's prepared statements; returns rows affected.
    int write(const Connection &connection, const QString &sql, const QVariantList &binds) const;

    QString m_table;
    QStringList m_keyFields;   // dataset field names
    QList<int> m_columns;      // indexes of the fields that are columns of the table
    QStringList m_quoted;      // each field's name as statements write it
    mutable QString m_checkedTable; // the table name last found valid
};

} // namespace tw::sql
