/*
 * Drives a shown TreeView through its public calls and simulated mouse clicks, and checks events,
 * selection, geometry and hit tests. The fixture's handlers write each event to a shared log, may
 * refuse a change or an expansion, and load children on demand. Most tests clear that log, act,
 * and compare the recorded sequence, so both the order and the absence of events are checked. The
 * last test swaps in throwing handlers and a scripted dialog service.
 */
#include "platform/data/DataError.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts with an open root holding a and b, root selected and the log empty. b carries
// one child with an empty text, which the expanding handler replaces with two real ones.
class TreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Six images make indexes 0 to 5 valid, and the same list serves both as image list and as
        // state image list.
        for (int i = 0; i < 6; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor(40 * i, 0, 0));
            images.add(QIcon(p));
        }
        tree = std::make_unique<TreeView>();
        tree->setImageList(&images);
        tree->setStateImageList(&images);
        tree->resize(300, 400);
        // The entry is logged before the answer is given, so a refused change still leaves its
        // "changing:" line. The selection has not moved yet at this point, so t.selected() names
        // the node being left.
        tree->onChanging = [this](TreeView &t, TreeNode *n, bool &allow) {
            log << QStringLiteral("changing:%1 from:%2").arg(name(n), name(t.selected()));
            allow = !refuseChange;
        };
        tree->onChange = [this](TreeView &, TreeNode *n) { log << QStringLiteral("change:%1").arg(name(n)); };
        tree->onExpanding = [this](TreeView &, TreeNode *n, bool &allow) {
            log << QStringLiteral("expanding:%1").arg(name(n));
            allow = !refuseExpand;
            // Lazy loading: the placeholder gives way to the real children.
            if (allow && n->count() == 1 && n->child(0)->text().isEmpty()) {
                // Only a single child with an empty text counts as the placeholder. After loading,
                // b has two named children, so a later expansion skips this branch and adds
                // nothing twice.
                n->deleteChildren();
                tree->addChild(n, QStringLiteral("02. 乙"));
                // Added second but placed first, because Sorted puts "01." ahead of "02.".
                tree->addChild(n, QStringLiteral("01. 甲"), TreeView::AddMode::Sorted);
            }
        };
        tree->onExpanded = [this](TreeView &, TreeNode *n) { log << QStringLiteral("expanded:%1").arg(name(n)); };
        tree->onCollapsed = [this](TreeView &, TreeNode *n) { log << QStringLiteral("collapsed:%1").arg(name(n)); };
        root = tree->addChild(nullptr, QStringLiteral("根"));
        a = tree->addChild(root, QStringLiteral("1. A"));
        b = tree->addChild(root, QStringLiteral("2. B"));
        tree->addChild(b, QString()); // placeholder
        tree->show();
        // Clicks and geometry checks need a window that is really on screen; if it is never
        // exposed, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        root->setExpanded(true);
        tree->setSelected(root);
        // Drops the events caused by the setup itself, so a test sees only its own.
        log.clear();
    }

    static QString name(const TreeNode *n) { return n ? n->text() : QStringLiteral("-"); }

    // Declared before tree and therefore destroyed after it, since tree is given a pointer to this
    // list.
    ImageList images;
    std::unique_ptr<TreeView> tree;
    TreeNode *root = nullptr;
    TreeNode *a = nullptr;
    TreeNode *b = nullptr;
    QStringList log;
    // The handlers read both flags at every event, so a test can switch between refusing and
    // allowing midway.
    bool refuseChange = false;
    bool refuseExpand = false;
};

} // namespace

TEST_F(TreeFixture, SelectionRunsChangingThenChangeAndMayBeRefused)
{
    tree->setSelected(a);
    EXPECT_EQ(log, (QStringList{"changing:1. A from:根", "change:1. A"}));
    EXPECT_EQ(tree->selected(), a);
    log.clear();
    refuseChange = true;
    tree->setSelected(b);
    EXPECT_EQ(log, QStringList{"changing:2. B from:1. A"});
    EXPECT_EQ(tree->selected(), a);
    // The refusal has to hold for the widget's own current item too, not only for selected().
    EXPECT_EQ(tree->currentItem(), a);
    // A click is refused the same way.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->displayRect(b).center());
    EXPECT_EQ(tree->selected(), a);
    refuseChange = false;
    log.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->displayRect(b).center());
    EXPECT_EQ(tree->selected(), b);
    EXPECT_EQ(log, (QStringList{"changing:2. B from:1. A", "change:2. B"}));
}

