/*
 * Lets the user pick leaf rows of a code tree and keeps a list of the picked rows beside it. The
 * tick lives in a node's stateIndex: SelectedImage is ticked, SelectedImage + 1 is unticked, and a
 * negative value means no check box. The lock lives in its imageIndex, where LockImage replaces
 * ItemImage. Mouse and space bar both end in toggleByUser, while the owner calls SelectById,
 * LockSelection and ClearSelection, which bypass the limit. Each list entry links back to its
 * node, so tree and list must be changed together.
 */
#include "ItemSelectDialogs.h"
#include "ui_ItemSelectDialogs.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QKeyEvent>
#include <QLayout>
#include <QTreeWidgetItemIterator>

TItemSelectDialog::TItemSelectDialog(QWidget *owner)
    : TTreeItemForm(owner)
    , ui(std::make_unique<Ui::TItemSelectDialog>())
{
    setFormStyle(FormStyle::Dialog);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *body = new QWidget(this);
    ui->setupUi(body);
    layout()->addWidget(body);
    Splitter1 = ui->Splitter1;
    PanelSelected = ui->PanelSelected;
    SelectedList = ui->SelectedList;
    Panel2 = ui->Panel2;
    BtnOk = ui->BtnOk;
    BtnCancel = ui->BtnCancel;

    // The tree fills the left part; only it grows with the window.
    Splitter1->insertWidget(0, ItemTree);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    resize(427, 383);
    // The list gets 195 pixels and the tree the rest: with a 5-pixel handle that is 427 - 195 - 5
    // = 227.
    Splitter1->setSizes({427 - 195 - Splitter1->handleWidth(), 195});

    SelectedList->addColumn(QStringLiteral("编码"), 80);
    SelectedList->addColumn(QStringLiteral("名称"), -1);
    SelectedList->setSortByCaption(true);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ItemTree->onMouseDown = [this](TreeView &, Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &point) {
        ItemTreeMouseDown(button, shift, point.x(), point.y());
    };
    ItemTree->installEventFilter(this);
}

TItemSelectDialog::~TItemSelectDialog()
{
    // The tree is a child widget, destroyed only after this destructor has run, so the callback
    // that captured this and the event filter are taken off first.
    ItemTree->onMouseDown = {};
    ItemTree->removeEventFilter(this);
}

void TItemSelectDialog::FormCreate(QObject *sender)
{
    TTreeItemForm::FormCreate(sender);
    LockImage = GetImageIndex(QStringLiteral("Lock"));
    CheckMode = true;
    // addEntry hands a node's imageIndex to its list entry, so the list needs the image list those
    // indexes refer to.
    SelectedList->setImageList(GetImageList());
}

void TItemSelectDialog::ItemTreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    // The node comes from the selection, not from the point. The rectangle test below therefore
    // also has to check y, so that a press beside another row does not toggle this one.
    TreeNode *node = ItemTree->selected();
    if (!node || node->stateIndex() < 0)
        return;
    // The check box is drawn 33 to 17 pixels left of the text; a press anywhere else only
    // selects the node.
    const QRect text = ItemTree->displayRect(node);
    if (text.isEmpty())
        return;
    // All four bounds are exclusive: with the text at left 60, top 40 and height 16, the box takes
    // x from 28 to 42 and y from 41 to 55.
    const bool onBox = x > text.left() - 33 && x < text.left() - 17 && y > text.top() && y < text.top() + text.height();
    if (onBox)
        toggleByUser(node);
}

bool TItemSelectDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ItemTree && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        TreeNode *node = ItemTree->selected();
        // The keypad flag is masked out; space with Shift, Ctrl or Alt goes on to the base class.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (key->key() == Qt::Key_Space && plain && node && node->stateIndex() >= 0) {
            toggleByUser(node);
            // The key is used up here even when toggleByUser refuses, so the tree does not handle
            // it as well.
            return true;
        }
    }
    return TTreeItemForm::eventFilter(watched, event);
}

void TItemSelectDialog::toggleByUser(TreeNode *node)
{
    // The comparison also stops group rows, which show a folder image.
    if (node->imageIndex() != ItemImage)
        return; // locked
    if (node->stateIndex() == SelectedImage + 1) {
        // Entries added by SelectById count too. With MaxSelected 3, a tick at count 2 is taken
        // and one at count 3 leaves the node unticked and shows the message; with 0 no tick is
        // taken.
        if (SelectedList->count() < MaxSelected) {
            node->setStateIndex(SelectedImage);
            addEntry(node);
        } else {
            MessageBox(this, QStringLiteral("项目选择太多, 最多") + QString::number(MaxSelected) + QStringLiteral("个!!!"),
                       QStringLiteral("提示"), QMessageBox::Ok, QMessageBox::Information);
        }
    } else if (node->stateIndex() == SelectedImage) {
        node->setStateIndex(SelectedImage + 1);
        if (ListItem *entry = SelectedList->findByLink(node))
            SelectedList->deleteItem(entry);
    }
}

