#pragma once

#include <QString>

#include <memory>

class Host;
class MainWindow;
class QTextStream;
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
    /// Saves the main window with the dialogs open on it as a PNG.
    static bool saveScreenshot(MainWindow &window, const QString &fileName);

    /// The whole program: returns its exit code. Needs a QApplication unless scripted().
    static int run(const HostOptions &options);
};
