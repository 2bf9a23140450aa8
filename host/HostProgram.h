#pragma once

#include <QString>

#include <memory>

class Host;
class MainWindow;
class QDialog;
class QTextStream;
class QWidget;
struct HostOptions;

/// The program's start: the database, the host's tables, scripted set-up or the window,
/// the module's tables, log-on and the choice of accounting unit.
class HostProgram
{
public:
    /// The SQLite file used without --database (the demo has its own).
    static QString defaultDatabaseFile(bool demo);
    /// The first line of a password file ("-": standard input); throws HostError.
    static QString readPasswordFile(const QString &path);
    /// Runs the set-up commands on \a host, all or none (one transaction), writing what it did
    /// to \a out; returns the exit code (0 when all succeeded). Errors go to \a err.
    static int runSetup(Host &host, const HostOptions &options, QTextStream &out, QTextStream &err);
    /// The first set-up of a new database: its administrator and first accounting unit, in
    /// one transaction under the set-up lock. Returns false, changing nothing, when another
    /// program set the database up meanwhile. Throws HostError or DataError to refuse.
    static bool setUpNewDatabase(Host &host, const QString &code, const QString &name, const QString &password,
                                 int inc, const QString &unitName);
    /// After the log-on: enters \a requestedUnit when the signed-in operator may work there
    /// (else says why), or one of the units where he holds a right (administrators: any),
    /// asking when there are several and \a ask. False when no unit was entered.
    static bool enterUnit(Host &host, QWidget *parent, int requestedUnit, bool ask);
    /// Signs on: the demo's own operator without a password when \a demoOperator (the demo's
    /// start), everybody else (the demo's other operators too) through the log-on dialog;
    /// then the accounting unit (enterUnit; the first one without asking when \a firstUnit).
    /// A cancelled unit chooser comes back to the log-on dialog.
    static bool signOn(Host &host, MainWindow &window, bool firstUnit, int requestedUnit, bool demoOperator,
                       bool demoDatabase = false);
    /// The operator: the demo operator when \a demoOperator, else through the log-on window
    /// (which on a demo database offers the demo operator too); false when cancelled.
    static bool signInOperator(Host &host, MainWindow &window, bool demoOperator, bool demoDatabase);
    /// The unit after a sign-in: 1 entered, 0 refused (signed out), -1 the chooser cancelled.
    static int enterAfterSignIn(Host &host, MainWindow &window, bool firstUnit, int requestedUnit);
    /// Saves the main window with the dialogs open on it as a PNG.
    static bool saveScreenshot(MainWindow &window, const QString &fileName);
    /// For pictures of a window that asks first: picks the first entry of each drop-down list
    /// and the first leaf of each tree of \a dialog (the first node at each level), then OK.
    static void answerWithFirstChoices(QDialog &dialog);

    /// The whole program: returns its exit code. Needs a QApplication unless scripted().
    static int run(const HostOptions &options);
};
