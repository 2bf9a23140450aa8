// Who may work where, read from the database each time it matters: the unit chosen at
// sign-in and by every other path, a demoted administrator, a deleted operator.

#include "HostFixture.h"

#include "host/HostError.h"
#include "host/DemoData.h"
#include "host/HostProgram.h"
#include "host/LogonDialog.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"
#include "host/OperatorsDialog.h"
#include "host/UnitChoiceDialog.h"
#include "host/UnitsDialog.h"
#include "tests/support/GridDriver.h"

#include "platform/widgets/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QTableWidget>

namespace {

// Runs the main window against a database whose operators and rights change behind its back. The
// fixture sets up an administrator and an ordinary operator, and elsewhere() makes changes through
// a second connection. A test signs somebody in, picks a unit and calls sessionChanged, then acts
// through the window or its dialogs. dialogs.onModal answers each modal dialog and often makes the
// change while it is open, and dialogs.messages collects what the user was told. A refusal is
// checked by its message and by the state that must not have changed.
class SessionTest : public HostFixture
{
protected:
    SessionTest()
        : module(QStringLiteral(TARNWICK_MODULE_PATH))
        , window(host, module)
    {
        // Units 1 and 2 are there already; the first test expects an administrator to be offered
        // all three.
        db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (3, '第三单位')"));
        host.operators().add(QStringLiteral("chief"), QString(), QStringLiteral("pw"), true);
        host.operators().add(QStringLiteral("li"), QString(), QStringLiteral("pw"), false);
        // He has a right in units 2 and 3 and none in unit 1, which is why unit 1 serves as the
        // refused one below.
        host.operators().grant(QStringLiteral("li"), 2, QStringLiteral("Origin"));
        host.operators().grant(QStringLiteral("li"), 3, QStringLiteral("Edit"));
        window.show();
    }

