#pragma once

#include "ChartFigures.h"
#include "ChartTables.h"

#include "platform/data/DataSet.h"

#include <QPointer>
#include <QWidget>

class QChart;
class QIODevice;
class QChartView;
class QLabel;
class QPainter;
class QTimer;
class QToolButton;
class TUserForm;

/// The charts of a window's table: the bars (classes this year against last year, or the
/// rows that changed most) beside the pie of the funding sources' shares. The pane reads the
/// finished table only and follows it: whatever changes its rows (a refresh, a new filter,
/// an edit) redraws it once the window is at rest. A click on a bar or a slice selects its
/// row (and a slice's column) in the table.
class ChartPane : public QWidget, private DataSetObserver
{
    Q_OBJECT
public:
    /// A pane over \a form's table. \a forFile leaves out the pane's own buttons and draws
    /// without animation, for an image or a page.
    explicit ChartPane(TUserForm &form, bool forFile = false, QWidget *parent = nullptr);
    ~ChartPane() override;

    /// The size in pixels of the PNG the batch and the export write.
    static QSize imageSize() { return {1600, 900}; }

    /// Reads the table and draws the charts anew.
    void redraw();
    /// Writes the charts as they stand to \a path: PNG or PDF by its suffix, the picture
    /// imageSize() large (an A4 landscape page for PDF), whole or not at all. False with
    /// \a error set when the file cannot be written or is the database (OutputFiles).
    bool writeFile(const QString &path, QString *error) const;
    /// Writes the charts to \a out in the format \a path's suffix names (PNG or PDF).
    bool writeTo(QIODevice &out, const QString &path, QString *error) const;
    /// Paints the charts of \a form's table into \a target, as writeFile() does (a printed page).
    static void paintCharts(TUserForm &form, QPainter &painter, const QRectF &target);
    /// Writes \a form's charts to \a path (see writeFile()), without a window on the screen.
    static bool writeChartFile(TUserForm &form, const QString &path, QString *error);
    /// Writes \a form's charts to \a out as writeTo() does (what a batch run stages for \a path).
    static bool writeChart(TUserForm &form, QIODevice &out, const QString &path, QString *error);

    // What is drawn, for the tests and the printout.
    const QList<ChartBar> &bars() const { return m_bars; }
    const ChartShares &shares() const { return m_shares; }
    QChart *barChart() const { return m_barChart; }
    QChart *pieChart() const { return m_pieChart; }
    QChartView *barView() const { return m_barView; }
    QChartView *pieView() const { return m_pieView; }

    /// Makes the table's current row that of bar \a index, as a click on it does.
    void selectBar(int index);
    /// Makes the table's current cell the grand total's in the column of slice \a index.
    void selectSlice(int index);

signals:
    /// The charts were drawn anew.
    void redrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // DataSetObserver: every change of the rows asks for one redraw.
    void dataSetChanged() override { scheduleRedraw(); }
    void rowChanged(int) override { scheduleRedraw(); }
    void rowInserted(int) override { scheduleRedraw(); }
    void rowRemoved(int) override { scheduleRedraw(); }
    void rowMoved(int, int) override { scheduleRedraw(); }
    void currentChanged(int) override {}
    void stateChanged() override {}

    void scheduleRedraw();
    /// How many bars the pane has room for.
    int barRoom() const;
    void watch(DataSet *dataSet);
    void drawBars(const ChartTable &table);
    void drawShares(const ChartTable &table);
    void exportClick();
    QString amountText(const ChartTable &table, Currency amount) const;
    QFont labelFont(const ChartTable &table) const;

    TUserForm &m_form;
    bool m_forFile;
    QPointer<DataSet> m_dataSet;
    QPointer<DataGrid> m_grid;
    QTimer *m_redrawTimer = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_note = nullptr;
    QToolButton *m_export = nullptr;
    QChartView *m_barView = nullptr;
    QChartView *m_pieView = nullptr;
    QWidget *m_pieBox = nullptr;
    QLabel *m_pieLegend = nullptr;
    QChart *m_barChart = nullptr;
    QChart *m_pieChart = nullptr;
    QList<ChartBar> m_bars;
    ChartShares m_shares;
    ChartTable::Kind m_tableKind = ChartTable::Kind::ClassBars;
    int m_shownBars = 0;   ///< the room the bars were drawn for
    int m_groupedBars = 0; ///< classes drawn as one bar 其他
};
