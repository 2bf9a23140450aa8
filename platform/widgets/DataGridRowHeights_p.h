#pragma once

// The heights of a grid's rows where a column wraps its texts: measured when a row comes into
// sight or is asked for, the rest in short slices while the event loop is idle.

#include <QAbstractItemView>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <deque>
#include <vector>

class DataGrid;
class RowResizes;

/// Heights of wrapped texts, each measured once per font and width: a refresh meets the same
/// notes on many rows, and shaping them is what fitting costs.
class WrappedTextHeights
{
public:
    /// The height \a text needs wrapped at \a width, or 0 where it shows on one line.
    int height(const QFont &font, int width, const QString &text);
    void clear() { m_measured.clear(); }

private:
    struct Measured
    {
        QFont font;
        int width;
        QFontMetrics metrics;
        QHash<QString, int> heights;
    };
    Measured &measuredIn(const QFont &font, int width);

    std::deque<Measured> m_measured; // stable references while the list grows
};

/// What the heights were measured for: the wrapped columns (index, width, font) and the
/// ordinary row's height. Another layout measures every row anew.
struct WrapLayout
{
    QList<int> columns; // index and width of each visible wrapped column
    QList<QFont> fonts;
    int rowHeight = 0;
    bool operator==(const WrapLayout &other) const = default;
};

/// The rows of a grid that wait for their heights, and the measuring of them. Rows in sight
/// are measured before they are painted; a row whose height is asked for, at once; the others
/// in slices of a few milliseconds on the event loop while the grid is shown, so that the
/// scroll bar soon stands for the true heights.
class DataGridRowFit
{
public:
    explicit DataGridRowFit(DataGrid &grid);
    DataGridRowFit(const DataGridRowFit &) = delete;
    DataGridRowFit &operator=(const DataGridRowFit &) = delete;

    /// Every one of \a rows waits to be measured anew (a refresh, another wrap layout).
    void restart(int rows);
    /// Nothing waits: no column wraps, or the rows are about to change.
    void clear();
    /// Nothing wraps any more: every row back to the ordinary height, with nothing to measure.
    void unwrapAll();
    bool waits(int row) const { return row >= 0 && row < int(m_waiting.size()) && m_waiting[size_t(row)]; }
    int waitingRows() const { return m_waitingCount; }
    int measureCount() const { return m_measures; }

    /// Measures \a row if it waits, keeping the rows shown in place.
    void ensure(int row);
    /// Measures \a row whether it waits or not (its texts changed).
    void refit(int row);
    /// Measures the rows in sight that wait. \a painting: called from a paint, so that nothing
    /// may scroll; the views are laid out again just after.
    void fitRowsInSight(bool painting = false);
    /// Before the view scrolls to \a row with \a hint: measures the rows that will be shown.
    void fitRowsForScroll(int row, QAbstractItemView::ScrollHint hint);
    /// Before a page move from \a row (\a step +1 down, -1 up): measures the page it crosses.
    void fitPageFrom(int row, int step);
    /// Goes on measuring in the background (after the grid was hidden).
    void resume();

    /// The layout the heights were measured for (see WrapLayout).
    WrapLayout layout;
    bool rowsGrown = false; ///< some row heights differ from the ordinary row's

private:
    bool canMeasure() const;
    void measure(int row, RowResizes &resizes);
    /// Measures the rows from \a row on in the direction of \a step until \a room pixels are filled.
    void measureFrom(int row, int step, int room, RowResizes &resizes);
    void measureSlice();
    int rowCount() const;

    DataGrid &m_grid;
    std::vector<char> m_waiting;
    int m_waitingCount = 0;
    int m_next = 0; // where the background goes on
    int m_measures = 0;
    bool m_fitting = false; // a fit that scrolls must not start another
    WrappedTextHeights m_texts;
    QTimer m_slices;
};
