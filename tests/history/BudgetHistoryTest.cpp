// The history as the writer keeps it: what each version holds, its differences against a
// direct comparison of the stored rows, two operators at once, and the removal of old versions.

#include "tests/entry/SmallBudget.h"
#include "tests/history/DirectDifferences.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Saves go through a BudgetWriter built from the connection string, while the checks read through
// the fixture's own connection, so they see what reached the database and not what a writer holds
// in memory.
class BudgetHistoryTest : public SmallBudget
{
protected:
    const QString org = QStringLiteral("01.02.");

    // The fingerprint is taken at the moment of the call, so saves made one after another each
    // start from the budget the previous one left. A test that needs an outdated fingerprint has
    // to drive BudgetWriter itself, as the one with two operators does. The question about
    // replacing is answered with yes.
    BudgetWriter::Result save(const BudgetImage &b, const QString &op = QStringLiteral("001"),
                              BudgetHistoryKind kind = BudgetHistoryKind::Save)
    {
        BudgetWriter writer(db.connectionString());
        writer.operatorCode = op;
        writer.kind = kind;
        writer.confirmReplace = [] { return true; };
        return writer.save(b, storedFingerprint(b));
    }
    StoredCells now() { return storedCells(db.connection(), 1, 2025, org); }
};

TEST_F(BudgetHistoryTest, EachVersionHoldsWhatItStoredAndItsDifferencesAreTheRowsThatChanged)
{
    // Has to be read before the first save, as that replaces the rows. It is the expected content
    // of state 0.
    const StoredCells before = now();
    BudgetImage a = image();
    const BudgetWriter::Result first = save(a, QStringLiteral("张三"));
    ASSERT_EQ(first.status, BudgetWriter::Status::Saved) << first.error.toStdString();
    const StoredCells afterA = now();

    BudgetImage b = image();
    // The edits cover different kinds of difference: an amount with all four decimals, a text that
    // becomes null, an asked amount, a changed split over the origins and, with the appended line,
    // rows that only the newer state has.
    b.rows[0].money[0] = money("123.4567");
    b.rows[0].explain = QVariant();
    b.rows[1].ask[1] = money("8");
    b.lines[0].notes = QVariant();
    b.lines[0].origins = {money("5"), money("15")};
    b.lines.append({2, QStringLiteral("2."), QStringLiteral("B."), money("3"), money("0"), QStringLiteral("新的"), QVariant(),
                    {money("0"), money("0")}});
    const BudgetWriter::Result second = save(b, QStringLiteral("李四"), BudgetHistoryKind::Import);
    ASSERT_EQ(second.status, BudgetWriter::Status::Saved) << second.error.toStdString();
    const StoredCells afterB = now();
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(second.version, 2);

    // Newest first, with who, how and the totals the three tables had.
    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2025, org);
    // Stops the test here if the count is off, as the lines below index both entries.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].version, 2);
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("李四"));
    EXPECT_EQ(versions[0].kind, BudgetHistoryKind::Import);
    EXPECT_EQ(versions[1].operatorCode, QStringLiteral("张三"));
    EXPECT_EQ(versions[1].kind, BudgetHistoryKind::Save);
    // Equal times are allowed, since two saves in quick succession can carry the same timestamp.
    EXPECT_LE(versions[1].savedAt, versions[0].savedAt);
    // secsTo is negative when the saved time lies ahead of the clock read here, hence qAbs.
    EXPECT_LE(qAbs(versions[0].savedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // Adds up one column over the CFB_BUDEXT rows of a snapshot. The bar in the prefix ends the
    // table name, because the snapshot's keys start with the table and a bar. The column must be
    // one that storedCells reads as an amount.
    const auto sum = [](const StoredCells &cells, const char *column) {
        Currency total;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.key().startsWith(QLatin1String("CFB_BUDEXT|")))
                total += it->value(QString::fromLatin1(column)).value<Currency>();
        return total;
    };
    EXPECT_EQ(versions[1].askBefore, sum(before, "AskMoney"));
    EXPECT_EQ(versions[1].moneyBefore, sum(before, "MoneyData"));
    EXPECT_EQ(versions[1].askAfter, sum(afterA, "AskMoney"));
    // Nothing writes between the two saves, so the second version has to start from the totals the
    // first one ended with.
    EXPECT_EQ(versions[0].moneyBefore, versions[1].moneyAfter);
    EXPECT_EQ(versions[0].moneyAfter, sum(afterB, "MoneyData"));
    EXPECT_EQ(latestBudgetVersion(db.connection(), 1, 2025, org)->operatorCode, QStringLiteral("李四"));
    // An organisation without versions gives an empty optional. Its id contains a quote, so the
    // lookup also has to cope with that in its SQL.
    EXPECT_FALSE(latestBudgetVersion(db.connection(), 1, 2025, QStringLiteral("O'Neil.")).has_value());

    // Every pair of states: before the first version (0), after each, and now.
    const QList<std::pair<int, StoredCells>> states = {{0, before}, {1, afterA}, {2, afterB}, {CurrentBudget, afterB}};
    // Four states against four make 16 pairs. A state paired with itself must give no differences,
    // as must 2 with CurrentBudget, and the reversed pairs show the appended line as rows that
    // disappear.
    for (const auto &[older, olderCells] : states)
        for (const auto &[newer, newerCells] : states) {
            const QStringList expected = directDifferences(olderCells, newerCells);
            const QList<BudgetDifference> found =
                budgetDifferences(budgetContentAfter(db.connection(), 1, 2025, org, older),
                                  budgetContentAfter(db.connection(), 1, 2025, org, newer));
            EXPECT_EQ(historyDifferences(found), expected) << older << " -> " << newer;
        }
    // Without this the loop would also pass if both comparisons found nothing at all.
    EXPECT_FALSE(directDifferences(afterA, afterB).isEmpty());
    // The other organisation and the other year keep no history of this.
    EXPECT_TRUE(budgetVersions(db.connection(), 1, 2024, org).isEmpty());
    EXPECT_EQ(db.count(QStringLiteral("CFB_BUDHIST"), QStringLiteral("Org_Id <> '01.02.'")), 0);
}

