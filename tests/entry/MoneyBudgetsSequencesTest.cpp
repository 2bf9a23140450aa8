// Sequences of a clerk's day in one entry window: loads of organisations, groups and the
// whole unit in every mode, typed amounts and explanations, detail lines added, changed and
// deleted, saves, discarded work, windows closed and opened again. A seeded generator picks
// the steps; the test keeps its own model of the window and of the three budget tables
// (BudgetModel) and compares after every step. A failure prints its seed and the shortest
// sequence of steps that still fails.
//
// TARNWICK_SEQUENCE_SEED=N runs that seed alone; the long form (scripts/reliability.sh) runs
// thousands of steps on SQLite and hundreds on PostgreSQL.

#include "BudgetModel.h"
#include "EntryFixture.h"
#include "tests/support/Figures.h"
#include "tests/support/GridDriver.h"

#include "codes/ItemSelectDialogs.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QRegularExpression>
#include <QTabWidget>

#include <cstdio>

using namespace budgetmodel;

namespace {

/// A reproducible generator (splitmix64): the same seed gives the same steps everywhere.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n-1; a draw of 17 with n = 6 gives 5. For n of 0 or less it returns
    // 0 without drawing, so the state does not advance.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }

private:
    quint64 m_state;
};

// A kind is drawn only if the weights table in generate() lists it, so a new kind needs an entry
// there too.
enum class Kind { Open, TypeAmount, Explain, AppendLine, TypeLine, DeleteLine, AddItem, Save, Reopen, Settings };

/// One step as the generator drew it: what it acts on is read from the window when it runs,
/// so a step means something in any state and a shortened sequence still runs.
struct Step
{
    Kind kind;
    // Raw draws, filled for every step whatever its kind, so each step takes the same number of
    // values from the generator.
    quint32 a, b, c, d;
};

// These are the organisations SetUp adds with isClass false; the two lists have to stay in step.
const char *const Organisations[] = {"1.01.", "1.02.", "1.03.", "2.", "3.01.", "3.02."};
const char *const Groups[] = {".", "1.", "3."};

// One number picks both the form and the digits. r = 29 gives 29 % 12 = 5 and so "29.5"; r = 14
// gives "-14", and r = 194 gives "-0" because 194 % 97 is 0. Half of the remainders fall to the
// plain whole number.
QString amountText(quint32 r)
{
    switch (r % 12) {
    case 0: return QString();                      // cleared
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("-%1").arg(r % 97);
    // The fraction is padded to four digits: r = 15 gives "15.0015", where an unpadded 15 would
    // read as fifteen hundredths.
    case 3: return QStringLiteral("%1.%2").arg(r % 500).arg(r % 10000, 4, 10, QLatin1Char('0'));
    case 4: return QStringLiteral("1,000");           // refused: a thousands comma
    case 5: return QStringLiteral("%1.5").arg(r % 80);
    default: return QString::number(r % 2000);
    }
}

QString explainText(quint32 r)
{
    static const char *const texts[] = {"按人数", "测算 A", "O'Neil", "增加", "50%"};
    // One value in four gives a null string; otherwise r = 6 picks index 1. The quote in "O'Neil"
    // and the sign in "50%" are characters that SQL literals and QString::arg patterns treat
    // specially.
    return r % 4 == 0 ? QString() : QString::fromUtf8(texts[r % 5]);
}

// Blank text counts as a valid entry and gives a default Currency. Refused text gives the same
// value, so a caller can tell the two apart only by \a ok, which must not be null.
Currency typedCurrency(const QString &text, bool *ok)
{
    *ok = true;
    if (text.trimmed().isEmpty())
        return Currency();
    const std::optional<Currency> c = Currency::parse(text.trimmed());
    *ok = c.has_value();
    return c.value_or(Currency());
}

QString cellText(const QVariant &v)
{
    // A null cell gets its own marker so that a comparison tells it from a cell holding an empty
    // string.
    if (v.isNull())
        return QStringLiteral("<null>");
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString() : v.toString();
}

