#pragma once

#include "tarnwick_widgets_export.h"

#include "platform/data/Currency.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>

/// One cell of a spreadsheet as a file holds it.
struct TW_WIDGETS_EXPORT SheetCell
{
    enum class Kind : quint8 { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    /// Text: the text. Number: the number as the file wrote it ("0.30000000000000004"),
    /// empty when written from \a number. Error: the error's text ("#DIV/0!").
    QString text;
    double number = 0;
    /// Without the leading "="; empty for a constant.
    QString formula;
    /// A formula cell whose value the file holds; false when only the formula is stored.
    bool cached = true;
    /// Index into Sheet::styles (writing only).
    int style = 0;

    bool isEmpty() const { return kind == Kind::Empty && formula.isEmpty(); }
    static SheetCell ofText(const QString &text, int style = 0);
    static SheetCell ofNumber(double number, int style = 0);
    /// A formula with its value, so a reader that does not calculate still sees it.
    static SheetCell ofFormula(const QString &formula, double value, int style = 0);
};

/// How a written cell looks and whether sheet protection leaves it editable.
struct SheetStyle
{
    bool locked = true;
    bool bold = false;
    bool wrap = false;
    int align = 0; ///< 0 the sheet's default, 1 left, 2 centre, 3 right
    QString numberFormat;
    QColor background; ///< invalid: none

    friend bool operator==(const SheetStyle &, const SheetStyle &) = default;
};

/// One worksheet: cells by row and column (0-based), and for writing its layout.
struct TW_WIDGETS_EXPORT Sheet
{
    QString name;
    bool hidden = false;

    /// The cell at \a row, \a column; an empty cell where the sheet has none.
    const SheetCell &cell(int row, int column) const;
    void set(int row, int column, const SheetCell &cell);
    /// One past the last row and column that hold a cell.
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // Writing only.
    QList<SheetStyle> styles{SheetStyle{}}; ///< style 0 is the default
    /// Adds \a style (or finds an equal one) and gives its index.
    int addStyle(const SheetStyle &style);
    QSet<int> hiddenRows;
    QSet<int> hiddenColumns;
    QHash<int, double> columnWidths; ///< in characters
    QHash<int, double> rowHeights;   ///< in points
    QList<QRect> merges;             ///< x column, y row
    int freezeRows = 0;
    int freezeColumns = 0;
    /// Sheet protection without a password: only cells of an unlocked style can be changed.
    bool protect = false;
    /// Printed across, the columns fitted to the page's width.
    bool printFitWidth = false;

private:
    QHash<quint64, SheetCell> m_cells;
    int m_rows = 0;
    int m_columns = 0;
};

/// The name of a cell as a spreadsheet shows it: "A1", "AB12".
TW_WIDGETS_EXPORT QString sheetCellName(int row, int column);

/// Reading and writing workbooks and CSV files. Every failure throws SheetError.
class TW_WIDGETS_EXPORT SheetFiles
{
public:
    /// The worksheets of an XLSX workbook, in the workbook's order: shared and inline
    /// strings, numbers with the text the file wrote, booleans, errors, and formula cells
    /// with their cached value (or marked without one).
    static QList<Sheet> readXlsx(const QString &path);
    /// A CSV file as one sheet of text cells named after the file: UTF-8 with or without a
    /// byte-order mark, else GBK (GB18030) as older spreadsheet programs write it.
    static Sheet readCsv(const QString &path);
    /// Writes \a sheets as an XLSX workbook, whole or not at all.
    static void writeXlsx(const QList<Sheet> &sheets, const QString &path);
};

/// A file that cannot be read or written, with the reason for the user.
class TW_WIDGETS_EXPORT SheetError
{
public:
    explicit SheetError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// The amount a cell holds: an empty cell is 0; a number is taken as the shortest decimal
/// that reads back to the same double and must have at most four places; a text must be a
/// plain decimal (Currency::parse), its thousands grouped by commas or not at all ("1,234.5").
/// Otherwise nullopt and \a why says what is wrong.
TW_WIDGETS_EXPORT std::optional<Currency> sheetAmount(const SheetCell &cell, QString *why);
/// \a amount as a number a reader gets back exactly; nullopt when a double cannot carry it
/// (more than 15 significant digits), so it is written as text.
TW_WIDGETS_EXPORT std::optional<double> sheetNumber(Currency amount);
