#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/widgets/TitleLayout.h"

class DataGrid;
class QPainter;
class QPrinter;
class QRectF;
class QWidget;

/// Prints a grid as its user sees it: title and subtitle, the multi-level column titles on
/// every page, all rows with the texts, colours and bold of the grid's draw hook (a zero the
/// grid hides prints blank), the footer row, page numbers. Columns are scaled to the page
/// width; a grid wider than a portrait page is printed in landscape. A text wider than its
/// column takes width from columns with room to spare, then a smaller type; past that a text
/// that is no number wraps, as a word-wrapped column's text does, and its row grows to hold
/// it (a row taller than a page runs on over the next).
class GridPrinter
{
public:
    /// One printed cell, as the snapshot took it from the grid.
    struct Cell
    {
        QString text;
        QColor fore;
        QColor back; ///< invalid: the paper (the grid's ordinary background)
        bool bold = false;
    };

    /// Takes a snapshot of the grid's visible columns and rows.
    GridPrinter(const DataGrid *grid, const QString &title, const QString &subtitle);

    /// Paints every page on \a printer (orientation as chosen by setUpPrinter()).
    void render(QPrinter *printer);
    /// Sets the page size (A4) and orientation for this grid.
    void setUpPrinter(QPrinter *printer) const;
    /// The SQLite file the program holds open (empty for a server): no PDF is written over it.
    void setDatabaseFile(const QString &file) { m_databaseFile = file; }
    /// Writes the pages to a PDF file; false with \a error set when the file may not or
    /// cannot be written.
    bool printToPdf(const QString &fileName, QString *error = nullptr);
    /// Asks for a printer (modal, through the dialog service) and prints.
    void print(QWidget *parent);
    /// Shows a print preview window from which the user prints or saves a PDF.
    void preview(QWidget *parent);

    /// The body cells to print, one list per row in the grid's visible column order.
    const QList<QList<Cell>> &rows() const { return m_rows; }
    /// The footer cells; empty when the grid has no footer row.
    const QList<Cell> &footer() const { return m_footer; }
    /// Pages painted by the last render().
    int pageCount() const { return m_pageCount; }
    /// Each column's share of the page width in the last render() (they add up to 1).
    const QList<double> &printedShares() const { return m_printedShares; }
    /// The height of each body row in the last render(), in the printer's pixels: one line,
    /// or as many as a word-wrapped column's text needs.
    const QList<double> &printedRowHeights() const { return m_printedRowHeights; }
    bool landscape() const;

private:
    struct Column
    {
        int width = 0;
        Qt::Alignment alignment;
        Qt::Alignment footerAlignment;
        bool wrap = false; ///< the text wraps within the column; the row grows
    };

    QString m_databaseFile;
    QString m_title;
    QString m_subtitle;
    QList<Column> m_columns;
    QList<TitleCell> m_titleCells;
    int m_levels = 1;
    QList<QList<Cell>> m_rows;
    QList<Cell> m_footer;
    QString m_fontFamily;
    std::function<void(QPainter &, const QRectF &)> m_appendix; ///< the grid's page after the rows
    int m_pageCount = 0;
    QList<double> m_printedShares;
    QList<double> m_printedRowHeights;
};
