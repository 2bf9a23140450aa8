/*
 * Adapts the shared tree editor to the projects in CFB_PROJECT and offers the unit's CFB_FEND rows
 * as choices in the Fend_Id column. That list is filled when the form is created and again on
 * refresh, each time before the base class does its own work.
 */
#include "BudgetProjects.h"
#include "ui_BudgetProjects.h"

#include "module/ModuleExport.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

TBudgetProject::TBudgetProject(QWidget *owner)
    : TTreeItemEdit(owner)
    , ui(std::make_unique<Ui::TBudgetProject>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("预算项目"));
    setHelpKeyword(QStringLiteral("BudgetProject.htm"));
    addItemColumn(46)->setHorizontalAlignment(Qt::AlignHCenter);
    DataGridColumn *id = addGridColumn(QStringLiteral("Id"), QStringLiteral("内码"), 89);
    id->setReadOnly(true);
    id->setHorizontalAlignment(Qt::AlignHCenter);
    addGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 184)->setHorizontalAlignment(Qt::AlignHCenter);
    DataGridColumn *isClass = addGridColumn(QStringLiteral("IsClass"), QStringLiteral("类别"), 56);
    isClass->setCheckBoxes(true);
    isClass->setHorizontalAlignment(Qt::AlignHCenter);
    addGridColumn(QStringLiteral("IsSpecial"), QStringLiteral("应用于项目支出"), 52)->setCheckBoxes(true);
    addGridColumn(QStringLiteral("Fend_Id"), QStringLiteral("仅应用于单位性质"), 116)->setHorizontalAlignment(Qt::AlignHCenter);
}

TBudgetProject::~TBudgetProject() = default;

void TBudgetProject::FormCreate(QObject *sender)
{
    CodeTable = QStringLiteral("CFB_PROJECT");
    fillFendLookup();
    TTreeItemEdit::FormCreate(sender);
}

// Reads the choices again as well, so entries added to CFB_FEND while the form is open appear in
// the list.
void TBudgetProject::RefreshClick()
{
    fillFendLookup();
    TTreeItemEdit::RefreshClick();
}

// Relies on the Fend_Id column added in the constructor. Old picks are cleared first, so repeated
// calls leave no duplicates. The "0" entry is added before the query and remains the only choice
// if the query can't be opened.
void TBudgetProject::fillFendLookup()
{
    DataGridColumn *fend = ItemGrid->columnByFieldName(QStringLiteral("Fend_Id"));
    fend->clearPicks();
    fend->addPick(QStringLiteral("0"), QStringLiteral("【所有单位】"));
    // The query object belongs to the form and is reused, so it is closed and its text cleared
    // before new SQL is added; it is closed again at the end.
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Caption FROM CFB_FEND"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
    if (OpenQuery(ADOQuery)) {
        const Field id = ADOQuery->fieldByName(QStringLiteral("Id"));
        const Field caption = ADOQuery->fieldByName(QStringLiteral("Caption"));
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            fend->addPick(QString::number(id.asInteger()), caption.asString());
    }
    ADOQuery->close();
}

void TBudgetProject::LoadUsedIds(QStringList &list)
{
    addUsedIds(list, QStringLiteral("Pro_Id"), QStringLiteral("CFB_BUDEXT"));
}

// Fend_Id 0 matches the first pick of the lookup, so a new project starts out open to all units.
void TBudgetProject::InitNewItem(DataSet &dataSet)
{
    dataSet.fieldByName(QStringLiteral("IsSpecial")).setBoolean(false);
    dataSet.fieldByName(QStringLiteral("Fend_Id")).setInteger(0);
}

// These two fields have no column in this grid, so the user can't set them here and they get their
// value in code.
void TBudgetProject::FinishNewItem(DataSet &dataSet)
{
    dataSet.fieldByName(QStringLiteral("IsDept")).setBoolean(false);
    dataSet.fieldByName(QStringLiteral("IsNoDept")).setBoolean(false);
}

TARNWICK_EXPORT QWidget *BudgetProjectForm(QWidget *owner)
{
    auto *form = CreateUserForm<TBudgetProject>(owner);
    form->show();
    return form;
}
