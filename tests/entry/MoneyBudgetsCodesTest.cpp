// Codes that hold SQL's special characters, and the order of codes on any collation.
#include "EntryFixture.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"

#include <QRegularExpression>

namespace {

// The five groups have one leaf each, and their amounts are different powers of ten, so a total
// that takes in a neighbour's rows shows it by its digits. If A%. were read as a pattern it would
// also match AB. and A_., and this year's total would come to 222 instead of 2.
class MoneyBudgetsCodes : public EntryFixture
{
protected:
    void SetUp() override
    {
        addDept(1);
        addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
        addProject(QStringLiteral("1."), QStringLiteral("基本支出"), true);
        addProject(QStringLiteral("1.01."), QStringLiteral("工资福利"));
        addProject(QStringLiteral("9."), QStringLiteral("专项"), false, true);
        addItem(QStringLiteral("301."), QStringLiteral("工资"));
        // Groups whose codes a LIKE pattern would widen, each with a leaf of its own.
        const struct { const char *group; const char *amount; } groups[] = {
            {"A%.", "1"}, {"AB.", "10"}, {"A_.", "100"}, {"Q'.", "1000"}, {"QQ.", "10000"}};
        for (const auto &g : groups) {
            const QString group = QString::fromUtf8(g.group);
            const QString leaf = group + QStringLiteral("1.");
            addOrganise(group, QStringLiteral("组") + group, true);
            addOrganise(leaf, QStringLiteral("单位") + leaf);
            const QString money = QString::fromUtf8(g.amount);
            addAmount(leaf, QStringLiteral("1.01."), QStringLiteral("301."), money, money);
            addSource(leaf, QStringLiteral("1.01."), QStringLiteral("301."), QStringLiteral("1."), money);
            addAmount(leaf, QStringLiteral("9."), QStringLiteral("301."), money, money, 1, 0, QStringLiteral("线"));
            addSource(leaf, QStringLiteral("9."), QStringLiteral("301."), QStringLiteral("1."), money, 1);
            addAmount(leaf, QStringLiteral("1.01."), QStringLiteral("301."), money, money, 0, -1);
            addSource(leaf, QStringLiteral("1.01."), QStringLiteral("301."), QStringLiteral("1."), money, 0, -1);
        }
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(year));
    }
};

/// Entry tests on a PostgreSQL database whose collation is not C.
class MoneyBudgetsCodeOrder : public EntryFixture
{
protected:
    MoneyBudgetsCodeOrder() : EntryFixture(QString::fromLatin1(TestDatabase::LanguageCollation)) {}
};

} // namespace

TEST_F(MoneyBudgetsCodes, ACodeWithWildcardsOrQuotesLoadsOnlyItsOwnRows)
{
    struct Case { const char *id; const char *money; };
    const Case cases[] = {{"A%.", "1"}, {"A_.", "100"}, {"Q'.", "1000"}, {"A%.1.", "1"}, {"Q'.1.", "1000"}};
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        SCOPED_TRACE(c.id);
        const QString money = QString::fromUtf8(c.money);
        // One form serves all the loads of a case, so rows or columns left over from the load
        // before would also upset the totals.
        auto form = create();
        for (int expendTo : {0, 1, 2}) {
            Choice choice;
            choice.organiseId = id;
            choice.expendTo = expendTo;
            open(*form, choice);
            // In this data the ids that end in "1." are the leaves; a group's id has a letter, a
            // quote or a wildcard before its dot. A leaf is loaded once, as the loop ends when the
            // form is not in summary mode.
            EXPECT_EQ(form->SummaryMode, !id.endsWith(QStringLiteral("1.")));
            // The leaf's project row and its special line, nothing of the look-alike codes.
            const QString twice = (Currency::fromString(money) * 2).toString();
            EXPECT_EQ(value(*form, ".", "MoneyData"), twice);
            EXPECT_EQ(value(*form, ".", "Ori_0"), twice);
            EXPECT_EQ(value(*form, ".", "LastYear"), money);
            showLines(*form);
            EXPECT_EQ(form->ProjectDataSet->recordCount(), 1);
            for (const auto &column : form->ItemColumns)
                EXPECT_TRUE(column->OrgId.startsWith(id)) << column->OrgId.toStdString();
            if (!form->SummaryMode)
                break;
        }
    }
}

