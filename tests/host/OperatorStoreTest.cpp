// Operators, passwords and rights in the host's tables.

#include "HostFixture.h"

#include "host/HostError.h"
#include "host/LogonDialog.h"
#include "host/PasswordHash.h"

#include <QLineEdit>

#include <chrono>
#include <future>
#include <thread>

namespace {

using OperatorStoreTest = HostFixture;

TEST_F(OperatorStoreTest, LogOnRefusesWrongPasswordAndUnknownOperatorWithAClearMessage)
{
    host.operators().add(QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("Correct horse 9"), false);
    // One right pair, then a password differing in the case of one letter, an empty password, an
    // unknown code with a password that is right for someone else, and an empty code.
    const struct { QString code, password; bool ok; } cases[] = {
        {QStringLiteral("wang"), QStringLiteral("Correct horse 9"), true},
        {QStringLiteral("wang"), QStringLiteral("correct horse 9"), false},
        {QStringLiteral("wang"), QString(), false},
        {QStringLiteral("nobody"), QStringLiteral("Correct horse 9"), false},
        {QString(), QStringLiteral("Correct horse 9"), false},
    };
    for (const auto &c : cases) {
        const LogOnResult result = host.operators().logOn(c.code, c.password);
        EXPECT_EQ(result.ok, c.ok) << c.code.toStdString() << " / " << c.password.toStdString();
        if (c.ok) {
            EXPECT_EQ(result.op.code, QStringLiteral("wang"));
            EXPECT_EQ(result.op.name, QStringLiteral("王五"));
        } else {
            // One message for both refusals, so it does not tell which operators exist.
            EXPECT_EQ(result.message, QStringLiteral("操作员编号或密码不正确，请重新输入。"));
        }
    }
}

TEST_F(OperatorStoreTest, EveryTryAfterFiveMissesWaitsTwiceAsLong)
{
    host.operators().add(QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("Correct horse 9"), false);
    QList<int> waits;
    // The recorder receives the milliseconds of a wait, so the delays can be compared as numbers
    // and the test does not have to sit through them.
    host.operators().setLogOnWait([&waits](int ms) { waits.append(ms); });
    // One entry per miss. The first five cost nothing, the sixth waits 1000 ms and each further
    // one doubles: 2000, 4000, 8000, 16000. The next doubling would give 32000, so the ceiling of
    // 30000 applies from there on.
    const QList<int> expected = {0, 0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    // A known operator with a wrong password and an unknown one: the same waits, the same words.
    for (const QString &code : {QStringLiteral("wang"), QStringLiteral("nobody")}) {
        QList<int> delays;
        for (int i = 0; i < expected.size(); ++i) {
            waits.clear();
            const LogOnResult result = host.operators().logOn(code, QStringLiteral("guess %1").arg(i));
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, QStringLiteral("操作员编号或密码不正确，请重新输入。"));
            // No recorded call means the try went ahead without a wait, which the expected list
            // writes as 0.
            delays.append(waits.isEmpty() ? 0 : waits.first());
        }
        EXPECT_EQ(delays, expected) << code.toStdString();
    }
    // The right password still waits its turn, then the count starts again.
    waits.clear();
    // The code is given with blanks around it and must still meet the count kept for "wang", or
    // padding would escape the wait. That count is at its ceiling after twelve misses, hence
    // 30000.
    EXPECT_TRUE(host.operators().logOn(QStringLiteral(" wang "), QStringLiteral("Correct horse 9")).ok);
    EXPECT_EQ(waits, QList<int>{30000});
    waits.clear();
    // With the count back at zero after the success, this is a first miss again and records no
    // wait.
    EXPECT_FALSE(host.operators().logOn(QStringLiteral("wang"), QStringLiteral("wrong")).ok);
    EXPECT_TRUE(waits.isEmpty());
    // Another operator's misses never slow this one.
    EXPECT_EQ(host.operators().logOnDelay(QStringLiteral("li")), 0);
}

TEST_F(OperatorStoreTest, StoredHashIsSaltedAndNotThePassword)
{
    const QString password = QStringLiteral("密码-Secret-42");
    host.operators().add(QStringLiteral("li"), QString(), password, false);
    host.operators().add(QStringLiteral("zhao"), QString(), password, false);
    const QByteArray hash = host.operators().storedHash(QStringLiteral("li"));
    // The prefix names the algorithm inside the stored value, so the text itself says how it was
    // made.
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.constData();
    EXPECT_FALSE(hash.contains(password.toUtf8()));
    // Looks for the ASCII part alone, which would show up even if the Chinese characters were
    // stored in another encoding.
    EXPECT_FALSE(hash.contains("Secret"));
    // The same password hashes differently for another operator (a salt of its own).
    EXPECT_NE(hash, host.operators().storedHash(QStringLiteral("zhao")));
    EXPECT_TRUE(PasswordHash::verify(hash, password));
    EXPECT_FALSE(PasswordHash::verify(hash, QStringLiteral("密码-Secret-43")));
    // A malformed stored value has to count as a mismatch and give false, not throw or match.
    EXPECT_FALSE(PasswordHash::verify(QByteArray("not a hash"), password));
    // Nowhere in the table is the password in the clear.
    EXPECT_EQ(db.count(QStringLiteral("SYS_OPERATOR"), QStringLiteral("PassHash LIKE '%Secret%'")), 0);
}

TEST_F(OperatorStoreTest, ChangedPasswordReplacesTheOldOne)
{
    host.operators().add(QStringLiteral("li"), QString(), QStringLiteral("old-one"), false);
    host.operators().setPassword(QStringLiteral("li"), QStringLiteral("new-one"));
    // The refused try comes first on purpose: one miss is below the five that are free, so the
    // logon after it does not wait.
    EXPECT_FALSE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("old-one")).ok);
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("new-one")).ok);
}

