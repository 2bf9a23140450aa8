// Two programs starting together on a new database end on one set-up: the tables are
// created once, and one administrator with one first unit is made.

#include "HostFixture.h"

#include "host/HostProgram.h"
#include "host/HostSchema.h"
#include "host/ModuleLibrary.h"

#include "platform/data/DataError.h"

#include <QMutex>
#include <QThread>

#include <atomic>

namespace {

// One program's start on its own connection in a thread of its own: the host's tables, the
// module's tables, then the first set-up with its own administrator and unit.
class Start : public QThread
{
public:
    Start(QString connectionString, QString admin, int inc)
        : m_connectionString(std::move(connectionString))
        , m_admin(std::move(admin))
        , m_inc(inc)
    {
    }
    void run() override
    {
        try {
            ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
            Host host(Connection::open(m_connectionString));
            tablesMade = host.maintainModuleTables(module);
            setUp = HostProgram::setUpNewDatabase(host, m_admin, m_admin, QStringLiteral("first-password-1"), m_inc,
                                                  QStringLiteral("市本级"));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    bool tablesMade = false;
    bool setUp = false;
    QString failure;

private:
    QString m_connectionString;
    QString m_admin;
    int m_inc;
};

} // namespace

TEST(FirstStartTest, TwoProgramsStartingTogetherEndOnOneSetUp)
{
    for (int round = 0; round < 4; ++round) {
        TestDatabase db(false);
        Start a(db.connectionString(), QStringLiteral("admin"), 1);
        Start b(db.connectionString(), QStringLiteral("chief"), 2);
        a.start();
        b.start();
        a.wait();
        b.wait();
        ASSERT_TRUE(a.failure.isEmpty()) << a.failure.toStdString();
        ASSERT_TRUE(b.failure.isEmpty()) << b.failure.toStdString();
        EXPECT_TRUE(a.tablesMade && b.tablesMade);
        EXPECT_NE(a.setUp, b.setUp) << "exactly one of the two sets the database up";
        EXPECT_EQ(db.count(QStringLiteral("SYS_OPERATOR")), 1);
        EXPECT_EQ(db.count(QStringLiteral("SYS_INC")), 1);
        EXPECT_TRUE(db.connection().tableExists(QStringLiteral("CFB_ORIEXT")));
    }
}

TEST(FirstStartTest, AFirstStartLeftOpenWhileAnotherFinishedChangesNothing)
{
    TestDatabase db(false);
    Host late(Connection::open(db.connectionString()));
    ASSERT_TRUE(late.operators().isEmpty()); // the dialog opens now
    Host early(Connection::open(db.connectionString()));
    ASSERT_TRUE(HostProgram::setUpNewDatabase(early, QStringLiteral("admin"), QStringLiteral("系统管理员"),
                                              QStringLiteral("first-password-1"), 1, QStringLiteral("市本级")));

    EXPECT_FALSE(HostProgram::setUpNewDatabase(late, QStringLiteral("boss"), QStringLiteral("另一个管理员"),
                                               QStringLiteral("other-password-2"), 7, QStringLiteral("开发区")));
    EXPECT_EQ(db.count(QStringLiteral("SYS_OPERATOR")), 1);
    EXPECT_EQ(db.count(QStringLiteral("SYS_INC")), 1);
    EXPECT_TRUE(late.operators().logOn(QStringLiteral("admin"), QStringLiteral("first-password-1")).ok);
    // The lock was given back: a later set-up step is not kept waiting.
    EXPECT_FALSE(HostProgram::setUpNewDatabase(early, QStringLiteral("x"), QString(), QStringLiteral("third-password-3"), 3,
                                               QStringLiteral("三")));
}
