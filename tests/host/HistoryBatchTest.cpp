// The history from the command line: the versions of a budget and the differences of two,
// written by the window's own code, and refusals that write nothing.

#include "BatchFixture.h"

#include <QBuffer>
#include <QFile>

namespace {

// Builds a stored history for one budget, then runs the batch command on it and compares the
// files, exit status and error text it produces. The constructor writes two versions and copies
// the current rows into version 2, changing one amount, so the difference between past and present
// is known beforehand. Each test adds its own options to the shared base arguments and passes them
// to batch(). The listing and the difference are read back through lines(), while the standard
// output test compares raw bytes.
class HistoryBatchTest : public BatchFixture
{
protected:
    HistoryBatchTest() : BatchFixture("history")
    {
        // Two versions of 02.002.'s budget: the first replaced nothing, the second replaced
        // the stored rows with one amount 1 higher than now.
        const QString where = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '02.002.'");
        // Both %1 markers take the same number, so version 1 is saved on 2026-01-10 and version 2
        // on 2026-02-10. The order by version and the order by time therefore agree.
        for (int v : {1, 2})
            db.exec(QStringLiteral("INSERT INTO CFB_BUDHIST (Inc, IsYear, Org_Id, Version, Operator, SavedAt, Kind) "
                                   "VALUES (1, 2025, '02.002.', %1, 'li', '2026-0%1-10T08:00:00.000Z', 0)").arg(v));
        // Tab tells which table a history row came from: 1 for CFB_BUDMAIN, 2 for CFB_BUDEXT and 3
        // for CFB_ORIEXT. All three copies carry version 2, because a version holds the rows that
        // it replaced.
        db.exec(QStringLiteral("INSERT INTO CFB_BUDHISTROW (Inc, IsYear, Org_Id, Version, Tab, Pro_Id, OtherBudget, OutMoney, "
                               "Explain) SELECT Inc, IsYear, Org_Id, 2, 1, Pro_Id, OtherBudget, OutMoney, Explain "
                               "FROM CFB_BUDMAIN WHERE %1").arg(where));
        db.exec(QStringLiteral("INSERT INTO CFB_BUDHISTROW (Inc, IsYear, Org_Id, Version, Tab, IsMonth, Num, Pro_Id, Item_Id, "
                               "AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent) SELECT Inc, IsYear, Org_Id, 2, 2, IsMonth, "
                               "Num, Pro_Id, Item_Id, AskMoney, MoneyData, OutMoney, Explain, Notes, RowIdent FROM CFB_BUDEXT WHERE %1")
                    .arg(where));
        db.exec(QStringLiteral("INSERT INTO CFB_BUDHISTROW (Inc, IsYear, Org_Id, Version, Tab, IsMonth, Num, Pro_Id, Item_Id, "
                               "Ori_Id, MoneyData, OutMoney, RowIdent) SELECT Inc, IsYear, Org_Id, 2, 3, IsMonth, Num, Pro_Id, "
                               "Item_Id, Ori_Id, MoneyData, OutMoney, RowIdent FROM CFB_ORIEXT WHERE %1").arg(where));
        // MIN picks one project whatever order the database returns its rows in. The project is
        // kept in a member because the difference test expects it in its output.
        changed = db.scalar(QStringLiteral("SELECT MIN(Pro_Id) FROM CFB_BUDHISTROW WHERE Version = 2 AND Tab = 2 AND Num = 0"));
        const QString item = db.scalar(
            QStringLiteral("SELECT MIN(Item_Id) FROM CFB_BUDHISTROW WHERE Version = 2 AND Tab = 2 AND Pro_Id = '%1'").arg(changed));
        // Only the history copy is raised; CFB_BUDEXT keeps its amount. If the amount is 100 now,
        // the history says 101, and the change from then to now is -1.
        db.exec(QStringLiteral("UPDATE CFB_BUDHISTROW SET MoneyData = MoneyData + 1 "
                               "WHERE Version = 2 AND Tab = 2 AND Num = 0 AND Pro_Id = '%1' AND Item_Id = '%2'")
                    .arg(changed, item));
    }
    // Reads a written file as text lines without the byte order mark. Splitting on CR LF and
    // skipping empty parts means the line end after the last row adds no extra entry. A file that
    // cannot be opened fails the test and yields an empty list.
    QStringList lines(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The arguments every run here shares; the year and unit match the rows the constructor
    // inserts.
    const QStringList base = {QStringLiteral("--demo"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--year"),
                              QStringLiteral("2025")};
    // The project whose history amount differs from the present one; set by the constructor.
    QString changed;
};

TEST_F(HistoryBatchTest, ListsTheVersionsNewestFirstAndWritesTheDifferencesOfTwo)
{
    const QString csv = file(QStringLiteral("versions.csv"));
    QString errors;
    // batch() returns the exit status, and its error text is shown if that is not 0.
    ASSERT_EQ(batch(base + QStringList{QStringLiteral("--organisation"), QStringLiteral("02.002."), QStringLiteral("--csv"), csv},
                    &errors),
              0)
        << errors.toStdString();
    const QStringList versions = lines(csv);
    // One header line and one line for each of the two versions.
    ASSERT_EQ(versions.size(), 3) << versions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(versions[0].startsWith(QStringLiteral("版本,保存时间,操作员,方式"))) << versions[0].toStdString();
    EXPECT_TRUE(versions[1].startsWith(QStringLiteral("2,2026-02-10"))) << versions[1].toStdString();
    EXPECT_TRUE(versions[2].startsWith(QStringLiteral("1,2026-01-10"))) << versions[2].toStdString();
    EXPECT_TRUE(versions[1].contains(QStringLiteral(",li,保存,")));

    // What version 1 stored (the rows version 2 replaced) against now: the one amount.
    const QString diff = file(QStringLiteral("diff.csv"));
    // "now" stands in the place of the second version number and means the rows as they are stored
    // at present.
    ASSERT_EQ(batch(base + QStringList{QStringLiteral("--organisation"), QStringLiteral("02.002."), QStringLiteral("--diff"),
                                       QStringLiteral("1"), QStringLiteral("now"), QStringLiteral("--csv"), diff},
                    &errors),
              0)
        << errors.toStdString();
    const QStringList cells = lines(diff);
    ASSERT_EQ(cells.size(), 4) << cells.join(QLatin1Char('\n')).toStdString(); // header, two totals, the cell
    EXPECT_TRUE(cells[2].startsWith(QStringLiteral("合计,,,,核定数,"))) << cells[2].toStdString();
    // The total moves by the same -1 as the single changed cell, since nothing else differs.
    EXPECT_TRUE(cells[2].endsWith(QStringLiteral(",-1"))) << cells[2].toStdString();
    // The changed cell is named by its table and then by the project the constructor picked.
    EXPECT_TRUE(cells[3].startsWith(QStringLiteral("预算表,") + changed)) << cells[3].toStdString();
    EXPECT_TRUE(cells[3].endsWith(QStringLiteral(",-1"))) << cells[3].toStdString();
}

TEST_F(HistoryBatchTest, WithoutCsvTheSameBytesGoToStandardOutputAsEveryOutputDoes)
{
    const QStringList versions = base + QStringList{QStringLiteral("--organisation"), QStringLiteral("02.002.")};
    const QString csv = file(QStringLiteral("versions.csv"));
    QString errors;
    // The first run writes the file that serves as the expected result for the second, which has
    // the same arguments except --csv.
    ASSERT_EQ(batch(versions + QStringList{QStringLiteral("--csv"), csv}, &errors), 0) << errors.toStdString();
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Standard output is one of the staged outputs: the host's, which a test replaces.
    QByteArray bytes;
    // The buffer takes the place of standard output for the second run. Comparing bytes rather
    // than lines also covers the encoding and the line ends.
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_EQ(batch(versions, &errors, &out), 0) << errors.toStdString();
    EXPECT_EQ(bytes, written.readAll());
}

TEST_F(HistoryBatchTest, BadInputWritesNothingAndExitsWithStatusTwo)
{
    const QString csv = file(QStringLiteral("out.csv"));
    const auto org = [](const char *id) { return QStringList{QStringLiteral("--organisation"), QString::fromLatin1(id)}; };
    // Each case pairs the arguments that follow the base ones with a text the error output must
    // contain. Version 7 is refused because the constructor stored only 1 and 2.
    const QList<QPair<QStringList, QString>> cases = {
        {org("99."), QStringLiteral("没有编号为 99. 的预算单位")},
        {org("02."), QStringLiteral("没有编号为 02. 的预算单位")}, // a group keeps no history of its own
        {org("02.002.") + QStringList{QStringLiteral("--diff"), QStringLiteral("1")}, QStringLiteral("--diff 需要两个版本号")},
        {org("02.002.") + QStringList{QStringLiteral("--diff"), QStringLiteral("1"), QStringLiteral("7")},
         QStringLiteral("“7”不是这个预算的版本号")},
        {QStringList{}, QStringLiteral("缺少选项 --organisation")},
    };
    for (const auto &[arguments, message] : cases) {
        QString errors;
        // The case's arguments come after --csv and its path, so "--diff 1" ends the command line
        // and really lacks its second value.
        EXPECT_EQ(batch(base + QStringList{QStringLiteral("--csv"), csv} + arguments, &errors), 2)
            << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
        // All cases share one path, so none of them may leave a file there, not even an empty one.
        EXPECT_FALSE(QFile::exists(csv)) << arguments.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
