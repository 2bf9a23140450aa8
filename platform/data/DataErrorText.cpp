/*
 * Turns a DataError into Chinese text for the user. refusalCause() picks the sentence by the
 * error's kind and, where the kind alone is too coarse, searches the English message for known
 * phrases, so a change to those messages can silently turn a precise sentence into a general one.
 * refusalText() adds the original message as a detail line. The helpers recognise a lost server by
 * its wording and extract the address to show.
 */
#include "DataErrorText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The client library's words for a server that is not running, not reachable, or went
// away (stopped, restarted): no damage, and nothing the operator typed is wrong.
bool serverGone(const QString &text)
{
    // Matched against lower-cased text, so each phrase has to be written in lower case.
    static const char *const phrases[] = {
        "could not connect", "connection refused", "server closed the connection", "no connection to the server",
        "terminating connection due to administrator command", "the database system is shutting down",
        "the database system is starting up", "could not send data to server", "could not receive data from server",
        "is the server running", "no route to host", "connection timed out", "timeout expired",
        "could not translate host name", "server conn crashed",
    };
    const QString lower = text.toLower();
    // Two separate searches, because the server's host and port stand between these words.
    if (lower.contains(QLatin1String("connection to server")) && lower.contains(QLatin1String("failed")))
        return true;
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](const char *phrase) { return lower.contains(QLatin1String(phrase)); });
}

// Where the server was looked for, as the message names it: the connection string shown
// (its password already replaced), else the host or socket the client library names.
QString serverAddress(const QString &text)
{
    // Tried first, as it names the whole connection string. It matches only a string without
    // blanks; otherwise the patterns below look for a host or socket.
    static const QRegularExpression opened(QStringLiteral("cannot open the database (\\S+):"));
    if (const auto m = opened.match(text); m.hasMatch())
        return m.captured(1);
    // The parenthesised part after the host is optional and left out of the result: host "db" with
    // port 5432 gives db:5432.
    static const QRegularExpression at(QStringLiteral("server at \"([^\"]+)\"(?: \\([^)]*\\))?, port (\\d+)"));
    if (const auto m = at.match(text); m.hasMatch())
        return m.captured(1) + QLatin1Char(':') + m.captured(2);
    static const QRegularExpression socket(QStringLiteral("socket \"([^\"]+)\""));
    if (const auto m = socket.match(text); m.hasMatch())
        return m.captured(1);
    return QString();
}

} // namespace

QString serverNotResponding(const QString &address)
{
    return address.isEmpty() ? QStringLiteral("数据库服务器没有响应，请确认服务器已启动、网络畅通后再试")
                             : QStringLiteral("数据库服务器没有响应（地址：%1），请确认服务器已启动、网络畅通后再试").arg(address);
}

// Both tests are needed: the kind also covers damaged or read-only databases, and the wording
// alone could occur in an error of another kind, such as a busy database.
bool isServerNotResponding(const DataError &error)
{
    return error.kind() == DataError::Kind::Unavailable && serverGone(error.message());
}

