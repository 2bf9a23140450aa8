/*
 * Draws a form's table as bars beside a pie and keeps the drawing in step with the table. redraw()
 * is the centre: it takes the table chartTableOf() describes, fills m_bars and m_shares from its
 * rows, and drawBars() and drawShares() build the charts from those lists. On screen, row changes,
 * resizes and font changes reach it through scheduleRedraw() and one timer; a pane for a file
 * ignores them and is drawn by its maker. Clicks go the other way, from an index in those lists to
 * a record of the table. Amounts stay integers until position() turns them into plot coordinates.
 */
#include "ChartPanes.h"

#include "module/UserForms.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor lastYearColour(0x9e, 0xb6, 0xd2);
const QColor thisYearColour(0x2f, 0x5f, 0x9e);
const QColor increaseColour(0x3a, 0x8d, 0x4f);
const QColor decreaseColour(0xc0, 0x39, 0x2b);
const QColor sliceColours[] = {QColor(0x2f, 0x5f, 0x9e), QColor(0xe0, 0x8e, 0x2b), QColor(0x3a, 0x8d, 0x4f),
                               QColor(0x8e, 0x44, 0xad), QColor(0xc0, 0x39, 0x2b), QColor(0x16, 0xa0, 0x85),
                               QColor(0xd4, 0xac, 0x0d), QColor(0x7f, 0x8c, 0x8d)};

/// A step of 1, 2 or 5 times a power of ten (in ten-thousandths) with about five steps in \a span.
std::int64_t niceStep(std::int64_t span)
{
    // A span of 123456 wants 24691; power stops at 10000, the factors 1 and 2 are too small, and 5
    // gives 50000. The lower bound of 1 keeps the step above zero for tiny spans, as floorTo() and
    // ceilTo() divide by it.
    const std::int64_t wanted = std::max<std::int64_t>(1, span / 5);
    std::int64_t power = 1;
    while (power <= wanted / 10)
        power *= 10;
    for (std::int64_t factor : {1, 2, 5, 10})
        if (power * factor >= wanted)
            return power * factor;
    return power * 10;
}

// Integer division cuts towards zero, which is too high for a negative value: -7 with step 5 gives
// q = -1, corrected to -2, so -10. 7 gives 5, and exact multiples stay as they are.
std::int64_t floorTo(std::int64_t value, std::int64_t step)
{
    const std::int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// The mirror of floorTo(): here the positive values need the correction. 7 with step 5 gives 10,
// and -7 gives -5.
std::int64_t ceilTo(std::int64_t value, std::int64_t step)
{
    const std::int64_t q = value / step;
    return (value % step != 0 && value > 0 ? q + 1 : q) * step;
}

/// Pixels only: what the axis and the bars are drawn at. Every text comes from Currency.
qreal position(std::int64_t raw)
{
    return qreal(raw) / Currency::Scale;
}

// The percent is already in hundredths of the whole, so nothing is multiplied: a raw 125000 is
// 12.5 and reads "12.50%".
QString percentText(Currency percent)
{
    return QString::number(position(percent.raw()), 'f', 2) + QLatin1Char('%');
}

} // namespace

