/*
 * Tests of the dialog TOrganiseOpen, where the user picks a budget year, a node of the
 * organisation tree and the kinds of amount to open. The fixture fills two units in the test
 * host's database, and each test adds what it needs, opens a picker and compares its widgets with
 * what its accessors report. Rows and host settings go in before open(), because the year list and
 * the tree are checked straight after it. The modal test plays the user through the host's onModal
 * hook.
 */
#include "codes/OrganiseOpens.h"
#include "tests/codes/ScreenshotImages.h"
#include "tests/support/TestHost.h"

#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Unit 1 has the group 1. with 1.01. below it and the plain organisation 2.; unit 2 has an
// organisation with the code 1. as well. The shared code and the name 别的单位 make it show if the
// picker mixes the units: unit 1's root must have exactly two children.
class OrganiseOpens : public ::testing::Test
{
protected:
    TestHost host;
    const int thisYear = QDate::currentDate().year();

    void SetUp() override
    {
        for (int inc : {1, 2}) {
            exec("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, 1, '全额拨款')", inc);
            exec("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, 1, '行政')", inc);
            exec("INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (%1, '1.', '1', '.', '财政拨款')", inc);
            exec("INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (%1, '1.', '1', '.', '基本支出')", inc);
            exec("INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (%1, '1.', '1', '.', '工资', 0)", inc);
        }
        addOrganise(1, QStringLiteral("1."), QStringLiteral("教育局"), true);
        addOrganise(1, QStringLiteral("1.01."), QStringLiteral("第一中学"), false);
        addOrganise(1, QStringLiteral("2."), QStringLiteral("财政局"), false);
        addOrganise(2, QStringLiteral("1."), QStringLiteral("别的单位"), false);
    }
    void exec(const char *statement, int inc) { host.db().exec(QString::fromUtf8(statement).arg(inc)); }
    void addOrganise(int inc, const QString &id, const QString &name, bool isClass)
    {
        // Splits a code of at most two levels whose first level is one character: 1.01. gives
        // parent 1. and item 01, while 2. gives parent . and item 2.
        const QString parent = id.size() > 2 ? id.left(2) : QStringLiteral(".");
        const QString item = id.size() > 2 ? id.mid(2).chopped(1) : id.chopped(1);
        host.db().exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, IsClass, Fend_Id, Dept_Id, Ori_Id)"
                                      " VALUES (%1, '%2', '%3', '%4', '%5', %6, 1, 1, '1.')")
                           .arg(inc).arg(id, item, name, parent).arg(isClass ? 1 : 0));
    }
    // Organisation, project and item are fixed at 1., codes that SetUp() adds for both units. The
    // amount is 0, so a year counts for the list even without money.
    void addBudgetYear(int inc, int year)
    {
        host.db().exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, MoneyData)"
                                      " VALUES (%1, %2, '1.', '1.', '1.', 0)").arg(inc).arg(year));
    }
    std::unique_ptr<TOrganiseOpen> open()
    {
        return std::unique_ptr<TOrganiseOpen>(CreateUserForm<TOrganiseOpen>(nullptr));
    }
    static QStringList years(const TOrganiseOpen &picker)
    {
        QStringList entries;
        for (int i = 0; i < picker.BudgetYear->count(); ++i)
            entries.append(picker.BudgetYear->itemText(i));
        return entries;
    }
    // Both ends are included: 2023 to 2025 gives three entries, starting with 2023 年度. The lists
    // are compared whole, so the suffix must match the form's text, space included.
    QStringList yearRange(int from, int to) const
    {
        QStringList entries;
        for (int y = from; y <= to; ++y)
            entries.append(QString::number(y) + QStringLiteral(" 年度"));
        return entries;
    }
    // Finds a node by its full code, down to the second level. For 1.01. the child 1. is a prefix,
    // so it is expanded and its children are searched; the trailing dot keeps 1. from matching
    // 10.01. A lone dot matches no child and gives the root, an unknown code gives null. The
    // expansion stays, which the mouse click in the modal test needs.
    static TreeNode *node(TOrganiseOpen &picker, const QString &id)
    {
        TreeNode *root = picker.ItemTree->topLevelNode(0);
        for (int i = 0; i < root->count(); ++i) {
            TreeNode *child = root->child(i);
            if (TTreeItemForm::NodeCode(child) == id)
                return child;
            if (id.startsWith(TTreeItemForm::NodeCode(child))) {
                child->expand();
                for (int j = 0; j < child->count(); ++j)
                    if (TTreeItemForm::NodeCode(child->child(j)) == id)
                        return child->child(j);
            }
        }
        return id == u"." ? root : nullptr;
    }
};

} // namespace

