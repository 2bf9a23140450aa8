// Codes that mean something to SQL, through every statement a tree editor composes from
// them: stored, reloaded, their level loaded, copied to another unit and deleted, exactly,
// while a bystander row stays as it was. On PostgreSQL the database's own default is
// standard_conforming_strings = off, so a backslash would turn into an escape if the
// program's connections did not switch it on.

#include "TreeEditFixture.h"

#include "codes/OriginEdits.h"

namespace {

class SplicedCodes : public TreeEditTest
{
protected:
    SplicedCodes() : TreeEditTest({QStringLiteral("standard_conforming_strings = off")}) {}

    int rows(int inc, const QString &where)
    {
        Query query;
        query.setConnection(&host.connection());
        query.addSql(QStringLiteral("SELECT COUNT(*) FROM CFB_ORIGIN WHERE Inc = :Inc AND ") + where);
        query.setParam(QStringLiteral("Inc"), inc);
        for (const auto &[name, value] : params)
            query.setParam(name, value);
        query.open();
        return int(query.field(0).asInteger());
    }
    /// The loaded child of \a parent that shows \a code.
    static TreeNode *findChild(const TreeNode *parent, const QString &code)
    {
        for (int i = 0; i < parent->count(); ++i)
            if (parent->child(i)->text().section(QLatin1Char('.'), 0, 0) == code)
                return parent->child(i);
        return nullptr;
    }

    QList<std::pair<QString, QString>> params;
};

TEST_F(SplicedCodes, CodesWithQuotesBackslashesAndWildcardsAreKeptExactly)
{
    // A code has at most 8 characters: the injection that fits stands for the long one,
    // which is tried below.
    const QString cases[] = {
        QStringLiteral("\\"), QStringLiteral("\\'"), QStringLiteral("A'B"), QStringLiteral("%"), QStringLiteral("_"),
        QStringLiteral("';DROP--"),
    };
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    addNode("CFB_ORIGIN", 1, QStringLiteral("B."), QStringLiteral("B"), QStringLiteral("."), QStringLiteral("旁观"), true);
    addNode("CFB_ORIGIN", 1, QStringLiteral("B.1."), QStringLiteral("1"), QStringLiteral("B."), QStringLiteral("旁观下级"), false);
    const auto bystanderIntact = [&] {
        EXPECT_TRUE(host.connection().tableExists(QStringLiteral("CFB_DEPT")));
        EXPECT_EQ(host.db().count(QStringLiteral("CFB_DEPT")), 1);
        EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORIGIN"), QStringLiteral("Inc = 1 AND Id IN ('B.', 'B.1.')")), 2);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM CFB_ORIGIN WHERE Inc = 1 AND Id = 'B.1.'")), QStringLiteral("旁观下级"));
    };

    for (const QString &item : cases) {
        SCOPED_TRACE(item.toStdString());
        host.inc = 1;
        const QString id = item + QLatin1Char('.');
        const QString childId = id + QStringLiteral("1.");
        params = {{QStringLiteral("Id"), id}, {QStringLiteral("Child"), childId}};
        {
            // Store: the code typed into the grid, then a child typed under it.
            auto form = open<TOriginEdit>();
            addRow(form.get(), item, QStringLiteral("代码"));
            ASSERT_EQ(rows(1, QStringLiteral("Id = :Id AND Parent = '.'")), 1);
            TreeNode *node = findChild(form->RootNode, item);
            ASSERT_NE(node, nullptr);
            form->ItemTree->setSelected(node);
            EXPECT_EQ(TTreeItemForm::NodeCode(node), id);
            EXPECT_EQ(form->ItemDataSet->recordCount(), 0); // its own level, empty, not another
            addRow(form.get(), QStringLiteral("1"), QStringLiteral("下级"));
            EXPECT_EQ(rows(1, QStringLiteral("Id = :Child AND Parent = :Id AND Item = '1'")), 1);
        }
        {
            // Reload: a fresh window finds the row and loads its level from the tree.
            auto form = open<TOriginEdit>();
            TreeNode *node = findChild(form->RootNode, item);
            ASSERT_NE(node, nullptr);
            node->expand();
            EXPECT_EQ(childTexts(node), QStringList{QStringLiteral("1. 下级")});
            form->ItemTree->setSelected(node);
            ASSERT_EQ(form->ItemDataSet->recordCount(), 1);
            EXPECT_EQ(form->ItemDataSet->fieldByName(QStringLiteral("Id")).asString(), childId);
        }
        {
            // Copy: unit 2, empty, receives the rows exactly.
            host.inc = 2;
            host.copySourceInc = 1;
            auto form = open<TOriginEdit>();
            form->OpenClick();
            EXPECT_EQ(rows(2, QStringLiteral("Id = :Id AND Parent = '.'")), 1);
            EXPECT_EQ(rows(2, QStringLiteral("Id = :Child AND Parent = :Id")), 1);
            EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORIGIN"), QStringLiteral("Inc = 2")), 4);
            host.db().exec(QStringLiteral("DELETE FROM CFB_ORIGIN WHERE Inc = 2"));
            host.inc = 1;
        }
        {
            // Delete: the child, then the row itself; nothing else goes.
            auto form = open<TOriginEdit>();
            TreeNode *node = findChild(form->RootNode, item);
            ASSERT_NE(node, nullptr);
            node->expand();
            form->ItemTree->setSelected(node);
            goToCode(form.get(), QStringLiteral("1"));
            form->DeleteClick();
            EXPECT_EQ(rows(1, QStringLiteral("Id = :Child")), 0);
            form->ItemTree->setSelected(form->RootNode);
            goToCode(form.get(), item);
            form->DeleteClick();
            EXPECT_EQ(rows(1, QStringLiteral("Id = :Id")), 0);
            for (const auto &message : host.messages) // a question before each delete, no refusal
                EXPECT_FALSE(message.text.contains(QStringLiteral("引用"))) << message.text.toStdString();
            host.messages.clear();
        }
        bystanderIntact();
    }

    // The whole statement typed as a code: the cell takes what fits (8 characters, blanks
    // dropped), which is stored as shown and breaks no statement.
    auto form = open<TOriginEdit>();
    addRow(form.get(), QStringLiteral("';DROP TABLE CFB_DEPT;--"), QStringLiteral("注入"));
    const QString stored = scalar(QStringLiteral("SELECT Item FROM CFB_ORIGIN WHERE Inc = 1 AND Name = '注入'"));
    EXPECT_EQ(stored, QStringLiteral("';DROPT"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Id FROM CFB_ORIGIN WHERE Inc = 1 AND Name = '注入'")), stored + QLatin1Char('.'));
    bystanderIntact();
}

} // namespace
