/*
 * These tests open a budget form on one organisation and compare the rolled-up figures in its grid
 * with hand-computed sums and with the totals in the database. SetUp fills the database before a
 * form exists, and open then loads the chosen organisation, so whatever a test adds must be in
 * place before the load that should show it. Figures are read back by project id, where the id "."
 * is the grand total row. Further tests cover amounts without a column, projects outside the load,
 * a load broken off by an error, and column widths for very large amounts.
 */
#include "EntryFixture.h"

#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QFontMetrics>
#include <QTabWidget>

namespace {

/// One organisation with a nested project tree: 1. > 1.1. > 1.1.01., 1.1.02. and 1. > 1.02.;
/// the group 1. has amounts of its own.
class MoneyBudgetsFigures : public EntryFixture
{
protected:
    void SetUp() override
    {
        addDept(1);
        addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
        addOrigin(QStringLiteral("2."), QStringLiteral("其他资金"));
        addOrganise(QStringLiteral("1."), QStringLiteral("单位"));
        addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        addProject(QStringLiteral("1.1."), QStringLiteral("人员"), true);
        addProject(QStringLiteral("1.1.01."), QStringLiteral("工资"));
        addProject(QStringLiteral("1.1.02."), QStringLiteral("津贴"));
        addProject(QStringLiteral("1.02."), QStringLiteral("公用"));
        addItem(QStringLiteral("301."), QStringLiteral("工资福利支出"));
        addItem(QStringLiteral("302."), QStringLiteral("商品和服务支出"));
        // The last two strings are the requested and the approved amount. The approved ones add up
        // to 1000 + 200.5 + 300 + 4 = 1504.5 and the requested ones to 1000 + 300 + 500 + 4 =
        // 1804, the totals the tests expect.
        addAmount("1.", "1.1.01.", "301.", "1000", "1000");
        addSource("1.", "1.1.01.", "301.", "1.", "1000");
        addAmount("1.", "1.1.02.", "302.", "300", "200.5");
        // The 200.5 approved for 1.1.02. is split between two sources, 150.5 and 50, so that the
        // source columns together still equal the approved total.
        addSource("1.", "1.1.02.", "302.", "1.", "150.5");
        addSource("1.", "1.1.02.", "302.", "2.", "50");
        addAmount("1.", "1.02.", "302.", "500", "300");
        addSource("1.", "1.02.", "302.", "2.", "300");
        // The group's own amount, which the roll-up must not drop from its totals.
        addAmount("1.", "1.", "301.", "4", "4");
        addSource("1.", "1.", "301.", "1.", "4");
        // The trailing -1 puts the row in the previous year. Leaf 1.1.01. gets 800 and the group
        // 1.1. gets 7 of its own, hence the 807 expected for LastYear, while this year's totals
        // must not move.
        addAmount("1.", "1.1.01.", "301.", "0", "800", 0, -1);
        addSource("1.", "1.1.01.", "301.", "1.", "800", 0, -1);
        addAmount("1.", "1.1.", "301.", "0", "7", 0, -1);
        addSource("1.", "1.1.", "301.", "1.", "7", 0, -1);
        editable();
    }
    QString v(TMoneyBudget &form, const char *id, const char *field)
    {
        return value(form, QString::fromUtf8(id), QString::fromUtf8(field));
    }
    // Sums the approved amounts straight from the table for unit 1 and the fixture's year. The
    // result passes through Currency so that its text has the same form as a grid value and the
    // two can be compared as strings.
    QString stored(const char *table)
    {
        return Currency::fromString(host.db().scalar(QStringLiteral("SELECT SUM(MoneyData) FROM %1 WHERE Inc = 1 AND IsYear = %2")
                                                         .arg(QString::fromLatin1(table)).arg(year)))
            .toString();
    }
};

} // namespace

