#pragma once

#include "module/UserForms.h"
#include "platform/data/DataSet.h"

#include <QVariant>

class DataGrid;
class DataGridColumn;
class Table;

/// What the two flat code editors (departments, fiscal support modes) share: one editable
/// grid over one table of the current unit, the toolbar rules, the quiet discard of refused
/// rows and the copy from another unit into an empty table. Rows are typed, added and
/// copied only with the right "Edit" and deleted only with "Delete"; a column that decides
/// who may edit budgets needs "Admin" as well. Each right is asked of the host again when
/// it is used, on every path (toolbar, keys, grid).
class TFlatCodeForm : public TUserForm
{
    Q_OBJECT
public:
    explicit TFlatCodeForm(QWidget *owner = nullptr);

    void OpenClick() override;
    void SaveClick() override;
    void AppendClick() override;
    void InsertClick() override;
    void CancelClick() override;
    /// Asks before a stored row is deleted; a row being inserted is cancelled at once.
    void DeleteClick() override;
    /// Stores a pending edit, then re-reads the table, staying on the current row.
    void RefreshClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    Table *ADOTable1 = nullptr;

    /// The rights as last read from the host (at creation, or when a check found one gone).
    bool EditRight = false;
    bool DeleteRight = false;
    bool AdminRight = false;

protected:
    /// Ctrl+Delete in the grid runs the Delete command, so every delete passes one check.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// The grid of the form; set by the derived form's constructor.
    DataGrid *codeGrid() const { return m_grid; }
    void setCodeGrid(DataGrid *grid);
    DataGridColumn *idColumn() const;
    /// Names the column that needs "Admin" besides "Edit" (departments' Operators).
    void setAdminField(const QString &fieldName) { m_adminField = fieldName; }
    /// Reads the rights and makes the grid and the toolbar follow them; runs at creation,
    /// before the table opens.
    void applyRights();
    /// A reference to this table's Id that the database keeps without a foreign key
    /// (\a column of \a table): a row it uses is not deleted either.
    void addUnkeyedReference(const QString &table, const QString &column)
    {
        m_unkeyedReferences.append({table, column});
    }
    /// Whether the current row is used through a reference without a key.
    bool referencedWithoutKey();
    /// Whether the copy may write \a fieldName (the Admin column only with "Admin").
    bool mayCopyField(const QString &fieldName) const;

    void ADOTable1AfterInsert(DataSet &dataSet);
    void ADOTable1AfterEdit(DataSet &dataSet);
    void ADOTable1AfterCancel(DataSet &dataSet);
    void ADOTable1PostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action);

private:
    /// The row as the operator knows it, for messages.
    QString rowName(DataSet &dataSet) const;
    /// Asks for a right when it is used; a refusal is told and the window follows it.
    bool require(const QString &right, const QString &action);
    void checkRowRights(DataSet &dataSet);

    DataGrid *m_grid = nullptr;
    QString m_adminField;
    QVariant m_adminValueBefore; // the Admin column's value when the row's edit began
    bool m_rowRefused = false;
    QList<std::pair<QString, QString>> m_unkeyedReferences;   // the last post was refused for the row's values, not a right
};
