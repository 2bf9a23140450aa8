// The demo database: realistic, consistent, deterministic, written in one transaction.

#include "HostFixture.h"

#include "host/DemoData.h"
#include "host/HostError.h"
#include "host/HostProgram.h"
#include "host/LogonDialog.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/data/Query.h"

#include <QLineEdit>
#include <QMap>
#include <QTemporaryFile>

namespace {

// A file with the given text, removed afterwards.
class TemporaryFile
{
public:
    // The flush puts the text on disk while the file stays open, so that a reader opening it by
    // path sees all of it.
    explicit TemporaryFile(const QString &text)
    {
        m_file.open();
        m_file.write(text.toUtf8());
        m_file.flush();
    }
    // The path is good for as long as this object lives; the file goes with it.
    QString path() const { return m_file.fileName(); }

private:
    QTemporaryFile m_file;
};

class DemoDataTest : public HostFixture
{
protected:
    // Leaves the module's tables in place but unfilled. Each test calls populate itself, so it can
    // choose the passwords or prepare a failure first.
    DemoDataTest()
    {
        // The demo brings its own units.
        db.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = host.createHostObject();
        EXPECT_TRUE(module.tableMaintenance(object.get()));
    }

    // The rows come from the host's own connection. The caller owns the open query and must drop
    // it before the host goes.
    std::unique_ptr<Query> select(const QString &statement)
    {
        auto query = std::make_unique<Query>();
        query->setConnection(&host.connection());
        query->addSql(statement);
        query->open();
        return query;
    }
};

TEST_F(DemoDataTest, TwoUnitsWithRealisticCodeTablesAndBudgets)
{
    DemoData::populate(host);
    EXPECT_TRUE(DemoData::isDemoDatabase(host));
    EXPECT_EQ(host.units().list().size(), 2);
    EXPECT_EQ(host.units().name(1), QStringLiteral("市本级财政局"));
    // The demo operator has no usable password.
    EXPECT_TRUE(host.operators().exists(QStringLiteral("demo")));
    // Tries the empty password and the operator's own code, the two guesses that would work if the
    // account had been set up carelessly.
    EXPECT_FALSE(host.operators().logOn(QStringLiteral("demo"), QString()).ok);
    EXPECT_FALSE(host.operators().logOn(QStringLiteral("demo"), QStringLiteral("demo")).ok);

    // IsClass = 0 leaves out the grouping rows, so these bounds count the organisations
    // themselves.
    const int organisations = db.count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND IsClass = 0"));
    EXPECT_GE(organisations, 200);
    EXPECT_LE(organisations, 500);
    EXPECT_GT(db.count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 2 AND IsClass = 0")), 30);
    EXPECT_EQ(db.count(QStringLiteral("CFB_FEND"), QStringLiteral("Inc = 1")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM CFB_BUDITEM WHERE Inc = 1 AND Id = '201.01.01.'")),
              QStringLiteral("行政运行"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM CFB_ORIGIN WHERE Inc = 1 AND Id = '01.'")), QStringLiteral("一般公共预算"));
    EXPECT_GT(db.count(QStringLiteral("CFB_PROJECT"), QStringLiteral("Inc = 1 AND IsSpecial <> 0")), 0);
    // Every tree row hangs below an existing parent.
    for (const QString &table : {QStringLiteral("CFB_BUDITEM"), QStringLiteral("CFB_ORIGIN"), QStringLiteral("CFB_ORGANISE"),
                                 QStringLiteral("CFB_PROJECT")})
        EXPECT_EQ(db.count(table, QStringLiteral("Parent <> '.' AND NOT EXISTS (SELECT 1 FROM %1 P WHERE P.Inc = %1.Inc AND P.Id = %1.Parent)")
                                      .arg(table)),
                  0)
            << table.toStdString();
    // Checks the four pairs of year and unit one by one, so a full unit can't hide an empty one.
    for (int year : {DemoData::lastYear, DemoData::thisYear})
        for (int inc : {1, 2})
            EXPECT_GT(db.count(QStringLiteral("CFB_BUDEXT"), QStringLiteral("Inc = %1 AND IsYear = %2").arg(inc).arg(year)), 100);
    // The year is stored as text under unit 1, hence the comparison with a string.
    EXPECT_EQ(host.settings().read(QStringLiteral("Tarnwick.EditYear"), 1), QString::number(DemoData::thisYear));
}

TEST_F(DemoDataTest, DepartmentsNameOnlyDemoOperatorsAndOneHasLimitedRights)
{
    // Passwords are given for li and zhang but not for demo, so the log-ons below can tell the two
    // kinds of operator apart.
    DemoData::populate(host, {{QStringLiteral("li"), QStringLiteral("pw-li-7")}, {QStringLiteral("zhang"), QStringLiteral("pw-zhang-7")}});
    auto depts = select(QStringLiteral("SELECT Inc, Id, Operators FROM CFB_DEPT"));
    int named = 0;
    // Operators is a comma-separated list, and spaces around a code are trimmed: "li, zhang" would
    // be checked as two codes.
    for (depts->first(); !depts->eof(); depts->next())
        for (const QString &code : depts->fieldByName(QStringLiteral("Operators")).asString().split(u',', Qt::SkipEmptyParts)) {
            ++named;
            EXPECT_TRUE(host.operators().exists(code.trimmed())) << code.toStdString();
        }
    // Without this, empty lists would let the loop pass with nothing checked.
    EXPECT_GT(named, 0);
    // The farming department is somebody else's, so its budgets lock for the demo operator.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Operators FROM CFB_DEPT WHERE Inc = 1 AND Caption = '农业农村科'")), QStringLiteral("zhang"));

    EXPECT_TRUE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("pw-li-7")).ok);
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("zhang"), QStringLiteral("pw-zhang-7")).ok);
    EXPECT_FALSE(host.operators().logOn(QStringLiteral("demo"), QString()).ok);
    EXPECT_EQ(host.operators().rights(QStringLiteral("li"), 1), QStringList{QStringLiteral("Edit")});
    // Rights are held per unit: the Edit right in unit 1 gives li nothing in unit 2.
    EXPECT_TRUE(host.operators().rights(QStringLiteral("li"), 2).isEmpty());
    for (const OperatorInfo &op : host.operators().list())
        EXPECT_EQ(op.admin, op.code == u"demo") << op.code.toStdString();
}

TEST_F(DemoDataTest, PasswordsComeOnlyFromTheScriptedSetUp)
{
    DemoData::populate(host); // none given: nobody can sign in with any password
    for (const char *code : {"li", "zhang"}) {
        EXPECT_TRUE(host.operators().exists(QString::fromLatin1(code)));
        EXPECT_FALSE(host.operators().logOn(QString::fromLatin1(code), QString::fromLatin1(code)).ok) << code;
    }
    // Covers a comment line, a blank line, a space inside a password and a second "=". The line is
    // split at the first "=", so "zhang=z=2" gives the password "z=2".
    TemporaryFile file(QStringLiteral("# made by run.sh\nli=secret one\n\nzhang=z=2\n"));
    const QHash<QString, QString> passwords = DemoData::readPasswords(file.path());
    EXPECT_EQ(passwords.value(QStringLiteral("li")), QStringLiteral("secret one"));
    EXPECT_EQ(passwords.value(QStringLiteral("zhang")), QStringLiteral("z=2"));
    DemoData::setPasswords(host, passwords);
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("li"), QStringLiteral("secret one")).ok);

    // The file sets only the demo's password operators, and says where it is wrong.
    EXPECT_THROW(DemoData::setPasswords(host, {{QStringLiteral("demo"), QStringLiteral("x")}}), HostError);
    TemporaryFile bad(QStringLiteral("li=ok\nzhang\n"));
    try {
        DemoData::readPasswords(bad.path());
        // Reached only if no exception was thrown; otherwise the test would pass without a
        // refusal.
        ADD_FAILURE() << "a line without \"=\" is refused";
    } catch (const HostError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("第 2 行"))) << error.message().toStdString();
    }
}

