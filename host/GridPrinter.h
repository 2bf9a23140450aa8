#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/widgets/TitleLayout.h"

class DataGrid;
class QPrinter;
class QWidget;

/// Prints a grid as its user sees it: title and subtitle, the multi-level column titles on
/// every page, all rows, the footer row, page numbers. Columns are scaled to the page
/// width; a grid wider than a portrait page is printed in landscape.
class GridPrinter
{
public:
    /// Takes a snapshot of the grid's visible columns and rows.
    GridPrinter(const DataGrid *grid, const QString &title, const QString &subtitle);

    /// Paints every page on \a printer (orientation as chosen by setUpPrinter()).
    void render(QPrinter *printer);
    /// Sets the page size (A4) and orientation for this grid.
    void setUpPrinter(QPrinter *printer) const;
    /// Writes the pages to a PDF file; false when the file cannot be written.
    bool printToPdf(const QString &fileName);
    /// Asks for a printer (modal, through the dialog service) and prints.
    void print(QWidget *parent);
    /// Shows a print preview window from which the user prints or saves a PDF.
    void preview(QWidget *parent);

    /// Pages painted by the last render().
    int pageCount() const { return m_pageCount; }
    bool landscape() const;

private:
    struct Column
    {
        int width = 0;
        Qt::Alignment alignment;
    };

    QString m_title;
    QString m_subtitle;
    QList<Column> m_columns;
    QList<TitleCell> m_titleCells;
    int m_levels = 1;
    QList<QStringList> m_rows;
    QStringList m_footer; ///< empty when the grid has no footer row
    QString m_fontFamily;
    int m_pageCount = 0;
};
