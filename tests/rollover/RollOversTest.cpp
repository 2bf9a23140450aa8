// The dialog as a user drives it: the scope in the tree, the figures, the uplift, the
// question before replacing, Stop, and the entry form's command.
#include "tests/rollover/RollOverFixture.h"

#include "entry/MoneyBudgets.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/TreeView.h"
#include "rollover/RollOverCommands.h"
#include "rollover/RollOvers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Drives the real dialog against the fixture's data. A click on BtnRun returns only when the
// roll-over has ended, so the checks can follow directly. Questions and messages go to the host,
// which records them and gives the prepared answers.
class RollOversTest : public RollOverFixture
{
protected:
    RollOversTest() { host.operatorCode = QStringLiteral("002"); } // listed by both departments

    // Shown at a fixed size, so that the layout has placed the buttons before QTest clicks on
    // them.
    std::unique_ptr<TRollOver> dialog()
    {
        std::unique_ptr<TRollOver> d(CreateUserForm<TRollOver>(nullptr));
        d->resize(760, 660);
        d->show();
        return d;
    }

    // Sends key events instead of calling setText, so that the field reacts as it does to a user.
    // The old text is selected and deleted first, or the new one would be added to it.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    static void setClassUplift(TRollOver &d, const QString &classId, const QString &text)
    {
        // Column 0 holds the code, a blank and the name, as in "301. 工资福利". Matching the blank too
        // keeps a longer code with the same beginning from being taken. A class that is not in the
        // table changes nothing.
        for (int row = 0; row < d.ClassUplift->rowCount(); ++row)
            if (d.ClassUplift->item(row, 0)->text().startsWith(classId + QLatin1Char(' ')))
                d.ClassUplift->item(row, 1)->setText(text);
    }
};

TEST_F(RollOversTest, OpensOnTheEditYearWithTheUnitAndItsTopLevelClasses)
{
    auto d = dialog();
    EXPECT_EQ(d->helpKeyword(), QStringLiteral("RollOver.htm"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(TARNWICK_HELP_DIR "/RollOver.htm")));
    // The edit year 2026 is the target, so the source is the year before it.
    EXPECT_EQ(d->FromYear->value(), 2025);
    EXPECT_EQ(d->ToYear->value(), 2026);
    ASSERT_EQ(d->ClassUplift->rowCount(), 2);
    EXPECT_EQ(d->ClassUplift->item(0, 0)->text(), QStringLiteral("301. 工资福利"));
    // The top node stands for the whole unit; a run without another choice takes in all three
    // organisations.
    EXPECT_EQ(d->ItemTree->selected(), d->ItemTree->topLevelNode(0));
    // The target year follows the source year and stays one ahead of it.
    d->FromYear->setValue(2030);
    EXPECT_EQ(d->ToYear->value(), 2031);
}

TEST_F(RollOversTest, AGroupWithAnUpliftAndAClassOverrideEndsWithTheSummary)
{
    auto d = dialog();
    ASSERT_TRUE(d->selectScope(QStringLiteral("01.")));
    d->ApprovedToo->setChecked(true);
    type(d->Uplift, QStringLiteral("10"));
    // The class's own 0 goes before the general 10%, so 100 in 301.01. stays 100.
    setClassUplift(*d, QStringLiteral("301."), QStringLiteral("0"));
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);

    ASSERT_TRUE(d->rolledOver()) << d->Summary->toPlainText().toStdString();
    EXPECT_EQ(d->rolledScope(), QStringLiteral("01."));
    EXPECT_EQ(d->rolledYear(), 2026);
    // The 24 rows are 12 for each of the two organisations: one in CFB_BUDMAIN, four in CFB_BUDEXT
    // and seven splits in CFB_ORIEXT. A row added to insertBudget changes this number.
    const QString text = d->Summary->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("结转的预算单位：2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[01.02.] 二中")));
    EXPECT_TRUE(text.contains(QStringLiteral("写入的行数：24")));
    // 302. up 10%: 50.05 -> 55.06 (55.055), the 301. rows as they were.
    EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.01. 1. 302.01. 0 "), "55.06");
    EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.01. 1. 301.01. 0 "), "100");
    // '02.' lies outside the chosen group and must stay without a 2026 budget.
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '02.'")).isEmpty());
    // Progress ran from the count of organisations down to 0.
    ASSERT_FALSE(host.progress.isEmpty());
    EXPECT_EQ(host.progress.first(), -2);
    EXPECT_EQ(host.progress.last(), 0);
}

