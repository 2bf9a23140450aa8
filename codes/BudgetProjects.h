#pragma once

#include "TreeItemEdits.h"

#include <memory>

namespace Ui { class TBudgetProject; }

/// The budget projects (table CFB_PROJECT), with whether a project applies to project
/// expenditure and the fiscal support mode it is limited to.
class TBudgetProject : public TTreeItemEdit
{
    Q_OBJECT
public:
    explicit TBudgetProject(QWidget *owner = nullptr);
    ~TBudgetProject() override;

    /// Reads the support modes again (rows added in other windows), then the tree and grid.
    void RefreshClick() override;

protected:
    void FormCreate(QObject *sender) override;
    void LoadUsedIds(QStringList &list) override;
    void InitNewItem(DataSet &dataSet) override;
    void FinishNewItem(DataSet &dataSet) override;

private:
    void fillFendLookup();
    std::unique_ptr<Ui::TBudgetProject> ui;
};
