// Reading CSV as a sheet of texts: quoted fields with doubled quotes and line breaks, comma
// separated, lines ended by CR LF or LF.
#include "Sheets.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr qint64 MaxCsvSize = qint64(256) * 1024 * 1024;

// Tries a byte order mark, then UTF-8, then GB18030. The order matters: UTF-8 bytes often decode
// as GB18030 without an error, but into wrong characters.
QString decode(const QByteArray &bytes, const QString &name)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    {
        // Stateless makes a sequence cut off at the end of the data count as an error.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    // Not UTF-8: the Chinese code page of older spreadsheet programs (GB18030 reads GBK).
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        const QString text = gbk(bytes);
        if (!gbk.hasError())
            return text;
    }
    throw SheetError(QStringLiteral("“%1”既不是 UTF-8 也不是 GBK 编码的文本").arg(name));
}

} // namespace

Sheet SheetFiles::readCsv(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("无法打开“%1”：%2").arg(name, file.errorString()));
    if (file.size() > MaxCsvSize)
        throw SheetError(QStringLiteral("“%1”过大").arg(name));
    const QString text = decode(file.readAll(), name);

    Sheet sheet;
    sheet.name = QFileInfo(path).completeBaseName();
    int row = 0, column = 0;
    QString field;
    // wasQuoted tells "" from nothing: a,"",b stores an empty text in column 1, while a,,b stores
    // no cell there.
    bool quoted = false, wasQuoted = false;
    const auto endField = [&] {
        if (!field.isEmpty() || wasQuoted)
            sheet.set(row, column, SheetCell::ofText(field));
        field.clear();
        wasQuoted = false;
        ++column;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                // Two quotes inside a quoted field stand for one: "a""b" is read as a"b.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == u'"' && field.isEmpty() && !wasQuoted) {
            // A quote opens a field only at its start; in ab"c it is an ordinary character.
            quoted = wasQuoted = true;
        } else if (ch == u',') {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endField();
            ++row;
            column = 0;
        } else {
            field += ch;
        }
    }
    // Counts records, not lines of the file, since a line break inside quotes does not advance
    // row.
    if (quoted)
        throw SheetError(QStringLiteral("“%1”的第 %2 行有未结束的引号").arg(name).arg(row + 1));
    // Ends a last record that has no line break after it. After a final line break all three
    // conditions are false, and no extra row appears.
    if (!field.isEmpty() || wasQuoted || column > 0)
        endField();
    return sheet;
}
