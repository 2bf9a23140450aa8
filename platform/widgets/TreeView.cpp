/*
 * Draws a tree of nodes itself and turns the tree widget's signals into handler calls that can
 * refuse a change. A new current item reaches currentNodeChanged, which asks onChanging, records
 * the node in m_selected and then calls onChange; expanding and collapsing follow a similar
 * pattern. While a refused change is undone, m_guard is set so that the resulting signals are
 * ignored. Deleting nodes clears m_selected first if it points into the branch, as it is a bare
 * pointer. Painting, sizing and hit testing share the geometry of layoutNode.
 */
#include "TreeView.h"

#include "Dialogs.h"
#include "ImageList.h"
#include "TreeNode.h"
#include "platform/data/DataError.h"

#include <QCoreApplication>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

namespace {

/// Runs an event handler of the tree; Qt's signal handlers must not throw. An error is
/// shown like any other error the user's action met; a silent abort shows nothing.
template<class F>
bool runHandler(TreeView *tree, F &&handler)
{
    // Callers that ask for permission take false, the result after any of the caught errors, as a
    // refusal; calls made after a change ignore it. Exceptions of other types are not caught here.
    try {
        handler();
        return true;
    } catch (const SilentAbort &) {
    } catch (const DataError &e) {
        MessageBox(tree, e.message(), QCoreApplication::applicationName(), QMessageBox::Ok, QMessageBox::Warning);
    } catch (const std::exception &e) {
        MessageBox(tree, QString::fromLocal8Bit(e.what()), QCoreApplication::applicationName(), QMessageBox::Ok,
                   QMessageBox::Warning);
    }
    return false;
}

/// Draws a node as state image, image and text, at the places TreeView::layoutNode gives.
class TreeDelegate : public QStyledItemDelegate
{
public:
    explicit TreeDelegate(TreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *node = static_cast<const TreeNode *>(m_tree->itemFromIndex(index));
        if (!node)
            return;
        QRect state, image, text;
        m_tree->layoutNode(node, option.rect, &state, &image, &text);
        const bool selected = node == m_tree->selected();
        if (!state.isEmpty())
            m_tree->stateImageList()->icon(node->stateIndex()).paint(painter, state);
        if (!image.isEmpty()) {
            // A selected node without its own selected image falls back to imageIndex(). A node
            // with only a selected image gets index -1 while unselected, for which ImageList
            // returns a null icon, and the space stays blank.
            const int i = selected && node->selectedIndex() >= 0 ? node->selectedIndex() : node->imageIndex();
            m_tree->imageList()->icon(i).paint(painter, image);
        }
        painter->save();
        const QPalette::ColorGroup group = m_tree->hasFocus() ? QPalette::Active : QPalette::Inactive;
        if (selected) {
            painter->fillRect(text, option.palette.color(group, QPalette::Highlight));
            painter->setPen(option.palette.color(group, QPalette::HighlightedText));
        } else {
            painter->setPen(option.palette.color(QPalette::Text));
        }
        painter->setFont(option.font);
        painter->drawText(text.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          node->text());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *node = static_cast<const TreeNode *>(m_tree->itemFromIndex(index));
        const int height = std::max(TreeView::ImageSize + 2, option.fontMetrics.height() + 2);
        if (!node)
            return QSize(0, height);
        QRect state, image, text;
        m_tree->layoutNode(node, QRect(0, 0, 0, height), &state, &image, &text);
        // QRect's right() is left + width - 1, so 1 is added back. With both images the text
        // starts at 34, so a text 50 pixels wide gives 34 + 54 = 88.
        return QSize(text.right() + 1, height);
    }

private:
    TreeView *m_tree;
};

} // namespace

TreeView::TreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setEditTriggers(NoEditTriggers);
    // The selected node is the current one; the delegate highlights only its text.
    setSelectionMode(NoSelection);
    setItemDelegate(new TreeDelegate(this));
    // The column is sized from the delegate's size hints, not the viewport's width, so long texts
    // can be scrolled to; nodeAt makes up for the empty area to its right.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { currentNodeChanged(current); });
    connect(this, &QTreeWidget::itemExpanded, this, &TreeView::nodeExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &TreeView::nodeCollapsed);
}

TreeView::~TreeView()
{
    m_guard = true; // no events while the nodes go
}

void TreeView::setImageList(ImageList *images)
{
    m_images = images;
    viewport()->update();
}

void TreeView::setStateImageList(ImageList *images)
{
    m_stateImages = images;
    viewport()->update();
}

