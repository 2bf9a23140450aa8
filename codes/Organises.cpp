/*
 * Edits the organisations of a unit on top of TTreeItemEdit, with three columns whose keys show as
 * names from other code tables. The pick lists of these columns are shared state: fillLookups
 * fills them, missingReferences takes an empty list for a table still to be filled, and
 * InitNewItem picks defaults from them. Selecting a tree node stores its three references for rows
 * added afterwards. The queries written here share one ADOQuery, so each must be finished and
 * closed before the next starts.
 */
#include "Organises.h"
#include "ui_Organises.h"

#include "platform/data/SqlText.h"

#include "module/ModuleExport.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

TOrganise::TOrganise(QWidget *owner)
    : TTreeItemEdit(owner)
    , ui(std::make_unique<Ui::TOrganise>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("组织机构"));
    setHelpKeyword(QStringLiteral("Organise.htm"));
    // addItemColumn() clears the grid first, which drops the columns the base constructor added,
    // so it has to come before the other columns.
    addItemColumn(46);
    addGridColumn(QStringLiteral("Id"), QStringLiteral("内码"), 80)->setReadOnly(true);
    addGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 130);
    addGridColumn(QStringLiteral("IsClass"), QStringLiteral("汇总单位"), 37)->setCheckBoxes(true);
    // The numeric keys show as names, which read best from the left like the other texts.
    addGridColumn(QStringLiteral("Fend_Id"), QStringLiteral("供养政策"), 87)->setHorizontalAlignment(Qt::AlignLeft);
    addGridColumn(QStringLiteral("Dept_Id"), QStringLiteral("归口部门"), 94)->setHorizontalAlignment(Qt::AlignLeft);
    addGridColumn(QStringLiteral("Ori_Id"), QStringLiteral("默认资金来源"), 105);
}

TOrganise::~TOrganise() = default;

// Replaces the picks of one column with the rows of the statement, which must return Id and the
// text field. If the query cannot be opened, the list stays empty, and missingReferences() then
// counts the table as missing.
void TOrganise::fillLookup(DataGridColumn *column, const QStringList &statement, const QString &textField)
{
    column->clearPicks();
    ADOQuery->close();
    ADOQuery->setSql(statement);
    if (OpenQuery(ADOQuery)) {
        const Field id = ADOQuery->fieldByName(QStringLiteral("Id"));
        const Field text = ADOQuery->fieldByName(textField);
        // Integer keys are turned into plain decimal text, the same form in which
        // numericLookupDefault() looks for them.
        const bool numeric = id.type() != FieldType::String;
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            column->addPick(numeric ? QString::number(id.asInteger()) : id.asString(), text.asString());
    }
    ADOQuery->close();
}

void TOrganise::FormCreate(QObject *sender)
{
    CodeTable = QStringLiteral("CFB_ORGANISE");
    // fillLookups() uses these pointers, so they are set first; both steps precede the base call,
    // which goes on to load the tree and select its root.
    FendColumn = ItemGrid->columnByFieldName(QStringLiteral("Fend_Id"));
    DeptColumn = ItemGrid->columnByFieldName(QStringLiteral("Dept_Id"));
    OriColumn = ItemGrid->columnByFieldName(QStringLiteral("Ori_Id"));
    fillLookups();
    TTreeItemEdit::FormCreate(sender);
}

void TOrganise::RefreshClick()
{
    // The base call may return early to keep a row under correction; the lookups have been read
    // again by then, so that row can use newly added codes.
    fillLookups();
    TTreeItemEdit::RefreshClick();
}

QString TOrganise::missingReferences()
{
    const auto empty = [this] {
        return FendColumn->keyList().isEmpty() || DeptColumn->keyList().isEmpty() || OriColumn->keyList().isEmpty();
    };
    if (empty())
        fillLookups();
    if (!empty())
        return QString();
    QStringList missing;
    if (FendColumn->keyList().isEmpty())
        missing << QStringLiteral("“财政供养方式”");
    if (DeptColumn->keyList().isEmpty())
        missing << QStringLiteral("“预算归口部门”");
    if (OriColumn->keyList().isEmpty())
        missing << QStringLiteral("“资金来源”（至少一个不是类别的来源）");
    return QStringLiteral("还不能增加组织机构：每个单位都要选择供养政策、归口部门和默认资金来源。\n"
                          "请先在“预算 > 编码”中建立%1，再增加组织机构。")
        .arg(missing.join(QStringLiteral("、")));
}

bool TOrganise::referencesReady()
{
    const QString missing = missingReferences();
    if (missing.isEmpty())
        return true;
    MessageBox(this, missing, windowTitle(), QMessageBox::Ok, QMessageBox::Information);
    return false;
}

void TOrganise::AppendClick()
{
    if (referencesReady())
        TTreeItemEdit::AppendClick();
}

void TOrganise::InsertClick()
{
    if (referencesReady())
        TTreeItemEdit::InsertClick();
}

