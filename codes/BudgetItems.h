#pragma once

#include "TreeItemEdits.h"

#include <memory>

namespace Ui { class TBudgetItem; }

/// The budget expenditure items (table CFB_BUDITEM): the grid's code column names the level
/// of the classification, and each new item gets its standard code.
class TBudgetItem : public TTreeItemEdit
{
    Q_OBJECT
public:
    explicit TBudgetItem(QWidget *owner = nullptr);
    ~TBudgetItem() override;

    /// The code column's design-time title, the base of the level titles.
    QString ItemTitle;

protected:
    void FormCreate(QObject *sender) override;
    void ItemTreeChange(TreeNode *node) override;
    void LoadUsedIds(QStringList &list) override;
    void FinishNewItem(DataSet &dataSet) override;

private:
    std::unique_ptr<Ui::TBudgetItem> ui;
};
