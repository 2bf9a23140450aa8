/*
 * Exports a grid to XLSX and checks the workbook through an independent reader. Each test fills
 * the dataset with add(), calls writeFile into a temporary folder, and has readBack run a Python
 * script that returns values, formats, merges, widths and heights as JSON keyed by cell reference.
 * The expected references follow from the sheet's layout: title and subtitle if given, one or two
 * heading rows, the data, then the footer. The last test covers a cancelled export and a missing
 * folder, then a full export to the same path.
 */
#include "platform/data/Currency.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/GridXlsx.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a workbook back with a reader other than the writer (openpyxl, from the system's
// Python) and prints what the test checks as JSON.
const char *const Reader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None or c.number_format != 'General':
            cells[c.coordinate] = {'value': c.value, 'format': c.number_format, 'bold': bool(c.font.b), 'wrap': bool(c.alignment.wrap_text),
                                   'type': type(c.value).__name__}
json.dump({'title': ws.title, 'merged': sorted(str(r) for r in ws.merged_cells.ranges),
           'freeze': ws.freeze_panes, 'cells': cells,
           'widths': {k: d.width for k, d in ws.column_dimensions.items()},
           'heights': {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}}, sys.stdout, ensure_ascii=False)
)";

// Runs the script with the workbook path as its only argument, waiting up to a minute. If Python
// fails or prints no valid JSON, the checks here report it and an empty object is returned, so the
// caller's lookups give empty values instead of crashing.
QJsonObject readBack(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Reader), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                    << " (the test reads XLSX with python3-openpyxl)";
    return QJsonDocument::fromJson(out).object();
}

class GridXlsxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.addFieldDef(QStringLiteral("Id"), FieldType::String, 20);
        ds.addFieldDef(QStringLiteral("Name"), FieldType::String, 40);
        ds.addFieldDef(QStringLiteral("Basic"), FieldType::Currency);
        ds.addFieldDef(QStringLiteral("Project"), FieldType::Currency);
        ds.addFieldDef(QStringLiteral("Special"), FieldType::Boolean);
        ds.addFieldDef(QStringLiteral("Note"), FieldType::Memo);
        ds.createDataSet();
        grid.addColumn(QStringLiteral("Id"), QStringLiteral("科目编码"), 60);
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("科目名称"), 150);
        // The bar separates heading levels: these two columns share 支出 as a common upper heading,
        // which makes the header two rows high.
        grid.addColumn(QStringLiteral("Basic"), QStringLiteral("支出|基本支出"), 100);
        grid.addColumn(QStringLiteral("Project"), QStringLiteral("支出|项目支出"), 100);
        grid.addColumn(QStringLiteral("Special"), QStringLiteral("专项"), 40)->setCheckBoxes(true);
        grid.addColumn(QStringLiteral("Note"), QStringLiteral("说明"), 200);
        grid.setFrozenColumns(2);
        grid.column(1)->setFooterValueType(DataGridColumn::FooterValueType::StaticText);
        grid.column(1)->setFooterText(QStringLiteral("合计"));
        grid.column(2)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
        grid.column(3)->setFooterValueType(DataGridColumn::FooterValueType::Sum);
        grid.setFooterRowCount(1);
        grid.setDataSet(&ds);
    }

    void add(const QString &id, const QString &name, const char *basic, const char *project, bool special,
             const QString &note)
    {
        ds.append();
        ds.fieldByName(QStringLiteral("Id")).setString(id);
        ds.fieldByName(QStringLiteral("Name")).setString(name);
        // A nullptr leaves the basic amount null, which is different from "0": null must give an
        // empty cell, zero a numeric one.
        if (basic)
            ds.fieldByName(QStringLiteral("Basic")).setCurrency(Currency::fromString(QString::fromLatin1(basic)));
        ds.fieldByName(QStringLiteral("Project")).setCurrency(Currency::fromString(QString::fromLatin1(project)));
        ds.fieldByName(QStringLiteral("Special")).setBoolean(special);
        ds.fieldByName(QStringLiteral("Note")).setString(note);
        ds.post();
    }

    // Declared before the grid so that the grid, which points to it, is destroyed first.
    MemDataSet ds;
    DataGrid grid; // never shown
    QTemporaryDir dir;
};