QString refusalCause(const DataError &error, const QString &fieldCaption)
{
    const QString field = QStringLiteral("“%1”").arg(fieldCaption.isEmpty() ? error.field() : fieldCaption);
    // The caption wins over the column name; with neither, the sentences below use a general noun
    // instead of empty quotes.
    const bool named = !fieldCaption.isEmpty() || !error.field().isEmpty();
    switch (error.kind()) {
    case DataError::Kind::Duplicate:
        return QStringLiteral("与已有的记录重复（编码已存在）");
    case DataError::Kind::TooLong: {
        // The writer's message ends in "at most N fit".
        static const QRegularExpression limit(QStringLiteral("at most (\\d+)"));
        const auto m = limit.match(error.message());
        const QString what = named ? field : QStringLiteral("内容");
        return m.hasMatch() ? QStringLiteral("%1太长，最多 %2 个字符").arg(what, m.captured(1))
                            : QStringLiteral("%1太长").arg(what);
    }
    case DataError::Kind::Required:
        return QStringLiteral("%1不能为空").arg(named ? field : QStringLiteral("必填的内容"));
    case DataError::Kind::Reference:
        return QStringLiteral("与其他数据的引用关系不符（引用的记录不存在，或记录已被引用）");
    case DataError::Kind::BadValue: {
        const QString what = named ? field : QStringLiteral("输入");
        if (error.message().contains(QLatin1String("NUL")))
            return QStringLiteral("%1含有数据库不能保存的空字符").arg(named ? field : QStringLiteral("文字"));
        // The value readers say what they expected: "\"abc\" is not an integer".
        static const QRegularExpression expected(QStringLiteral("\"(.*)\" is not (an integer|a number|a boolean|a date and time|an amount|a valid amount)"));
        // The pattern is greedy, so quotes inside the rejected value stay part of it. Each
        // alternative in the pattern needs an entry in the table below, or the sentence would lack
        // the expected type.
        if (const auto m = expected.match(error.message()); m.hasMatch()) {
            static const QHash<QString, QString> kinds = {
                {QStringLiteral("an integer"), QStringLiteral("整数")},
                {QStringLiteral("a number"), QStringLiteral("数字")},
                {QStringLiteral("a boolean"), QStringLiteral("“是”或“否”")},
                {QStringLiteral("a date and time"), QStringLiteral("日期和时间")},
                {QStringLiteral("an amount"), QStringLiteral("数字")},
                {QStringLiteral("a valid amount"), QStringLiteral("数字")},
            };
            const bool amount = m.captured(2).endsWith(QLatin1String("amount"));
            // All four values go into one arg() call, so a "%1" typed by the user is shown as it
            // is and not taken for a placeholder.
            return QStringLiteral("%1应为%2，“%3”不是%2%4")
                .arg(what, kinds.value(m.captured(2)), m.captured(1),
                     amount ? QStringLiteral("（金额最多四位小数，不用千位分隔符）") : QString());
        }
        if (error.message().contains(QLatin1String("out of range")))
            return QStringLiteral("%1的值超出了允许的范围").arg(what);
        return QStringLiteral("%1的值无效").arg(what);
    }
    case DataError::Kind::Busy:
        return QStringLiteral("数据库正被其他用户使用（已锁定），请稍后再试");
    case DataError::Kind::Full:
        return QStringLiteral("数据库或磁盘已满，请腾出磁盘空间后再试");
    case DataError::Kind::Unavailable: {
        // The engines' words tell a read-only file and a damaged one from a lost connection.
        if (serverGone(error.message()))
            return serverNotResponding(serverAddress(error.message()));
        // Reached only when no lost-server phrase matched, so these words are about the database
        // itself; the engines spell read-only in three ways.
        const QString text = error.message().toLower();
        if (text.contains(QLatin1String("readonly")) || text.contains(QLatin1String("read-only"))
            || text.contains(QLatin1String("read only")))
            return QStringLiteral("数据库是只读的，不能保存修改（请检查数据库文件及其文件夹的写权限）");
        if (text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database"))
            || text.contains(QLatin1String("corrupt")))
            return QStringLiteral("数据库文件已损坏，请从备份恢复");
        return QStringLiteral("无法访问数据库（连接已断开，或数据库已损坏、不可写）");
    }
    case DataError::Kind::Changed:
        return QStringLiteral("该记录已被其他操作员修改");
    case DataError::Kind::Deleted:
        return QStringLiteral("该记录已被其他操作员删除");
    case DataError::Kind::Other:
        break;
    }
    // Only the kind Other gets here. refusalText() recognises this case by the cause being equal
    // to the message.
    return error.message();
}

QString refusalText(const DataError &error, const QString &fieldCaption)
{
    const QString cause = refusalCause(error, fieldCaption);
    if (cause == error.message()) {
        // A text the program wrote in the windows' own words needs no wrapping.
        const bool chinese = std::any_of(cause.cbegin(), cause.cend(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
        // One character from U+4E00 to U+9FFF is enough to count as the windows' language; such a
        // text is shown alone, any other gets a Chinese lead-in.
        return chinese ? cause : QStringLiteral("操作未能完成。\n详细信息：") + cause;
    }
    return cause + QStringLiteral("。\n详细信息：") + error.message();
}
