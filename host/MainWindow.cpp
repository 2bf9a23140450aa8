/*
 * Runs the program's frame: an MDI area for the module's forms, with one tool bar and menu bar
 * shared by all of them. A menu entry goes through openForm() to a module factory; formCreated()
 * wraps the new form in a sub-window, and eventFilter() keeps the two showing and closing
 * together. Forms report their button states through setToolButton(), which are kept per form and
 * put on the tool bar when a form becomes active. Commands check the session before they act, and
 * closing, logging off or changing the unit first needs the open windows to agree to close.
 */
#include "MainWindow.h"

#include "GridExporter.h"
#include "GridFonts.h"
#include "HelpBrowser.h"
#include "Host.h"
#include "HostApplication.h"
#include "HostError.h"
#include "ModuleLibrary.h"
#include "OperatorsDialog.h"
#include "UnitChoiceDialog.h"
#include "UnitsDialog.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"

#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace {

// One host command of the tool bar. The name becomes the action's object name, and an empty
// shortcut means the action gets none.
struct CommandInfo
{
    const char *name;
    const char *caption;
    QStyle::StandardPixmap icon;
    QKeySequence shortcut;
};

// The row order is a contract: buildToolBar() turns a row's index straight into a TUserToolBar
// value, and m_commands and the per-form state arrays use the same index. A row moved here without
// the enumeration would send the wrong command.
const std::array<CommandInfo, 11> &commandInfos()
{
    static const std::array<CommandInfo, 11> infos = {{
        {"tbOpen", "打开", QStyle::SP_DialogOpenButton, QKeySequence::Open},
        {"tbSave", "保存", QStyle::SP_DialogSaveButton, QKeySequence::Save},
        {"tbErase", "清除", QStyle::SP_DialogResetButton, QKeySequence()},
        {"tbRefresh", "刷新", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
        {"tbAppend", "追加", QStyle::SP_FileDialogNewFolder, QKeySequence()},
        {"tbInsert", "插入", QStyle::SP_FileDialogListView, QKeySequence()},
        {"tbCancel", "取消", QStyle::SP_DialogCancelButton, QKeySequence()},
        {"tbDelete", "删除", QStyle::SP_TrashIcon, QKeySequence()},
        {"tbPrinter", "打印", QStyle::SP_FileIcon, QKeySequence::Print},
        {"tbPreview", "预览", QStyle::SP_FileDialogContentsView, QKeySequence()},
        {"tbFont", "字体", QStyle::SP_FileDialogDetailedView, QKeySequence()},
    }};
    return infos;
}

// 导出: a sheet with a header row and an arrow out of it, at the toolbar's size (no
// standard icon says "spreadsheet").
QIcon exportIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    // Coordinates ending in .5 centre a one-pixel pen on a pixel: the edge at 3.5 covers 3 to 4,
    // so antialiasing does not smear it over two columns.
    p.drawRect(QRectF(3.5, 4.5, 20, 23));
    p.fillRect(QRectF(4, 5, 19.5, 5), QColor(0x21, 0x8a, 0x4c));
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    for (double y : {15.5, 20.5})
        p.drawLine(QPointF(4, y), QPointF(23, y));
    for (double x : {10.5, 17.5})
        p.drawLine(QPointF(x, 10), QPointF(x, 27));
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(17, 21), QPointF(28, 21));
    p.drawLine(QPointF(24, 17), QPointF(28, 21));
    p.drawLine(QPointF(24, 25), QPointF(28, 21));
    return QIcon(pixmap);
}

// Doubles each ampersand, since Qt reads a single one in a menu text as the mark of the Alt key:
// "A&B" becomes "A&&B" and shows as "A&B".
QString menuText(const QString &caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The Alt-key letter of a module's menu, as the host's own menus have one: the first letter
// of the caption's own Latin ones, else the first of "BMR" (a budget module's 预算 gets B)
// and then the alphabet, that no menu of the bar uses yet.
QChar menuLetter(const QString &caption, const QMenuBar *bar)
{
    QString taken = QStringLiteral("SFWH"); // the host's own menus, 窗口 and 帮助 not on the bar yet
    for (const QAction *action : bar->actions()) {
        const QString text = action->text();
        // Steps over two characters at a time, so the doubled ampersand of menuText() counts as a
        // literal one and not as a key. A title "预算(&B)" adds B to the taken letters.
        for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size(); i = text.indexOf(QLatin1Char('&'), i + 2))
            if (text[i + 1] != QLatin1Char('&'))
                taken += text[i + 1].toUpper();
    }
    QString candidates;
    for (const QChar c : caption)
        if (c.isLetter() && c.unicode() < 128)
            candidates += c.toUpper();
    candidates += QStringLiteral("BMRABCDEGIJKLNOPQTUVXYZ");
    // With only the host's letters taken, 预算 has no Latin letter and gets B, and the next such
    // caption gets M. A caption "File" loses F to the host's own menu and gets I.
    for (const QChar c : std::as_const(candidates))
        if (!taken.contains(c))
            return c;
    // A null character means that every candidate is in use; menuFor() then leaves the title
    // without an Alt key.
    return QChar();
}

} // namespace

