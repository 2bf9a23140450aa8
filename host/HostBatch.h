#pragma once

#include <QString>
#include <QStringList>

class QIODevice;
class QTextStream;

/// Batch commands: a window of the module run without a window, from the command line,
///     tarnwick report item|org|contrast --database CONNSTR --unit INC ... --csv FILE
/// The host signs in as the desktop does (--operator CODE --password-file FILE, or --demo on
/// a demo database), enters the unit with the same check, lends the module's forms its
/// services over that session (messages go to standard error), and writes the grids the
/// module hands back (BatchOutputs: only when the whole command succeeded). Each command word names one module
/// export (module/BatchJobs.h).
class HostBatch
{
public:
    /// The module export behind a command word ("report" gives "ReportBatch"), or empty.
    static QString exportFor(const QString &command);
    /// As exportFor(), with the command's options: "budget" with --xlsx or --each writes
    /// workbooks to fill in ("FillInBatch").
    static QString exportFor(const QString &command, const QStringList &options);
    /// Whether the program's arguments (the program name first) start a batch command.
    static bool isBatch(const QStringList &arguments);
    /// Runs the command; returns its exit status (0 done, 1 failed, 2 bad input), with every
    /// message on \a err; an output named "-", and what the command prints (a change list),
    /// go to \a standardOutput (nullptr: the process's). Needs a QApplication (forms are
    /// built, never shown).
    static int run(const QStringList &arguments, QTextStream &err, QIODevice *standardOutput = nullptr);
    /// The options the host takes, for --help.
    static QString helpText();
};
