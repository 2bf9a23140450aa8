// Loads and reports beside a writer that switches one organisation between two budgets:
// every result must show one of the two, never a mixture of both.

#include "EntryPicker.h"

#include "entry/MoneyBudgets.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"
#include "tests/support/Figures.h"
#include "tests/support/TestHost.h"

#include "platform/data/Connection.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

// Budget v holds v * 1000 in every amount of both years and "v" as its explanation.
QStringList budgetStatements(int v)
{
    // Budgets 1 and 2 write 1000 and 2000, so an amount divided by 1000 names the budget it came
    // from.
    const QString a = QString::number(v * 1000);
    // The deletes come first, so the same list both seeds the empty tables and replaces an earlier
    // budget without leaving its rows beside the new ones.
    QStringList s = {QStringLiteral("DELETE FROM CFB_ORIEXT WHERE Inc = 1 AND Org_Id = '01.'"),
                     QStringLiteral("DELETE FROM CFB_BUDEXT WHERE Inc = 1 AND Org_Id = '01.'"),
                     QStringLiteral("DELETE FROM CFB_BUDMAIN WHERE Inc = 1 AND Org_Id = '01.'")};
    // Last year gets the same amounts as this year, so a last-year column betrays a mixture just
    // as well as a this-year column.
    for (int year : {2024, 2025}) {
        for (const auto &[pro, item] : {std::pair{"1.", "A."}, std::pair{"2.", "B."}}) {
            s << QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, RowIdent)"
                                " VALUES (1, %1, 0, '01.', '%2', '%3', 0, %4, %4, '01.|0')")
                     .arg(year).arg(QLatin1String(pro), QLatin1String(item), a);
            s << QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)"
                                " VALUES (1, %1, 0, 0, '01.', '%2', '%3', '1.', %4, '01.|0')")
                     .arg(year).arg(QLatin1String(pro), QLatin1String(item), a);
        }
        // The explanation goes to project 1. alone, which is why budgetsShown reads it from that
        // row and not from 2.
        s << QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, %1, '01.', '1.', '%2')")
                 .arg(year)
                 .arg(v);
    }
    // One detail line of the special project, with its source share.
    s << QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, MoneyData, Explain, RowIdent)"
                        " VALUES (1, 2025, 0, '01.', '9.', 'C.', 1, %1, %1, '%2', '01.|1')")
             .arg(a)
             .arg(v);
    // The share is as large as the line itself and carries the line's Num 1 and RowIdent '01.|1',
    // so line and share must show the same v.
    s << QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, RowIdent)"
                        " VALUES (1, 2025, 0, 1, '01.', '9.', 'C.', '1.', %1, '01.|1')")
             .arg(a);
    return s;
}

// Runs a writer thread on its own connection beside the test body. SetUp leaves budget 1 in place
// before the thread starts, and TearDown stops and joins it. The two atomics are the state both
// threads touch while they run.
class TornRead : public ::testing::Test
{
protected:
    TestHost host;
    std::atomic<bool> stop{false};
    std::atomic<int> switches{0};
    // A plain string without a lock: the writer sets it as its last act, and TearDown reads it
    // after join().
    QString writerError;
    std::thread writer;

    void SetUp() override
    {
        for (const char *s : {
                 "INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额')",
                 "INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '行政')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '财政拨款')",
                 "INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) VALUES (1, '01.', '01', '办公室', '.', 1, 1, '1.')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '人员')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '2.', '2', '.', '公用')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsSpecial) VALUES (1, '9.', '9', '.', '专项', 1)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'A.', 'A', '.', '工资', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'B.', 'B', '.', '公用', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'C.', 'C', '.', '设备', 0)",
             })
            host.db().exec(QString::fromUtf8(s));
        // Budget 1 is complete before the writer exists, so even the earliest read finds a whole
        // budget.
        for (const QString &statement : budgetStatements(1))
            host.db().exec(statement);
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"));
        // Captured by value, so the thread opens a connection of its own and shares none with the
        // host.
        const QString connectionString = host.db().connectionString();
        writer = std::thread([this, connectionString] {
            try {
                auto connection = Connection::open(connectionString);
                // 3 - v turns 2 into 1 and 1 into 2. It starts at 2 because budget 1 is already
                // stored, so the first pass is a real change.
                for (int v = 2; !stop; v = 3 - v) {
                    // The deletes and inserts of one switch form one transaction. Without it a
                    // reader could meet the emptied tables or a half-written budget, and the test
                    // would blame the loads for it.
                    connection->beginTransaction();
                    for (const QString &statement : budgetStatements(v))
                        connection->execute(statement);
                    connection->commit();
                    // Counted after the commit, so a higher count means another whole budget is in
                    // the tables.
                    ++switches;
                }
            } catch (const DataError &error) {
                writerError = error.message();
            }
        });
    }
    void TearDown() override
    {
        // Must precede join(), or the loop would never end. The flag is tested between switches,
        // so a transaction under way still finishes.
        stop = true;
        // If SetUp failed before starting the thread, TearDown still runs, and join() on an empty
        // thread would throw.
        if (writer.joinable())
            writer.join();
        EXPECT_EQ(writerError, QString());
    }
};

