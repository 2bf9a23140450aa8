/*
 * Exports a grid to an XLSX workbook with one sheet, using libxlsxwriter. GridXlsx::writeFile
 * creates a temporary file beside the target, has a Writer fill it, and renames it over the target
 * only after the workbook has closed without error. Writer::write goes strictly down the sheet
 * (title, subtitle, header levels, data rows, footer), because constant-memory mode keeps only the
 * current row open for changes. Cell formats come from two caches, so a long table shares a
 * handful of them. A failing step records its message and returns false, which passes up to
 * writeFile and into the caller's error string.
 */
#include "GridXlsx.h"

#include "CellStyle.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "GridCells_p.h"
#include "TitleLayout.h"
#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace tw::gridcells;

namespace {

// Data rows between two progress calls. A cancelled export therefore stops within this many rows.
constexpr int ProgressStep = 1000;
constexpr int MaxRows = 1048576; // the sheet's limits
constexpr int MaxColumns = 16384;
constexpr int MaxText = 32767;   // characters in one cell
constexpr double LineHeight = 15; // points, the sheet's default row height

// The grid's amount display without a format of the column's own: grouped thousands, two
// decimals at least, four at most.
const QString AmountFormat = QStringLiteral("#,##0.00##");

// What a cell is for. Footer shares the drawing code of Cell in Writer::format() but is bold
// whatever the key says.
enum class Role : quint8 { Title, Subtitle, Header, Cell, Footer };

// Everything that tells one cell format from another, used as the key of the format cache. Two
// cells with equal keys share one lxw_format.
struct FormatKey
{
    explicit FormatKey(Role r = Role::Cell) : role(r) {}

    Role role;
    quint8 align = 0; // 0 left, 1 centre, 2 right
    QString numberFormat; // empty: the sheet's general format
    bool hiddenZero = false;
    bool bold = false;
    bool wrap = false;

    // Compares all fields, so a field added later takes part by itself. qHash() would still be
    // correct without it, only with more collisions.
    friend bool operator==(const FormatKey &, const FormatKey &) = default;
};

size_t qHash(const FormatKey &k, size_t seed = 0)
{
    // The shifts give the small fields separate bits, so they cannot cancel each other. A bold,
    // right-aligned Cell gives (3 << 8) | (2 << 5) | (1 << 2) = 836.
    return ::qHash(k.numberFormat, seed)
        ^ ::qHash((int(k.role) << 8) | (k.align << 5) | (k.hiddenZero << 3) | (k.bold << 2) | (k.wrap << 1), seed);
}

// Reduces a Qt alignment to the code FormatKey::align holds. Vertical flags are ignored, and an
// alignment that is neither right nor centred, such as justified, counts as left.
quint8 alignOf(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return 2;
    if (alignment & Qt::AlignHCenter)
        return 1;
    return 0;
}

// Writes one grid into one workbook. It holds the grid by reference, so the grid must outlive it,
// and owns the workbook from its creation in write() until workbook_close() takes it over.
class Writer
{
public:
    Writer(const DataGrid &grid, const QString &title, const QString &subtitle)
        : m_grid(grid), m_title(title), m_subtitle(subtitle), m_columns(tw::gridcells::columns(grid))
    {
    }
    ~Writer()
    {
        if (m_book)
            lxw_workbook_free(m_book); // after a failure: nothing more is written
    }

