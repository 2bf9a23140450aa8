#pragma once

#include "module/UserForms.h"

#include <QStringList>

#include <memory>

class Query;
class TreeNode;
class TreeView;
namespace Ui { class TTreeItemForm; }

/// The base of every form that shows a hierarchical code table as a tree, loaded one level
/// per expansion. A node carries no data: its text is "Item. Name" and its code is rebuilt
/// from the texts of its ancestors (NodeCode).
class TTreeItemForm : public TUserForm
{
    Q_OBJECT
public:
    explicit TTreeItemForm(QWidget *owner = nullptr);
    ~TTreeItemForm() override;

    /// Loads the rows whose Parent is NodeCode(parent) as children of \a parent (top-level
    /// nodes for nullptr): one statement per level, with each row's child count.
    /// Returns false when the level could not be read (the host has said why).
    bool LoadChildren(TreeNode *parent);
    /// The statement of one tree level: the rows of \a table under \a parentCode, with an
    /// rCount that is not 0 for a row with children. Shared by every tree of the module.
    static QStringList LevelStatement(const QString &table, int inc, const QString &parentCode);
    /// The Id of the row a node shows, from its own and its ancestors' texts; "." for none.
    static QString NodeCode(const TreeNode *node);
    /// The node of \a code below \a under (the top level when null), loading each level on
    /// the way down the branch whose code begins it; nullptr when there is none.
    static TreeNode *FindNode(TreeView *tree, TreeNode *under, const QString &code);
    /// The node of \a code below the tree's root ("." the root itself), as FindNode finds it;
    /// nullptr when there is none (or no root).
    TreeNode *ScopeNode(const QString &code);
    /// Adds the unit as the tree's root, with the first level of the table below it
    /// (expanded where there is one), and selects it.
    TreeNode *AddUnitRoot();
    /// The name a node shows: its text after the first ".", trimmed (the whole text without one).
    static QString NodeName(const TreeNode *node);
    /// Deletes a node and its subtree, forgetting it as the marked node.
    void DeleteNode(TreeNode *node);

    // Components.
    TreeView *ItemTree = nullptr;
    Query *ADOQuery = nullptr;

    QString CodeTable;
    TreeNode *MarkedNode = nullptr;
    int StateImage = -1;
    int FolderImage = -1;
    int ItemImage = -1;
    int SelectedImage = -1;
    bool CheckMode = false;

protected:
    virtual void FormCreate(QObject *sender);
    virtual void ItemTreeChanging(TreeNode *node, bool &allowChange);
    virtual void ItemTreeChange(TreeNode *node);
    virtual void ItemTreeExpanding(TreeNode *node, bool &allowExpansion);
    virtual void ItemTreeExpanded(TreeNode *node);
    virtual void ItemTreeCollapsed(TreeNode *node);

    /// Whether a node still has only the placeholder of an unloaded level.
    static bool hasPlaceholder(const TreeNode *node);

private:
    std::unique_ptr<Ui::TTreeItemForm> ui;
};
