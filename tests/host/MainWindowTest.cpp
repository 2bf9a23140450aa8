// The main window over the real module library: menu, factories, MDI children, toolbar.

#include "HostFixture.h"

#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/data/DataError.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A module form whose commands fail, as a form's handler may.
class FailingForm : public TUserForm
{
public:
    using TUserForm::TUserForm;
    // runCommand(tbSave) on the active form ends up here. The text of the DataError is what the
    // error test later expects to find in the message list.
    void SaveClick() override { throw DataError(QStringLiteral("记录已被引用!")); }
    // SilentAbort ends a command without a word to the user, so the test expects the message count
    // to stay as it was after this throw.
    void CancelClick() override { throw SilentAbort(); }
};

// A module form holding unsaved work until it is saved or dropped.
class UnsavedForm : public TUserForm
{
public:
    using TUserForm::TUserForm;
    // The window's question about saving hangs on this answer, so clearing the flag is what lets a
    // form close without another prompt.
    bool HasPendingWork() override { return unsaved; }
    // Returning true reports the work as stored, which lets the closing go on. The flag is cleared
    // as well, so the form no longer counts as holding work.
    bool SavePendingWork() override { saves++; unsaved = false; return true; }
    void DiscardPendingWork() override { unsaved = false; }
    // Starts true so that a newly created form already has something to ask about, with no editing
    // to simulate.
    bool unsaved = true;
    int saves = 0;
};

// Each test gets a fresh host from HostFixture, the module library loaded from
// TARNWICK_MODULE_PATH and a main window joining the two. Nobody is signed on at the start. Tests
// that need an operator call signOn(), and after changing the host's session themselves they call
// window.sessionChanged().
class MainWindowTest : public HostFixture
{
protected:
    MainWindowTest()
        : module(QStringLiteral(TARNWICK_MODULE_PATH))
        , window(host, module)
    {
        // A child widget counts as visible only while its ancestors are shown, so the isVisible()
        // checks on sub-windows depend on this call.
        window.show();
    }

    // Lets the toolbar lay out what changed.
    static void settle() { QCoreApplication::processEvents(); }

    // The sign-in happens in the host, and sessionChanged() then makes the window bring its title
    // and enabled actions into line. The operator is the plain "clerk", not an administrator,
    // working in unit 1.
    void signOn()
    {
        signInPlain();
        window.sessionChanged();
    }

    // Compares the whole text, Alt-key marker included, so "预算(&B)" matches where "预算" would not.
    // Gives nullptr when no menu fits, which is why the caller asserts before using the result.
    QMenu *topMenu(const QString &title) const
    {
        for (QAction *action : window.menuBar()->actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }

    // The entries of a menu as "caption=objectName", "-" for separators, "[caption]" for submenus.
    static QStringList entries(QMenu *menu)
    {
        // Goes one level deep: a submenu gives just its bracketed caption, and its own entries
        // need a second call with that submenu. For module entries the object name is the form's
        // name, so a single string checks both the wording and the form it leads to.
        QStringList result;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                result.append(QStringLiteral("-"));
            else if (action->menu())
                result.append(QLatin1Char('[') + action->text() + QLatin1Char(']'));
            else
                result.append(action->text() + QLatin1Char('=') + action->objectName());
        }
        return result;
    }

    // Must be declared before window: the window is constructed from the module, and because
    // members are destroyed in reverse order the library outlives the window that uses its forms.
    ModuleLibrary module;
    MainWindow window;
};

// A definition is a menu path split by "|", ending in "-" for a separator or in caption=form, with
// an optional word such as "Currency" or "Query" after it. The 16 texts are 7 for the 编码 submenu
// (0 to 6), 8 directly under 预算 (7 to 14) and 1 for the system menu (15).
TEST_F(MainWindowTest, ModuleSendsItsMenuDefinitionsToAnEchoingHost)
{
    const QStringList texts = module.menuTexts();
    // Stops the test on a wrong count, since the lines below index up to 15.
    ASSERT_EQ(texts.size(), 16);
    EXPECT_EQ(texts[0], QStringLiteral("预算|编码|财政供养方式=FiscalFendForm"));
    EXPECT_EQ(texts[3], QStringLiteral("预算|编码|-"));
    EXPECT_EQ(texts[7], QStringLiteral("预算|-"));
    EXPECT_EQ(texts[8], QStringLiteral("预算|财政拨款预算表=MoneyBudgetForm|Currency"));
    EXPECT_EQ(texts[9], QStringLiteral("预算|从上年结转=RollOverForm"));
    EXPECT_EQ(texts[10], QStringLiteral("预算|修改记录=BudgetHistoryForm|Query"));
    // "%SystemSetup%" is not a caption: it stands for the host's own system menu, where the next
    // test finds this entry.
    EXPECT_EQ(texts[15], QStringLiteral("%SystemSetup%|预算编制设置=BudgetSetForm"));
}

