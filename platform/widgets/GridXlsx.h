#pragma once

#include "GridCsv.h"
#include "tarnwick_widgets_export.h"

#include <QString>

class DataGrid;

/// Writes a grid as an XLSX workbook of one sheet, laid out as the grid shows it:
/// - the title (bold) and the subtitle (its lines kept) above the table, each merged across it;
/// - the column titles with their levels merged as the grid's header merges them;
/// - the panes frozen below the titles and right of the grid's frozen columns;
/// - amounts as numbers in the grid's display format (the column's own picture, such as
///   "#0.00", else grouped thousands with two to four decimals), a zero blank where the grid
///   draws it invisible (its draw hook gives the text the cell's background colour), bold
///   where the hook makes it bold; integers and floats as numbers (in the column's picture
///   when it has one); flags as TRUE and FALSE; texts as shown, line breaks kept;
/// - the grid's column widths and alignments, and its footer row, bold, last.
/// The grid need not be shown. Rows are read one at a time and written in libxlsxwriter's
/// constant-memory mode, so memory does not grow with the rows.
class TW_WIDGETS_EXPORT GridXlsx
{
public:
    using Progress = GridCsv::Progress;

    /// Writes the file \a path, whole or not at all (an existing file keeps its content when
    /// the export fails or \a progress stops it). On failure returns false and sets \a error
    /// to a message for the user.
    static bool writeFile(const DataGrid &grid, const QString &path, const QString &title,
                          const QString &subtitle, QString *error = nullptr, const Progress &progress = {});
};