TEST_F(TreeFixture, ExpandingLoadsLazilyAndMayBeRefused)
{
    refuseExpand = true;
    b->expand();
    EXPECT_EQ(log, QStringList{"expanding:2. B"});
    EXPECT_FALSE(b->expanded());
    // The handler loads only when it allows the expansion, so the placeholder is still there for
    // the next attempt.
    EXPECT_EQ(b->count(), 1);

    refuseExpand = false;
    log.clear();
    b->expand();
    EXPECT_EQ(log, (QStringList{"expanding:2. B", "expanded:2. B"}));
    EXPECT_TRUE(b->expanded());
    ASSERT_EQ(b->count(), 2);
    EXPECT_EQ(b->child(0)->text(), QStringLiteral("01. 甲")); // sorted position
    // Levels count from 0 at the root: root is 0, b is 1, its children are 2.
    EXPECT_EQ(b->child(1)->level(), 2);
    EXPECT_EQ(b->child(1)->parent(), b);
    // root, a, b and the two loaded children; the placeholder no longer counts.
    EXPECT_EQ(tree->nodeCount(), 5);

    log.clear();
    b->collapse();
    EXPECT_EQ(log, QStringList{"collapsed:2. B"});
    // Expanding again loads nothing more.
    b->expand();
    EXPECT_EQ(b->count(), 2);
}

TEST_F(TreeFixture, FullCollapseRunsTheCollapseEventOfEveryOpenNode)
{
    b->expand();
    b->child(0)->setText(QStringLiteral("01. 甲"));
    // Gives the node something to open. The text is not empty, so the expanding handler leaves
    // this child in place.
    tree->addChild(b->child(0), QStringLiteral("x"));
    b->child(0)->expand();
    tree->setSelected(b->child(0)->child(0));
    log.clear();
    tree->fullCollapse();
    // Nodes close from the deepest upwards. Each one reports its collapse first and then takes
    // over the selection from the node just hidden beneath it, so the selection climbs from x to
    // the root one step at a time.
    EXPECT_EQ(log, (QStringList{"collapsed:01. 甲", "changing:01. 甲 from:x", "change:01. 甲",
                                "collapsed:2. B", "changing:2. B from:01. 甲", "change:2. B",
                                "collapsed:根", "changing:根 from:2. B", "change:根"}));
    EXPECT_FALSE(root->expanded());
    EXPECT_EQ(tree->selected(), root); // the selection moved onto the closed node
}

TEST_F(TreeFixture, ADeferredLayoutStillPlacesAndSizesWhatTheExpansionsOpened)
{
    // Taken while the long text is not yet in the tree, as the baseline for the growth checked
    // below.
    const int width = tree->header()->sectionSize(0);
    TreeNode *wide = tree->addChild(a, QStringLiteral("1.1 一个很长很长很长很长很长很长的名称"));
    tree->deferLayout();
    a->expand();
    b->expand(); // loads its level while the layout waits
    // Deferring holds back the layout only: the events have already run, and b has its children.
    EXPECT_EQ(log, (QStringList{"expanding:1. A", "expanded:1. A", "expanding:2. B", "expanded:2. B"}));
    // The first geometry question lays the tree out, children under their parents.
    EXPECT_EQ(tree->visualItemRect(wide).top(), tree->visualItemRect(a).bottom() + 1);
    EXPECT_EQ(tree->visualItemRect(b->child(0)).top(), tree->visualItemRect(b).bottom() + 1);
    EXPECT_GT(tree->header()->sectionSize(0), width); // the column fits the wide text again
    EXPECT_GE(tree->header()->sectionSize(0), tree->displayRect(wide).right());

    tree->deferLayout();
    // Collapsing under a deferred layout must take effect as well: the child's row becomes empty,
    // while b stays directly below the wide row.
    b->collapse();
    EXPECT_TRUE(tree->visualItemRect(b->child(0)).isEmpty());
    EXPECT_EQ(tree->visualItemRect(b).top(), tree->visualItemRect(wide).bottom() + 1);
}

TEST_F(TreeFixture, StateImageLiesLeftOfTheImageAndHitTestsTellThemApart)
{
    a->setImageIndex(1);
    a->setSelectedIndex(1);
    a->setStateIndex(4);
    b->setImageIndex(2);
    QApplication::processEvents();
    const QRect label = tree->displayRect(a);
    const QRect state = tree->stateImageRect(a);
    const QRect image = tree->imageRect(a);
    ASSERT_FALSE(label.isEmpty());
    // Both offsets are measured from the label. With a label starting at x = 100, the state image
    // starts at 67 and the image at 83, and the loop below probes 68 to 82.
    EXPECT_EQ(state.left(), label.left() - 33);
    EXPECT_EQ(image.left(), label.left() - 17);
    EXPECT_LT(state.right(), image.left());
    const int y = label.center().y();
    // The classic test: strictly between left - 33 and left - 17 is the state image.
    for (int x = label.left() - 32; x < label.left() - 17; ++x)
        EXPECT_EQ(tree->hitTestAt(QPoint(x, y)), TreeView::OnStateImage) << x;
    EXPECT_EQ(tree->hitTestAt(image.center()), TreeView::OnImage);
    EXPECT_EQ(tree->hitTestAt(label.center()), TreeView::OnLabel);
    EXPECT_EQ(tree->hitTestAt(QPoint(label.right() + 20, y)), TreeView::OnRight);
    EXPECT_EQ(tree->hitTestAt(QPoint(1, y)), TreeView::OnIndent);
    // Without a state image the image sits where the text would otherwise begin.
    const QRect bLabel = tree->displayRect(b);
    EXPECT_TRUE(tree->stateImageRect(b).isEmpty());
    EXPECT_EQ(tree->imageRect(b).left(), bLabel.left() - 17);
    // On a, 25 pixels left of the label falls on the state image; b has none, so the same offset
    // must give a different answer.
    EXPECT_NE(tree->hitTestAt(QPoint(bLabel.left() - 25, bLabel.center().y())), TreeView::OnStateImage);
    EXPECT_EQ(tree->hitTestAt(QPoint(tree->visualItemRect(b).left() - 5, bLabel.center().y())), TreeView::OnButton);
}

