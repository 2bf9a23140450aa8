/*
 * Exercises ListView with real items. One test fills a list sorted by caption and checks order,
 * lookups, selection and deletion; the other shows that a list without that mode keeps insertion
 * order until sortNow() is called.
 */
#include "platform/widgets/ListItem.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TreeNode.h"

#include <gtest/gtest.h>

TEST(ListView, KeepsEntriesSortedByCaption)
{
    ListView list;
    list.addColumn(QStringLiteral("编码"), 80);
    list.addColumn(QStringLiteral("名称"), -1);
    list.setSortByCaption(true);
    TreeNode node(QStringLiteral("2.01. x"));
    for (const QString &c : {QStringLiteral("2.01."), QStringLiteral("10."), QStringLiteral("1."), QStringLiteral("2.")})
        list.addItem(c, {QStringLiteral("名") + c});
    // Looked up by caption because sorting decides the position: this entry was added first but
    // ends at index 3.
    list.item(list.indexOf(list.findByCaption(QStringLiteral("2.01."))))->setLink(&node);
    QStringList captions;
    for (int i = 0; i < list.count(); ++i)
        captions << list.item(i)->caption();
    // Captions compare as text, not as numbers: "10." precedes "2." because '1' sorts below '2'.
    EXPECT_EQ(captions, (QStringList{"1.", "10.", "2.", "2.01."}));
    EXPECT_EQ(list.item(3)->subItem(0), QStringLiteral("名2.01."));
    EXPECT_EQ(list.findByLink(&node), list.item(3));
    EXPECT_EQ(list.columnCaption(1), QStringLiteral("名称"));
    EXPECT_EQ(list.columnWidthOf(0), 80);

    list.setSelected(list.item(1));
    EXPECT_EQ(list.selected()->caption(), QStringLiteral("10."));
    // Removing "1." shifts the rest down, so "10." moves from index 1 to 0.
    list.deleteItem(list.item(0));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->caption(), QStringLiteral("10."));
}

TEST(ListView, UnsortedListKeepsInsertionOrderUntilSorted)
{
    ListView list;
    list.addColumn(QStringLiteral("编码"), 80);
    list.addItem(QStringLiteral("b"));
    list.addItem(QStringLiteral("a"));
    EXPECT_EQ(list.item(0)->caption(), QStringLiteral("b"));
    list.sortNow();
    EXPECT_EQ(list.item(0)->caption(), QStringLiteral("a"));
}
