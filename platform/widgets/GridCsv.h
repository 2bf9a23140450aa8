#pragma once

#include "tarnwick_widgets_export.h"

#include <QString>

#include <functional>

class DataGrid;
class QIODevice;

/// Writes a grid as CSV, for spreadsheets and for the batch reports.
///
/// What is written:
/// - UTF-8 with a byte-order mark;
/// - one header line: each visible column's whole title, its levels joined by "|";
/// - one line per grid row, in grid order, with the cells as the grid holds them: amounts as
///   plain decimal text with "." (no grouping, no trailing zeros: "1500", "-1234.5"; the
///   value held, whatever picture the column shows it with), flags
///   (check-box columns and boolean fields) as 0 and 1, pick-list columns as the text shown for
///   the stored key, every other value as stored; an empty field for a null; a text cell
///   that begins with "=", "+", "-", "@", a tab or a carriage return gets a leading
///   apostrophe, so that a spreadsheet shows it as text and never runs it as a formula
///   (numbers, amounts and flags are written as they are);
/// - the footer row last when the grid shows one (sums as plain decimal text, counts, static
///   texts; "" under a column without footer);
/// - RFC 4180: lines end in CRLF; a field holding a comma, a quote or a line break is quoted,
///   with its quotes doubled; line breaks inside a field stay as they are.
///
/// The grid need not be shown: a grid built in code, never put on screen, writes the same.
/// Rows are read one at a time from the grid's dataset (no copy of the grid, the cursor does
/// not move), so memory does not grow with the rows.
class TW_WIDGETS_EXPORT GridCsv
{
public:
    /// Told now and then how many of \a total rows are written; returning false stops the
    /// writing (the write then fails with the message "已取消。").
    using Progress = std::function<bool(int written, int total)>;

    /// Writes \a grid to \a out, which is open for writing. Returns false and sets \a error
    /// (a message for the user) when the device refuses data or \a progress stops it.
    static bool write(const DataGrid &grid, QIODevice &out, QString *error = nullptr,
                      const Progress &progress = {});
    /// Writes \a grid to the file \a path, whole or not at all: on any failure an existing
    /// file keeps its old content and no new file is left behind.
    static bool writeFile(const DataGrid &grid, const QString &path, QString *error = nullptr,
                          const Progress &progress = {});

    /// A text cell as written: with a leading apostrophe when a spreadsheet would take it
    /// for a formula.
    static QString textCell(const QString &text);
    /// One field quoted as RFC 4180 asks (only when it holds a comma, quote or line break).
    static QString quoted(const QString &field);
};
