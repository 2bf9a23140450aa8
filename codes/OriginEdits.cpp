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
    CodeTable = QStringLiteral("CFB_ORIGIN");
    TTreeItemEdit::FormCreate(sender);
}

void TOriginEdit::LoadUsedIds(QStringList &list)
{
    const QString inc = QStringLiteral("WHERE Inc = ") + QString::number(GetInc());
    // Budget amounts first, then the organisations' default sources.
    for (const QString &table : {QStringLiteral("CFB_ORIEXT"), QStringLiteral("CFB_ORGANISE")}) {
        ADOQuery->close();
        ADOQuery->setSql({QStringLiteral("SELECT DISTINCT Ori_Id FROM ") + table, inc});
        if (OpenQuery(ADOQuery)) {
            const Field id = ADOQuery->fieldByName(QStringLiteral("Ori_Id"));
            for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
                if (!list.contains(id.asString()))
                    list << id.asString();
        }
        ADOQuery->close();
    }
}

void TOriginEdit::InitNewItem(DataSet &dataSet)
{
    dataSet.fieldByName(QStringLiteral("IsPivotal")).setBoolean(false);
}

TARNWICK_EXPORT QWidget *OriginEditForm(QWidget *owner)
{
    auto *form = CreateUserForm<TOriginEdit>(owner);
    form->show();
    return form;
}