// A null cell, or one holding any type other than Currency, even a plain number, reads as a
// default Currency.
Currency amountAt(const DataSet &ds, int row, const QString &field)
{
    const QVariant v = ds.valueAt(row, ds.fieldIndex(field));
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

// SetUp stores the reference rows once per test. makeInitial() then builds the budget statements
// for a seed, and run() replays them through reset() before each sequence, so shrink() can repeat
// runs from an identical start.
class MoneyBudgetsSequences : public EntryFixture
{
protected:
    // The model's copy of the reference rows. Each row SetUp writes through an add function is
    // repeated here, and a change to one without the other makes the model expect the wrong thing.
    Reference ref;
    QStringList initial; ///< the statements of the stored budgets each run starts from

    void SetUp() override
    {
        addDept(1, QStringLiteral("001,A02"));
        addDept(2, QStringLiteral("A09"));
        ref.deptOperators = {{1, {QStringLiteral("001"), QStringLiteral("A02")}}, {2, {QStringLiteral("A09")}}};
        for (const char *id : {"1.", "2.", "3.", "4."})
            addOrigin(QString::fromLatin1(id), QStringLiteral("来源") + QString::fromLatin1(id), id[0] == '3');
        ref.origins = {"1.", "2.", "3.", "4."};
        ref.pivotalOrigins = {"3."};
        struct Org { const char *id; bool isClass; int dept; const char *own; };
        for (const Org &o : {Org{"1.", true, 1, "1."}, Org{"1.01.", false, 1, "1."}, Org{"1.02.", false, 1, "2."},
                             Org{"1.03.", false, 2, "1."}, Org{"2.", false, 1, "1."}, Org{"3.", true, 1, "1."},
                             Org{"3.01.", false, 1, "3."}, Org{"3.02.", false, 1, "1."}}) {
            addOrganise(QString::fromLatin1(o.id), QStringLiteral("单位") + QString::fromLatin1(o.id), o.isClass, o.dept,
                        QString::fromLatin1(o.own));
            ref.organisations.append({QString::fromLatin1(o.id), o.isClass, QString::fromLatin1(o.own), o.dept});
        }
        struct Pro { const char *id, *parent; bool isClass, special; };
        for (const Pro &p : {Pro{"1.", ".", true, false}, Pro{"1.01.", "1.", false, false}, Pro{"1.02.", "1.", false, false},
                             Pro{"1.03.", "1.", true, false}, Pro{"1.03.01.", "1.03.", false, false}, Pro{"2.", ".", true, false},
                             Pro{"2.01.", "2.", false, true}, Pro{"2.02.", "2.", false, true}, Pro{"3.", ".", false, false}}) {
            addProject(QString::fromLatin1(p.id), QStringLiteral("项目") + QString::fromLatin1(p.id), p.isClass, p.special);
            ref.projects.append({QString::fromLatin1(p.id), QString::fromLatin1(p.parent), p.isClass, p.special});
        }
        // Ids run from "301." to "316."; the two-digit padding turns 7 into "307.".
        for (int i = 1; i <= 16; ++i) {
            const QString id = QStringLiteral("3%1.").arg(i, 2, 10, QLatin1Char('0'));
            addItem(id, QStringLiteral("科目") + id);
            ref.items << id;
        }
    }

    /// The stored budgets of a seed: amounts of most items on the ordinary projects with a
    /// split over one or two sources, some on a group project, explanations, last year's
    /// figures and detail lines of both special projects.
    void makeInitial(quint64 seed)
    {
        // The seed is altered so that the stored budgets do not come from the same stream of
        // numbers as the steps, which generate() draws from the plain seed.
        Random r(seed ^ 0x5EED);
        initial.clear();
        // Makes an SQL literal with inner quotes doubled: O'Neil becomes 'O''Neil'. The copy is
        // needed because replace() changes the string it is called on.
        const auto q = [](const QString &s) { return QLatin1Char('\'') + QString(s).replace(u'\'', QLatin1String("''")) + QLatin1Char('\''); };
        const auto ext = [&](int y, const QString &org, const QString &pro, const QString &item, int num, int ask, int money,
                             const QString &explain) {
            // Each arg() call fills the lowest markers still left, so the order of the calls must
            // follow the marker numbers. RowIdent joins organisation and line number, as in
            // "1.01.|0".
            initial << QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, IsMonth, Org_Id, Pro_Id, Item_Id, Num, AskMoney, "
                                      "MoneyData, Explain, RowIdent) VALUES (1, %1, 0, %2, %3, %4, %5, %6, %7, %8, %9)")
                           .arg(y).arg(q(org), q(pro), q(item)).arg(num).arg(ask).arg(money)
                           .arg(explain.isEmpty() ? QStringLiteral("NULL") : q(explain), q(org + QLatin1Char('|') + QString::number(num)));
        };
        const auto ori = [&](int y, const QString &org, const QString &pro, const QString &item, int num, const QString &source,
                             int money) {
            initial << QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, IsMonth, Num, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData, "
                                      "RowIdent) VALUES (1, %1, 0, %2, %3, %4, %5, %6, %7, %8)")
                           .arg(y).arg(num).arg(q(org), q(pro), q(item), q(source)).arg(money)
                           .arg(q(org + QLatin1Char('|') + QString::number(num)));
        };
        for (const Reference::Organisation &o : ref.organisations) {
            if (o.isClass)
                continue;
            for (const QString &item : ref.items) {
                if (r.below(6) == 0)
                    continue;
                for (const char *pro : {"1.01.", "1.02.", "1.03.01.", "3.", "1."}) {
                    // Keeps about one row in eight for the group project "1." and one in three for
                    // the other projects.
                    if (r.below(pro[1] == '\0' || QByteArray(pro) == "1." ? 8 : 3) != 0)
                        continue;
                    // The amount asked is 10 to 900 in tens and the budget is 0, 10 or 20 less, so
                    // an asked 10 can go with a budget of 0 or -10.
                    const int ask = 10 * (1 + r.below(90)), money = ask - 10 * r.below(3);
                    ext(year, o.id, QString::fromLatin1(pro), item, 0, ask, money, QString());
                    // The source rows always add up to the budget. 50 is either one row of 50 or
                    // two of 25; halving is exact because amounts are multiples of ten. A budget
                    // of 0 leaves no remainder and gets one row.
                    const int first = r.below(2) ? money : money / 2;
                    ori(year, o.id, QString::fromLatin1(pro), item, 0, o.ownOrigin, first);
                    // "4." is no organisation's own origin in SetUp, so the second row never
                    // repeats the source of the first.
                    if (money != first)
                        ori(year, o.id, QString::fromLatin1(pro), item, 0, QStringLiteral("4."), money - first);
                    if (r.below(5) == 0) {
                        ext(year - 1, o.id, QString::fromLatin1(pro), item, 0, 0, money, QString());
                        ori(year - 1, o.id, QString::fromLatin1(pro), item, 0, o.ownOrigin, money);
                    }
                }
            }
            for (const char *pro : {"1.01.", "3."})
                if (r.below(3) == 0)
                    initial << QStringLiteral("INSERT INTO CFB_BUDMAIN (Inc, IsYear, Org_Id, Pro_Id, Explain) VALUES (1, %1, %2, %3, %4)")
                                   .arg(year).arg(q(o.id), q(QString::fromLatin1(pro)), q(QStringLiteral("说明") + o.id));
            // Zero to three lines per organisation. The number n runs across both special
            // projects, so one project's lines may have gaps. Line numbers start at 1, while the
            // ordinary rows above use 0.
            for (int n = 1, lines = r.below(4); n <= lines; ++n) {
                const QString pro = r.below(2) ? QStringLiteral("2.01.") : QStringLiteral("2.02.");
                const QString item = ref.items[r.below(int(ref.items.size()))];
                const int money = 10 * (1 + r.below(50));
                ext(year, o.id, pro, item, n, money + 10, money, QStringLiteral("明细%1").arg(n));
                // The two parts add up to the line's amount: 30 splits into 20 and 10, and the
                // smallest amount, 10, into 0 and 10.
                ori(year, o.id, pro, item, n, o.ownOrigin, money - 10);
                ori(year, o.id, pro, item, n, QStringLiteral("2."), 10);
            }
        }
    }

    /// Every run starts from the same stored budgets and settings.
    void reset()
    {
        for (const char *table : {"CFB_ORIEXT", "CFB_BUDEXT", "CFB_BUDMAIN"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        for (const QString &s : initial)
            exec(s);
        editable();
        host.setSetting(QStringLiteral("Tarnwick.DataLessAsk"), QString());
        host.setSetting(QStringLiteral("Tarnwick.AskAsBudget"), QString());
        // The host outlives a run, and shrink() makes many runs within one test, so rights,
        // answers and messages left by an earlier sequence must not reach the next.
        host.deniedRights.clear();
        host.messageAnswers.clear();
        host.statusTexts.clear();
        host.messages.clear();
    }

    // The result depends only on the arguments, and a longer sequence begins with the same steps
    // as a shorter one of the same seed.
    static std::vector<Step> generate(quint64 seed, int count)
    {
        Random r(seed);
        std::vector<Step> steps;
        // Relative weights; the total is summed below, so they need not reach a round figure. They
        // add up to 97 here. A pick of 50 passes Open (32 left) and TypeAmount (6 left) and lands
        // on Explain.
        static const std::pair<Kind, int> weights[] = {
            {Kind::Open, 18}, {Kind::TypeAmount, 26}, {Kind::Explain, 7}, {Kind::AppendLine, 6}, {Kind::TypeLine, 12},
            {Kind::DeleteLine, 4}, {Kind::AddItem, 4}, {Kind::Save, 12}, {Kind::Reopen, 5}, {Kind::Settings, 3}};
        int total = 0;
        for (const auto &w : weights)
            total += w.second;
        for (int i = 0; i < count; ++i) {
            int pick = r.below(total);
            Kind kind = Kind::Open;
            for (const auto &w : weights) {
                if (pick < w.second) {
                    kind = w.first;
                    break;
                }
                pick -= w.second;
            }
            // Braced initialisation evaluates from left to right, which fixes which draw becomes
            // a, b, c and d. Arguments of an ordinary call have no such order, and a seed could
            // then give different steps on another compiler.
            steps.push_back({kind, quint32(r.next()), quint32(r.next()), quint32(r.next()), quint32(r.next())});
        }
        return steps;
    }

    // Only declared here. run() needs the complete type, hence the include between this class and
    // the method bodies.
    class Run;
    /// Runs \a steps from the initial budgets; the failure, or empty. \a log gets what each
    /// step did.
    QString run(const std::vector<Step> &steps, QStringList *log = nullptr, int *failedAt = nullptr);
    /// The shortest subsequence of \a steps found that still fails.
    std::vector<Step> shrink(std::vector<Step> steps);
    void runSeeds(const QList<quint64> &seeds, int steps);
};

} // namespace