TEST_F(RollOversTest, ReplacingAsksWithTheNumberAndNames)
{
    insertBudget(QStringLiteral("01.02."), 2026);
    // 777 is an amount that insertBudget never writes, so rows rewritten in spite of the No would
    // differ from typed.
    db.exec(QStringLiteral("UPDATE CFB_BUDEXT SET MoneyData = 777 WHERE IsYear = 2026"));
    const QStringList typed = rows(QStringLiteral("IsYear = 2026"));
    auto d = dialog();
    d->Replace->setChecked(true);

    // The answer has to be ready before the click, because the question is asked and answered
    // inside it.
    host.messageAnswers = {QMessageBox::No};
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("以下 1 个预算单位在 2026 年度已有预算")))
        << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("[01.02.] 二中")));
    EXPECT_EQ(rows(QStringLiteral("IsYear = 2026")), typed);
    EXPECT_FALSE(d->rolledOver());

    host.messageAnswers = {QMessageBox::Yes};
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    EXPECT_TRUE(d->rolledOver());
    // All three organisations count as copied, the replaced one along with the two that had no
    // 2026 budget.
    EXPECT_EQ(d->summary().copied.size(), 3);
    // ApprovedToo is left unticked, so the approved amount arrives as 0: the 777 is gone and the
    // 100 of 2025 is not carried over.
    EXPECT_EQ(amounts(2026).value("CFB_BUDEXT 01.02. 1. 301.01. 0 "), "0");
}

TEST_F(RollOversTest, WithoutReplacingTheExistingBudgetIsSkippedAndListed)
{
    insertBudget(QStringLiteral("02."), 2026);
    const QStringList typed = rows(QStringLiteral("IsYear = 2026"));
    auto d = dialog();
    // Replace is left as the dialog opens with it, so no question comes up and the budget already
    // there is passed over.
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(d->Summary->toPlainText().contains(QStringLiteral("跳过的预算单位（2026 年度已有预算）：1\n    [02.] 卫生局")))
        << d->Summary->toPlainText().toStdString();
    EXPECT_EQ(rows(QStringLiteral("IsYear = 2026 AND Org_Id = '02.'")), typed);
}

TEST_F(RollOversTest, ABadPercentageIsRefusedWithItsReason)
{
    auto d = dialog();
    // Each round gives the general uplift, the text of one class's cell and a piece of the
    // expected message. "3,5" fails for its comma, "abc" is reported under the name of its class,
    // and -150 is below the lowest percentage allowed.
    for (const auto &[uplift, classText, says] :
         {std::tuple{"3,5", "", "增减比例"}, std::tuple{"0", "abc", "302. 商品服务"}, std::tuple{"-150", "", "超出范围"}}) {
        // The host collects messages over all rounds; emptied here, the count below speaks of this
        // round alone.
        host.messages.clear();
        type(d->Uplift, QString::fromLatin1(uplift));
        // Written in every round, so the "abc" of the second is gone before the third and cannot
        // cause its refusal.
        setClassUplift(*d, QStringLiteral("302."), QString::fromLatin1(classText));
        QTest::mouseClick(d->BtnRun, Qt::LeftButton);
        ASSERT_EQ(host.messages.size(), 1) << uplift;
        EXPECT_TRUE(host.messages[0].text.contains(QString::fromUtf8(says))) << host.messages[0].text.toStdString();
        EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty());
    }
}

TEST_F(RollOversTest, ARefusalSaysWhyAndWritesNothing)
{
    // The right is withdrawn before the dialog is built and stays withdrawn during the run.
    host.deniedRights = {QStringLiteral("Edit")};
    auto d = dialog();
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("没有“编辑”权限")));
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty());
}

TEST_F(RollOversTest, ALockedDatabaseSaysSoAndKeepsTheChoices)
{
    if (TestDatabase::usesPostgreSql())
        GTEST_SKIP() << "PostgreSQL waits for the lock, as a save does";
    auto d = dialog();
    type(d->Uplift, QStringLiteral("2"));
    // SQLite lets one connection write at a time, so a second one with an open transaction is
    // enough to make the roll-over fail on its lock.
    auto other = Connection::open(db.connectionString());
    other->beginTransaction(); // another operator's save holds the file
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    // Released before the checks, so that the second click below can get the lock.
    other->rollback();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("已锁定"))) << host.messages[0].text.toStdString();
    EXPECT_EQ(d->summary().status, RollOverSummary::Status::Failed);
    // A failed run leaves the typed uplift and the enabled button as they were, so the user can
    // try again without filling in the dialog anew.
    EXPECT_EQ(d->Uplift->text(), QStringLiteral("2"));
    EXPECT_TRUE(d->BtnRun->isEnabled());
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty());
    // Once the other is done, the same choices go through.
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    EXPECT_TRUE(d->rolledOver());
}