// The order of the steps counts: the tool bar comes before the menus, because the file menu reuses
// its actions, and both come before sessionChanged(), which switches the menu actions on and off.
MainWindow::MainWindow(Host &host, ModuleLibrary &module, QWidget *parent)
    : QMainWindow(parent)
    , m_host(host)
    , m_module(module)
{
    setObjectName(QStringLiteral("MainWindow"));
    // The program's own picture (the unit's building), also on every window inside: without
    // one the title bars show the toolkit's logo.
    setWindowIcon(m_host.images().list()->icon(m_host.images().index(QStringLiteral("Inc"))));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        // The message of an action in one window says nothing about the next.
        clearStatus();
        applyToolState(sub ? sub->widget() : nullptr);
    });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(m_status, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setMaximumWidth(220);
    m_progress->hide();
    statusBar()->addPermanentWidget(m_progress);
    auto *database = new QLabel(QStringLiteral("数据库：") + m_host.displayConnection(), this);
    database->setObjectName(QStringLiteral("DatabaseLabel"));
    statusBar()->addPermanentWidget(database);

    buildToolBar();
    buildMenus();
    m_host.setFrame(this);
    // A right refused because the operator was deleted meanwhile: he is told so at once.
    m_host.onOperatorGone = [this] { checkSession(); };
    SetApplicationMainForm(this, true, [this](QObject *form) { m_host.attachForm(form); });
    resize(1100, 720);
    sessionChanged();
}

MainWindow::~MainWindow()
{
    // Forms go before the frame, so none calls a service on a dead window.
    m_destroying = true;
    ClearApplicationMainForm();
    m_host.onOperatorGone = nullptr;
    m_host.setFrame(nullptr);
    // Deleted by hand while the members still exist. Left to the base class, the forms would be
    // destroyed after the hashes that forget() uses.
    delete m_mdi;
}

void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Everything starts disabled; a command comes on when the active form reports it through
    // setToolButton(), or, for the font command, when that form has grids.
    for (int i = 0; i < 11; ++i) {
        const CommandInfo &info = commandInfos()[size_t(i)];
        QAction *action = m_toolBar->addAction(style()->standardIcon(info.icon), QString::fromUtf8(info.caption));
        action->setObjectName(QString::fromLatin1(info.name));
        if (!info.shortcut.isEmpty())
            action->setShortcut(info.shortcut);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, i] { runCommand(TUserToolBar(i)); });
        m_commands[size_t(i)] = action;
        // The export action is the host's own and has no TUserToolBar value, so it sits beside
        // m_commands and gets its state from updateExportAction().
        if (i == tbPreview) {
            m_exportAction = m_toolBar->addAction(exportIcon(), QStringLiteral("导出"));
            m_exportAction->setObjectName(QStringLiteral("ExportAction"));
            m_exportAction->setToolTip(QStringLiteral("把表格导出为 Excel 工作簿或 CSV 文件"));
            m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
            m_exportAction->setEnabled(false);
            connect(m_exportAction, &QAction::triggered, this, &MainWindow::exportGrid);
        }
        if (i == tbRefresh || i == tbDelete || i == tbPreview)
            m_toolBar->addSeparator();
    }
    m_toolBar->addSeparator();
}