TEST_F(MainWindowTest, MenuHasTheBudgetMenuWithCodeTablesEntryAndSummaries)
{
    // With an Alt-key letter like the host's own menus.
    QMenu *budget = topMenu(QStringLiteral("预算(&B)"));
    ASSERT_NE(budget, nullptr);
    // Order matters here as well as content. The trailing "|Currency" and "|Query" of the
    // definitions must not show up in captions or object names.
    EXPECT_EQ(entries(budget), (QStringList{QStringLiteral("[编码]"), QStringLiteral("-"),
                                            QStringLiteral("财政拨款预算表=MoneyBudgetForm"),
                                            QStringLiteral("从上年结转=RollOverForm"),
                                            QStringLiteral("修改记录=BudgetHistoryForm"), QStringLiteral("-"),
                                            QStringLiteral("财政拨款预算按科目汇总表=BudgetTotalForm"),
                                            QStringLiteral("财政拨款预算按部门汇总表=OrganiseTotalForm"),
                                            QStringLiteral("与上年项目预决算对比表=ProjectContrastForm")}));
    // The comparison above has 编码 as the first entry, so first() is that submenu.
    QMenu *codes = budget->actions().first()->menu();
    EXPECT_EQ(entries(codes), (QStringList{QStringLiteral("财政供养方式=FiscalFendForm"),
                                           QStringLiteral("预算归口部门=BudgetDeptForm"),
                                           QStringLiteral("资金来源=OriginEditForm"), QStringLiteral("-"),
                                           QStringLiteral("组织机构=OrganiseForm"),
                                           QStringLiteral("预算支出科目=BudgetItemForm"),
                                           QStringLiteral("预算项目=BudgetProjectForm")}));
    // The settings dialog lives in the host's system-setup menu, with the host's own commands.
    const QStringList system = entries(window.systemMenu());
    // Checked by contains() rather than as a full list, because the module's entry shares this
    // menu with the host's commands. Only the last place is pinned: Exit must stay at the end even
    // with a module entry added.
    EXPECT_TRUE(system.contains(QStringLiteral("预算编制设置=BudgetSetForm")));
    EXPECT_TRUE(system.contains(QStringLiteral("操作员与权限...=OperatorsAction")));
    EXPECT_TRUE(system.contains(QStringLiteral("核算单位...=UnitsAction")));
    EXPECT_TRUE(system.contains(QStringLiteral("注销(&L)=LogOffAction")));
    EXPECT_EQ(system.last(), QStringLiteral("退出(&X)=ExitAction"));
    EXPECT_EQ(entries(budget).filter(QStringLiteral("BudgetSetForm")).size(), 0);
}

TEST_F(MainWindowTest, FactoriesAreResolvedOnlyFromTheModule)
{
    EXPECT_NE(module.factory(QStringLiteral("BudgetSetForm")), nullptr);
    // A symbol lookup through a library handle also searches the libraries it depends on, so
    // finding a name is not enough. The factory has to belong to the module itself, otherwise a
    // menu text could lead to a call of an unrelated function.
    EXPECT_EQ(module.factory(QStringLiteral("printf")), nullptr);   // libc, linked by the module
    EXPECT_EQ(module.factory(QStringLiteral("dlopen")), nullptr);
    EXPECT_EQ(module.factory(QStringLiteral("NoSuchForm")), nullptr);
    EXPECT_EQ(module.factory(QStringLiteral("../etc")), nullptr);
}