    bool write(const QString &path, const GridXlsx::Progress &progress);
    QString error() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        // The first message wins: it names the cause, and a later failure that follows from it
        // must not replace it.
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    // Turns a libxlsxwriter result into the bool the writing methods pass up, recording a message
    // for the user when it is an error.
    bool check(lxw_error result)
    {
        if (result == LXW_NO_ERROR)
            return true;
        return fail(errorText(result));
    }
    // Groups the library's codes by what the user can do about them. The library's own text is
    // added in brackets, and the temporary directory is named because constant-memory mode keeps
    // the rows there until the workbook is closed.
    static QString errorText(lxw_error result)
    {
        const QString detail = QString::fromUtf8(lxw_strerror(result));
        switch (result) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return QStringLiteral("内存不足，电子表格没有写成。（%1）").arg(detail);
        case LXW_ERROR_CREATING_XLSX_FILE:
            return QStringLiteral("无法创建文件：没有写入权限，或磁盘已满。（%1）").arg(detail);
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return QStringLiteral("临时目录 %1 无法写入或已满。（%2）").arg(QDir::toNativeSeparators(QDir::tempPath()), detail);
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return QStringLiteral("写入文件失败，磁盘可能已满。（%1）").arg(detail);
        default:
            return QStringLiteral("写入电子表格失败。（%1）").arg(detail);
        }
    }
    lxw_format *format(const FormatKey &key);
    /// The format of a body cell of \a column, cached per column for the eight cases.
    lxw_format *cellFormat(int column, bool bold, bool hiddenZero, bool wrap);
    bool writeText(int row, int col, const QString &text, lxw_format *f);
    bool writeBanner(int row, const QString &text, Role role);
    bool writeHeader();
    bool writeRow(int gridRow, int sheetRow);
    bool writeFooter(int sheetRow);
    void setColumns();

    const DataGrid &m_grid;
    QString m_title;
    QString m_subtitle;
    QList<Column> m_columns;
    // Null before write() creates the workbook and again once it is handed to workbook_close().
    // Non-null in the destructor means that the export stopped halfway.
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    // The formats belong to the workbook, so the pointers are valid only as long as it is.
    QHash<FormatKey, lxw_format *> m_formats;
    // Per column, indexed by the flag bits cellFormat() computes; null means not made yet. It
    // spares the hashing of a FormatKey for each body cell.
    QList<std::array<lxw_format *, 8>> m_cellFormats;
    // The UTF-8 bytes of the last non-empty text writeText() wrote. writeBanner() uses them again
    // for its merge.
    QByteArray m_utf8;
    int m_headerRow = 0; // first row of the column titles
    // Levels of column titles. writeHeader() sets it, and write() needs it to place the first data
    // row.
    int m_levels = 1;
    QString m_error;
};

// Returns the workbook's format for the key, building it on first use. The workbook must exist
// already, since workbook_add_format() registers the format there.
lxw_format *Writer::format(const FormatKey &key)
{
    const auto it = m_formats.constFind(key);
    if (it != m_formats.constEnd())
        return it.value();
    lxw_format *f = workbook_add_format(m_book);
    switch (key.role) {
    case Role::Title:
        format_set_bold(f);
        format_set_font_size(f, 14);
        // Horizontal and vertical alignment are separate properties in libxlsxwriter, so the
        // second call adds to the first and does not replace it.
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        break;
    case Role::Subtitle:
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        break;
    case Role::Header:
        format_set_bold(f);
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_bg_color(f, 0xF0F0F0);
        break;
    case Role::Cell:
    case Role::Footer:
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, key.align == 2 ? LXW_ALIGN_RIGHT : key.align == 1 ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        // An empty picture sets nothing and leaves the general format. With hiddenZero, "#0.00"
        // becomes "#0.00;-#0.00;": the sections for positive and negative numbers, then an empty
        // one for zero, so the cell keeps its value 0 but shows nothing.
        if (!key.numberFormat.isEmpty()) {
            // A hidden zero: the same picture with the zero section left empty.
            const QString picture = key.hiddenZero
                ? key.numberFormat + QStringLiteral(";-") + key.numberFormat + QLatin1Char(';')
                : key.numberFormat;
            format_set_num_format(f, picture.toUtf8().constData());
        }
        if (key.bold || key.role == Role::Footer)
            format_set_bold(f);
        if (key.wrap)
            format_set_text_wrap(f);
        break;
    }
    m_formats.insert(key, f);
    return f;
}