TEST_F(MoneyBudgetsCodes, EveryStatementOfALoadIsRestrictedToTheUnitAndQuotesItsIds)
{
    auto form = create();
    // Drops what creating the form has run, so that the checks below see the statements of the
    // nine loads alone.
    host.statements.clear();
    for (const char *id : {"Q'.1.", "Q'.", "."})
        for (int expendTo : {0, 1, 2}) {
            Choice choice;
            choice.organiseId = QString::fromUtf8(id);
            choice.expendTo = expendTo;
            open(*form, choice);
        }
    // Without a lower bound the loop below would pass on an empty list.
    ASSERT_GT(host.statements.size(), 40);
    int quoted = 0;
    for (const QString &statement : host.statements) {
        EXPECT_TRUE(statement.contains(QStringLiteral("Inc = "))) << statement.toStdString();
        // The id Q' only ever appears with its quote doubled.
        EXPECT_FALSE(statement.contains(QRegularExpression(QStringLiteral("Q'[^']|Q'$")))) << statement.toStdString();
        if (statement.contains(QStringLiteral("Q''")))
            ++quoted;
        EXPECT_FALSE(statement.contains(QStringLiteral(" LIKE "))) << statement.toStdString();
    }
    // Six of the nine loads use an id with a quote. This count shows that the id did reach the
    // SQL, so the check for undoubled quotes had something to find.
    EXPECT_GT(quoted, 20);
}

TEST_F(MoneyBudgetsCodeOrder, RowsFollowCodeOrderWhateverTheCollation)
{
    addDept(1);
    addOrigin(QStringLiteral("1."), QStringLiteral("财政拨款"));
    addOrganise(QStringLiteral("1."), QStringLiteral("单位"));
    addItem(QStringLiteral("301."), QStringLiteral("工资"));
    // In code order the dot sorts before the digits, so 2.01. and 2.9. follow their group 2. and
    // come before 20. and 201. A collation that passes over punctuation would compare 2.01. as 201
    // and put 20. ahead of it.
    const QStringList codeOrder = {"2.", "2.01.", "2.9.", "20.", "201."};
    for (const QString &id : codeOrder)
        addProject(id, QStringLiteral("项目") + id, id == u"2.");
    // The money of a project is the length of its code: 5 for 2.01., 4 for 2.9., 3 for 20. and 4
    // for 201., 16 in all. The group 2. has no amount of its own and should sum to 5 + 4 = 9.
    for (const QString &id : codeOrder.mid(1))
        addAmount(QStringLiteral("1."), id, QStringLiteral("301."), QStringLiteral("0"), QString::number(id.size()));
    // If the database sorted these codes like the form does, the test would pass without proving
    // anything, so the difference is checked first.
    if (TestDatabase::usesPostgreSql()) {
        // The database itself orders these codes otherwise.
        Query query;
        query.setConnection(&host.connection());
        query.addSql(QStringLiteral("SELECT Id FROM CFB_PROJECT ORDER BY Id"));
        query.open();
        QStringList databaseOrder;
        for (query.first(); !query.eof(); query.next())
            databaseOrder << query.field(0).asString();
        EXPECT_NE(databaseOrder, codeOrder);
    }
    auto form = create();
    open(*form, QStringLiteral("1."));
    QStringList rows;
    // Column 0 holds the row's id, and the grand total "." stands before the projects.
    for (int row = 0; row < form->BudgetDataSet->rowCount(); ++row)
        rows << form->BudgetDataSet->valueAt(row, 0).toString();
    EXPECT_EQ(rows, QStringList{"."} + codeOrder);
    EXPECT_EQ(value(*form, "2.", "MoneyData"), QStringLiteral("9")); // 2.01. and 2.9. only
    EXPECT_EQ(value(*form, ".", "MoneyData"), QStringLiteral("16"));
}
