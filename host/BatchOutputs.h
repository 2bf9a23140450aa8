#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DataGrid;
class QIODevice;

/// The files a batch run writes. Each is checked before any work (never the database, its
/// -wal, -shm or -journal file, or one file twice, by name or by device and inode), then
/// staged, and written only when the whole command has succeeded: a regular file is
/// replaced atomically, a device, a FIFO or "-" (standard output) is written directly.
/// Nothing staged reaches a file when the run fails.
class BatchOutputs
{
public:
    /// \a databaseFile: the SQLite file the run reads (empty for a server); \a standardOutput
    /// what "-" writes to (nullptr: the process's standard output).
    BatchOutputs(QString databaseFile, QIODevice *standardOutput = nullptr);
    ~BatchOutputs();

    /// Why \a files may not be written (a message naming the file), or empty when they may.
    QString check(const QStringList &files) const;
    /// Stages \a grid as CSV for \a file; false with \a error set when it cannot be.
    bool write(const DataGrid &grid, const QString &file, QString *error);
    /// Stages for \a file what \a writer writes to the device it is given; false with
    /// \a error set when the file may not be written or the writer fails.
    bool stage(const QString &file, const std::function<bool(QIODevice &out, QString *error)> &writer, QString *error);
    /// Writes every staged file; false with \a error set at the first that fails.
    bool commit(QString *error);

private:
    struct Staged;
    QString m_databaseFile;
    QIODevice *m_standardOutput;
    QStringList m_checked;
    std::vector<std::unique_ptr<Staged>> m_staged;
};
