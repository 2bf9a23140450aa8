#pragma once

#include "TreeItemForms.h"

#include "platform/data/DataSet.h"

#include <QStringList>

#include <memory>

class DataGrid;
class DataGridColumn;
class QFrame;
class QLabel;
class QSplitter;
class QVariant;
class QWidget;
namespace Ui { class TTreeItemEdit; }

/// The editor of one hierarchical code table: the tree on the left, the children of the
/// selected node in a grid on the right. New rows get their Id and Parent from the selected
/// node and the typed code; rows that budget data uses or that have children are never
/// deleted; an empty table can be copied from another unit. Concrete editors set CodeTable,
/// replace the grid's columns and override the four hooks.
class TTreeItemEdit : public TTreeItemForm
{
    Q_OBJECT
public:
    explicit TTreeItemEdit(QWidget *owner = nullptr);
    ~TTreeItemEdit() override;

    /// Copies the whole table from another unit into the empty table, then loads the tree.
    void OpenClick() override;
    /// Posts a pending edit; a refused row has already been discarded.
    void SaveClick() override;
    void AppendClick() override;
    void InsertClick() override;
    void CancelClick() override;
    /// Deletes the current row when its node is loaded and has no children, after asking.
    void DeleteClick() override;
    /// Stores a pending edit, then re-reads the tree and the grid from the database, keeping
    /// the expanded levels, the selected node and the current row where they still exist.
    void RefreshClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    // Components.
    QSplitter *Splitter = nullptr;
    QFrame *PanelEditer = nullptr;
    QFrame *PanelTitle = nullptr;
    QLabel *SelectedLabel = nullptr;
    DataGrid *ItemGrid = nullptr;
    Query *ItemDataSet = nullptr;

    /// The node standing for the whole table (code ".").
    TreeNode *RootNode = nullptr;
    /// Ids that budget data uses; filled once at creation.
    QStringList UsedIds;
    /// The grid's IsClass column, or nullptr.
    DataGridColumn *IsClassColumn = nullptr;
    /// Whether the operator holds the right "Delete".
    bool DeleteRight = false;

protected:
    /// Adds the Ids that must not be deleted because budget data uses them.
    virtual void LoadUsedIds(QStringList &list);
    /// Sets the table's own defaults on a freshly inserted row.
    virtual void InitNewItem(DataSet &dataSet);
    /// Completes a new row's own columns just before it is first stored.
    virtual void FinishNewItem(DataSet &dataSet);
    /// A further veto on deleting the current row.
    virtual bool CanDeleteItem(DataSet &dataSet);
    /// Why the rows of unit \a sourceInc cannot be copied into this unit ("" when they can):
    /// a reason known before the copy beats the database's refusal of its first row.
    virtual QString copyRefusal(int sourceInc);
    /// Adds to \a list the values of \a column found in \a table for the current unit,
    /// each once: what LoadUsedIds of an editor reads. \a column refers to CodeTable's Id.
    void addUsedIds(QStringList &list, const QString &column, const QString &table);

    void FormCreate(QObject *sender) override;
    virtual void FormDestroy(QObject *sender);
    void ItemTreeChange(TreeNode *node) override;
    /// Stores the pending row first; a row kept for correction keeps the selection too.
    void ItemTreeChanging(TreeNode *node, bool &allowChange) override;

    void ItemDataSetAfterOpen(DataSet &dataSet);
    void ItemDataSetAfterInsert(DataSet &dataSet);
    void ItemDataSetAfterEdit(DataSet &dataSet);
    void ItemDataSetBeforePost(DataSet &dataSet);
    void ItemDataSetAfterPost(DataSet &dataSet);
    void ItemDataSetAfterCancel(DataSet &dataSet);
    void ItemDataSetAfterScroll(DataSet &dataSet);
    void ItemDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action);
    void ItemGridColumns0UpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &useText,
                                    bool &handled);

    /// The grid's Item column.
    DataGridColumn *itemColumn() const;
    /// Adds a grid column with the settings every column of these editors shares.
    DataGridColumn *addGridColumn(const QString &fieldName, const QString &title, int width);
    /// Replaces the grid's columns with the Item column and its cleaning handler.
    DataGridColumn *addItemColumn(int width);
    /// The loaded child of \a parent whose code is \a code, or nullptr (placeholders never match).
    static TreeNode *findChildNode(const TreeNode *parent, const QString &code);
    /// The node whose children the grid shows.
    TreeNode *levelNode() const;

private:
    void loadLevelOf(TreeNode *node);
    /// The row as the operator knows it, for messages.
    QString rowNameOf(DataSet &dataSet) const;
    /// Reports a refusal of the row's values before they are written, keeping the row.
    [[noreturn]] void refuseRow(DataSet &dataSet, const DataError &error);
    /// Refuses a new row whose derived Id or Code would not fit its column.
    void checkDepth(DataSet &dataSet);
    /// Re-reads the current row and its node after another operator changed or deleted it.
    void reloadRow(DataSet &dataSet);
    /// Re-reads the selected node's level, in the tree and in the grid.
    void reloadLevel();
    /// Whether a row of this unit's table has \a value in \a column.
    bool rowExists(const QString &column, const QString &value);
    /// The loaded node whose code (NodeCode) is \a code, expanding levels on the way; the
    /// deepest existing ancestor when the row is gone.
    TreeNode *openNode(const QString &code);
    void printGrid(bool preview);

    std::unique_ptr<Ui::TTreeItemEdit> ui;
    bool m_postingNew = false; // the row being posted is stored for the first time
    bool m_rootRead = true;    // the top level of the tree was read
    bool m_levelRead = true;   // the grid's level was read
    /// Whether the table was read and holds no row (Open may copy into it).
    bool tableEmpty() const;
};