TreeNode *TreeView::addChild(TreeNode *parent, const QString &text, AddMode mode)
{
    auto *node = new TreeNode(text);
    const int count = parent ? parent->childCount() : topLevelItemCount();
    int at = count;
    if (mode == AddMode::First) {
        at = 0;
    } else if (mode == AddMode::Sorted) {
        // Siblings are kept in order, so the place is found by halving.
        int lo = 0, hi = count;
        // Equal texts move lo past them, so a duplicate goes after its equals. Adding b to a, b,
        // c: mid 1 gives lo 2, mid 2 gives hi 2, and the node goes in at 2.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const QTreeWidgetItem *sibling = parent ? parent->child(mid) : topLevelItem(mid);
            if (QString::compare(sibling->text(0), text) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
    }
    if (parent)
        parent->insertChild(at, node);
    else
        insertTopLevelItem(at, node);
    return node;
}

void TreeView::forgetSelected(TreeNode *node)
{
    // The test also holds for the node itself, so this covers deleting the selected node as well
    // as a branch around it.
    if (m_selected && node && node->isAncestorOf(m_selected))
        m_selected = nullptr; // the view picks a new current node, which runs the events
}

void TreeView::deleteNode(TreeNode *node)
{
    if (!node)
        return;
    forgetSelected(node);
    // When the selection goes with the node, a neighbour takes it: the next sibling, the
    // previous one, or the parent.
    QTreeWidgetItem *neighbour = nullptr;
    if (!m_selected) {
        QTreeWidgetItem *parent = node->QTreeWidgetItem::parent();
        const int at = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
        const int count = parent ? parent->childCount() : topLevelItemCount();
        // Worked out before the removal shifts the positions. Of three siblings, deleting index 0
        // picks 1 and deleting 2 picks 1; an only child gives -1, which leads to the parent, or to
        // null at the top level.
        const int pick = at + 1 < count ? at + 1 : at - 1;
        neighbour = pick >= 0 ? (parent ? parent->child(pick) : topLevelItem(pick)) : parent;
    }
    // Taken out of the tree first, so the views never see a node half destroyed.
    if (TreeNode *parent = node->parent())
        parent->removeChild(node);
    else
        takeTopLevelItem(indexOfTopLevelItem(node));
    delete node;
    // The removal may already have made another node current and run its events; the neighbour is
    // used only if it has not.
    if (!m_selected && !currentItem() && neighbour)
        setCurrentItem(neighbour); // runs currentNodeChanged
    if (!m_selected)
        currentNodeChanged(currentItem());
}

void TreeView::deleteChildren(TreeNode *node)
{
    if (!node)
        return;
    const bool lost = m_selected && m_selected != node && node->isAncestorOf(m_selected);
    if (lost)
        m_selected = nullptr;
    qDeleteAll(node->takeChildren());
    // The selection moves up to node through the usual events; if onChanging refuses, nothing is
    // selected.
    if (lost)
        setSelected(node);
}

void TreeView::clearNodes()
{
    m_selected = nullptr;
    clear();
    currentNodeChanged(nullptr);
}

TreeNode *TreeView::topLevelNode(int index) const
{
    return static_cast<TreeNode *>(topLevelItem(index));
}

int TreeView::nodeCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TreeView *>(this)); *it; ++it)
        ++count;
    return count;
}

void TreeView::setSelected(TreeNode *node)
{
    if (node == m_selected)
        return;
    if (node)
        setCurrentItem(node); // runs currentNodeChanged
    else
        currentNodeChanged(nullptr);
}

void TreeView::currentNodeChanged(QTreeWidgetItem *current)
{
    if (m_guard)
        return;
    auto *node = static_cast<TreeNode *>(current);
    if (node == m_selected)
        return;
    bool allow = true;
    // The old node is still in m_selected here, so the handler can compare both. A handler that
    // throws refuses too, whatever it left in allow.
    if (onChanging && !runHandler(this, [&] { onChanging(*this, node, allow); }))
        allow = false;
    if (!allow) {
        // The widget's current item has already moved, so it is put back; the guard keeps that
        // from asking the handlers again.
        m_guard = true;
        if (m_selected)
            setCurrentItem(m_selected);
        else
            setCurrentItem(nullptr);
        m_guard = false;
        return;
    }
    // Recorded before onChange, so the handler sees the new node in selected().
    m_selected = node;
    viewport()->update();
    if (onChange)
        runHandler(this, [&] { onChange(*this, node); });
}

void TreeView::nodeExpanded(QTreeWidgetItem *item)
{
    if (m_guard)
        return;
    auto *node = static_cast<TreeNode *>(item);
    bool allow = true;
    // The widget signals after it has opened the node, so onExpanding runs with the node already
    // expanded, and a refusal closes it again below. Children the handler adds appear in the open
    // node.
    if (onExpanding && !runHandler(this, [&] { onExpanding(*this, node, allow); }))
        allow = false;
    if (!allow) {
        m_guard = true;
        node->setExpanded(false);
        m_guard = false;
        return;
    }
    if (onExpanded)
        runHandler(this, [&] { onExpanded(*this, node); });
}