void TItemSelectDialog::addEntry(TreeNode *node)
{
    // One entry per row, also when the owner names a row twice.
    if (SelectedList->findByLink(node))
        return;
    // The code becomes the caption and the name the first sub-item; selectedId and selectedName
    // read them back from there.
    ListItem *entry = SelectedList->addItem(NodeCode(node), {NodeName(node)}, node->imageIndex());
    entry->setLink(node);
}

void TItemSelectDialog::ClearSelection()
{
    for (QTreeWidgetItemIterator it(ItemTree); *it; ++it) {
        auto *node = static_cast<TreeNode *>(*it);
        if (node->stateIndex() == SelectedImage)
            node->setStateIndex(SelectedImage + 1);
        // The owner clears before loading another budget and locks again before each
        // showing, so a lock never outlives the budget it was set for.
        if (isLocked(node)) {
            // unlockedImage looks at stateIndex, which stays non-negative when a tick is removed,
            // so a leaf gets ItemImage back.
            node->setImageIndex(unlockedImage(node));
            node->setSelectedIndex(node->imageIndex());
        }
    }
    SelectedList->clearItems();
}

void TItemSelectDialog::SelectById(const QString &id)
{
    ItemTree->deferLayout(); // the owner ticks many rows in a row
    for (int i = 0; i < ItemTree->topLevelCount(); ++i)
        if (SelectInSubtree(ItemTree->topLevelNode(i), id))
            return;
}

bool TItemSelectDialog::SelectInSubtree(TreeNode *node, const QString &id)
{
    const QString code = NodeCode(node);
    // A node is searched only if its code begins the id. For "0102", "02" is dropped at once,
    // while "01" is expanded and its children are tried.
    if (!id.startsWith(code))
        return false;
    if (id == code) {
        addEntry(node);
        // A group row is listed (its column exists) but gets no check box.
        if (node->stateIndex() >= 0)
            node->setStateIndex(SelectedImage);
        return true;
    }
    if (node->hasChildren())
        node->expand(); // the first expansion loads the level
    for (int i = 0; i < node->count(); ++i)
        if (SelectInSubtree(node->child(i), id))
            return true;
    return false;
}

void TItemSelectDialog::LockSelection(bool lock)
{
    for (int i = 0; i < SelectedList->count(); ++i) {
        TreeNode *node = SelectedList->item(i)->link();
        if (!node)
            continue;
        // Swapping the image is the whole lock, since toggleByUser accepts only nodes showing
        // ItemImage. The tick and the list entry stay as they are.
        const int image = lock ? LockImage : unlockedImage(node);
        node->setImageIndex(image);
        node->setSelectedIndex(image);
    }
}

int TItemSelectDialog::unlockedImage(const TreeNode *node) const
{
    // Leaves carry a check box in this dialog, group rows none; a group gets its folder back.
    if (node->stateIndex() >= 0)
        return ItemImage;
    // The image after FolderImage is the one for an expanded group.
    return node->expanded() ? FolderImage + 1 : FolderImage;
}

int TItemSelectDialog::selectedCount() const
{
    return SelectedList->count();
}

QString TItemSelectDialog::selectedId(int index) const
{
    const ListItem *entry = SelectedList->item(index);
    return entry ? entry->caption() : QString();
}

QString TItemSelectDialog::selectedName(int index) const
{
    const ListItem *entry = SelectedList->item(index);
    return entry ? entry->subItem(0) : QString();
}

QStringList TItemSelectDialog::selectedIds() const
{
    QStringList ids;
    for (int i = 0; i < SelectedList->count(); ++i)
        ids.append(SelectedList->item(i)->caption());
    return ids;
}

bool TItemSelectDialog::isLocked(const TreeNode *node) const
{
    // LockImage is -1 until FormCreate looks it up; without the range test, a node whose image
    // index is -1 would pass as locked.
    return node && LockImage >= 0 && node->imageIndex() == LockImage;
}

bool TItemSelectDialog::isTicked(const TreeNode *node) const
{
    return node && node->stateIndex() == SelectedImage;
}
