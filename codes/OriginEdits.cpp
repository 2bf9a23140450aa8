/*
 * Edits the funding sources of CFB_ORIGIN in a tree and grid. The class supplies only the columns,
 * the table name, the places where a source can be in use and a starting value for new rows; the
 * rest is left to TTreeItemEdit.
 */
#include "OriginEdits.h"
#include "ui_OriginEdits.h"

#include "module/ModuleExport.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

TOriginEdit::TOriginEdit(QWidget *owner)
    : TTreeItemEdit(owner)
    , ui(std::make_unique<Ui::TOriginEdit>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("资金来源"));
    setHelpKeyword(QStringLiteral("OriginEdit.htm"));
    addItemColumn(46)->setHorizontalAlignment(Qt::AlignHCenter);
    DataGridColumn *id = addGridColumn(QStringLiteral("Id"), QStringLiteral("内码"), 84);
    id->setReadOnly(true);
    id->setHorizontalAlignment(Qt::AlignHCenter);
    addGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 130)->setHorizontalAlignment(Qt::AlignHCenter);
    DataGridColumn *isClass = addGridColumn(QStringLiteral("IsClass"), QStringLiteral("类别"), 75);
    isClass->setCheckBoxes(true);
    isClass->setHorizontalAlignment(Qt::AlignHCenter);
    addGridColumn(QStringLiteral("IsPivotal"), QStringLiteral("统计重点"), 64)->setCheckBoxes(true);
}

TOriginEdit::~TOriginEdit() = default;

void TOriginEdit::FormCreate(QObject *sender)
{
    // The table name is set first, so that it is in place while the base class sets up the form.
    CodeTable = QStringLiteral("CFB_ORIGIN");
    TTreeItemEdit::FormCreate(sender);
}

void TOriginEdit::LoadUsedIds(QStringList &list)
{
    // Budget amounts first, then the organisations' default sources.
    addUsedIds(list, QStringLiteral("Ori_Id"), QStringLiteral("CFB_ORIEXT"));
    // A source without budget amounts can still be in use as an organisation's default.
    addUsedIds(list, QStringLiteral("Ori_Id"), QStringLiteral("CFB_ORGANISE"));
}

void TOriginEdit::InitNewItem(DataSet &dataSet)
{
    // A new source starts with a definite false, not an unset value, until the box is ticked.
    dataSet.fieldByName(QStringLiteral("IsPivotal")).setBoolean(false);
}

TARNWICK_EXPORT QWidget *OriginEditForm(QWidget *owner)
{
    auto *form = CreateUserForm<TOriginEdit>(owner);
    form->show();
    return form;
}
