// The main window as a clerk expects a desktop program to behave: the status line, where
// windows open, the window list, 关于, help, the grids' font and Qt's own texts in Chinese.

#include "HostFixture.h"

#include "host/GridFonts.h"
#include "host/HelpBrowser.h"
#include "host/HostTranslations.h"
#include "host/MainWindow.h"
#include "host/ModuleLibrary.h"

#include "platform/widgets/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QTranslator>

namespace {

// A form whose Save reports in the status line, as the editors do.
class StatusForm : public TUserForm
{
public:
    using TUserForm::TUserForm;
    // Runs inside window.runCommand(tbSave), so the text is set after the command has begun. The
    // clearing at the start of a command must therefore come before the form's handler is called,
    // or the message would be lost at once.
    void SaveClick() override { ShowStatus(this, QStringLiteral("已保存")); }
};

// Gives each test a shown main window with the module's tables made and a plain operator signed
// in. The window is constructed over the module, so the module is declared first: members are
// built in that order and destroyed in reverse, which lets the module outlive the window.
class DesktopTest : public HostFixture
{
protected:
    DesktopTest()
        : module(QStringLiteral(TARNWICK_MODULE_PATH))
        , window(host, module)
    {
        window.show();
        EXPECT_TRUE(window.maintainTables());
        signInPlain();
        // Told only after signInPlain, since the window has to take up a session that already
        // exists.
        window.sessionChanged();
    }

    // Triggers the factory's action as a click would and returns the form in the new window. It
    // returns null, with a failure already recorded, when the action is missing, no window was
    // added or no form became active.
    TUserForm *open(const QString &factory)
    {
        QAction *action = window.factoryAction(factory);
        EXPECT_NE(action, nullptr) << factory.toStdString();
        if (!action)
            return nullptr;
        // Compared with the count after the trigger to prove that a window was added. An action
        // that only brought an open window to the front would count as having opened none.
        const qsizetype before = window.mdiArea()->subWindowList().size();
        action->trigger();
        // subWindowList gives the windows in creation order by default, so the last one is the
        // window just opened.
        const QList<QMdiSubWindow *> windows = window.mdiArea()->subWindowList();
        if (windows.size() == before) {
            ADD_FAILURE() << factory.toStdString() << " opened no window";
            return nullptr;
        }
        // Offscreen, a window shown inside an inactive frame is not activated by itself.
        window.mdiArea()->setActiveSubWindow(windows.last());
        // The collected dialog texts go into the failure, since a form that does not come up may
        // have said why in a message.
        if (!window.activeForm())
            ADD_FAILURE() << factory.toStdString() << ": " << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        return window.activeForm();
    }
    void activate(TUserForm *form)
    {
        // The form's parent is the frame that holds it in the area. For a form with no such parent
        // the cast gives null, and setActiveSubWindow then deactivates the active window instead
        // of failing.
        window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
    }
    QList<QAction *> windowEntries()
    {
        // The menu is never really dropped down here, so the signal Qt sends before showing it is
        // sent by hand; entries filled in on that signal are then there to be read. Ask again
        // after a change of window instead of keeping the old list.
        emit window.windowMenu()->aboutToShow();
        QList<QAction *> entries;
        for (QAction *action : window.windowMenu()->actions())
            if (action->objectName() == u"WindowEntry")
                entries.append(action);
        return entries;
    }

    ModuleLibrary module;
    MainWindow window;
};

} // namespace

TEST_F(DesktopTest, TheStatusLineClearsWhenTheNextActionBeginsTheWindowChangesOrTheOperatorSignsOff)
{
    StatusForm *a = CreateUserForm<StatusForm>(window.mdiArea());
    StatusForm *b = CreateUserForm<StatusForm>(window.mdiArea());
    a->show();
    b->show();
    activate(a);
    window.runCommand(tbSave);
    EXPECT_EQ(window.statusText(), QStringLiteral("已保存")); // an action's own message stays
    // StatusForm adds no message of its own for tbOpen, so an empty line here shows that the saved
    // text went when this command began.
    window.runCommand(tbOpen);
    EXPECT_TRUE(window.statusText().isEmpty());

    // Sets the message again, since the line is empty by now and the change of window would
    // otherwise have nothing to clear.
    window.runCommand(tbSave);
    activate(b);
    EXPECT_TRUE(window.statusText().isEmpty());

    // Shown directly and not through a command, from the window that is active already, so that
    // signing off is the one thing left that can clear it.
    b->ShowStatus(b, QStringLiteral("编码不能为空，该行未保存。"));
    window.findChild<QAction *>(QStringLiteral("LogOffAction"))->trigger();
    EXPECT_TRUE(window.statusText().isEmpty());
}

