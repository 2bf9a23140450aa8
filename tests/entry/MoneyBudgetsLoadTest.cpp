#include "EntryFixture.h"

#include "codes/OrganiseOpens.h"
#include "codes/SelectBudgetItems.h"
#include "codes/SelectOrigins.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

namespace {

/// A unit with a group of two schools, a leaf office, a project tree with a special
/// project, three items and three sources.
class MoneyBudgetsLoad : public EntryFixture
{
protected:
    void SetUp() override
    {
        addDept(1, QStringLiteral("A01,A02"));
        addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
        addOrigin(QStringLiteral("2."), QStringLiteral("自有资金"));
        addOrigin(QStringLiteral("3."), QStringLiteral("专户资金"), true);
        addOrganise(QStringLiteral("1."), QStringLiteral("教育局"), true);
        addOrganise(QStringLiteral("1.01."), QStringLiteral("第一中学"));
        addOrganise(QStringLiteral("1.02."), QStringLiteral("第二中学"), false, 1, QStringLiteral("2."));
        addOrganise(QStringLiteral("2."), QStringLiteral("财政局"));
        addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        addProject(QStringLiteral("1.01."), QStringLiteral("工资福利"));
        addProject(QStringLiteral("1.02."), QStringLiteral("公用经费"));
        addProject(QStringLiteral("2."), QStringLiteral("项目支出"), true);
        addProject(QStringLiteral("2.01."), QStringLiteral("设备购置"), false, true);
        addItem(QStringLiteral("301."), QStringLiteral("工资福利支出"));
        addItem(QStringLiteral("302."), QStringLiteral("商品和服务支出"));
        addItem(QStringLiteral("310."), QStringLiteral("资本性支出"));

        addAmount("1.01.", "1.01.", "301.", "120", "100");
        addSource("1.01.", "1.01.", "301.", "1.", "100");
        addAmount("1.01.", "1.02.", "302.", "60", "50");
        addSource("1.01.", "1.02.", "302.", "1.", "30");
        addSource("1.01.", "1.02.", "302.", "2.", "20");
        addAmount("1.01.", "2.01.", "310.", "80", "70", 1, 0, QStringLiteral("电脑"));
        addSource("1.01.", "2.01.", "310.", "1.", "70", 1);
        addAmount("1.02.", "1.01.", "301.", "40", "40");
        addSource("1.02.", "1.01.", "301.", "2.", "40");
        addAmount("1.01.", "1.01.", "301.", "0", "90", 0, -1);
        addSource("1.01.", "1.01.", "301.", "1.", "90", 0, -1);
    }
    void addAmount(const char *org, const char *pro, const char *item, const char *ask, const char *money, int num = 0,
                   int yearOffset = 0, const QString &explain = QString())
    {
        EntryFixture::addAmount(QString::fromUtf8(org), QString::fromUtf8(pro), QString::fromUtf8(item),
                                QString::fromUtf8(ask), QString::fromUtf8(money), num, yearOffset, explain);
    }
    void addSource(const char *org, const char *pro, const char *item, const char *origin, const char *money, int num = 0,
                   int yearOffset = 0)
    {
        EntryFixture::addSource(QString::fromUtf8(org), QString::fromUtf8(pro), QString::fromUtf8(item),
                                QString::fromUtf8(origin), QString::fromUtf8(money), num, yearOffset);
    }
    void editable() { host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year)); }
};

QStringList titles(const DataGrid *grid)
{
    QStringList names;
    for (int i = 0; i < grid->columnCount(); ++i)
        names << grid->column(i)->fieldName() + QLatin1Char('=') + grid->column(i)->title();
    return names;
}

QStringList fields(const DataGrid *grid)
{
    QStringList names;
    for (int i = 0; i < grid->columnCount(); ++i)
        names << grid->column(i)->fieldName();
    return names;
}

} // namespace

TEST_F(MoneyBudgetsLoad, ASingleOrganisationGetsItsItemsSourcesAndFigures)
{
    editable();
    auto form = create();
    open(*form, QStringLiteral("1.01."));
    EXPECT_FALSE(form->SummaryMode);
    EXPECT_FALSE(form->Locked);
    EXPECT_EQ(form->OrganiseId, QStringLiteral("1.01."));
    EXPECT_EQ(form->OrganiseLabel, QStringLiteral("[1.01.] 第一中学"));
    EXPECT_EQ(form->OwnOriginId, QStringLiteral("1."));
    EXPECT_EQ(form->OwnOriginField, QStringLiteral("Ori_0"));
    EXPECT_EQ(fields(form->BudgetGrid), (QStringList{"Id", "Name", "LastYear", "Ask_0", "Money_0", "Ask_1", "Money_1", "Ask_2",
                                                     "Money_2", "AskMoney", "MoneyData", "Ori_0", "Ori_1", "Explain"}));
    EXPECT_EQ(form->BudgetGrid->column(3)->title(), QStringLiteral("本年度预算数|301.|工资福利支出|申请数"));
    EXPECT_EQ(form->BudgetGrid->column(4)->title(), QStringLiteral("本年度预算数|301.|工资福利支出|核定数"));
    EXPECT_EQ(form->BudgetGrid->column(9)->title(), QStringLiteral("本年度预算数|合计|申请数"));
    EXPECT_EQ(form->BudgetGrid->column(11)->title(), QStringLiteral("资金来源|财政拨款"));
    EXPECT_EQ(fields(form->ProjectGrid), (QStringList{"Org_Id", "Num", "Explain", "Pro_Id", "Item_Id", "AskMoney", "MoneyData",
                                                      "Ori_0", "Ori_1", "Notes"}));

    EXPECT_EQ(value(*form, ".", "MoneyData"), QStringLiteral("220"));
    EXPECT_EQ(value(*form, ".", "AskMoney"), QStringLiteral("260"));
    EXPECT_EQ(value(*form, "1.", "MoneyData"), QStringLiteral("150"));
    EXPECT_EQ(value(*form, "1.01.", "Money_0"), QStringLiteral("100"));
    EXPECT_EQ(value(*form, "1.01.", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, "1.", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, ".", "LastYear"), QStringLiteral("90"));
    EXPECT_EQ(value(*form, "1.02.", "Ori_0"), QStringLiteral("30"));
    EXPECT_EQ(value(*form, "1.02.", "Ori_1"), QStringLiteral("20"));
    EXPECT_EQ(value(*form, ".", "Ori_0"), QStringLiteral("200"));
    EXPECT_EQ(value(*form, ".", "Ori_1"), QStringLiteral("20"));
    ASSERT_EQ(form->ProjectDataSet->recordCount(), 1);
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Explain")).asString(), QStringLiteral("电脑"));
    EXPECT_EQ(form->ProjectDataSet->fieldByName(QStringLiteral("Ori_0")).asString(), QStringLiteral("70"));
    EXPECT_TRUE(form->PageControl->isTabVisible(1));
    EXPECT_EQ(form->PageControl->currentWidget(), form->BudgetSheet);
    EXPECT_EQ(form->BudgetGrid->frozenColumns(), 2);
    EXPECT_EQ(host.toolState(form->BtnBudItem, tbUserButton), std::optional<bool>(true));
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("财政拔款预算表  -  [1.01.] 第一中学      %1 年度").arg(year));
}
