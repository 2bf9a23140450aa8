/*
 * Collects the output of a run and puts it in place in one late step. stage() checks the file name
 * together with those already staged, lets the writer produce the content, and adds the result to
 * m_staged only when that worked; write() is the same path with a CSV writer for a grid. commit()
 * then empties the list into the real destinations. Whatever is still staged at destruction is
 * discarded.
 */
#include "BatchOutputs.h"

#include "platform/data/OutputFiles.h"
#include "platform/widgets/GridCsv.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <unistd.h>

using OutputFiles::isStandardOutput;
using OutputFiles::shown;
using OutputFiles::writtenDirectly;

// Which member holds the content depends on direct: bytes when it is true, save when it is false.
// In the first case save stays null, which the destructor tests for.
struct BatchOutputs::Staged
{
    QString file;
    bool direct = false;
    QByteArray bytes;                // a direct file's content, written at commit
    std::unique_ptr<QSaveFile> save; // a regular file's, renamed over it at commit
};

BatchOutputs::BatchOutputs(QString databaseFile, QIODevice *standardOutput)
    : m_databaseFile(std::move(databaseFile))
    , m_standardOutput(standardOutput)
{
}

BatchOutputs::~BatchOutputs()
{
    for (const auto &staged : m_staged)
        if (staged->save)
            staged->save->cancelWriting();
}

QString BatchOutputs::check(const QStringList &files) const
{
    // A test's standard output is no file of this system.
    return OutputFiles::refusal(m_databaseFile, files,
                                m_standardOutput ? OutputFiles::Dash::OwnStream : OutputFiles::Dash::ProcessOutput);
}

bool BatchOutputs::write(const DataGrid &grid, const QString &file, QString *error)
{
    return stage(file, [&grid](QIODevice &out, QString *why) { return GridCsv::write(grid, out, why); }, error);
}

bool BatchOutputs::stage(const QString &file, const std::function<bool(QIODevice &out, QString *error)> &writer,
                         QString *error)
{
    QStringList files;
    for (const auto &staged : m_staged)
        files.append(staged->file);
    // The new name is checked along with the earlier ones, so that a file staged twice is noticed
    // at the second call.
    files.append(file);
    if (const QString refusal = check(files); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    auto staged = std::make_unique<Staged>();
    staged->file = file;
    staged->direct = writtenDirectly(file);
    // The content of a direct file is kept in memory, because what has been sent to a pipe or a
    // terminal cannot be taken back if the run fails later.
    if (staged->direct) {
        QBuffer buffer(&staged->bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writer(buffer, error))
            return false;
    } else {
        // QSaveFile writes to a temporary file, so the existing file keeps its content until
        // commit().
        staged->save = std::make_unique<QSaveFile>(file);
        if (!staged->save->open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("无法创建文件“%1”：%2").arg(file, staged->save->errorString());
            return false;
        }
        if (!writer(*staged->save, error)) {
            staged->save->cancelWriting();
            return false;
        }
    }
    m_staged.push_back(std::move(staged));
    return true;
}

bool BatchOutputs::commit(QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The direct ones first: a refused device leaves every regular file as it was.
    for (const auto &staged : m_staged) {
        if (!staged->direct)
            continue;
        QFile device;
        QIODevice *out = nullptr;
        if (isStandardOutput(staged->file) && m_standardOutput) {
            out = m_standardOutput;
        } else {
            bool opened;
            if (isStandardOutput(staged->file)) {
                // Without DontCloseHandle the QFile would close the process's standard output at
                // the end of this pass of the loop.
                opened = device.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
            } else {
                device.setFileName(staged->file);
                opened = device.open(QIODevice::WriteOnly);
            }
            if (!opened)
                return fail(QStringLiteral("无法打开 %1：%2").arg(shown(staged->file), device.errorString()));
            out = &device;
        }
        // A short write counts as a failure, as does the -1 that write() returns on an error.
        if (out->write(staged->bytes) != staged->bytes.size())
            return fail(QStringLiteral("写入 %1 失败：%2").arg(shown(staged->file), out->errorString()));
        // QFile buffers, so an error of the device may show up only at the flush; the destructor
        // would drop it silently.
        if (out == &device && !device.flush())
            return fail(QStringLiteral("写入 %1 失败：%2").arg(shown(staged->file), device.errorString()));
    }
    for (const auto &staged : m_staged) {
        if (staged->direct)
            continue;
        if (!staged->save->commit())
            return fail(QStringLiteral("无法保存文件“%1”：%2").arg(staged->file, staged->save->errorString()));
    }
    // With the list empty, a second commit() writes nothing and the destructor has nothing to
    // cancel.
    m_staged.clear();
    return true;
}
