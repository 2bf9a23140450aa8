#pragma once

#include "FlatCodeForms.h"

#include <memory>

namespace Ui { class TBudgetDept; }

/// The budget departments of the current unit (table CFB_DEPT), with the operators who may
/// edit the budgets of each department's organisations.
class TBudgetDept : public TFlatCodeForm
{
    Q_OBJECT
public:
    explicit TBudgetDept(QWidget *owner = nullptr);
    ~TBudgetDept() override;

    DataGrid *DeptGrid = nullptr;

protected:
    void FormCreate(QObject *sender);

private:
    std::unique_ptr<Ui::TBudgetDept> ui;
};