TEST_F(OperatorStoreTest, BadOperatorDataIsRefusedAndChangesNothing)
{
    host.operators().add(QStringLiteral("li"), QString(), QStringLiteral("pw"), false);
    // Each row breaks one rule while the rest of it would do, so a refusal can be traced to that
    // rule.
    const struct { QString code, password; } cases[] = {
        {QStringLiteral("li"), QStringLiteral("pw2")},          // in use
        {QStringLiteral("a,b"), QStringLiteral("pw")},          // comma: breaks the departments' lists
        {QStringLiteral("with space"), QStringLiteral("pw")},
        {QString(), QStringLiteral("pw")},
        {QStringLiteral("abcdefghijklmnopq"), QStringLiteral("pw")}, // 17 characters
        {QStringLiteral("new"), QString()},                     // empty password
    };
    for (const auto &c : cases)
        EXPECT_THROW(host.operators().add(c.code, QString(), c.password, false), HostError) << c.code.toStdString();
    // Only "li" may be left: a refused add() must not leave a row behind.
    EXPECT_EQ(host.operators().list().size(), 1);
    // The first row tried to add "li" again with "pw2". The old password still working shows that
    // the duplicate did not overwrite it.
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("pw")).ok);
}

TEST_F(OperatorStoreTest, CheckRightRefusesWhatWasNotGranted)
{
    signInPlain();
    // Granted after the sign-in, yet the checks below see it, so rights must not be frozen at the
    // moment of signing in.
    host.operators().grant(QStringLiteral("clerk"), 1, QStringLiteral("Edit"));
    host.operators().grant(QStringLiteral("clerk"), 2, QStringLiteral("Delete"));
    EXPECT_TRUE(host.checkRight(QStringLiteral("Edit")));
    EXPECT_FALSE(host.checkRight(QStringLiteral("Delete"))); // granted in unit 2 only
    EXPECT_FALSE(host.checkRight(QStringLiteral("Admin")));
    EXPECT_FALSE(host.checkRight(QStringLiteral("Origin")));
    EXPECT_FALSE(host.checkRight(QStringLiteral("Anything")));
    EXPECT_FALSE(host.checkRight(QStringLiteral("SystemAdmin"))); // no grant makes one
    // Rights belong to a pair of operator and unit. Moving from unit 1 to unit 2 swaps the answers
    // for Edit and Delete with no new sign-in.
    host.selectUnit(2);
    EXPECT_FALSE(host.checkRight(QStringLiteral("Edit")));
    EXPECT_TRUE(host.checkRight(QStringLiteral("Delete")));
    // A revoked right has to stop at once, in the middle of the session.
    host.operators().revoke(QStringLiteral("clerk"), 2, QStringLiteral("Delete"));
    EXPECT_FALSE(host.checkRight(QStringLiteral("Delete")));
    host.signOut();
    // Edit is still granted to the clerk in unit 1, but without a session there is nobody to hold
    // it.
    EXPECT_FALSE(host.checkRight(QStringLiteral("Edit")));
}

