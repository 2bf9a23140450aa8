/*
 * Checks the CSV export byte for byte against a grid filled through its dataset. Tests add rows
 * with add(), adjust columns and footers, then compare the text from csv() or the file left by
 * writeFile. Together they pin the format: a UTF-8 byte order mark, a title line, rows ending in
 * CRLF, numbers without grouping or exponent, and a footer when the grid has one. The later tests
 * cover cancelling, a missing folder and a device that rejects data.
 */
#include "platform/data/Currency.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/GridCsv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A grid built in code and never shown, as the batch reports build theirs.
class GridCsvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.addFieldDef(QStringLiteral("Id"), FieldType::String, 20);
        ds.addFieldDef(QStringLiteral("Name"), FieldType::String, 40);
        ds.addFieldDef(QStringLiteral("Money"), FieldType::Currency);
        ds.addFieldDef(QStringLiteral("Count"), FieldType::Integer);
        ds.addFieldDef(QStringLiteral("Rate"), FieldType::Float);
        ds.addFieldDef(QStringLiteral("Special"), FieldType::Boolean);
        ds.addFieldDef(QStringLiteral("Kind"), FieldType::Integer);
        ds.addFieldDef(QStringLiteral("Note"), FieldType::Memo);
        ds.createDataSet();
        grid.addColumn(QStringLiteral("Id"), QStringLiteral("项目|编码"));
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("项目|名称"));
        grid.addColumn(QStringLiteral("Money"), QStringLiteral("金额"));
        grid.addColumn(QStringLiteral("Count"), QStringLiteral("数量"));
        grid.addColumn(QStringLiteral("Rate"), QStringLiteral("增长率(%)"));
        DataGridColumn *special = grid.addColumn(QStringLiteral("Special"), QStringLiteral("专项"));
        special->setCheckBoxes(true);
        DataGridColumn *kind = grid.addColumn(QStringLiteral("Kind"), QStringLiteral("性质"));
        // Keys and picks pair up by position, so a stored 2 is exported as 差额; a value with no
        // key, such as 7, comes out as the number itself.
        kind->setKeyList({QStringLiteral("1"), QStringLiteral("2")});
        kind->setPickList({QStringLiteral("全额"), QStringLiteral("差额")});
        grid.addColumn(QStringLiteral("Note"), QStringLiteral("说明"));
        grid.setDataSet(&ds);
    }

    void add(const QString &id, const QString &name, const QString &money, QVariant count, QVariant rate,
             bool special, int kind, const QString &note)
    {
        ds.append();
        ds.fieldByName(QStringLiteral("Id")).setString(id);
        ds.fieldByName(QStringLiteral("Name")).setString(name);
        // An empty string leaves the amount null, which exports as an empty field, unlike "0",
        // which exports as 0.
        if (!money.isEmpty())
            ds.fieldByName(QStringLiteral("Money")).setCurrency(Currency::fromString(money));
        ds.fieldByName(QStringLiteral("Count")).setValue(count);
        ds.fieldByName(QStringLiteral("Rate")).setValue(rate);
        ds.fieldByName(QStringLiteral("Special")).setBoolean(special);
        ds.fieldByName(QStringLiteral("Kind")).setInteger(kind);
        ds.fieldByName(QStringLiteral("Note")).setString(note);
        ds.post();
    }

    // Exports into memory. The check is EXPECT because gtest's ASSERT macros return void and
    // cannot be used in a function with a result; after a failure the caller still gets whatever
    // was written.
    QByteArray csv()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_TRUE(GridCsv::write(grid, buffer, &error)) << error.toStdString();
        return buffer.data();
    }

    // Declared before the grid so that it is destroyed after it: the grid is given a plain pointer
    // to this dataset.
    MemDataSet ds;
    DataGrid grid;
};