// Builds the host's menus around those of the module. The window and help menus are created early
// but put on the bar last, so that the module's menus stand between the file menu and them.
void MainWindow::buildMenus()
{
    m_systemMenu = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    m_systemMenu->setObjectName(QStringLiteral("SystemSetupMenu"));
    m_operatorsAction = m_systemMenu->addAction(QStringLiteral("操作员与权限..."), this, [this] {
        // The action's enabled state can be older than the operator's rights, so they are checked
        // again at the click.
        if (!checkAdmin(QStringLiteral("操作员与权限")))
            return;
        OperatorsDialog dialog(m_host, this);
        RunModal(&dialog);
        sessionChanged(); // the operator may have changed his own rights
    });
    m_operatorsAction->setObjectName(QStringLiteral("OperatorsAction"));
    m_unitsAction = m_systemMenu->addAction(QStringLiteral("核算单位..."), this, [this] {
        if (!checkAdmin(QStringLiteral("核算单位")))
            return;
        UnitsDialog dialog(m_host, this);
        RunModal(&dialog);
        // The dialog can ask to enter another unit. That goes through switchUnit(), which checks
        // the access and closes the windows, and which updates the title itself when the change
        // succeeds.
        if (dialog.enteredInc() > 0 && dialog.enteredInc() != m_host.inc()) {
            switchUnit(dialog.enteredInc());
            return;
        }
        if (m_host.inc() > 0)
            runGuarded(this, [this] { m_host.selectUnit(m_host.inc()); }); // its name may have changed
        sessionChanged();
    });
    m_unitsAction->setObjectName(QStringLiteral("UnitsAction"));
    m_switchUnitAction = m_systemMenu->addAction(QStringLiteral("切换核算单位..."), this, [this] { switchUnit(); });
    m_switchUnitAction->setObjectName(QStringLiteral("SwitchUnitAction"));
    m_systemMenu->addSeparator();
    // This separator is the insertion mark for module entries in the system menu: they go in
    // before it, so logging off and exit, added after it, stay at the end.
    m_systemModuleEnd = m_systemMenu->addSeparator();
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(m_commands[tbPrinter]);
    file->addAction(m_commands[tbPreview]);
    file->addAction(m_exportAction);
    QAction *logOffAction = m_systemMenu->addAction(QStringLiteral("注销(&L)"), this, &MainWindow::logOff);
    logOffAction->setObjectName(QStringLiteral("LogOffAction"));
    QAction *exitAction = m_systemMenu->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);
    exitAction->setObjectName(QStringLiteral("ExitAction"));

    m_windowMenu = new QMenu(QStringLiteral("窗口(&W)"), this);
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);
    // Filled once now as well, so the menu is not empty before it is first opened.
    fillWindowMenu();
    QMenu *help = new QMenu(QStringLiteral("帮助(&H)"), this);
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction *helpAction = help->addAction(QStringLiteral("当前窗口的帮助(&H)"), this, &MainWindow::showHelp);
    helpAction->setObjectName(QStringLiteral("HelpAction"));
    helpAction->setShortcut(QKeySequence::HelpContents);
    helpAction->setShortcutContext(Qt::ApplicationShortcut);
    QAction *overview = help->addAction(QStringLiteral("使用说明(&O)"), this, [this] {
        if (!m_help)
            m_help = new HelpBrowser(this);
        m_help->showPage(HelpBrowser::overviewPage());
    });
    overview->setObjectName(QStringLiteral("OverviewAction"));
    help->addSeparator();
    help->addAction(QStringLiteral("关于(&A)..."), this, &MainWindow::about)->setObjectName(QStringLiteral("AboutAction"));

    runGuarded(this, [this] {
        for (const MenuDefinition &definition : m_module.menu()) {
            if (definition.separator) {
                // For a separator the whole path names the menu it goes into, while for an entry
                // the last element is the caption.
                QMenu *menu = menuFor(definition.path);
                if (menu == m_systemMenu)
                    m_systemMenu->insertSeparator(m_systemModuleEnd);
                else
                    menu->addSeparator();
                continue;
            }
            if (definition.path.isEmpty())
                continue;
            // A path 预算, 编码, 资金来源 gives the menu 编码 inside 预算 and an action 资金来源. A path of one
            // element leaves nothing for menuFor(), which then answers with the system menu.
            QMenu *menu = menuFor(definition.path.mid(0, definition.path.size() - 1));
            const QString caption = definition.path.last();
            auto *action = new QAction(menuText(caption), menu);
            action->setObjectName(definition.factory);
            action->setData(definition.factory);
            // The lambda keeps copies of the factory name and caption, since the definition is
            // gone by the time the entry is chosen.
            const QString factory = definition.factory;
            connect(action, &QAction::triggered, this, [this, factory, caption] { openForm(factory, caption); });
            if (menu == m_systemMenu)
                m_systemMenu->insertAction(m_systemModuleEnd, action);
            else
                menu->addAction(action);
            m_factoryActions.insert(factory, action);
            // Entries under the system setup path are remembered by factory: sessionChanged()
            // disables them for other operators, and openForm() checks the right again.
            if (definition.path.first() == MenuDefinition::systemSetup())
                m_adminFactories.insert(factory);
        }
    });
    menuBar()->addMenu(m_windowMenu);
    menuBar()->addMenu(help);
}

// Returns the menu at a path and creates the levels that are missing, so entries sharing a path
// land in the same menu whatever order they come in. An empty path means the system menu.
QMenu *MainWindow::menuFor(const QStringList &path)
{
    if (path.isEmpty())
        return m_systemMenu;
    QMenu *menu = nullptr;
    int start = 1;
    if (path.first() == MenuDefinition::systemSetup()) {
        menu = m_systemMenu;
    } else {
        const char *const captionProperty = "moduleCaption";
        // Top menus are compared by the stored caption, because the visible title may have an
        // Alt-key suffix: 预算 is shown as 预算(&B) and would not match.
        for (QAction *action : menuBar()->actions())
            if (action->menu() && action->menu() != m_systemMenu && action->menu()->property(captionProperty) == path.first())
                menu = action->menu();
        if (!menu) {
            QString title = menuText(path.first());
            if (const QChar letter = menuLetter(path.first(), menuBar()); !letter.isNull())
                title += QStringLiteral("(&") + letter + QLatin1Char(')');
            menu = new QMenu(title, this);
            menu->setObjectName(QStringLiteral("ModuleMenu"));
            menu->setProperty(captionProperty, path.first());
            QAction *before = m_windowMenu ? m_windowMenu->menuAction() : nullptr;
            // While buildMenus() runs, the window menu is not on the bar yet and the new menu is
            // simply appended. Once it is there, a new menu goes in front of it.
            if (before && menuBar()->actions().contains(before))
                menuBar()->insertMenu(before, menu);
            else
                menuBar()->addMenu(menu);
        }
    }
    // The first element has been used up by the top menu, so the walk down starts at index 1.
    // Submenus have no letter added and can be compared by their text.
    for (int i = start; i < path.size(); ++i) {
        const QString title = menuText(path[i]);
        QMenu *sub = nullptr;
        for (QAction *action : menu->actions())
            if (action->menu() && action->text() == title)
                sub = action->menu();
        if (!sub) {
            sub = new QMenu(title, menu);
            if (menu == m_systemMenu)
                m_systemMenu->insertMenu(m_systemModuleEnd, sub);
            else
                menu->addMenu(sub);
        }
        menu = sub;
    }
    return menu;
}

