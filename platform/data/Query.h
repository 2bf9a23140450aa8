#pragma once

#include "DataSet.h"
#include "tarnwick_data_export.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace tw::sql { class TableWriter; }

/// A statement as lines of text, with named parameters (":Explain"), run on a connection.
/// open() reads all rows of a SELECT into memory (no statement stays open, so writes on the
/// same connection never meet a pending read); execSql() runs any other statement.
class TW_DATA_EXPORT Query : public DataSet
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    /// Opens a connection of the query's own (as a connection string given to a query does).
    void setConnectionString(const QString &connectionString);

    // Statement lines, joined by line breaks.
    void clearSql();
    void addSql(const QString &line);
    void setSql(const QStringList &lines);
    const QStringList &sql() const { return m_sql; }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    /// When off, colons in the text are not parameters (DDL, literal times).
    void setParamCheck(bool on) { m_paramCheck = on; }
    bool paramCheck() const { return m_paramCheck; }
    /// Names of the parameters of the current text, in order of first appearance.
    QStringList paramNames() const;
    /// Sets a parameter by name (without regard to case). A null QVariant binds NULL; a
    /// parameter of the text that was never set makes open() and execSql() throw.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    /// Whether the statement text begins with SELECT (or WITH), after blanks and comments.
    bool isSelect() const;
    /// Runs a statement that returns no rows; throws DataError. Returns rows affected.
    int execSql();
    /// Opens a SELECT for reading, executes any other statement; throws DataError.
    void run();

    /// Makes the rows writable to one table: posted and deleted rows are written as a Table
    /// writes them (parameterised, keyed by that table's primary key, read back afterwards);
    /// fields that are not columns of the table (computed ones) are never written. Takes
    /// effect at the next open; empty (the default) keeps changes in memory only.
    void setUpdateTable(const QString &table);
    QString updateTable() const;

protected:
    void readRows(QList<FieldDef> &defs, tw::data::RowStore &rows) override;
    void writeInsert(Row &row) override;
    void writeUpdate(const Row &old, Row &row) override;
    void writeDelete(const Row &row) override;
    QStringList keyFieldNames() const override;

private:
    bool writable() const;

    std::unique_ptr<tw::sql::TableWriter> m_writer;
    bool m_resolved = false; // the writer learnt the fields of the rows now held
    std::unique_ptr<Connection> m_ownConnection;
    QStringList m_sql;
    bool m_paramCheck = true;
    QHash<QString, QVariant> m_params; // keys lower-case
};
