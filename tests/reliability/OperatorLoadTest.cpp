// Twenty operators at once on one PostgreSQL database, each on a connection of its own,
// load, edit and save their own organisation's budget round after round; afterwards every
// organisation holds exactly what its operator saved last.

#include "tests/entry/StoredBudget.h"
#include "tests/support/Figures.h"
#include "tests/support/TestHost.h"

#include "entry/BudgetWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Sets both the number of organisations SetUp seeds and the number of threads started, so operator
// n has rows of its own to load.
constexpr int Operators = 20;
constexpr int Year = 2025;

// Pads the number to two digits and adds the closing dot of an Id: 7 gives "07.", 20 gives "20.".
// SetUp and the test both name organisations through it, so the two agree.
QString organise(int n) { return QStringLiteral("%1.").arg(n, 2, 10, QLatin1Char('0')); }

// Seeds one small budget for each organisation, then offers the sum of a table for one of them.
// The test body compares those sums with what the threads report.
class OperatorLoad : public ::testing::Test
{
protected:
    TestHost host;

    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no thread is started on
        // another database.
        if (!TestDatabase::usesPostgreSql())
            GTEST_SKIP() << "the load runs on PostgreSQL";
        // Reference rows shared by all the operators: two sources, two ordinary projects, one
        // special project (IsSpecial 1) whose budget is kept as detail lines, and two items.
        for (const char *s : {
                 "INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额')",
                 "INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '行政')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '01.', '01', '.', '财政拨款')",
                 "INSERT INTO CFB_ORIGIN (Inc, Id, Item, Parent, Name) VALUES (1, '02.', '02', '.', '上级补助')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '1.', '1', '.', '人员')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name) VALUES (1, '2.', '2', '.', '公用')",
                 "INSERT INTO CFB_PROJECT (Inc, Id, Item, Parent, Name, IsSpecial) VALUES (1, '3.', '3', '.', '专项', 1)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'A.', 'A', '.', '工资', 0)",
                 "INSERT INTO CFB_BUDITEM (Inc, Id, Item, Parent, Name, IsIn) VALUES (1, 'B.', 'B', '.', '公用', 0)",
             })
            host.db().exec(QString::fromUtf8(s));
        // Each organisation starts with 1 + 1 + 2 = 4 in CFB_BUDEXT but only 2 in CFB_ORIEXT, the
        // split of the detail line. The test wants the same sum in both tables at the end, so the
        // seeded rows alone can't satisfy it; a save must have written both.
        for (int n = 1; n <= Operators; ++n) {
            const QString org = organise(n);
            exec(QStringLiteral("INSERT INTO CFB_ORGANISE (Inc, Id, Item, Name, Parent, Fend_Id, Dept_Id, Ori_Id) "
                                "VALUES (1, '%1', '%2', '单位%2', '.', 1, 1, '01.')").arg(org).arg(n, 2, 10, QLatin1Char('0')));
            for (const char *item : {"A.", "B."})
                exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                    "MoneyData, RowIdent) VALUES (1, %1, 0, '%2', '1.', '%3', 0, 1, 1, '%2|0')")
                         .arg(Year).arg(org, QLatin1String(item)));
            exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                "MoneyData, Explain, RowIdent) VALUES (1, %1, 0, '%2', '3.', 'A.', 1, 2, 2, '设备', '%2|1')")
                     .arg(Year).arg(org));
            exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Ori_Id, Num, "
                                "MoneyData, RowIdent) VALUES (1, %1, 0, '%2', '3.', 'A.', '02.', 1, 2, '%2|1')")
                     .arg(Year).arg(org));
        }
    }

    void exec(const QString &statement) { host.db().exec(statement); }
    QString total(const char *table, const QString &org)
    {
        return host.db().scalar(QStringLiteral("SELECT SUM(MoneyData) FROM %1 WHERE Inc = 1 AND IsYear = %2 AND Org_Id = '%3'")
                                    .arg(QLatin1String(table)).arg(Year).arg(org));
    }
};

// While its thread runs, only that thread touches an Operator; the main thread reads it after the
// join. That order is what makes locks unnecessary, so nothing here may be read earlier.
struct Operator
{
    QString org;
    int saves = 0;
    QStringList errors;
    // Replaced only after a successful save, so a refused round leaves the sum of the budget that
    // is still stored.
    Currency expected; // the sum of the amounts of the last budget saved
    std::thread thread;
};

