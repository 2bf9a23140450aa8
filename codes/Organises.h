#pragma once

#include "TreeItemEdits.h"

#include <memory>

namespace Ui { class TOrganise; }

/// The budget organisations (table CFB_ORGANISE), each with its fiscal support mode, budget
/// department and default funding source; a new organisation takes these over from the
/// organisation selected in the tree.
class TOrganise : public TTreeItemEdit
{
    Q_OBJECT
public:
    explicit TOrganise(QWidget *owner = nullptr);
    ~TOrganise() override;

    // The three lookup columns.
    DataGridColumn *FendColumn = nullptr;
    DataGridColumn *DeptColumn = nullptr;
    DataGridColumn *OriColumn = nullptr;
    /// The values of the organisation last selected in the tree.
    int DefaultFend = 0;
    int DefaultDept = 0;
    QString DefaultOrigin;

    /// Reads the three lookups again (rows added in other windows), then the tree and grid.
    void RefreshClick() override;
    /// New rows only once the tables an organisation refers to have rows; else the message
    /// says which to fill first.
    void AppendClick() override;
    void InsertClick() override;

protected:
    void FormCreate(QObject *sender) override;
    void ItemTreeChange(TreeNode *node) override;
    void LoadUsedIds(QStringList &list) override;
    void InitNewItem(DataSet &dataSet) override;
    bool CanDeleteItem(DataSet &dataSet) override;
    /// Organisations copy only onto the support modes, departments and sources of the same
    /// codes; the message names the tables to copy first.
    QString copyRefusal(int sourceInc) override;

private:
    /// What an organisation still lacks to be stored ("" when nothing), re-reading the
    /// lookups first when one is empty (rows may have been added in another window).
    QString missingReferences();
    bool referencesReady();
    void fillLookups();
    void fillLookup(DataGridColumn *column, const QStringList &statement, const QString &textField);

    std::unique_ptr<Ui::TOrganise> ui;
};