    /// What another administrator does meanwhile, on a connection of his own.
    OperatorStore &elsewhere()
    {
        // Opened on first use and then kept, so later calls in a test act through the same
        // connection.
        if (!m_other) {
            m_otherConnection = Connection::open(db.connectionString());
            m_other = std::make_unique<OperatorStore>(*m_otherConnection);
        }
        return *m_other;
    }
    QAction *action(const char *name) { return window.findChild<QAction *>(QString::fromLatin1(name)); }
    /// The units a chooser offered, and picks \a pick.
    std::function<int(QDialog *)> chooser(QList<int> &offered, int pick)
    {
        // The list is captured by reference and must live as long as the function is installed;
        // pick is copied.
        return [&offered, pick](QDialog *dialog) {
            auto *choice = dynamic_cast<UnitChoiceDialog *>(dialog);
            EXPECT_NE(choice, nullptr);
            // Any other dialog is rejected, so that the test fails instead of using a null
            // pointer.
            if (!choice)
                return int(QDialog::Rejected);
            offered = choice->offeredIncs();
            // A unit that the chooser does not offer cannot be selected, and the dialog then
            // counts as cancelled.
            return choice->selectInc(pick) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // Declared before the window, which is built from it, and so destroyed after it.
    ModuleLibrary module;
    MainWindow window;
    // Must come before m_other, which uses it: members are destroyed in reverse order, so the
    // store goes first.
    std::unique_ptr<Connection> m_otherConnection;
    std::unique_ptr<OperatorStore> m_other;
};

TEST_F(SessionTest, TheUnitChooserOffersOnlyUnitsWithARight)
{
    QList<int> offered;
    dialogs.onModal = chooser(offered, 3);
    host.signIn({QStringLiteral("li"), QString(), false});
    // 0 names no unit, so the chooser has to ask.
    ASSERT_TRUE(HostProgram::enterUnit(host, &window, 0, true));
    EXPECT_EQ(offered, (QList<int>{2, 3}));
    EXPECT_EQ(host.inc(), 3);

    host.signIn({QStringLiteral("chief"), QString(), true});
    ASSERT_TRUE(HostProgram::enterUnit(host, &window, 0, true));
    // The administrator has been granted nothing, yet is offered every unit.
    EXPECT_EQ(offered, (QList<int>{1, 2, 3}));

    // An operator without any right is told so and enters nothing.
    host.operators().add(QStringLiteral("new"), QString(), QStringLiteral("pw"), false);
    host.signIn({QStringLiteral("new"), QString(), false});
    dialogs.messages.clear();
    EXPECT_FALSE(HostProgram::enterUnit(host, &window, 0, true));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("没有权限")));
}

TEST_F(SessionTest, AUnitWithoutARightIsRefusedWhateverThePath)
{
    host.signIn({QStringLiteral("li"), QString(), false});
    // The command line: refused with the reason, then the chooser offers what he may enter.
    QList<int> offered;
    dialogs.onModal = chooser(offered, 2);
    // Still true although unit 1 is refused, because unit 2 is then picked in the chooser.
    ASSERT_TRUE(HostProgram::enterUnit(host, &window, 1, true));
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("核算单位 1")));
    EXPECT_EQ(offered, (QList<int>{2, 3}));
    EXPECT_EQ(host.inc(), 2);
    window.sessionChanged();

    // Switching units, by number and through the chooser.
    dialogs.messages.clear();
    window.switchUnit(1);
    // A refused switch leaves him in the unit he was in.
    EXPECT_EQ(host.inc(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("没有任何权限")));
    dialogs.onModal = chooser(offered, 3);
    action("SwitchUnitAction")->trigger();
    EXPECT_EQ(offered, (QList<int>{2, 3}));
    EXPECT_EQ(host.inc(), 3);
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("第三单位")));

    // The units dialog of an administrator demoted while it is open (another one stays).
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw"), true);
    host.signIn({QStringLiteral("chief"), QString(), true});
    // A right of his own in unit 3 that outlasts his administrator's flag, so he still has a unit
    // to be in after the demotion.
    host.operators().grant(QStringLiteral("chief"), 3, QStringLiteral("Edit"));
    window.sessionChanged();
    dialogs.onModal = [&](QDialog *dialog) {
        auto *units = dynamic_cast<UnitsDialog *>(dialog);
        EXPECT_NE(units, nullptr);
        units->unitTable()->setCurrentCell(1, 0); // unit 2: an administrator may enter it
        units->enterUnit();
        return dialog->result();
    };
    action("UnitsAction")->trigger();
    EXPECT_EQ(host.inc(), 2);
    // Returns to the unit he keeps, so that the check after the refused attempt can tell that
    // nothing moved.
    window.switchUnit(3);
    dialogs.messages.clear();
    dialogs.onModal = [&](QDialog *dialog) {
        auto *units = dynamic_cast<UnitsDialog *>(dialog);
        EXPECT_NE(units, nullptr);
        // The demotion happens once the dialog is open, so a check made only on opening would miss
        // it. enterUnit has to look again.
        elsewhere().setAdmin(QStringLiteral("chief"), false);
        units->unitTable()->setCurrentCell(0, 0); // unit 1
        units->enterUnit();
        return dialog->result();
    };
    action("UnitsAction")->trigger();
    EXPECT_EQ(host.inc(), 3);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("核算单位 1")));
}

