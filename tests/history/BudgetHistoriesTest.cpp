// The window 修改记录 as an operator uses it: opened from the entry form, restoring a
// version through the normal save, printing the differences, and who may read and remove.

#include "tests/entry/BudgetRows.h"
#include "tests/entry/EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "history/BudgetHistories.h"
#include "history/HistoryCommands.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

class BudgetHistories : public EntryFixture
{
protected:
    void SetUp() override
    {
        HistoryCommands::install();
        addSmallUnit();
        editable();
    }
    void type(TMoneyBudget &form, const QString &projectId, const QString &field, const QString &text)
    {
        GridDriver grid(form.BudgetGrid);
        grid.select(form.budgetRecNo(projectId) - 1, field);
        grid.type(text);
        grid.key(Qt::Key_Tab);
    }
    QStringList stored() { return budgetRows(host.connection()); }
    /// The history window the entry form's 修改记录 button opens.
    std::unique_ptr<TBudgetHistory> openHistory(TMoneyBudget &form)
    {
        const QList<TBudgetHistory *> before = findHistories();
        QToolButton *button = HistoryCommands::historyButton(form);
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        button->click();
        for (TBudgetHistory *w : findHistories())
            if (!before.contains(w))
                return std::unique_ptr<TBudgetHistory>(w);
        return nullptr;
    }
    static QList<TBudgetHistory *> findHistories()
    {
        QList<TBudgetHistory *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *h = qobject_cast<TBudgetHistory *>(w))
                out << h;
        return out;
    }
    static void choose(QComboBox *box, int state) { box->setCurrentIndex(box->findData(state)); }
    static QString diffCell(TBudgetHistory &w, int row, const char *field)
    {
        return w.DiffDataSet->valueAt(row, w.DiffDataSet->fieldIndex(QString::fromLatin1(field))).toString();
    }
};

TEST_F(BudgetHistories, SaveTwiceThenRestoreTheFirstStoresItExactlyAsANewVersion)
{
    auto form = create();
    ASSERT_TRUE(HistoryCommands::historyButton(*form));
    EXPECT_TRUE(host.userButtons.contains(HistoryCommands::historyButton(*form)));
    // Before anything is opened the command says what it needs, and opens nothing.
    EXPECT_FALSE(openHistory(*form));
    EXPECT_TRUE(host.statusTexts.join(QLatin1Char('\n')).contains(QStringLiteral("请先打开一个预算单位")));
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("111.5"));
    type(*form, QStringLiteral("1.02."), QStringLiteral("Explain"), QStringLiteral("第一次"));
    form->SaveClick();
    ASSERT_FALSE(form->Modified) << host.messages.value(0).text.toStdString();
    const QStringList first = stored();

    // The second save changes an amount and an explanation and empties item 302., which then
    // has no column when the budget opens again: the restore must bring the column back.
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("999"));
    type(*form, QStringLiteral("1.02."), moneyField(*form, QStringLiteral("302.")), QStringLiteral("0"));
    type(*form, QStringLiteral("1.02."), askField(*form, QStringLiteral("302.")), QStringLiteral("0"));
    type(*form, QStringLiteral("1.02."), QStringLiteral("Explain"), QStringLiteral("第二次"));
    form->SaveClick();
    ASSERT_FALSE(form->Modified);
    ASSERT_NE(stored(), first);
    ASSERT_EQ(host.db().count(QStringLiteral("CFB_BUDEXT"), QStringLiteral("Org_Id = '1.01.' AND Item_Id = '302.'")), 0);

    std::unique_ptr<TBudgetHistory> history = openHistory(*form);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->entryForm(), form.get());
    ASSERT_EQ(history->versions().size(), 2);
    // The newest version is shown first, with what it changed.
    EXPECT_EQ(history->VersionDataSet->valueAt(0, 0).toInt(), 2);
    EXPECT_EQ(history->NewVersion->currentData().toInt(), 2);
    EXPECT_EQ(history->OldVersion->currentData().toInt(), 1);
    EXPECT_FALSE(history->differences().isEmpty());
    EXPECT_EQ(diffCell(*history, 1, "What"), QStringLiteral("核定数"));
    EXPECT_EQ(diffCell(*history, 1, "OldValue"), history->versions()[0].moneyBefore.toString());
    EXPECT_EQ(diffCell(*history, 1, "NewValue"), history->versions()[0].moneyAfter.toString());
    EXPECT_NE(history->versions()[0].moneyBefore, history->versions()[0].moneyAfter);
    choose(history->NewVersion, 1);
    ASSERT_TRUE(history->BtnRestore->isEnabled());

    host.statusTexts.clear();
    history->BtnRestore->click();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->nextSaveKind(), BudgetHistoryKind::Restore);
    EXPECT_EQ(host.toolState(form.get(), tbSave), true);
    EXPECT_NE(stored(), first); // nothing written yet
    EXPECT_TRUE(host.statusTexts.join(QLatin1Char('\n')).contains(QStringLiteral("已载入第 1 版")));
    EXPECT_EQ(amount(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301."))), Currency::fromString(QStringLiteral("111.5")));

    form->SaveClick();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.value(0).text.toStdString();
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(stored(), first); // every column of every row

    history->RefreshClick();
    ASSERT_EQ(history->versions().size(), 3);
    const BudgetVersion &restore = history->versions().first();
    EXPECT_EQ(restore.kind, BudgetHistoryKind::Restore);
    EXPECT_EQ(restore.fromVersion, 1);
    EXPECT_EQ(restore.operatorCode, host.operatorCode);
    // Version 3 stored what version 1 stored: between them only the totals rows.
    choose(history->OldVersion, 1);
    choose(history->NewVersion, 3);
    EXPECT_TRUE(history->differences().isEmpty());
    EXPECT_EQ(history->DiffDataSet->recordCount(), 2);
}

TEST_F(BudgetHistories, ARestoreSaysHowManyKeptRowsTheWindowCannotWriteBack)
{
    // Before the first save, 1.01.'s project 1.02. split its approved 50 over two sources
    // (30 and 20); the sheet writes a cell's approved amount to the own source only.
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("5"));
    form->SaveClick();
    std::unique_ptr<TBudgetHistory> history = openHistory(*form);
    ASSERT_TRUE(history);
    choose(history->NewVersion, 0); // 第 1 版之前
    host.statusTexts.clear();
    ASSERT_TRUE(history->RestoreClick());
    const QString status = host.statusTexts.join(QLatin1Char('\n'));
    EXPECT_TRUE(status.contains(QStringLiteral("该版有 2 行不在本窗口中"))) << status.toStdString();
    EXPECT_TRUE(form->Modified);
}