// Writes a text cell, or a formatted blank for an empty text so that border and background stay.
// Text beyond the sheet's limit for one cell is cut, not refused.
bool Writer::writeText(int row, int col, const QString &text, lxw_format *f)
{
    if (text.isEmpty())
        return check(worksheet_write_blank(m_sheet, row, col, f));
    m_utf8 = (text.size() > MaxText ? text.left(MaxText) : text).toUtf8();
    return check(worksheet_write_string(m_sheet, row, col, m_utf8.constData(), f));
}

// Writes a title or subtitle into column 0 and merges it across the table. write() calls it only
// with a non-empty text, so m_utf8 holds this banner's bytes when the merge uses them.
bool Writer::writeBanner(int row, const QString &text, Role role)
{
    // With one column or none this is 0: there is nothing to merge, and the text stays in its
    // single cell.
    const int last = std::max(int(m_columns.size()) - 1, 0);
    lxw_format *f = format(FormatKey(role));
    if (!writeText(row, 0, text, f))
        return false;
    for (int c = 1; c <= last; ++c)
        if (!check(worksheet_write_blank(m_sheet, row, c, f)))
            return false;
    // The height follows the line breaks in the text, not wrapping: a subtitle with two breaks has
    // three lines and gets 45 points. A title has a fixed height.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (role == Role::Title)
        worksheet_set_row(m_sheet, row, 22, nullptr);
    else if (lines > 1)
        worksheet_set_row(m_sheet, row, LineHeight * lines, nullptr);
    // Recorded while the row is the current one, as constant-memory mode requires.
    if (last > 0)
        worksheet_merge_range(m_sheet, row, 0, row, last, m_utf8.isEmpty() ? "" : m_utf8.constData(), f);
    return true;
}

// Writes the column titles, one sheet row per level, and sets m_levels. The column numbers of the
// grid's title cells are used both as sheet columns and as indexes into m_columns, so both must
// count the same columns.
bool Writer::writeHeader()
{
    QList<QStringList> titles;
    for (const Column &c : m_columns)
        titles.append(c.column->titleLevels());
    m_levels = TitleLayout::levelCount(titles);
    const QList<TitleCell> cells = m_grid.titleCells();
    lxw_format *f = format(FormatKey(Role::Header));
    // The sheet is written row by row: a cell's text in its top row, blanks elsewhere; each
    // merge is recorded on its last row, while that row is still being written.
    const QFontMetrics metrics(m_grid.titleFont());
    for (int level = 0; level < m_levels; ++level) {
        const int row = m_headerRow + level;
        // Titles whose last level is this one. The pointers lead into cells, which must not change
        // while the loop runs.
        QList<const TitleCell *> ending;
        int lines = 1;
        for (const TitleCell &cell : cells) {
            // Skips titles that do not cover this level. One with level 0 and levelSpan 2 takes
            // part in levels 0 and 1.
            if (level < cell.level || level >= cell.level + cell.levelSpan)
                continue;
            if (level == cell.level && cell.levelSpan == 1) {
                // A title wider than its cell wraps, as the grid's header wraps it.
                int width = 0;
                for (int c = cell.firstColumn; c <= cell.lastColumn; ++c)
                    width += m_columns[c].column->width();
                const int text = metrics.horizontalAdvance(cell.text);
                // The text width divided by the usable width (6 pixels less than the cell),
                // rounded up, and three lines at most. In a cell of 100 pixels a text of 94 gives
                // 187 / 94 = 1 line, and one of 95 gives 188 / 94 = 2.
                lines = std::max(lines, std::min(3, (text + width - 7) / std::max(width - 6, 1)));
            }
            for (int c = cell.firstColumn; c <= cell.lastColumn; ++c) {
                const bool first = level == cell.level && c == cell.firstColumn;
                if (first ? !writeText(row, c, cell.text, f) : !check(worksheet_write_blank(m_sheet, row, c, f)))
                    return false;
            }
            // A title of a single cell is left out, because libxlsxwriter refuses to merge a range
            // of one cell.
            if (level == cell.level + cell.levelSpan - 1
                && (cell.levelSpan > 1 || cell.lastColumn > cell.firstColumn))
                ending.append(&cell);
        }
        if (lines > 1)
            worksheet_set_row(m_sheet, row, LineHeight * lines, nullptr);
        for (const TitleCell *cell : ending) {
            const QByteArray text = cell->text.left(MaxText).toUtf8();
            worksheet_merge_range(m_sheet, m_headerRow + cell->level, cell->firstColumn,
                                  m_headerRow + cell->level + cell->levelSpan - 1, cell->lastColumn,
                                  text.constData(), f);
        }
    }
    return true;
}

