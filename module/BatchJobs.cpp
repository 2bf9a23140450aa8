/*
 * Takes a batch command's options out of its argument list and turns the command's failures into
 * an exit status. flag(), value() and values() locate an option with find() and remove it from
 * m_arguments; required(), integer(), choice() and list() build on value() and check the text it
 * returns. What is left over reaches finish(), so that call belongs after every option has been
 * taken. Refusals are thrown as BatchInputError, which runBatchJob() catches along with whatever
 * else the body throws.
 */
#include "BatchJobs.h"

#include "platform/data/DataError.h"

BatchOptions::BatchOptions(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

int BatchOptions::find(const QString &name, QString *inlineValue) const
{
    for (int i = 0; i < m_arguments.size(); ++i) {
        const QString &argument = m_arguments[i];
        if (argument == name)
            return i;
        // For the name "--year", the argument "--year=2024" leaves "2024" in inlineValue and
        // "--year=" leaves an empty text, while "--years" matches neither test.
        if (argument.startsWith(name + QLatin1Char('='))) {
            if (inlineValue)
                *inlineValue = argument.mid(name.size() + 1);
            return i;
        }
    }
    return -1;
}

QString BatchOptions::takeValue(int at, const QString &name, const QString &inlineValue)
{
    // The argument differs from the bare name only when find() matched the "--name=value" form, so
    // a single entry is removed.
    if (m_arguments[at] != name) {
        m_arguments.removeAt(at);
        return inlineValue;
    }
    // A next word starting with "--" counts as another option, so such a value has to be given as
    // "--name=--value"; "-5" is accepted either way.
    if (at + 1 >= m_arguments.size() || m_arguments[at + 1].startsWith(QStringLiteral("--")))
        throw BatchInputError(QStringLiteral("选项 %1 缺少参数").arg(name));
    const QString text = m_arguments[at + 1];
    m_arguments.remove(at, 2);
    return text;
}

bool BatchOptions::has(const QString &name) const
{
    return find(name, nullptr) >= 0;
}

bool BatchOptions::flag(const QString &name)
{
    QString inlineValue;
    const int at = find(name, &inlineValue);
    if (at < 0)
        return false;
    if (m_arguments[at] != name)
        throw BatchInputError(QStringLiteral("选项 %1 不带参数").arg(name));
    m_arguments.removeAt(at);
    // The first occurrence is already removed, so another hit means the option was given twice.
    if (find(name, nullptr) >= 0)
        throw BatchInputError(QStringLiteral("选项 %1 重复了").arg(name));
    return true;
}

std::optional<QString> BatchOptions::value(const QString &name)
{
    QString text;
    const int at = find(name, &text);
    if (at < 0)
        return std::nullopt;
    text = takeValue(at, name, text);
    if (find(name, nullptr) >= 0)
        throw BatchInputError(QStringLiteral("选项 %1 重复了").arg(name));
    return text;
}

QStringList BatchOptions::values(const QString &name)
{
    // Each round removes the occurrence it found, which is what ends the loop.
    QStringList out;
    for (;;) {
        QString text;
        const int at = find(name, &text);
        if (at < 0)
            return out;
        out << takeValue(at, name, text);
    }
}

QString BatchOptions::required(const QString &name)
{
    const std::optional<QString> text = value(name);
    // An option written as "--name=" is present but empty, and is refused like an absent one.
    if (!text || text->isEmpty())
        throw BatchInputError(QStringLiteral("缺少选项 %1").arg(name));
    return *text;
}

std::optional<int> BatchOptions::integer(const QString &name, int min, int max)
{
    const std::optional<QString> text = value(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Blanks around the number are accepted; ok turns false for other text and for a number that
    // does not fit an int.
    const int number = text->trimmed().toInt(&ok);
    if (!ok || number < min || number > max)
        throw BatchInputError(QStringLiteral("选项 %1 的值“%2”无效：应为 %3 到 %4 的整数").arg(name, *text).arg(min).arg(max));
    return number;
}

std::optional<int> BatchOptions::choice(const QString &name, const QStringList &choices)
{
    const std::optional<QString> text = value(name);
    if (!text)
        return std::nullopt;
    const int at = int(choices.indexOf(*text));
    if (at < 0)
        throw BatchInputError(QStringLiteral("选项 %1 的值“%2”无效：可用 %3").arg(name, *text, choices.join(QLatin1Char('|'))));
    return at;
}

std::optional<QStringList> BatchOptions::list(const QString &name)
{
    const std::optional<QString> text = value(name);
    if (!text)
        return std::nullopt;
    // An empty text splits into one empty item, so "--name=" is refused below. Items are returned
    // untrimmed: "a, b" gives "a" and " b".
    const QStringList items = text->split(QLatin1Char(','));
    for (const QString &item : items)
        if (item.trimmed().isEmpty())
            throw BatchInputError(QStringLiteral("选项 %1 的列表“%2”中有空项").arg(name, *text));
    return items;
}

void BatchOptions::refuse(const QString &name, const QString &reason)
{
    if (has(name))
        throw BatchInputError(QStringLiteral("选项 %1 不能用于%2").arg(name, reason));
}

void BatchOptions::finish() const
{
    if (m_arguments.isEmpty())
        return;
    const QString &first = m_arguments.first();
    if (first.startsWith(QStringLiteral("--")))
        throw BatchInputError(QStringLiteral("未知的选项：%1").arg(first));
    throw BatchInputError(QStringLiteral("多余的参数：%1").arg(first));
}

void TBatchJob::requireOutputs(const QStringList &files) const
{
    // Without a check set by the host, any list of files is accepted.
    if (!checkOutputs)
        return;
    if (const QString refusal = checkOutputs(files); !refusal.isEmpty())
        throw BatchInputError(refusal);
}

int runBatchJob(TBatchJob &job, const QString &failed, const std::function<int()> &body)
{
    try {
        return body();
    } catch (const BatchInputError &error) {
        job.error = error.message();
        // Returns at once to keep the input status; the handlers below fall through to
        // BatchFailed.
        return BatchBadInput;
    } catch (const DataError &error) {
        job.error = error.message();
    } catch (const std::exception &error) {
        job.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    // An exception of unknown type brings no text and another may bring an empty one; the caller's
    // general message then stands in.
    if (job.error.isEmpty())
        job.error = failed;
    return BatchFailed;
}