TEST_F(MoneyBudgetsFigures, GroupsAreTheirOwnFiguresPlusEverythingBelowCountedOnce)
{
    auto form = create();
    open(*form, QStringLiteral("1."));
    // The inner group sums its leaves.
    EXPECT_EQ(v(*form, "1.1.", "Money_0"), QStringLiteral("1000"));
    // Money_0 belongs to item 301. and Money_1 to item 302., so the two leaves of 1.1. land in
    // different columns and only meet in MoneyData.
    EXPECT_EQ(v(*form, "1.1.", "Money_1"), QStringLiteral("200.5"));
    EXPECT_EQ(v(*form, "1.1.", "MoneyData"), QStringLiteral("1200.5"));
    EXPECT_EQ(v(*form, "1.1.", "Ori_0"), QStringLiteral("1150.5"));
    // The outer group: its own 4, the leaves below it and no sub-group sum again.
    EXPECT_EQ(v(*form, "1.", "Money_0"), QStringLiteral("1004"));
    EXPECT_EQ(v(*form, "1.", "Money_1"), QStringLiteral("500.5"));
    // 4 + 1000 + 200.5 + 300 = 1504.5. Adding the 1200.5 of the sub-group 1.1. as well as its
    // leaves would give 2705 instead.
    EXPECT_EQ(v(*form, "1.", "MoneyData"), QStringLiteral("1504.5"));
    EXPECT_EQ(v(*form, "1.", "AskMoney"), QStringLiteral("1804"));
    // Last year: a group's own value plus everything below it.
    EXPECT_EQ(v(*form, "1.1.", "LastYear"), QStringLiteral("807"));
    EXPECT_EQ(v(*form, "1.", "LastYear"), QStringLiteral("807"));
    // The grand total is what is stored.
    EXPECT_EQ(v(*form, ".", "MoneyData"), stored("CFB_BUDEXT"));
    // The sources are compared with their own table, as the sum of both source columns: 1154.5
    // from source 1. and 350 from source 2.
    EXPECT_EQ((Currency::fromString(v(*form, ".", "Ori_0")) + Currency::fromString(v(*form, ".", "Ori_1"))).toString(),
              stored("CFB_ORIEXT"));
    EXPECT_EQ(v(*form, ".", "Money_0"), QStringLiteral("1004"));
}

TEST_F(MoneyBudgetsFigures, AmountsBeyondTheColumnsCountInEveryTotal)
{
    // The new items run from 400. to 463., one unit of money each. With 301. and 302. that makes
    // 66 items, two more than the 64 columns the form builds.
    for (int i = 0; i < 64; ++i) {
        const QString item = QStringLiteral("4%1.").arg(i, 2, 10, QLatin1Char('0'));
        addItem(item, QStringLiteral("科目%1").arg(i));
        EntryFixture::addAmount(QStringLiteral("1."), QStringLiteral("1.02."), item, QStringLiteral("1"), QStringLiteral("1"));
        EntryFixture::addSource(QStringLiteral("1."), QStringLiteral("1.02."), item, QStringLiteral("1."), QStringLiteral("1"));
    }
    auto form = create();
    open(*form, QStringLiteral("1."));
    ASSERT_EQ(form->ItemColumns.size(), 64u);
    // Items 301. and 302. sort first; 462. and 463. have no column.
    EXPECT_EQ(form->itemColumnOf(QStringLiteral("463.")), nullptr);
    // The row total counts 300 + 64 = 364, including the two items that have no column. Group 1.
    // rises in the same way from 1504.5 to 1568.5.
    EXPECT_EQ(v(*form, "1.02.", "MoneyData"), QStringLiteral("364"));
    EXPECT_EQ(v(*form, "1.", "MoneyData"), QStringLiteral("1568.5"));
    EXPECT_EQ(v(*form, ".", "MoneyData"), stored("CFB_BUDEXT"));
    Currency columns;
    for (const auto &c : form->ItemColumns)
        columns += amount(*form, QStringLiteral("1.02."), QStringLiteral("Money_%1").arg(c->Index));
    // The visible columns alone give 300 + 62 = 362. The gap of 2 to the row total shows that
    // MoneyData is not computed from the columns.
    EXPECT_EQ(columns.toString(), QStringLiteral("362"));
}

TEST_F(MoneyBudgetsFigures, AProjectTheLoadDidNotReadAddsToNoRow)
{
    addProject(QStringLiteral("7."), QStringLiteral("别的部门的项目"));
    // These flags keep project 7. out of the load for an organisation that is not in the
    // departmental mode, although its 9 is stored under the same organisation.
    exec(QStringLiteral("UPDATE CFB_PROJECT SET IsDept = 1, IsNoDept = 0 WHERE Id = '7.'"));
    addAmount("1.", "7.", "301.", "9", "9");
    auto form = create();
    open(*form, QStringLiteral("1."));
    // Record numbers start at 1, so 0 means that the project has no row. The stored 9 must then be
    // missing from the grand total too, or the rows would not add up to it.
    EXPECT_EQ(form->budgetRecNo(QStringLiteral("7.")), 0);
    EXPECT_EQ(v(*form, ".", "MoneyData"), QStringLiteral("1504.5"));
    // An organisation in the departmental mode sees the project.
    exec(QStringLiteral("UPDATE CFB_ORGANISE SET IsDept = 1"));
    open(*form, QStringLiteral("1."));
    EXPECT_NE(form->budgetRecNo(QStringLiteral("7.")), 0);
    // With the project loaded its 9 joins the total: 1504.5 + 9 = 1513.5.
    EXPECT_EQ(v(*form, ".", "MoneyData"), QStringLiteral("1513.5"));
}

