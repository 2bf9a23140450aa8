#pragma once

#include "tarnwick_widgets_export.h"

#include <QStringList>
#include <QTreeWidgetItem>

class ListView;
class TreeNode;

/// One entry of a report-style ListView: a caption (first column), sub-items (the other
/// columns), an image and a link to a tree node. Entries compare by caption.
class TW_WIDGETS_EXPORT ListItem : public QTreeWidgetItem
{
public:
    explicit ListItem(const QString &caption = QString());

    QString caption() const { return text(0); }
    void setCaption(const QString &caption) { setText(0, caption); }
    /// The text of sub-item \a index (0 is the second column).
    QString subItem(int index) const { return text(index + 1); }
    void setSubItem(int index, const QString &text) { setText(index + 1, text); }
    QStringList subItems() const;
    void setSubItems(const QStringList &texts);

    /// Index into the list's image list; -1 for none.
    int imageIndex() const { return m_image; }
    void setImageIndex(int index);

    /// The tree node the entry stands for (not owned), or nullptr.
    TreeNode *link() const { return m_link; }
    void setLink(TreeNode *node) { m_link = node; }

    ListView *listView() const;

    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    int m_image = -1;
    TreeNode *m_link = nullptr;
};
