#pragma once

#include "tarnwick_data_export.h"

#include <QString>
#include <QStringList>

/// Where a program that holds a database open may write a file: never over the SQLite
/// database itself, its -wal, -shm or -journal file, or one of them by another path (a
/// symbolic or hard link: compared by device and inode), never a folder, never one file
/// twice. Every export path asks here, the batch outputs and the windows' exports alike.
namespace OutputFiles {

/// What "-" names among \a files: the process's standard output, or a stream of the caller's
/// own that no file stands behind (a test's).
enum class Dash { ProcessOutput, OwnStream };

/// Why \a files may not be written while \a databaseFile is open (a message naming the
/// file), or empty when they may. \a databaseFile: the SQLite file (empty for a server).
TW_DATA_EXPORT QString refusal(const QString &databaseFile, const QStringList &files, Dash dash = Dash::ProcessOutput);
/// The same for one file written by a program connected by \a connectionString.
TW_DATA_EXPORT QString refusalBeside(const QString &connectionString, const QString &file);

/// "-": standard output.
TW_DATA_EXPORT bool isStandardOutput(const QString &file);
/// Written in place rather than replaced: "-", or what exists as a device, FIFO or socket.
TW_DATA_EXPORT bool writtenDirectly(const QString &file);
/// \a file as messages name it.
TW_DATA_EXPORT QString shown(const QString &file);

} // namespace OutputFiles
