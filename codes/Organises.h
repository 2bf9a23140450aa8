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

protected:
    void FormCreate(QObject *sender) override;
    void ItemTreeChange(TreeNode *node) override;
    void LoadUsedIds(QStringList &list) override;
    void InitNewItem(DataSet &dataSet) override;
    bool CanDeleteItem(DataSet &dataSet) override;

private:
    void fillLookups();
    void fillLookup(DataGridColumn *column, const QStringList &statement, const QString &textField);

    std::unique_ptr<Ui::TOrganise> ui;
};
