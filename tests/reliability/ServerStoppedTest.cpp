// The PostgreSQL server stopped in the middle of a load, a save and a report: a private
// cluster of the test's own, never the shared server, is stopped from the statement observer
// just before a chosen statement runs. Each time the operator reads a clear message, the
// window goes on, nothing is half-written, and typed work is still there to save again.

#include "tests/reliability/EntryPicker.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/GridDriver.h"

#include "entry/MoneyBudgets.h"
#include "host/Host.h"
#include "host/HostFrame.h"
#include "reports/BudgetTotals.h"
#include "reports/OpenFilterDialogs.h"

#include "platform/data/DataErrorText.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// A throwaway cluster on a unix socket in a directory of its own under /tmp.
class PrivateCluster
{
public:
    // Finds the server programs, makes a directory, runs initdb there and starts the server
    // through up(). When the programs are missing or initdb fails, the text left in why is what
    // SetUp() later shows as the reason for skipping.
    bool start(QString *why)
    {
        QString bin = qEnvironmentVariable("TARNWICK_PG_BIN");
        if (bin.isEmpty()) {
            // The variable TARNWICK_PG_BIN wins; otherwise the version directories are sorted by
            // name in descending order and the first is taken, so with 15 and 16 installed the
            // path becomes /usr/lib/postgresql/16/bin.
            const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                                                 QDir::Name | QDir::Reversed);
            if (!versions.isEmpty())
                bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.first());
        }
        // With neither the variable nor a version directory, bin is still empty and this gives
        // /pg_ctl, so the existence check below also covers a machine without PostgreSQL.
        m_pgCtl = bin + QStringLiteral("/pg_ctl");
        if (!QFile::exists(m_pgCtl)) {
            *why = QStringLiteral("no PostgreSQL server programs");
            return false;
        }
        // mkdtemp writes the generated name over the six X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char path[] = "/tmp/tarnwick-gone.XXXXXX";
        if (!mkdtemp(path))
            return false;
        m_dir = QString::fromLocal8Bit(path);
        m_user = qEnvironmentVariable("USER", QStringLiteral("postgres"));
        // The prefix kept here makes run() go through runuser from now on. mkdtemp gave the
        // directory to root alone, so it must change hands before initdb, running as postgres, can
        // create the data directory inside it.
        if (geteuid() == 0) {
            // initdb refuses to run as root.
            m_asUser = {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
            m_user = QStringLiteral("postgres");
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir});
        }
        // Trust authentication lets serverString() name a user without a password. The encoding is
        // fixed to UTF8 so that it does not follow the locale of the machine.
        if (run(bin + QStringLiteral("/initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                  QStringLiteral("-U"), m_user, QStringLiteral("-E"), QStringLiteral("UTF8")})
            != 0) {
            *why = QStringLiteral("initdb failed");
            return false;
        }
        return up();
    }
    // Starts the server on the existing data directory, so it serves for the first start and for
    // later restarts alike. The -w option waits until the server is ready, which lets callers
    // connect at once. An empty listen_addresses opens no TCP port, so it can't collide with
    // another server. Turning fsync off is enough here: the tests stop the server process, not the
    // machine, and written data stays with the operating system.
    bool up()
    {
        return run(m_pgCtl, {QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("-l"), m_dir + QStringLiteral("/log"),
                             QStringLiteral("-o"),
                             QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off").arg(m_dir), QStringLiteral("start")})
               == 0;
    }
    // Fast mode ends the open sessions and rolls back their transactions. The default of waiting
    // for clients in smart mode would not do: stopBefore() calls this from inside a statement of a
    // client that is still connected. With -w the server is gone when the call returns.
    bool down() { return run(m_pgCtl, {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}) == 0; }
    // Harmless when start() made no directory, and when called twice, because an empty m_dir ends
    // it at once. The result of the stop is ignored since the server may already be down, and
    // immediate mode is enough for data that is deleted next.
    void remove()
    {
        if (m_dir.isEmpty())
            return;
        run(m_pgCtl, {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        QDir(m_dir).removeRecursively();
        m_dir.clear();
    }
    // libpq takes a host that begins with a slash as the directory of the unix socket, which is
    // the one up() passes with -k. The database is postgres, which initdb creates.
    QString serverString() const { return QStringLiteral("postgresql:///postgres?host=%1&user=%2").arg(m_dir, m_user); }

private:
    QString data() const { return m_dir + QStringLiteral("/data"); }
    // Runs a program to its end, for at most 60 seconds, and returns its exit code, or -1 if it
    // crashed. For root the call is rewritten: pg_ctl with its arguments becomes runuser -u
    // postgres -- pg_ctl and the same arguments.
    int run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (m_asUser.isEmpty())
            p.start(program, args);
        else
            p.start(QStringLiteral("runuser"), m_asUser + QStringList{program} + args);
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString m_pgCtl, m_dir, m_user;
    // Arguments for runuser, filled by start() when the test runs as root. Empty means that
    // programs are started directly.
    QStringList m_asUser;
};

PrivateCluster g_cluster;
bool g_started = false;
QString g_why;
// The value of TARNWICK_TEST_PG before the suite replaced it, put back by TearDownTestSuite() so
// that later suites in the same process reach the shared server again.
QByteArray g_sharedServer;

// One private cluster serves the whole suite, while the data is filled in again for each test by
// SetUp(). A typical test arms stopBefore(), performs one action of the operator, calls restart(),
// and then compares messages, window and stored rows. m_stopped has to follow the real state of
// the server, because TearDown() relies on it.
class ServerStopped : public ReportFixture
{
protected:
    // Runs once, before the first fixture object exists, so the environment variable already names
    // the private cluster when a test database is made. A failed start is only noted here; SetUp()
    // turns it into a skip.
    static void SetUpTestSuite()
    {
        if (!TestDatabase::usesPostgreSql())
            return;
        g_started = g_cluster.start(&g_why);
        if (g_started) {
            // The fixture's database is made on the private cluster.
            g_sharedServer = qgetenv("TARNWICK_TEST_PG");
            qputenv("TARNWICK_TEST_PG", g_cluster.serverString().toUtf8());
        }
    }
    static void TearDownTestSuite()
    {
        if (g_started)
            qputenv("TARNWICK_TEST_PG", g_sharedServer);
        // Called even when the start failed, since start() may have made the directory before
        // initdb or the server refused.
        g_cluster.remove();
        g_started = false;
    }

    // A skip here keeps the test body from running, but TearDown() still runs, so that method has
    // to cope with a server that was never started.
    void SetUp() override
    {
        if (!TestDatabase::usesPostgreSql())
            GTEST_SKIP() << "stops a PostgreSQL server";
        if (!g_started)
            GTEST_SKIP() << g_why.toStdString();
        referenceData();
        budgets();
        exec(QStringLiteral("UPDATE CFB_DEPT SET Operators = '001'"));
        // The same year as in the IsYear = 2025 queries with which the tests look up the saved
        // amount.
        host.setSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"));
    }
    void TearDown() override
    {
        // The observer holds a pointer to this fixture object, so it must be gone before the
        // object is. The server is started again as well, because a failed assertion can leave a
        // test while it is down, and the next test needs the same cluster.
        Connection::setStatementObserver({});
        if (g_started && m_stopped)
            g_cluster.up();
    }

    /// Stops the server just before the first statement that matches \a pattern.
    void stopBefore(const QString &pattern)
    {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        Connection::setStatementObserver([this, re](const QString &text, const QVariantList &) {
            // The flag limits the stop to the first match. Later statements that match, such as
            // further inserts of the same save, would otherwise try to stop a server that is
            // already down and fail the expectation.
            if (!m_stopped && re.match(text).hasMatch()) {
                m_stopped = true;
                EXPECT_TRUE(g_cluster.down());
            }
        });
    }
    void restart()
    {
        Connection::setStatementObserver({});
        // Catches a pattern that matched no statement: without this check a test could pass
        // although no outage ever took place. A fatal assertion leaves this helper only, not the
        // calling test.
        ASSERT_TRUE(m_stopped) << "the server was never stopped";
        ASSERT_TRUE(g_cluster.up());
        m_stopped = false;
    }
    /// What a fresh connection finds in the budget tables.
    QStringList stored()
    {
        // A separate connection sees committed rows only, and it works even when the stop has
        // broken the connection of the window.
        auto connection = Connection::open(host.db().connectionString());
        QStringList rows;
        for (const char *table : {"CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"}) {
            Query query;
            query.setConnection(connection.get());
            // Sorting by the first six columns keeps the order the same from call to call, so two
            // snapshots can be compared as plain lists. A table read here needs at least six
            // columns.
            query.addSql(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4, 5, 6").arg(QLatin1String(table)));
            query.open();
            for (query.first(); !query.eof(); query.next()) {
                QStringList cells;
                for (int i = 0; i < query.fieldCount(); ++i)
                    cells << query.field(i).asString();
                rows << cells.join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    // Looks at the messages from index from onwards, where from is the count taken before the
    // action, so earlier messages can't satisfy it. Either the program's own text for an
    // unavailable database or the words connection or server, as in a driver's text, will do.
    bool saidConnectionLost(qsizetype from) const
    {
        const QString cause = refusalCause(DataError(QString(), DataError::Kind::Unavailable));
        for (qsizetype i = from; i < host.messages.size(); ++i)
            if (host.messages[i].text.contains(cause) || host.messages[i].text.contains(QLatin1String("connection"))
                || host.messages[i].text.contains(QLatin1String("server")))
                return true;
        return false;
    }

    // Loads organisation 01.01. and types an amount for project 1.1. and item 201.01.01., leaving
    // the form modified and unsaved. It uses expectations, not fatal assertions, because those
    // can't be used in a function that returns a value; without the column it returns the form
    // with nothing typed.
    std::unique_ptr<TMoneyBudget> loadedAndTyped(const QString &typed)
    {
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        form->show();
        answerOrganisePicker(host, QStringLiteral("01.01."));
        form->OpenClick();
        host.onModal = nullptr;
        EXPECT_EQ(form->OrganiseId, QStringLiteral("01.01."));
        const auto *column = form->itemColumnOf(QStringLiteral("201.01.01."));
        EXPECT_NE(column, nullptr);
        if (!column)
            return form;
        // The money field is named after the column's index in the loaded sheet, so index 3 gives
        // Money_3. It is remembered because typedCell() reads the same field.
        m_field = QStringLiteral("Money_%1").arg(column->Index);
        GridDriver grid(form->BudgetGrid);
        // budgetRecNo() counts from 1 and the grid rows from 0, hence the subtraction: record 1 is
        // row 0.
        grid.select(form->budgetRecNo(QStringLiteral("1.1.")) - 1, m_field);
        grid.type(typed);
        grid.key(Qt::Key_Tab);
        EXPECT_TRUE(form->Modified);
        return form;
    }
    // Reads the amount from the data set behind the grid and not from what is painted. It depends
    // on m_field, so loadedAndTyped() has to run first.
    QString typedCell(TMoneyBudget &form)
    {
        const QVariant v = form.BudgetDataSet->valueAt(form.budgetRecNo(QStringLiteral("1.1.")) - 1,
                                                       form.BudgetDataSet->fieldIndex(m_field));
        return v.value<Currency>().toString();
    }

    bool m_stopped = false;
    QString m_field;
};

TEST_F(ServerStopped, InTheMiddleOfASave)
{
    const QStringList before = stored();
    auto form = loadedAndTyped(QStringLiteral("654321"));
    const qsizetype messages = host.messages.size();
    // The pattern is anchored to the start of the statement, so the deletes on the same table pass
    // and the stop falls inside the transaction.
    stopBefore(QStringLiteral("^\\s*INSERT INTO CFB_BUDEXT")); // the old rows deleted, the new not yet written
    form->SaveClick();
    restart();
    ASSERT_EQ(host.messages.size(), messages + 1);
    EXPECT_TRUE(host.messages.last().text.startsWith(QStringLiteral("数据保存失败!"))) << host.messages.last().text.toStdString();
    EXPECT_TRUE(saidConnectionLost(messages)) << host.messages.last().text.toStdString();
    EXPECT_EQ(stored(), before); // the deletes were rolled back with the connection
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(typedCell(*form), QStringLiteral("654321"));

    form->SaveClick(); // the server is back: the same work is saved
    // An unchanged count shows that the second save raised no message of its own.
    EXPECT_EQ(host.messages.size(), messages + 1) << host.messages.last().text.toStdString();
    EXPECT_FALSE(form->Modified);
    EXPECT_NE(stored(), before);
    auto connection = Connection::open(host.db().connectionString());
    Query query;
    query.setConnection(connection.get());
    query.addSql(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.' "
                                "AND Pro_Id = '1.1.' AND Item_Id = '201.01.01.'"));
    query.open();
    EXPECT_EQ(query.field(0).asCurrency().toString(), QStringLiteral("654321"));
}

TEST_F(ServerStopped, InTheMiddleOfTheSaveAskedForBeforeAnotherLoad)
{
    const QStringList before = stored();
    auto form = loadedAndTyped(QStringLiteral("777"));
    const qsizetype messages = host.messages.size();
    // Open again: the operator keeps the typed work (Save), and the server goes away before
    // the save reaches the database.
    host.messageAnswers = {QMessageBox::Save};
    answerOrganisePicker(host, QStringLiteral("01.02."));
    // Armed after the first load, which may itself read this table. From here the first statement
    // that names it, of whatever kind, stops the server.
    stopBefore(QStringLiteral("CFB_BUDEXT"));
    form->OpenClick();
    host.onModal = nullptr;
    restart();
    EXPECT_GT(host.messages.size(), messages);
    EXPECT_TRUE(saidConnectionLost(messages)) << host.messages.value(host.messages.size() - 1).text.toStdString();
    // The window still holds 01.01. with what was typed; nothing was written.
    EXPECT_EQ(form->OrganiseId, QStringLiteral("01.01."));
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(typedCell(*form), QStringLiteral("777"));
    EXPECT_EQ(stored(), before);
    form->SaveClick();
    EXPECT_FALSE(form->Modified) << host.messages.last().text.toStdString();
}

TEST_F(ServerStopped, InTheMiddleOfALoad)
{
    const QStringList before = stored();
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->show();
    const qsizetype messages = host.messages.size();
    answerOrganisePicker(host, QStringLiteral("01.01."));
    stopBefore(QStringLiteral("FROM CFB_ORIEXT")); // the sheet read, its sources not
    form->OpenClick();
    host.onModal = nullptr;
    restart();
    EXPECT_TRUE(saidConnectionLost(messages)) << host.messages.value(host.messages.size() - 1).text.toStdString();
    // What was half read is never stored as the organisation's budget, whatever the
    // operator answers.
    host.messageAnswers.assign(5, QMessageBox::Yes);
    form->SaveClick();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("没有完整读出"))) << host.messages.last().text.toStdString();
    EXPECT_TRUE(form->isVisible());
}

// A report may show the failure in its own refreshError() or in a message, so both places are
// accepted as long as the lost connection is named.
TEST_F(ServerStopped, InTheMiddleOfAReport)
{
    std::unique_ptr<TBudgetTotal> form(CreateUserForm<TBudgetTotal>(nullptr));
    form->show();
    const qsizetype messages = host.messages.size();
    answerOk<TOpenFilterDialog>([](TOpenFilterDialog &dialog) { dialog.UpdateSummary(); });
    stopBefore(QStringLiteral("FROM CFB_ORIEXT"));
    form->OpenClick();
    host.onModal = nullptr;
    restart();
    // The report says why it has no figures, and the window goes on.
    EXPECT_TRUE(!form->refreshError().isEmpty() || host.messages.size() > messages);
    EXPECT_TRUE(saidConnectionLost(messages) || form->refreshError().contains(QLatin1String("connection"))
                || form->refreshError().contains(refusalCause(DataError(QString(), DataError::Kind::Unavailable))))
        << form->refreshError().toStdString();
    form->RefreshClick(); // on the window's connection, which the stop has closed: refused again, no crash
    EXPECT_TRUE(form->isVisible());
}

// The host's own frame, reduced to its status line.
class StatusFrame : public HostFrame
{
public:
    // Status texts in the order shown. The tests count them to prove that a reconnect is announced
    // once for an outage.
    QStringList statuses;
    void formCreated(QObject *) override {}
    void setToolButton(QObject *, TUserToolBar, bool) override {}
    void addUserButton(QAbstractButton *) override {}
    void showStatus(QWidget *, const QString &text) override { statuses.append(text); }
    void setProgress(QWidget *, int) override {}
    QString menuEntryCaption(QWidget *) const override { return QString(); }
    QWidget *dialogParent() override { return nullptr; }
};

// Uses a real Host with its own connection next to the fixture's host, whose message list is still
// where errors are looked up. The server is stopped between actions here, not during a statement,
// so m_stopped is set by hand around down() and up() to let TearDown() recover after a failed
// assertion.
TEST_F(ServerStopped, TheHostReconnectsOnceTheServerIsBack)
{
    Host real(Connection::open(host.db().connectionString()));
    StatusFrame frame;
    real.setFrame(&frame);
    real.operators().add(QStringLiteral("li"), QString(), QStringLiteral("pw-li-1"), true);
    real.signIn({QStringLiteral("li"), QString(), true});
    real.selectUnit(1);
    // A query of a form, as the module keeps it: attached to the host's connection.
    Query query;
    query.setConnection(&real.connection());
    query.addSql(QStringLiteral("SELECT COUNT(*) FROM CFB_ORIEXT WHERE Inc = 1"));
    ASSERT_TRUE(real.openQuery(&query));
    // Kept to show that the query gives the same answer after the reconnect as before the outage.
    const QString rows = query.field(0).asString();
    query.close();

    // Away and back between two actions: the next one reconnects, says so and goes on.
    ASSERT_TRUE(g_cluster.down());
    m_stopped = true;
    ASSERT_TRUE(g_cluster.up());
    m_stopped = false;
    const qsizetype messages = host.messages.size();
    ASSERT_TRUE(real.openQuery(&query)) << host.messages.value(host.messages.size() - 1).text.toStdString();
    EXPECT_EQ(query.field(0).asString(), rows);
    query.close();
    EXPECT_EQ(host.messages.size(), messages); // no error shown
    EXPECT_EQ(frame.statuses, QStringList{QStringLiteral("与数据库的连接中断过，已重新连接。")});
    // Once only: the fresh connection serves every later action.
    EXPECT_TRUE(real.checkRight(QStringLiteral("Edit")));
    EXPECT_EQ(real.readSetting(QStringLiteral("Tarnwick.EditYear"), true), QString());
    EXPECT_EQ(frame.statuses.size(), 1);

    // Away and not back: the action is refused with the reason, and nothing claims a reconnect.
    ASSERT_TRUE(g_cluster.down());
    m_stopped = true;
    EXPECT_FALSE(real.openQuery(&query));
    EXPECT_TRUE(saidConnectionLost(messages));
    // Still one status text: the failed attempt must not announce a reconnect. The second text
    // comes below, once the server is back and the next action succeeds.
    EXPECT_EQ(frame.statuses.size(), 1);
    ASSERT_TRUE(g_cluster.up());
    m_stopped = false;
    // And back again: the same host goes on.
    EXPECT_TRUE(real.checkRight(QStringLiteral("Edit")));
    EXPECT_EQ(frame.statuses.size(), 2);
}

} // namespace

namespace {

// Takes one real host through sign-in, opening and saving, with a restart before each, so each
// step begins on a connection the server has closed. Afterwards the operator is removed, to check
// that a refused save keeps the typed work.
TEST_F(ServerStopped, AfterARestartSigningInOpeningAndSavingWorkWithoutRestartingTheProgram)
{
    Host real(Connection::open(host.db().connectionString()));
    StatusFrame frame;
    real.setFrame(&frame);
    // The same operator code that SetUp() writes into CFB_DEPT. The rights are granted for unit 1,
    // the unit selected after signing in.
    real.operators().add(QStringLiteral("001"), QString(), QStringLiteral("pw-001-a"), false);
    for (const char *right : {"Edit", "Admin"})
        real.operators().grant(QStringLiteral("001"), 1, QString::fromLatin1(right));
    real.settings().write(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2025"), 1);
    const QStringList before = stored();
    const auto restartServer = [this] {
        ASSERT_TRUE(g_cluster.down());
        m_stopped = true;
        ASSERT_TRUE(g_cluster.up());
        m_stopped = false;
    };

    // Signing in right after a restart.
    restartServer();
    const LogOnResult logOn = real.logOn(QStringLiteral("001"), QStringLiteral("pw-001-a"));
    ASSERT_TRUE(logOn.ok) << logOn.message.toStdString();
    real.signIn(logOn.op);
    ASSERT_NO_THROW(real.selectUnit(1));

    // The window is the real host's, as in the program.
    QWidget mainWindow;
    // Has to come before the form is created, so that the form is attached to the real host and
    // not to the fixture's.
    SetApplicationMainForm(&mainWindow, true, [&real](QObject *form) { real.attachForm(form); });
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->show();
    const qsizetype messages = host.messages.size();

    // Opening a budget after another restart.
    restartServer();
    answerOrganisePicker(host, QStringLiteral("01.01."));
    form->OpenClick();
    host.onModal = nullptr;
    ASSERT_EQ(form->OrganiseId, QStringLiteral("01.01.")) << host.messages.value(host.messages.size() - 1).text.toStdString();
    ASSERT_TRUE(form->canSave());
    const auto *column = form->itemColumnOf(QStringLiteral("201.01.01."));
    ASSERT_NE(column, nullptr);
    GridDriver grid(form->BudgetGrid);
    grid.select(form->budgetRecNo(QStringLiteral("1.1.")) - 1, QStringLiteral("Money_%1").arg(column->Index));
    grid.type(QStringLiteral("424242"));
    grid.key(Qt::Key_Tab);
    ASSERT_TRUE(form->Modified);

    // Saving after a third.
    restartServer();
    form->SaveClick();
    EXPECT_FALSE(form->Modified) << host.messages.value(host.messages.size() - 1).text.toStdString();
    // The count was taken before the budget was opened, so this covers both the load and the save:
    // neither reconnect may bother the operator with a message.
    EXPECT_EQ(host.messages.size(), messages) << host.messages.value(host.messages.size() - 1).text.toStdString();
    EXPECT_NE(stored(), before);
    auto connection = Connection::open(host.db().connectionString());
    Query query;
    query.setConnection(connection.get());
    query.addSql(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.' "
                                "AND Pro_Id = '1.1.' AND Item_Id = '201.01.01.'"));
    query.open();
    EXPECT_EQ(query.field(0).asCurrency().toString(), QStringLiteral("424242"));

    // The operator deleted by an administrator meanwhile: nothing is saved, the typed work stays.
    grid.select(form->budgetRecNo(QStringLiteral("1.1.")) - 1, QStringLiteral("Money_%1").arg(column->Index));
    grid.type(QStringLiteral("515151"));
    grid.key(Qt::Key_Tab);
    OperatorStore(*connection).remove(QStringLiteral("001"));
    // A new snapshot is needed because the successful save has already changed the rows since
    // before was taken.
    const QStringList kept = stored();
    form->SaveClick();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(stored(), kept);
    ASSERT_GT(host.messages.size(), messages);
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("没有保存任何数据"))) << host.messages.last().text.toStdString();
    // The form goes first, while the host and the main window it was attached to still exist. The
    // registration is cleared next, since its callback refers to the local host, which ends with
    // this test.
    form.reset();
    ClearApplicationMainForm();
}

} // namespace
