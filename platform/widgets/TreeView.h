#pragma once

#include "tarnwick_widgets_export.h"

#include <QTreeWidget>

#include <functional>

class ImageList;
class TreeNode;

/// A tree of TreeNodes with the events of a classic tree view: changing (may refuse),
/// change, expanding (may refuse; where levels are loaded lazily), expanded, collapsing,
/// collapsed, and mouse down. Each node shows, from left to right, its state image, its
/// image and its text, so that a hit test tells a press on the state image from one on the
/// label. Points are in the coordinates of the tree's viewport. A handler that throws a
/// DataError has it shown through the dialog service (a refusal for changing and expanding).
class TW_WIDGETS_EXPORT TreeView : public QTreeWidget
{
    Q_OBJECT
public:
    /// What lies under a point.
    enum HitTest {
        Nowhere = 0,
        OnIndent = 1,     ///< left of the node, in its indentation
        OnButton = 2,     ///< on the expand button
        OnStateImage = 4,
        OnImage = 8,
        OnLabel = 16,
        OnRight = 32,     ///< right of the label
    };
    Q_DECLARE_FLAGS(HitTests, HitTest)
    /// Where addChild puts the new node among its siblings.
    enum class AddMode { Last, First, Sorted };

    using NodeHandler = std::function<void(TreeView &, TreeNode *node)>;
    using AllowHandler = std::function<void(TreeView &, TreeNode *node, bool &allow)>;
    using MouseHandler = std::function<void(TreeView &, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &)>;

    explicit TreeView(QWidget *parent = nullptr);
    ~TreeView() override;

    /// Before the selection moves to \a node; setting \a allow false keeps the old one.
    AllowHandler onChanging;
    /// After the selection moved (\a node may be nullptr when the tree became empty).
    NodeHandler onChange;
    /// Before a node opens; setting \a allow false keeps it closed.
    AllowHandler onExpanding;
    NodeHandler onExpanded;
    /// Before a node closes; setting \a allow false keeps it open.
    AllowHandler onCollapsing;
    NodeHandler onCollapsed;
    /// A mouse button went down, after the selection followed the press.
    MouseHandler onMouseDown;

    /// Images of the nodes (not owned).
    void setImageList(ImageList *images);
    ImageList *imageList() const { return m_images; }
    /// State images of the nodes (not owned); may be the same list.
    void setStateImageList(ImageList *images);
    ImageList *stateImageList() const { return m_stateImages; }

    /// Adds a node under \a parent (at the top level for nullptr).
    TreeNode *addChild(TreeNode *parent, const QString &text, AddMode mode = AddMode::Last);
    /// Deletes a node and everything below it.
    void deleteNode(TreeNode *node);
    /// Deletes the children of \a node.
    void deleteChildren(TreeNode *node);
    /// Deletes every node.
    void clearNodes();

    int topLevelCount() const { return topLevelItemCount(); }
    TreeNode *topLevelNode(int index) const;
    /// Number of nodes in the whole tree.
    int nodeCount() const;

    /// The selected node, or nullptr.
    TreeNode *selected() const { return m_selected; }
    /// Selects a node (the changing and change events run; changing may refuse).
    void setSelected(TreeNode *node);

    /// Collapses every node, running the collapse events of each.
    void fullCollapse();
    void fullExpand();
    /// The expansions and collapses that follow only record their state (their events still
    /// run); the view lays itself out once, when the event loop or a geometry question comes.
    /// Without it each one lays out and sizes the whole visible tree again.
    void deferLayout() { scheduleDelayedItemsLayout(); }

    TreeNode *nodeAt(const QPoint &point) const;
    HitTests hitTestAt(const QPoint &point) const;
    /// The rectangle of a node's text; empty when the node is not shown.
    QRect displayRect(const TreeNode *node) const;
    QRect stateImageRect(const TreeNode *node) const;
    QRect imageRect(const TreeNode *node) const;

    /// Size of the images drawn (16 by 16).
    static constexpr int ImageSize = 16;

    /// Splits an item rectangle into the parts a node is drawn in.
    void layoutNode(const TreeNode *node, const QRect &itemRect, QRect *state, QRect *image, QRect *text) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void currentNodeChanged(QTreeWidgetItem *current);
    void nodeExpanded(QTreeWidgetItem *item);
    void nodeCollapsed(QTreeWidgetItem *item);
    void forgetSelected(TreeNode *node);

    ImageList *m_images = nullptr;
    ImageList *m_stateImages = nullptr;
    TreeNode *m_selected = nullptr;
    bool m_guard = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TreeView::HitTests)
