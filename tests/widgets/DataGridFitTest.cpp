#include "GridFixture.h"

#include <QFontMetrics>
#include <QTableView>

namespace {

/// Whether the text of a cell shows whole in \a font where the grid paints it (the cell, which
/// leaves out the grid line, less the drawing's margins).
bool showsWhole(const DataGrid &grid, int row, const DataGridColumn *column, const QFont &font)
{
    const QRect cell = grid.cellRect(row, grid.indexOf(column));
    const QString text = grid.cellText(row, column);
    return !cell.isEmpty() && QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width() - 4) == text;
}

} // namespace

TEST_F(GridFixture, AColumnFitsTheRowsItIsGivenInTheFontTheyAreDrawnIn)
{
    addRow(1, QStringLiteral("a"), QStringLiteral("5"));
    addRow(2, QStringLiteral("b"), QStringLiteral("123456789.12"));
    addRow(3, QStringLiteral("c"), QStringLiteral("98765432109876.54"));
    // The draw hook makes the second row bold, as a total row is.
    grid->onDrawColumnCell = [](const QRect &, int row, DataGridColumn &, CellStyle &style) {
        if (row == 1)
            style.setBold(true);
    };
    QFont bold = amountColumn->font();
    bold.setBold(true);
    amountColumn->setWidth(40);
    ASSERT_FALSE(showsWhole(*grid, 1, amountColumn, bold));

    const int width = grid->fitColumnWidth(amountColumn, {0, 1});
    EXPECT_EQ(width, amountColumn->width());
    EXPECT_EQ(grid->view()->columnWidth(grid->indexOf(amountColumn)), width);
    EXPECT_TRUE(showsWhole(*grid, 0, amountColumn, amountColumn->font()));
    EXPECT_TRUE(showsWhole(*grid, 1, amountColumn, bold));
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(QStringLiteral("123,456,789.12")) + 5);
    // Only the rows named are measured: the longer third row was not looked at.
    EXPECT_FALSE(showsWhole(*grid, 2, amountColumn, amountColumn->font()));

    // A wider column stays as it is.
    amountColumn->setWidth(500);
    EXPECT_EQ(grid->fitColumnWidth(amountColumn, {0, 1, 2}), 500);
    // Check boxes have no text to fit.
    EXPECT_EQ(grid->fitColumnWidth(flagColumn, {0, 1, 2}), flagColumn->width());
}

TEST_F(GridFixture, AColumnFitsItsFooterSum)
{
    grid->setFooterRowCount(1);
    amountColumn->setFooterValueType(DataGridColumn::FooterValueType::Sum);
    QFont footerFont = grid->font();
    footerFont.setPixelSize(15);
    grid->setFooterFont(footerFont);
    for (int i = 0; i < 5; ++i)
        addRow(i, QStringLiteral("x"), QStringLiteral("900000000.99"));
    amountColumn->setWidth(30);
    const int width = grid->fitColumnWidth(amountColumn, {});
    EXPECT_EQ(grid->footerText(amountColumn), QStringLiteral("4,500,000,004.95"));
    // The footer draws its text three pixels in from each side.
    EXPECT_GE(width - 6, QFontMetrics(footerFont).horizontalAdvance(grid->footerText(amountColumn)));
}

TEST_F(GridFixture, VisibleRowsAreTheRowsInSight)
{
    EXPECT_TRUE(grid->visibleRows().isEmpty());
    for (int i = 0; i < 200; ++i)
        addRow(i, QStringLiteral("r"), QStringLiteral("1"));
    ds->first();
    const QList<int> rows = grid->visibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), 0);
    EXPECT_LT(rows.last(), 199);
    EXPECT_GE((rows.size()) * grid->rowHeight(), grid->view()->viewport()->height());
    ds->last();
    EXPECT_EQ(grid->visibleRows().last(), 199);
    EXPECT_GT(grid->visibleRows().first(), 0);
}