TEST_F(BudgetHistories, AHistoryThatCannotBeWrittenOrReadStopsTheSaveAndSaysWhy)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    const QStringList before = stored();
    // The kept rows' table is gone: the save keeps nothing and writes nothing, and the
    // typed work stays for another try.
    host.db().exec(QStringLiteral("DROP TABLE CFB_BUDHISTROW"));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("5"));
    form->SaveClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("数据保存失败!"))) << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("CFB_BUDHISTROW"), Qt::CaseInsensitive))
        << host.messages[0].text.toStdString();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_BUDHIST")), 0);

    // Reading it says why too, and shows nothing.
    host.messages.clear();
    host.db().exec(QStringLiteral("DROP TABLE CFB_BUDHIST"));
    std::unique_ptr<TBudgetHistory> history(CreateUserForm<TBudgetHistory>(nullptr));
    EXPECT_FALSE(history->showBudget(QStringLiteral("1.01."), year));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("无法读取修改记录"))) << host.messages[0].text.toStdString();
}

TEST_F(BudgetHistories, PrintsAndExportsTheDifferencesWithTheBudgetInTheTitle)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("5"));
    form->SaveClick();
    std::unique_ptr<TBudgetHistory> history = openHistory(*form);
    ASSERT_TRUE(history);
    history->PrinterClick();
    ASSERT_FALSE(host.printCalls.empty());
    EXPECT_EQ(host.printCalls.back().grid, history->DiffGrid);
    EXPECT_TRUE(host.printCalls.back().title.contains(QStringLiteral("[1.01.] 第一中学"))) << host.printCalls.back().title.toStdString();
    EXPECT_TRUE(host.printCalls.back().subtitle.contains(QStringLiteral("第 1 版"))) << host.printCalls.back().subtitle.toStdString();
    EXPECT_EQ(host.toolState(history.get(), tbPrinter), true);
    // The changed cell, with its project, item and source named.
    bool found = false;
    for (int row = 0; row < history->DiffDataSet->recordCount(); ++row)
        if (diffCell(*history, row, "Place") == u"预算表·来源" && diffCell(*history, row, "NewValue") == u"5")
            found = diffCell(*history, row, "Project") == u"1.01. 工资福利" && diffCell(*history, row, "Origin") == u"1. 财政拨款";
    EXPECT_TRUE(found);
}

