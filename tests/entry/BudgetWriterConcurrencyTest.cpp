// Two operators saving one budget at once: every step of one save is interleaved with the
// whole of the other. The result is always exactly one of the two budgets, the one saved
// last, and that operator was asked before replacing the other's.

#include "tests/entry/SmallBudget.h"
#include "tests/support/Figures.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Holds a save before each of its statements until the test lets it go on.
class Gate
{
public:
    void step()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_allowed >= m_arrived; });
    }
    void allow(int steps)
    {
        std::lock_guard lock(m_mutex);
        m_allowed = steps;
        m_changed.notify_all();
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    /// Waits until the save stands before its statement \a step + 1, or ended; false when
    /// it did not get there in time (it waits for a lock the other save holds).
    bool waitPaused(int step, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_arrived > step || m_done; });
    }
    bool waitDone(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_done; });
    }
    bool done()
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_allowed = 0;
    bool m_done = false;
};

// One operator's save on a thread of its own, with its own connection.
struct Operator
{
    Gate gate;
    std::atomic<int> asked{0};
    BudgetWriter::Result result;
    std::thread thread;

    void start(const QString &connectionString, const BudgetImage &image, const QByteArray &loaded)
    {
        thread = std::thread([=, this] {
            BudgetWriter writer(connectionString);
            writer.beforeStatement = [this](const QString &) { gate.step(); };
            writer.confirmReplace = [this] {
                ++asked;
                return true;
            };
            result = writer.save(image, loaded);
            gate.finish();
        });
    }
};

class BudgetWriterConcurrency : public SmallBudget
{
protected:
    BudgetImage first = image();
    BudgetImage second = image();

    BudgetWriterConcurrency()
    {
        second.rows[0].money[0] = money("200");
        second.rows[0].explain = QStringLiteral("第二位操作员");
        second.lines[0].money = money("25");
        second.lines[0].origins = {money("5"), money("20")};
        second.lines.append({2, QStringLiteral("2."), QStringLiteral("B."), money("3"), money("3"), QStringLiteral("新增"),
                             QVariant(), {money("3"), money("0")}});
    }

    void reset()
    {
        for (const char *table : {"CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"})
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        insertBudget();
    }

    // The database after one save alone.
    QStringList alone(const BudgetImage &image)
    {
        reset();
        BudgetWriter writer(db.connectionString());
        EXPECT_EQ(writer.save(image, storedFingerprint(image)).status, BudgetWriter::Status::Saved);
        return budgetRows(db.connection());
    }

    // \a a runs \a steps statements, then \a b runs as far as it can; then both finish.
    // Returns false once a had ended before b began (nothing left to interleave).
    bool interleave(const BudgetImage &a, const BudgetImage &b, int steps, const QStringList &onlyA,
                    const QStringList &onlyB)
    {
        reset();
        const QByteArray loaded = storedFingerprint(a); // both windows loaded the same budget
        Operator opA, opB;
        opA.start(db.connectionString(), a, loaded);
        opA.gate.allow(steps);
        opA.gate.waitPaused(steps, 10s);
        const bool aEndedFirst = opA.gate.done();
        opB.start(db.connectionString(), b, loaded);
        opB.gate.allow(INT_MAX);
        opB.gate.waitDone(200ms); // b may wait for a's lock
        opA.gate.allow(INT_MAX);
        opA.thread.join();
        opB.thread.join();

        const std::string where = "after " + std::to_string(steps) + " steps";
        EXPECT_EQ(opA.result.status, BudgetWriter::Status::Saved) << where << opA.result.error.toStdString();
        EXPECT_EQ(opB.result.status, BudgetWriter::Status::Saved) << where << opB.result.error.toStdString();
        // Exactly one of the two was asked: the one that came second to the lock; what
        // is stored is exactly its budget.
        EXPECT_EQ(opA.asked + opB.asked, 1) << where;
        EXPECT_EQ(budgetRows(db.connection()), opB.asked ? onlyB : onlyA) << where;
        return !aEndedFirst;
    }
};

TEST_F(BudgetWriterConcurrency, EveryStepOfOneSaveAgainstTheWholeOther)
{
    const QStringList onlyFirst = alone(first);
    const QStringList onlySecond = alone(second);
    ASSERT_NE(onlyFirst, onlySecond);
    int steps = 0;
    while (interleave(first, second, steps, onlyFirst, onlySecond) && !HasFailure())
        ++steps;
    EXPECT_GT(steps, 10); // every statement of the save, the transaction and the lock
    int tried = steps + 1;
    steps = 0;
    while (interleave(second, first, steps, onlySecond, onlyFirst) && !HasFailure())
        ++steps;
    EXPECT_GT(steps, 10);
    tried += steps + 1;
    printFigure("interleavings of two saves tried", tried);
}

} // namespace