// Holds a save before one chosen statement until let go.
struct Hold
{
    // Guards both flags. The saving thread sets arrived and the test thread sets released; one
    // condition variable serves both directions, so each wait checks its own flag.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false, released = false;
    // Runs on the saving thread. The wait gives up the mutex while it blocks, which lets
    // waitArrived and release get in. Because the flag is checked first, a release that comes
    // early is not lost.
    void at()
    {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    // Gives false after ten seconds, so a save that never reaches the chosen statement does not
    // leave the test waiting forever.
    bool waitArrived()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return arrived; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST_F(BudgetHistoryTest, TwoOperatorsSavingOneBudgetLeaveTwoVersionsInTheOrderOfTheLock)
{
    BudgetImage a = image();
    a.rows[0].money[0] = money("111");
    BudgetImage b = image();
    b.rows[0].money[0] = money("222");
    // Taken once, before either thread starts, so that it is outdated for B as soon as A has
    // saved.
    const QByteArray loaded = storedFingerprint(a); // both windows loaded the same budget

    // A holds the lock and stops while it keeps the replaced rows; B starts meanwhile.
    Hold hold;
    BudgetWriter::Result resultA, resultB;
    std::thread first([&] {
        BudgetWriter writer(db.connectionString());
        writer.operatorCode = QStringLiteral("A");
        writer.beforeStatement = [&](const QString &statement) {
            // Only the first such insert stops. The flag may be read without the mutex here
            // because this same thread is the one that sets it.
            if (statement.startsWith(QLatin1String("INSERT INTO CFB_BUDHISTROW")) && !hold.arrived)
                hold.at();
        };
        resultA = writer.save(a, loaded);
    });
    ASSERT_TRUE(hold.waitArrived());
    int asked = 0;
    std::thread second([&] {
        BudgetWriter writer(db.connectionString());
        writer.operatorCode = QStringLiteral("B");
        // The comma expression counts the question and then answers yes. The count is read only
        // after the join.
        writer.confirmReplace = [&] { return ++asked, true; };
        resultB = writer.save(b, loaded);
    });
    // The pause makes it likely that B is already waiting, but the order of the versions does not
    // hang on it: A has the lock until its save is done.
    std::this_thread::sleep_for(300ms); // B waits for A's lock
    hold.release();
    // Both threads must have ended before the results and the counter are read, since they are
    // plain variables written by those threads.
    first.join();
    second.join();
    ASSERT_EQ(resultA.status, BudgetWriter::Status::Saved) << resultA.error.toStdString();
    ASSERT_EQ(resultB.status, BudgetWriter::Status::Saved) << resultB.error.toStdString();
    EXPECT_EQ(asked, 1); // B found A's save under the lock and was asked

    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2025, org);
    ASSERT_EQ(versions.size(), 2);
    // The list is newest first, so the save that had the lock first stands at index 1.
    EXPECT_EQ(versions[1].operatorCode, QStringLiteral("A"));
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("B"));
    // Version 1 holds A's budget, version 2 replaced exactly that and holds B's.
    EXPECT_EQ(budgetContentAfter(db.connection(), 1, 2025, org, 1).rows.value({BudgetContent::Ext, 0, 0, QStringLiteral("1.1."),
                                                                               QStringLiteral("A."), QString()}).money,
              money("111"));
    // B came with a fingerprint from before A's save, yet the totals it replaced must be those A
    // left.
    EXPECT_EQ(versions[0].moneyBefore, versions[1].moneyAfter);
    EXPECT_EQ(budgetContentAfter(db.connection(), 1, 2025, org, 2).rows.value({BudgetContent::Ext, 0, 0, QStringLiteral("1.1."),
                                                                               QStringLiteral("A."), QString()}).money,
              money("222"));
}

