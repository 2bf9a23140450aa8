#include "TreeItemForms.h"
#include "ui_TreeItemForms.h"

#include "platform/data/SqlText.h"

#include "platform/data/Query.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

TTreeItemForm::TTreeItemForm(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TTreeItemForm>())
{
    ui->setupUi(this);
    ItemTree = ui->ItemTree;
    ItemTree->setHeaderHidden(true);
    ADOQuery = new Query(this);
    ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

    ItemTree->onChanging = [this](TreeView &, TreeNode *node, bool &allow) { ItemTreeChanging(node, allow); };
    ItemTree->onChange = [this](TreeView &, TreeNode *node) { ItemTreeChange(node); };
    ItemTree->onExpanding = [this](TreeView &, TreeNode *node, bool &allow) { ItemTreeExpanding(node, allow); };
    ItemTree->onExpanded = [this](TreeView &, TreeNode *node) { ItemTreeExpanded(node); };
    ItemTree->onCollapsed = [this](TreeView &, TreeNode *node) { ItemTreeCollapsed(node); };
    // Stored rather than called here: a virtual call from this constructor would not reach a
    // derived form's FormCreate.
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TTreeItemForm::~TTreeItemForm()
{
    // The tree's handlers call into this form; nothing may run once it is going away.
    ItemTree->onChanging = {};
    ItemTree->onChange = {};
    ItemTree->onExpanding = {};
    ItemTree->onExpanded = {};
    ItemTree->onCollapsed = {};
}

void TTreeItemForm::FormCreate(QObject *)
{
    CheckMode = false;
    ItemTree->setImageList(GetImageList());
    ItemTree->setStateImageList(GetImageList());
    FolderImage = GetImageIndex(QStringLiteral("Folder"));
    ItemImage = GetImageIndex(QStringLiteral("Item"));
    StateImage = GetImageIndex(QStringLiteral("State"));
    SelectedImage = GetImageIndex(QStringLiteral("Selected"));
    MarkedNode = nullptr;
}

bool TTreeItemForm::LoadChildren(TreeNode *parent)
{
    if (CodeTable.isEmpty())
        return true;
    ADOQuery->close();
    // A null parent has the code ".", so the top level consists of the rows whose Parent is ".".
    ADOQuery->setSql(LevelStatement(CodeTable, GetInc(), NodeCode(parent)));
    if (!OpenQuery(ADOQuery))
        return false;

    const Field item = ADOQuery->fieldByName(QStringLiteral("Item"));
    const Field name = ADOQuery->fieldByName(QStringLiteral("Name"));
    const Field isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
    const Field childCount = ADOQuery->fieldByName(QStringLiteral("rCount"));
    ItemTree->setUpdatesEnabled(false);
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        // NodeCode takes everything before the first dot as the Item, so an Item must not contain
        // a dot itself. Item "02" with Name "Travel" becomes "02. Travel".
        TreeNode *node = ItemTree->addChild(parent, item.asString().trimmed() + QStringLiteral(". ") + name.asString().trimmed());
        if (GetBoolField(isClass)) {
            node->setImageIndex(FolderImage);
            node->setStateIndex(-1);
        } else {
            node->setImageIndex(ItemImage);
            node->setStateIndex(CheckMode ? SelectedImage + 1 : -1);
        }
        node->setSelectedIndex(node->imageIndex());
        // The empty text marks this child as a placeholder; a real row's text holds at least the
        // dot, so it is never taken for one.
        if (childCount.asInteger() != 0)
            ItemTree->addChild(node, QString());
    }
    ItemTree->setUpdatesEnabled(true);
    ADOQuery->close();
    return true;
}

QStringList TTreeItemForm::LevelStatement(const QString &table, int incNumber, const QString &parentCode)
{
    const QString inc = QString::number(incNumber);
    // Whether a row has children is one probe of the (Inc, Parent, Id) index per row of the
    // level, so the statement costs the level, not the table. A scalar subquery with LIMIT is
    // never turned into a hash of the whole table, as PostgreSQL may do with an EXISTS. The
    // parent is matched as a range of one value: PostgreSQL estimates "Parent = O.Id" from the
    // table's spread of parents, and when nearly every row shares one parent it expects a
    // match at once and scans the table for every probe that finds none.
    return {QStringLiteral("SELECT O.*,"),
            QStringLiteral("COALESCE((SELECT 1 FROM ") + table + QStringLiteral(" S"),
            QStringLiteral("WHERE S.Inc = ") + inc + QStringLiteral(" AND S.Parent >= O.Id AND S.Parent <= O.Id LIMIT 1), 0) AS rCount"),
            QStringLiteral("FROM ") + table + QStringLiteral(" O"),
            QStringLiteral("WHERE O.Inc = ") + inc,
            QStringLiteral("AND O.Parent = ") + sqlQuoted(parentCode),
            QStringLiteral("ORDER BY O.Id")};
}