// The first call creates the tables and the second finds them all there, so maintenance can be
// repeated at no cost. The progress display has to be gone once the call returns.
TEST_F(MainWindowTest, TableMaintenanceCreatesTheModuleTablesWithTheProgressDisplay)
{
    EXPECT_TRUE(window.maintainTables());
    EXPECT_EQ(window.moduleTables().size(), 11);
    for (const QString &table : window.moduleTables())
        EXPECT_TRUE(host.connection().tableExists(table)) << table.toStdString();
    EXPECT_FALSE(window.progressVisible());
    EXPECT_TRUE(window.maintainTables()); // all present: nothing to do, still true
}

TEST_F(MainWindowTest, SettingsEntryOpensTheModalDialogWithTheHostsServices)
{
    // The same QAction is kept for the whole test. Its enabled state is expected to change in
    // place with the session, without the menu being built anew.
    QAction *settings = window.factoryAction(QStringLiteral("BudgetSetForm"));
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isEnabled()); // nobody signed on yet
    signOn();
    // The module's options (the editing year among them) are the administrators' to set.
    EXPECT_FALSE(settings->isEnabled());
    // Goes past the disabled menu entry by asking for the form by name. The dialog must still not
    // run, so the right has to be checked on opening and not just in the menu.
    window.openForm(QStringLiteral("BudgetSetForm"), QStringLiteral("预算编制设置"));
    EXPECT_EQ(dialogs.modalRuns, 0);
    // The restriction is per form: the clerk is refused the settings but may open the code tables.
    EXPECT_TRUE(window.factoryAction(QStringLiteral("FiscalFendForm"))->isEnabled());
    // Added to the store before signing in, because administrator status is looked up in the
    // database and the flag passed to signIn() is not enough by itself.
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw"), true);
    host.signIn({QStringLiteral("boss"), QString(), true});
    window.sessionChanged();
    ASSERT_TRUE(settings->isEnabled());
    // Written through the host and read back through the dialog's services, which shows that both
    // reach the same shared setting.
    host.writeSetting(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2031"), true);
    QString caption, year;
    // Runs in place of the modal loop, while the dialog exists, and its return value serves as the
    // dialog's result. Caption and year are copied out because the dialog should not be touched
    // after trigger() returns.
    dialogs.onModal = [&](QDialog *dialog) {
        auto *services = dynamic_cast<THostServices *>(dialog);
        EXPECT_NE(services, nullptr);
        caption = services->GetMenuEntry(dialog).caption;
        year = services->ReadSetting(QStringLiteral("Tarnwick.EditYear"), true);
        return int(QDialog::Rejected);
    };
    settings->trigger();
    EXPECT_EQ(dialogs.modalRuns, 1);
    EXPECT_EQ(caption, QStringLiteral("预算编制设置"));
    EXPECT_EQ(year, QStringLiteral("2031"));
    // A modal dialog must not leave a child window behind in the MDI area.
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, MdiChildrenKeepTheirOwnToolbarStateAndButtons)
{
    signOn();
    // Creating a form with the MDI area as parent wraps it in a sub-window. From then on
    // parentWidget() is that QMdiSubWindow, which the casts below rely on.
    TUserForm *a = CreateUserForm<TUserForm>(window.mdiArea());
    TUserForm *b = CreateUserForm<TUserForm>(window.mdiArea());
    a->setWindowTitle(QStringLiteral("甲"));
    b->setWindowTitle(QStringLiteral("乙"));
    // Unit 1 comes from signOn(), so the sign-on has to precede the creation of the form.
    EXPECT_EQ(a->GetInc(), 1); // services filled on creation
    a->show();
    b->show();
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(window.mdiArea()->subWindowList()[0]->isVisible());

    auto *button = new QPushButton(QStringLiteral("汇总"), a);
    a->AddUserButton(button);
    // Both forms push their states before either is explicitly activated. The opposite values for
    // tbSave show whether the window mixes up the two records.
    a->SetToolButton(a, tbSave, true);
    b->SetToolButton(b, tbOpen, true);
    b->SetToolButton(b, tbSave, false);

    // Activation must load a's record into the shared toolbar actions: Save on, and Open off
    // because a has not set it.
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    ASSERT_EQ(window.activeForm(), a);
    EXPECT_TRUE(window.commandAction(tbSave)->isEnabled());
    EXPECT_FALSE(window.commandAction(tbOpen)->isEnabled());
    // The enabled states can be read at once, but the user button's visibility depends on the
    // toolbar layout, so pending events are run first.
    settle();
    EXPECT_TRUE(button->isVisibleTo(&window));

    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(b->parentWidget()));
    ASSERT_EQ(window.activeForm(), b);
    EXPECT_FALSE(window.commandAction(tbSave)->isEnabled());
    EXPECT_TRUE(window.commandAction(tbOpen)->isEnabled());
    settle();
    EXPECT_FALSE(button->isVisibleTo(&window));

    // A form pushing state while another is active changes only its own record.
    a->SetToolButton(a, tbOpen, true);
    // At this point b is active with Open on and Save off. Open therefore stays on until b itself
    // turns it off, and a's new values come to light when a is activated again.
    a->SetToolButton(a, tbSave, false);
    EXPECT_TRUE(window.commandAction(tbOpen)->isEnabled());
    b->SetToolButton(b, tbOpen, false);
    EXPECT_FALSE(window.commandAction(tbOpen)->isEnabled());
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    EXPECT_TRUE(window.commandAction(tbOpen)->isEnabled());
    EXPECT_FALSE(window.commandAction(tbSave)->isEnabled());

    // With tbUserButton the first argument is the button to change, where the other kinds take the
    // form.
    a->SetToolButton(button, tbUserButton, false);
    EXPECT_FALSE(button->isEnabled());
    // A disabled button stays so when its form is left and shown again, and one added
    // disabled starts so.
    auto *disabled = new QPushButton(QStringLiteral("科目"), a);
    disabled->setEnabled(false);
    a->AddUserButton(disabled);
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(b->parentWidget()));
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(disabled->isEnabled());
    // The opposite case: a button added disabled and enabled later must come back enabled after
    // the switch away and back.
    a->SetToolButton(disabled, tbUserButton, true);
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(b->parentWidget()));
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    EXPECT_TRUE(disabled->isEnabled());

    // A QPointer turns null when its object is destroyed, so it can be tested after the delete
    // where the raw pointer could not.
    QPointer<QPushButton> watched(button);
    delete a;
    EXPECT_TRUE(watched.isNull()); // the form's button leaves with it
}

