#pragma once

#include "tarnwick_widgets_export.h"

#include <QTableView>

class DataGrid;

/// The scrolling part of a DataGrid. Keys, clicks and painting go to the grid, which runs
/// the dataset cycle; the view only lays out and paints cells.
class TW_WIDGETS_EXPORT DataGridView : public QTableView
{
    Q_OBJECT
public:
    explicit DataGridView(DataGrid *grid);

    /// Paint events of the cell area that were let through (tests count them).
    int paintCount() const { return m_paints; }
    void closeEditorQuietly(QWidget *editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
    void updateGeometries() override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool event(QEvent *event) override;

private:
    DataGrid *m_grid;
    int m_paints = 0;
    bool m_updatingGeometries = false;
    bool m_geometriesAgain = false; // rows changed height while the view laid itself out
};