TEST_F(DemoDataTest, TheDemoSignsItsOperatorInAndItsOthersThroughTheLogOn)
{
    DemoData::populate(host, {{QStringLiteral("li"), QStringLiteral("pw-li-9")}});
    host.setDemo(true);
    ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
    MainWindow window(host, module);
    // The last argument is true here and false after the sign-out below. With true the demo
    // operator is signed in and no dialog runs, which the count of modal runs confirms.
    ASSERT_TRUE(HostProgram::signOn(host, window, true, 0, true)); // the demo's start
    EXPECT_EQ(host.currentOperator().code, QStringLiteral("demo"));
    EXPECT_EQ(dialogs.modalRuns, 0);

    host.signOut(); // 注销: now the log-on window
    dialogs.onModal = [](QDialog *dialog) {
        auto *logon = dynamic_cast<LogonDialog *>(dialog);
        // Any other dialog is turned down, so a sign-on that stopped to ask something else would
        // not be answered by accident.
        if (!logon)
            return int(QDialog::Rejected);
        logon->codeEdit()->setText(QStringLiteral("li"));
        logon->passwordEdit()->setText(QStringLiteral("pw-li-9"));
        // tryLogOn sets the dialog's result, which is handed back as the outcome of the modal run.
        logon->tryLogOn();
        return logon->result();
    };
    ASSERT_TRUE(HostProgram::signOn(host, window, true, 0, false));
    EXPECT_EQ(host.currentOperator().code, QStringLiteral("li"));
    EXPECT_EQ(host.inc(), 1); // the only unit where li holds a right
    // Edit is the one right li holds, so Delete must be refused.
    EXPECT_FALSE(host.checkRight(QStringLiteral("Delete")));
}