TEST_F(MoneyBudgetsFigures, ALoadThatFailsMidwayLeavesAUsableForm)
{
    auto form = create();
    // The hook sees the statements of the load and throws at the chosen one, so the stages before
    // it have already filled their rows. Returning false lets a statement run normally.
    host.failStatement = [](const QString &statement) -> bool {
        // The sums by project and source.
        if (statement.contains(QStringLiteral("Pro_Id, Ori_Id")) && statement.contains(QStringLiteral("FROM CFB_ORIEXT")))
            throw DataError(QStringLiteral("database disk image is malformed"));
        return false;
    };
    EXPECT_THROW(open(*form, QStringLiteral("1.")), DataError);
    host.failStatement = nullptr;
    // The load switches the grids' data sets off while it works. An exception must still undo
    // that, or the form would stay frozen with no way to open another budget.
    EXPECT_FALSE(form->BudgetDataSet->controlsDisabled());
    EXPECT_FALSE(form->ProjectDataSet->controlsDisabled());
    EXPECT_EQ(form->BudgetDataSet->state(), DataSet::State::Browse);
    // What was read before the failure shows.
    EXPECT_EQ(v(*form, "1.1.01.", "MoneyData"), QStringLiteral("1000"));
    EXPECT_EQ(host.progress.last(), 0);
    EXPECT_EQ(host.toolState(form.get(), tbOpen), std::optional<bool>(true));
    EXPECT_EQ(host.toolState(form.get(), tbPrinter), std::optional<bool>(true));
    EXPECT_FALSE(form->BudgetGrid->isReadOnly());
    // The next load is whole again.
    open(*form, QStringLiteral("1."));
    // 50 + 300 = 350 in the second source, a figure that depends on the stage that failed before.
    EXPECT_EQ(v(*form, ".", "Ori_1"), QStringLiteral("350"));
}

TEST_F(MoneyBudgetsFigures, EveryAmountOfALargeBudgetShowsWhole)
{
    // This comes on top of the 300 already stored for the same project and item, so the grand
    // total becomes 98765432109.87 + 1504.5 = 98765433614.37.
    addAmount("1.", "1.02.", "302.", "98765432109.87", "98765432109.87");
    addSource("1.", "1.02.", "302.", "2.", "98765432109.87");
    addAmount("1.", "1.02.", "302.", "0", "12345678901.23", 0, -1);
    addOrganise(QStringLiteral("2."), QStringLiteral("小单位"));
    addAmount("2.", "1.02.", "301.", "5", "5");
    addSource("2.", "1.02.", "301.", "1.", "5");
    auto form = create();
    form->resize(1180, 520);
    form->show();
    open(*form, QStringLiteral("1."));
    DataGrid *grid = form->BudgetGrid;
    // A function rather than a stored list, because a load rebuilds the item and source columns
    // and the pointers of an earlier call must not be used after it.
    const auto amountColumns = [&] {
        std::vector<DataGridColumn *> columns;
        for (DataGridColumn *c : grid->visibleColumns()) {
            const QString f = c->fieldName();
            if (f == u"LastYear" || f == u"AskMoney" || f == u"MoneyData" || f.startsWith(u"Ask_") || f.startsWith(u"Money_")
                || f.startsWith(u"Ori_"))
                columns.push_back(c);
        }
        return columns;
    };
    // LastYear, a requested and an approved column for both items, the two totals and the two
    // sources make nine.
    ASSERT_EQ(amountColumns().size(), 9u);
    // Record numbers count from 1 and grid rows from 0, hence the subtraction.
    EXPECT_EQ(grid->cellText(form->budgetRecNo(QStringLiteral(".")) - 1, grid->columnByFieldName(QStringLiteral("MoneyData"))),
              QStringLiteral("98,765,433,614.37"));
    for (DataGridColumn *c : amountColumns())
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QRect cell = grid->cellRect(row, grid->indexOf(c));
            const QString text = grid->cellText(row, c);
            // The font the grid draws the cell in: the grand total is bold.
            const QFont font = grid->cellStyle(row, grid->indexOf(c), cell, grid->palette()).font;
            // elidedText returns its input unchanged only when the text fits, so equality means
            // that nothing is cut off. The 4 pixels are taken off the cell width before measuring.
            EXPECT_EQ(QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width() - 4), text)
                << c->fieldName().toStdString() << " row " << row;
        }

    // A small budget is shown in the declared widths again: last year's and the items'
    // columns 92, the totals and the sources those of the explanation.
    open(*form, QStringLiteral("2."));
    // The same form is used again on purpose: widths grown for the large budget must shrink back
    // when organisation 2., with its single amount of 5, is loaded.
    for (DataGridColumn *c : amountColumns()) {
        const QString f = c->fieldName();
        EXPECT_EQ(c->width(), f == u"LastYear" || f.startsWith(u"Ask_") || f.startsWith(u"Money_") ? 92 : 128)
            << f.toStdString();
    }
}
