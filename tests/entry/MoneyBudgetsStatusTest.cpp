// What the entry window tells the clerk: a capped amount, a cell that may not be typed into,
// a save; and where Tab and Enter go.

#include "EntryFixture.h"
#include "tests/support/GridDriver.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QCoreApplication>
#include <QFile>
#include <QTabWidget>

namespace {

/// The small unit's first school, editable: rows ".", "1.", "1.01.", "1.02.", "2.",
/// "2.01." (special); items 301. 302. 310. on pairs 0 1 2.
class MoneyBudgetsStatus : public EntryFixture
{
protected:
    std::unique_ptr<TMoneyBudget> form;

    void SetUp() override
    {
        addSmallUnit();
        editable();
    }
    void load(const QString &org = QStringLiteral("1.01."))
    {
        form = create();
        open(*form, org);
        host.statusTexts.clear();
    }
    int row(const char *id) const { return form->budgetRecNo(QString::fromUtf8(id)) - 1; }
    QString status() const { return host.statusTexts.value(host.statusTexts.size() - 1); }
    /// The field and row of BudgetGrid's current cell.
    QString at() const
    {
        return form->BudgetDataSet->fieldByName(QStringLiteral("Id")).asString() + QLatin1Char(' ') + form->BudgetGrid->selectedFieldName();
    }
};

} // namespace

TEST_F(MoneyBudgetsStatus, ACappedApprovedAmountSaysWhy)
{
    host.setSetting(QStringLiteral("Tarnwick.DataLessAsk"), QStringLiteral("1"));
    addAmount("1.01.", "1.02.", "301.", "777", "700");
    load();
    GridDriver grid(form->BudgetGrid);
    grid.select(row("1.02."), QStringLiteral("Money_0"));
    grid.type(QStringLiteral("900"));
    grid.key(Qt::Key_Tab);
    EXPECT_EQ(value(*form, QStringLiteral("1.02."), QStringLiteral("Money_0")), QStringLiteral("777"));
    EXPECT_EQ(status(), QStringLiteral("核定数不能大于申请数 777.00"));
    // Lowering the requested amount below the approved one takes the approved one along.
    grid.select(row("1.02."), QStringLiteral("Ask_0"));
    grid.type(QStringLiteral("500"));
    grid.key(Qt::Key_Tab);
    EXPECT_EQ(value(*form, QStringLiteral("1.02."), QStringLiteral("Money_0")), QStringLiteral("500"));
    EXPECT_EQ(status(), QStringLiteral("核定数不能大于申请数: 核定数随之改为 500.00"));
    // On a detail line as well.
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    GridDriver lines(form->ProjectGrid);
    lines.select(0, QStringLiteral("MoneyData"));
    lines.type(QStringLiteral("95"));
    lines.key(Qt::Key_Tab);
    EXPECT_EQ(status(), QStringLiteral("核定数不能大于申请数 80.00"));
}

TEST_F(MoneyBudgetsStatus, TypingIntoACellThatMayNotChangeSaysWhy)
{
    struct Case { const char *name; QString org; QSet<QString> denied; bool locked; const char *row; QString field; const char *says; };
    const Case cases[] = {
        {"the total row", QStringLiteral("1.01."), {}, false, ".", QStringLiteral("Money_0"), "总计行"},
        {"a group row", QStringLiteral("1.01."), {}, false, "1.", QStringLiteral("Ask_1"), "项目分类"},
        {"a special project", QStringLiteral("1.01."), {}, false, "2.01.", QStringLiteral("Money_2"), "专项支出明细表"},
        {"a source column", QStringLiteral("1.01."), {}, false, "1.01.", QStringLiteral("Ori_0"), "不能直接修改"},
        {"no right to approve", QStringLiteral("1.01."), {QStringLiteral("Admin")}, false, "1.01.", QStringLiteral("Money_0"), "核定"},
        {"a locked budget", QStringLiteral("1.01."), {}, true, "1.01.", QStringLiteral("Money_0"), "只能查看"},
        {"a roll-up", QStringLiteral("1."), {}, false, "1.01.", QStringLiteral("Money_0"), "汇总表"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.deniedRights = c.denied;
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(c.locked ? year - 1 : year));
        load(c.org);
        const QString before = value(*form, QString::fromUtf8(c.row), c.field);
        GridDriver grid(form->BudgetGrid);
        grid.select(row(c.row), c.field);
        grid.type(QStringLiteral("5"));
        EXPECT_FALSE(grid.editing());
        EXPECT_TRUE(status().contains(QString::fromUtf8(c.says))) << status().toStdString();
        EXPECT_EQ(value(*form, QString::fromUtf8(c.row), c.field), before);
        EXPECT_FALSE(form->Modified);
    }
}

