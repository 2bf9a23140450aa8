#pragma once

#include "tarnwick_widgets_export.h"

#include <QTreeWidgetItem>

class TreeView;

/// A node of a TreeView: a text and three image indexes, nothing else (forms keep what a
/// node stands for in its text). Owned by its parent node or its tree.
class TW_WIDGETS_EXPORT TreeNode : public QTreeWidgetItem
{
public:
    explicit TreeNode(const QString &text = QString());

    QString text() const { return QTreeWidgetItem::text(0); }
    void setText(const QString &text) { QTreeWidgetItem::setText(0, text); }

    /// Index into the tree's image list; -1 for none.
    int imageIndex() const { return m_image; }
    void setImageIndex(int index);
    /// Image drawn while the node is selected; -1 for none.
    int selectedIndex() const { return m_selectedImage; }
    void setSelectedIndex(int index);
    /// Index into the tree's state-image list, drawn left of the image; -1 for none.
    int stateIndex() const { return m_state; }
    void setStateIndex(int index);

    /// 0 for a top-level node.
    int level() const;
    /// The parent node, or nullptr for a top-level node.
    TreeNode *parent() const { return static_cast<TreeNode *>(QTreeWidgetItem::parent()); }
    /// Number of direct children.
    int count() const { return childCount(); }
    TreeNode *child(int index) const { return static_cast<TreeNode *>(QTreeWidgetItem::child(index)); }
    bool hasChildren() const { return childCount() > 0; }
    /// Position among its siblings.
    int index() const;
    /// Whether \a node is this node or lies below it.
    bool isAncestorOf(const TreeNode *node) const;

    bool expanded() const { return isExpanded(); }
    /// Expands the node (and, with \a recursive, every node below it); runs the tree's events.
    void expand(bool recursive = false);
    void collapse(bool recursive = false);
    /// Deletes every child.
    void deleteChildren();

    TreeView *treeView() const;

    QVariant data(int column, int role) const override;

private:
    int m_image = -1;
    int m_selectedImage = -1;
    int m_state = -1;
};
