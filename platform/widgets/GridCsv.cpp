/*
 * Turns a grid into CSV: writeFile opens a save file and hands it to write, which sends the
 * titles, the rows and the footer through one LineWriter. A cell's text is chosen by its column's
 * kind, then quoted, joined into a line and collected as UTF-8 until a block is large enough for
 * the device. Because of that buffering, a refused write is noticed only when a block goes out,
 * perhaps many rows after the text was made.
 */
#include "GridCsv.h"

#include "DataGrid.h"
#include "DataGridColumn.h"
#include "GridCells_p.h"
#include "platform/data/Currency.h"
#include "platform/data/DataSet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

using namespace tw::gridcells;

namespace {

constexpr int ProgressStep = 1000;   // rows between two progress calls
constexpr qsizetype FlushSize = 1 << 16;

QString cellField(const DataGrid &grid, const DataSet &dataSet, const Column &c, int row)
{
    // A missing field still yields an empty text, so that the later cells stay under their own
    // titles.
    if (c.field < 0)
        return QString();
    switch (c.kind) {
    case Kind::Flag:
        return grid.cellChecked(row, c.column) ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Amount: {
        const QVariant v = dataSet.valueAt(row, c.field);
        return v.isNull() ? QString() : v.value<Currency>().toString();
    }
    case Kind::Float: {
        const QVariant v = dataSet.valueAt(row, c.field);
        return v.isNull() ? QString() : plainNumber(v.toDouble());
    }
    case Kind::Number: {
        const QVariant v = dataSet.valueAt(row, c.field);
        return v.isNull() ? QString() : v.toString();
    }
    case Kind::Text:
        break;
    }
    // Only texts get the apostrophe: an amount such as -1234.5 also begins with "-" but has to
    // stay a number.
    return GridCsv::textCell(grid.cellText(row, c.column));
}

QString footerField(const DataGrid &grid, const Column &c)
{
    const QVariant v = grid.footerValue(c.column);
    if (v.userType() == qMetaTypeId<Currency>())
        return v.value<Currency>().toString();
    if (v.userType() == QMetaType::Double)
        return plainNumber(v.toDouble());
    return v.toString();
}

class LineWriter
{
public:
    explicit LineWriter(QIODevice &out) : m_out(out) { m_buffer.reserve(FlushSize + 4096); }

    void field(const QString &text)
    {
        // The flag, not an empty m_line, tells the first field: "" followed by "5" must give ",5",
        // and testing m_line would drop that comma.
        if (!m_first)
            m_line += QLatin1Char(',');
        m_first = false;
        m_line += GridCsv::quoted(text);
    }
    bool endLine()
    {
        m_line += QLatin1String("\r\n");
        m_buffer += m_line.toUtf8();
        m_line.clear();
        m_first = true;
        // Below 65536 bytes nothing is sent and the result is true; the line that reaches the
        // limit goes out whole with its block.
        return m_buffer.size() < FlushSize || flush();
    }
    bool raw(const QByteArray &bytes)
    {
        m_buffer += bytes;
        return true;
    }
    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        // A device that takes only part of the block counts as failed.
        const bool ok = m_out.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return ok;
    }

private:
    QIODevice &m_out;
    QByteArray m_buffer;
    QString m_line;
    bool m_first = true;
};

QString writeFailed(const QIODevice &out)
{
    const QString reason = out.errorString();
    return reason.isEmpty() ? QStringLiteral("写入失败。") : QStringLiteral("写入失败：%1").arg(reason);
}

} // namespace

QString GridCsv::textCell(const QString &text)
{
    // A spreadsheet takes such a cell as a formula: these files leave the office.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString GridCsv::quoted(const QString &field)
{
    bool needs = false;
    for (const QChar ch : field) {
        if (ch == QLatin1Char(',') || ch == QLatin1Char('"') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return field;
    QString result;
    result.reserve(field.size() + 2);
    result += QLatin1Char('"');
    // The field a"b comes out as "a""b": the inner quote is doubled and the whole enclosed.
    for (const QChar ch : field) {
        if (ch == QLatin1Char('"'))
            result += QLatin1Char('"');
        result += ch;
    }
    result += QLatin1Char('"');
    return result;
}

bool GridCsv::write(const DataGrid &grid, QIODevice &out, QString *error, const Progress &progress)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QList<Column> columns = tw::gridcells::columns(grid);
    LineWriter writer(out);
    writer.raw(QByteArrayLiteral("\xEF\xBB\xBF"));
    for (const Column &c : columns)
        writer.field(wholeTitle(c.column));
    if (!writer.endLine())
        return fail(writeFailed(out));

    // The row count and the column list are taken once, so a progress callback must leave the
    // grid's rows and columns as they are.
    const int rows = grid.rowCount();
    const DataSet *dataSet = grid.dataSet();
    for (int row = 0; row < rows; ++row) {
        // With 2500 rows the calls come before rows 0, 1000 and 2000, then once more at the end
        // with 2500.
        if (progress && row % ProgressStep == 0 && !progress(row, rows))
            return fail(QStringLiteral("已取消。"));
        for (const Column &c : columns)
            writer.field(cellField(grid, *dataSet, c, row));
        if (!writer.endLine())
            return fail(writeFailed(out));
    }
    if (grid.hasFooter()) {
        for (const Column &c : columns)
            writer.field(footerField(grid, c));
        writer.endLine();
    }
    // Sends what is still below the block size; a small grid reaches the device only here.
    if (!writer.flush())
        return fail(writeFailed(out));
    if (progress)
        progress(rows, rows);
    return true;
}

bool GridCsv::writeFile(const DataGrid &grid, const QString &path, QString *error, const Progress &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法创建文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    if (!write(grid, file, error, progress)) {
        // QSaveFile collects the output in a temporary file, which is discarded here instead of
        // replacing the target; write has already set the error.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("无法保存文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    return true;
}