TEST_F(MoneyBudgetsStatus, TypingIntoADetailLinesCellThatMayNotChangeSaysWhy)
{
    struct Case { const char *name; QSet<QString> denied; const char *field; const char *says; };
    const Case cases[] = {
        {"the own source", {}, "Ori_0", "本单位的资金来源"},
        {"another source without the right", {QStringLiteral("Origin")}, "Ori_1", "资金来源"},
        {"the approved amount without the right", {QStringLiteral("Admin")}, "MoneyData", "核定"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.deniedRights = c.denied;
        load();
        form->PageControl->setCurrentWidget(form->ProjectSheet);
        GridDriver lines(form->ProjectGrid);
        lines.select(0, QString::fromLatin1(c.field));
        lines.type(QStringLiteral("5"));
        EXPECT_FALSE(lines.editing());
        EXPECT_TRUE(status().contains(QString::fromUtf8(c.says))) << status().toStdString();
        EXPECT_FALSE(form->Modified);
    }
}

TEST_F(MoneyBudgetsStatus, TabAndEnterGoToTheNextCellThatMayChange)
{
    load();
    GridDriver grid(form->BudgetGrid);
    // Tab: along the row, past the read-only totals and sources to the explanation, then on
    // to the next row that may change (past groups and special projects).
    grid.select(row("1.01."), QStringLiteral("Money_2"));
    grid.type(QStringLiteral("5"));
    grid.key(Qt::Key_Tab);
    EXPECT_EQ(at(), QStringLiteral("1.01. Explain"));
    grid.key(Qt::Key_Tab);
    EXPECT_EQ(at(), QStringLiteral("1.02. Ask_0"));
    grid.key(Qt::Key_Backtab);
    EXPECT_EQ(at(), QStringLiteral("1.01. Explain"));
    // Enter: down the column to the next row whose cell may change; Shift+Enter back up.
    grid.select(row("."), QStringLiteral("Money_1"));
    grid.key(Qt::Key_Return);
    EXPECT_EQ(at(), QStringLiteral("1.01. Money_1"));
    grid.type(QStringLiteral("7"));
    grid.key(Qt::Key_Return);
    EXPECT_EQ(value(*form, QStringLiteral("1.01."), QStringLiteral("Money_1")), QStringLiteral("7"));
    EXPECT_EQ(at(), QStringLiteral("1.02. Money_1"));
    grid.key(Qt::Key_Return); // nothing below may change: the cell stays
    EXPECT_EQ(at(), QStringLiteral("1.02. Money_1"));
    grid.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(at(), QStringLiteral("1.01. Money_1"));
}

TEST_F(MoneyBudgetsStatus, ASaveSaysWhatItStored)
{
    load();
    form->SaveClick();
    // Two amount cells (a row in each of two tables) and the line with its one share.
    EXPECT_EQ(status(), QStringLiteral("已保存 [1.01.] 第一中学 %1 年度的预算: 写入 6 行（1 条专项明细）。").arg(year));
    int stored = 0;
    for (const char *table : {"CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"})
        stored += host.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Org_Id = '1.01.' AND IsYear = %2")
                                       .arg(QLatin1String(table)).arg(year)).toInt();
    EXPECT_EQ(stored, 6);
}

TEST(MoneyBudgetsHelp, TheHelpPageGivesTheUnitTheGridUses)
{
    // Amounts are stored and shown in yuan (the demo's computer line is 740000).
    QFile page(QCoreApplication::applicationDirPath() + QStringLiteral("/help/MoneyBudget.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("（元"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("万元")));
}