TEST_F(GridXlsxTest, ReadsBackAsTheGridShowsIt)
{
    // With title and subtitle in rows 1 and 2 and headings in rows 3 and 4, the three records land
    // in rows 5 to 7 and the footer in row 8.
    add(QStringLiteral("."), QStringLiteral("合计"), "13845.6789", "0", false, QString());
    add(QStringLiteral("201."), QStringLiteral("一般公共服务"), "12345.6789", "-0.5", true,
        QStringLiteral("维修经费12.5万,\n培训费3万"));
    add(QStringLiteral("201.01."), QStringLiteral("人大事务"), nullptr, "1500", false, QStringLiteral("“引号”与 a,b"));
    // As the summary tables draw: zero amounts invisible, the grand-total row bold.
    grid.onDrawColumnCell = [this](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        const QVariant v = grid.fieldValue(row, column.fieldName());
        // The type is tested first so that only amounts are hidden, not texts or flags. Drawing in
        // the background colour is how the hook hides a zero, and the export has to turn that into
        // a number format.
        if (v.userType() == qMetaTypeId<Currency>() && v.value<Currency>().isZero())
            style.fontColor = style.background;
        if (grid.fieldValue(row, QStringLiteral("Id")).toString() == QStringLiteral("."))
            style.setBold(true);
    };

    // Column 3 is sheet column D, so its data cells and those of column C are expected in
    // different formats.
    grid.column(3)->setDisplayFormat(QStringLiteral("#,##0.00")); // a column's own picture

    const QString path = dir.filePath(QStringLiteral("预算表.xlsx"));
    QString error;
    ASSERT_TRUE(GridXlsx::writeFile(grid, path, QStringLiteral("(2024 年度) 财政拨款预算表"),
                                    QStringLiteral("预算单位: 市财政局\n金额单位: 元"), &error))
        << error.toStdString();
    const QJsonObject sheet = readBack(path);
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    // A reference missing from the JSON gives an empty object, and value() then gives a null
    // variant, so an absent cell and an empty formatted one both count as null.
    auto cell = [&](const char *ref) { return cells[QLatin1String(ref)].toObject(); };
    auto value = [&](const char *ref) { return cell(ref)[QStringLiteral("value")].toVariant(); };

    EXPECT_EQ(sheet[QStringLiteral("title")].toString(), QStringLiteral("(2024 年度) 财政拨款预算表"));
    // Title and subtitle above, then two title levels: 支出 over its two columns, the
    // one-level titles down both rows.
    EXPECT_EQ(value("A1").toString(), QStringLiteral("(2024 年度) 财政拨款预算表"));
    EXPECT_TRUE(cell("A1")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(value("A2").toString(), QStringLiteral("预算单位: 市财政局\n金额单位: 元"));
    const QStringList merged = sheet[QStringLiteral("merged")].toVariant().toStringList();
    // The script sorts the ranges as strings, so this order does not depend on how the workbook
    // stores them. A one-level title spans rows 3 and 4, while 支出 spans C and D in row 3 only.
    EXPECT_EQ(merged, (QStringList{"A1:F1", "A2:F2", "A3:A4", "B3:B4", "C3:D3", "E3:E4", "F3:F4"}));
    EXPECT_EQ(value("A3").toString(), QStringLiteral("科目编码"));
    EXPECT_EQ(value("C3").toString(), QStringLiteral("支出"));
    EXPECT_EQ(value("C4").toString(), QStringLiteral("基本支出"));
    EXPECT_EQ(value("D4").toString(), QStringLiteral("项目支出"));
    // Frozen below the titles and right of the two frozen columns.
    EXPECT_EQ(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("C5"));

    // Amounts are numbers in the grid's format (the column's own picture where it has one); a
    // zero the grid hides is a zero with an empty zero section.
    const QString amountFormat = QStringLiteral("#,##0.00##");
    EXPECT_DOUBLE_EQ(value("C6").toDouble(), 12345.6789);
    EXPECT_EQ(cell("C6")[QStringLiteral("format")].toString(), amountFormat);
    // The value check alone would also accept the text "12345.6789", because a QVariant converts
    // it; the Python type shows that the cell holds a number.
    EXPECT_EQ(cell("C6")[QStringLiteral("type")].toString(), QStringLiteral("float"));
    EXPECT_DOUBLE_EQ(value("D6").toDouble(), -0.5);
    EXPECT_EQ(cell("D6")[QStringLiteral("format")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(value("D5").toDouble(), 0.0);
    // The sections are positive, negative and zero. The empty third one keeps the 0 in the cell
    // but displays nothing. A missing cell would also read as 0 above, so this line is what proves
    // that D5 exists.
    EXPECT_EQ(cell("D5")[QStringLiteral("format")].toString(), QStringLiteral("#,##0.00;-#,##0.00;"));
    EXPECT_TRUE(value("C7").isNull()); // a null amount stays empty
    EXPECT_DOUBLE_EQ(value("D7").toDouble(), 1500);
    // Row 5 is the record with Id ".", which the draw hook makes bold; row 6 shows that the style
    // does not carry over to the next record.
    EXPECT_TRUE(cell("C5")[QStringLiteral("bold")].toBool());
    EXPECT_FALSE(cell("C6")[QStringLiteral("bold")].toBool());
    // A flag reads as a check mark or nothing (a boolean cell showed TRUE and FALSE).
    EXPECT_EQ(value("E6").toString(), QStringLiteral("✓"));
    EXPECT_TRUE(value("E7").isNull());
    // Texts intact: Chinese, quotes, commas and line breaks.
    EXPECT_EQ(value("B6").toString(), QStringLiteral("一般公共服务"));
    EXPECT_EQ(value("F6").toString(), QStringLiteral("维修经费12.5万,\n培训费3万"));
    EXPECT_EQ(value("F7").toString(), QStringLiteral("“引号”与 a,b"));
    // F6 wraps only because its text has a line break, as the Note column itself has no word wrap
    // set in this test.
    EXPECT_TRUE(cell("F6")[QStringLiteral("wrap")].toBool()); // a line break wraps
    EXPECT_FALSE(cell("F7")[QStringLiteral("wrap")].toBool());

    // The footer row last, bold, its sums numbers.
    EXPECT_EQ(value("B8").toString(), QStringLiteral("合计"));
    // The sum covers every record, the 合计 row included: 13845.6789 + 12345.6789 = 26191.3578, with
    // the null in C7 adding nothing. The reader returns a formula as its text, so a number here
    // means that the value itself is stored.
    EXPECT_DOUBLE_EQ(value("C8").toDouble(), 26191.3578);
    EXPECT_DOUBLE_EQ(value("D8").toDouble(), 1499.5);
    // The footer keeps the general amount format even though column D's data cells use the
    // column's own picture.
    EXPECT_EQ(cell("D8")[QStringLiteral("format")].toString(), amountFormat);
    EXPECT_TRUE(cell("D8")[QStringLiteral("bold")].toBool());
    EXPECT_FALSE(cells.contains(QStringLiteral("A9")));

    // Widths follow the grid's.
    const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
    // Only the order is compared, because sheet widths are not in pixels: 60 < 100 < 150 < 200
    // gives A < C < B < F.
    EXPECT_LT(widths[QStringLiteral("A")].toDouble(), widths[QStringLiteral("C")].toDouble());
    EXPECT_LT(widths[QStringLiteral("C")].toDouble(), widths[QStringLiteral("B")].toDouble());
    EXPECT_LT(widths[QStringLiteral("B")].toDouble(), widths[QStringLiteral("F")].toDouble());
}

TEST_F(GridXlsxTest, WithoutTitleOrFrozenColumnsTheTableStartsAtTheTop)
{
    grid.setFrozenColumns(0);
    grid.setFooterRowCount(0);
    // Titles without a bar bring the header down to one row, so nothing is merged and the first
    // record is in row 2.
    grid.column(2)->setTitle(QStringLiteral("基本支出"));
    grid.column(3)->setTitle(QStringLiteral("项目支出"));
    grid.column(4)->setTitle(QStringLiteral("是否专项资金项目")); // wider than its 40 pixels
    add(QStringLiteral("201."), QStringLiteral("一般公共服务"), "0", "0", false, QStringLiteral("一段很长的说明"));
    grid.column(5)->setWordWrap(true); // a wrapped column wraps in the sheet too
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    QString error;
    ASSERT_TRUE(GridXlsx::writeFile(grid, path, QString(), QString(), &error)) << error.toStdString();
    const QJsonObject sheet = readBack(path);
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    EXPECT_TRUE(sheet[QStringLiteral("merged")].toArray().isEmpty());
    // Only the heading row is frozen: with no frozen columns the scrolling part starts at column
    // A.
    EXPECT_EQ(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
    EXPECT_EQ(cells[QStringLiteral("A1")].toObject()[QStringLiteral("value")].toString(), QStringLiteral("科目编码"));
    // The narrow column's title wraps onto a taller row, as in the grid's header.
    EXPECT_GT(sheet[QStringLiteral("heights")].toObject()[QStringLiteral("1")].toDouble(), 15);
    // Without a draw hook a zero shows as the grid shows it: 0.00.
    EXPECT_EQ(cells[QStringLiteral("C2")].toObject()[QStringLiteral("format")].toString(), QStringLiteral("#,##0.00##"));
    // The default of -1 makes a missing or non-numeric value fail instead of passing as zero.
    EXPECT_EQ(cells[QStringLiteral("C2")].toObject()[QStringLiteral("value")].toDouble(-1), 0.0);
    // This note has no line break, so the wrap can only come from the column's setting.
    EXPECT_TRUE(cells[QStringLiteral("F2")].toObject()[QStringLiteral("wrap")].toBool());
}

TEST_F(GridXlsxTest, AStoppedOrFailedExportLeavesTheOldFile)
{
    ds.disableControls();
    for (int i = 0; i < 3000; ++i)
        add(QString::number(i), QStringLiteral("名称"), "1", "2", false, QString());
    ds.enableControls();
    const QString path = dir.filePath(QStringLiteral("表.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    QString error;
    // Returning false at the first report of 2000 rows or more stops the export with 1000 rows or
    // fewer to go, after much of the work is done.
    EXPECT_FALSE(GridXlsx::writeFile(grid, path, QStringLiteral("表"), QString(), &error,
                                     [](int written, int) { return written < 2000; }));
    EXPECT_EQ(error, QStringLiteral("已取消。"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    // Hidden files are listed as well, so a temporary file with a dot name left in the folder
    // would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("表.xlsx")});

    EXPECT_FALSE(GridXlsx::writeFile(grid, dir.filePath(QStringLiteral("无此目录/表.xlsx")), QString(), QString(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("表.xlsx"))) << error.toStdString();

    // The same path that survived the cancelled run is now overwritten; without a callback the
    // export runs to the end.
    ASSERT_TRUE(GridXlsx::writeFile(grid, path, QStringLiteral("表"), QString(), &error)) << error.toStdString();
    const QJsonObject cells = readBack(path)[QStringLiteral("cells")].toObject();
    // The empty subtitle takes no row: the title is row 1, the headings rows 2 and 3, so record i
    // is in row i + 4 and the last, 2999, in row 3003. The footer follows in row 3004 with 3000
    // times 1.
    EXPECT_EQ(cells[QStringLiteral("A3003")].toObject()[QStringLiteral("value")].toString(), QStringLiteral("2999"));
    EXPECT_EQ(cells[QStringLiteral("C3004")].toObject()[QStringLiteral("value")].toDouble(), 3000.0);
}

} // namespace
