#pragma once

#include "tarnwick_widgets_export.h"

#include <QTableView>

class DataGrid;

/// The frozen part of a DataGrid: a view over the same model and selection laid over the
/// left of the scrolling view, showing only the frozen columns, scrolled vertically with it.
class TW_WIDGETS_EXPORT DataGridFrozenView : public QTableView
{
    Q_OBJECT
public:
    explicit DataGridFrozenView(DataGrid *grid, QWidget *parent);

    void closeEditorQuietly(QWidget *editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
    void updateGeometries() override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    DataGrid *m_grid;
};
