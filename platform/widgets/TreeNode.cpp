/*
 * Lets a node change its images, find its place in the tree and open, close or empty the branch
 * below it. Image changes notify the view; opening and closing set the item's expanded state, from
 * which the tree widget signals its handlers; deleting children is handed to the owning TreeView
 * when there is one.
 */
#include "TreeNode.h"

#include "TreeView.h"

TreeNode::TreeNode(const QString &text) : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    QTreeWidgetItem::setText(0, text);
}

void TreeNode::setImageIndex(int index)
{
    if (m_image == index)
        return;
    m_image = index;
    emitDataChanged();
}

void TreeNode::setSelectedIndex(int index)
{
    if (m_selectedImage == index)
        return;
    m_selectedImage = index;
    emitDataChanged();
}

void TreeNode::setStateIndex(int index)
{
    if (m_state == index)
        return;
    m_state = index;
    emitDataChanged();
}

int TreeNode::level() const
{
    int level = 0;
    for (const QTreeWidgetItem *p = QTreeWidgetItem::parent(); p; p = p->parent())
        ++level;
    return level;
}

int TreeNode::index() const
{
    if (const QTreeWidgetItem *p = QTreeWidgetItem::parent())
        return p->indexOfChild(const_cast<TreeNode *>(this));
    if (QTreeWidget *tree = treeWidget())
        return tree->indexOfTopLevelItem(const_cast<TreeNode *>(this));
    return -1;
}

bool TreeNode::isAncestorOf(const TreeNode *node) const
{
    // The walk starts at node itself, so a node counts as its own ancestor; null gives false.
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (n == this)
            return true;
    return false;
}

void TreeNode::expand(bool recursive)
{
    setExpanded(true);
    // Runs after the node is opened, so children its expand handler adds are included.
    if (recursive)
        for (int i = 0; i < childCount(); ++i)
            child(i)->expand(true);
}

void TreeNode::collapse(bool recursive)
{
    if (recursive)
        for (int i = 0; i < childCount(); ++i)
            child(i)->collapse(true);
    setExpanded(false);
}

void TreeNode::deleteChildren()
{
    // The tree also moves a selection that lies below this node; a node outside a TreeView has
    // none to move.
    if (TreeView *tree = treeView())
        tree->deleteChildren(this);
    else
        qDeleteAll(takeChildren());
}

TreeView *TreeNode::treeView() const
{
    return qobject_cast<TreeView *>(treeWidget());
}

QVariant TreeNode::data(int column, int role) const
{
    // Images are drawn by the tree from the indexes; no icon is stored per node.
    if (role == Qt::DecorationRole)
        return QVariant();
    return QTreeWidgetItem::data(column, role);
}