// OpenClick() asks this once the source unit is chosen and before it copies anything; a non-empty
// text stops the copy.
QString TOrganise::copyRefusal(int sourceInc)
{
    struct Reference { QString column, table, caption; };
    const Reference references[] = {
        {QStringLiteral("Fend_Id"), QStringLiteral("CFB_FEND"), QStringLiteral("“财政供养方式”")},
        {QStringLiteral("Dept_Id"), QStringLiteral("CFB_DEPT"), QStringLiteral("“预算归口部门”")},
        {QStringLiteral("Ori_Id"), QStringLiteral("CFB_ORIGIN"), QStringLiteral("“资金来源”")},
    };
    const QString inc = QString::number(GetInc());
    QStringList missing;
    for (const Reference &r : references) {
        ADOQuery->close();
        // Counts the source unit's organisations whose reference has no row with the same Id in
        // this unit. A null reference needs no partner and is skipped. For Fend_Id the inner query
        // looks in CFB_FEND for this unit's Inc and an r.Id equal to o.Fend_Id.
        ADOQuery->setSql({QStringLiteral("SELECT COUNT(*) AS Missing FROM CFB_ORGANISE o"),
                          QStringLiteral("WHERE o.Inc = ") + QString::number(sourceInc),
                          QStringLiteral("AND o.%1 IS NOT NULL").arg(r.column),
                          QStringLiteral("AND NOT EXISTS (SELECT 1 FROM %1 r WHERE r.Inc = %2 AND r.Id = o.%3)")
                              .arg(r.table, inc, r.column)});
        // A check that cannot run leaves the copy to report what the database says.
        if (OpenQuery(ADOQuery) && !ADOQuery->eof() && ADOQuery->fieldByName(QStringLiteral("Missing")).asInteger() > 0)
            missing << r.caption;
    }
    ADOQuery->close();
    if (missing.isEmpty())
        return QString();
    const QString tables = missing.join(QStringLiteral("、"));
    return QStringLiteral("组织机构没有复制：所选核算单位的组织机构用到的%1在本单位还没有同样编码的记录。\n"
                          "请先在“预算 > 编码”中从同一个核算单位复制%1，再复制组织机构。")
        .arg(tables);
}

void TOrganise::fillLookups()
{
    const QString inc = QStringLiteral("WHERE Inc = ") + QString::number(GetInc());
    fillLookup(FendColumn, {QStringLiteral("SELECT Id, Caption FROM CFB_FEND"), inc, QStringLiteral("ORDER BY Id")},
               QStringLiteral("Caption"));
    fillLookup(DeptColumn, {QStringLiteral("SELECT Id, Caption FROM CFB_DEPT"), inc, QStringLiteral("ORDER BY Id")},
               QStringLiteral("Caption"));
    // Only leaf sources can be an organisation's default source.
    fillLookup(OriColumn,
               {QStringLiteral("SELECT Id, Name FROM CFB_ORIGIN"), inc, QStringLiteral("AND IsClass = 0"),
                QStringLiteral("ORDER BY Id")},
               QStringLiteral("Name"));
}

void TOrganise::ItemTreeChange(TreeNode *node)
{
    TTreeItemEdit::ItemTreeChange(node);
    if (!node)
        return;
    ADOQuery->close();
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT * FROM ") + CodeTable);
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ADOQuery->addSql(QStringLiteral("AND Id = ") + sqlQuoted(NodeCode(node)));
    // When no row matches or the query fails, the defaults keep the values of the organisation
    // selected before.
    if (OpenQuery(ADOQuery) && !ADOQuery->isEmpty()) {
        DefaultFend = int(ADOQuery->fieldByName(QStringLiteral("Fend_Id")).asInteger());
        DefaultDept = int(ADOQuery->fieldByName(QStringLiteral("Dept_Id")).asInteger());
        DefaultOrigin = ADOQuery->fieldByName(QStringLiteral("Ori_Id")).asString();
    }
    ADOQuery->close();
}

namespace {

// The default when the lookup offers it, else the lookup's first key, else nothing.
QVariant lookupDefault(const DataGridColumn *column, const QString &wanted)
{
    // With the keys 1, 2 and 3, a wanted 2 gives 2, while a wanted 0, the initial value of
    // DefaultFend, gives 1.
    const QStringList keys = column->keyList();
    if (keys.contains(wanted))
        return wanted;
    if (!keys.isEmpty())
        return keys.first();
    return {};
}

QVariant numericLookupDefault(const DataGridColumn *column, int wanted)
{
    // An invalid result means that the lookup is empty; it is passed on as such, so that
    // InitNewItem() leaves the field unset instead of storing 0.
    const QVariant key = lookupDefault(column, QString::number(wanted));
    if (!key.isValid())
        return {};
    bool ok = false;
    const int number = key.toString().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

// The base calls this from its after-insert handler, once Inc and IsClass are set.
// missingReferences() comes first because it may refill the lookups from which the defaults below
// are picked.
void TOrganise::InitNewItem(DataSet &dataSet)
{
    // A row started by typing into the grid: the status line says what it still lacks.
    if (const QString missing = missingReferences(); !missing.isEmpty())
        ShowStatus(this, QString(missing).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (const QVariant fend = numericLookupDefault(FendColumn, DefaultFend); fend.isValid())
        dataSet.fieldByName(QStringLiteral("Fend_Id")).setValue(fend);
    if (const QVariant dept = numericLookupDefault(DeptColumn, DefaultDept); dept.isValid())
        dataSet.fieldByName(QStringLiteral("Dept_Id")).setValue(dept);
    if (const QVariant origin = lookupDefault(OriColumn, DefaultOrigin); origin.isValid())
        dataSet.fieldByName(QStringLiteral("Ori_Id")).setValue(origin);
}

// Organisations with rows in CFB_BUDEXT end up in UsedIds, and the base then disables Delete and
// locks the group flag for them.
void TOrganise::LoadUsedIds(QStringList &list)
{
    addUsedIds(list, QStringLiteral("Org_Id"), QStringLiteral("CFB_BUDEXT"));
}

// Adds no condition of its own: the base has by then checked that the row is unused and its node
// has no children.
bool TOrganise::CanDeleteItem(DataSet &)
{
    return true;
}

TARNWICK_EXPORT QWidget *OrganiseForm(QWidget *owner)
{
    auto *form = CreateUserForm<TOrganise>(owner);
    form->show();
    return form;
}