// The budgets a loaded entry window shows: v for each amount of v * 1000 and each
// explanation "v".
std::set<int> budgetsShown(const TMoneyBudget &form)
{
    // One element means a consistent result and two a mixture. An empty set means that nothing was
    // shown, and the test counts that as torn too.
    std::set<int> seen;
    const MemDataSet &rows = *form.BudgetDataSet;
    const QStringList amounts = {QStringLiteral("MoneyData"), QStringLiteral("AskMoney"), QStringLiteral("LastYear"),
                                 QStringLiteral("Ask_0"),     QStringLiteral("Money_0"),  QStringLiteral("Ask_1"),
                                 QStringLiteral("Money_1"),   QStringLiteral("Ori_0")};
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString id = rows.valueAt(row, rows.fieldIndex(QStringLiteral("Id"))).toString();
        if (id != u"1." && id != u"2.")
            continue;
        for (const QString &field : amounts) {
            const QVariant value = rows.valueAt(row, rows.fieldIndex(field));
            // Null and zero belong to neither budget, and a zero would enter the set as a false
            // third value. Otherwise 2000 divided by 1000 gives 2.
            if (!value.isNull() && !value.value<Currency>().isZero())
                seen.insert(int(value.value<Currency>().raw() / Currency::Scale / 1000));
        }
        // An explanation missing here converts to 0, which joins the amounts' v as a second
        // element and so counts as torn.
        if (id == u"1." && !form.SummaryMode)
            seen.insert(rows.valueAt(row, rows.fieldIndex(QStringLiteral("Explain"))).toString().toInt());
    }
    // A roll-up's detail lines: each amount and share is v * 1000, the explanation "v".
    const MemDataSet &lines = *form.ProjectDataSet;
    for (int row = 0; row < lines.rowCount(); ++row) {
        // Amount fields are recognised by their type, so share columns are covered without naming
        // them.
        for (int field = 0; field < lines.fieldCount(); ++field) {
            const QVariant value = lines.valueAt(row, field);
            if (value.metaType() == QMetaType::fromType<Currency>() && !value.value<Currency>().isZero())
                seen.insert(int(value.value<Currency>().raw() / Currency::Scale / 1000));
        }
        seen.insert(lines.valueAt(row, lines.fieldIndex(QStringLiteral("Explain"))).toString().toInt());
    }
    return seen;
}

// The budgets a report by item shows: this year's and last year's amount of each item.
std::set<int> budgetsShown(const TBudgetTotal &form)
{
    std::set<int> seen;
    const DataGrid &grid = *form.BudSumGrid;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QString id = grid.fieldValue(row, QStringLiteral("Id")).toString();
        if (id != u"A." && id != u"B." && id != u"C.")
            continue;
        // C. has its line in 2025 alone, so its last-year value adds nothing to the set.
        for (const char *field : {"MoneyData", "LastYear"}) {
            const QVariant value = grid.fieldValue(row, QString::fromLatin1(field));
            if (!value.isNull() && !value.value<Currency>().isZero())
                seen.insert(int(value.value<Currency>().raw() / Currency::Scale / 1000));
        }
    }
    return seen;
}

} // namespace

TEST_F(TornRead, LoadsAndReportsBesideAWriterShowOneBudget)
{
    const int rounds = reliabilityCount(30, 1000);
    int checked = 0, torn = 0;
    std::set<int> budgets;
    // Both forms live through all rounds, so each load also has to replace what the round before
    // left in them.
    auto entry = std::unique_ptr<TMoneyBudget>(CreateUserForm<TMoneyBudget>(nullptr));
    auto report = std::unique_ptr<TBudgetTotal>(CreateUserForm<TBudgetTotal>(nullptr));
    for (int round = 0; round < rounds; ++round) {
        // Each round reads while the writer is at work, after at least one switch more.
        const int before = switches;
        // Waits for a commit newer than the last look, for at least five seconds before giving up.
        // A round that gives up adds no switch of its own, which the count at the end may then
        // reveal.
        for (int waited = 0; switches == before && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answerOrganisePicker(host, QStringLiteral("01."));
        entry->OpenClick();
        std::set<int> seen = budgetsShown(*entry);
        ++checked;
        // The comparison adds 1 for an empty set as well as for a mixed one.
        torn += seen.size() != 1;
        budgets.insert(seen.begin(), seen.end());

        // A roll-up read whole, as the batch reads it: the sheet and its lines in one state.
        answerOrganisePicker(host, QStringLiteral("."));
        entry->openWithLines();
        seen = budgetsShown(*entry);
        // budgetStatements writes a single detail line. Were it missing, the sheet alone could
        // still yield one budget, so the set would not notice.
        EXPECT_EQ(entry->ProjectDataSet->rowCount(), 1);
        ++checked;
        torn += seen.size() != 1;
        budgets.insert(seen.begin(), seen.end());

        // Dialogs other than the filter are rejected. The year is chosen before UpdateSummary(),
        // so the summary is built from it.
        host.onModal = [](QDialog *dialog) {
            auto *filter = qobject_cast<TOpenFilterDialog *>(dialog);
            if (!filter)
                return int(QDialog::Rejected);
            filter->BudgetYear->setCurrentIndex(filter->BudgetYear->findText(QStringLiteral("2025")));
            filter->UpdateSummary();
            return int(QDialog::Accepted);
        };
        report->OpenClick();
        EXPECT_EQ(report->refreshError(), QString());
        seen = budgetsShown(*report);
        ++checked;
        torn += seen.size() != 1;
        budgets.insert(seen.begin(), seen.end());
    }
    printFigure("torn-read results checked", checked);
    printFigure("torn-read results torn", torn);
    printFigure("torn-read budget switches", switches);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.constFirst().text.toStdString();
    // The writer really switched while the results were read.
    EXPECT_GE(switches, rounds);
    // Both budgets must have been seen, or the reads never met a change. This also catches a
    // uniform but impossible value, such as 3 from adding 1000 and 2000.
    EXPECT_EQ(budgets, (std::set<int>{1, 2}));
}