TEST_F(DemoDataTest, SourceSplitAddsUpToEveryApprovedAmount)
{
    DemoData::populate(host);
    using Key = QString;
    QMap<Key, Currency> approved, split;
    // Joins the seven columns that tie a budget row to its source rows. Both SELECTs must name
    // them all, as the fields are looked up by name.
    const auto key = [](Query &q) {
        return QStringList{q.fieldByName(QStringLiteral("Inc")).asString(), q.fieldByName(QStringLiteral("IsYear")).asString(),
                           q.fieldByName(QStringLiteral("Org_Id")).asString(), q.fieldByName(QStringLiteral("Pro_Id")).asString(),
                           q.fieldByName(QStringLiteral("Item_Id")).asString(), q.fieldByName(QStringLiteral("Num")).asString(),
                           q.fieldByName(QStringLiteral("RowIdent")).asString()}
            .join(u'/');
    };
    auto ext = select(QStringLiteral("SELECT Inc, IsYear, Org_Id, Pro_Id, Item_Id, Num, RowIdent, MoneyData FROM CFB_BUDEXT"));
    for (ext->first(); !ext->eof(); ext->next()) {
        const Key k = key(*ext);
        // A repeated key would overwrite the earlier amount and spoil the comparison, so
        // duplicates are reported first.
        EXPECT_FALSE(approved.contains(k)) << k.toStdString();
        approved[k] = ext->fieldByName(QStringLiteral("MoneyData")).asCurrency();
    }
    auto ori = select(QStringLiteral("SELECT Inc, IsYear, Org_Id, Pro_Id, Item_Id, Num, RowIdent, MoneyData FROM CFB_ORIEXT"));
    // A key may come up once for each source, so the amounts are added: 60 from one source and 40
    // from another must match an approved 100.
    for (ori->first(); !ori->eof(); ori->next())
        split[key(*ori)] += ori->fieldByName(QStringLiteral("MoneyData")).asCurrency();
    ASSERT_GT(approved.size(), 1000);
    // QMap gives its keys sorted, so the lists are equal just when both tables hold the same keys.
    // This also catches source rows with no budget row, which the loop below would not visit.
    EXPECT_EQ(approved.keys(), split.keys());
    // Counted instead of checked one by one, so a general error gives one failure and not
    // thousands.
    int mismatches = 0;
    for (auto it = approved.cbegin(); it != approved.cend(); ++it)
        if (split.value(it.key()) != it.value())
            ++mismatches;
    EXPECT_EQ(mismatches, 0);
    // Special projects' lines are split over several sources; budget-sheet rows go to the
    // organisation's own source.
    EXPECT_GT(db.count(QStringLiteral("CFB_ORIEXT"), QStringLiteral("Num > 0 AND Ori_Id = '01.03.'")), 0);
    // Num 0 marks budget-sheet rows and a higher Num the lines of special projects.
    EXPECT_EQ(db.count(QStringLiteral("CFB_ORIEXT O"),
                       QStringLiteral("O.Num = 0 AND O.Ori_Id <> (SELECT G.Ori_Id FROM CFB_ORGANISE G WHERE G.Inc = O.Inc AND G.Id = O.Org_Id)")),
              0);
    // Organisation "02.002." with Num 0 must have the RowIdent "02.002.|0".
    EXPECT_EQ(db.count(QStringLiteral("CFB_BUDEXT"), QStringLiteral("RowIdent <> Org_Id || '|' || CAST(Num AS VARCHAR(10))")), 0);
}

TEST_F(DemoDataTest, GeneratedTheSameEveryTime)
{
    DemoData::populate(host);
    // Row counts, money totals and the greatest name stand in for a full comparison. A changed
    // amount or row count is likely to move at least one of them.
    const auto digest = [](TestDatabase &database) {
        return QStringList{database.scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_ORGANISE")),
                           database.scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_ORIEXT")),
                           database.scalar(QStringLiteral("SELECT SUM(MoneyData) FROM CFB_BUDEXT")),
                           database.scalar(QStringLiteral("SELECT SUM(AskMoney) FROM CFB_BUDEXT WHERE Inc = 2")),
                           database.scalar(QStringLiteral("SELECT MAX(Name) FROM CFB_ORGANISE"))};
    };
    // A second database, prepared in the same steps as the fixture's. The inner block ends its
    // host before the digest is read.
    TestDatabase other;
    {
        Host second(Connection::open(other.connectionString()));
        other.exec(QStringLiteral("DELETE FROM SYS_INC"));
        ModuleLibrary module(QStringLiteral(TARNWICK_MODULE_PATH));
        std::unique_ptr<THostObject> object = second.createHostObject();
        ASSERT_TRUE(module.tableMaintenance(object.get()));
        DemoData::populate(second);
    }
    EXPECT_EQ(digest(db), digest(other));
}

TEST_F(DemoDataTest, AFailureLeavesNothingBehind)
{
    // The demo brings a unit 2 of its own, so this row makes populate fail on a number already
    // taken.
    db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (2, '已有单位')"));
    EXPECT_ANY_THROW(DemoData::populate(host));
    // The one row left is the one inserted above; a unit 1 written before the failure would make
    // it two.
    EXPECT_EQ(db.count(QStringLiteral("SYS_INC")), 1);
    EXPECT_TRUE(host.operators().isEmpty());
    EXPECT_EQ(db.count(QStringLiteral("CFB_FEND")), 0);
    EXPECT_FALSE(DemoData::isDemoDatabase(host));
}

} // namespace