TEST_F(SessionTest, AnAdministratorDemotedMeanwhileLosesTheAdministratorsWindowsAtHisNextAction)
{
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw"), true);
    host.signIn({QStringLiteral("boss"), QString(), true});
    host.selectUnit(1);
    window.sessionChanged();
    ASSERT_TRUE(action("OperatorsAction")->isEnabled());

    // Demoted while the settings dialog is open: OK stores nothing and says why.
    dialogs.onModal = [&](QDialog *dialog) {
        // Comes before the click on OK, so the settings dialog was opened by an administrator and
        // is confirmed by an ordinary operator.
        elsewhere().setAdmin(QStringLiteral("boss"), false);
        dialog->findChild<QLineEdit *>(QStringLiteral("EditYear"))->setText(QStringLiteral("2030"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        return dialog->result();
    };
    dialogs.messages.clear();
    window.openForm(QStringLiteral("BudgetSetForm"), QStringLiteral("预算编制设置"));
    // The year typed in must not have reached the settings of unit 1.
    EXPECT_EQ(host.settings().read(QStringLiteral("Tarnwick.EditYear"), 1), QString());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("不是系统管理员")));
    // Lets events still waiting run before he is made administrator again.
    QCoreApplication::processEvents();
    elsewhere().setAdmin(QStringLiteral("boss"), true);

    // Demoted meanwhile: the window still offers the dialogs, but his next try opens
    // nothing, says why, and switches them off.
    elsewhere().setAdmin(QStringLiteral("boss"), false);
    // Would dismiss a dialog that opened after all; the unchanged count of modal runs below shows
    // that none did.
    dialogs.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    // Covers both ways in, a menu action and a form opened by name.
    for (const char *name : {"OperatorsAction", "BudgetSetForm"}) {
        SCOPED_TRACE(name);
        const int runs = dialogs.modalRuns;
        dialogs.messages.clear();
        if (QString::fromLatin1(name) == u"BudgetSetForm")
            window.openForm(QString::fromLatin1(name), QStringLiteral("预算编制设置"));
        else
            action(name)->trigger();
        EXPECT_EQ(dialogs.modalRuns, runs);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("不是系统管理员")));
    }
    EXPECT_FALSE(action("OperatorsAction")->isEnabled());
    EXPECT_FALSE(action("UnitsAction")->isEnabled());
    // With the flag gone only granted rights count, and he has none in the current unit.
    EXPECT_FALSE(host.checkRight(QStringLiteral("Admin"))); // no right of his own in unit 1

    // Demoted with the operators dialog open: his next change there is refused, the dialog closes.
    elsewhere().setAdmin(QStringLiteral("boss"), true);
    // Makes the window take up the restored flag, so that the action can open the dialog again.
    window.sessionChanged();
    dialogs.onModal = [&](QDialog *dialog) {
        auto *operators = dynamic_cast<OperatorsDialog *>(dialog);
        EXPECT_NE(operators, nullptr);
        if (!operators)
            return int(QDialog::Rejected);
        elsewhere().setAdmin(QStringLiteral("boss"), false);
        EXPECT_TRUE(operators->selectOperator(QStringLiteral("li")));
        // Ticking the box is itself the change that gets refused, so the result can be read
        // straight afterwards, inside the callback.
        operators->findChild<QCheckBox *>(QStringLiteral("AdminFlag"))->setChecked(true);
        EXPECT_EQ(operators->result(), QDialog::Rejected);
        return operators->result();
    };
    dialogs.messages.clear();
    action("OperatorsAction")->trigger();
    // The tick did not reach the database: li is still no administrator.
    EXPECT_FALSE(host.operators().find(QStringLiteral("li"))->admin);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("不是系统管理员")));
    EXPECT_FALSE(action("OperatorsAction")->isEnabled());
}

