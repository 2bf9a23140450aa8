#include "BatchOutputs.h"

#include "platform/widgets/GridCsv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

struct Identity
{
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &other) const { return device == other.device && inode == other.inode; }
};

bool isStandardOutput(const QString &file)
{
    return file == u"-";
}

// The file's device and inode, through any symbolic link; nullopt when it does not exist.
std::optional<Identity> identityOf(const QString &file, struct stat *info = nullptr)
{
    struct stat s {};
    const int result = isStandardOutput(file) ? ::fstat(STDOUT_FILENO, &s) : ::stat(QFile::encodeName(file).constData(), &s);
    if (result != 0)
        return std::nullopt;
    if (info)
        *info = s;
    return Identity{s.st_dev, s.st_ino};
}

// The path with its folder resolved, so that two spellings of a file not yet there compare.
QString normalName(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// Written in place rather than renamed over: what stat says is not a regular file.
bool writtenDirectly(const QString &file)
{
    if (isStandardOutput(file))
        return true;
    struct stat s {};
    if (!identityOf(file, &s))
        return false;
    return S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode);
}

QString shown(const QString &file)
{
    return isStandardOutput(file) ? QStringLiteral("“-”（标准输出）") : QStringLiteral("“%1”").arg(file);
}

} // namespace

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
    // The database and the files SQLite keeps beside it, by name and by identity.
    QStringList databaseNames;
    QList<Identity> databaseIds;
    if (!m_databaseFile.isEmpty()) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString name = m_databaseFile + QLatin1String(suffix);
            databaseNames.append(normalName(name));
            if (const auto id = identityOf(name))
                databaseIds.append(*id);
        }
    }
    QStringList names;
    QList<std::optional<Identity>> ids;
    for (const QString &file : files) {
        if (file.isEmpty())
            return QStringLiteral("输出文件名是空的");
        // A test's standard output is no file of this system.
        const bool ownOutput = isStandardOutput(file) && m_standardOutput;
        struct stat s {};
        const std::optional<Identity> id = ownOutput ? std::nullopt : identityOf(file, &s);
        if (id && S_ISDIR(s.st_mode))
            return QStringLiteral("输出文件 %1 是一个文件夹").arg(shown(file));
        const QString name = isStandardOutput(file) ? file : normalName(file);
        if ((id && databaseIds.contains(*id)) || databaseNames.contains(name))
            return QStringLiteral("输出文件 %1 是正在读取的数据库（或它的 -wal、-shm、-journal 文件），不能写入").arg(shown(file));
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i] == name || (id && ids[i] && *ids[i] == *id))
                return QStringLiteral("输出文件 %1 与 %2 不能是同一个文件").arg(shown(files[i]), shown(file));
        names.append(name);
        ids.append(id);
    }
    return QString();
}

bool BatchOutputs::write(const DataGrid &grid, const QString &file, QString *error)
{
    QStringList files;
    for (const auto &staged : m_staged)
        files.append(staged->file);
    files.append(file);
    if (const QString refusal = check(files); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    auto staged = std::make_unique<Staged>();
    staged->file = file;
    staged->direct = writtenDirectly(file);
    if (staged->direct) {
        QBuffer buffer(&staged->bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!GridCsv::write(grid, buffer, error))
            return false;
    } else {
        staged->save = std::make_unique<QSaveFile>(file);
        if (!staged->save->open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("无法创建文件“%1”：%2").arg(file, staged->save->errorString());
            return false;
        }
        if (!GridCsv::write(grid, *staged->save, error)) {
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
                opened = device.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
            } else {
                device.setFileName(staged->file);
                opened = device.open(QIODevice::WriteOnly);
            }
            if (!opened)
                return fail(QStringLiteral("无法打开 %1：%2").arg(shown(staged->file), device.errorString()));
            out = &device;
        }
        if (out->write(staged->bytes) != staged->bytes.size())
            return fail(QStringLiteral("写入 %1 失败：%2").arg(shown(staged->file), out->errorString()));
        if (out == &device && !device.flush())
            return fail(QStringLiteral("写入 %1 失败：%2").arg(shown(staged->file), device.errorString()));
    }
    for (const auto &staged : m_staged) {
        if (staged->direct)
            continue;
        if (!staged->save->commit())
            return fail(QStringLiteral("无法保存文件“%1”：%2").arg(staged->file, staged->save->errorString()));
    }
    m_staged.clear();
    return true;
}
