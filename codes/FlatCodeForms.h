#pragma once

#include "module/UserForms.h"
#include "platform/data/DataSet.h"

class DataGrid;
class DataGridColumn;
class Table;

/// What the two flat code editors (departments, fiscal support modes) share: one editable
/// grid over one table of the current unit, the toolbar rules, the quiet discard of refused
/// rows and the copy from another unit into an empty table.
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

protected:
    /// The grid of the form; set by the derived form's constructor.
    DataGrid *codeGrid() const { return m_grid; }
    void setCodeGrid(DataGrid *grid);
    DataGridColumn *idColumn() const;

    void ADOTable1AfterInsert(DataSet &dataSet);
    void ADOTable1AfterEdit(DataSet &dataSet);
    void ADOTable1AfterCancel(DataSet &dataSet);
    void ADOTable1PostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action);

private:
    DataGrid *m_grid = nullptr;
};
