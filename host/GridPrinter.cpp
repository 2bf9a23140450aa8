#include "GridPrinter.h"

#include "platform/data/OutputFiles.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QAction>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Widths of a portrait A4 page's printable area in screen pixels (96 per inch), the unit
// grid column widths are given in: 210 mm less 2 x 12 mm margins.
constexpr double kPortraitWidthPx = (210.0 - 24.0) / 25.4 * 96.0;
// A text that is no number shrinks to this share of the type at most, then is shortened.
constexpr double kMinTextShrink = 0.75;

// Amounts, counts and the like: their digits are never cut off.
bool isNumber(const QString &text)
{
    // Takes "1,234.50", "-5", ".5" and "12%"; a code such as "A12" or a date such as "2024-01"
    // counts as text and may be shortened.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[\\d,]*\\.?\\d+\\s*%?\\s*$"));
    return number.match(text).hasMatch();
}

// What a column's contents ask for, in printer pixels with the cell's side padding included; 0
// where there is nothing to measure.
struct Need
{
    double any = 0;    // the widest text of the column
    double number = 0; // the widest number
    double title = 0;  // its own title on one line: room given away never makes it wrap
    // The width below which a column gives nothing away. The number needs no mention, as measure()
    // counts every number in "any" too.
    double floor() const { return std::max(any, title); }
};

// Gives columns whose texts are too wide the room others have to spare, the page width
// staying the same: first to numbers, then to the other texts; the smallest wants are met
// first, so one long explanation does not take the room a code column needs.
void fitWidths(QList<double> &widths, const QList<Need> &needs)
{
    // The second pass starts from the widths the first one left, so other texts share only the
    // room that numbers did not use.
    for (const bool numbers : {true, false}) {
        double slack = 0;
        QList<int> wanting;
        QList<double> want(widths.size(), 0.0);
        for (int c = 0; c < widths.size(); ++c) {
            want[c] = std::max(0.0, (numbers ? needs[c].number : needs[c].any) - widths[c]);
            if (want[c] > 0)
                wanting.append(c);
            // A column that wants room is narrower than its floor and adds nothing here, so no
            // column gives and takes in the same pass.
            slack += std::max(0.0, widths[c] - needs[c].floor());
        }
        // Also keeps the division by slack below from dividing by zero.
        if (wanting.isEmpty() || slack <= 0)
            continue;
        std::sort(wanting.begin(), wanting.end(), [&](int a, int b) { return want[a] < want[b]; });
        QList<double> given(widths.size(), 0.0);
        double left = slack;
        for (int i = 0; i < wanting.size(); ++i) {
            const int c = wanting[i];
            // Each takes at most an equal part of what is left, and what it does not need passes
            // on to the larger wants. With 30 to give and wants of 5, 20 and 40, the first gets 5,
            // and the others get 12.5 each.
            given[c] = std::min(want[c], left / double(wanting.size() - i));
            left -= given[c];
        }
        const double moved = slack - left;
        // Givers pay in proportion to their spare room: with 20 and 10 to spare and 15 moved, they
        // lose 10 and 5. The sum of the widths stays the same.
        for (int c = 0; c < widths.size(); ++c)
            widths[c] += given[c] - std::max(0.0, widths[c] - needs[c].floor()) * moved / slack;
    }
}

} // namespace

GridPrinter::GridPrinter(const DataGrid *grid, const QString &title, const QString &subtitle)
    : m_title(title)
    , m_subtitle(subtitle)
    , m_fontFamily(grid->font().family())
    , m_appendix(grid->printAppendix)
{
    const QList<DataGridColumn *> columns = grid->visibleColumns();
    for (const DataGridColumn *column : columns)
        m_columns.append({std::max(column->width(), 8), grid->cellAlignment(column), column->footerAlignment(), column->wordWrap()});
    m_titleCells = grid->titleCells();
    m_levels = std::max(grid->titleLevelCount(), 1);
    // The grid's ordinary background is the paper's white.
    const QColor paper = grid->palette().color(QPalette::Base);
    const QColor ink = grid->palette().color(QPalette::Text);
    QList<int> indexes;
    for (const DataGridColumn *column : columns)
        indexes.append(grid->indexOf(column));
    const QPalette palette = grid->palette();
    const int rows = grid->rowCount();
    m_rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QList<Cell> cells;
        cells.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            const DataGridColumn *column = columns[c];
            const CellStyle style = grid->cellStyle(row, indexes[c], QRect(), palette);
            Cell cell;
            if (!style.isHidden())
                cell.text = column->checkBoxes() ? (grid->cellChecked(row, column) ? QStringLiteral("√") : QString())
                                                 : grid->cellText(row, column);
            cell.fore = style.fontColor == ink ? QColor(Qt::black) : style.fontColor;
            if (style.background != paper)
                cell.back = style.background;
            cell.bold = style.bold();
            cells.append(cell);
        }
        m_rows.append(cells);
    }
    if (grid->hasFooter())
        for (const DataGridColumn *column : columns)
            m_footer.append({grid->footerText(column), QColor(Qt::black), QColor(), true});
}

