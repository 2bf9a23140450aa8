#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One step of scripted set-up, run in the order given on the command line.
struct SetupCommand
{
    enum class Kind { AddUnit, AddOperator, SetPassword, Grant, Revoke, List };
    Kind kind = Kind::List;
    QStringList args;     ///< AddUnit: inc, name; AddOperator/SetPassword: code; Grant/Revoke: code, inc, right
    QString passwordFile; ///< AddOperator, SetPassword: "-" reads standard input
    QString name;         ///< AddOperator: the operator's name
    bool admin = false;   ///< AddOperator: a system administrator
};

/// The program's command line.
struct HostOptions
{
    QString database;          ///< connection string; empty: the SQLite file in the data folder
    QString module;            ///< module library; empty: libtarnwick.so beside the program
    int unit = 0;              ///< accounting unit to enter at sign-in (0: the operator picks)
    bool demo = false;
    QString demoPasswords;     ///< with --demo: "code=password" lines for the demo's operators
    QString screenshot;        ///< PNG file to save the main window to, then quit
    QString open;              ///< factory to open at start (with --screenshot)
    QString then;              ///< with --screenshot: a toolbar command (tbPreview) or "help" to run first
    QString adminPasswordFile; ///< first start: the administrator's password ("-": stdin)
    QList<SetupCommand> setup;
    bool help = false;
    QString error;             ///< set when the command line cannot be used

    /// Parses the arguments (the program name first).
    static HostOptions parse(const QStringList &arguments);
    static QString helpText();
    /// Whether the program runs without a window (set-up commands, help).
    bool scripted() const { return help || !error.isEmpty() || !setup.isEmpty() || !adminPasswordFile.isEmpty(); }
};