// Each flag is one bit of the index: bold with a hidden zero, unwrapped, is 4 + 2 = 6. The
// reference points into the cache, so assigning to it fills the slot for the following rows.
lxw_format *Writer::cellFormat(int column, bool bold, bool hiddenZero, bool wrap)
{
    lxw_format *&cached = m_cellFormats[column][(bold ? 4 : 0) | (hiddenZero ? 2 : 0) | (wrap ? 1 : 0)];
    if (!cached) {
        const Column &c = m_columns[column];
        FormatKey key;
        key.align = alignOf(m_grid.cellAlignment(c.column));
        // An amount always gets a picture, its column's or AmountFormat. Integers and floats get
        // one only when the column has it, and other kinds keep the general format.
        if (c.kind == Kind::Amount)
            key.numberFormat = c.column->displayFormat().isEmpty() ? AmountFormat : c.column->displayFormat();
        else if (c.kind == Kind::Number || c.kind == Kind::Float)
            key.numberFormat = c.column->displayFormat();
        // Without a picture there is no zero section to empty, so the flag is dropped and the key
        // equals that of the plain format. writeRow() writes such a zero as a blank instead.
        key.hiddenZero = hiddenZero && !key.numberFormat.isEmpty();
        key.bold = bold;
        key.wrap = wrap;
        cached = format(key);
    }
    return cached;
}

// Writes one record, a cell per column, and sets the row's height last. Rows must come in
// ascending order, since a finished row cannot be reopened in constant-memory mode.
bool Writer::writeRow(int gridRow, int sheetRow)
{
    const DataSet &dataSet = *m_grid.dataSet();
    const bool hook = bool(m_grid.onDrawColumnCell);
    int lines = 1;
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        bool bold = false;
        bool invisible = false;
        // Without a draw hook both flags stay false and no style is computed for the cell.
        if (hook) {
            const CellStyle style = m_grid.cellStyle(gridRow, c.index, QRect(), m_grid.palette());
            bold = style.bold();
            invisible = style.isHidden();
        }
        // A column without a field still gets a formatted blank, so the table's borders have no
        // gap.
        if (c.field < 0) {
            if (!check(worksheet_write_blank(m_sheet, sheetRow, i, cellFormat(i, bold, false, false))))
                return false;
            continue;
        }
        lxw_error result = LXW_NO_ERROR;
        switch (c.kind) {
        case Kind::Amount: {
            // Invisible only selects a picture that hides zero. An amount other than zero is shown
            // even when the grid draws it invisible.
            lxw_format *f = cellFormat(i, bold, invisible, false);
            // Null becomes a blank cell, distinct from an amount of 0. The cast to double comes
            // before the division, so the decimals are kept.
            const QVariant v = dataSet.valueAt(gridRow, c.field);
            result = v.isNull() ? worksheet_write_blank(m_sheet, sheetRow, i, f)
                                : worksheet_write_number(m_sheet, sheetRow, i,
                                                         double(v.value<Currency>().raw()) / Currency::Scale, f);
            break;
        }
        case Kind::Number:
        case Kind::Float: {
            lxw_format *f = cellFormat(i, bold, invisible, false);
            const QVariant v = dataSet.valueAt(gridRow, c.field);
            const double number = v.toDouble();
            // Without a picture to hide it, a zero drawn invisible is written blank.
            result = v.isNull() || (invisible && number == 0 && c.column->displayFormat().isEmpty())
                ? worksheet_write_blank(m_sheet, sheetRow, i, f)
                : worksheet_write_number(m_sheet, sheetRow, i, number, f);
            break;
        }
        case Kind::Flag: {
            // As a check mark, the way the grid and the printout show it: a spreadsheet
            // writes a boolean as TRUE or FALSE, which reads like a value of the table.
            lxw_format *f = cellFormat(i, bold, false, false);
            if (m_grid.cellChecked(gridRow, c.column)) {
                if (!writeText(sheetRow, i, QStringLiteral("✓"), f))
                    return false;
            } else {
                result = worksheet_write_blank(m_sheet, sheetRow, i, f);
            }
            break;
        }
        case Kind::Text: {
            // An invisible text is left out entirely, unlike a number, whose value can stay in the
            // cell behind its format.
            const QString text = invisible ? QString() : m_grid.cellText(gridRow, c.column);
            const int breaks = int(text.count(QLatin1Char('\n')));
            lines = std::max(lines, breaks + 1);
            // A line break shows in a spreadsheet only in a wrapped cell, so a text with breaks is
            // wrapped even if its column is not.
            if (!writeText(sheetRow, i, text, cellFormat(i, bold, false, breaks > 0 || c.column->wordWrap())))
                return false;
            break;
        }
        }
        // Covers the calls that only stored their result. Texts were checked inside writeText()
        // and leave it at LXW_NO_ERROR.
        if (!check(result))
            return false;
    }
    // Counts line breaks only, so a long text that merely wraps does not raise the row. It must
    // run before the next row is begun.
    if (lines > 1)
        worksheet_set_row(m_sheet, sheetRow, LineHeight * lines, nullptr);
    return true;
}