bool GridPrinter::landscape() const
{
    // The limit is about 703 pixels: columns adding up to 700 print in portrait, 720 in landscape.
    int total = 0;
    for (const Column &column : m_columns)
        total += column.width;
    return total > kPortraitWidthPx;
}

void GridPrinter::setUpPrinter(QPrinter *printer) const
{
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    // kPortraitWidthPx counts on these 12 mm margins; change both together.
    printer->setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer->setDocName(m_title);
}

void GridPrinter::render(QPrinter *printer)
{
    m_pageCount = 0;
    QPainter painter;
    if (!painter.begin(printer))
        return;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution()).translated(
        -printer->pageLayout().paintRectPixels(printer->resolution()).topLeft());
    const double dpi = printer->resolution();

    int totalWidth = 0;
    for (const Column &column : m_columns)
        totalWidth += column.width;
    // Every column gets its share of the page width; a very wide grid also gets smaller type.
    const double scale = totalWidth > 0 ? page.width() / totalWidth : 1.0;
    const double typeScale = std::clamp(scale * 96.0 / dpi, 0.6, 1.0);

    QFont titleFont(m_fontFamily);
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    QFont subtitleFont(m_fontFamily);
    subtitleFont.setPointSizeF(10);
    QFont cellFont(m_fontFamily);
    cellFont.setPointSizeF(9 * typeScale);
    QFont boldFont = cellFont;
    boldFont.setBold(true);
    const QFont &headFont = boldFont;
    QFont pageFont(m_fontFamily);
    pageFont.setPointSizeF(8);
    const QFontMetricsF cellMetrics(cellFont, printer);
    const QFontMetricsF boldMetrics(boldFont, printer);
    const auto metricsOf = [&](const Cell &cell) -> const QFontMetricsF & { return cell.bold ? boldMetrics : cellMetrics; };

    const auto lineHeight = [&](const QFont &font) { return QFontMetricsF(font, printer).height(); };
    const double padding = dpi / 48; // half a millimetre
    // Title and subtitle wrap within the page rather than run off it.
    const auto blockHeight = [&](const QFont &font, const QString &text, int flags) {
        return QFontMetricsF(font, printer).boundingRect(QRectF(0, 0, page.width(), 1e9), flags, text).height();
    };
    const int titleFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    const int subtitleFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    const double titleH = m_title.isEmpty() ? 0 : blockHeight(titleFont, m_title, titleFlags) + lineHeight(titleFont) * 0.4;
    const double subtitleH =
        m_subtitle.isEmpty() ? 0 : blockHeight(subtitleFont, m_subtitle, subtitleFlags) + lineHeight(subtitleFont) * 0.5;
    const double rowH = lineHeight(cellFont) * 1.45;
    const double pageNumberH = lineHeight(pageFont) * 2;

    // Column widths on paper: the grid's proportions, then room for texts that need it.
    QList<double> widths;
    QList<Need> needs(m_columns.size());
    for (const Column &column : m_columns)
        widths.append(column.width * scale);
    const auto measure = [&](const QList<Cell> &cells) {
        for (int c = 0; c < std::min(cells.size(), needs.size()); ++c) {
            if (cells[c].text.isEmpty() || m_columns[c].wrap)
                continue; // a wrapped text takes lines, not room from the other columns
            const double need = metricsOf(cells[c]).horizontalAdvance(cells[c].text) + padding * 4;
            needs[c].any = std::max(needs[c].any, need);
            if (isNumber(cells[c].text))
                needs[c].number = std::max(needs[c].number, need);
        }
    };
    for (const QList<Cell> &cells : std::as_const(m_rows))
        measure(cells);
    measure(m_footer);
    for (const TitleCell &cell : std::as_const(m_titleCells))
        if (cell.firstColumn == cell.lastColumn && cell.firstColumn >= 0 && cell.firstColumn < needs.size())
            needs[cell.firstColumn].title = std::max(needs[cell.firstColumn].title,
                                                     boldMetrics.horizontalAdvance(cell.text) + padding * 4);
    fitWidths(widths, needs);
    QList<double> x{0};
    m_printedShares.clear();
    for (const double width : std::as_const(widths)) {
        x.append(x.last() + width);
        m_printedShares.append(width / page.width());
    }
    // A text that is no number and still would have to shrink past kMinTextShrink wraps
    // instead, on paper, as a word-wrapped column does: notes are read whole, not cut off.
    QList<bool> wraps;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        bool wrap = m_columns[c].wrap;
        const double room = (x[c + 1] - x[c] - padding * 4) * 0.97;
        for (int line = 0; line < int(m_rows.size()) && !wrap; ++line) {
            const Cell &cell = m_rows[line].value(c);
            wrap = !cell.text.isEmpty() && !isNumber(cell.text)
                   && room < metricsOf(cell).horizontalAdvance(cell.text) * kMinTextShrink;
        }
        wraps.append(wrap);
    }

    // Each title level is as high as its wrapped titles need.
    QList<double> levelH(m_levels, lineHeight(headFont) * 1.5);
    const auto titleHeight = [&](const TitleCell &cell) {
        const double width = x[cell.lastColumn + 1] - x[cell.firstColumn] - padding * 2;
        return boldMetrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e9), Qt::AlignCenter | Qt::TextWordWrap, cell.text)
                   .height()
            + padding * 2;
    };
    const auto valid = [&](const TitleCell &cell) {
        return cell.firstColumn >= 0 && cell.lastColumn < int(m_columns.size()) && cell.firstColumn <= cell.lastColumn
            && cell.level >= 0 && cell.levelSpan >= 1 && cell.level + cell.levelSpan <= m_levels;
    };
    for (const TitleCell &cell : std::as_const(m_titleCells))
        if (valid(cell) && cell.levelSpan == 1)
            levelH[cell.level] = std::max(levelH[cell.level], titleHeight(cell));
    for (const TitleCell &cell : std::as_const(m_titleCells)) {
        if (!valid(cell) || cell.levelSpan == 1)
            continue;
        double spanned = 0;
        for (int level = cell.level; level < cell.level + cell.levelSpan; ++level)
            spanned += levelH[level];
        const int last = cell.level + cell.levelSpan - 1;
        levelH[last] += std::max(0.0, titleHeight(cell) - spanned);
    }
    QList<double> levelTop{0};
    for (const double h : std::as_const(levelH))
        levelTop.append(levelTop.last() + h);
    const double headerH = levelTop.last();

    const double bodyTop = titleH + subtitleH + headerH;
    const double bodyRoom = std::max(rowH, page.height() - bodyTop - pageNumberH);
    const int lines = int(m_rows.size()) + (m_footer.isEmpty() ? 0 : 1);
    // A row is one line high, or as high as its wrapped texts need.
    const int wrapFlags = Qt::TextWordWrap;
    QList<double> lineH(lines, rowH);
    for (int line = 0; line < int(m_rows.size()); ++line) {
        const QList<Cell> &cells = m_rows[line];
        for (int c = 0; c < std::min(int(cells.size()), int(m_columns.size())); ++c)
            if (wraps[c] && !cells[c].text.isEmpty()) {
                const double width = std::max(x[c + 1] - x[c] - padding * 4, 1.0);
                const double textH = metricsOf(cells[c]).boundingRect(QRectF(0, 0, width, 1e9), wrapFlags, cells[c].text).height();
                lineH[line] = std::max(lineH[line], textH + rowH - lineHeight(cellFont));
            }
    }
    m_printedRowHeights = lineH.mid(0, m_rows.size());
    // The pages: a row goes whole onto the page it starts on; a row taller than a page starts
    // a page and runs on over the next ones, so that no text is lost.
    struct Slice
    {
        int line;
        double offset; // how much of the row the pages before showed
        double height;
    };
    QList<QList<Slice>> pageSlices{{}};
    // A row taller than a page sets its wrapped texts from the top; its pages end where a line
    // of its tallest wrapped text begins.
    const double textTop = (rowH - lineHeight(cellFont)) / 2;
    // Such a text is laid out here, so that the lines drawn are the lines the pages end at.
    const auto layOut = [&](const Cell &cell, int c, Qt::Alignment alignment) {
        QString text = cell.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto layout = std::make_unique<QTextLayout>(text, cell.bold ? boldFont : cellFont, printer);
        QTextOption option(alignment & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        double y = 0;
        layout->beginLayout();
        for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
            l.setLineWidth(std::max(x[c + 1] - x[c] - padding * 4, 1.0));
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        layout->endLayout();
        return layout;
    };
    const auto lineTops = [&](int line) {
        QList<double> tops;
        double tallest = 0;
        const QList<Cell> &cells = m_rows[line];
        for (int c = 0; c < std::min(int(cells.size()), int(m_columns.size())); ++c) {
            if (!wraps[c] || cells[c].text.isEmpty())
                continue;
            const auto layout = layOut(cells[c], c, m_columns[c].alignment);
            const double height = layout->boundingRect().height();
            if (height <= tallest)
                continue;
            tallest = height;
            tops.clear();
            for (int i = 0; i < layout->lineCount(); ++i)
                tops.append(textTop + layout->lineAt(i).y());
        }
        return tops;
    };
    double used = 0;
    const auto newPage = [&] {
        pageSlices.append(QList<Slice>());
        used = 0;
    };
    for (int line = 0; line < lines; ++line) {
        if (used > 0 && used + lineH[line] > bodyRoom + 0.01)
            newPage();
        const QList<double> tops = lineH[line] > bodyRoom + 0.01 ? lineTops(line) : QList<double>();
        for (double offset = 0; offset < lineH[line] - 0.01;) {
            double height = std::min(lineH[line] - offset, bodyRoom - used);
            // A page of a row that runs on ends between two lines of its text, not through one.
            if (offset + height < lineH[line] - 0.01)
                for (auto top = tops.crbegin(); top != tops.crend(); ++top)
                    if (*top > offset + 0.01 && *top <= offset + height) {
                        height = *top - offset;
                        break;
                    }
            pageSlices.last().append({line, offset, height});
            used += height;
            offset += height;
            if (offset < lineH[line] - 0.01)
                newPage(); // the row runs on
        }
    }
    // The footer does not stand alone on the last page: the last row goes with it.
    if (!m_footer.isEmpty() && pageSlices.size() > 1 && pageSlices.last().size() == 1) {
        QList<Slice> &before = pageSlices[pageSlices.size() - 2];
        const Slice last = before.last();
        if (before.size() > 1 && last.offset == 0 && last.height + lineH[lines - 1] <= bodyRoom + 0.01) {
            pageSlices.last().prepend(last);
            before.removeLast();
        }
    }
    const int pages = int(pageSlices.size());
    const QPen gridPen(Qt::black, std::max(1.0, dpi / 200));

    // One cell's text: a smaller type where it is too wide, "…" only for a text past that;
    // a wrapped column's text on as many lines as its row holds.
    // A row that runs over pages is drawn in slices: \a slice is this page's part of it.
    const auto drawCell = [&](const QRectF &rect, const Cell &cell, Qt::Alignment alignment, int column, bool wrap,
                              const Slice &slice) {
        if (cell.back.isValid())
            painter.fillRect(rect, cell.back);
        painter.setPen(gridPen);
        painter.drawRect(rect);
        if (cell.text.isEmpty() || (!wrap && slice.offset > 0))
            return; // a one-line text shows on the row's first page
        const QRectF textRect = rect.adjusted(padding * 2, 0, -padding * 2, 0);
        if (wrap) {
            painter.save();
            painter.setClipRect(rect);
            painter.setFont(cell.bold ? boldFont : cellFont);
            painter.setPen(cell.fore.isValid() ? cell.fore : QColor(Qt::black));
            if (lineH[slice.line] > bodyRoom + 0.01)
                layOut(cell, column, alignment)->draw(&painter, QPointF(textRect.left(), rect.top() - slice.offset + textTop));
            else
                painter.drawText(textRect, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | wrapFlags), cell.text);
            painter.restore();
            return;
        }
        QFont font = cell.bold ? boldFont : cellFont;
        QString text = cell.text;
        const double advance = metricsOf(cell).horizontalAdvance(text);
        if (advance > textRect.width()) {
            const double shrink = textRect.width() / advance * 0.97;
            const bool number = isNumber(text);
            font.setPointSizeF(font.pointSizeF() * (number ? shrink : std::max(shrink, kMinTextShrink)));
            if (!number)
                text = QFontMetricsF(font, printer).elidedText(text, Qt::ElideRight, textRect.width());
        }
        painter.setFont(font);
        painter.setPen(cell.fore.isValid() ? cell.fore : QColor(Qt::black));
        painter.drawText(textRect, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine),
                         text);
    };

    const int printedPages = pages + (m_appendix ? 1 : 0);
    for (int pageIndex = 0; pageIndex < pages; ++pageIndex) {
        if (pageIndex > 0)
            printer->newPage();
        painter.setPen(Qt::black);
        if (titleH > 0) {
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, 0, page.width(), titleH), titleFlags, m_title);
        }
        if (subtitleH > 0) {
            painter.setFont(subtitleFont);
            painter.drawText(QRectF(0, titleH, page.width(), subtitleH), subtitleFlags, m_subtitle);
        }

        // The column titles, merged as on screen.
        painter.setFont(headFont);
        painter.setPen(gridPen);
        const double headTop = titleH + subtitleH;
        for (const TitleCell &cell : std::as_const(m_titleCells)) {
            if (!valid(cell))
                continue;
            const QRectF rect(x[cell.firstColumn], headTop + levelTop[cell.level], x[cell.lastColumn + 1] - x[cell.firstColumn],
                              levelTop[cell.level + cell.levelSpan] - levelTop[cell.level]);
            painter.fillRect(rect, QColor(0xEE, 0xEE, 0xEE));
            painter.drawRect(rect);
            painter.drawText(rect.adjusted(padding, 0, -padding, 0), Qt::AlignCenter | Qt::TextWordWrap, cell.text);
        }

        double top = bodyTop;
        for (const Slice &slice : std::as_const(pageSlices[pageIndex])) {
            const bool isFooter = slice.line >= int(m_rows.size());
            const QList<Cell> &cells = isFooter ? m_footer : m_rows[slice.line];
            if (isFooter)
                painter.fillRect(QRectF(0, top, x.last(), slice.height), QColor(0xF4, 0xF4, 0xF4));
            for (int c = 0; c < int(m_columns.size()); ++c) {
                const QRectF rect(x[c], top, x[c + 1] - x[c], slice.height);
                drawCell(rect, c < cells.size() ? cells[c] : Cell(),
                         isFooter ? m_columns[c].footerAlignment : m_columns[c].alignment, c, !isFooter && wraps[c],
                         slice);
            }
            top += slice.height;
        }

        painter.setFont(pageFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, page.height() - pageNumberH, page.width(), pageNumberH), Qt::AlignCenter,
                         QStringLiteral("第 %1 页  共 %2 页").arg(pageIndex + 1).arg(printedPages));
    }
    if (m_appendix) {
        printer->newPage();
        painter.save();
        m_appendix(painter, QRectF(0, 0, page.width(), page.height() - pageNumberH));
        painter.restore();
        painter.setFont(pageFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, page.height() - pageNumberH, page.width(), pageNumberH), Qt::AlignCenter,
                         QStringLiteral("第 %1 页  共 %2 页").arg(printedPages).arg(printedPages));
    }
    painter.end();
    m_pageCount = printedPages;
}

