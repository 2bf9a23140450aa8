#pragma once

// The contract of a batch command: a window of the module run without a window, from the
// command line ("tarnwick report item ...", "tarnwick budget ..."). The host signs in, picks
// the unit and lends every form the same services as on the desktop; the module's batch
// export reads its own options, runs the window's own code and hands back finished grids,
// which the host writes as files.
//
//     int XxxBatch(TBatchJob *job);   one export per command, returns a BatchStatus

#include "tarnwick_userforms_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataGrid;
class QIODevice;

/// The exit status of a batch command.
enum BatchStatus {
    BatchDone = 0,     ///< every file written
    BatchFailed = 1,   ///< the database or a file refused (the message says which)
    BatchBadInput = 2, ///< an option, code or year that cannot be used; nothing written
};

/// Bad input to a batch command: the command stops before it writes anything, and the
/// program exits with BatchBadInput.
class TW_USERFORMS_EXPORT BatchInputError
{
public:
    explicit BatchInputError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// The options of a batch command, taken one by one by the code that knows them: "--name
/// value", "--name=value" or a bare "--flag". Every refusal throws BatchInputError with a
/// message that names the option.
class TW_USERFORMS_EXPORT BatchOptions
{
public:
    explicit BatchOptions(QStringList arguments);

    /// Takes a flag; true when it was given. A value given to a flag is refused.
    bool flag(const QString &name);
    /// Takes an option's value; nullopt when it is absent. A repeated option is refused.
    std::optional<QString> value(const QString &name);
    /// Takes every value of an option that may be given more than once, in order.
    QStringList values(const QString &name);
    /// Takes an option that must be given.
    QString required(const QString &name);
    /// Takes a whole number within \a min .. \a max.
    std::optional<int> integer(const QString &name, int min, int max);
    /// Takes one of \a choices, returning its position.
    std::optional<int> choice(const QString &name, const QStringList &choices);
    /// Takes a comma-separated list; empty items are refused.
    std::optional<QStringList> list(const QString &name);
    /// Refuses \a name with \a reason when it is given (an option this command cannot use).
    void refuse(const QString &name, const QString &reason);
    /// Whether an option is still there to be taken.
    bool has(const QString &name) const;
    /// Refuses whatever no one took: an unknown option or a stray word.
    void finish() const;
    /// What no one took yet, in order.
    QStringList remaining() const { return m_arguments; }

private:
    int find(const QString &name, QString *inline_value) const;
    /// Removes the option found at \a at with its value and returns the value (\a inlineValue
    /// for "--name=value").
    QString takeValue(int at, const QString &name, const QString &inlineValue);
    QStringList m_arguments;
};

/// What the host hands to a batch export.
class TW_USERFORMS_EXPORT TBatchJob
{
public:
    /// The command's own options (the host took --database, --unit and the sign-in).
    QStringList arguments;
    /// Why \a files may not be written (the database itself, one file named twice, a
    /// folder), or empty when they may. Set by the host; see requireOutputs().
    std::function<QString(const QStringList &files)> checkOutputs;
    /// Stages a finished grid for \a file as CSV; false with \a error set when it cannot be.
    /// The host writes what was staged only when the command returns BatchDone, so a failed
    /// run leaves every file as it was. Set by the host.
    std::function<bool(const DataGrid &grid, const QString &file, QString *error)> writeGrid;
    /// What a file's writer is given: the staged content to write; false with \a error set.
    using FileWriter = std::function<bool(QIODevice &out, QString *error)>;
    /// Stages for \a file whatever \a write writes (a chart), on the same terms as writeGrid.
    /// Set by the host.
    std::function<bool(const QString &file, const FileWriter &write, QString *error)> writeFile;
    /// Writes one line of the command's own output (a list it prints) to standard output.
    /// Set by the host.
    std::function<void(const QString &line)> writeLine;
    /// Throws BatchInputError when checkOutputs refuses \a files: called before any work.
    void requireOutputs(const QStringList &files) const;
    /// Why the command did not finish, for standard error; set by the export.
    QString error;
};

/// Runs the body of a batch export so that nothing escapes it (the host is on the other side
/// of a C boundary): a BatchInputError gives BatchBadInput, a refused statement or any other
/// failure BatchFailed, each with its message in the job's error (\a failed where the failure
/// has none). Otherwise the body's status.
TW_USERFORMS_EXPORT int runBatchJob(TBatchJob &job, const QString &failed, const std::function<int()> &body);
