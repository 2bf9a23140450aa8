#include "TreeItemEdits.h"
#include "ui_TreeItemEdits.h"

#include "CodeCopies.h"
#include "CodeRefusals.h"
#include "CodeRights.h"
#include "CodeTransactions.h"
#include "platform/data/SqlText.h"

#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QSet>

#include <QFontMetrics>
#include <QLayout>

#include <algorithm>

namespace {

// The code a node shows: its text before the first ".".
QString codeOfNode(const TreeNode *node)
{
    const QString text = node->text();
    const int dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

} // namespace

TTreeItemEdit::TTreeItemEdit(QWidget *owner)
    : TTreeItemForm(owner)
    , ui(std::make_unique<Ui::TTreeItemEdit>())
{
    Splitter = new QSplitter(this);
    ui->setupUi(Splitter);
    PanelEditer = ui->PanelEditer;
    PanelTitle = ui->PanelTitle;
    SelectedLabel = ui->SelectedLabel;
    ItemGrid = ui->ItemGrid;
    // The tree moves from the base form's layout to the left of the splitter.
    Splitter->insertWidget(0, ItemTree);
    layout()->addWidget(Splitter);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({183, 446});
    QFont labelFont = SelectedLabel->font();
    labelFont.setPixelSize(16);
    SelectedLabel->setFont(labelFont);
    resize(632, 418);

    ItemDataSet = new Query(this);
    ItemDataSet->setObjectName(QStringLiteral("ItemDataSet"));
    // Rows are shown in code order, as the table's clustered key gives them.
    ItemDataSet->setIndexFieldNames(QStringLiteral("Id"));
    ItemDataSet->afterOpen = [this](DataSet &d) { ItemDataSetAfterOpen(d); };
    ItemDataSet->afterInsert = [this](DataSet &d) { ItemDataSetAfterInsert(d); };
    ItemDataSet->afterEdit = [this](DataSet &d) { ItemDataSetAfterEdit(d); };
    ItemDataSet->beforePost = [this](DataSet &d) { ItemDataSetBeforePost(d); };
    ItemDataSet->afterPost = [this](DataSet &d) { ItemDataSetAfterPost(d); };
    ItemDataSet->afterCancel = [this](DataSet &d) { ItemDataSetAfterCancel(d); };
    ItemDataSet->afterDelete = [this](DataSet &d) { ItemDataSetAfterCancel(d); };
    ItemDataSet->afterScroll = [this](DataSet &d) { ItemDataSetAfterScroll(d); };
    ItemDataSet->onPostError = [this](DataSet &d, const DataError &e, DataSet::PostErrorAction &action) {
        ItemDataSetPostError(d, e, action);
    };

    ItemGrid->setDataSet(ItemDataSet);
    // Rows are deleted only through the Delete command, which knows the tree's rules.
    ItemGrid->setAllowedOperations(DataGrid::AllowInsert | DataGrid::AllowUpdate | DataGrid::AllowAppend);
    addItemColumn(46);
    addGridColumn(QStringLiteral("Id"), QStringLiteral("内码"), 84)->setReadOnly(true);
    addGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 130);
    addGridColumn(QStringLiteral("IsClass"), QStringLiteral("类别"), 75)->setCheckBoxes(true);
}

TTreeItemEdit::~TTreeItemEdit()
{
    // The dataset's handlers call into this form; nothing may run once it is going away.
    ItemGrid->setDataSet(nullptr);
    ItemDataSet->afterOpen = {};
    ItemDataSet->afterInsert = {};
    ItemDataSet->afterEdit = {};
    ItemDataSet->beforePost = {};
    ItemDataSet->afterPost = {};
    ItemDataSet->afterCancel = {};
    ItemDataSet->afterDelete = {};
    ItemDataSet->afterScroll = {};
    ItemDataSet->onPostError = {};
    FormDestroy(this);
}

DataGridColumn *TTreeItemEdit::addGridColumn(const QString &fieldName, const QString &title, int width)
{
    // The title row has one line per title level: a column never gets narrower than its title.
    const QFontMetrics metrics(ItemGrid->titleFont());
    for (const QString &level : title.split(QLatin1Char('|')))
        width = std::max(width, metrics.horizontalAdvance(level) + 12);
    DataGridColumn *column = ItemGrid->addColumn(fieldName, title, width);
    column->setVerticalAlignment(Qt::AlignVCenter);
    return column;
}

