#include "DataGridHeader.h"

#include "DataGrid.h"
#include "DataGridColumn.h"

#include <QPainter>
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
        // Wrapping only where a second line fits: a wrapped line cut in half is unreadable.
        const QRect textRect = cell.rect.adjusted(3, 1, -3, -1);
        const int wrap = textRect.height() >= 2 * fontMetrics().height() ? Qt::TextWordWrap : Qt::TextSingleLine;
        painter.drawText(textRect, Qt::AlignCenter | wrap, cell.title.text);
    }
}