bool GridPrinter::printToPdf(const QString &fileName, QString *error)
{
    if (const QString refusal = OutputFiles::refusal(m_databaseFile, {fileName}); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    if (error)
        *error = QStringLiteral("无法写入文件 %1").arg(fileName);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    setUpPrinter(&printer);
    render(&printer);
    return m_pageCount > 0;
}

void GridPrinter::print(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(&printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印 - ") + m_title);
    if (RunModal(&dialog) != QDialog::Accepted)
        return;
    // Printing to a file is writing a file: never over the database.
    if (!printer.outputFileName().isEmpty()) {
        if (const QString refusal = OutputFiles::refusal(m_databaseFile, {printer.outputFileName()}); !refusal.isEmpty()) {
            MessageBox(parent, refusal, QStringLiteral("打印"), QMessageBox::Ok, QMessageBox::Warning);
            return;
        }
    }
    render(&printer);
}

void GridPrinter::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(&printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览 - ") + m_title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter *target) { render(target); });
    if (auto *toolBar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = toolBar->addAction(QStringLiteral("保存为 PDF"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [this, &dialog] {
            const QString file = QFileDialog::getSaveFileName(&dialog, QStringLiteral("保存为 PDF"),
                                                              m_title + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
            QString error;
            if (!file.isEmpty() && !printToPdf(file, &error))
                MessageBox(&dialog, error, QStringLiteral("保存为 PDF"), QMessageBox::Ok, QMessageBox::Warning);
        });
    }
    dialog.resize(900, 700);
    RunModal(&dialog);
}
