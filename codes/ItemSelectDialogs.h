#pragma once

#include "TreeItemForms.h"

#include <memory>

class ListView;
class QEvent;
class QFrame;
class QPushButton;
class QSplitter;
namespace Ui { class TItemSelectDialog; }

/// A modal dialog in which leaf rows of a code tree are ticked by their check boxes (or
/// with the space bar); the ticked rows are listed beside the tree, sorted by code. The
/// dialog writes nothing: its owner reads the list after an OK.
class TItemSelectDialog : public TTreeItemForm
{
    Q_OBJECT
public:
    explicit TItemSelectDialog(QWidget *owner = nullptr);
    ~TItemSelectDialog() override;

    /// Unticks every ticked node, empties the list and unlocks every locked node, so that
    /// rows fixed for one budget are free again for the next one loaded.
    void ClearSelection();
    /// Ticks the row with \a id, loading and expanding the levels above it; no limit and
    /// no lock apply. An id that is not in the table ticks nothing.
    void SelectById(const QString &id);
    /// Locks (or unlocks) the node of every listed entry: a locked row cannot be ticked or
    /// unticked by the user.
    void LockSelection(bool lock);

    /// Number of listed entries.
    int selectedCount() const;
    /// The Id of entry \a index (list order, ascending by Id).
    QString selectedId(int index) const;
    /// The name of entry \a index.
    QString selectedName(int index) const;
    /// The Ids of all entries, in list order.
    QStringList selectedIds() const;
    /// Whether a node carries the lock image.
    bool isLocked(const TreeNode *node) const;
    /// Whether a node is ticked.
    bool isTicked(const TreeNode *node) const;

    // Components.
    QSplitter *Splitter1 = nullptr;
    QFrame *PanelSelected = nullptr;
    ListView *SelectedList = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;

    /// Host image index of "Lock".
    int LockImage = -1;
    /// Most entries the user may tick; 0 here, set by the concrete dialogs.
    int MaxSelected = 0;

protected:
    void FormCreate(QObject *sender) override;
    /// A press on a leaf's check box ticks or unticks it; a press elsewhere only selects.
    virtual void ItemTreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Ticks or unticks a leaf as the user asked, within the limit and unless it is locked.
    void toggleByUser(TreeNode *node);
    void addEntry(TreeNode *node);
    bool SelectInSubtree(TreeNode *node, const QString &id);
    /// The image a node shows when it is not locked.
    int unlockedImage(const TreeNode *node) const;

    std::unique_ptr<Ui::TItemSelectDialog> ui;
};