TEST_F(BudgetHistories, ReadingNeedsARightInTheUnitAndRemovingNeedsASystemAdministrator)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("5"));
    form->SaveClick();
    std::unique_ptr<TBudgetHistory> history(CreateUserForm<TBudgetHistory>(nullptr));

    // No right at all in the unit: nothing is read, and the refusal says why.
    host.deniedRights = {QStringLiteral("Edit"), QStringLiteral("Admin"), QStringLiteral("Delete"), QStringLiteral("Origin")};
    EXPECT_FALSE(history->showBudget(QStringLiteral("1.01."), year));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("没有任何权限"))) << host.messages[0].text.toStdString();
    EXPECT_TRUE(history->versions().isEmpty());
    // One right to read budgets is enough.
    host.deniedRights = {QStringLiteral("Edit"), QStringLiteral("Admin"), QStringLiteral("Delete"), QStringLiteral("SystemAdmin")};
    EXPECT_TRUE(history->showBudget(QStringLiteral("1.01."), year));
    EXPECT_EQ(history->versions().size(), 1);

    // Not a system administrator: the removal is refused however it is reached.
    host.messages.clear();
    const int modalRuns = host.modalRuns;
    history->RemoveClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("系统管理员")));
    EXPECT_EQ(host.modalRuns, modalRuns);
    EXPECT_EQ(budgetVersions(host.connection(), 1, year, QStringLiteral("1.01.")).size(), 1);

    // An administrator keeps the last three years; the version saved four years ago goes.
    host.deniedRights.clear();
    host.db().exec(QStringLiteral("UPDATE CFB_BUDHIST SET SavedAt = '%1'")
                       .arg(QDateTime::currentDateTimeUtc().addYears(-4).toString(Qt::ISODateWithMs)));
    host.onModal = [](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("KeepYears"))->setValue(3);
        return int(QDialog::Accepted);
    };
    host.messageAnswers = {QMessageBox::Yes};
    host.messages.clear();
    history->RemoveClick();
    EXPECT_TRUE(host.messages.size() == 1 && host.messages[0].text.contains(QStringLiteral("不能恢复")));
    ASSERT_EQ(history->versions().size(), 1);
    EXPECT_EQ(history->versions()[0].version, 2);
    EXPECT_EQ(history->versions()[0].kind, BudgetHistoryKind::Removal);
    EXPECT_EQ(history->versions()[0].operatorCode, host.operatorCode);
}

TEST_F(BudgetHistories, ARestoreTheOperatorMayNotSaveIsShownButNotPending)
{
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("5"));
    form->SaveClick();
    type(*form, QStringLiteral("1.01."), moneyField(*form, QStringLiteral("301.")), QStringLiteral("6"));
    form->SaveClick();
    const QStringList now = stored();

    // Another year is the edit year now: the budget may only be viewed.
    host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year + 1));
    auto viewer = create();
    std::unique_ptr<TBudgetHistory> history(CreateUserForm<TBudgetHistory>(nullptr));
    history->setEntryForm(viewer.get());
    ASSERT_TRUE(history->showBudget(QStringLiteral("1.01."), year));
    choose(history->NewVersion, 1);
    host.statusTexts.clear();
    EXPECT_TRUE(history->RestoreClick());
    EXPECT_FALSE(viewer->Modified);
    EXPECT_EQ(amount(*viewer, QStringLiteral("1.01."), moneyField(*viewer, QStringLiteral("301."))), Currency::fromInteger(5));
    EXPECT_TRUE(host.statusTexts.join(QLatin1Char('\n')).contains(QStringLiteral("不能保存"))) << host.statusTexts.join(QLatin1Char('\n')).toStdString();
    viewer->SaveClick();
    EXPECT_EQ(stored(), now);
    EXPECT_EQ(budgetVersions(host.connection(), 1, year, QStringLiteral("1.01.")).size(), 2);
}

} // namespace