DataGridColumn *TTreeItemEdit::addItemColumn(int width)
{
    ItemGrid->clearColumns();
    DataGridColumn *column = addGridColumn(QStringLiteral("Item"), QStringLiteral("编码"), width);
    column->setReadOnly(true);
    column->onUpdateData = [this](DataGridColumn &c, QString &text, QVariant &value, bool &useText, bool &handled) {
        ItemGridColumns0UpdateData(c, text, value, useText, handled);
    };
    return column;
}

DataGridColumn *TTreeItemEdit::itemColumn() const
{
    return ItemGrid->columnByFieldName(QStringLiteral("Item"));
}

TreeNode *TTreeItemEdit::levelNode() const
{
    return ItemTree->selected();
}

TreeNode *TTreeItemEdit::findChildNode(const TreeNode *parent, const QString &code)
{
    if (!parent || hasPlaceholder(parent))
        return nullptr;
    for (int i = 0; i < parent->count(); ++i) {
        TreeNode *child = parent->child(i);
        if (!child->text().isEmpty() && codeOfNode(child) == code)
            return child;
    }
    return nullptr;
}

bool TTreeItemEdit::tableEmpty() const
{
    // Only a table that was read and has no rows: one that could not be read is no empty one.
    return m_rootRead && m_levelRead && RootNode && !RootNode->hasChildren();
}

void TTreeItemEdit::LoadUsedIds(QStringList &) {}
void TTreeItemEdit::InitNewItem(DataSet &) {}
void TTreeItemEdit::FinishNewItem(DataSet &) {}
bool TTreeItemEdit::CanDeleteItem(DataSet &) { return true; }

QString TTreeItemEdit::copyRefusal(int) { return QString(); }