TEST_F(OrganiseOpens, TheYearsRunFromTheFirstBudgetYearToNextYear)
{
    // first and last bound the expected list, and selected is the index of this year in it. If y
    // is 2024, the first case has rows for 2023, 2021 and 2024, so the list runs from 2021 to 2025
    // and 2024 stands at index 3.
    struct Case { const char *name; QList<int> unitYears; QList<int> otherUnitYears; int first, last, selected; };
    const int y = thisYear;
    const Case cases[] = {
        {"three years back", {y - 1, y - 3, y}, {}, y - 3, y + 1, 3},
        {"no budget data", {}, {y - 5}, y, y + 1, 0},
        {"next year only: this year is offered too", {y + 1}, {}, y, y + 1, 0},
        {"years up to 2000 ignored", {2000}, {}, y, y + 1, 0},
        {"another unit's years ignored", {y}, {y - 2}, y, y + 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows left by the previous case could lower the earliest year of the next one.
        host.db().exec(QStringLiteral("DELETE FROM CFB_BUDEXT"));
        for (int year : c.unitYears)
            addBudgetYear(1, year);
        for (int year : c.otherUnitYears)
            addBudgetYear(2, year);
        auto picker = open();
        EXPECT_EQ(years(*picker), yearRange(c.first, c.last));
        EXPECT_EQ(picker->BudgetYear->currentIndex(), c.selected);
        EXPECT_EQ(picker->year(), c.selected < 0 ? 0 : y);
        EXPECT_FALSE(picker->BudgetYear->isEditable());
    }
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(OrganiseOpens, AFailingYearQueryOffersThisAndNextYear)
{
    // Without the failure this row would start the list three years back, so the shorter list
    // proves that the fallback was taken.
    addBudgetYear(1, thisYear - 3);
    host.failStatement = [](const QString &statement) { return statement.contains(QStringLiteral("MIN(IsYear)")); };
    auto picker = open();
    EXPECT_EQ(years(*picker), yearRange(thisYear, thisYear + 1));
    EXPECT_EQ(picker->year(), thisYear);
    EXPECT_EQ(picker->ItemTree->topLevelNode(0)->count(), 2); // the tree still loads
}

TEST_F(OrganiseOpens, TheRootStandsForTheUnitAndIsSelected)
{
    host.incName = QStringLiteral("市.财政局"); // a dot in the unit's name must not reach the codes
    auto picker = open();
    TreeView *tree = picker->ItemTree;
    ASSERT_EQ(tree->topLevelCount(), 1);
    TreeNode *root = tree->topLevelNode(0);
    EXPECT_EQ(root->imageIndex(), host.services().GetImageIndex(QStringLiteral("Inc")));
    EXPECT_EQ(root->selectedIndex(), root->imageIndex());
    EXPECT_TRUE(root->expanded());
    ASSERT_EQ(root->count(), 2);
    EXPECT_EQ(TTreeItemForm::NodeCode(root->child(0)), QStringLiteral("1."));
    EXPECT_EQ(TTreeItemForm::NodeName(root->child(1)), QStringLiteral("财政局"));
    // Nothing has been clicked yet: accepting the dialog as it opens means the whole unit,
    // reported with the code . and the unit's name.
    EXPECT_EQ(tree->selected(), root);
    EXPECT_EQ(picker->choice(), TOrganiseOpen::Choice::WholeUnit);
    EXPECT_EQ(picker->organiseId(), QStringLiteral("."));
    EXPECT_EQ(picker->organiseName(), QStringLiteral("市.财政局"));
    EXPECT_TRUE(picker->BitBtn1->isEnabled());
    EXPECT_EQ(picker->focusWidget(), tree);

    // Without organisations the root stays alone and closed, and is still selected.
    host.db().exec(QStringLiteral("DELETE FROM CFB_ORGANISE WHERE Inc = 1"));
    auto empty = open();
    EXPECT_EQ(empty->ItemTree->topLevelNode(0)->count(), 0);
    EXPECT_EQ(empty->ItemTree->selected(), empty->ItemTree->topLevelNode(0));
}

TEST_F(OrganiseOpens, TheOptionPanelsFollowTheSelectedNode)
{
    auto picker = open();
    struct Case { const char *id; TOrganiseOpen::Choice choice; bool single; };
    // The order matters: open() leaves the root selected, so the cases start elsewhere, and the
    // expected panel changes with each row, so every selection has to swap the two.
    const Case cases[] = {
        {"2.", TOrganiseOpen::Choice::Organisation, true},
        {".", TOrganiseOpen::Choice::WholeUnit, false},
        {"1.01.", TOrganiseOpen::Choice::Organisation, true},
        {"1.", TOrganiseOpen::Choice::Group, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        TreeNode *target = node(*picker, QString::fromLatin1(c.id));
        ASSERT_TRUE(target);
        picker->ItemTree->setSelected(target);
        EXPECT_EQ(picker->choice(), c.choice);
        EXPECT_EQ(picker->organiseId(), QString::fromLatin1(c.id));
        // The dialog is not shown here, so isVisible() would be false for both panels;
        // isVisibleTo() tells whether a panel would appear together with the dialog.
        EXPECT_EQ(picker->DataOption->isVisibleTo(picker.get()), c.single);
        EXPECT_EQ(picker->ExpendTo->isVisibleTo(picker.get()), !c.single);
    }
    EXPECT_EQ(picker->ExpendTo->title(), QStringLiteral("展开列至:"));
    EXPECT_EQ(picker->DataOption->title(), QStringLiteral("打开数据"));
    EXPECT_EQ(picker->expendTo(), 0);
    picker->setExpendTo(2);
    EXPECT_EQ(picker->expendTo(), 2);
}

TEST_F(OrganiseOpens, OneOfTheAmountKindsStaysChecked)
{
    auto picker = open();
    EXPECT_TRUE(picker->askData());
    EXPECT_FALSE(picker->budgetData());
    // ask and budget are the state before the click, clickAsk says which box is clicked, and the
    // last two are the state expected afterwards. In the third row both are on and AskData is
    // clicked, which leaves BudgetData alone.
    struct Case { bool ask, budget; bool clickAsk; bool askAfter, budgetAfter; };
    const Case cases[] = {
        {true, false, true, false, true},   // unchecking 申请数 alone checks 核定数
        {false, true, false, true, false},  // and the other way round
        {true, true, true, false, true},
        {true, true, false, true, false},
        {false, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ask << c.budget << c.clickAsk);
        // The boxes must not both be off on the way to the start state, or the form would check
        // one by itself. So AskData goes on first, BudgetData takes its value, and AskData gets
        // its own last.
        picker->AskData->setChecked(true);
        picker->BudgetData->setChecked(c.budget);
        picker->AskData->setChecked(c.ask);
        (c.clickAsk ? picker->AskData : picker->BudgetData)->click();
        EXPECT_EQ(picker->askData(), c.askAfter);
        EXPECT_EQ(picker->budgetData(), c.budgetAfter);
    }

    // The owner's setting by rights: no "Admin", then no "Edit", still leaves one checked.
    auto owned = open();
    // BudgetData is off already, so this call changes nothing. The next one would leave neither
    // box on, and the form checks BudgetData in return: the rule holds for setChecked() as well as
    // for clicks.
    owned->BudgetData->setChecked(false);
    owned->AskData->setChecked(false);
    EXPECT_FALSE(owned->askData());
    EXPECT_TRUE(owned->budgetData());
}

TEST_F(OrganiseOpens, TheOwnerRunsItModallyAndReadsTheChoice)
{
    addBudgetYear(1, thisYear + 1); // next year only: this year and next are offered
    auto picker = open();
    // Plays the user during the modal run and returns the dialog's result, which RunModal() is
    // expected to hand back. The window must be exposed before the click, as the click is aimed at
    // the place where the row is laid out.
    host.onModal = [&](QDialog *shown) {
        shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        auto *form = static_cast<TOrganiseOpen *>(shown);
        TreeNode *school = node(*form, QStringLiteral("1.01."));
        QTest::mouseClick(form->ItemTree->viewport(), Qt::LeftButton, {}, form->ItemTree->displayRect(school).center());
        EXPECT_EQ(form->BudgetYear->currentText().left(4), QString::number(thisYear));
        // Index 1 is next year, as the list starts with this year. The click on BudgetData then
        // adds to AskData, which is on from the start, so both are expected below.
        form->BudgetYear->setCurrentIndex(1);
        form->BudgetData->click();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        return shown->result();
    };
    EXPECT_EQ(RunModal(picker.get()), QDialog::Accepted);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(picker->year(), thisYear + 1);
    EXPECT_EQ(picker->BudgetYear->currentText().left(4), QString::number(thisYear + 1));
    EXPECT_EQ(picker->choice(), TOrganiseOpen::Choice::Organisation);
    EXPECT_EQ(picker->organiseId(), QStringLiteral("1.01."));
    EXPECT_EQ(picker->organiseName(), QStringLiteral("第一中学"));
    EXPECT_TRUE(picker->askData());
    EXPECT_TRUE(picker->budgetData());

    // Cancel: the dialog keeps where the user left it.
    host.onModal = [](QDialog *shown) {
        QTest::mouseClick(static_cast<TOrganiseOpen *>(shown)->BitBtn2, Qt::LeftButton);
        return shown->result();
    };
    EXPECT_EQ(RunModal(picker.get()), QDialog::Rejected);
    EXPECT_EQ(picker->organiseId(), QStringLiteral("1.01."));
}

TEST_F(OrganiseOpens, Screenshot)
{
    // The two pictures are written to this directory, one with a single organisation selected and
    // one with a group, since these show different option panels.
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    addBudgetYear(1, thisYear - 2);
    auto picker = open();
    ImageList images;
    fillScreenshotImages(images, host.services());
    picker->ItemTree->setImageList(&images);
    picker->ItemTree->setStateImageList(&images);
    picker->setWindowTitle(QStringLiteral("财政拨款预算表  -  测试"));
    picker->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    picker->ItemTree->setSelected(node(*picker, QStringLiteral("1.01.")));
    picker->BudgetData->setChecked(true);
    QCoreApplication::processEvents(); // the option panels swap places on the next layout pass
    EXPECT_TRUE(picker->grab().save(QDir(dir).filePath(QStringLiteral("organiseopen.png"))));
    picker->ItemTree->setSelected(node(*picker, QStringLiteral("1.")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->grab().save(QDir(dir).filePath(QStringLiteral("organiseopen-group.png"))));
}