// One round: the budget as the window loads it, every amount grown, a new detail line
// every other round, saved against what was loaded.
bool round(Operator &op, const QString &connectionString, int n)
{
    // Image and fingerprint are declared outside the inner block because they outlive the
    // connection, which is released at the closing brace and not held during the save.
    BudgetImage image;
    QByteArray loaded;
    {
        auto connection = Connection::open(connectionString);
        image = storedImage(*connection, 1, Year, op.org);
        // Taken before any amount is changed: it must describe the budget as loaded, since save()
        // receives it to compare with what is stored.
        loaded = storedFingerprint(*connection, image);
    }
    // Adds up what is about to be saved, while the amounts grow. A cell stored as 1 is saved as
    // 2.25 in the first round and 3.50 in the second, so a lost round shows in the total.
    Currency sum;
    for (BudgetImage::SheetRow &row : image.rows)
        for (qsizetype i = 0; i < row.money.size(); ++i) {
            row.money[i] += Currency::fromString(QStringLiteral("1.25"));
            row.ask[i] = row.money[i];
            sum += row.money[i];
        }
    // Even rounds add a line copied from the first one, hence the check for an empty list. With
    // the one seeded line, round 2 adds number 2 with the amount 2, and round 4 adds number 3 with
    // the amount 4.
    if (n % 2 == 0 && !image.lines.isEmpty()) {
        BudgetImage::Line line = image.lines.constFirst();
        line.num = int(image.lines.size()) + 1;
        line.money = line.ask = Currency::fromInteger(n);
        // One entry for each source, with the whole amount on the first. The split has to add up
        // to line.money, or the total of CFB_ORIEXT would differ from that of CFB_BUDEXT.
        line.origins = QList<Currency>(image.originIds.size());
        line.origins[0] = line.money; // the window gives the organisation's own source the rest
        image.lines.append(line);
    }
    // Summed after the append, so that a line added in this round is counted too.
    for (const BudgetImage::Line &line : image.lines)
        sum += line.money;
    BudgetWriter writer(connectionString);
    // No two operators share an organisation, so this question should never come up. If it does,
    // it is recorded as an error and answered with no.
    writer.confirmReplace = [&] {
        op.errors << QStringLiteral("asked to replace another's work in round %1").arg(n);
        return false;
    };
    const BudgetWriter::Result result = writer.save(image, loaded);
    if (result.status != BudgetWriter::Status::Saved) {
        op.errors << QStringLiteral("round %1: %2").arg(n).arg(result.error);
        return false;
    }
    ++op.saves;
    op.expected = sum;
    return true;
}

// Starts one thread for each operator, joins them all, then compares both tables with the sum each
// operator remembers. Threads receive only their Operator, the connection string and the limits;
// the fixture's host stays with the main thread.
TEST_F(OperatorLoad, TwentyOperatorsSaveTheirOwnBudgetsAndEveryTotalHolds)
{
    using namespace std::chrono;
    const int rounds = reliabilityCount(4, 2000);
    // One deadline for all threads, looked at only between rounds: a round that has begun is
    // finished, so the run can last a little longer.
    const auto until = steady_clock::now() + seconds(fullReliabilityRun() ? 60 : 20);
    const QString connectionString = host.db().connectionString();
    // Sized once and never grown, because the threads hold references to its elements.
    std::vector<Operator> operators(Operators);
    for (int n = 0; n < Operators; ++n) {
        Operator &op = operators[size_t(n)];
        op.org = organise(n + 1);
        op.thread = std::thread([&op, &connectionString, rounds, until] {
            // An exception leaving a thread function would end the whole test program. Here it
            // becomes an error of this operator and stops its rounds, whereas a save that merely
            // returns false lets the next round go on.
            try {
                for (int r = 1; r <= rounds && steady_clock::now() < until; ++r)
                    round(op, connectionString, r);
            } catch (const std::exception &error) {
                op.errors << QString::fromUtf8(error.what());
            }
        });
    }
    int saves = 0, errors = 0, checked = 0, wrong = 0;
    for (Operator &op : operators) {
        // Must come before any other use of op: the join makes the thread's last writes visible
        // here.
        op.thread.join();
        saves += op.saves;
        errors += int(op.errors.size());
        EXPECT_TRUE(op.errors.isEmpty()) << op.org.toStdString() << ": " << op.errors.join(QLatin1Char('\n')).toStdString();
        // Without at least one save, expected would not describe a stored budget and the totals
        // below would prove nothing.
        EXPECT_GT(op.saves, 0) << op.org.toStdString();
        // Both tables hold exactly the last budget this operator saved: the sheet's amounts
        // and every detail line, and the split of each over the sources.
        for (const char *table : {"CFB_BUDEXT", "CFB_ORIEXT"}) {
            // Compared as amounts, not as the text the database gives for the sum.
            const Currency stored = Currency::fromString(total(table, op.org));
            ++checked;
            wrong += stored == op.expected ? 0 : 1;
            EXPECT_EQ(stored.toString(), op.expected.toString()) << table << ' ' << op.org.toStdString();
        }
    }
    printFigure("operators at once", Operators);
    printFigure("saves done", saves);
    printFigure("save errors", errors);
    printFigure("totals checked", checked);
    printFigure("totals wrong", wrong);
}

} // namespace