#include "MoneyBudgetsSequencesRun.h"

namespace {

// \a failedAt is written only on failure and holds an index from 0, so callers preset it to -1.
QString MoneyBudgetsSequences::run(const std::vector<Step> &steps, QStringList *log, int *failedAt)
{
    reset();
    Run state(*this);
    for (size_t i = 0; i < steps.size(); ++i) {
        const QString failure = state.step(steps[i]);
        // Logged before the failure is checked, so the failing step is the last entry in the log.
        if (log)
            log->append(QStringLiteral("%1. %2").arg(i + 1).arg(state.what));
        if (!failure.isEmpty()) {
            if (failedAt)
                *failedAt = int(i);
            return failure;
        }
    }
    return QString();
}

// Expects a sequence that fails and returns one that fails. The cap of 400 runs bounds the time,
// as each run rebuilds the stored budgets; when it is reached, the result may not be the shortest.
std::vector<Step> MoneyBudgetsSequences::shrink(std::vector<Step> steps)
{
    // Delta debugging: drop chunks, then single steps, as long as the run still fails.
    int budget = 400;
    for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1 && budget > 0; chunk /= 2) {
        bool removed = true;
        // A chunk size is repeated until a whole pass removes nothing, since dropping a later step
        // can make an earlier one unnecessary.
        while (removed && budget > 0) {
            removed = false;
            for (size_t at = 0; at + chunk <= steps.size() && budget > 0;) {
                std::vector<Step> shorter(steps.begin(), steps.begin() + long(at));
                shorter.insert(shorter.end(), steps.begin() + long(at + chunk), steps.end());
                --budget;
                int failedAt = -1;
                // Any failure counts, not only the original one, so the shortened sequence may end
                // with a different message.
                if (!run(shorter, nullptr, &failedAt).isEmpty()) {
                    // Steps after the failing one never ran: a failure at index 3 of ten steps
                    // leaves four.
                    shorter.resize(size_t(failedAt + 1));
                    steps = shorter;
                    removed = true;
                } else {
                    // The position moves on only when the chunk is needed; after a removal the
                    // following steps have already slid into its place.
                    at += chunk;
                }
            }
        }
        if (chunk == 1)
            break;
    }
    return steps;
}