ChartPane::ChartPane(TUserForm &form, bool forFile, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_forFile(forFile)
{
    // The pane paints its own white ground, so render() gives the same paper on screen, in an
    // image and on a page.
    setObjectName(QStringLiteral("ChartPane"));
    setAutoFillBackground(true);
    QPalette paper = palette();
    paper.setColor(QPalette::Window, Qt::white);
    setPalette(paper);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto *head = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("ChartTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(forFile ? 22 : 15);
    m_title->setFont(titleFont);
    head->addWidget(m_title, 1);
    if (!forFile) {
        m_export = new QToolButton(this);
        m_export->setObjectName(QStringLiteral("BtnChartExport"));
        m_export->setText(QStringLiteral("导出图表…"));
        m_export->setToolTip(QStringLiteral("把图表保存为 PNG 图片或 PDF 文件"));
        m_export->setAutoRaise(true);
        connect(m_export, &QToolButton::clicked, this, [this] { exportClick(); });
        head->addWidget(m_export);
    }
    layout->addLayout(head);

    auto *charts = new QHBoxLayout;
    // Sets the chart pointer through the reference. The view takes ownership of the chart, and the
    // pane owns the view as its parent.
    const auto makeView = [&](QChart *&chart, const char *name) {
        chart = new QChart;
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setBackgroundRoundness(0);
        chart->setMargins(QMargins(4, 4, 4, 4));
        auto *view = new QChartView(chart, this);
        view->setObjectName(QString::fromLatin1(name));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFrameShape(QFrame::NoFrame);
        view->setMinimumSize(120, 120);
        return view;
    };
    m_barView = makeView(m_barChart, "ChartBars");
    // Resizes of the bar view, not of the pane, decide how many bars fit; see eventFilter().
    m_barView->installEventFilter(this);
    m_pieView = makeView(m_pieChart, "ChartShares");
    charts->addWidget(m_barView, 3);
    // The pie's legend is a list of its own under it: the chart's legend cuts long captions.
    m_pieBox = new QWidget(this);
    auto *pieLayout = new QVBoxLayout(m_pieBox);
    pieLayout->setContentsMargins(0, 0, 0, 0);
    pieLayout->addWidget(m_pieView, 1);
    m_pieLegend = new QLabel(m_pieBox);
    m_pieLegend->setObjectName(QStringLiteral("ChartSharesLegend"));
    m_pieLegend->setTextFormat(Qt::RichText);
    m_pieLegend->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pieLayout->addWidget(m_pieLegend);
    charts->addWidget(m_pieBox, 2);
    layout->addLayout(charts, 1);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("ChartNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);

    setMinimumHeight(280);
    // Single shot with no delay: it fires when control is back in the event loop, and starting it
    // again before that still gives one redraw.
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(0);
    connect(m_redrawTimer, &QTimer::timeout, this, [this] { redraw(); });
    // A pane for a file waits for its maker to set the size and call redraw().
    if (!forFile)
        redraw();
}

ChartPane::~ChartPane()
{
    // The data set must not go on notifying a pane that is gone. m_dataSet is a QPointer, so it is
    // null if the data set went first.
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void ChartPane::watch(DataSet *dataSet)
{
    // redraw() calls this each time, so an unchanged data set must not be registered again.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (dataSet)
        dataSet->addObserver(this);
}

void ChartPane::scheduleRedraw()
{
    // A refresh or a roll-up changes many rows: draw once, when the window is at rest.
    if (!m_forFile && isVisible())
        m_redrawTimer->start();
}

QFont ChartPane::labelFont(const ChartTable &table) const
{
    // The file size is set last so that it holds whatever size the grid's font has. The grid's own
    // family stays first in the list, and the others only fill in glyphs it lacks.
    QFont font = table.grid ? table.grid->font() : this->font();
    // The grid's font where it has the Chinese glyphs; installed CJK fonts where it has not.
    if (!QFontMetrics(font).inFontUcs4(0x603B))
        font.setFamilies({font.family(), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("Droid Sans Fallback")});
    if (m_forFile)
        font.setPixelSize(15);
    return font;
}

QString ChartPane::amountText(const ChartTable &table, Currency amount) const
{
    // As DataGrid::cellText writes an amount: the column's format, else the grouped display text.
    const DataGridColumn *column = table.grid ? table.grid->columnByFieldName(table.source.thisYearField) : nullptr;
    return column && !column->displayFormat().isEmpty() ? column->formatValue(QVariant::fromValue(amount))
                                                         : amount.toDisplayString();
}

int ChartPane::barRoom() const
{
    // As many rows as the bars' height shows with their names whole (a name wants about 26
    // pixels): ten of the largest changes at most, twenty classes; a file has that room.
    const int most = m_tableKind == ChartTable::Kind::LargestChanges ? 10 : 20;
    if (m_forFile)
        return most;
    constexpr int titleAndAxis = 80, perRow = 26;
    // A view 400 pixels high leaves 320 for rows, which is 12 classes, or 10 where changes are
    // shown. At 120 pixels only one row would fit, and the lower limit makes it 3.
    return std::clamp((m_barView->height() - titleAndAxis) / perRow, 3, most);
}

bool ChartPane::eventFilter(QObject *watched, QEvent *event)
{
    // A taller or shorter pane shows more or fewer bars.
    if (watched == m_barView && event->type() == QEvent::Resize && !m_forFile && barRoom() != m_shownBars)
        scheduleRedraw();
    else if (watched == m_grid && event->type() == QEvent::FontChange)
        scheduleRedraw();
    // The event is only observed; the base class's answer lets it go on to the watched widget.
    return QWidget::eventFilter(watched, event);
}

void ChartPane::redraw()
{
    // A direct call does the work of a pending one, so the timer need not fire again.
    m_redrawTimer->stop();
    m_bars.clear();
    m_shares = {};
    // The description is fetched anew on each redraw, as the title, the unit, the visible columns
    // and the grid itself can change between two.
    const std::optional<ChartTable> table = chartTableOf(m_form);
    if (!table || !table->grid || !table->grid->dataSet()) {
        m_barChart->removeAllSeries();
        m_pieChart->removeAllSeries();
        m_title->setText(QStringLiteral("这个窗口没有可绘制的表格"));
        emit redrawn();
        return;
    }
    // This compares with the grid of the last redraw, so it has to come before m_grid is set. The
    // filter is then installed once for each new grid.
    if (m_grid != table->grid && !m_forFile)
        table->grid->installEventFilter(this); // 字体 changes the grid's font: the labels follow
    m_grid = table->grid;
    m_tableKind = table->kind;
    // Only a pane on screen follows the rows; one for a file is drawn from them and thrown away.
    if (!m_forFile)
        watch(table->grid->dataSet());
    m_title->setText(table->title + QStringLiteral("    单位：") + table->unit);
    const DataSet &rows = *table->grid->dataSet();
    // Needs m_tableKind from above. eventFilter() later compares the room with this value, which
    // can be larger than the number of bars drawn.
    m_shownBars = barRoom();
    // Only the class bars report merged items, so the count of an earlier drawing is cleared for
    // the other kind.
    m_groupedBars = 0;
    // Classes beyond the room are merged into one bar, while the changes are simply cut off after
    // the largest.
    m_bars = table->kind == ChartTable::Kind::ClassBars
                 ? ChartFigures::keepLargest(ChartFigures::classBars(rows, table->source), m_shownBars, &m_groupedBars)
                 : ChartFigures::largestChanges(rows, table->source, m_shownBars);
    m_shares = ChartFigures::shares(rows, table->source);
    drawBars(*table);
    drawShares(*table);

    // Up to three remarks share the label under the charts, one to a line; without any the label
    // is hidden and its height goes to the charts.
    QStringList notes;
    if (m_groupedBars > 0)
        notes.append(QStringLiteral("较小的 %1 项合并为“%2”。").arg(m_groupedBars).arg(ChartFigures::otherCaption()));
    if (m_bars.isEmpty() && m_shares.slices.isEmpty())
        notes.append(QStringLiteral("表格中没有金额，图表为空。"));
    // A pie has no way to show a negative part, so such sources are listed with their amounts
    // instead of vanishing.
    if (!m_shares.leftOut.isEmpty()) {
        QStringList left;
        for (const ChartSlice &slice : std::as_const(m_shares.leftOut))
            left.append(slice.caption + QLatin1Char(' ') + amountText(*table, slice.amount));
        notes.append(QStringLiteral("负数的来源不能画在饼图中，未计入：") + left.join(QStringLiteral("，")));
    }
    m_note->setText(notes.join(QLatin1Char('\n')));
    m_note->setVisible(!notes.isEmpty());
    emit redrawn();
}

void ChartPane::drawBars(const ChartTable &table)
{
    QChart *chart = m_barChart;
    chart->removeAllSeries();
    // removeAllSeries() leaves the axes in place, and removeAxis() hands each one back to the
    // caller, who must delete it. Otherwise every redraw would add another pair.
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    const QFont font = labelFont(table);
    QFont heading = font;
    heading.setBold(true);
    chart->setTitleFont(heading);
    chart->setTitle(table.barsTitle);
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    const bool changes = table.kind == ChartTable::Kind::LargestChanges;
    // The changes' colours say increase and decrease in the title; the room goes to the names.
    chart->legend()->setVisible(!changes);
    // The old series and axes are gone and the heading is set by now, so an empty table shows a
    // titled, blank chart.
    if (m_bars.isEmpty())
        return;

    const DataGridColumn *rateColumn =
        table.source.rateField.isEmpty() ? nullptr : table.grid->columnByFieldName(table.source.rateField);
    // A missing rate with nothing last year gets a remark in place of a percentage; missing for
    // another reason, it stays blank. A rate above zero gets a plus sign, as in "+12.50%", while a
    // negative one brings its own sign.
    const auto rateText = [&](const ChartBar &bar) {
        if (!bar.rate)
            return bar.lastYear.isZero() ? QStringLiteral("上年无") : QString();
        const QString text = rateColumn ? rateColumn->formatValue(QVariant::fromValue(*bar.rate)) + QLatin1Char('%')
                                        : percentText(*bar.rate);
        return Currency() < *bar.rate ? QLatin1Char('+') + text : text;
    };

    // Horizontal bars list their first category at the bottom: the table's first row goes on top.
    QStringList categories;
    // Both start at zero and only move outwards, so the axis takes in zero whatever the figures
    // are.
    std::int64_t low = 0, high = 0;
    QAbstractBarSeries *series = nullptr;
    if (changes) {
        auto *stacked = new QHorizontalStackedBarSeries;
        auto *increase = new QBarSet(QStringLiteral("增加"));
        auto *decrease = new QBarSet(QStringLiteral("减少"));
        increase->setColor(increaseColour);
        decrease->setColor(decreaseColour);
        // From here category c belongs to bar size - 1 - c: with five bars, category 0 at the
        // bottom is m_bars[4]. The clicks and tooltips below reverse the index the same way.
        for (int i = int(m_bars.size()) - 1; i >= 0; --i) {
            const ChartBar &bar = m_bars[i];
            const std::int64_t change = bar.change().raw();
            // Each row adds a value to both sets, zero in the one that does not apply. This keeps
            // the sets level with the categories and lets each row show one coloured bar: a raw
            // change of -30000 adds 0 and -3.
            increase->append(change > 0 ? position(change) : 0);
            decrease->append(change < 0 ? position(change) : 0);
            low = std::min(low, change);
            high = std::max(high, change);
            const QString rate = rateText(bar);
            categories.append(bar.name + QStringLiteral("  ") + (change > 0 ? QStringLiteral("+") : QString())
                              + amountText(table, bar.change()));
        }
        stacked->append(increase);
        stacked->append(decrease);
        series = stacked;
    } else {
        auto *grouped = new QHorizontalBarSeries;
        auto *last = new QBarSet(QStringLiteral("上年度"));
        auto *current = new QBarSet(QStringLiteral("本年度"));
        last->setColor(lastYearColour);
        current->setColor(thisYearColour);
        for (int i = int(m_bars.size()) - 1; i >= 0; --i) {
            const ChartBar &bar = m_bars[i];
            last->append(position(bar.lastYear.raw()));
            current->append(position(bar.thisYear.raw()));
            // Negative budgets in either year pull the axis below zero.
            low = std::min({low, bar.lastYear.raw(), bar.thisYear.raw()});
            high = std::max({high, bar.lastYear.raw(), bar.thisYear.raw()});
            const QString rate = rateText(bar);
            categories.append(bar.name + (rate.isEmpty() ? QString() : QStringLiteral("  ") + rate));
        }
        grouped->append(last);
        grouped->append(current);
        series = grouped;
    }
    // Category texts must differ: a repeated name gets its code.
    for (int i = 0; i < categories.size(); ++i)
        if (categories.count(categories[i]) > 1)
            categories[i] = m_bars[int(m_bars.size()) - 1 - i].id + QLatin1Char(' ') + categories[i];
    series->setBarWidth(changes ? 0.6 : 0.8);
    // The chart takes ownership of the series. Series and axis must both be in the chart before
    // attachAxis() can join them.
    chart->addSeries(series);

    auto *names = new QBarCategoryAxis;
    // A category axis skips a text it already holds, and the names after it would then stand
    // beside the wrong bars. That is why repeated names were given a code above.
    names->append(categories);
    names->setLabelsFont(font);
    names->setGridLineVisible(false);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);

    // The amount axis starts at zero (or below it, for negative figures) and is labelled
    // as the grid writes amounts.
    if (low == high)
        high = Currency::Scale;
    // Bounds are widened to whole steps, so zero is always a tick. Raw figures from -30000 to
    // 123456 give a step of 50000 and an axis from -50000 to 150000, drawn as -5 to 15. If all
    // figures are zero, the axis runs from 0 to 1.
    const std::int64_t step = niceStep(high - low);
    low = floorTo(low, step);
    high = ceilTo(high, step);
    auto *amounts = new QCategoryAxis;
    amounts->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A category reaches from the end of the one before it to its own value. Starting a thousandth
    // of a step below the first tick gives the first category some width: with low 0 and step 5 it
    // begins at -0.005.
    const qreal before = position(low) - position(step) / 1000;
    amounts->setStartValue(before);
    // Counting in raw integers avoids rounding drift, so the last tick falls exactly on high.
    for (std::int64_t tick = low; tick <= high; tick += step)
        amounts->append(amountText(table, Currency::fromRaw(tick)), position(tick));
    amounts->setRange(before, position(high));
    // The last amount is centred on the axis' end: half of it needs room beyond the plot.
    const int halfLabel = QFontMetrics(font).horizontalAdvance(amountText(table, Currency::fromRaw(high))) / 2;
    chart->setMargins(QMargins(4, 4, halfLabel + 8, 4));
    amounts->setLabelsFont(font);
    chart->addAxis(amounts, Qt::AlignBottom);
    series->attachAxis(amounts);

    const int count = int(m_bars.size());
    // Clicks report the category, counted from the bottom: of five bars the lowest is index 0 and
    // selects bar 4.
    connect(series, &QAbstractBarSeries::clicked, this, [this, count](int index, QBarSet *) { selectBar(count - 1 - index); });
    // The table is copied into the lambda because the caller's object ends with redraw(), while
    // the hovering comes later.
    connect(series, &QAbstractBarSeries::hovered, this, [this, count, table](bool on, int index, QBarSet *) {
        if (!on) {
            QToolTip::hideText();
            return;
        }
        // value() gives an empty bar for an index outside the list, where operator[] would not be
        // allowed.
        const ChartBar &bar = m_bars.value(count - 1 - index);
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1\n上年度：%2\n本年度：%3\n增减：%4")
                                               .arg(bar.name, amountText(table, bar.lastYear), amountText(table, bar.thisYear),
                                                    amountText(table, bar.change())));
    });
}

void ChartPane::drawShares(const ChartTable &table)
{
    QChart *chart = m_pieChart;
    chart->removeAllSeries();
    const QFont font = labelFont(table);
    QFont heading = font;
    heading.setBold(true);
    chart->setTitleFont(heading);
    chart->setTitle(table.sharesTitle);
    chart->legend()->hide();
    // Without slices the changes chart takes the pie's room, while the class chart keeps the box
    // and so its proportions.
    m_pieBox->setVisible(!m_shares.slices.isEmpty() || table.kind == ChartTable::Kind::ClassBars);
    m_pieLegend->setFont(font);
    // Cleared before the early return, or the list of the previous drawing would stay under an
    // empty pie.
    m_pieLegend->clear();
    if (m_shares.slices.isEmpty())
        return;
    auto *pie = new QPieSeries;
    pie->setPieSize(0.55);
    chart->addSeries(pie);
    QStringList legend;
    for (int i = 0; i < m_shares.slices.size(); ++i) {
        const ChartSlice &share = m_shares.slices[i];
        QString caption = share.caption;
        // A slice made up of several sources says how many it holds.
        if (share.members > 1)
            caption += QStringLiteral("（%1项）").arg(share.members);
        // The percent beside the slice; the list under the pie names it, with its colour.
        auto *slice = pie->append(percentText(share.percent), position(share.amount.raw()));
        // The slice carries its index in m_shares.slices, which the click handler below reads
        // back.
        slice->setProperty("share", i);
        // 其他 is grey; the others take the colours in turn.
        const bool other = share.field.isEmpty() && share.caption == ChartFigures::otherCaption();
        // The colours start again after the eighth, so slice 8 has the colour of slice 0.
        slice->setColor(other ? QColor(0xb0, 0xb0, 0xb0) : sliceColours[i % std::size(sliceColours)]);
        slice->setBorderColor(Qt::white);
        slice->setLabelFont(font);
        slice->setLabelVisible(true);
        // The square takes its colour from the slice itself, so list and pie agree. The caption is
        // escaped because the label reads rich text, where "<" or "&" in a column title would be
        // taken as markup.
        legend.append(QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2&nbsp;&nbsp;%3&nbsp;&nbsp;(%4)")
                          .arg(slice->color().name(), caption.toHtmlEscaped(), amountText(table, share.amount),
                               percentText(share.percent)));
    }
    m_pieLegend->setText(legend.join(QStringLiteral("<br>")));
    connect(pie, &QPieSeries::clicked, this, [this](QPieSlice *slice) { selectSlice(slice->property("share").toInt()); });
}

// The index counts m_bars from the top, not the chart's categories from the bottom. An index out
// of range or a grid that is gone is ignored, so a late click does nothing.
void ChartPane::selectBar(int index)
{
    // 其他 stands for several rows: none of them is chosen.
    if (index < 0 || index >= m_bars.size() || m_bars[index].row < 0 || !m_grid || !m_grid->dataSet())
        return;
    try {
        // Rows count from 0 and record numbers from 1, so row 0 is record 1.
        m_grid->dataSet()->setRecNo(m_bars[index].row + 1);
    } catch (const DataError &error) {
        // Leaving a row that cannot be posted: the grid says why, as a click on it would.
        m_grid->reportError(error.message());
    }
}

void ChartPane::selectSlice(int index)
{
    if (index < 0 || index >= m_shares.slices.size() || !m_grid || !m_grid->dataSet())
        return;
    // The total row is looked up at the time of the click, as rows may have moved since the
    // drawing. Without a table or a total row the selection stays where it is.
    const std::optional<ChartTable> table = chartTableOf(m_form);
    const int total = table ? ChartFigures::totalRow(*m_grid->dataSet(), table->source) : -1;
    if (total < 0)
        return;
    try {
        m_grid->dataSet()->setRecNo(total + 1);
    } catch (const DataError &error) {
        m_grid->reportError(error.message());
        // If the current row could not be left, the column stays too, or the cursor would land on
        // a cell in the wrong row.
        return;
    }
    // The merged slice has no field of its own, so it selects the total row and leaves the column
    // alone.
    if (!m_shares.slices[index].field.isEmpty())
        m_grid->setSelectedField(m_shares.slices[index].field);
}