TEST_F(MainWindowTest, ErrorsOfACommandAreShownAndTheProgramGoesOn)
{
    signOn();
    FailingForm *form = CreateUserForm<FailingForm>(window.mdiArea());
    form->show();
    window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
    ASSERT_EQ(window.activeForm(), form);
    // Exceptions from the form's handler must stop inside runCommand(). If one escaped, it would
    // end this test instead of appearing as a message.
    window.runCommand(tbSave);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("记录已被引用!"));
    window.runCommand(tbCancel); // a silent abort shows nothing
    EXPECT_EQ(dialogs.messages.size(), 1);
    window.runCommand(tbOpen);   // not overridden: nothing happens
    EXPECT_EQ(dialogs.messages.size(), 1);
    // A failed command leaves its form open and active, so the user can correct the data and try
    // again.
    EXPECT_EQ(window.activeForm(), form);
}

TEST_F(MainWindowTest, StatusTextAndProgressFollowTheForm)
{
    signOn();
    TUserForm *form = CreateUserForm<TUserForm>(window.mdiArea());
    form->ShowStatus(form, QStringLiteral("数据已保存"));
    EXPECT_EQ(window.statusText(), QStringLiteral("数据已保存"));
    form->ShowStatus(form, QString());
    EXPECT_TRUE(window.statusText().isEmpty());
    auto *progress = window.findChild<QProgressBar *>(QStringLiteral("Progress"));
    ASSERT_NE(progress, nullptr);
    // The sign selects the meaning: a negative number starts a run, a positive one reports the
    // position and zero ends it. So -5 shows the bar with maximum 5 and value 0, 3 moves the value
    // to 3 of 5, and 0 hides the bar.
    form->SetProgress(form, -5);
    EXPECT_TRUE(window.progressVisible());
    EXPECT_EQ(progress->maximum(), 5);
    EXPECT_EQ(progress->value(), 0);
    form->SetProgress(form, 3);
    EXPECT_TRUE(window.progressVisible());
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(progress->maximum(), 5);
    form->SetProgress(form, 0);
    EXPECT_FALSE(window.progressVisible());
    delete form;
}