// Writes the footer cells by the type of their value: currency in AmountFormat, doubles and 64-bit
// integers as numbers in the general format, anything else as text. A column without a footer
// value yields an empty text and so a bordered blank.
bool Writer::writeFooter(int sheetRow)
{
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        FormatKey key(Role::Footer);
        key.align = alignOf(c.column->footerAlignment());
        const QVariant v = m_grid.footerValue(c.column);
        lxw_error result = LXW_NO_ERROR;
        if (v.userType() == qMetaTypeId<Currency>()) {
            key.numberFormat = AmountFormat; // the footer shows sums so, whatever the column's format
            result = worksheet_write_number(m_sheet, sheetRow, i, double(v.value<Currency>().raw()) / Currency::Scale,
                                            format(key));
        } else if (v.userType() == QMetaType::Double || v.userType() == QMetaType::LongLong) {
            result = worksheet_write_number(m_sheet, sheetRow, i, v.toDouble(), format(key));
        } else if (!writeText(sheetRow, i, v.toString(), format(key))) {
            return false;
        }
        if (!check(result))
            return false;
    }
    return true;
}

void Writer::setColumns()
{
    // Sheet columns take the grid's widths in pixels, with 8 as the least so that a collapsed
    // column can still be seen.
    for (int i = 0; i < m_columns.size(); ++i)
        worksheet_set_column_pixels(m_sheet, i, i, std::max(m_columns[i].column->width(), 8), nullptr);
}