TEST_F(BudgetHistoryTest, RemovalTakesOnlyVersionsOlderThanTheCutAndIsItselfRecorded)
{
    // A different amount each time gives every version its own content, so a mix-up of versions
    // would show in the comparison after the removal.
    for (const char *amount : {"1", "2", "3"}) {
        BudgetImage b = image();
        b.rows[0].money[0] = money(amount);
        ASSERT_EQ(save(b).status, BudgetWriter::Status::Saved);
    }
    // A second organisation in the same unit: the removal is called for the unit without naming an
    // organisation, so this history is within its reach and must be kept because of its age.
    BudgetImage other = image();
    other.organiseId = QStringLiteral("O'Neil.");
    ASSERT_EQ(save(other).status, BudgetWriter::Status::Saved);
    // Versions 1 and 2 of 01.02. were saved five years ago; the rest now.
    const QString old = QDateTime::currentDateTimeUtc().addYears(-5).toString(Qt::ISODateWithMs);
    // The age is set directly in the table, five years back against a cut of three years, so
    // versions 1 and 2 fall before the cut and version 3 after it.
    db.exec(QStringLiteral("UPDATE CFB_BUDHIST SET SavedAt = '%1' WHERE Org_Id = '01.02.' AND Version <= 2").arg(old));
    // Read before the removal, to be compared with what version 3 gives once its predecessors are
    // gone.
    const BudgetContent afterThree = budgetContentAfter(db.connection(), 1, 2025, org, 3);
    const StoredCells stored = now();

    auto connection = Connection::open(db.connectionString());
    // The result is the number of versions removed, here 1 and 2.
    EXPECT_EQ(removeBudgetHistory(*connection, 1, QDateTime::currentDateTimeUtc().addYears(-3), QStringLiteral("admin")), 2);

    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2025, org);
    // Three saves less two removed leave version 3, and the removal adds its own entry. That entry
    // gets number 4, so the numbering goes on from the highest version and does not fill the gap.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].version, 4);
    EXPECT_EQ(versions[0].kind, BudgetHistoryKind::Removal);
    EXPECT_EQ(versions[0].operatorCode, QStringLiteral("admin"));
    EXPECT_TRUE(versions[0].note.contains(QStringLiteral("2 个版本"))) << versions[0].note.toStdString();
    EXPECT_EQ(versions[1].version, 3);
    // The stored rows have to go together with the version entries they belong to.
    EXPECT_EQ(db.count(QStringLiteral("CFB_BUDHISTROW"), QStringLiteral("Org_Id = '01.02.' AND Version <= 2")), 0);
    // The budget is untouched, what the kept version stored is still there, and the other
    // organisation's history is as it was.
    EXPECT_EQ(now(), stored);
    EXPECT_TRUE(budgetDifferences(afterThree, budgetContentAfter(db.connection(), 1, 2025, org, 3)).isEmpty());
    // Still one: no removal entry is added to an organisation that lost nothing.
    EXPECT_EQ(budgetVersions(db.connection(), 1, 2025, QStringLiteral("O'Neil.")).size(), 1);
    // Nothing that old is left: a second removal removes and records nothing.
    EXPECT_EQ(removeBudgetHistory(*connection, 1, QDateTime::currentDateTimeUtc().addYears(-3), QStringLiteral("admin")), 0);
    // The count stays at version 3 and the first removal's entry 4.
    EXPECT_EQ(budgetVersions(db.connection(), 1, 2025, org).size(), 2);
}

} // namespace