TreeNode *TTreeItemForm::FindNode(TreeView *tree, TreeNode *under, const QString &code)
{
    TreeNode *parent = under;
    while (true) {
        // Expanding runs ItemTreeExpanding, which replaces a placeholder with rows, so the
        // children must be counted after it.
        if (parent && parent->hasChildren())
            parent->expand();
        const int count = parent ? parent->count() : tree->topLevelCount();
        TreeNode *next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            TreeNode *node = parent ? parent->child(i) : tree->topLevelNode(i);
            // A placeholder adds nothing to a code, so NodeCode would return its parent's code and
            // the search would step into it.
            if (node->text().isEmpty())
                continue;
            const QString nodeCode = NodeCode(node);
            if (code == nodeCode)
                return node;
            // Codes end in a dot, so "1." does not pass for the beginning of "10.". When looking
            // for "01.02.", one level yields "01." as the branch to follow and the next yields the
            // match.
            if (code.startsWith(nodeCode))
                next = node;
        }
        if (!next)
            return nullptr;
        parent = next;
    }
}

TreeNode *TTreeItemForm::ScopeNode(const QString &code)
{
    TreeNode *root = ItemTree->topLevelNode(0);
    if (!root || code == u".")
        return root;
    return FindNode(ItemTree, root, code);
}

TreeNode *TTreeItemForm::AddUnitRoot()
{
    // The codes of the nodes are read back from their texts, where a "." ends a code; a dot
    // in the unit's name is shown as a full-width one so the root adds nothing to them.
    QString caption = GetIncName();
    caption.replace(QLatin1Char('.'), QChar(0xFF0E));
    TreeNode *root = ItemTree->addChild(nullptr, caption);
    root->setImageIndex(GetImageIndex(QStringLiteral("Inc")));
    root->setSelectedIndex(root->imageIndex());
    LoadChildren(root);
    if (root->hasChildren())
        root->expand();
    ItemTree->setSelected(root);
    return root;
}

QString TTreeItemForm::NodeCode(const TreeNode *node)
{
    QString code;
    for (; node; node = node->parent()) {
        const QString text = node->text();
        const int dot = text.indexOf(QLatin1Char('.'));
        // "02. Travel" below "01. Costs" gives "01.02.". A text without a dot, or starting with
        // one, adds nothing, so a lone node of that kind has the code ".".
        if (dot > 0)
            code.prepend(text.left(dot) + QLatin1Char('.'));
    }
    return code.isEmpty() ? QStringLiteral(".") : code;
}

QString TTreeItemForm::NodeName(const TreeNode *node)
{
    const QString text = node->text();
    const int dot = text.indexOf(QLatin1Char('.'));
    return (dot < 0 ? text : text.mid(dot + 1)).trimmed();
}

void TTreeItemForm::DeleteNode(TreeNode *node)
{
    // ItemTreeChange writes through MarkedNode, so the pointer has to be dropped before its node
    // is destroyed.
    if (MarkedNode && node->isAncestorOf(MarkedNode))
        MarkedNode = nullptr;
    ItemTree->deleteNode(node);
}

bool TTreeItemForm::hasPlaceholder(const TreeNode *node)
{
    return node->count() == 1 && node->child(0)->text().isEmpty();
}

void TTreeItemForm::ItemTreeChanging(TreeNode *, bool &allowChange)
{
    // Pending work is stored before the change is allowed; a derived form can override this hook
    // to refuse the change.
    SaveClick();
    allowChange = true;
}

void TTreeItemForm::ItemTreeChange(TreeNode *node)
{
    // In check mode the state image belongs to the check marks, so selecting a node leaves it
    // alone; MarkedNode still follows the selection.
    if (!CheckMode) {
        if (MarkedNode)
            MarkedNode->setStateIndex(-1);
        if (node)
            node->setStateIndex(StateImage);
    }
    MarkedNode = node;
}

void TTreeItemForm::ItemTreeExpanding(TreeNode *node, bool &allowExpansion)
{
    if (hasPlaceholder(node)) {
        ItemTree->deleteNode(node->child(0));
        LoadChildren(node);
    }
    allowExpansion = true;
}

void TTreeItemForm::ItemTreeExpanded(TreeNode *node)
{
    // Only a node with the folder image switches; one with the item image keeps it even when it
    // has children.
    if (node->imageIndex() == FolderImage) {
        node->setImageIndex(FolderImage + 1);
        node->setSelectedIndex(FolderImage + 1);
    }
}

void TTreeItemForm::ItemTreeCollapsed(TreeNode *node)
{
    if (node->imageIndex() == FolderImage + 1) {
        node->setImageIndex(FolderImage);
        node->setSelectedIndex(FolderImage);
    }
}
