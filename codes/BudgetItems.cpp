/*
 * Adapts the shared tree editor to the expenditure items in CFB_BUDITEM. The overrides pass the
 * table name to the base form, retitle the code column as the tree selection moves, and derive a
 * new item's Code from its place in the tree.
 */
#include "BudgetItems.h"
#include "ui_BudgetItems.h"

#include "module/ModuleExport.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"

TBudgetItem::TBudgetItem(QWidget *owner)
    : TTreeItemEdit(owner)
    , ui(std::make_unique<Ui::TBudgetItem>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("预算支出科目"));
    setHelpKeyword(QStringLiteral("BudgetItem.htm"));
    addItemColumn(46);
    addGridColumn(QStringLiteral("Id"), QStringLiteral("内码"), 93)->setReadOnly(true);
    DataGridColumn *code = addGridColumn(QStringLiteral("Code"), QStringLiteral("标准编码"), 79);
    code->setReadOnly(true);
    code->setHorizontalAlignment(Qt::AlignHCenter);
    addGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 130);
    addGridColumn(QStringLiteral("IsClass"), QStringLiteral("类别"), 75)->setCheckBoxes(true);
}

TBudgetItem::~TBudgetItem() = default;

void TBudgetItem::FormCreate(QObject *sender)
{
    // Both are set before the base method runs: it works on CodeTable, and ItemTitle must hold the
    // bare title before ItemTreeChange appends a level to it.
    CodeTable = QStringLiteral("CFB_BUDITEM");
    ItemTitle = itemColumn()->title();
    TTreeItemEdit::FormCreate(sender);
}

void TBudgetItem::ItemTreeChange(TreeNode *node)
{
    TTreeItemEdit::ItemTreeChange(node);
    if (!node)
        return;
    // The level of the rows shown: the root's children are the classes.
    static const char *const levels[] = {"|[类]", "|[款]", "|[项]", "|[细]"};
    const int level = node->level();
    // Builds on the saved title, so suffixes don't pile up. Below the fourth level the array has
    // no entry and the previous title stays.
    if (level < 4)
        itemColumn()->setTitle(ItemTitle + QString::fromUtf8(levels[level]));
}

void TBudgetItem::LoadUsedIds(QStringList &list)
{
    addUsedIds(list, QStringLiteral("Item_Id"), QStringLiteral("CFB_BUDEXT"));
}

void TBudgetItem::FinishNewItem(DataSet &dataSet)
{
    // Joins the parent's code and the item's own part, then drops the dots: "201.01." and "02"
    // would give "2010102".
    QString code = NodeCode(levelNode()) + dataSet.fieldByName(QStringLiteral("Item")).asString();
    code.remove(QLatin1Char('.'));
    dataSet.fieldByName(QStringLiteral("Code")).setString(code);
    dataSet.fieldByName(QStringLiteral("IsIn")).setBoolean(false);
}

TARNWICK_EXPORT QWidget *BudgetItemForm(QWidget *owner)
{
    auto *form = CreateUserForm<TBudgetItem>(owner);
    form->show();
    return form;
}