TEST_F(GridFixture, ARowGrowsToShowTheWholeTextOfAWrappedColumn)
{
    const QString note = QStringLiteral("办公电脑及打印机购置12万,执法记录仪购置30万,公务车辆更新5万,网络安全等级保护测评13万");
    addRow(1, QStringLiteral("短"), QStringLiteral("5"));
    addRow(2, note.left(20), QStringLiteral("6"));
    addRow(3, QStringLiteral("两行\n第二行"), QStringLiteral("7"));
    grid->setFrozenColumns(1);
    nameColumn->setWidth(120);
    const int plain = grid->rowHeight();
    // Without wrapping every row is one line high and the long text is cut.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid->rowHeightOf(row), plain) << row;

    nameColumn->setWordWrap(true);
    const int lines = QFontMetrics(nameColumn->font()).lineSpacing();
    EXPECT_EQ(grid->rowHeightOf(0), plain);
    EXPECT_GE(grid->rowHeightOf(1), plain + lines);
    EXPECT_GE(grid->rowHeightOf(2), plain + lines); // a line break of the text
    // The frozen part keeps its rows level with the others.
    EXPECT_EQ(grid->frozenView()->rowHeight(1), grid->rowHeightOf(1));
    EXPECT_EQ(grid->cellRect(2, grid->indexOf(idColumn)).top(), grid->cellRect(2, grid->indexOf(nameColumn)).top());
    // A row taller than the view can be scrolled through: both parts scroll by pixels.
    EXPECT_EQ(grid->view()->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_EQ(grid->frozenView()->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);

    // A longer text, typed or read, grows its row; a wider column needs fewer lines.
    ds->locate(QStringLiteral("Id"), 1);
    ds->edit();
    ds->fieldByName(QStringLiteral("Name")).setString(note.left(20));
    ds->post();
    EXPECT_EQ(grid->rowHeightOf(0), grid->rowHeightOf(1));
    const int tall = grid->rowHeightOf(1);
    nameColumn->setWidth(600);
    EXPECT_LT(grid->rowHeightOf(1), tall);
    EXPECT_EQ(grid->rowHeightOf(1), plain);
    // Switched off, every row is one line again.
    nameColumn->setWidth(120);
    nameColumn->setWordWrap(false);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid->rowHeightOf(row), plain) << row;
    EXPECT_EQ(grid->view()->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
}

TEST_F(GridFixture, WrappedRowsTakeTheHeightOfEachCellMeasuredInItsOwnFontAndWidth)
{
    // Texts that repeat in rows drawn in other fonts and in columns of other widths, so that
    // a height measured once must not be taken for another font or width.
    const QStringList texts = {
        QString(),
        QStringLiteral("短"),
        QStringLiteral("办公电脑及打印机购置12万,执法记录仪"),
        QStringLiteral("两行\n第二行"),
        QStringLiteral("x\n"),
        QStringLiteral("one two three four"),
        QStringLiteral("abcdefghijklmnopqrst"),
        QStringLiteral("\n\n\n"),
        QStringLiteral("办公电脑及打印机购置12万,执法记录仪"),
        QStringLiteral("one two three four"),
    };
    for (int i = 0; i < 3 * int(texts.size()); ++i)
        addRow(i, texts[i % texts.size()], QStringLiteral("1"));
    DataGridColumn *narrow = grid->addColumn(QStringLiteral("Name"), QStringLiteral("摘要"), 45);
    QFont large = narrow->font();
    large.setPixelSize(17);
    narrow->setFont(large);
    // The draw hook makes every third row bold in the narrow column, as a total row is.
    grid->onDrawColumnCell = [narrow](const QRect &, int row, DataGridColumn &column, CellStyle &style) {
        if (&column == narrow && row % 3 == 0)
            style.setBold(true);
    };
    nameColumn->setWidth(90);
    nameColumn->setWordWrap(true);
    narrow->setWordWrap(true);

    const auto expectMeasured = [&](const char *step) {
        bool grown = false;
        for (int row = 0; row < grid->rowCount(); ++row) {
            EXPECT_EQ(grid->rowHeightOf(row), measuredRowHeight(*grid, row)) << step << ", row " << row;
            EXPECT_EQ(grid->frozenView()->rowHeight(row), grid->rowHeightOf(row)) << step << ", row " << row;
            grown = grown || grid->rowHeightOf(row) > grid->rowHeight();
        }
        EXPECT_TRUE(grown) << step;
    };
    expectMeasured("both wrapped");
    narrow->setWidth(70);
    expectMeasured("a wider column");
    nameColumn->setWordWrap(false);
    expectMeasured("one wrapped");
    for (int i = 0; i < int(texts.size()); ++i)
        addRow(100 + i, texts[(i + 1) % texts.size()], QStringLiteral("2"));
    expectMeasured("rows added");
}
