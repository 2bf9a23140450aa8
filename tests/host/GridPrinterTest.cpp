// Printing a grid: titles on every page, all rows, footers, page numbers, orientation.

#include "host/GridPrinter.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString pdfText(const QString &file, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                   QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished(30000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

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
        for (int i = 1; i <= 200; ++i) {
            data.append();
            data.fieldByName(QStringLiteral("Code")).setString(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
            data.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("组织机构%1号").arg(i));
            data.fieldByName(QStringLiteral("Staff")).setCurrency(Currency::fromInteger(1000 * i));
            data.fieldByName(QStringLiteral("Office")).setCurrency(Currency::fromInteger(10));
            data.fieldByName(QStringLiteral("Project")).setCurrency(Currency::fromInteger(1));
            data.post();
        }
        grid.setDataSet(&data);
        grid.addColumn(QStringLiteral("Code"), QStringLiteral("单位|编码"), 50);
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("单位|名称"), 160);
        grid.addColumn(QStringLiteral("Staff"), QStringLiteral("支出金额|基本支出|人员经费"), 110);
        grid.addColumn(QStringLiteral("Office"), QStringLiteral("支出金额|基本支出|公用经费"), 110);
        DataGridColumn *project = grid.addColumn(QStringLiteral("Project"), QStringLiteral("支出金额|项目支出"), 110);
        grid.setFooterRowCount(1);
        grid.column(1)->setFooterValueType(DataGridColumn::FooterValueType::StaticText);
        grid.column(1)->setFooterText(QStringLiteral("合计"));
        project->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    }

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
    EXPECT_EQ(pages, printer.pageCount());

    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(file, page);
        for (const QString &title : {QStringLiteral("财政拨款预算按科目汇总表"), QStringLiteral("单位"), QStringLiteral("编码"),
                                     QStringLiteral("支出金额"), QStringLiteral("基本支出"), QStringLiteral("人员经费"),
                                     QStringLiteral("公用经费"), QStringLiteral("项目支出")})
            EXPECT_TRUE(text.contains(title)) << "page " << page << " lacks " << title.toStdString();
        const QRegularExpression number(QStringLiteral("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(page).arg(pages));
        EXPECT_TRUE(text.contains(number)) << "page " << page << ": " << text.right(80).toStdString();
        all += text;
    }
    // Every row is printed once, in order; the footer comes last.
    int last = -1;
    for (int i = 1; i <= 200; ++i) {
        const QString name = QStringLiteral("组织机构%1号").arg(i);
        const int at = int(all.indexOf(name));
        ASSERT_GE(at, 0) << "row " << i;
        EXPECT_GT(at, last) << "row " << i;
        EXPECT_EQ(all.count(name), 1) << "row " << i;
        last = at;
    }
    const QString lastPage = pdfText(file, pages);
    EXPECT_TRUE(lastPage.contains(QStringLiteral("合计")));
    EXPECT_TRUE(lastPage.contains(grid.footerText(grid.column(4))));
    EXPECT_TRUE(lastPage.contains(QStringLiteral("200,000.00"))); // row 200's amount as shown on screen
}

TEST_F(GridPrinterTest, WideGridsPrintInLandscapeScaledToThePage)
{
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
    data.emptyDataSet();
    const QString file = dir.filePath(QStringLiteral("empty.pdf"));
    GridPrinter printer(&grid, QStringLiteral("空表"), QString());
    ASSERT_TRUE(printer.printToPdf(file));
    EXPECT_EQ(pdfPages(file), 1);
    EXPECT_TRUE(pdfText(file, 1).contains(QStringLiteral("人员经费")));
}

} // namespace
