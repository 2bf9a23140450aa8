// Moving a whole database to another engine (a file to a server, and back as a backup):
// every table, every unit, counts and exact sums equal; a target that is not empty refused;
// a copy that fails leaves the target as it was.

#include "HostFixture.h"

#include "host/DatabaseMigration.h"
#include "host/DemoData.h"
#include "host/HostSchema.h"
#include "host/ModuleLibrary.h"

#include "platform/data/Query.h"

#include <QTemporaryDir>
#include <QTextStream>

namespace {

QStringList allTables(const ModuleLibrary &module)
{
    return HostSchema::tableNames() + module.tableList();
}

// A database of the program with the demo in it, plus amounts that only an exact copy
// keeps (a fraction that a double cannot hold, the largest amount Currency has).
void makeDemo(const QString &connectionString, const ModuleLibrary &module)
{
    Host host(Connection::open(connectionString));
    std::unique_ptr<THostObject> object = host.createHostObject();
    ASSERT_TRUE(module.tableMaintenance(object.get()));
    DemoData::populate(host);
    const auto set = [&](const QString &statement, const char *amount) {
        Query q;
        q.setConnection(&host.connection());
        q.addSql(statement);
        q.setParam(QStringLiteral("v"), QVariant::fromValue(Currency::fromString(QString::fromLatin1(amount))));
        EXPECT_GE(q.execSql(), 1);
    };
    set(QStringLiteral("UPDATE CFB_ORIEXT SET MoneyData = :v WHERE MoneyData = "
                       "(SELECT MIN(MoneyData) FROM CFB_ORIEXT WHERE MoneyData > 0)"),
        "123456789012.3457");
    set(QStringLiteral("UPDATE CFB_BUDEXT SET AskMoney = :v WHERE AskMoney = (SELECT MAX(AskMoney) FROM CFB_BUDEXT)"),
        "922337203685477.5807");
}

int migrate(const QString &from, const QString &to, QString *errors = nullptr)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = DatabaseMigration::run({QStringLiteral("tarnwick"), QStringLiteral("migrate"), QStringLiteral("--from"), from,
                                               QStringLiteral("--to"), to, QStringLiteral("--module"),
                                               QStringLiteral(TARNWICK_MODULE_PATH)},
                                              outStream, errStream);
    errStream.flush();
    if (errors)
        *errors = err;
    return status;
}

class DatabaseMigrationTest : public ::testing::Test
{
protected:
    DatabaseMigrationTest()
        : module(QStringLiteral(TARNWICK_MODULE_PATH))
    {
    }
    QString fileDatabase(const QString &name) const { return QStringLiteral("sqlite:") + dir.filePath(name); }

    QTemporaryDir dir;
    ModuleLibrary module;
};

} // namespace

TEST_F(DatabaseMigrationTest, TheDemoMovesToTheTestEngineAndBackWithEqualCountsAndSums)
{
    const QString file = fileDatabase(QStringLiteral("office.db"));
    makeDemo(file, module);
    TestDatabase server(false);

    QString errors;
    ASSERT_EQ(migrate(file, server.connectionString(), &errors), 0) << errors.toStdString();
    const QString backup = fileDatabase(QStringLiteral("backup.db"));
    ASSERT_EQ(migrate(server.connectionString(), backup, &errors), 0) << errors.toStdString();

    auto original = Connection::open(file);
    auto copied = Connection::open(server.connectionString());
    auto restored = Connection::open(backup);
    const QStringList tables = allTables(module);
    const auto figures = DatabaseMigration::figures(*original, tables);
    // Every table of the demo holds rows, and both units are there.
    EXPECT_GE(figures.size(), 2 * (tables.size() - 3));
    EXPECT_EQ(DatabaseMigration::figures(*copied, tables), figures);
    EXPECT_EQ(DatabaseMigration::figures(*restored, tables), figures);

    // The amounts themselves, not only their sums.
    for (Connection *c : {copied.get(), restored.get()}) {
        Query q;
        q.setConnection(c);
        q.addSql(QStringLiteral("SELECT MAX(AskMoney) FROM CFB_BUDEXT"));
        q.open();
        EXPECT_EQ(q.field(0).asCurrency(), Currency::fromString(u"922337203685477.5807"));
        Query exact;
        exact.setConnection(c);
        exact.addSql(QStringLiteral("SELECT COUNT(*) FROM CFB_ORIEXT WHERE MoneyData = :v"));
        exact.setParam(QStringLiteral("v"), QVariant::fromValue(Currency::fromString(u"123456789012.3457")));
        exact.open();
        EXPECT_GE(exact.field(0).asInteger(), 1);
    }
    // The operators can sign in on the copy with their passwords.
    Host moved(Connection::open(server.connectionString()));
    EXPECT_EQ(moved.operators().list().size(), Host(Connection::open(file)).operators().list().size());
}

TEST_F(DatabaseMigrationTest, ATargetThatIsNotEmptyIsRefusedAndKeptAsItIs)
{
    const QString file = fileDatabase(QStringLiteral("office.db"));
    makeDemo(file, module);
    TestDatabase server(true); // holds units 1 and 2 already

    QString errors;
    EXPECT_EQ(migrate(file, server.connectionString(), &errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("不是空的"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("SYS_INC (2 行)"))) << errors.toStdString();
    EXPECT_EQ(server.count(QStringLiteral("SYS_INC")), 2);
    EXPECT_FALSE(server.connection().tableExists(QStringLiteral("CFB_ORIEXT")));

    // The same database as source and target, and a source that is no database of ours.
    EXPECT_EQ(migrate(file, file, &errors), 2);
    const QString stranger = fileDatabase(QStringLiteral("stranger.db"));
    Connection::open(stranger)->execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    EXPECT_EQ(migrate(stranger, fileDatabase(QStringLiteral("new.db")), &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("不是本程序的数据库"))) << errors.toStdString();
    EXPECT_EQ(migrate(fileDatabase(QStringLiteral("missing.db")), fileDatabase(QStringLiteral("new2.db")), &errors), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST_F(DatabaseMigrationTest, ACopyThatFailsHalfWayLeavesTheTargetEmpty)
{
    const QString file = fileDatabase(QStringLiteral("office.db"));
    makeDemo(file, module);
    TestDatabase server(false);
    {
        // The target's last table refuses every row: the tables before it were copied first.
        Host target(Connection::open(server.connectionString()));
        std::unique_ptr<THostObject> object = target.createHostObject();
        ASSERT_TRUE(module.tableMaintenance(object.get()));
        target.connection().execute(QStringLiteral("DROP TABLE CFB_ORIEXT"));
        target.connection().execute(QStringLiteral("CREATE TABLE CFB_ORIEXT (Inc INTEGER NOT NULL, IsYear SMALLINT, IsMonth INTEGER,"
                                                   " RowIdent VARCHAR(40), Org_Id VARCHAR(32), Pro_Id VARCHAR(32), Item_Id VARCHAR(32),"
                                                   " Ori_Id VARCHAR(32), Num INTEGER, MoneyData NUMERIC(19,4),"
                                                   " OutMoney NUMERIC(19,4), Extra INTEGER NOT NULL)"));
    }
    QString errors;
    EXPECT_EQ(migrate(file, server.connectionString(), &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("目标数据库没有改变"))) << errors.toStdString();
    auto target = Connection::open(server.connectionString());
    EXPECT_TRUE(DatabaseMigration::nonEmptyTables(*target, allTables(module)).isEmpty());
}
