/*
 * Feeds lists of progress positions to a BatchFrame and checks the lines it writes to a stream
 * held in a string. The frame's second argument separates long work, which reports, from short
 * work, which stays silent.
 */
#include "host/BatchFrame.h"

#include <gtest/gtest.h>

#include <QTextStream>
#include <QWidget>

namespace {

struct ProgressRun
{
    // Declared before the stream, which is built on its address.
    QString text;
    QTextStream err{&text};
    QWidget form;
    ProgressRun() { form.setWindowTitle(QStringLiteral("财政拨款预算按科目汇总表 (2025年度)")); }
    QStringList lines(BatchFrame &frame, const QList<int> &positions)
    {
        for (int n : positions)
            frame.setProgress(&form, n);
        // Without the flush, lines could still sit in the stream's buffer.
        err.flush();
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST(BatchFrame, LongWorkWritesEachTenthReachedOnceAndEveryRunStartsAfresh)
{
    ProgressRun run;
    BatchFrame frame(run.err, 0);
    // Going from 21 to 41 writes 40% alone: tenths jumped over are not made up for.
    const QString title = QStringLiteral("财政拨款预算按科目汇总表 (2025年度): ");
    // The positions of a report's stages, with the steps between them.
    EXPECT_EQ(run.lines(frame, {-100, 1, 5, 9, 10, 11, 12, 21, 41, 71, 81, 85, 100, 0}),
              (QStringList{title + "10%", title + "20%", title + "40%", title + "70%", title + "80%", title + "100%"}));
    run.text.clear();
    EXPECT_EQ(run.lines(frame, {-100, 55, 0}), QStringList{title + "50%"});
    // Positions without a start are not progress of any work.
    run.text.clear();
    EXPECT_EQ(run.lines(frame, {30, 60}), QStringList());
}

TEST(BatchFrame, ShortWorkWritesNothing)
{
    ProgressRun run;
    BatchFrame frame(run.err, 60000);
    EXPECT_EQ(run.lines(frame, {-100, 10, 50, 100, 0}), QStringList());
}

} // namespace