TEST_F(MainWindowTest, AFormClosingItselfClosesItsSubWindow)
{
    signOn();
    TUserForm *form = CreateUserForm<TUserForm>(window.mdiArea());
    form->show();
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    // Fetched before close(), since the form may be gone afterwards. The QPointer tells whether
    // the sub-window was deleted.
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    form->close();
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are not carried out by the plain call above when no event loop is
    // running, so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome will do, deleted or merely hidden; what matters is that no empty frame stays
    // on screen.
    EXPECT_TRUE(sub.isNull() || !sub->isVisible());
}

TEST_F(MainWindowTest, OnlyAdministratorsKeepOperatorsAndUnits)
{
    QAction *operators = window.findChild<QAction *>(QStringLiteral("OperatorsAction"));
    QAction *units = window.findChild<QAction *>(QStringLiteral("UnitsAction"));
    ASSERT_NE(operators, nullptr);
    ASSERT_NE(units, nullptr);
    // A session alone must not enable these two actions. They stay off for the clerk and go on
    // once an administrator signs in.
    signOn();
    EXPECT_FALSE(operators->isEnabled());
    EXPECT_FALSE(units->isEnabled());
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw"), true);
    host.signIn({QStringLiteral("boss"), QString(), true});
    window.sessionChanged();
    EXPECT_TRUE(operators->isEnabled());
    EXPECT_TRUE(units->isEnabled());
}

TEST_F(MainWindowTest, TitleNamesUnitAndOperatorButNeverTheConnectionSecret)
{
    signOn();
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("第一单位")));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("clerk")));
    EXPECT_FALSE(window.windowTitle().contains(db.connectionString()));
    // Demo mode is a state of the host, so the title picks it up at the next sessionChanged().
    host.setDemo(true);
    window.sessionChanged();
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("演示")));
}

} // namespace

TEST_F(MainWindowTest, ClosingAWindowSigningOffOrQuittingAsksAboutUnsavedWork)
{
    signOn();
    // Held by QPointer because the steps below delete one form or the other, and the test has to
    // see which one is left.
    QPointer<UnsavedForm> first = CreateUserForm<UnsavedForm>(window.mdiArea());
    QPointer<UnsavedForm> second = CreateUserForm<UnsavedForm>(window.mdiArea());
    first->show();
    second->show();
    // Closed forms may be deleted by a posted event, so this has to run before checking pointers
    // or counting sub-windows.
    const auto flush = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Its own window: Cancel keeps it.
    dialogs.answers = {QMessageBox::Cancel};
    // Closed through the sub-window, as its close button would do. The refusal must travel from
    // the question back to a false result.
    EXPECT_FALSE(qobject_cast<QMdiSubWindow *>(first->parentWidget())->close());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("保存修改吗?")});

    // Quitting stops at the first window that stays open; the others are not asked.
    dialogs.messages.clear();
    dialogs.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(window.close());
    flush();
    EXPECT_EQ(dialogs.messages.size(), 1);
    // These stop the test early, as the log-off step below needs both forms alive to use up its
    // two answers.
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(window.isVisible());

    // Signing off: Save on one, Cancel on the other keeps the operator signed on.
    dialogs.messages.clear();
    // Answers are used in order, one per question. The first form asked is saved and closed, the
    // second is cancelled and stays, which leaves one sub-window and an operator still signed on.
    dialogs.answers = {QMessageBox::Save, QMessageBox::Cancel};
    QAction *logOff = nullptr;
    for (QAction *action : window.systemMenu()->actions())
        if (action->objectName() == QStringLiteral("LogOffAction"))
            logOff = action;
    ASSERT_NE(logOff, nullptr);
    logOff->trigger();
    flush();
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(host.signedIn());
    EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1);
    // The test does not depend on which form is asked first; it takes the one that survived.
    const UnsavedForm *kept = first.isNull() ? second.data() : first.data();
    ASSERT_NE(kept, nullptr);
    // Cancel must neither save nor drop the work.
    EXPECT_TRUE(kept->unsaved);

    // Discard lets the last one go.
    dialogs.messages.clear();
    dialogs.answers = {QMessageBox::Discard};
    EXPECT_TRUE(window.closeAllForms());
    flush();
    EXPECT_TRUE(first.isNull() && second.isNull());
    // One question for the one form left: the form saved earlier must not be asked about again.
    EXPECT_EQ(dialogs.messages.size(), 1);
}
