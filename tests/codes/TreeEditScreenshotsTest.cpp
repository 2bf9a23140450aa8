/*
 * Saves a picture of the budget item editor and of the organisation editor, each filled with
 * sample rows. SetUp reads the target directory from the environment and skips the test when there
 * is none, otherwise it fills the image list. Each test then writes its rows, opens its form and
 * hands it to shoot, which walks down the tree and grabs the window.
 */
#include "ScreenshotImages.h"
#include "TreeEditFixture.h"

#include "codes/BudgetItems.h"
#include "codes/Organises.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

class TreeEditScreenshots : public TreeEditTest
{
protected:
    void SetUp() override
    {
        m_dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
        fillScreenshotImages(m_images, host.services());
    }
    // Shows a form with drawn images, expands the nodes of \a path and selects the last.
    void shoot(TTreeItemEdit *form, const QStringList &path, const QString &file)
    {
        // The image list is a fixture member while the form is a local of the test body, so the
        // list outlives the tree that is given its address.
        form->ItemTree->setImageList(&m_images);
        form->ItemTree->setStateImageList(&m_images);
        form->show();
        // A failed ASSERT leaves only this function, not the calling test, so nothing in a test
        // should rely on shoot having finished.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        TreeNode *node = form->RootNode;
        // The path holds whole Ids, one per level, such as "201." and then "201.01.". A node is
        // expanded before its children are searched, because a level is loaded by its first
        // expansion.
        for (const QString &code : path) {
            node->expand();
            TreeNode *next = nullptr;
            for (int i = 0; i < node->count() && !next; ++i)
                if (TTreeItemForm::NodeCode(node->child(i)) == code)
                    next = node->child(i);
            ASSERT_NE(next, nullptr) << code.toStdString();
            node = next;
        }
        form->ItemTree->setSelected(node);
        node->expand();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QDir(m_dir).filePath(file)));
    }

    QString m_dir;
    ImageList m_images;
};

} // namespace

TEST_F(TreeEditScreenshots, ItemEditor)
{
    const struct { const char *id, *item, *parent, *name; bool isClass; } rows[] = {
        {"201.", "201", ".", "一般公共服务支出", true},
        {"201.01.", "01", "201.", "人大事务", true},
        {"201.01.01.", "01", "201.01.", "行政运行", false},
        {"201.01.02.", "02", "201.01.", "一般行政管理事务", false},
        {"201.01.03.", "03", "201.01.", "机关服务", false},
        {"201.03.", "03", "201.", "政府办公厅(室)及相关机构事务", true},
        {"205.", "205", ".", "教育支出", true},
        {"208.", "208", ".", "社会保障和就业支出", true},
    };
    for (const auto &r : rows) {
        const QString id = QString::fromUtf8(r.id);
        addItem(1, id, QString::fromUtf8(r.item), QString::fromUtf8(r.parent), QString::fromUtf8(r.name), r.isClass);
        // remove() changes the string in place, so it works on a copy and id stays whole for the
        // WHERE clause: "201.01.01." gives the Code "2010101". addItem does not write this column.
        QString code = id;
        host.db().exec(QStringLiteral("UPDATE CFB_BUDITEM SET Code = %1 WHERE Id = %2").arg(sqlQuoted(code.remove(QLatin1Char('.'))), sqlQuoted(id)));
    }
    auto form = open<TBudgetItem>();
    shoot(form.get(), {QStringLiteral("201."), QStringLiteral("201.01.")}, QStringLiteral("budgetitem.png"));
}

TEST_F(TreeEditScreenshots, OrganisationEditor)
{
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款'), (1, 2, '差额拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育'), (1, 2, '卫生')"));
    addNode("CFB_ORIGIN", 1, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("一般预算拨款"), false);
    addNode("CFB_ORIGIN", 1, QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("自有资金"), false);
    addOrganisation(QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("教育系统"), true);
    addOrganisation(QStringLiteral("1.01."), QStringLiteral("01"), QStringLiteral("1."), QStringLiteral("第一中学"), false);
    // The trailing arguments are support mode 2, department 1 and source "2."; rows without them
    // take 1, 1 and "1.". The reference rows for these are inserted first.
    addOrganisation(QStringLiteral("1.02."), QStringLiteral("02"), QStringLiteral("1."), QStringLiteral("实验小学"), false, 2, 1, QStringLiteral("2."));
    addOrganisation(QStringLiteral("1.03."), QStringLiteral("03"), QStringLiteral("1."), QStringLiteral("幼儿园"), true);
    addOrganisation(QStringLiteral("1.03.01."), QStringLiteral("01"), QStringLiteral("1.03."), QStringLiteral("机关幼儿园"), false);
    addOrganisation(QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("卫生系统"), true, 2, 2);
    addOrganisation(QStringLiteral("2.01."), QStringLiteral("01"), QStringLiteral("2."), QStringLiteral("人民医院"), false, 2, 2, QStringLiteral("2."));
    auto form = open<TOrganise>();
    shoot(form.get(), {QStringLiteral("1.")}, QStringLiteral("organise.png"));
}