TEST_F(GridCsvTest, WritesTitlesRowsAndFooterAsTheGridHoldsThem)
{
    add(QStringLiteral("01."), QStringLiteral("行政运行"), QStringLiteral("12345.6789"), 3, 12.5, true, 2,
        QStringLiteral("维修经费12.5万,\n培训费3万"));
    add(QStringLiteral("02."), QStringLiteral("他说\"好\""), QStringLiteral("1500"), QVariant(), 1e20, false, 1, QString());
    add(QStringLiteral("03."), QStringLiteral("a,b"), QString(), -2, 0.000001, false, 1, QStringLiteral("  留空  "));
    add(QStringLiteral("04."), QStringLiteral("零"), QStringLiteral("-0.0001"), 0, -1.25, true, 7, QString());
    grid.column(0)->setFooterValueType(DataGridColumn::FooterValueType::StaticText);
    grid.column(0)->setFooterText(QStringLiteral("合计"));
    grid.column(1)->setFooterValueType(DataGridColumn::FooterValueType::Count);
    grid.column(2)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    // Index 3 is Count only until the move below puts Note there, so the footers are set first.
    grid.column(3)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    // Display order and visibility are the grid's: Note before Count, Rate hidden.
    grid.moveColumn(7, 3);
    // After the move the order is Id, Name, Money, Note, Count, Rate, Special, Kind, so index 5 is
    // Rate.
    grid.column(5)->setVisible(false);

    // The footer adds 12345.6789 + 1500 - 0.0001 = 13845.6788 with the null amount skipped, and 3
    // - 2 + 0 = 1 for Count; the 4 under the names is the number of rows. The line break inside
    // the note stays a bare LF within quotes, while records end in CRLF.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "项目|编码,项目|名称,金额,说明,数量,专项,性质\r\n"
        "01.,行政运行,12345.6789,\"维修经费12.5万,\n培训费3万\",3,1,差额\r\n"
        "02.,\"他说\"\"好\"\"\",1500,,,0,全额\r\n"
        "03.,\"a,b\",,  留空  ,-2,0,全额\r\n"
        "04.,零,-0.0001,,0,1,7\r\n"
        "合计,4,13845.6788,,1,,\r\n";
    EXPECT_EQ(QString::fromUtf8(csv()), QString::fromUtf8(expected));
}

TEST_F(GridCsvTest, NumbersArePlainDecimalText)
{
    // Only the columns go; the dataset keeps its fields, so add() still works and the fields
    // without a column are not exported.
    grid.clearColumns();
    grid.addColumn(QStringLiteral("Money"), QStringLiteral("金额"));
    grid.addColumn(QStringLiteral("Rate"), QStringLiteral("比率"));
    grid.addColumn(QStringLiteral("Count"), QStringLiteral("数量"));
    struct Case
    {
        const char *money;
        double rate;
        int count;
        const char *line;
    };
    // Covers the forms that number formatting tends to change: 1e20 and 1e-7 must be spelled out
    // in digits, 99.1000 loses its trailing zeros, and 1000000 gets no separators.
    const Case cases[] = {
        {"1234567.5", 1.5, 1000000, "1234567.5,1.5,1000000"},
        {"0", 0, 0, "0,0,0"},
        {"-0.01", 1e20, -7, "-0.01,100000000000000000000,-7"},
        {"99.1000", 1e-7, 5, "99.1,0.0000001,5"},
    };
    // A hex escape runs on through following hex digits. 金 ends it here, but a title starting with
    // a digit or A to F would need a split literal.
    QByteArray expected = "\xEF\xBB\xBF金额,比率,数量\r\n";
    for (const Case &c : cases) {
        add(QStringLiteral("x"), QStringLiteral("x"), QString::fromLatin1(c.money), c.count, c.rate, false, 1, QString());
        expected += QByteArray(c.line) + "\r\n";
    }
    EXPECT_EQ(QString::fromUtf8(csv()), QString::fromUtf8(expected));
}