void TTreeItemEdit::addUsedIds(QStringList &list, const QString &column, const QString &table)
{
    QSet<QString> known(list.cbegin(), list.cend());
    ADOQuery->close();
    // The code rows that the table refers to, one index probe per code row: a DISTINCT over
    // the referring table would read all of its rows (millions of budget lines). The foreign
    // keys make both forms give the same ids.
    const QString inc = QString::number(GetInc());
    ADOQuery->setSql({QStringLiteral("SELECT C.Id AS ") + column + QStringLiteral(" FROM ") + CodeTable + QStringLiteral(" C"),
                      QStringLiteral("WHERE C.Inc = ") + inc,
                      QStringLiteral("AND EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" U"),
                      QStringLiteral("WHERE U.Inc = ") + inc + QStringLiteral(" AND U.") + column + QStringLiteral(" = C.Id)")});
    if (OpenQuery(ADOQuery)) {
        const Field id = ADOQuery->fieldByName(column);
        for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
            if (const QString value = id.asString(); !known.contains(value)) {
                known.insert(value);
                list << value;
            }
    }
    ADOQuery->close();
}

void TTreeItemEdit::FormCreate(QObject *sender)
{
    TTreeItemForm::FormCreate(sender);
    UsedIds.clear();
    LoadUsedIds(UsedIds);
    ItemGrid->setReadOnly(!CheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑")));
    DeleteRight = CheckRight(this, QStringLiteral("Delete"), QStringLiteral("删除"));
    IsClassColumn = ItemGrid->columnByFieldName(QStringLiteral("IsClass"));
    CodeRefusals::checkShownFields(*ItemDataSet, ItemGrid);

    RootNode = ItemTree->addChild(nullptr, windowTitle());
    const int incImage = GetImageIndex(QStringLiteral("Inc"));
    RootNode->setImageIndex(incImage);
    RootNode->setSelectedIndex(incImage);
    m_rootRead = LoadChildren(RootNode);
    if (RootNode->hasChildren())
        RootNode->expand();
    else
        SetToolButton(this, tbOpen, tableEmpty() && !ItemGrid->isReadOnly()); // copying needs "Edit"
    // A window another operator changed can always be read again, and printed.
    SetToolButton(this, tbRefresh, true);
    SetToolButton(this, tbPrinter, true);
    SetToolButton(this, tbPreview, true);
    ItemTree->setSelected(RootNode);
}

void TTreeItemEdit::FormDestroy(QObject *)
{
    UsedIds.clear();
}

void TTreeItemEdit::ItemTreeChange(TreeNode *node)
{
    TTreeItemForm::ItemTreeChange(node);
    ItemDataSet->close();
    if (!node) {
        SelectedLabel->clear();
        return;
    }
    const QString text = node->text();
    const int dot = text.indexOf(QLatin1Char('.'));
    SelectedLabel->setText(dot < 0 ? text : NodeCode(node) + QStringLiteral("  ") + text.mid(dot + 1));

    m_levelRead = true;
    ItemDataSet->clearSql();
    ItemDataSet->addSql(QStringLiteral("SELECT * FROM ") + CodeTable);
    ItemDataSet->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    ItemDataSet->addSql(QStringLiteral("AND Parent = ") + sqlQuoted(NodeCode(node)));
    ItemDataSet->setUpdateTable(CodeTable);
    try {
        ItemDataSet->open();
    } catch (const DataError &error) {
        // A level that cannot be read is never shown as an empty one: it says why, and
        // nothing can be added to it or copied into the table.
        m_levelRead = false;
        ShowStatus(this, QStringLiteral("“%1”这一层的数据无法读取：%2。").arg(SelectedLabel->text(), refusalCause(error)));
        SetToolButton(this, tbAppend, false);
        SetToolButton(this, tbOpen, false);
    }
    const bool hasRows = ItemDataSet->isActive() && ItemDataSet->recordCount() > 0;
    itemColumn()->setReadOnly(hasRows);
    if (IsClassColumn)
        IsClassColumn->setReadOnly(ItemGrid->isReadOnly());
    // The first row keeps the rule of every other row: its group flag is free only when
    // nothing uses it and it has no children. (On an unread level this turns Delete and
    // Insert off, which the previous level may have left on.)
    ItemDataSetAfterScroll(*ItemDataSet);
    RefreshColors(ItemGrid);
}

void TTreeItemEdit::ItemDataSetAfterOpen(DataSet &dataSet)
{
    SetToolButton(this, tbAppend, !ItemGrid->isReadOnly());
    ItemDataSetAfterScroll(dataSet);
}

void TTreeItemEdit::ItemDataSetAfterInsert(DataSet &dataSet)
{
    dataSet.fieldByName(QStringLiteral("Inc")).setInteger(GetInc());
    dataSet.fieldByName(QStringLiteral("IsClass")).setBoolean(false);
    InitNewItem(dataSet);
    itemColumn()->setReadOnly(false);
    RefreshColors(ItemGrid);
    ItemDataSetAfterEdit(dataSet);
    ItemGrid->setSelectedIndex(0);
}

void TTreeItemEdit::ItemDataSetAfterEdit(DataSet &)
{
    SetToolButton(this, tbSave, true);
    SetToolButton(this, tbCancel, true);
    SetToolButton(this, tbDelete, false);
}

void TTreeItemEdit::ItemDataSetBeforePost(DataSet &dataSet)
{
    m_postingNew = false;
    // A name is required; a blank one is refused here like a missing one, and the row stays.
    if (!dataSet.fieldByName(QStringLiteral("Item")).asString().trimmed().isEmpty()
        && dataSet.fieldByName(QStringLiteral("Name")).asString().trimmed().isEmpty())
        refuseRow(dataSet, DataError(QStringLiteral("the name is empty"), DataError::Kind::Required,
                                     QStringLiteral("Name")));
    Field id = dataSet.fieldByName(QStringLiteral("Id"));
    // A stored row keeps its Id and Parent; a new one (also one refused before and
    // corrected since) takes them from the selected node and its code.
    if (dataSet.state() != DataSet::State::Insert && !id.asString().isEmpty())
        return;
    const QString code = dataSet.fieldByName(QStringLiteral("Item")).asString().trimmed();
    if (code.isEmpty()) {
        // Without a code the row would take its parent's Id; it is not stored. A row left
        // without anything typed into it goes without a word.
        if (!dataSet.fieldByName(QStringLiteral("Name")).asString().trimmed().isEmpty())
            ShowStatus(this, QStringLiteral("编码不能为空，该行未保存。"));
        dataSet.cancel();
        return;
    }
    TreeNode *node = levelNode();
    const QString parent = NodeCode(node);
    // A parent another window deleted meanwhile takes no children.
    if (node != RootNode && !rowExists(QStringLiteral("Id"), parent)) {
        MessageBox(this, QStringLiteral("%1未能保存：上级“%2”已被其他操作员删除。已重新读取编码表。")
                             .arg(rowNameOf(dataSet), parent),
                   QStringLiteral("信息"), QMessageBox::Ok);
        dataSet.cancel();
        QMetaObject::invokeMethod(this, [this] { RefreshClick(); }, Qt::QueuedConnection);
        return;
    }
    dataSet.fieldByName(QStringLiteral("Parent")).setString(parent);
    id.setString(node == RootNode ? code + QLatin1Char('.') : parent + code + QLatin1Char('.'));
    FinishNewItem(dataSet);
    checkDepth(dataSet);
    m_postingNew = true;
}

void TTreeItemEdit::checkDepth(DataSet &dataSet)
{
    // Ids and codes grow with each level: the deepest level a table can hold is where its
    // derived columns would no longer fit.
    for (const QString &name : {QStringLiteral("Id"), QStringLiteral("Code")}) {
        const int f = dataSet.fieldIndex(name);
        if (f < 0)
            continue;
        const int size = dataSet.fieldDef(f).size;
        const QString value = dataSet.field(f).asString();
        if (size <= 0 || value.size() <= size)
            continue;
        int depth = 0;
        for (const TreeNode *n = levelNode(); n && n != RootNode; n = n->parent())
            ++depth;
        const DataGridColumn *column = ItemGrid->columnByFieldName(name);
        const QString title = column ? column->title() : name;
        ShowStatus(this, QStringLiteral("%1未能保存：“%2”将有 %3 个字符，最多 %4 个字符，这一分支最多只能分到第 %5 级。")
                             .arg(rowNameOf(dataSet), title).arg(value.size()).arg(size).arg(depth));
        throw SilentAbort(); // the row stays; Cancel drops it
    }
}

QString TTreeItemEdit::rowNameOf(DataSet &dataSet) const
{
    return CodeRefusals::rowName(dataSet, QStringLiteral("Item"), QStringLiteral("Name"));
}

void TTreeItemEdit::refuseRow(DataSet &dataSet, const DataError &error)
{
    CodeRefusals::report(this, ItemGrid, rowNameOf(dataSet), error);
    throw SilentAbort(); // the row stays as typed, for correction
}

void TTreeItemEdit::ItemTreeChanging(TreeNode *node, bool &allowChange)
{
    TTreeItemForm::ItemTreeChanging(node, allowChange);
    // A row kept for correction (its refusal was shown) is not dropped by leaving its level.
    if (ItemDataSet->state() == DataSet::State::Edit || ItemDataSet->state() == DataSet::State::Insert)
        allowChange = !ItemDataSet->modified();
}

void TTreeItemEdit::loadLevelOf(TreeNode *node)
{
    if (!hasPlaceholder(node))
        return;
    ItemTree->deleteNode(node->child(0));
    LoadChildren(node);
}

void TTreeItemEdit::ItemDataSetAfterPost(DataSet &dataSet)
{
    const bool isNew = m_postingNew;
    m_postingNew = false;
    const QString code = dataSet.fieldByName(QStringLiteral("Item")).asString().trimmed();
    const bool group = GetBoolField(dataSet.fieldByName(QStringLiteral("IsClass")));
    const QString text = code + QLatin1Char('.') + dataSet.fieldByName(QStringLiteral("Name")).asString().trimmed();
    TreeNode *parent = levelNode();
    // A level not loaded yet is loaded now, so that its later expansion loses no row; the new
    // row is then among the loaded nodes.
    if (isNew && parent)
        loadLevelOf(parent);
    if (TreeNode *node = findChildNode(parent, code)) {
        node->setText(text);
        const int image = group ? (node->expanded() ? FolderImage + 1 : FolderImage) : ItemImage;
        node->setImageIndex(image);
        node->setSelectedIndex(image);
        if (!isNew) {
            SetToolButton(this, tbSave, false);
            SetToolButton(this, tbCancel, false);
            ItemDataSetAfterScroll(dataSet);
            return;
        }
    } else if (parent && !hasPlaceholder(parent)) {
        // (Under a level still to be loaded, the stored row shows when it is expanded.)
        TreeNode *node = ItemTree->addChild(parent, text, TreeView::AddMode::Sorted);
        node->setImageIndex(group ? FolderImage : ItemImage);
        node->setSelectedIndex(node->imageIndex());
    }
    // Open copies only into an empty table: the first row typed by hand ends that.
    if (parent == RootNode)
        SetToolButton(this, tbOpen, tableEmpty() && !ItemGrid->isReadOnly());
    ItemDataSetAfterCancel(dataSet);
}

void TTreeItemEdit::ItemDataSetAfterCancel(DataSet &dataSet)
{
    itemColumn()->setReadOnly(dataSet.recordCount() > 0);
    RefreshColors(ItemGrid);
    SetToolButton(this, tbSave, false);
    SetToolButton(this, tbCancel, false);
    ItemDataSetAfterScroll(dataSet);
}

void TTreeItemEdit::ItemDataSetAfterScroll(DataSet &dataSet)
{
    const bool gridReadOnly = ItemGrid->isReadOnly();
    const bool hasRow = dataSet.isActive() && dataSet.rowCount() > 0;
    bool classReadOnly = gridReadOnly;
    if (dataSet.state() == DataSet::State::Insert) {
        // A new row can always be discarded, and its group flag is free.
        SetToolButton(this, tbDelete, true);
    } else if (!hasRow || !DeleteRight) {
        SetToolButton(this, tbDelete, false);
    } else {
        bool leaf = false;
        if (!UsedIds.contains(dataSet.fieldByName(QStringLiteral("Id")).asString())) {
            const QString code = dataSet.fieldByName(QStringLiteral("Item")).asString().trimmed();
            if (TreeNode *node = findChildNode(levelNode(), code))
                leaf = !node->hasChildren();
        }
        SetToolButton(this, tbDelete, leaf && CanDeleteItem(dataSet));
        classReadOnly = gridReadOnly || !leaf;
    }
    if (IsClassColumn)
        IsClassColumn->setReadOnly(classReadOnly);
    SetToolButton(this, tbInsert, dataSet.isActive() && dataSet.recordCount() > 0 && !gridReadOnly);
}

void TTreeItemEdit::ItemDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action)
{
    m_postingNew = false;
    // Said once, here; the row stays as typed, for correction (Cancel drops it).
    CodeRefusals::report(this, ItemGrid, rowNameOf(dataSet), error);
    action = DataSet::PostErrorAction::Abort;
    if (CodeRefusals::isStale(error))
        reloadRow(dataSet);
}

void TTreeItemEdit::reloadRow(DataSet &dataSet)
{
    // Another operator changed or deleted the row: show it, and its node, as they are now.
    dataSet.cancel();
    const QString code = dataSet.fieldByName(QStringLiteral("Item")).asString().trimmed();
    dataSet.refresh();
    TreeNode *node = findChildNode(levelNode(), code);
    if (dataSet.locate(QStringLiteral("Item"), code)) {
        if (node) {
            const bool group = GetBoolField(dataSet.fieldByName(QStringLiteral("IsClass")));
            node->setText(code + QLatin1Char('.') + dataSet.fieldByName(QStringLiteral("Name")).asString().trimmed());
            const int image = group ? (node->expanded() ? FolderImage + 1 : FolderImage) : ItemImage;
            node->setImageIndex(image);
            node->setSelectedIndex(image);
        }
    } else if (node && !node->hasChildren()) {
        DeleteNode(node);
    }
    ItemDataSetAfterCancel(dataSet);
}

void TTreeItemEdit::ItemGridColumns0UpdateData(DataGridColumn &, QString &text, QVariant &, bool &useText, bool &)
{
    // The level separator and blanks never belong to a code.
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : std::as_const(text))
        if (c != QLatin1Char('.') && !c.isSpace())
            cleaned.append(c);
    text = cleaned;
    useText = true;
}

