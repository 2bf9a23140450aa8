/*
 * Sets up a tree widget as a flat list and manages its rows as top-level items. Rows come in
 * through addItem, which either appends them or, while m_sorted is set, searches for their place
 * with the entries' own comparison. Lookups walk the rows in display order, and the selection is
 * the widget's current item.
 */
#include "ListView.h"

#include "ListItem.h"

#include <QHeaderView>

ListView::ListView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
}

void ListView::addColumn(const QString &caption, int width)
{
    // The old count is the new column's index, so it is read before the count grows.
    const int column = columnCount();
    setColumnCount(column + 1);
    QTreeWidgetItem *head = headerItem();
    head->setText(column, caption);
    if (width < 0) {
        header()->setSectionResizeMode(column, QHeaderView::Stretch);
    } else {
        header()->setSectionResizeMode(column, QHeaderView::Interactive);
        setColumnWidth(column, width);
    }
}

QString ListView::columnCaption(int column) const
{
    return headerItem()->text(column);
}

void ListView::setImageList(ImageList *images)
{
    m_images = images;
    viewport()->update();
}

void ListView::setSortByCaption(bool sorted)
{
    m_sorted = sorted;
    // The halving search in addItem needs entries already in order, so existing ones are sorted as
    // the mode is switched on.
    if (sorted)
        sortNow();
}

void ListView::sortNow()
{
    sortItems(0, Qt::AscendingOrder);
}

ListItem *ListView::addItem(const QString &caption, const QStringList &subItems, int imageIndex)
{
    auto *item = new ListItem(caption);
    item->setSubItems(subItems);
    item->setImageIndex(imageIndex);
    if (m_sorted) {
        // Find the place by halving: the entries are in caption order.
        int lo = 0, hi = count();
        // Equal captions move lo past them, so a duplicate lands after the existing ones. Adding d
        // to a, c, e: mid 1 gives lo 2, mid 2 gives hi 2, and d goes in at 2.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (!(*item < *topLevelItem(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        insertTopLevelItem(lo, item);
    } else {
        addTopLevelItem(item);
    }
    return item;
}

void ListView::deleteItem(ListItem *item)
{
    // The item's destructor takes it out of the list.
    delete item;
}

ListItem *ListView::item(int index) const
{
    return static_cast<ListItem *>(topLevelItem(index));
}

int ListView::indexOf(const ListItem *item) const
{
    return indexOfTopLevelItem(const_cast<ListItem *>(item));
}

ListItem *ListView::findByLink(const TreeNode *node) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->link() == node)
            return item(i);
    return nullptr;
}

ListItem *ListView::findByCaption(const QString &caption) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->caption() == caption)
            return item(i);
    return nullptr;
}

ListItem *ListView::selected() const
{
    return static_cast<ListItem *>(currentItem());
}

void ListView::setSelected(ListItem *item)
{
    setCurrentItem(item);
}