TEST_F(GridCsvTest, TextThatASpreadsheetWouldRunIsWrittenAsText)
{
    grid.clearColumns();
    grid.addColumn(QStringLiteral("Name"), QStringLiteral("名称"));
    grid.addColumn(QStringLiteral("Money"), QStringLiteral("金额"));
    // Text starting with =, +, -, @, tab or CR gets a leading apostrophe, and CSV quoting is
    // applied after that: CR followed by =1 ends up as an apostrophe, CR and =1, all inside
    // quotes. An = further in changes nothing, and an apostrophe already there is not doubled. The
    // amount -1234.5 in each row shows that negative numbers stay numbers.
    const struct
    {
        const char *name;
        const char *field;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"1=1", "1=1"},
        {"行政 =", "行政 ="},
        {"'quoted", "'quoted"},
    };
    QByteArray expected = "\xEF\xBB\xBF名称,金额\r\n";
    for (const auto &c : cases) {
        add(QStringLiteral("x"), QString::fromUtf8(c.name), QStringLiteral("-1234.5"), 0, 0, false, 1, QString());
        expected += QByteArray(c.field) + ",-1234.5\r\n";
    }
    EXPECT_EQ(QString::fromUtf8(csv()), QString::fromUtf8(expected));
}

TEST_F(GridCsvTest, AnEmptyGridWritesItsHeaderAndFooter)
{
    // The sum over no rows is written as 0, while columns without a footer give empty fields, so
    // the footer still has all eight.
    grid.column(2)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    EXPECT_EQ(QString::fromUtf8(csv()),
              QString::fromUtf8("\xEF\xBB\xBF项目|编码,项目|名称,金额,数量,增长率(%),专项,性质,说明\r\n,,0,,,,,\r\n"));
}

TEST_F(GridCsvTest, AFileIsWrittenWholeOrNotAtAll)
{
    ds.disableControls();
    for (int i = 0; i < 2500; ++i)
        add(QString::number(i), QStringLiteral("名称"), QStringLiteral("1"), i, 0, false, 1, QString());
    ds.enableControls();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("表.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // Stopped half-way: the old file stays as it was, and no partial file is left.
    QList<int> seen;
    QString error;
    // The callback gets the rows written so far and returns false to stop. With 2500 rows it is
    // called at 0, 1000 and 2000, and the false at 2000 ends the export before the last 500.
    EXPECT_FALSE(GridCsv::writeFile(grid, path, &error, [&](int written, int total) {
        EXPECT_EQ(total, 2500);
        seen.append(written);
        return written < 2000;
    }));
    EXPECT_EQ(error, QStringLiteral("已取消。"));
    EXPECT_EQ(seen, (QList<int>{0, 1000, 2000}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("表.csv")});

    // Written whole.
    ASSERT_TRUE(GridCsv::writeFile(grid, path, &error)) << error.toStdString();
    // Opens by name again, so it reads the file now at the path even if the export replaced the
    // old one.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = old.readAll().split('\n');
    EXPECT_EQ(lines.size(), 1 + 2500 + 1); // header, rows, and the empty rest after the last CRLF
    EXPECT_EQ(lines[2500], QByteArray("2499,名称,1,2499,0,0,全额,\r"));

    // A folder that does not exist: a message, no file.
    EXPECT_FALSE(GridCsv::writeFile(grid, dir.filePath(QStringLiteral("无此目录/表.csv")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("表.csv"))) << error.toStdString();
}

TEST_F(GridCsvTest, ADeviceThatRefusesDataFailsTheWrite)
{
    add(QStringLiteral("01."), QStringLiteral("行政运行"), QStringLiteral("1"), 1, 0, false, 1, QString());
    QFile full(QStringLiteral("/dev/full")); // every write fails: no space left
    // Unbuffered matters: otherwise QFile would keep this short output in its own buffer and
    // report the writes as successful before the device could refuse them.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QString error;
    EXPECT_FALSE(GridCsv::write(grid, full, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("写入失败"))) << error.toStdString();
}

TEST(GridCsvQuoting, QuotesOnlyWhatNeedsIt)
{
    // Only a comma, a double quote, LF or CR brings quotes, and inner quotes are doubled. Outer
    // spaces and the full-width comma are ordinary text.
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},       {"", ""},
        {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
        {" spaces ", " spaces "}, {"中文，全角逗号", "中文，全角逗号"},
    };
    for (const auto &[field, expected] : cases)
        EXPECT_EQ(GridCsv::quoted(QString::fromUtf8(field)), QString::fromUtf8(expected)) << field;
}

} // namespace
