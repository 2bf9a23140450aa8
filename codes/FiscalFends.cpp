/*
 * Sets up the shared flat code form for CFB_FEND. The constructor only prepares the grid and
 * table; FormCreate, hooked to OnCreate, then reads the rights and opens the current unit's rows
 * in Id order.
 */
#include "FiscalFends.h"
#include "ui_FiscalFends.h"

#include "module/ModuleExport.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

TFiscalFend::TFiscalFend(QWidget *owner)
    : TFlatCodeForm(owner)
    , ui(std::make_unique<Ui::TFiscalFend>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("财政供养方式"));
    setHelpKeyword(QStringLiteral("FiscalFend.htm"));
    FendGrid = ui->FendGrid;
    FendGrid->addColumn(QStringLiteral("Id"), QStringLiteral("编码"), 60);
    FendGrid->addColumn(QStringLiteral("Caption"), QStringLiteral("财政供养方式"), 159);
    ADOTable1->setTableName(QStringLiteral("CFB_FEND"));
    // The base form's handlers use this grid and its Id column, so both must be in place before
    // the table opens.
    setCodeGrid(FendGrid);
    // A project's Fend_Id names a mode (0 meaning all) without a foreign key.
    addUnkeyedReference(QStringLiteral("CFB_PROJECT"), QStringLiteral("Fend_Id"));
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TFiscalFend::~TFiscalFend() = default;

void TFiscalFend::FormCreate(QObject *)
{
    // Must precede open, whose afterOpen handler sets the toolbar from these rights.
    applyRights();
    ADOTable1->setFilter(QStringLiteral("Inc = ") + QString::number(GetInc()));
    ADOTable1->setFiltered(true);
    ADOTable1->setIndexFieldNames(QStringLiteral("Id"));
    // The afterOpen handler makes Id read-only, so unlocking it for an empty table has to follow
    // this call.
    ADOTable1->open();
    // The first row of an empty table can be typed at once.
    FendGrid->columnByFieldName(QStringLiteral("Id"))->setReadOnly(!ADOTable1->isEmpty());
    RefreshColors(FendGrid);
    SetToolButton(this, tbAppend, EditRight);
}

TARNWICK_EXPORT QWidget *FiscalFendForm(QWidget *owner)
{
    auto *form = CreateUserForm<TFiscalFend>(owner);
    form->show();
    return form;
}
