// Column widths that follow what the cells show: measured on the rows a caller names, with
// the font each cell is drawn in, never on every row.
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataGridView.h"
#include "TextAdvances_p.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace {
// Room the drawing leaves around a text: the delegate's inner margins and the grid line, the
// footer's margins; and one pixel, because eliding measures the text a little wider than
// its advance.
constexpr int CellMargin = 2 + 2 + 1 + 1;
constexpr int FooterMargin = 3 + 3 + 1;
} // namespace

CellStyle DataGrid::cellStyle(int row, int index, const QRect &rect, const QPalette &palette) const
{
    DataGridColumn &column = *this->column(index);
    CellStyle style;
    style.font = column.font();
    style.fontColor = column.fontColor().isValid() ? column.fontColor() : palette.color(QPalette::Text);
    style.background = column.color().isValid() ? column.color() : palette.color(QPalette::Base);
    style.selected = row == currentRow() && index == selectedIndex();
    if (onDrawColumnCell) {
        const CellStyle ordinary = style;
        try {
            onDrawColumnCell(rect, row, column, style);
        } catch (...) {
            style = ordinary; // a failing draw hook leaves the cell in its ordinary drawing
        }
    }
    return style;
}

const TextAdvances &DataGrid::numberAdvances(const QFont &font)
{
    if (!m_watchingFonts && qGuiApp) {
        m_watchingFonts = true;
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { m_numberAdvances.clear(); });
    }
    // Metrics follow the screen's resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 0;
    if (dpi != m_numberAdvancesDpi) {
        m_numberAdvances.clear();
        m_numberAdvancesDpi = dpi;
    }
    for (const auto &known : m_numberAdvances)
        if (known->font() == font)
            return *known;
    return *m_numberAdvances.emplace_back(std::make_shared<const TextAdvances>(font));
}

int DataGrid::advanceOf(const QFont &font, const QString &text)
{
    auto at = std::find_if(m_fitWidths.begin(), m_fitWidths.end(), [&](const FitWidths &f) { return f.font == font; });
    if (at == m_fitWidths.end())
        at = m_fitWidths.insert(m_fitWidths.end(), FitWidths{font, {}});
    const TextAdvances &numbers = numberAdvances(font);
    if (const int number = numbers.knownAdvance(text); number >= 0)
        return number;
    auto known = at->advances.constFind(text);
    if (known == at->advances.constEnd())
        known = at->advances.insert(text, numbers.advance(text));
    return known.value();
}

int DataGrid::fitColumnWidth(DataGridColumn *column, const QList<int> &rows)
{
    if (!column || column->checkBoxes())
        return column ? column->width() : 0;
    const int index = indexOf(column);
    const QPalette palette = this->palette();
    int needed = 0;
    for (int row : rows) {
        const QString text = cellText(row, column);
        if (text.isEmpty())
            continue;
        const CellStyle style = cellStyle(row, index, QRect(), palette);
        needed = std::max(needed, advanceOf(style.font, text) + CellMargin);
    }
    if (hasFooter() && column->footerValueType() != DataGridColumn::FooterValueType::None) {
        const QString text = footerText(column);
        if (!text.isEmpty())
            needed = std::max(needed, advanceOf(m_footerFont, text) + FooterMargin);
    }
    // Outside a column update nothing says the fonts stay as they are.
    if (m_columnUpdates == 0)
        m_fitWidths.clear();
    if (needed > column->width())
        column->setWidth(needed);
    return column->width();
}

QList<int> DataGrid::visibleRows() const
{
    QList<int> rows;
    const int count = rowCount();
    if (count == 0)
        return rows;
    const int height = std::max(rowHeight(), 1);
    const int top = std::max(m_view->rowAt(0), 0);
    // A grid not laid out yet shows what its own height holds.
    const int span = m_view->viewport()->height() > height ? m_view->viewport()->height() : this->height();
    const int last = std::min(count - 1, top + span / height);
    for (int row = top; row <= last; ++row)
        rows.append(row);
    return rows;
}