void TTreeItemEdit::SaveClick()
{
    try {
        ItemGrid->commitEditor();
        if (ItemDataSet->state() == DataSet::State::Edit || ItemDataSet->state() == DataSet::State::Insert)
            ItemDataSet->post();
    } catch (...) {
        // The post-error handler has already discarded the row.
    }
}

void TTreeItemEdit::AppendClick()
{
    // Asked again when used: a key or a stale toolbar must not add a row without "Edit".
    if (!CodeRights::require(this, CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
        return;
    ItemDataSet->append();
    SetToolButton(this, tbDelete, true);
    // The code typed next goes into the new row, not into the tree's search.
    ItemGrid->focusFirstEditableCell();
}

void TTreeItemEdit::InsertClick()
{
    if (!CodeRights::require(this, CodeRights::Edit, QStringLiteral("修改") + windowTitle()))
        return;
    ItemDataSet->insert();
    SetToolButton(this, tbDelete, true);
    ItemGrid->focusFirstEditableCell();
}

TreeNode *TTreeItemEdit::openNode(const QString &code)
{
    TreeNode *node = RootNode;
    for (const QString &part : code.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (hasPlaceholder(node))
            node->expand(); // loads the level
        TreeNode *child = findChildNode(node, part);
        if (!child)
            break;
        node = child;
    }
    return node;
}

void TTreeItemEdit::RefreshClick()
{
    SaveClick();
    // A row the database refused and that is still being corrected is not thrown away.
    if (ItemDataSet->state() == DataSet::State::Edit || ItemDataSet->state() == DataSet::State::Insert)
        return;
    const QString selectedCode = NodeCode(levelNode());
    const QString currentId = ItemDataSet->isActive() && !ItemDataSet->isEmpty()
        ? ItemDataSet->fieldByName(QStringLiteral("Id")).asString()
        : QString();
    QStringList expandedCodes;
    QList<TreeNode *> pending{RootNode};
    while (!pending.isEmpty()) {
        TreeNode *node = pending.takeFirst();
        for (int i = 0; i < node->count(); ++i) {
            TreeNode *child = node->child(i);
            if (child->expanded() && !hasPlaceholder(child)) {
                expandedCodes << NodeCode(child);
                pending << child;
            }
        }
    }

    UsedIds.clear();
    LoadUsedIds(UsedIds);
    ItemTree->setSelected(RootNode);
    ItemTree->deleteChildren(RootNode);
    m_rootRead = LoadChildren(RootNode);
    if (RootNode->hasChildren())
        RootNode->expand();
    // Parents come before their children in the list, so each level is open when its
    // children's turn comes.
    for (const QString &code : std::as_const(expandedCodes))
        if (TreeNode *node = openNode(code); node != RootNode && NodeCode(node) == code)
            node->expand();
    TreeNode *selected = openNode(selectedCode);
    if (selected == levelNode())
        ItemTreeChange(selected); // the same node: its level is read again all the same
    else
        ItemTree->setSelected(selected);
    if (!currentId.isEmpty() && ItemDataSet->isActive())
        ItemDataSet->locate(QStringLiteral("Id"), currentId);
    ItemDataSetAfterScroll(*ItemDataSet);
    SetToolButton(this, tbOpen, tableEmpty() && !ItemGrid->isReadOnly());
}

void TTreeItemEdit::printGrid(bool preview)
{
    PrintGrid(ItemGrid, windowTitle(), GetIncName() + QStringLiteral("  ") + SelectedLabel->text(), preview);
}

void TTreeItemEdit::PrinterClick()
{
    printGrid(false);
}

void TTreeItemEdit::PreviewClick()
{
    printGrid(true);
}

void TTreeItemEdit::CancelClick()
{
    ItemDataSet->cancel();
}

void TTreeItemEdit::DeleteClick()
{
    if (ItemDataSet->state() == DataSet::State::Insert) {
        ItemDataSet->cancel();
        SetToolButton(this, tbSave, false);
        return;
    }
    if (!CodeRights::require(this, CodeRights::Delete, QStringLiteral("删除") + windowTitle() + QStringLiteral("中的记录"))) {
        DeleteRight = false;
        SetToolButton(this, tbDelete, false);
        return;
    }
    struct HasChildren {};
    try {
        if (ItemDataSet->isActive() && ItemDataSet->recordCount() > 0) {
            const QString code = ItemDataSet->fieldByName(QStringLiteral("Item")).asString().trimmed();
            TreeNode *node = findChildNode(levelNode(), code);
            if (node && !node->hasChildren()) {
                if (!ConfirmDelete(this))
                    return;
                // The loaded tree may be stale: the database is asked for children in the
                // same transaction as the delete, so no row is left without its parent.
                const QString id = ItemDataSet->fieldByName(QStringLiteral("Id")).asString();
                inTransaction(*ItemDataSet->connection(), [&] {
                    if (rowExists(QStringLiteral("Parent"), id))
                        throw HasChildren{};
                    ItemDataSet->remove();
                });
                DeleteNode(node);
                if (levelNode() == RootNode) // the table may be empty again, open to a copy
                    SetToolButton(this, tbOpen, tableEmpty() && !ItemGrid->isReadOnly());
            }
        }
    } catch (const HasChildren &) {
        MessageBox(this, QStringLiteral("%1已有下级（由其他窗口或操作员增加），不能删除。已重新读取这一层。")
                             .arg(rowNameOf(*ItemDataSet)),
                   QStringLiteral("信息"), QMessageBox::Ok);
        reloadLevel();
    } catch (const DataError &error) {
        if (error.refusesAllWork() || CodeRefusals::isStale(error)) {
            CodeRefusals::report(this, ItemGrid, rowNameOf(*ItemDataSet), error);
            if (CodeRefusals::isStale(error))
                reloadLevel();
        } else {
            // The database's foreign keys refuse to lose a row that other tables use.
            MessageBox(this, QStringLiteral("记录已被引用，无法删除!"), QStringLiteral("信息"), QMessageBox::Ok);
        }
    }
    SetToolButton(this, tbSave, false);
}

bool TTreeItemEdit::rowExists(const QString &column, const QString &value)
{
    Query probe;
    probe.setConnection(ItemDataSet->connection());
    probe.addSql(QStringLiteral("SELECT 1 FROM ") + CodeTable);
    probe.addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()) + QStringLiteral(" AND ") + column
                 + QStringLiteral(" = ") + sqlQuoted(value));
    probe.open();
    return !probe.isEmpty();
}

