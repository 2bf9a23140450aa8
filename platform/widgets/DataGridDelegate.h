#pragma once

#include "tarnwick_widgets_export.h"

#include <QStyledItemDelegate>

class DataGrid;

/// Draws a DataGrid's cells (through the grid's draw hook) and makes its in-place editors:
/// a line edit, or a drop-down for pick-list columns. Keys typed into an editor go to the
/// grid, which decides when the entry is stored.
class TW_WIDGETS_EXPORT DataGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DataGridDelegate(DataGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    /// Does nothing: the grid stores entries itself (see DataGrid::commitEditor).
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /// A cell whose text is cut shows it whole, with its line breaks, as its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    /// The text of an editor made by this delegate.
    static QString editorText(QWidget *editor);
    /// The picked position of a drop-down editor, or -1.
    static int editorPickIndex(QWidget *editor);
    /// Number of cells drawn (tests use it to see that nothing was repainted).
    int paintedCells() const { return m_painted; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DataGrid *m_grid;
    mutable int m_painted = 0;
};
