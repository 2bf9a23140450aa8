// Printing a grid: titles on every page, all rows, footers, page numbers, orientation, the
// draw hook's styles, and texts that fit their columns on paper.

#include "host/GridPrinter.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Returns the text of one page, counted from 1: -f and -l get the same number, and the final dash
// sends the text to standard output. Needs pdftotext on the path; if it cannot run, the result is
// empty.
QString pdfText(const QString &file, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                   QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the page count from the file itself with pdfinfo, independently of what the printer
// reports. Returns -1 if no count is found, so a missing file or tool cannot pass for a real
// number of pages.
int pdfPages(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished(30000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Holds a grid with five columns, three title levels, a footer and 200 rows. Tests use it as it is
// or refill and reshape it first, then print to a PDF in the temporary folder and read that back
// with the two functions above. No host or main window is involved.
class GridPrinterTest : public ::testing::Test
{
protected:
    GridPrinterTest()
    {
        data.addFieldDef(QStringLiteral("Code"), FieldType::String, 16);
        data.addFieldDef(QStringLiteral("Name"), FieldType::String, 64);
        data.addFieldDef(QStringLiteral("Staff"), FieldType::Currency);
        data.addFieldDef(QStringLiteral("Office"), FieldType::Currency);
        data.addFieldDef(QStringLiteral("Project"), FieldType::Currency);
        data.createDataSet();
        // Codes are padded to four digits, so row 7 gets 0007. The staff amount is 1000 times the
        // row number, which gives row 200 the 200,000.00 looked for on the last page.
        for (int i = 1; i <= 200; ++i)
            addRow(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("组织机构%1号").arg(i), 1000 * i, 10, 1);
        grid.setDataSet(&data);
        // The five widths 50, 160, 110, 110 and 110 add up to 540, the total from which a later
        // test works out the name column's original share.
        grid.addColumn(QStringLiteral("Code"), QStringLiteral("单位|编码"), 50);
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("单位|名称"), 160);
        // Three levels in this title and the next make the header three rows high. 支出金额|项目支出 has
        // just two, so the header mixes depths under one common top title.
        grid.addColumn(QStringLiteral("Staff"), QStringLiteral("支出金额|基本支出|人员经费"), 110);
        grid.addColumn(QStringLiteral("Office"), QStringLiteral("支出金额|基本支出|公用经费"), 110);
        DataGridColumn *project = grid.addColumn(QStringLiteral("Project"), QStringLiteral("支出金额|项目支出"), 110);
        grid.setFooterRowCount(1);
        grid.column(1)->setFooterValueType(DataGridColumn::FooterValueType::StaticText);
        grid.column(1)->setFooterText(QStringLiteral("合计"));
        // The footer adds up this column: 200 rows of 1 in the untouched fixture. Tests that
        // refill the data get the sum of their own rows.
        project->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    }

    // Amounts are whole units, so 5000 appears as 5,000.00 in the grid and on paper.
    void addRow(const QString &code, const QString &name, qint64 staff, qint64 office, qint64 project)
    {
        data.append();
        data.fieldByName(QStringLiteral("Code")).setString(code);
        data.fieldByName(QStringLiteral("Name")).setString(name);
        data.fieldByName(QStringLiteral("Staff")).setCurrency(Currency::fromInteger(staff));
        data.fieldByName(QStringLiteral("Office")).setCurrency(Currency::fromInteger(office));
        data.fieldByName(QStringLiteral("Project")).setCurrency(Currency::fromInteger(project));
        data.post();
    }

    // Declared before the grid, so it is destroyed after it and the grid never outlives the
    // dataset it shows.
    MemDataSet data;
    DataGrid grid;
    QTemporaryDir dir;
};

TEST_F(GridPrinterTest, ThreeTitleLevelsAndTwoHundredRowsPrintOnSeveralPagesWithTitlesOnEach)
{
    ASSERT_EQ(grid.titleLevelCount(), 3);
    const QString file = dir.filePath(QStringLiteral("grid.pdf"));
    GridPrinter printer(&grid, QStringLiteral("财政拨款预算按科目汇总表"), QStringLiteral("2025年度  单位：元"));
    ASSERT_TRUE(printer.printToPdf(file));
    EXPECT_FALSE(printer.landscape());
    const int pages = pdfPages(file);
    ASSERT_GE(pages, 3);
    // The printer's own count must agree with the one read from the file, as the page numbers
    // printed on each page include the total.
    EXPECT_EQ(pages, printer.pageCount());

    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(file, page);
        // The titles are looked for on each page in turn, so a header printed on the first page
        // alone fails from page 2 on.
        for (const QString &title : {QStringLiteral("财政拨款预算按科目汇总表"), QStringLiteral("单位"), QStringLiteral("编码"),
                                     QStringLiteral("支出金额"), QStringLiteral("基本支出"), QStringLiteral("人员经费"),
                                     QStringLiteral("公用经费"), QStringLiteral("项目支出")})
            EXPECT_TRUE(text.contains(title)) << "page " << page << " lacks " << title.toStdString();
        // White space is allowed between the parts because text extraction may insert gaps. On
        // page 2 of 5 the pattern matches 第 2 页 共 5 页.
        const QRegularExpression number(QStringLiteral("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(page).arg(pages));
        EXPECT_TRUE(text.contains(number)) << "page " << page << ": " << text.right(80).toStdString();
        all += text;
    }
    // Every row is printed once, in order; the footer comes last.
    int last = -1;
    for (int i = 1; i <= 200; ++i) {
        const QString name = QStringLiteral("组织机构%1号").arg(i);
        // The closing 号 keeps the names distinct: 组织机构1号 is not contained in 组织机构10号. Position and
        // count therefore belong to this row alone.
        const int at = int(all.indexOf(name));
        ASSERT_GE(at, 0) << "row " << i;
        EXPECT_GT(at, last) << "row " << i;
        EXPECT_EQ(all.count(name), 1) << "row " << i;
        last = at;
    }
    const QString lastPage = pdfText(file, pages);
    EXPECT_TRUE(lastPage.contains(QStringLiteral("合计")));
    // The expected sum is taken from the grid, so the check asks for the same text on paper as on
    // screen, whatever its format.
    EXPECT_TRUE(lastPage.contains(grid.footerText(grid.column(4))));
    EXPECT_TRUE(lastPage.contains(QStringLiteral("200,000.00"))); // row 200's amount as shown on screen
}

TEST_F(GridPrinterTest, WideGridsPrintInLandscapeScaledToThePage)
{
    // Eight columns of 90 raise the total width from 540 to 1260. They all show the same field,
    // and the titles 列0 to 列7 tell them apart in the printed text.
    for (int i = 0; i < 8; ++i)
        grid.addColumn(QStringLiteral("Office"), QStringLiteral("其他|列%1").arg(i), 90);
    const QString file = dir.filePath(QStringLiteral("wide.pdf"));
    GridPrinter printer(&grid, QStringLiteral("宽表"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    EXPECT_TRUE(printer.landscape());
    // Every column made it onto the page (none cut off at the right edge).
    const QString first = pdfText(file, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(first.contains(QStringLiteral("列%1").arg(i))) << i;
}

TEST_F(GridPrinterTest, AnEmptyGridPrintsOnePageWithItsTitles)
{
    // Removes the rows but keeps the fields and columns, so the header still has its titles to
    // print.
    data.emptyDataSet();
    const QString file = dir.filePath(QStringLiteral("empty.pdf"));
    GridPrinter printer(&grid, QStringLiteral("空表"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    EXPECT_EQ(pdfPages(file), 1);
    EXPECT_TRUE(pdfText(file, 1).contains(QStringLiteral("人员经费")));
}

// As the budget sheets draw: zeros invisible, negatives in the error colours, the total row
// bold; a hook that fails leaves its cell as the grid draws it without one.
TEST_F(GridPrinterTest, CellsPrintAsTheDrawHookPaintsThem)
{
    data.emptyDataSet();
    addRow(QStringLiteral("合计"), QStringLiteral("合计"), 5000, 0, 7);
    addRow(QStringLiteral("0001"), QStringLiteral("市财政局"), 6000, 0, 7);
    addRow(QStringLiteral("0002"), QStringLiteral("市教育局"), -1000, 0, 0);
    addRow(QStringLiteral("0003"), QStringLiteral("出错的行"), 0, 0, 0);
    const QColor red(0xC0, 0, 0);
    const QColor pink(0xFF, 0xE4, 0xE1);
    grid.onDrawColumnCell = [&](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        // Stands for a hook that fails on the last row. The exception must not escape from the
        // printer, and the cells of that row must keep their ordinary look.
        if (row == 3)
            throw std::runtime_error("hook failed");
        const QVariant v = grid.fieldValue(row, column.fieldName());
        if (v.userType() == qMetaTypeId<Currency>()) {
            // Writing in the background colour is how a sheet hides a zero on screen. The printer
            // must turn such a cell into an empty text, as the checks on rows() show.
            if (v.value<Currency>().isZero())
                style.fontColor = style.background;
            else if (v.value<Currency>() < Currency()) {
                style.fontColor = red;
                style.background = pink;
            }
        }
        if (row == 0)
            style.setBold(true);
    };
    // Created after the hook is set, because rows() already holds the finished texts and styles
    // before anything is printed.
    GridPrinter printer(&grid, QStringLiteral("单位预算表"), QString());
    const QList<QList<GridPrinter::Cell>> &rows = printer.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][2].text, QStringLiteral("5,000.00"));
    EXPECT_TRUE(rows[0][2].bold);
    EXPECT_FALSE(rows[1][2].bold);
    EXPECT_EQ(rows[0][3].text, QString()); // a zero the grid hides
    EXPECT_EQ(rows[2][4].text, QString());
    EXPECT_EQ(rows[2][2].text, QStringLiteral("-1,000.00"));
    EXPECT_EQ(rows[2][2].fore, red);
    EXPECT_EQ(rows[2][2].back, pink);
    EXPECT_FALSE(rows[1][2].back.isValid()); // the ordinary background is the paper
    EXPECT_EQ(rows[1][2].fore, QColor(Qt::black));
    EXPECT_EQ(rows[3][3].text, QStringLiteral("0.00")); // the failing hook changed nothing
    ASSERT_EQ(printer.footer().size(), 5);
    EXPECT_EQ(printer.footer()[1].text, QStringLiteral("合计"));
    // The sum runs over all the rows, including the one that is drawn as a total: 7 + 7 + 0 + 0 =
    // 14.
    EXPECT_EQ(printer.footer()[4].text, QStringLiteral("14.00"));

    const QString file = dir.filePath(QStringLiteral("hook.pdf"));
    ASSERT_TRUE(printer.printToPdf(file));
    const QString text = pdfText(file, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("-1,000.00")));
    // The pattern wants white space or the edge of the text on both sides, so the 0.00 at the end
    // of 5,000.00 does not count. The three matches are the three amounts of the row whose hook
    // failed.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(?<!\\S)0\\.00(?!\\S)"))), 3) << text.toStdString(); // row 4 only
}

// An amount wider than its column on paper is printed whole: with room to spare elsewhere the
// column widens, without it the amount gets a smaller type; a long name is shortened instead.
TEST_F(GridPrinterTest, AmountsTooWideForTheirColumnPrintWhole)
{
    struct Case
    {
        const char *name;
        QString longName; // empty: the fixture's short names leave room to spare
        bool onlyNameAndAmount;
    };
    const Case cases[] = {
        {"room to spare", QString(), false},
        {"no room", QString(100, QChar(0x540D)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.emptyDataSet();
        for (int i = 1; i <= 3; ++i)
            addRow(QString::number(i), c.longName.isEmpty() ? QStringLiteral("单位%1").arg(i) : c.longName, 1, 1,
                   1234567890LL * i);
        grid.column(4)->setWidth(30);
        for (const int column : {0, 2, 3})
            grid.column(column)->setVisible(!c.onlyNameAndAmount);
        GridPrinter printer(&grid, QStringLiteral("窄列"), QString());
        const QString file = dir.filePath(QStringLiteral("narrow.pdf"));
        ASSERT_TRUE(printer.printToPdf(file));
        const QString text = pdfText(file, 1);
        for (const QString &amount : {QStringLiteral("1,234,567,890.00"), QStringLiteral("3,703,703,670.00"),
                                      QStringLiteral("7,407,407,340.00")}) // the last is the footer's sum
            EXPECT_TRUE(text.contains(amount)) << amount.toStdString() << "\n" << text.toStdString();
        // A name with no room wraps over lines, whole, rather than end in "…".
        EXPECT_FALSE(text.contains(QStringLiteral("…")));
        if (!c.longName.isEmpty())
            EXPECT_EQ(text.count(QChar(0x540D)), 3 * c.longName.size() + 1) << text.toStdString(); // and the title 名称
        EXPECT_NEAR(std::accumulate(printer.printedShares().begin(), printer.printedShares().end(), 0.0), 1.0, 1e-9);
    }
}

// Room goes to texts that need it, but a column with nothing in it keeps its title on one line.
TEST_F(GridPrinterTest, AnEmptyColumnKeepsRoomForItsTitle)
{
    data.emptyDataSet();
    addRow(QStringLiteral("1"), QString(100, QChar(0x540D)), 1, 0, 1);
    // Draws the whole column invisibly, so the printer sees no text in it and has just the title
    // to size it by.
    grid.onDrawColumnCell = [&](const QRect &, int, DataGridColumn &column, CellStyle &style) {
        if (column.fieldName() == QStringLiteral("Office"))
            style.fontColor = style.background;
    };
    GridPrinter printer(&grid, QStringLiteral("空列"), QString());
    const QString file = dir.filePath(QStringLiteral("empty-column.pdf"));
    ASSERT_TRUE(printer.printToPdf(file));
    const QList<double> &shares = printer.printedShares();
    ASSERT_EQ(shares.size(), 5);
    // The shares are fractions of the printed width and must fill it exactly, apart from
    // floating-point rounding.
    EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), 1.0, 1e-9);
    // By its grid width the name would get 160 of 540, about 0.30. A greater share shows that it
    // received room from other columns.
    EXPECT_GT(shares[1], 160.0 / 540.0); // the long name took room
    // From its grid width the empty column would start at 110 of 540, about 0.20. It may shrink,
    // but not to a sliver that would break its title.
    EXPECT_GT(shares[3], 0.04);
    EXPECT_TRUE(pdfText(file, 1).contains(QStringLiteral("公用经费"))); // on one line, not wrapped
}

// A footer that would stand alone on the last page takes the last row with it.
TEST_F(GridPrinterTest, AWrappedColumnsTextPrintsWholeAndItsRowGrows)
{
    // A note far wider than its column: cut with "…" on one line before, whole on several
    // lines now, and the rows after it still on the pages.
    const QString note = QStringLiteral("办公电脑及打印机购置十二万元执法记录仪购置三十万元公务车辆更新五万元网络安全等级保护测评十三万元");
    data.first();
    data.edit();
    data.fieldByName(QStringLiteral("Name")).setString(note);
    data.post();
    grid.column(1)->setWordWrap(true);
    const QString file = dir.filePath(QStringLiteral("wrapped.pdf"));
    GridPrinter printer(&grid, QStringLiteral("说明"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    const QList<double> &heights = printer.printedRowHeights();
    ASSERT_EQ(heights.size(), 200);
    EXPECT_GT(heights[0], 2 * heights[1]);
    EXPECT_EQ(heights[1], heights[199]);
    QString text = pdfText(file, 1);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(text.contains(note)) << text.left(300).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("…")));
    QString all;
    for (int page = 1; page <= printer.pageCount(); ++page)
        all += pdfText(file, page);
    EXPECT_TRUE(all.contains(QStringLiteral("组织机构200号")));
}

TEST_F(GridPrinterTest, ARowTallerThanAPageRunsOnOverTheNextPages)
{
    // A note of some thousand characters in a narrow column: cut at the page's foot before,
    // now continued on the pages after it, with the next row after its end.
    MemDataSet notes;
    notes.addFieldDef(QStringLiteral("Code"), FieldType::String, 16);
    notes.addFieldDef(QStringLiteral("Note"), FieldType::Memo);
    notes.createDataSet();
    QString note;
    for (int i = 1; i <= 300; ++i)
        note += QStringLiteral("第%1项说明文字,").arg(i);
    for (const auto &[code, text] : {std::pair{QStringLiteral("1"), note}, std::pair{QStringLiteral("2"), QStringLiteral("短")}}) {
        notes.append();
        notes.fieldByName(QStringLiteral("Code")).setString(code);
        notes.fieldByName(QStringLiteral("Note")).setString(text);
        notes.post();
    }
    DataGrid wrapped;
    wrapped.setDataSet(&notes);
    wrapped.addColumn(QStringLiteral("Code"), QStringLiteral("编码"), 300);
    wrapped.addColumn(QStringLiteral("Note"), QStringLiteral("说明"), 60)->setWordWrap(true);
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    GridPrinter printer(&wrapped, QStringLiteral("长说明"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    ASSERT_EQ(printer.printedRowHeights().size(), 2);
    EXPECT_GE(printer.pageCount(), 3);
    EXPECT_EQ(pdfPages(file), printer.pageCount());
    // The short row comes after the long one's end, on the last page.
    EXPECT_TRUE(pdfText(file, printer.pageCount()).contains(QStringLiteral("短")));
    EXPECT_FALSE(pdfText(file, 1).contains(QStringLiteral("短")));
}

// A footer that would stand alone on the last page takes the last row with it.
TEST_F(GridPrinterTest, TheFooterNeverStandsAloneOnAPage)
{
    const QString file = dir.filePath(QStringLiteral("full.pdf"));
    ASSERT_TRUE(GridPrinter(&grid, QStringLiteral("整页"), QString()).printToPdf(file));
    // Measures how many rows fit on a full first page. The text 组织机构 occurs once in each row and
    // in none of the titles, so counting it counts the rows.
    const int perPage = int(pdfText(file, 1).count(QStringLiteral("组织机构")));
    ASSERT_GT(perPage, 2);
    data.emptyDataSet();
    for (int i = 1; i <= perPage; ++i)
        addRow(QString::number(i), QStringLiteral("组织机构%1号").arg(i), 1, 1, 1);
    // The data now has exactly as many rows as fit on page 1, which leaves no place for the footer
    // there. With 40 rows to a page, rows 1 to 39 stay and row 40 moves to page 2 with the footer.
    GridPrinter printer(&grid, QStringLiteral("整页"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    ASSERT_EQ(printer.pageCount(), 2);
    const QString last = pdfText(file, 2);
    EXPECT_TRUE(last.contains(QStringLiteral("合计")));
    // The last row must be on page 2, and the next check makes sure that it was moved there and
    // not printed twice.
    EXPECT_TRUE(last.contains(QStringLiteral("组织机构%1号").arg(perPage)));
    EXPECT_FALSE(pdfText(file, 1).contains(QStringLiteral("组织机构%1号").arg(perPage)));
}

} // namespace
