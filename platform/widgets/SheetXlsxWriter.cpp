// Writing sheets as XLSX through libxlsxwriter: beside the target under another name, then
// moved over it in one step, so a failure leaves the target as it was.
#include "Sheets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Owns one libxlsxwriter workbook from creation to close() or destruction. Call add() once per
// sheet, in the order the sheets should appear, then close() once; after close() the pointer is
// null, so no further add() may follow.
class Book
{
public:
    explicit Book(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        const QByteArray tmp = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options = {};
        options.tmpdir = const_cast<char *>(tmp.constData());
        m_book = workbook_new_opt(file.constData(), &options);
        if (!m_book)
            throw SheetError(QStringLiteral("无法创建电子表格。"));
    }
    // Still holds a book only when close() was not reached, for instance because add() threw.
    // Freeing releases the memory without writing a workbook file.
    ~Book()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    void add(const Sheet &sheet)
    {
        const QByteArray name = sheet.name.toUtf8();
        // A null name lets the library number the sheet itself ("Sheet1"). It returns null for a
        // name it refuses, such as a duplicate, one over 31 characters or one containing "/".
        lxw_worksheet *ws = workbook_add_worksheet(m_book, name.isEmpty() ? nullptr : name.constData());
        if (!ws)
            throw SheetError(QStringLiteral("工作表名“%1”不能使用").arg(sheet.name));
        // Filled in the order of sheet.styles, so a cell's style index is also its index here.
        // value() gives nullptr, meaning no format, for an index outside the list. The workbook
        // owns the formats.
        QList<lxw_format *> formats;
        for (const SheetStyle &s : sheet.styles) {
            lxw_format *f = workbook_add_format(m_book);
            if (!s.locked)
                format_set_unlocked(f);
            if (s.bold)
                format_set_bold(f);
            if (s.wrap)
                format_set_text_wrap(f);
            if (s.align)
                format_set_align(f, s.align == 1 ? LXW_ALIGN_LEFT : s.align == 2 ? LXW_ALIGN_CENTER : LXW_ALIGN_RIGHT);
            // The library keeps vertical and horizontal alignment apart, so this does not undo the
            // call above.
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            if (!s.numberFormat.isEmpty())
                format_set_num_format(f, s.numberFormat.toUtf8().constData());
            if (s.background.isValid()) {
                format_set_pattern(f, LXW_PATTERN_SOLID);
                // rgb() carries alpha in its top byte and the library wants 0xRRGGBB: 0xFFFFEE00
                // becomes 0xFFEE00.
                format_set_bg_color(f, s.background.rgb() & 0xFFFFFF);
            }
            format_set_border(f, LXW_BORDER_THIN);
            format_set_border_color(f, 0xC0C0C0);
            formats.append(f);
        }
        for (auto it = sheet.columnWidths.cbegin(); it != sheet.columnWidths.cend(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);
        // Must follow the widths loop: the last call for a column replaces the earlier one, so a
        // plain width set afterwards would show the column again. For the same reason the width is
        // passed a second time here.
        for (int c : sheet.hiddenColumns) {
            lxw_row_col_options hidden = {};
            hidden.hidden = 1;
            worksheet_set_column_opt(ws, lxw_col_t(c), lxw_col_t(c), sheet.columnWidths.value(c, LXW_DEF_COL_WIDTH), nullptr, &hidden);
        }
        for (auto it = sheet.rowHeights.cbegin(); it != sheet.rowHeights.cend(); ++it)
            worksheet_set_row(ws, lxw_row_t(it.key()), it.value(), nullptr);
        // Also after the heights, because worksheet_set_row() would clear the hidden flag. A row
        // in both sets ends up hidden with the default height.
        for (int r : sheet.hiddenRows) {
            lxw_row_col_options hidden = {};
            hidden.hidden = 1;
            worksheet_set_row_opt(ws, lxw_row_t(r), LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
        }
        // QRect's right() and bottom() are inclusive, as the library expects: QRect(0, 1, 3, 1) is
        // A2:C2. Only the text and style of the top-left cell are used.
        for (const QRect &m : sheet.merges) {
            const SheetCell &first = sheet.cell(m.top(), m.left());
            const QByteArray text = first.text.toUtf8();
            worksheet_merge_range(ws, lxw_row_t(m.top()), lxw_col_t(m.left()), lxw_row_t(m.bottom()), lxw_col_t(m.right()),
                                  text.constData(), formats.value(first.style));
        }
        const auto merged = [&](int r, int c) {
            return std::any_of(sheet.merges.cbegin(), sheet.merges.cend(),
                               [&](const QRect &m) { return m.contains(c, r); });
        };
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int c = 0; c < sheet.columnCount(); ++c) {
                const SheetCell &cell = sheet.cell(r, c);
                // The merge has already written these cells; writing one again would replace its
                // content.
                if (!sheet.merges.isEmpty() && merged(r, c))
                    continue;
                lxw_format *f = formats.value(cell.style);
                lxw_error e = LXW_NO_ERROR;
                // Tested before the kind, because ofFormula() makes a cell of kind Number, which
                // would otherwise be written as a constant.
                if (!cell.formula.isEmpty()) {
                    e = worksheet_write_formula_num(ws, lxw_row_t(r), lxw_col_t(c), cell.formula.toUtf8().constData(), f, cell.number);
                } else if (cell.kind == SheetCell::Kind::Number) {
                    e = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell.number, f);
                } else if (cell.kind == SheetCell::Kind::Text) {
                    // The temporary UTF-8 bytes live until the end of the full expression, so the
                    // pointer is valid throughout the call.
                    e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cell.text.toUtf8().constData(), f);
                } else if (cell.style != 0) {
                    // A cell without content still needs a record to show its border or fill, or
                    // to be unlocked. With style 0 nothing is written.
                    e = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
                }
                // Reached for example when a row or column lies beyond the XLSX limits or a text
                // is longer than 32,767 characters.
                if (e != LXW_NO_ERROR)
                    throw SheetError(QStringLiteral("无法写入单元格 %1：%2").arg(sheetCellName(r, c), QString::fromUtf8(lxw_strerror(e))));
            }
        if (sheet.freezeRows || sheet.freezeColumns)
            worksheet_freeze_panes(ws, lxw_row_t(sheet.freezeRows), lxw_col_t(sheet.freezeColumns));
        if (sheet.printFitWidth) {
            worksheet_set_landscape(ws);
            // One page wide, and 0 for as many pages tall as needed.
            worksheet_fit_to_pages(ws, 1, 0);
            // Frozen rows are repeated on each printed page: 2 gives rows 0 to 1. Without the
            // check, 0 would become -1 and wrap to a huge unsigned row.
            if (sheet.freezeRows > 0)
                worksheet_repeat_rows(ws, 0, lxw_row_t(sheet.freezeRows - 1));
        }
        if (sheet.protect) {
            lxw_protection protection = {};
            protection.format_columns = 1; // widths may change; cells only where unlocked
            protection.format_rows = 1;
            worksheet_protect(ws, nullptr, &protection);
        }
    }
    void close()
    {
        // workbook_close() writes the file and frees the workbook even when it fails, so the
        // pointer is given up first; otherwise the destructor would free it again.
        lxw_workbook *book = std::exchange(m_book, nullptr);
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR)
            throw SheetError(QStringLiteral("无法写入电子表格：%1").arg(QString::fromUtf8(lxw_strerror(e))));
    }

private:
    lxw_workbook *m_book = nullptr;
};

} // namespace

void SheetFiles::writeXlsx(const QList<Sheet> &sheets, const QString &path)
{
    const QFileInfo target(path);
    // In the target's own directory, since rename() cannot move a file across file systems.
    // "book.xlsx" gets a name like ".book.xlsx.AbC123".
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(target.fileName()));
    if (!temporary.open())
        throw SheetError(QStringLiteral("无法创建文件“%1”：%2").arg(target.fileName(), temporary.errorString()));
    // Asked for before close(), because on Linux Qt may hold the file unnamed until its name is
    // requested. Closing keeps the file, and the object still deletes it if something below
    // throws.
    const QString temporaryPath = temporary.fileName();
    temporary.close();
    {
        Book book(temporaryPath);
        for (const Sheet &sheet : sheets)
            book.add(sheet);
        book.close();
    }
    // std::rename() replaces an existing target, which QFile::rename() refuses to do.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw SheetError(QStringLiteral("无法保存文件“%1”：%2").arg(target.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    // Only now, so that a failed rename still removes the temporary file.
    temporary.setAutoRemove(false);
    // QTemporaryFile creates files for the owner alone, and the rename carried that mode over to
    // the target.
    QFile::setPermissions(target.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}