// Writes the whole workbook to path. It is meant to run once per Writer, as it creates the
// workbook and fills the caches from empty. After it returns false, error() holds the reason and
// the file at path is not usable.
bool Writer::write(const QString &path, const GridXlsx::Progress &progress)
{
    const int rows = m_grid.rowCount();
    if (m_columns.size() > MaxColumns)
        return fail(QStringLiteral("表格有 %1 列，超过电子表格的 %2 列上限。").arg(m_columns.size()).arg(MaxColumns));
    // One array of eight null pointers per column; cellFormat() indexes it without a check, so
    // this must come before any body cell.
    m_cellFormats.fill({}, m_columns.size());

    const QByteArray file = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // Rows go to a file in tmpdir as soon as the next one begins. That bounds the memory and fixes
    // the top-down order of everything below.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmp.constData());
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(file.constData(), &options);
    if (!m_book)
        return fail(QStringLiteral("无法创建电子表格。"));
    QString sheetName = m_title.left(31);
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        sheetName.replace(bad, QLatin1Char('_'));
    sheetName = sheetName.trimmed();
    if (sheetName.startsWith(QLatin1Char('\'')) || sheetName.endsWith(QLatin1Char('\'')))
        sheetName.clear();
    const QByteArray sheetUtf8 = sheetName.toUtf8();
    // A null name makes the library choose its default. The second attempt below does the same
    // when it refuses the name made from the title, so an odd title does not stop the export.
    m_sheet = workbook_add_worksheet(m_book, sheetUtf8.isEmpty() ? nullptr : sheetUtf8.constData());
    if (!m_sheet)
        m_sheet = workbook_add_worksheet(m_book, nullptr);
    if (!m_sheet)
        return fail(QStringLiteral("无法创建电子表格。"));
    setColumns();

    // Counts the banners actually written. With title and subtitle the header starts at row 2,
    // with neither at row 0.
    int row = 0;
    if (!m_title.isEmpty() && !writeBanner(row++, m_title, Role::Title))
        return false;
    if (!m_subtitle.isEmpty() && !writeBanner(row++, m_subtitle, Role::Subtitle))
        return false;
    m_headerRow = row;
    if (!writeHeader())
        return false;
    // Known only after writeHeader() has set m_levels, which is why the row limit is checked here.
    // With two banners, two title levels and a footer, 1048576 - 4 - 1 = 1048571 data rows fit.
    // The sum is made in 64 bits so it cannot overflow.
    const int firstDataRow = m_headerRow + m_levels;
    const int footerRows = m_grid.hasFooter() ? 1 : 0;
    if (qint64(firstDataRow) + rows + footerRows > MaxRows)
        return fail(QStringLiteral("表格有 %1 行，超过电子表格的 %2 行上限。").arg(rows).arg(MaxRows));
    // Kept between 0 and the number of columns, whatever the grid reports.
    const int frozen = std::min<int>(m_grid.frozenColumns(), int(m_columns.size()));
    worksheet_freeze_panes(m_sheet, firstDataRow, std::max(frozen, 0));

    for (int r = 0; r < rows; ++r) {
        // Asked before rows 0, 1000, 2000 and so on. A false answer ends the export as a failure,
        // and writeFile() then leaves the target alone.
        if (progress && r % ProgressStep == 0 && !progress(r, rows))
            return fail(QStringLiteral("已取消。"));
        if (!writeRow(r, firstDataRow + r))
            return false;
    }
    if (footerRows && !writeFooter(firstDataRow + rows))
        return false;

    // workbook_close() frees the workbook even when it fails. Clearing m_book first keeps the
    // destructor from freeing it a second time.
    lxw_workbook *book = m_book;
    m_book = nullptr;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return check(closed);
    // The file is complete by now, so the answer to this last call is ignored. For a grid without
    // rows it is the only call.
    if (progress)
        progress(rows, rows);
    return true;
}

} // namespace

bool GridXlsx::writeFile(const DataGrid &grid, const QString &path, const QString &title, const QString &subtitle,
                         QString *error, const Progress &progress)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QFileInfo target(path);
    // Written beside the target under another name, then moved over it in one step.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(target.fileName()));
    // open() creates the file under its unique name. Closing it below leaves it on disk, where
    // libxlsxwriter opens it again by name.
    if (!temporary.open())
        return fail(QStringLiteral("无法创建文件“%1”：%2").arg(target.fileName(), temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    // Declared after the temporary file and so destroyed before it: on failure the workbook is
    // freed first, then the file is removed.
    Writer writer(grid, title, subtitle);
    if (!writer.write(temporaryPath, progress))
        return fail(writer.error());
    // Both names are in the same directory and so on one file system, where rename() can replace
    // an existing target in a single step.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("无法保存文件“%1”：%2").arg(target.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    // The file now lives under the target's name, and there is nothing left for the QTemporaryFile
    // to remove.
    temporary.setAutoRemove(false);
    // The temporary file was private; the export gets a document's ordinary permissions.
    QFile::setPermissions(target.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
