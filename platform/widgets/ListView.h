#pragma once

#include "tarnwick_widgets_export.h"

#include <QTreeWidget>

class ImageList;
class ListItem;
class TreeNode;

/// A read-only, report-style list: columns with captions and widths, whole-row selection,
/// entries with an image, a caption and sub-items, optionally kept sorted by caption.
class TW_WIDGETS_EXPORT ListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);

    /// Appends a column; a negative width makes it fill the rest of the list.
    void addColumn(const QString &caption, int width = 100);
    int columnCountShown() const { return columnCount(); }
    QString columnCaption(int column) const;
    int columnWidthOf(int column) const { return columnWidth(column); }

    /// Images of the entries (not owned).
    void setImageList(ImageList *images);
    ImageList *imageList() const { return m_images; }

    /// Keeps the entries sorted by caption, ascending, re-sorting after every addition.
    void setSortByCaption(bool sorted);
    bool sortByCaption() const { return m_sorted; }
    /// Sorts once by caption, ascending.
    void sortNow();

    /// Adds an entry (in sorted position when sorting by caption).
    ListItem *addItem(const QString &caption, const QStringList &subItems = QStringList(), int imageIndex = -1);
    void deleteItem(ListItem *item);
    void clearItems() { clear(); }
    int count() const { return topLevelItemCount(); }
    ListItem *item(int index) const;
    int indexOf(const ListItem *item) const;
    /// The first entry linked to \a node, or nullptr.
    ListItem *findByLink(const TreeNode *node) const;
    /// The first entry with the caption, or nullptr.
    ListItem *findByCaption(const QString &caption) const;

    ListItem *selected() const;
    void setSelected(ListItem *item);

private:
    ImageList *m_images = nullptr;
    bool m_sorted = false;
};
