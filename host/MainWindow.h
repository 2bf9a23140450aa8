#pragma once

#include "HostFrame.h"

#include "module/UserForms.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <array>
#include <functional>

class HelpBrowser;
class Host;
class ModuleLibrary;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;
class TUserForm;

/// The host's main window: the MDI area for the module's forms, the menu built from the
/// module's definitions, the eleven-command toolbar with the buttons forms add, and the
/// status line with a progress bar.
class MainWindow : public QMainWindow, public HostFrame
{
    Q_OBJECT
public:
    MainWindow(Host &host, ModuleLibrary &module, QWidget *parent = nullptr);
    ~MainWindow() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    /// The toolbar action of a command (tbOpen ... tbFont).
    QAction *commandAction(TUserToolBar command) const;
    QMenu *systemMenu() const { return m_systemMenu; }
    /// 窗口: the arrangement commands, then one entry per open window.
    QMenu *windowMenu() const { return m_windowMenu; }
    /// Shows the help page of the active window (F1), or the page on the whole program.
    void showHelp();
    /// The help window, once help was asked for.
    HelpBrowser *helpBrowser() const { return m_help; }
    /// On a database without data of the current unit (not the demo), says once what to set
    /// up in which order; returns whether it did.
    bool showFirstStepsOnce();
    /// The setting (whole database) that records that the first steps were shown.
    static QString firstStepsKey() { return QStringLiteral("Host.FirstStepsShown"); }
    /// The text 关于 shows: version, database, unit, operator, module and its tables.
    QString aboutText() const;
    /// The menu action that opens a factory, or nullptr.
    QAction *factoryAction(const QString &factory) const;
    /// The module form of the active MDI child, or nullptr.
    TUserForm *activeForm() const;
    /// The status line's text.
    QString statusText() const;
    bool progressVisible() const;

    /// Calls the factory a menu entry names, with the MDI area as owner. Errors are shown.
    void openForm(const QString &factory, const QString &caption);
    /// Runs a toolbar command on the active form.
    void runCommand(TUserToolBar command);
    /// The Export command (导出), on the toolbar and in the 文件 menu.
    QAction *exportAction() const { return m_exportAction; }
    /// Exports the active form's grid to a file the user names: the grid and titles the form
    /// prints (its Print command, run with PrintGrid noting instead of printing), else the
    /// focused grid, or the form's first, with the window's title.
    void exportGrid();
    /// Creates the module's missing tables with the progress display and lists them.
    bool maintainTables();
    QStringList moduleTables() const { return m_moduleTables; }
    /// Closes every module window, one after the other; each may ask to save its typed work
    /// (TUserForm::CloseQuery). Stops at the first that stays open and returns false.
    bool closeAllForms();
    /// Refreshes the title and the commands that depend on who is logged on.
    void sessionChanged();
    /// Moves to another accounting unit: \a inc, or the one the operator picks among the
    /// units where it may work (0). The unit check comes first; then every window closes
    /// (each may keep its work), then the unit changes. Refusals are shown.
    void switchUnit(int inc = 0);
    /// Called by log-off to sign on again; returns false when nobody signed on.
    std::function<bool()> onSignOn;

    // HostFrame
    void formCreated(QObject *form) override;
    void setToolButton(QObject *sender, TUserToolBar button, bool enabled) override;
    void addUserButton(QAbstractButton *button) override;
    void showStatus(QWidget *form, const QString &text) override;
    void setProgress(QWidget *form, int n) override;
    QString menuEntryCaption(QWidget *form) const override;
    QWidget *dialogParent() override { return this; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolBar();
    void buildMenus();
    QMenu *menuFor(const QStringList &path);
    void applyToolState(QObject *form);
    QObject *formOf(QObject *object) const;
    void forget(QObject *form);
    void logOff();
    void about();
    void fillWindowMenu();
    void placeSubWindow(QMdiSubWindow *sub);
    void clearStatus() { showStatus(nullptr, QString()); }
    /// Whether the signed-in operator still exists; when not, says so and logs off.
    bool checkSession();
    /// checkSession(), and whether the operator is an administrator now; refusals are shown.
    bool checkAdmin(const QString &what);

    Host &m_host;
    ModuleLibrary &m_module;
    QMdiArea *m_mdi = nullptr;
    QToolBar *m_toolBar = nullptr;
    std::array<QAction *, 11> m_commands{};
    QAction *m_exportAction = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QMenu *m_systemMenu = nullptr;
    QAction *m_systemModuleEnd = nullptr; // module entries of the system menu go before it
    QAction *m_operatorsAction = nullptr;
    QAction *m_unitsAction = nullptr;
    QAction *m_switchUnitAction = nullptr;
    QMenu *m_windowMenu = nullptr;
    HelpBrowser *m_help = nullptr;
    QHash<QString, QAction *> m_factoryActions;
    QSet<QString> m_adminFactories; ///< module entries of the system-setup menu
    QHash<QObject *, std::array<bool, 11>> m_toolStates;
    QSet<QObject *> m_printingForms; // forms that have set their print command
    void updateExportAction(QObject *form);
    QHash<QObject *, QList<QAction *>> m_userButtons;
    QHash<QObject *, QString> m_menuEntries;
    // Held as QWidget: a sub-window being destroyed is no QMdiSubWindow any more.
    QHash<QObject *, QPointer<QWidget>> m_subWindows;
    QString m_pendingEntry;
    QObject *m_lastCreated = nullptr;
    QStringList m_moduleTables;
    bool m_destroying = false;
    bool m_logOffPending = false; ///< a deleted operator was told; his log-off is queued
};
