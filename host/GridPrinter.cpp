#include "GridPrinter.h"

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
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// Widths of a portrait A4 page's printable area in screen pixels (96 per inch), the unit
// grid column widths are given in: 210 mm less 2 x 12 mm margins.
constexpr double kPortraitWidthPx = (210.0 - 24.0) / 25.4 * 96.0;

} // namespace

GridPrinter::GridPrinter(const DataGrid *grid, const QString &title, const QString &subtitle)
    : m_title(title)
    , m_subtitle(subtitle)
    , m_fontFamily(grid->font().family())
{
    const QList<DataGridColumn *> columns = grid->visibleColumns();
    for (const DataGridColumn *column : columns)
        m_columns.append({std::max(column->width(), 8), grid->cellAlignment(column)});
    m_titleCells = grid->titleCells();
    m_levels = std::max(grid->titleLevelCount(), 1);
    const int rows = grid->rowCount();
    m_rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QStringList texts;
        texts.reserve(columns.size());
        for (const DataGridColumn *column : columns)
            texts.append(column->checkBoxes() ? (grid->cellChecked(row, column) ? QStringLiteral("√") : QString())
                                              : grid->cellText(row, column));
        m_rows.append(texts);
    }
    if (grid->hasFooter())
        for (const DataGridColumn *column : columns)
            m_footer.append(grid->footerText(column));
}

bool GridPrinter::landscape() const
{
    int total = 0;
    for (const Column &column : m_columns)
        total += column.width;
    return total > kPortraitWidthPx;
}

void GridPrinter::setUpPrinter(QPrinter *printer) const
{
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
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
    QFont headFont = cellFont;
    headFont.setBold(true);
    QFont pageFont(m_fontFamily);
    pageFont.setPointSizeF(8);

    const auto lineHeight = [&](const QFont &font) { return QFontMetricsF(font, printer).height(); };
    const double titleH = m_title.isEmpty() ? 0 : lineHeight(titleFont) * 1.4;
    const double subtitleH = m_subtitle.isEmpty() ? 0 : lineHeight(subtitleFont) * 1.5;
    const double levelH = lineHeight(headFont) * 1.5;
    const double headerH = levelH * m_levels;
    const double rowH = lineHeight(cellFont) * 1.45;
    const double pageNumberH = lineHeight(pageFont) * 2;
    const double padding = dpi / 48; // half a millimetre

    QList<double> x{0};
    for (const Column &column : m_columns)
        x.append(x.last() + column.width * scale);

    const double bodyTop = titleH + subtitleH + headerH;
    const int rowsPerPage = std::max(1, int((page.height() - bodyTop - pageNumberH) / rowH));
    const int lines = int(m_rows.size()) + (m_footer.isEmpty() ? 0 : 1);
    const int pages = std::max(1, (lines + rowsPerPage - 1) / rowsPerPage);
    const QPen gridPen(Qt::black, std::max(1.0, dpi / 200));

    for (int pageIndex = 0; pageIndex < pages; ++pageIndex) {
        if (pageIndex > 0)
            printer->newPage();
        painter.setPen(Qt::black);
        if (titleH > 0) {
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, 0, page.width(), titleH), Qt::AlignCenter, m_title);
        }
        if (subtitleH > 0) {
            painter.setFont(subtitleFont);
            painter.drawText(QRectF(0, titleH, page.width(), subtitleH), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
        }

        // The column titles, merged as on screen.
        painter.setFont(headFont);
        painter.setPen(gridPen);
        const double headTop = titleH + subtitleH;
        for (const TitleCell &cell : m_titleCells) {
            if (cell.firstColumn < 0 || cell.lastColumn >= int(m_columns.size()))
                continue;
            const QRectF rect(x[cell.firstColumn], headTop + cell.level * levelH, x[cell.lastColumn + 1] - x[cell.firstColumn],
                              cell.levelSpan * levelH);
            painter.fillRect(rect, QColor(0xEE, 0xEE, 0xEE));
            painter.drawRect(rect);
            painter.drawText(rect.adjusted(padding, 0, -padding, 0), Qt::AlignCenter | Qt::TextWordWrap, cell.text);
        }

        painter.setFont(cellFont);
        const int first = pageIndex * rowsPerPage;
        const int last = std::min(lines, first + rowsPerPage);
        const QFontMetricsF metrics(cellFont, printer);
        for (int line = first; line < last; ++line) {
            const bool isFooter = line >= int(m_rows.size());
            const QStringList &texts = isFooter ? m_footer : m_rows[line];
            const double top = bodyTop + (line - first) * rowH;
            if (isFooter) {
                painter.fillRect(QRectF(0, top, x.last(), rowH), QColor(0xF4, 0xF4, 0xF4));
                painter.setFont(headFont);
            }
            for (int c = 0; c < int(m_columns.size()); ++c) {
                const QRectF rect(x[c], top, x[c + 1] - x[c], rowH);
                painter.drawRect(rect);
                const QRectF textRect = rect.adjusted(padding * 2, 0, -padding * 2, 0);
                const QString text = c < texts.size() ? texts[c] : QString();
                const Qt::Alignment horizontal = m_columns[c].alignment & Qt::AlignHorizontal_Mask;
                painter.drawText(textRect, int(horizontal | Qt::AlignVCenter),
                                 metrics.elidedText(text, Qt::ElideRight, textRect.width()));
            }
        }

        painter.setFont(pageFont);
        painter.drawText(QRectF(0, page.height() - pageNumberH, page.width(), pageNumberH), Qt::AlignCenter,
                         QStringLiteral("第 %1 页  共 %2 页").arg(pageIndex + 1).arg(pages));
    }
    painter.end();
    m_pageCount = pages;
}

bool GridPrinter::printToPdf(const QString &fileName)
{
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
    if (RunModal(&dialog) == QDialog::Accepted)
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
            if (!file.isEmpty() && !printToPdf(file))
                MessageBox(&dialog, QStringLiteral("无法写入文件 %1").arg(file), QStringLiteral("保存为 PDF"),
                           QMessageBox::Ok, QMessageBox::Warning);
        });
    }
    dialog.resize(900, 700);
    RunModal(&dialog);
}
