// The demo database opens as real budgets: every figure on the form is what is stored.
#include "EntryFixture.h"

#include "host/DemoData.h"
#include "host/Host.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"

namespace {

// Builds the demo database once per test and sums its tables directly in SQL, so the form's
// figures are held against the stored rows and not against other figures of the form.
class MoneyBudgetsDemo : public EntryFixture
{
protected:
    void SetUp() override
    {
        // The demo brings its own units and code tables.
        exec(QStringLiteral("DELETE FROM CFB_FEND"));
        exec(QStringLiteral("DELETE FROM SYS_INC"));
        // The demo is written through a second Host on the same connection string, so the test's
        // own host later reads the rows populate stored.
        Host demo(Connection::open(host.db().connectionString()));
        DemoData::populate(demo);
        host.operatorCode = QString::fromLatin1(DemoData::operatorCode);
        for (int inc : {1, 2}) {
            // setSetting takes no unit, so host.inc is switched before each call. The loop leaves
            // unit 2 current; a test chooses its unit itself.
            host.inc = inc;
            host.setSetting(QStringLiteral("Tarnwick.EditYear"), QString::number(DemoData::thisYear));
        }
    }
    QStringList column(const QString &statement)
    {
        Query query;
        query.setConnection(&host.connection());
        query.addSql(statement);
        query.open();
        QStringList values;
        for (query.first(); !query.eof(); query.next())
            values << query.field(0).asString();
        return values;
    }
    QString sum(const QString &table, const QString &org, int year)
    {
        // An empty org drops the Org_Id condition, which turns the sum into the total of the
        // current unit.
        const QString total = host.db().scalar(QStringLiteral("SELECT SUM(MoneyData) FROM %1 WHERE Inc = %2 AND IsYear = %3%4")
                                                   .arg(table).arg(host.inc).arg(year)
                                                   .arg(org.isEmpty() ? QString() : QStringLiteral(" AND Org_Id = '%1'").arg(org)));
        // SUM over no rows is NULL and comes back as an empty string here, not "0". Other totals
        // pass through Currency to get the same text form as the form's amounts.
        return total.isEmpty() ? QString() : Currency::fromString(total).toString();
    }
    static Currency sources(TMoneyBudget &form)
    {
        Currency total;
        for (const auto &c : form.OriginColumns)
            total += amount(form, QStringLiteral("."), QStringLiteral("Ori_%1").arg(c->Index));
        return total;
    }
};

} // namespace

TEST_F(MoneyBudgetsDemo, EveryOrganisationOpensWithTheFiguresStored)
{
    for (int inc : {2, 1}) {
        host.inc = inc;
        // The form is created after host.inc is set and then reopened for each organisation, so a
        // figure left over from the previous one would fail the comparison.
        auto form = create();
        const QStringList organisations =
            column(QStringLiteral("SELECT Id FROM CFB_ORGANISE WHERE Inc = %1 AND IsClass = 0 ORDER BY Id").arg(inc));
        ASSERT_GT(organisations.size(), 20);
        for (int i = 0; i < organisations.size(); ++i) {
            const QString org = organisations[i];
            SCOPED_TRACE(QStringLiteral("unit %1, %2").arg(inc).arg(org).toStdString());
            Choice choice;
            choice.organiseId = org;
            choice.year = DemoData::thisYear;
            open(*form, choice);
            ASSERT_EQ(form->OrganiseId, org);
            EXPECT_GT(form->BudgetDataSet->recordCount(), 5);
            EXPECT_FALSE(form->ItemColumns.empty());
            EXPECT_EQ(value(*form, QStringLiteral("."), QStringLiteral("MoneyData")), sum(QStringLiteral("CFB_BUDEXT"), org, DemoData::thisYear));
            EXPECT_EQ(sources(*form).toString(), sum(QStringLiteral("CFB_ORIEXT"), org, DemoData::thisYear));
            // Last year's figure is held against the sources table of the year before, not against
            // CFB_BUDEXT as MoneyData is.
            EXPECT_EQ(value(*form, QStringLiteral("."), QStringLiteral("LastYear")), sum(QStringLiteral("CFB_ORIEXT"), org, DemoData::lastYear));
            // Every row's sources add up to its approved amount.
            for (int r = 0; r < form->BudgetDataSet->rowCount(); ++r) {
                // Starts again at zero for each row; group rows are checked like the others.
                Currency split;
                for (const auto &c : form->OriginColumns)
                    split += form->BudgetDataSet->valueAt(r, form->BudgetDataSet->fieldIndex(QStringLiteral("Ori_%1").arg(c->Index))).value<Currency>();
                EXPECT_EQ(split, form->BudgetDataSet->valueAt(r, form->BudgetDataSet->fieldIndex(QStringLiteral("MoneyData"))).value<Currency>())
                    << r;
            }
            // The farming department is kept by another operator.
            const QString dept = column(QStringLiteral("SELECT Dept_Id FROM CFB_ORGANISE WHERE Inc = %1 AND Id = '%2'").arg(inc).arg(org)).value(0);
            EXPECT_EQ(form->Locked, dept == u"5");
        }
        Choice whole;
        // organiseId stays unset, which opens the whole unit, so the expected sum is taken with an
        // empty org.
        whole.year = DemoData::thisYear;
        open(*form, whole);
        EXPECT_EQ(value(*form, QStringLiteral("."), QStringLiteral("MoneyData")), sum(QStringLiteral("CFB_BUDEXT"), QString(), DemoData::thisYear));
        showLines(*form);
        EXPECT_GT(form->ProjectDataSet->recordCount(), 10);
    }
}
