/*
 * Checks how a command line is taken apart option by option, and how the outcome of a batch body
 * becomes a status and a message. An option test builds a BatchOptions from one string, lets the
 * typed takers pull out what they know, and then looks at what is left or at the text of the
 * refusal. The job test sends bodies that return or throw through runBatchJob and compares the
 * status and the text left in the job.
 */
#include "module/BatchJobs.h"

#include "platform/data/DataError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A value in a test line cannot hold a space, since each space splits. An empty string gives an
// empty list, which the case for a missing --csv relies on.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The message of the refusal an action throws, or "" when it passes.
template<typename Action>
QString refusal(Action action)
{
    // Only BatchInputError is turned into text; another exception type escapes and fails the test.
    try {
        action();
    } catch (const BatchInputError &error) {
        return error.message();
    }
    return QString();
}

TEST(BatchOptions, TakesValuesFlagsNumbersChoicesAndLists)
{
    BatchOptions options(words("item --year 2025 --csv=out.csv --detail --money-unit 万元 --projects 01.,03.02."));
    EXPECT_TRUE(options.flag(QStringLiteral("--detail")));
    EXPECT_FALSE(options.flag(QStringLiteral("--no-empty")));
    EXPECT_EQ(options.integer(QStringLiteral("--year"), 1000, 9999), 2025);
    EXPECT_EQ(options.required(QStringLiteral("--csv")), QStringLiteral("out.csv"));
    // The result is the position in the list of choices: 万元 is the second, so 1.
    EXPECT_EQ(options.choice(QStringLiteral("--money-unit"), {QStringLiteral("元"), QStringLiteral("万元")}), 1);
    EXPECT_EQ(options.list(QStringLiteral("--projects")), (QStringList{QStringLiteral("01."), QStringLiteral("03.02.")}));
    EXPECT_EQ(options.value(QStringLiteral("--items")), std::nullopt);
    // The takers above removed what they read, so only the word without an option is left, and
    // finish, called last, refuses it.
    EXPECT_EQ(options.remaining(), QStringList{QStringLiteral("item")});
    EXPECT_EQ(refusal([&] { options.finish(); }), QStringLiteral("多余的参数：item"));
}

TEST(BatchOptions, RefusalsNameTheOption)
{
    // Each case runs one taker on its own line. In "--year --csv x" the word after --year is
    // itself an option, so it is not taken as the year.
    const struct {
        const char *arguments;
        std::function<void(BatchOptions &)> take;
        const char *message;
    } cases[] = {
        {"--year", [](BatchOptions &o) { o.integer(QStringLiteral("--year"), 1000, 9999); }, "选项 --year 缺少参数"},
        {"--year --csv x", [](BatchOptions &o) { o.value(QStringLiteral("--year")); }, "选项 --year 缺少参数"},
        {"--year 20x5", [](BatchOptions &o) { o.integer(QStringLiteral("--year"), 1000, 9999); },
         "选项 --year 的值“20x5”无效：应为 1000 到 9999 的整数"},
        {"--level 7", [](BatchOptions &o) { o.integer(QStringLiteral("--level"), 0, 3); }, "选项 --level 的值“7”无效：应为 0 到 3 的整数"},
        {"--year 2024 --year 2025", [](BatchOptions &o) { o.value(QStringLiteral("--year")); }, "选项 --year 重复了"},
        {"--detail=1", [](BatchOptions &o) { o.flag(QStringLiteral("--detail")); }, "选项 --detail 不带参数"},
        {"--unit 元元", [](BatchOptions &o) { o.choice(QStringLiteral("--unit"), {QStringLiteral("元")}); }, "选项 --unit 的值“元元”无效：可用 元"},
        {"--projects 01.,,02.", [](BatchOptions &o) { o.list(QStringLiteral("--projects")); }, "选项 --projects 的列表“01.,,02.”中有空项"},
        {"", [](BatchOptions &o) { o.required(QStringLiteral("--csv")); }, "缺少选项 --csv"},
        {"--items 1.", [](BatchOptions &o) { o.refuse(QStringLiteral("--items"), QStringLiteral("按科目汇总表")); },
         "选项 --items 不能用于按科目汇总表"},
        {"--colour red", [](BatchOptions &o) { o.finish(); }, "未知的选项：--colour"},
    };
    for (const auto &c : cases) {
        // Taking changes the options, so each case starts from new ones.
        BatchOptions options(words(c.arguments));
        EXPECT_EQ(refusal([&] { c.take(options); }), QString::fromUtf8(c.message)) << c.arguments;
    }
}

TEST(BatchJob, EveryFailureOfTheBodyBecomesAStatusWithItsMessage)
{
    struct Case
    {
        std::function<int()> body;
        int status;
        const char *message;
    };
    // The thrown 42 carries no text, so the fallback message given to runBatchJob must appear; the
    // other exceptions keep their own.
    const Case cases[] = {
        {[] { return int(BatchDone); }, BatchDone, ""},
        {[]() -> int { throw BatchInputError(QStringLiteral("缺少选项 --year")); }, BatchBadInput, "缺少选项 --year"},
        {[]() -> int { throw DataError(QStringLiteral("database is locked")); }, BatchFailed, "database is locked"},
        {[]() -> int { throw std::runtime_error("out of range"); }, BatchFailed, "out of range"},
        {[]() -> int { throw 42; }, BatchFailed, "没有生成：内部错误"},
    };
    for (const Case &c : cases) {
        TBatchJob job;
        EXPECT_EQ(runBatchJob(job, QStringLiteral("没有生成：内部错误"), c.body), c.status) << c.message;
        EXPECT_EQ(job.error, QString::fromUtf8(c.message));
    }
}

} // namespace