TEST_F(OperatorStoreTest, AdministratorsHoldEveryRightAndTheLastOneStays)
{
    host.operators().add(QStringLiteral("admin"), QString(), QStringLiteral("pw"), true);
    host.signIn({QStringLiteral("admin"), QString(), true});
    host.selectUnit(2);
    // No grants are made for this operator: the administrator flag alone has to cover each key in
    // the list, in unit 2 as well.
    for (const QString &right : OperatorStore::rightKeys())
        EXPECT_TRUE(host.checkRight(right)) << right.toStdString();
    // The flag covers known keys and nothing else, so a mistyped key is refused even to an
    // administrator.
    EXPECT_FALSE(host.checkRight(QStringLiteral("Unknown")));
    // "SystemAdmin" is the flag, as the database holds it now.
    EXPECT_TRUE(host.checkRight(QStringLiteral("SystemAdmin")));
    // A second administrator has to exist first, or the demotion on the next line would itself be
    // refused.
    host.operators().add(QStringLiteral("second"), QString(), QStringLiteral("pw"), true);
    host.operators().setAdmin(QStringLiteral("admin"), false);
    // The session was opened with the flag set to true, but the change in the table decides.
    EXPECT_FALSE(host.checkRight(QStringLiteral("SystemAdmin")));
    host.operators().setAdmin(QStringLiteral("admin"), true);
    host.operators().remove(QStringLiteral("second"));
    // With "second" removed, "admin" is the last administrator. Removing and demoting both have to
    // be refused, since either would leave nobody to manage operators.
    EXPECT_THROW(host.operators().remove(QStringLiteral("admin")), HostError);
    EXPECT_THROW(host.operators().setAdmin(QStringLiteral("admin"), false), HostError);
    // Each of the three calls has one bad argument: the right "Approve", the unit 9, then the
    // operator "ghost". Grants are checked against what exists before they are stored.
    EXPECT_THROW(host.operators().grant(QStringLiteral("admin"), 1, QStringLiteral("Approve")), HostError);
    EXPECT_THROW(host.operators().grant(QStringLiteral("admin"), 9, QStringLiteral("Edit")), HostError);
    EXPECT_THROW(host.operators().grant(QStringLiteral("ghost"), 1, QStringLiteral("Edit")), HostError);
}

TEST_F(OperatorStoreTest, LogonDialogStaysOpenOnRefusalAndAcceptsTheRightPassword)
{
    host.operators().add(QStringLiteral("wang"), QString(), QStringLiteral("pw-wang"), false);
    // The dialog is handed the logon as a function and so needs no knowledge of the operator
    // store; this one goes to the real store.
    LogonDialog dialog([this](const QString &code, const QString &password) { return host.operators().logOn(code, password); });
    dialog.codeEdit()->setText(QStringLiteral("wang"));
    dialog.passwordEdit()->setText(QStringLiteral("wrong"));
    dialog.tryLogOn();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("操作员编号或密码不正确，请重新输入。"));
    // The password is cleared after a refusal, but the code stays. The second try below fills in
    // the password alone and still logs on as "wang".
    EXPECT_TRUE(dialog.passwordEdit()->text().isEmpty());
    dialog.passwordEdit()->setText(QStringLiteral("pw-wang"));
    dialog.tryLogOn();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.logOnResult().op.code, QStringLiteral("wang"));
}

} // namespace