void TTreeItemEdit::reloadLevel()
{
    // The selected node's children, in the tree and in the grid, as the database has them now.
    TreeNode *node = levelNode();
    if (!node)
        return;
    const bool wasExpanded = node->expanded();
    ItemTree->deleteChildren(node);
    LoadChildren(node);
    if (wasExpanded || node == RootNode)
        node->expand();
    ItemTreeChange(node);
}

void TTreeItemEdit::OpenClick()
{
    // A row still being typed is stored first, as before any other move: the copy below
    // reloads the grid, which would otherwise drop it without a word. A stored row makes
    // the table non-empty, so nothing is then copied over it; one refused stays, with its
    // reason shown, and nothing is copied.
    SaveClick();
    if (ItemDataSet->state() == DataSet::State::Edit || ItemDataSet->state() == DataSet::State::Insert)
        return;
    // Copying writes the whole table: it needs "Edit", asked again now.
    if (!CodeRights::require(this, CodeRights::Edit, QStringLiteral("从其他核算单位复制") + windowTitle())) {
        SetToolButton(this, tbOpen, false);
        return;
    }
    auto source = std::make_unique<Query>(this);
    const int sourceInc = SelectCopySource(source.get(), CodeTable, QStringLiteral("Inc"), windowTitle());
    if (sourceInc == 0)
        return;
    if (const QString refusal = copyRefusal(sourceInc); !refusal.isEmpty()) {
        MessageBox(this, refusal, windowTitle(), QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    CodeCopies::Request request;
    request.table = CodeTable;
    request.sourceInc = sourceInc;
    request.targetInc = GetInc();
    request.orderBy = QStringLiteral("Parent, Id");
    request.codeField = QStringLiteral("Item");
    request.nameField = QStringLiteral("Name");
    request.progress = CodeCopies::progressOf(this);
    // All columns as they are, Id, Parent and Item included, in one transaction.
    const CodeCopies::Result result = CodeCopies::copy(*ItemDataSet->connection(), request);
    SetProgress(this, 0);
    if (result.refusal)
        CodeCopies::reportRefusal(this, ItemGrid, *result.refusal);
    const bool copied = result.rows > 0;
    // Only a copy changes the table; a tree that already shows rows is left as it is.
    if (copied) {
        ItemTree->setSelected(RootNode);
        ItemTree->deleteChildren(RootNode);
        m_rootRead = LoadChildren(RootNode);
        if (RootNode->hasChildren())
            RootNode->expand();
        ItemTreeChange(RootNode);
        ShowStatus(this, CodeCopies::doneText(result.rows));
    }
    SetToolButton(this, tbOpen, tableEmpty() && !ItemGrid->isReadOnly());
}