TEST_F(TreeFixture, MouseDownComesAfterTheSelectionFollowedThePress)
{
    a->setImageIndex(1);
    a->setStateIndex(5);
    TreeNode *seenSelected = nullptr;
    TreeView::HitTests seenHit;
    tree->onMouseDown = [&](TreeView &t, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &p) {
        EXPECT_EQ(button, Qt::LeftButton);
        seenSelected = t.selected();
        seenHit = t.hitTestAt(p);
    };
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->stateImageRect(a).center());
    // root was selected before the click, so seeing a here shows that the selection had moved
    // before the handler ran.
    EXPECT_EQ(seenSelected, a);
    EXPECT_EQ(seenHit, TreeView::OnStateImage);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->displayRect(a).center());
    // Pressing a node that is already selected still reaches the handler, which now sees the label
    // instead of the state image.
    EXPECT_EQ(seenHit, TreeView::OnLabel);
}

TEST_F(TreeFixture, DeletingTheSelectedNodeSelectsAnother)
{
    tree->setSelected(a);
    log.clear();
    // From here on a is only compared as an address; it must not be dereferenced once its node is
    // deleted.
    tree->deleteNode(a);
    EXPECT_NE(tree->selected(), nullptr);
    EXPECT_NE(tree->selected(), a);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("change:")));
    EXPECT_EQ(root->count(), 1);
    tree->clearNodes();
    EXPECT_EQ(tree->selected(), nullptr);
    EXPECT_EQ(tree->nodeCount(), 0);
}

TEST_F(TreeFixture, DeletingTheParentOfTheSelectedNodeSelectsAnother)
{
    TreeNode *leaf = tree->addChild(a, QStringLiteral("1.1 叶"));
    a->setExpanded(true);
    tree->setSelected(leaf);
    log.clear();
    tree->deleteNode(a);
    ASSERT_NE(tree->selected(), nullptr);
    EXPECT_EQ(tree->selected(), tree->currentItem());
    ASSERT_FALSE(log.isEmpty());
    // The "-" stands for a null selection: leaf goes together with its parent, so no old node is
    // left to name when onChanging runs. Which node comes next is left open, hence the name is
    // read from the tree.
    EXPECT_EQ(log.first(), QStringLiteral("changing:%1 from:-").arg(name(tree->selected())));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("change:")));
}

TEST_F(TreeFixture, SortedAddingKeepsSiblingsInOrder)
{
    TreeNode *top = tree->addChild(nullptr, QStringLiteral("top"));
    for (const QString &t : {QStringLiteral("3. c"), QStringLiteral("1. a"), QStringLiteral("4. d"), QStringLiteral("2. b")})
        tree->addChild(top, t, TreeView::AddMode::Sorted);
    tree->addChild(top, QStringLiteral("0. first"), TreeView::AddMode::First);
    QStringList texts;
    for (int i = 0; i < top->count(); ++i)
        texts << top->child(i)->text();
    EXPECT_EQ(texts, (QStringList{"0. first", "1. a", "2. b", "3. c", "4. d"}));
    // index() gives the present position: "3. c" was added first, but three siblings now stand
    // before it.
    EXPECT_EQ(top->child(3)->index(), 3);
    EXPECT_EQ(tree->topLevelNode(1), top);
}

TEST_F(TreeFixture, AThrowingHandlerRefusesAndIsShownThroughTheDialogService)
{
    // Stands in for the real dialogs: it records each message and answers at once, so no box waits
    // for a user.
    struct Script : DialogService
    {
        QStringList shown;
        QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons,
                                            QMessageBox::Icon) override
        {
            shown << text;
            return QMessageBox::Ok;
        }
        int runModal(QDialog *) override { return 0; }
    } script;
    // Only a pointer to this local object is handed over, so the service is reset to null before
    // the test ends.
    DialogService::install(&script);
    tree->onExpanding = [](TreeView &, TreeNode *, bool &) { throw DataError(QStringLiteral("无法读取")); };
    b->expand();
    EXPECT_FALSE(b->expanded());
    // SilentAbort refuses like any other exception but shows nothing, which is why the list of
    // messages below holds only the DataError text.
    tree->onChanging = [](TreeView &, TreeNode *, bool &) { throw SilentAbort(); };
    tree->setSelected(a);
    EXPECT_EQ(tree->selected(), root);
    DialogService::install(nullptr);
    EXPECT_EQ(script.shown, QStringList{QStringLiteral("无法读取")});
}
