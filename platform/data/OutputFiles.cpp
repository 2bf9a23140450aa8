/*
 * Decides whether a program with a SQLite database open may write given output files, and says why
 * not. refusal() compares each file with the database, its side files and the outputs before it,
 * by resolved name and by device and inode; either match is enough. It stops at the first
 * objection, and an empty string means there is none. Nothing is opened or created.
 */
#include "OutputFiles.h"

#include "Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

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

// The file's device and inode, through any symbolic link; nullopt when it does not exist.
std::optional<Identity> identityOf(const QString &file, struct stat *info = nullptr)
{
    struct stat s {};
    // Standard output has no path, so its descriptor is asked instead; when output is redirected
    // to a file, this yields that file's identity.
    const int result = OutputFiles::isStandardOutput(file) ? ::fstat(STDOUT_FILENO, &s)
                                                           : ::stat(QFile::encodeName(file).constData(), &s);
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

} // namespace

namespace OutputFiles {

bool isStandardOutput(const QString &file)
{
    return file == u"-";
}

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

QString refusal(const QString &databaseFile, const QStringList &files, Dash dash)
{
    // The database and the files SQLite keeps beside it, by name and by identity.
    QStringList databaseNames;
    QList<Identity> databaseIds;
    if (!databaseFile.isEmpty()) {
        // Names are taken even for side files that do not exist yet, so an output cannot claim the
        // -wal name before SQLite creates it.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString name = databaseFile + QLatin1String(suffix);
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
        // A caller's own stream gets no identity, so it does not matter where the process's output
        // goes; a second "-" is still refused, by name.
        const bool ownStream = isStandardOutput(file) && dash == Dash::OwnStream;
        struct stat s {};
        const std::optional<Identity> id = ownStream ? std::nullopt : identityOf(file, &s);
        if (id && S_ISDIR(s.st_mode))
            return QStringLiteral("输出文件 %1 是一个文件夹").arg(shown(file));
        const QString name = isStandardOutput(file) ? file : normalName(file);
        if ((id && databaseIds.contains(*id)) || databaseNames.contains(name))
            return QStringLiteral("输出文件 %1 是正在使用的数据库（或它的 -wal、-shm、-journal 文件），不能写入").arg(shown(file));
        // names and ids grow together, so index i also finds the file in files. With standard
        // output redirected to out.csv, the list "-", "out.csv" is refused here by identity though
        // the names differ.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i] == name || (id && ids[i] && *ids[i] == *id))
                return QStringLiteral("输出文件 %1 与 %2 不能是同一个文件").arg(shown(files[i]), shown(file));
        names.append(name);
        ids.append(id);
    }
    return QString();
}

QString refusalBeside(const QString &connectionString, const QString &file)
{
    return refusal(Connection::sqliteFile(connectionString), {file});
}

} // namespace OutputFiles
