/*
 * Keeps a row's caption in column 0 and its sub-items in the columns after it, and looks up the
 * row's icon in the owning ListView's image list when the view asks.
 */
#include "ListItem.h"

#include "ImageList.h"
#include "ListView.h"

ListItem::ListItem(const QString &caption) : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    setText(0, caption);
}

QStringList ListItem::subItems() const
{
    QStringList texts;
    // Column 0 is the caption, so columns a, b, c give b, c.
    for (int i = 1; i < columnCount(); ++i)
        texts.append(text(i));
    return texts;
}

void ListItem::setSubItems(const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        setText(i + 1, texts.at(i));
}

void ListItem::setImageIndex(int index)
{
    if (m_image == index)
        return;
    m_image = index;
    emitDataChanged();
}

ListView *ListItem::listView() const
{
    return qobject_cast<ListView *>(treeWidget());
}

QVariant ListItem::data(int column, int role) const
{
    if (role == Qt::DecorationRole) {
        const ListView *view = listView();
        if (column == 0 && view && view->imageList() && m_image >= 0)
            return view->imageList()->icon(m_image);
        return QVariant();
    }
    return QTreeWidgetItem::data(column, role);
}

bool ListItem::operator<(const QTreeWidgetItem &other) const
{
    // Compares code units, so upper case sorts first: "Zebra" comes before "apple".
    return QString::compare(text(0), other.text(0)) < 0;
}
