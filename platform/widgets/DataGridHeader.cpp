#include "DataGridHeader.h"

#include "DataGrid.h"
#include "DataGridColumn.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <QStyleOptionHeader>

DataGridHeader::DataGridHeader(DataGrid *grid, bool frozen, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_grid(grid), m_frozen(frozen)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(4);
    setDefaultAlignment(Qt::AlignCenter);
}

int DataGridHeader::levelHeight() const
{
    return fontMetrics().height() + 6;
}

QSize DataGridHeader::sizeHint() const
{
    // The height is the title levels'; QHeaderView's own hint would measure the text of up to
    // 200 sections each time a column changes, only for the view to read its height.
    return QSize(length(), levelHeight() * m_grid->titleLevelCount());
}

QList<DataGridHeader::Cell> DataGridHeader::cells() const
{
    // The columns this header shows, in display order; the frozen ones never merge with
    // the scrolling ones, so both headers agree about every cell.
    QList<int> shown;
    QList<QStringList> titles;
    const int frozen = m_grid->frozenModelColumns();
    int boundary = -1;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        const DataGridColumn *c = m_grid->column(i);
        if (!c->visible() || isSectionHidden(i))
            continue;
        if (m_frozen && i >= frozen)
            continue;
        if (!m_frozen && boundary < 0 && i >= frozen && frozen > 0)
            boundary = int(shown.size());
        shown.append(i);
        titles.append(c->titleLevels());
    }
    const int levels = m_grid->titleLevelCount();
    // The frozen part may have fewer levels than the grid; its last ones reach down too.
    const int ownLevels = TitleLayout::levelCount(titles);
    const int lh = levelHeight();
    QList<Cell> result;
    for (const TitleCell &t : TitleLayout::layout(titles, boundary)) {
        Cell cell;
        cell.title = t;
        cell.title.firstColumn = shown.at(t.firstColumn);
        cell.title.lastColumn = shown.at(t.lastColumn);
        const int x1 = sectionViewportPosition(cell.title.firstColumn);
        const int x2 = sectionViewportPosition(cell.title.lastColumn) + sectionSize(cell.title.lastColumn);
        const int y1 = t.level * lh;
        const int y2 = t.level + t.levelSpan >= ownLevels ? std::max(height(), levels * lh) : (t.level + t.levelSpan) * lh;
        cell.rect = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
        result.append(cell);
    }
    return result;
}

void DataGridHeader::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.setFont(font());
    const QList<Cell> all = cells();
    for (const Cell &cell : all) {
        if (!cell.rect.intersects(viewport()->rect()))
            continue;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = cell.rect;
        opt.section = cell.title.firstColumn;
        opt.position = QStyleOptionHeader::Middle;
        opt.text = QString();
        painter.save();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &painter, this);
        painter.restore();
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::ButtonText));
        const QStringList lines = drawnLines(cell);
        const int lineHeight = fontMetrics().height();
        const QRect box = textRect(cell);
        int y = box.top() + (box.height() - lineHeight * int(lines.size())) / 2;
        for (const QString &line : lines) {
            painter.drawText(QRect(box.left(), y, box.width(), lineHeight), Qt::AlignCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }
}

QRect DataGridHeader::textRect(const Cell &cell)
{
    return cell.rect.adjusted(3, 1, -3, -1);
}

QStringList DataGridHeader::drawnLines(const Cell &cell) const
{
    return titleLines(font(), textRect(cell).size(), cell.title.text);
}

QStringList DataGridHeader::titleLines(const QFont &font, const QSize &size, const QString &text)
{
    const QFontMetrics metrics(font);
    const int width = std::max(size.width(), 1);
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    // Wrapping only where a second line fits: a line cut in half is unreadable. Chinese
    // titles break between any two characters, others at spaces where they can.
    const int fitting = std::max(1, size.height() / std::max(metrics.height(), 1));
    QStringList lines;
    QTextLayout layout(text);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font);
    layout.beginLayout();
    int start = 0;
    while (int(lines.size()) < fitting - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(start).trimmed();
    if (!rest.isEmpty() || lines.isEmpty())
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
    return lines;
}
