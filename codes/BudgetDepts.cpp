/*
 * Sets up an editing grid over CFB_DEPT, limited to the rows of the current unit. The constructor
 * binds table, grid and admin field without reading data; FormCreate, reached through the OnCreate
 * callback, then applies the rights and opens the table.
 */
#include "BudgetDepts.h"
#include "ui_BudgetDepts.h"

#include "module/ModuleExport.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

TBudgetDept::TBudgetDept(QWidget *owner)
    : TFlatCodeForm(owner)
    , ui(std::make_unique<Ui::TBudgetDept>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("预算归口部门"));
    setHelpKeyword(QStringLiteral("BudgetDept.htm"));
    DeptGrid = ui->DeptGrid;
    DeptGrid->addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 30);
    DeptGrid->addColumn(QStringLiteral("Caption"), QStringLiteral("部门名称"), 95);
    DeptGrid->addColumn(QStringLiteral("Operators"), QStringLiteral("编辑人员"), 211);
    ADOTable1->setTableName(QStringLiteral("CFB_DEPT"));
    setCodeGrid(DeptGrid);
    // Who may edit the budgets of a department's organisations is decided here.
    setAdminField(QStringLiteral("Operators"));
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TBudgetDept::~TBudgetDept() = default;

// Sets index and filter before open(), so the table opens already sorted by Id and restricted to
// the unit. EditRight is read only after applyRights() has run, and decides the state of the
// append button.
void TBudgetDept::FormCreate(QObject *)
{
    applyRights();
    ADOTable1->setIndexFieldNames(QStringLiteral("Id"));
    ADOTable1->setFilter(QStringLiteral("Inc = ") + QString::number(GetInc()));
    ADOTable1->setFiltered(true);
    ADOTable1->open();
    SetToolButton(this, tbAppend, EditRight);
}

TARNWICK_EXPORT QWidget *BudgetDeptForm(QWidget *owner)
{
    auto *form = CreateUserForm<TBudgetDept>(owner);
    form->show();
    return form;
}