void MoneyBudgetsSequences::runSeeds(const QList<quint64> &seeds, int count)
{
    long long ran = 0, acted = 0;
    for (const quint64 seed : seeds) {
        // Must come before run() and shrink(), which both restore the budgets it leaves in
        // initial.
        makeInitial(seed);
        const std::vector<Step> steps = generate(seed, count);
        int failedAt = -1;
        QStringList log;
        const QString failure = run(steps, &log, &failedAt);
        // Counts the entries with text after the number; a step that left its description empty
        // logs just "3. " and is not counted.
        acted += log.filter(QRegularExpression(QStringLiteral("^\\d+\\. .+"))).size();
        if (qEnvironmentVariableIsSet("TARNWICK_SEQUENCE_LOG"))
            std::printf("%s\n", qPrintable(log.join(QLatin1Char('\n'))));
        if (failure.isEmpty()) {
            ran += long(steps.size());
            continue;
        }
        ran += failedAt + 1;
        const std::vector<Step> shortest = shrink(std::vector<Step>(steps.begin(), steps.begin() + failedAt + 1));
        log.clear();
        // Shrinking keeps no log, so the shortened sequence is run once more to describe its steps
        // and get its own message.
        const QString again = run(shortest, &log);
        // ADD_FAILURE does not end the function, so the figures below are still printed. The
        // remaining seeds are skipped.
        ADD_FAILURE() << "seed " << seed << " failed at step " << failedAt + 1 << " of " << steps.size() << ": "
                      << failure.toStdString() << "\nshortest failing sequence (" << shortest.size() << " steps), "
                      << "TARNWICK_SEQUENCE_SEED=" << seed << ":\n" << log.join(QLatin1Char('\n')).toStdString()
                      << "\n-> " << again.toStdString();
        break;
    }
    printFigure("entry sequence steps", ran);
    printFigure("entry sequence steps that acted on the window", acted);
}

TEST_F(MoneyBudgetsSequences, AClerksDayKeepsWhatIsStoredAndShownInStep)
{
    const QByteArray fixed = qgetenv("TARNWICK_SEQUENCE_SEED");
    if (!fixed.isEmpty()) {
        // A seed's budgets and steps do not depend on the count, so a reported failure returns at
        // the same step if this count reaches it. Text that is not a decimal number converts to
        // seed 0.
        runSeeds({fixed.toULongLong()}, reliabilityCount(400, 4000));
        return;
    }
    const bool postgres = qgetenv("TARNWICK_TEST_DB") == "postgresql";
    const int seeds = postgres ? reliabilityCount(1, 3) : reliabilityCount(2, 10);
    const int steps = postgres ? reliabilityCount(150, 200) : reliabilityCount(300, 500);
    QList<quint64> list;
    // Consecutive fixed seeds, so repeated runs of the same form draw the same steps.
    for (int i = 0; i < seeds; ++i)
        list << quint64(20250101 + i);
    runSeeds(list, steps);
}

} // namespace