void TreeView::nodeCollapsed(QTreeWidgetItem *item)
{
    if (m_guard)
        return;
    auto *node = static_cast<TreeNode *>(item);
    bool allow = true;
    if (onCollapsing && !runHandler(this, [&] { onCollapsing(*this, node, allow); }))
        allow = false;
    if (!allow) {
        m_guard = true;
        node->setExpanded(true);
        m_guard = false;
        return;
    }
    if (onCollapsed)
        runHandler(this, [&] { onCollapsed(*this, node); });
    // A selection that disappears into the closed node moves onto it.
    if (m_selected && m_selected != node && node->isAncestorOf(m_selected))
        setSelected(node);
}

void TreeView::fullCollapse()
{
    // Deepest first, so each node's collapse events see its own children closed.
    std::function<void(TreeNode *)> collapseBelow = [&](TreeNode *node) {
        for (int i = 0; i < node->childCount(); ++i)
            collapseBelow(node->child(i));
        if (node->isExpanded())
            node->setExpanded(false);
    };
    deferLayout();
    for (int i = 0; i < topLevelItemCount(); ++i)
        collapseBelow(topLevelNode(i));
}

void TreeView::fullExpand()
{
    deferLayout();
    // Each node is opened before its children are visited, so levels loaded by onExpanding are
    // opened too.
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelNode(i)->expand(true);
}

TreeNode *TreeView::nodeAt(const QPoint &point) const
{
    // Any point of a node's row counts, also right of its text (beyond the column).
    if (QTreeWidgetItem *item = itemAt(point))
        return static_cast<TreeNode *>(item);
    // The column can end before the viewport does, so a second lookup uses a point 1 pixel inside
    // it at the same height; the header's position follows horizontal scrolling. Below the last
    // row this gives null.
    return static_cast<TreeNode *>(itemAt(QPoint(header()->sectionViewportPosition(0) + 1, point.y())));
}

void TreeView::layoutNode(const TreeNode *node, const QRect &itemRect, QRect *state, QRect *image, QRect *text) const
{
    // State image, then image, then text: the state image starts 33 pixels and the image
    // 17 pixels left of the text, as the classic control draws them.
    int x = itemRect.left() + 1;
    const int top = itemRect.top() + (itemRect.height() - ImageSize) / 2;
    *state = QRect();
    *image = QRect();
    if (m_stateImages && node->stateIndex() >= 0) {
        *state = QRect(x, top, ImageSize, ImageSize);
        x += ImageSize;
    }
    // Space is reserved if either index is set, so the text does not shift when selection switches
    // between the two images.
    if (m_images && (node->imageIndex() >= 0 || node->selectedIndex() >= 0)) {
        *image = QRect(x, top, ImageSize, ImageSize);
        x += ImageSize + 1;
    }
    const int width = fontMetrics().horizontalAdvance(node->text()) + 4;
    *text = QRect(x, itemRect.top(), width, itemRect.height());
}

namespace {

enum class NodePart { State, Image, Text };

QRect nodePartRect(const TreeView &tree, const TreeNode *node, NodePart part)
{
    if (!node)
        return {};
    const QRect item = tree.visualItemRect(node);
    // A node that is not on show, such as one in a closed branch, has an empty rectangle, and so
    // have all its parts.
    if (item.isEmpty())
        return {};
    QRect state, image, text;
    tree.layoutNode(node, item, &state, &image, &text);
    return part == NodePart::State ? state : part == NodePart::Image ? image : text;
}

} // namespace

QRect TreeView::displayRect(const TreeNode *node) const
{
    return nodePartRect(*this, node, NodePart::Text);
}

QRect TreeView::stateImageRect(const TreeNode *node) const
{
    return nodePartRect(*this, node, NodePart::State);
}

QRect TreeView::imageRect(const TreeNode *node) const
{
    return nodePartRect(*this, node, NodePart::Image);
}

TreeView::HitTests TreeView::hitTestAt(const QPoint &point) const
{
    const TreeNode *node = nodeAt(point);
    if (!node)
        return Nowhere;
    const QRect item = visualItemRect(node);
    if (point.x() < item.left()) {
        const bool button = node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
        // The item rectangle starts after the indentation, and the button takes the last step of
        // it. With 19 pixels per step and no scrolling, a node at level 1 starts at 38: x from 19
        // to 37 is the button, below 19 the indent.
        return button && point.x() >= item.left() - indentation() ? OnButton : OnIndent;
    }
    QRect state, image, text;
    layoutNode(node, item, &state, &image, &text);
    if (state.contains(point))
        return OnStateImage;
    if (image.contains(point))
        return OnImage;
    if (text.contains(point))
        return OnLabel;
    return OnRight;
}

void TreeView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so the current node and its events are settled before
    // onMouseDown. The position is in viewport coordinates and can go straight to hitTestAt.
    QTreeWidget::mousePressEvent(event);
    if (onMouseDown)
        runHandler(this, [&] { onMouseDown(*this, event->button(), event->modifiers(), event->position().toPoint()); });
}