TEST_F(RollOversTest, StopDuringTheRunChangesNothing)
{
    auto d = dialog();
    type(d->Uplift, QStringLiteral("2"));
    // The click arrives while the roll-over runs, between its statements.
    QTimer::singleShot(0, d.get(), [&] {
        // Read in the middle of the run: Stop can be used, and Run is disabled so that a second
        // roll-over cannot start inside the first.
        EXPECT_TRUE(d->BtnStop->isEnabled());
        EXPECT_FALSE(d->BtnRun->isEnabled());
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
    });
    // The timer's click is handled inside this call, since the dialog lets events through between
    // the statements. Without that, Stop would not be noticed before the end.
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    // Stopping has a status of its own, apart from Failed, and shows no error.
    EXPECT_EQ(d->summary().status, RollOverSummary::Status::Stopped);
    EXPECT_TRUE(d->Summary->toPlainText().contains(QStringLiteral("已停止")));
    EXPECT_FALSE(d->rolledOver());
    EXPECT_TRUE(d->BtnRun->isEnabled());
    EXPECT_TRUE(rows(QStringLiteral("IsYear = 2026")).isEmpty());
}

TEST_F(RollOversTest, WithoutEditTheEntryFormOffersNoRollOver)
{
    // Denied before the form is created, so the button's state is worked out without the right.
    host.deniedRights = {QStringLiteral("Edit")};
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    QToolButton *button = RollOverCommands::rollOverButton(*form);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(host.toolState(button, tbUserButton), false);
    button->click(); // a key or a stale toolbar: still nothing
    EXPECT_EQ(host.modalRuns, 0);
}

TEST_F(RollOversTest, TheEntryFormsCommandShowsTheTargetYearAfterwards)
{
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    QToolButton *button = RollOverCommands::rollOverButton(*form);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(host.userButtons.contains(static_cast<QAbstractButton *>(button)));
    EXPECT_EQ(host.toolState(button, tbUserButton), true);
    // Plays the user while the command's dialog is open: picks a scope, runs, and closes with
    // Accepted. It must be set before the click, as the dialog opens and closes within it. Any
    // other dialog is turned away with Rejected.
    host.onModal = [this](QDialog *modal) {
        auto *d = qobject_cast<TRollOver *>(modal);
        // Both returns are cast to int, because a lambda without a stated return type needs the
        // same type from each of them.
        if (!d)
            return int(QDialog::Rejected);
        EXPECT_TRUE(d->selectScope(QStringLiteral("01.02.")));
        d->ApprovedToo->setChecked(true);
        QTest::mouseClick(d->BtnRun, Qt::LeftButton);
        return int(QDialog::Accepted);
    };
    button->click(); // a user button: on the host's toolbar
    // The form moves to the year and the scope that were rolled over, not back to what it showed
    // before.
    EXPECT_EQ(form->WorkingYear, 2026);
    EXPECT_EQ(form->OrganiseId, QStringLiteral("01.02."));
    EXPECT_FALSE(form->SummaryMode);
    EXPECT_FALSE(form->Locked); // the edit year
    // The grand total shows what was written: 100 + 50.05 + 10 + 1.
    form->BudgetDataSet->first();
    EXPECT_EQ(form->BudgetDataSet->fieldByName(QStringLiteral("MoneyData")).asCurrency(), amount("161.05"));
}

// A picture of the dialog after a run, for the documentation; written only when
// TARNWICK_SCREENSHOT_DIR names a folder.
TEST_F(RollOversTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    // Gives '02.' a 2026 budget, so the picture shows a skipped organisation beside the copied
    // ones.
    insertBudget(QStringLiteral("02."), 2026);
    auto d = dialog();
    d->ApprovedToo->setChecked(true);
    type(d->Uplift, QStringLiteral("3"));
    setClassUplift(*d, QStringLiteral("301."), QStringLiteral("5.5"));
    QTest::mouseClick(d->BtnRun, Qt::LeftButton);
    // Lets pending layout and paint events finish before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QDir(dir).filePath(QStringLiteral("rollover-summary.png"))));
}

} // namespace