QAction *MainWindow::commandAction(TUserToolBar command) const
{
    const int index = int(command);
    // A value outside 0 to 10 has no action here and gives null.
    return index >= 0 && index < 11 ? m_commands[size_t(index)] : nullptr;
}

QAction *MainWindow::factoryAction(const QString &factory) const
{
    return m_factoryActions.value(factory);
}

// Null when no sub-window is active, and also when the active one holds something other than a
// TUserForm; callers must test for it.
TUserForm *MainWindow::activeForm() const
{
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    return sub ? qobject_cast<TUserForm *>(sub->widget()) : nullptr;
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

bool MainWindow::progressVisible() const
{
    return m_progress->isVisible();
}

// Opens a module window from its menu entry. It needs a signed-in operator and a chosen unit, and
// tests these first because checkSession() can put up a message.
void MainWindow::openForm(const QString &factoryName, const QString &caption)
{
    if (!m_host.signedIn() || m_host.inc() <= 0 || !checkSession())
        return;
    // The system-setup entries (the module's options) are for system administrators, as
    // the database says now.
    if (m_adminFactories.contains(factoryName) && !checkAdmin(caption))
        return;
    ModuleLibrary::Factory factory = m_module.factory(factoryName);
    if (!factory) {
        MessageBox(this, QStringLiteral("“%1”还没有可用的窗口（模块中没有 %2）。").arg(caption, factoryName),
                   QStringLiteral("提示"), QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    clearStatus();
    // Read by formCreated() while the factory runs, so the form built there is tied to this
    // caption. It is cleared afterwards, or forms created later by other means would take it over.
    m_pendingEntry = caption;
    runGuarded(this, [&] { factory(m_mdi); });
    m_pendingEntry.clear();
}

void MainWindow::runCommand(TUserToolBar command)
{
    TUserForm *form = activeForm();
    if (!form || !checkSession())
        return;
    // The message of the previous action goes when the next one begins.
    clearStatus();
    runGuarded(this, [&] {
        // An open cell editor is stored first, as leaving the cell would.
        DataGrid::commitPendingEdits(form);
        // 字体 is the host's for every window with grids.
        if (command == tbFont && GridFonts::hasGrids(form))
            GridFonts::choose(m_host, form);
        else
            form->RunCommand(command);
    });
}

// Exports one grid of the active form, looking for it in three steps: the one the form's print
// command names, the one holding the focus, then the first visible grid, or the first of all when
// none is visible.
void MainWindow::exportGrid()
{
    TUserForm *form = activeForm();
    if (!form || !checkSession())
        return;
    clearStatus();
    runGuarded(this, [&] {
        DataGrid::commitPendingEdits(form);
        Host::PrintRequest request;
        const auto states = m_toolStates.constFind(form);
        // The print command is run for its request only when the form has reported printing as
        // enabled. If no grid comes back, the search below takes over.
        if (states != m_toolStates.constEnd() && (*states)[tbPrinter])
            request = m_host.capturePrint([form] { form->RunCommand(tbPrinter); });
        if (!request.grid) {
            DataGrid *grid = nullptr;
            // Climbs from the focused widget, because the focus may be in an editor inside the
            // grid. Widgets outside the form are passed over.
            for (QWidget *w = QApplication::focusWidget(); w && !grid; w = w->parentWidget())
                if (form->isAncestorOf(w))
                    grid = qobject_cast<DataGrid *>(w);
            if (!grid) {
                const QList<DataGrid *> grids = form->findChildren<DataGrid *>();
                for (DataGrid *candidate : grids)
                    if (!grid || (candidate->isVisible() && !grid->isVisible()))
                        grid = candidate;
            }
            request = {grid, menuEntryCaption(form), QString()};
        }
        if (!request.grid) {
            MessageBox(this, QStringLiteral("这个窗口没有可以导出的表格。"), QStringLiteral("导出"));
            return;
        }
        GridExporter exporter(request.grid, request.title, request.subtitle);
        exporter.setDatabaseFile(Connection::sqliteFile(m_host.connectionString()));
        switch (exporter.run(this)) {
        case GridExporter::Result::Written:
            showStatus(form, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(exporter.path())));
            break;
        case GridExporter::Result::Cancelled:
            // A cancelled export is mentioned only when the exporter already holds a path;
            // otherwise the status line stays as it is.
            if (!exporter.path().isEmpty())
                showStatus(form, QStringLiteral("导出已取消。"));
            break;
        case GridExporter::Result::Failed:
            showStatus(form, QString());
            break;
        }
    });
}

// Brings the module's tables up to date and keeps their names, which showFirstStepsOnce() and
// aboutText() read later; it has to run before them for the list to be filled.
bool MainWindow::maintainTables()
{
    bool ok = false;
    runGuarded(this, [&] {
        ok = m_host.maintainModuleTables(m_module);
        m_moduleTables = m_module.tableList();
    });
    // Runs after a failure too, so a progress bar left standing by the work is taken away.
    setProgress(nullptr, 0);
    return ok;
}

// Derives the title and the enabled state of the menu actions from the host's present state. It
// changes nothing in the session, so it can be called after any step that may have altered the
// operator, his rights or the unit.
void MainWindow::sessionChanged()
{
    QString title = m_host.titleText(0);
    if (m_host.inc() > 0)
        title += QStringLiteral(" - ") + m_host.incName();
    if (m_host.signedIn())
        title += QStringLiteral(" - 操作员 ") + m_host.currentOperator().code;
    if (m_host.isDemo())
        title += QStringLiteral(" [演示数据库 / demo]");
    setWindowTitle(title);
    const bool admin = m_host.isAdmin();
    m_operatorsAction->setEnabled(admin);
    m_unitsAction->setEnabled(admin);
    m_switchUnitAction->setEnabled(m_host.signedIn());
    const bool working = m_host.signedIn() && m_host.inc() > 0;
    // Module entries need an operator and a unit; those of the system setup need an administrator
    // as well. Switching units needs only the operator, so someone without a unit can still choose
    // one.
    for (auto it = m_factoryActions.cbegin(); it != m_factoryActions.cend(); ++it)
        it.value()->setEnabled(working && (admin || !m_adminFactories.contains(it.key())));
}

void MainWindow::formCreated(QObject *form)
{
    // Remembered for addUserButton(), which falls back on it when a button's parents do not lead
    // to a form.
    m_lastCreated = form;
    if (!m_pendingEntry.isEmpty() && !m_menuEntries.contains(form))
        m_menuEntries.insert(form, m_pendingEntry);
    // By the time this signal arrives only the QObject part of the form is left, so forget() uses
    // the pointer as a key and never calls the form.
    connect(form, &QObject::destroyed, this, [this, form] { forget(form); });
    auto *userForm = qobject_cast<TUserForm *>(form);
    if (!userForm)
        return;
    if (userForm->formStyle() != TUserForm::FormStyle::MdiChild) {
        // A modal dialog blocks the main window's F1: it gets its own, with a help window
        // of its own that the dialog does not block.
        auto *help = new QShortcut(QKeySequence::HelpContents, userForm);
        connect(help, &QShortcut::activated, userForm, [userForm] {
            auto *browser = new HelpBrowser(userForm);
            browser->setAttribute(Qt::WA_DeleteOnClose);
            browser->showPage(userForm->helpKeyword());
        });
        return;
    }
    // Taken before addSubWindow() reparents the form, so the layout of the sub-window cannot
    // change the size the form was built with.
    const QSize size = userForm->size();
    QMdiSubWindow *sub = m_mdi->addSubWindow(userForm);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    // The frame's margins and a title bar are added to the form's own size: with margins of 8 in
    // each direction and a bar of 24, a form of 600 by 400 needs 608 by 432.
    sub->resize(size + (sub->size() - sub->contentsRect().size()) + QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    // Stays hidden until the form itself is shown; eventFilter() then places it and shows it.
    sub->hide();
    m_subWindows.insert(form, sub);
    userForm->installEventFilter(this);
}

// Couples a form to its sub-window. Module code calls show() and close() on the form, which by
// itself would leave the frame around it untouched.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_subWindows.constFind(watched);
    QMdiSubWindow *sub = it != m_subWindows.constEnd() ? qobject_cast<QMdiSubWindow *>(it.value().data()) : nullptr;
    if (sub) {
        switch (event->type()) {
        case QEvent::ShowToParent:
            // The factory's plain show() shows the form's sub-window.
            if (!sub->isVisible()) {
                // After the form's own creation, which may have built more grids.
                if (auto *shown = qobject_cast<QWidget *>(watched))
                    GridFonts::applyStored(m_host, shown);
                // Placed before it is shown, so it does not jump. Activating it comes last and
                // brings its button states to the tool bar through applyToolState().
                placeSubWindow(sub);
                sub->show();
                m_mdi->setActiveSubWindow(sub);
            }
            break;
        case QEvent::HideToParent:
            // The form closed itself (close(), accept()): its sub-window goes with it.
            if (sub->isVisible())
                QTimer::singleShot(0, sub, &QWidget::close);
            break;
        case QEvent::KeyPress:
            // Escape belongs to the grids of a child window; it never closes the window.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns the nearest enclosing TUserForm, or the object itself when there is none, so a state can
// still be filed under some key.
QObject *MainWindow::formOf(QObject *object) const
{
    for (QObject *o = object; o; o = o->parent())
        if (qobject_cast<TUserForm *>(o))
            return o;
    return object;
}

// Puts one form's stored states on the shared tool bar. A null form, or one that has reported
// nothing yet, switches the commands off, apart from the font command where there are grids.
void MainWindow::applyToolState(QObject *form)
{
    const auto states = m_toolStates.value(form);
    const bool known = m_toolStates.contains(form);
    for (int i = 0; i < 11; ++i)
        m_commands[size_t(i)]->setEnabled(form && known && states[size_t(i)]);
    updateExportAction(form);
    // 字体 is never a dead button: it is on exactly where there are grids to change.
    if (form && GridFonts::hasGrids(qobject_cast<QWidget *>(form)))
        m_commands[size_t(tbFont)]->setEnabled(true);
    // The extra buttons of all forms stay on the tool bar together, and only those of this form
    // are visible.
    for (auto it = m_userButtons.cbegin(); it != m_userButtons.cend(); ++it)
        for (QAction *action : it.value())
            action->setVisible(it.key() == form);
}

// Records a button state sent by a form or by a control on it. States of forms in the background
// are only stored; they reach the tool bar when applyToolState() runs for that form.
void MainWindow::setToolButton(QObject *sender, TUserToolBar button, bool enabled)
{
    if (button == tbUserButton) {
        auto *userButton = qobject_cast<QAbstractButton *>(sender);
        if (!userButton)
            return;
        userButton->setEnabled(enabled);
        // Through its action, which would otherwise enable it again at its next change.
        for (const QList<QAction *> &actions : std::as_const(m_userButtons))
            for (QAction *action : actions)
                if (auto *widgetAction = qobject_cast<QWidgetAction *>(action); widgetAction && widgetAction->defaultWidget() == userButton)
                    widgetAction->setEnabled(enabled);
        return;
    }
    const int index = int(button);
    if (index < 0 || index >= 11)
        return;
    QObject *form = formOf(sender);
    auto it = m_toolStates.find(form);
    // The first report of a form creates its row with all eleven commands off.
    if (it == m_toolStates.end())
        it = m_toolStates.insert(form, std::array<bool, 11>{});
    (*it)[size_t(index)] = enabled;
    // Noted for a report of "disabled" too: it marks a form that can print, whose export then
    // waits until printing is enabled.
    if (button == tbPrinter)
        m_printingForms.insert(form);
    if (form == activeForm()) {
        m_commands[size_t(index)]->setEnabled(enabled
                                              || (button == tbFont && GridFonts::hasGrids(qobject_cast<QWidget *>(form))));
        if (button == tbPrinter)
            updateExportAction(form);
    }
}

void MainWindow::updateExportAction(QObject *form)
{
    // A table to export: a grid over an open dataset, and, where the window prints, one it
    // would print now (a window that has not loaded or not finished its table has none).
    auto *widget = qobject_cast<QWidget *>(form);
    bool table = false;
    if (widget)
        for (const DataGrid *grid : widget->findChildren<DataGrid *>())
            table = table || (grid->dataSet() && grid->dataSet()->isActive());
    const bool prints = m_printingForms.contains(form);
    // A form that has never reported on printing needs only an open grid. One that has reported it
    // disabled cannot export even though its grid is open.
    m_exportAction->setEnabled(table && (!prints || m_toolStates.value(form)[tbPrinter]));
}

void MainWindow::addUserButton(QAbstractButton *button)
{
    if (!button)
        return;
    QObject *form = formOf(button);
    if (!qobject_cast<TUserForm *>(form))
        form = m_lastCreated;
    // The action passes its enabled state to the button at every change (showing it for
    // another form, too), so it starts from the button's own state.
    const bool enabled = !button->testAttribute(Qt::WA_ForceDisabled);
    // The tool bar takes the button over as its parent, so the button no longer goes with the
    // form, and forget() has to delete it.
    QAction *action = m_toolBar->addWidget(button);
    action->setEnabled(enabled);
    button->show();
    m_userButtons[form].append(action);
    action->setVisible(form == activeForm());
}

// Drops everything filed under a destroyed form. A later form may be created at the same address
// and would otherwise inherit its states, caption and buttons.
void MainWindow::forget(QObject *form)
{
    if (m_destroying)
        return;
    m_toolStates.remove(form);
    m_printingForms.remove(form);
    m_menuEntries.remove(form);
    m_subWindows.remove(form);
    if (m_lastCreated == form)
        m_lastCreated = nullptr;
    const QList<QAction *> actions = m_userButtons.take(form);
    for (QAction *action : actions) {
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
            delete widgetAction->defaultWidget();
        m_toolBar->removeAction(action);
        delete action;
    }
    // With no form left to activate, nothing else would switch the commands off.
    if (!activeForm())
        applyToolState(nullptr);
}

void MainWindow::showStatus(QWidget *, const QString &text)
{
    m_status->setText(text);
    // Painted at once, because a command that runs on in the interface thread would hold back the
    // normal paint event until it ends.
    m_status->repaint();
}

// One number carries three meanings: a negative one starts a run of that length, a positive one is
// the position, zero ends it. So -200 shows the bar with a range of 200, and 50 then stands at a
// quarter.
void MainWindow::setProgress(QWidget *, int n)
{
    if (n < 0) {
        m_progress->setRange(0, -n);
        m_progress->setValue(0);
        m_progress->show();
    } else if (n > 0) {
        // A position past the announced end stretches the range: 250 after -200 gives a full bar
        // of 250, where QProgressBar would otherwise ignore the value.
        if (n > m_progress->maximum())
            m_progress->setMaximum(n);
        m_progress->setValue(n);
    } else {
        m_progress->hide();
        m_progress->reset();
    }
    // The module works in the interface thread: paint now, not after it returns.
    m_progress->repaint();
}

QString MainWindow::menuEntryCaption(QWidget *form) const
{
    // Climbs through the parents, so a dialog opened from a form gets the caption of the menu
    // entry that opened the form. Without an entry the window title serves, and a null form gives
    // an empty text.
    for (QObject *o = form; o; o = o->parent()) {
        const auto it = m_menuEntries.constFind(o);
        if (it != m_menuEntries.constEnd())
            return it.value();
    }
    return form ? form->windowTitle() : QString();
}

// Closes the windows one after another and stops at the first that refuses. Those closed before it
// stay closed, so callers must give up their own step on false but cannot bring the windows back.
bool MainWindow::closeAllForms()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        // The question about unsaved work is asked with its window in front.
        m_mdi->setActiveSubWindow(sub);
        if (!sub->close())
            return false;
    }
    return true;
}

// The windows close while the operator is still signed in, so they can still save, and one refusal
// keeps the session as it is.
void MainWindow::logOff()
{
    if (!closeAllForms())
        return;
    clearStatus();
    m_host.signOut();
    // Once before the log-on, so that title and menus show nobody signed in behind its dialog, and
    // once after it for the new operator.
    sessionChanged();
    // Without a handler, or when signing on is given up, the program's window closes.
    if (!onSignOn || !onSignOn())
        close();
    sessionChanged();
}

QString MainWindow::aboutText() const
{
    QString unit = m_host.inc() > 0 ? QStringLiteral("%1 %2").arg(m_host.inc()).arg(m_host.incName()) : QStringLiteral("（未选择）");
    const QString op = m_host.signedIn() ? m_host.currentOperator().code : QStringLiteral("（未登录）");
    // The eight values go in with one arg() call, so a percent sign followed by a digit in a path
    // or name is not taken for a placeholder.
    return QStringLiteral("%1\n版本 %2（Qt %3）\n\n数据库：%4\n核算单位：%5\n操作员：%6\n\n模块库：%7\n模块数据表：%8")
        .arg(m_host.titleText(0), QStringLiteral(TARNWICK_VERSION), QString::fromLatin1(qVersion()), m_host.displayConnection(),
             unit, op, m_module.path(), m_moduleTables.join(QStringLiteral(", ")));
}

// Asks the host whether the operator may still work and returns false after telling him why not. A
// HostError leads to the log-off, while a DataError only stops the current action and leaves him
// signed in.
bool MainWindow::checkSession()
{
    QString problem;
    try {
        m_host.checkSession();
        return true;
    } catch (const HostError &error) {
        problem = error.message();
    } catch (const DataError &error) {
        MessageBox(this, m_host.refusal(error), m_host.titleText(0), QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    if (m_logOffPending)
        return false; // told once; the log-off is on its way
    MessageBox(this, problem, QStringLiteral("操作员"), QMessageBox::Ok, QMessageBox::Warning);
    // A deleted operator can do nothing more: the windows close and the log-on comes back
    // (after the current command has unwound).
    if (m_host.signedIn()) {
        m_logOffPending = true;
        QTimer::singleShot(0, this, [this] {
            m_logOffPending = false;
            logOff();
        });
    }
    return false;
}

// Checks the session first, so a deleted operator gets that message and not one about missing
// rights. The text names the function he asked for.
bool MainWindow::checkAdmin(const QString &what)
{
    if (!checkSession())
        return false;
    const bool ok = runGuarded(this, [&] { m_host.checkAdmin(what); });
    if (!ok)
        sessionChanged(); // what he may no longer use is switched off
    return ok;
}

// Changes the accounting unit; without a positive number it asks for one from the units open to
// the operator. Nothing has changed until selectUnit(), so each return before it leaves the
// current unit in place.
void MainWindow::switchUnit(int inc)
{
    if (!checkSession())
        return;
    const QString code = m_host.currentOperator().code;
    if (inc <= 0) {
        QList<AccountingUnit> units;
        if (!runGuarded(this, [&] { units = m_host.unitsFor(code); }))
            return;
        if (units.isEmpty()) {
            MessageBox(this, QStringLiteral("操作员“%1”在任何核算单位都没有权限，请系统管理员授权。").arg(code),
                       QStringLiteral("核算单位"), QMessageBox::Ok, QMessageBox::Warning);
            return;
        }
        UnitChoiceDialog choice(units, m_host.inc(), this);
        if (RunModal(&choice) != QDialog::Accepted || choice.selectedInc() <= 0)
            return;
        inc = choice.selectedInc();
    }
    if (inc == m_host.inc())
        return;
    // Comes before the windows close, so a refused unit does not cost the operator his open work.
    if (!runGuarded(this, [&] { m_host.checkUnitAccess(code, inc); }))
        return;
    // The open windows work on the current unit's rows: they close before it changes.
    m_mdi->closeAllSubWindows();
    // A window still in the list has refused to close, and its rows belong to the present unit, so
    // the change is given up.
    if (!m_mdi->subWindowList().isEmpty())
        return;
    runGuarded(this, [&] { m_host.selectUnit(inc); });
    sessionChanged();
}

// Returns true only when the hint was shown. The demo, a missing unit and a database already
// marked are ruled out first.
bool MainWindow::showFirstStepsOnce()
{
    if (m_host.isDemo() || m_host.inc() <= 0 || m_host.settings().contains(firstStepsKey(), 0))
        return false;
    bool empty = false;
    if (!runGuarded(this, [&] { empty = !m_host.unitHasRows(m_moduleTables); }))
        return false;
    // Asked once per database: one that has data never needs it.
    runGuarded(this, [&] { m_host.settings().write(firstStepsKey(), QStringLiteral("1"), 0); });
    if (!empty)
        return false;
    MessageBox(this,
               QStringLiteral("这个核算单位还没有编码和预算。请按以下顺序建立（菜单“预算 > 编码”）：\n\n"
                              "1. 财政供养方式\n"
                              "2. 预算归口部门（并填写可以编辑各部门预算的操作员）\n"
                              "3. 资金来源\n"
                              "4. 组织机构（每个单位要选择前三项）\n"
                              "5. 预算支出科目和预算项目\n"
                              "6. 系统 > 预算编制设置：当前编辑预算数据年度\n\n"
                              "然后在“预算 > 财政拨款预算表”中录入各单位的预算。另一个核算单位已有编码时，"
                              "可以在空表中按“打开”复制过来。详见“帮助 > 使用说明”（F1）。"),
               QStringLiteral("开始使用"), QMessageBox::Ok, QMessageBox::Information);
    return true;
}

void MainWindow::about()
{
    MessageBox(this, aboutText(), QStringLiteral("关于"), QMessageBox::Ok, QMessageBox::Information);
}

void MainWindow::showHelp()
{
    if (!m_help)
        m_help = new HelpBrowser(this);
    const TUserForm *form = activeForm();
    // With no form active the overview page is shown. The help window is created once and used
    // again.
    m_help->showPage(form ? form->helpKeyword() : HelpBrowser::overviewPage());
}

// Rebuilt each time the menu is about to open, so titles, order and the check mark match the
// windows of that moment.
void MainWindow::fillWindowMenu()
{
    m_windowMenu->clear();
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    const bool any = !windows.isEmpty();
    m_windowMenu->addAction(QStringLiteral("层叠(&C)"), m_mdi, &QMdiArea::cascadeSubWindows)->setEnabled(any);
    m_windowMenu->addAction(QStringLiteral("平铺(&T)"), m_mdi, &QMdiArea::tileSubWindows)->setEnabled(any);
    m_windowMenu->addAction(QStringLiteral("关闭全部(&A)"), this, [this] { closeAllForms(); })->setEnabled(any);
    if (!any)
        return;
    m_windowMenu->addSeparator();
    auto *group = new QActionGroup(m_windowMenu);
    int number = 0;
    for (QMdiSubWindow *sub : windows) {
        ++number;
        const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // The first nine windows get their digit as the Alt key; from the tenth on the number is
        // plain, because a key can be only one character.
        QAction *entry = m_windowMenu->addAction(
            (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number)) + menuText(title));
        entry->setObjectName(QStringLiteral("WindowEntry"));
        entry->setCheckable(true);
        entry->setChecked(sub == m_mdi->activeSubWindow());
        group->addAction(entry);
        // A guarded pointer, since the entry stays in the menu after its window may have been
        // deleted; it then does nothing.
        const QPointer<QMdiSubWindow> target(sub);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized())
                    target->showNormal();
                m_mdi->setActiveSubWindow(target);
            }
        });
    }
}

void MainWindow::placeSubWindow(QMdiSubWindow *sub)
{
    // Inside the visible work area, each new window a step below and right of the last.
    const QSize area = m_mdi->viewport()->size();
    // An area not laid out yet (the frame still hidden) says nothing about the screen.
    if (area.width() < 200 || area.height() < 150)
        return;
    const QSize size = sub->size().boundedTo(area);
    sub->resize(size);
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    int others = 0;
    for (QMdiSubWindow *other : m_mdi->subWindowList())
        if (other != sub && other->isVisible())
            ++others;
    // Counts the whole steps that fit in both directions. In an area of 1000 by 600 with a window
    // of 800 by 500 and a step of 28, min(200, 100) / 28 gives 3, so there are four places, 0 to
    // 3.
    const int room = std::min(area.width() - size.width(), area.height() - size.height()) / step;
    // Starts again at the corner when the places are used up: with four places and five other
    // windows, 5 % 4 puts the new one at place 1. A window that leaves no room stays at the
    // corner.
    const int at = room > 0 ? others % (room + 1) : 0;
    sub->move(at * step, at * step);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the program asks the same questions as logging off: one window that refuses keeps
    // the frame open.
    if (closeAllForms())
        event->accept();
    else
        event->ignore();
}