namespace {

// Two administrators demote each other at the same moment, each on his own connection: the
// first holds the administrators' rows until it commits, the second waits, then sees that
// it would take the last one away.
TEST_F(OperatorStoreTest, TwoAdministratorsDemotingEachOtherAtOnceLeaveOne)
{
    host.operators().add(QStringLiteral("a"), QString(), QStringLiteral("pw"), true);
    host.operators().add(QStringLiteral("b"), QString(), QStringLiteral("pw"), true);
    // Two rounds, because demoting and removing are separate paths to losing an administrator and
    // both have to respect the same lock.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing" : "demoting");
        // Row locks work between transactions, so each side needs a connection of its own; over a
        // shared one neither would wait for the other.
        std::unique_ptr<Connection> first = Connection::open(db.connectionString());
        OperatorStore firstStore(*first);
        first->beginTransaction();
        // Allowed, because "a" is still an administrator at this moment. The open transaction
        // keeps the rows locked until commit() below.
        firstStore.setAdmin(QStringLiteral("b"), false); // not committed yet

        std::promise<QString> refusal;
        // Has to run in a thread of its own, since the call blocks until the first transaction
        // ends and this thread is the one that ends it.
        std::thread second([&] {
            try {
                std::unique_ptr<Connection> connection = Connection::open(db.connectionString());
                OperatorStore store(*connection);
                if (remove)
                    store.remove(QStringLiteral("a"));
                else
                    store.setAdmin(QStringLiteral("a"), false);
                // An empty text means that the change went through, which the comparison below
                // reports as a failure.
                refusal.set_value(QString());
            } catch (const HostError &error) {
                refusal.set_value(error.message());
            } catch (const std::exception &error) {
                // An exception leaving a thread's function would terminate the whole program, so
                // anything unexpected is turned into text for the main thread to compare.
                refusal.set_value(QStringLiteral("unexpected: ") + QString::fromUtf8(error.what()));
            }
        });
        std::future<QString> answer = refusal.get_future();
        // The second waits for the first (it would have gone ahead without the lock).
        EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        // Releases the rows. The second side then has to count again with "b" already demoted, and
        // finds "a" to be the last one.
        first->commit();
        // The generous limit is for a slow machine; it keeps a lock that is not released from
        // hanging the test for good.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        second.join();
        EXPECT_EQ(answer.get(), QStringLiteral("至少要保留一名系统管理员"));
        EXPECT_EQ(db.count(QStringLiteral("SYS_OPERATOR"), QStringLiteral("IsAdmin <> 0")), 1);
        EXPECT_TRUE(host.operators().find(QStringLiteral("a"))->admin);
        // Restores two administrators, so that the removing round starts from the same position as
        // the demoting one.
        host.operators().setAdmin(QStringLiteral("b"), true);
    }
}

TEST_F(OperatorStoreTest, UnitsOfAnOperatorAreThoseWithARightOrAllForAnAdministrator)
{
    // Two units exist already, numbered 1 and 2, so the administrator's list below comes to three.
    db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (3, '第三单位')"));
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw"), true);
    host.operators().add(QStringLiteral("li"), QString(), QStringLiteral("pw"), false);
    host.operators().grant(QStringLiteral("li"), 3, QStringLiteral("Origin"));
    // Two rights in the same unit must still give that unit once in the list.
    host.operators().grant(QStringLiteral("li"), 3, QStringLiteral("Edit"));
    const auto incs = [&](const QString &code) {
        QList<int> result;
        for (const AccountingUnit &unit : host.unitsFor(code))
            result.append(unit.inc);
        return result;
    };
    EXPECT_EQ(incs(QStringLiteral("boss")), (QList<int>{1, 2, 3}));
    EXPECT_EQ(incs(QStringLiteral("li")), QList<int>{3});
    // Listing units for an unknown operator gives an empty list, whereas checkUnitAccess() below
    // throws for the same code.
    EXPECT_TRUE(incs(QStringLiteral("ghost")).isEmpty());

    EXPECT_NO_THROW(host.checkUnitAccess(QStringLiteral("li"), 3));
    EXPECT_NO_THROW(host.checkUnitAccess(QStringLiteral("boss"), 2));
    // Three ways to be refused: a unit without any right, an operator who does not exist, and a
    // unit that does not exist, which even an administrator cannot enter.
    for (const auto &[code, inc] : {std::pair{"li", 1}, std::pair{"ghost", 3}, std::pair{"boss", 9}})
        EXPECT_THROW(host.checkUnitAccess(QString::fromLatin1(code), inc), HostError) << code << " " << inc;

    // Signed in, the same check guards the current unit.
    host.signIn({QStringLiteral("li"), QString(), false});
    EXPECT_THROW(host.selectUnit(1), HostError);
    // Still 0, meaning no unit chosen: the refused selection must not leave unit 1 half selected.
    EXPECT_EQ(host.inc(), 0);
    host.selectUnit(3);
    EXPECT_EQ(host.incName(), QStringLiteral("第三单位"));
}

} // namespace