TEST_F(DesktopTest, TheProgramAndItsWindowsShowTheUnitsPictureNotTheToolkitsLogo)
{
    const QIcon building = host.images().list()->icon(host.images().index(QStringLiteral("Inc")));
    // Null icons all have the same cache key, so without this check a missing picture would
    // compare equal to a missing window icon and the test would pass.
    ASSERT_FALSE(building.isNull());
    // Copies of one QIcon share its cache key. Equal keys show that the window uses the very icon
    // of the host's image list.
    EXPECT_EQ(window.windowIcon().cacheKey(), building.cacheKey());
    TUserForm *form = open(QStringLiteral("FiscalFendForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget()->windowIcon().cacheKey(), building.cacheKey());
}

TEST_F(DesktopTest, WindowsOpenCascadedInsideTheVisibleWorkArea)
{
    QList<QRect> placed;
    for (const char *factory : {"FiscalFendForm", "BudgetDeptForm", "OrganiseForm"}) {
        TUserForm *form = open(QString::fromLatin1(factory));
        ASSERT_NE(form, nullptr) << factory;
        placed.append(form->parentWidget()->geometry());
    }
    // A form larger than the area is made to fit.
    TUserForm *big = CreateUserForm<TUserForm>(window.mdiArea());
    // Far larger than the work area in both directions, so the rectangle can lie inside it only if
    // showing the form made it smaller.
    big->resize(4000, 3000);
    big->show();
    placed.append(big->parentWidget()->geometry());

    // The frames are children of the area's viewport, so their geometry and this rectangle are in
    // the same coordinates and can be compared directly.
    const QRect area = window.mdiArea()->viewport()->rect();
    for (const QRect &rect : placed)
        EXPECT_TRUE(area.contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    // Checks the cascade one direction per pair: to the right from the first window to the second,
    // downwards from the second to the third. The big form, placed[3], is held only to lying
    // inside the area.
    EXPECT_LT(placed[0].topLeft().x(), placed[1].topLeft().x());
    EXPECT_LT(placed[1].topLeft().y(), placed[2].topLeft().y());
}

TEST_F(DesktopTest, TheWindowMenuListsTheOpenWindowsAndActivatesTheChosenOne)
{
    EXPECT_TRUE(windowEntries().isEmpty());
    TUserForm *modes = open(QStringLiteral("FiscalFendForm"));
    TUserForm *depts = open(QStringLiteral("BudgetDeptForm"));
    ASSERT_TRUE(modes && depts);
    QList<QAction *> entries = windowEntries();
    // Two windows must give exactly two entries, in the order they were opened; the checks below
    // rely on entry 0 being FiscalFendForm and entry 1 BudgetDeptForm.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->text().contains(QStringLiteral("财政供养方式")));
    EXPECT_TRUE(entries[1]->text().contains(QStringLiteral("预算归口部门")));
    EXPECT_TRUE(entries[1]->isChecked()); // the active one

    entries[0]->trigger();
    EXPECT_EQ(window.activeForm(), modes);
    // The entries are fetched anew, so that the tick is read from the menu as it stands after the
    // change of window.
    EXPECT_TRUE(windowEntries()[0]->isChecked());
}

TEST_F(DesktopTest, AboutNamesTheVersionAndTheDatabaseInUse)
{
    const QString text = window.aboutText();
    EXPECT_TRUE(text.contains(QStringLiteral(TARNWICK_VERSION)));
    EXPECT_TRUE(text.contains(host.displayConnection()));
    EXPECT_TRUE(text.contains(host.incName()));
    // The code of the operator whom signInPlain signed in, so the text has to name the current
    // session as well as the program and the database.
    EXPECT_TRUE(text.contains(QStringLiteral("clerk")));
}

TEST_F(DesktopTest, HelpShowsTheActiveWindowsPageAndEveryBuiltWindowHasOne)
{
    QAction *help = window.findChild<QAction *>(QStringLiteral("HelpAction"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    help->trigger(); // no window: the page on the whole program
    ASSERT_NE(window.helpBrowser(), nullptr);
    EXPECT_EQ(window.helpBrowser()->currentPage(), HelpBrowser::overviewPage());
    // The overview page has to mention each of these set-up topics; the check reads the rendered
    // text, so markup inside a phrase does not matter.
    for (const QString &topic : {QStringLiteral("核算单位"), QStringLiteral("操作员"), QStringLiteral("权限"),
                                 QStringLiteral("当前编辑预算数据年度")})
        EXPECT_TRUE(window.helpBrowser()->browser()->toPlainText().contains(topic)) << topic.toStdString();

    open(QStringLiteral("FiscalFendForm"));
    help->trigger();
    EXPECT_EQ(window.helpBrowser()->currentPage(), QStringLiteral("FiscalFend.htm"));
    EXPECT_TRUE(window.helpBrowser()->browser()->toPlainText().contains(QStringLiteral("财政供养方式")));

    // Every window the menu opens names a page that is there.
    int checked = 0;
    // The action's data holds the factory name. Actions with no name, or with one the module does
    // not know, are passed over. The list is taken once before the loop, so actions added by the
    // windows opened here are not visited.
    for (QAction *action : window.findChildren<QAction *>()) {
        const QString factory = action->data().toString();
        // The modal dialogs (the settings, the roll-over) open no window.
        if (factory.isEmpty() || !module.factory(factory) || factory == u"BudgetSetForm" || factory == u"RollOverForm")
            continue;
        TUserForm *form = open(factory);
        ASSERT_NE(form, nullptr) << factory.toStdString();
        ++checked;
        EXPECT_TRUE(HelpBrowser::hasPage(form->helpKeyword())) << factory.toStdString() << " " << form->helpKeyword().toStdString();
    }
    // Keeps the loop from passing by finding nothing: if the factory names were no longer kept in
    // the actions, every action would be skipped and checked would stay 0.
    EXPECT_GE(checked, 7); // the code tables, the budget sheet, the reports
    // The modal settings dialog has its own F1, with a help window it does not block.
    host.operators().add(QStringLiteral("boss"), QString(), QStringLiteral("pw-boss"), true);
    // The settings are opened in the session of a second operator, who must be added before
    // signing in; sessionChanged then brings the window into line with that session.
    host.signIn({QStringLiteral("boss"), QString(), true});
    window.sessionChanged();
    QString settingsPage;
    // Answers the modal dialog in place of a user. It runs inside the trigger below, so
    // settingsPage is filled by the time the trigger returns. With no shortcut or no help window
    // it stays empty and the comparison fails.
    dialogs.onModal = [&](QDialog *dialog) {
        auto *f1 = dialog->findChild<QShortcut *>();
        EXPECT_NE(f1, nullptr);
        if (f1)
            emit f1->activated();
        // Looked up below the dialog and not through window.helpBrowser(): Qt blocks the windows
        // outside a modal dialog but not the dialog's own children.
        if (auto *browser = dialog->findChild<HelpBrowser *>())
            settingsPage = browser->currentPage();
        return int(QDialog::Rejected);
    };
    window.factoryAction(QStringLiteral("BudgetSetForm"))->trigger();
    EXPECT_EQ(settingsPage, QStringLiteral("BudgetSet.htm"));
    // A keyword is a page name, never a path.
    EXPECT_FALSE(HelpBrowser::hasPage(QStringLiteral("../help/index.htm")));
    // A refused name gives false and also falls back to the overview page. FiscalFend.htm was
    // opened in this browser earlier, so the check after this one would notice an old page left
    // standing.
    EXPECT_FALSE(window.helpBrowser()->showPage(QStringLiteral("/etc/passwd")));
    EXPECT_EQ(window.helpBrowser()->currentPage(), HelpBrowser::overviewPage());
}

TEST_F(DesktopTest, F1InAReportsFilterDialogOpensThatReportsPageOnItsFilter)
{
    // The dialog had no page of its own: F1 showed the page on the whole program.
    const QList<QPair<QString, QString>> reports = {{QStringLiteral("BudgetTotalForm"), QStringLiteral("BudgetTotal.htm")},
                                                    {QStringLiteral("OrganiseTotalForm"), QStringLiteral("OrganiseTotal.htm")},
                                                    {QStringLiteral("ProjectContrastForm"), QStringLiteral("ProjectContrast.htm")}};
    // Each report gets its own form and dialog, and SCOPED_TRACE adds the factory name to any
    // failure of that round.
    for (const auto &[factory, page] : reports) {
        SCOPED_TRACE(factory.toStdString());
        TUserForm *form = open(factory);
        ASSERT_NE(form, nullptr);
        // Declared inside the loop so that each round starts empty; a dialog without help cannot
        // pass on the page of the report before it.
        QString shown, text;
        dialogs.onModal = [&](QDialog *dialog) {
            if (auto *f1 = dialog->findChild<QShortcut *>())
                emit f1->activated();
            if (auto *browser = dialog->findChild<HelpBrowser *>()) {
                shown = browser->currentPage();
                text = browser->browser()->toPlainText();
            }
            return int(QDialog::Rejected);
        };
        // The filter dialog opens and is answered within this call, so shown and text are ready on
        // the next line.
        form->RunCommand(tbOpen);
        // The handler refers to shown and text of this round, which end with it, so it must be
        // taken out before the next form is opened.
        dialogs.onModal = nullptr;
        EXPECT_EQ(shown, page);
        // Both phrases have to be in the page's text, so a page of the right name that does not
        // describe the filter is not enough.
        EXPECT_TRUE(text.contains(QStringLiteral("选择条件")) && text.contains(QStringLiteral("不列出空数据行"))) << text.toStdString();
    }
}

TEST_F(DesktopTest, TheGridFontIsChosenPerWindowAndOperatorAndNeverADeadButton)
{
    TUserForm *plain = CreateUserForm<TUserForm>(window.mdiArea());
    plain->show();
    activate(plain);
    EXPECT_FALSE(window.commandAction(tbFont)->isEnabled()); // no grid, nothing to change

    TUserForm *modes = open(QStringLiteral("FiscalFendForm"));
    ASSERT_NE(modes, nullptr);
    EXPECT_TRUE(window.commandAction(tbFont)->isEnabled());
    QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
    // 17 points serves as the mark of the chosen font: the checks below tell a changed grid from
    // an unchanged one by this size alone.
    chosen.setPointSize(17);
    // Sets the font in the dialog and accepts, as a user would. A modal dialog of any other kind
    // fails the cast and is reported.
    dialogs.onModal = [&](QDialog *dialog) {
        auto *fonts = qobject_cast<QFontDialog *>(dialog);
        EXPECT_NE(fonts, nullptr);
        if (fonts)
            fonts->setCurrentFont(chosen);
        return int(QDialog::Accepted);
    };
    window.runCommand(tbFont);
    EXPECT_EQ(modes->findChild<DataGrid *>()->font().pointSize(), 17);
    // The window is closed and the pending events run, so the check below reads the font from a
    // newly opened window and not from the grid that was just changed.
    modes->parentWidget()->close();
    QCoreApplication::processEvents();

    // The same window opens with it again; another window and another operator do not.
    EXPECT_EQ(open(QStringLiteral("FiscalFendForm"))->findChild<DataGrid *>()->font().pointSize(), 17);
    EXPECT_NE(open(QStringLiteral("BudgetDeptForm"))->findChild<DataGrid *>()->font().pointSize(), 17);
    // The setting key is made from the form's name and the operator's code. The same form read for
    // another operator is still empty, which shows that the choice belongs to one operator.
    EXPECT_FALSE(host.settings().read(GridFonts::settingKey(QStringLiteral("TFiscalFend"), QStringLiteral("clerk")), 0).isEmpty());
    EXPECT_TRUE(host.settings().read(GridFonts::settingKey(QStringLiteral("TFiscalFend"), QStringLiteral("other")), 0).isEmpty());

    dialogs.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    window.runCommand(tbFont); // cancelled: nothing changes
    // The active window is now BudgetDeptForm, which never had the chosen size; a cancelled dialog
    // must not give it the font last accepted elsewhere.
    EXPECT_NE(window.activeForm()->findChild<DataGrid *>()->font().pointSize(), 17);
}

TEST_F(DesktopTest, ANewDatabaseSaysOnceWhatToSetUpInWhichOrder)
{
    ASSERT_TRUE(window.showFirstStepsOnce());
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString steps = dialogs.messages.last().text;
    const qsizetype fend = steps.indexOf(QStringLiteral("财政供养方式")), dept = steps.indexOf(QStringLiteral("预算归口部门")),
                    organisations = steps.indexOf(QStringLiteral("组织机构")), year = steps.indexOf(QStringLiteral("当前编辑预算数据年度"));
    // indexOf gives -1 for a missing phrase. With the first at 0 or more and each later one
    // strictly greater, the chain proves both that all four are there and that they stand in this
    // order.
    EXPECT_TRUE(fend >= 0 && fend < dept && dept < organisations && organisations < year) << steps.toStdString();
    EXPECT_FALSE(window.showFirstStepsOnce()); // once
    EXPECT_EQ(dialogs.messages.size(), 1);

    // A database that has data of the unit is no new one.
    db.exec(QStringLiteral("DELETE FROM SYS_SETTING"));
    db.exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    EXPECT_FALSE(window.showFirstStepsOnce());
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST(HostTranslations, QtsOwnTextsSpeakChinese)
{
    QTranslator *translator = HostTranslations::installQtTranslations(qApp);
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    // Built after the translator is installed, because the box takes the texts of its standard
    // buttons when they are created.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // A translator works for the whole application, so it is taken out again before it is deleted;
    // other tests in the same process then see Qt's texts as they were.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