TEST_F(SessionTest, ADeletedOperatorCanDoNothingMoreAndIsToldSo)
{
    // The grid and the row count below need the module's tables.
    ASSERT_TRUE(window.maintainTables());
    host.operators().add(QStringLiteral("wang"), QString(), QStringLiteral("pw"), false);
    host.operators().grant(QStringLiteral("wang"), 3, QStringLiteral("Edit"));
    int signOns = 0;
    // Takes the place of the sign-on prompt. It counts the requests and returns false, so nobody
    // is signed in again.
    window.onSignOn = [&] {
        ++signOns;
        return false;
    };
    // By a command, and by typing into a grid (the form's right check finds him gone).
    for (const char *code : {"li", "wang"}) {
        SCOPED_TRACE(code);
        host.signIn({QString::fromLatin1(code), QString(), false});
        host.selectUnit(3);
        window.sessionChanged();
        window.openForm(QStringLiteral("FiscalFendForm"), QStringLiteral("财政供养方式"));
        // Exactly one in the second round too, because the log-off in the first closed its window.
        // Any messages are printed, as they may explain why the form did not open.
        ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1) << dialogs.texts().join(QStringLiteral("|")).toStdString();
        window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList()[0]);
        TUserForm *form = window.activeForm();
        ASSERT_NE(form, nullptr);

        // Deleted through the other connection while his form is open, so the window learns of it
        // only by asking the database.
        elsewhere().remove(QString::fromLatin1(code));
        dialogs.messages.clear();
        if (QString::fromLatin1(code) == u"li") {
            window.runCommand(tbAppend);
            // The command must report once. For typing into the grid only the first message is
            // checked.
            EXPECT_EQ(dialogs.messages.size(), 1);
        } else {
            DataGrid *grid = form->findChild<DataGrid *>();
            ASSERT_NE(grid, nullptr);
            GridDriver(grid).enter(QStringLiteral("Caption"), QStringLiteral("全额拨款"));
        }
        ASSERT_FALSE(dialogs.messages.isEmpty());
        EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("已被删除"))) << dialogs.messages[0].text.toStdString();
        // Neither the appended row nor the typed caption was stored.
        EXPECT_EQ(db.count(QStringLiteral("CFB_FEND")), 0);
        QCoreApplication::processEvents(); // the log-off follows the refused action
        EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
        EXPECT_FALSE(host.signedIn());
    }
    // One request to sign on for each deleted operator.
    EXPECT_EQ(signOns, 2);
}

} // namespace

namespace {

// After 注销: on a demo database the demo operator signs in again by its button (its
// password is known to nobody), and the window says what the others need; 取消 in the unit
// chooser goes back to the sign-in instead of ending the program.
TEST_F(SessionTest, AfterSigningOffEveryOperatorCanSignInAgain)
{
    host.operators().add(QString::fromLatin1(DemoData::operatorCode), QStringLiteral("演示操作员"), QStringLiteral("x"), true);
    int logons = 0, choosers = 0;
    QString hint;
    dialogs.onModal = [&](QDialog *dialog) -> int {
        if (auto *logon = dynamic_cast<LogonDialog *>(dialog)) {
            ++logons;
            if (auto *label = logon->findChild<QLabel *>(QStringLiteral("DemoHint")))
                hint = label->text();
            if (!logon->demoButton())
                return QDialog::Rejected;
            logon->demoButton()->click();
            return logon->result();
        }
        if (auto *choice = dynamic_cast<UnitChoiceDialog *>(dialog)) {
            ++choosers;
            return choice->selectInc(2) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        return QDialog::Rejected;
    };
    ASSERT_TRUE(HostProgram::signOn(host, window, false, 0, false, true));
    EXPECT_EQ(host.currentOperator().code, QString::fromLatin1(DemoData::operatorCode));
    EXPECT_EQ(host.inc(), 2);
    EXPECT_TRUE(hint.contains(QString::fromLatin1(DemoData::limitedOperator))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("--demo-passwords")));
    host.signOut();

    // Not a demo database: no such button.
    logons = 0;
    EXPECT_FALSE(HostProgram::signOn(host, window, false, 0, false, false));
    EXPECT_EQ(logons, 1);

    // 取消 in the chooser: the sign-in again, where 取消 ends it.
    logons = choosers = 0;
    dialogs.onModal = [&](QDialog *dialog) -> int {
        if (auto *logon = dynamic_cast<LogonDialog *>(dialog)) {
            if (++logons > 1)
                return QDialog::Rejected;
            logon->codeEdit()->setText(QStringLiteral("chief"));
            logon->passwordEdit()->setText(QStringLiteral("pw"));
            logon->tryLogOn();
            return logon->result();
        }
        if (dynamic_cast<UnitChoiceDialog *>(dialog))
            ++choosers;
        return QDialog::Rejected;
    };
    EXPECT_FALSE(HostProgram::signOn(host, window, false, 0, false, false));
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(logons, 2);
    EXPECT_FALSE(host.signedIn());
}

} // namespace
