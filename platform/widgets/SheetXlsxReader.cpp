// Reading XLSX: the zip through QuaZip, each part with QXmlStreamReader. Only what a table
// needs is read: sheet names and order, shared and inline strings, cell values and whether
// a formula's value is stored. Styles, drawings and everything else are skipped.
#include "Sheets.h"

#include "SheetZip_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <dlfcn.h>

#include <optional>

namespace {

// A part larger than this is refused rather than unpacked (a table of a million cells
// stays well below it).
constexpr qint64 MaxPartSize = qint64(512) * 1024 * 1024;

// The private copy of libtarnwick_sheetzip.so beside this library (SheetZip_p.h says why).
struct ZipLibrary
{
    TwZipOpen open = nullptr;
    TwZipRead read = nullptr;
    TwZipFree free = nullptr;
    TwZipClose close = nullptr;
    // Empty when the library is usable. Otherwise the four pointers must not be called, and
    // Package throws this text.
    QString error;

    static const ZipLibrary &instance()
    {
        // Loaded on first use and once per process. A failed load is remembered too, so later
        // calls report the same error without trying again.
        static const ZipLibrary library;
        return library;
    }

private:
    ZipLibrary()
    {
        Dl_info self{};
        QString folder;
        // Asks the loader which file contains this very function; that gives the folder of this
        // library wherever it is installed.
        if (dladdr(reinterpret_cast<void *>(&ZipLibrary::instance), &self) && self.dli_fname)
            folder = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath();
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/libtarnwick_sheetzip.so"));
        // RTLD_NOW reports unresolved symbols here and not at the first call. RTLD_LOCAL hides the
        // library's symbols from others, and RTLD_DEEPBIND makes it prefer its own. The handle is
        // never closed, so the pointers stay valid until the process ends.
        void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!handle) {
            error = QStringLiteral("无法加载读取 XLSX 的库：%1").arg(QString::fromLocal8Bit(dlerror()));
            return;
        }
        open = reinterpret_cast<TwZipOpen>(dlsym(handle, "tw_zip_open"));
        read = reinterpret_cast<TwZipRead>(dlsym(handle, "tw_zip_read"));
        free = reinterpret_cast<TwZipFree>(dlsym(handle, "tw_zip_free"));
        close = reinterpret_cast<TwZipClose>(dlsym(handle, "tw_zip_close"));
        if (!open || !read || !free || !close)
            error = QStringLiteral("读取 XLSX 的库不完整");
    }
};

// An open XLSX package whose parts are read by name. The constructor throws when it cannot open
// the file, so an existing object always has a zip to close. Copying is disabled because two
// copies would close the same handle.
class Package
{
public:
    explicit Package(const QString &path) : m_lib(ZipLibrary::instance()), m_name(QFileInfo(path).fileName())
    {
        if (!m_lib.error.isEmpty())
            throw SheetError(m_lib.error);
        if (!QFileInfo::exists(path))
            throw SheetError(QStringLiteral("文件“%1”不存在").arg(m_name));
        char error[512] = {};
        m_zip = m_lib.open(QFile::encodeName(path).constData(), error, sizeof error);
        if (!m_zip)
            throw SheetError(QStringLiteral("“%1”不是 XLSX 工作簿（%2）").arg(m_name, QString::fromUtf8(error)));
    }
    ~Package() { m_lib.close(m_zip); }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    /// The part's bytes; nullopt when the package has no such part.
    std::optional<QByteArray> tryRead(const QString &part)
    {
        QByteArray data;
        if (!fetch(part, data))
            return std::nullopt;
        return data;
    }
    // For parts the workbook cannot do without: a missing one is an error here, where tryRead()
    // returns nullopt.
    QByteArray read(const QString &part)
    {
        std::optional<QByteArray> data = tryRead(part);
        if (!data)
            throw SheetError(QStringLiteral("“%1”缺少 %2，不是完整的 XLSX 工作簿").arg(m_name, part));
        return *data;
    }
    const QString &name() const { return m_name; }

private:
    // Reads one part into a QByteArray. The library answers 0 for a part that does not exist, a
    // negative number for a failure described in error, and a positive one with a buffer that the
    // caller must free.
    bool fetch(const QString &part, QByteArray &into)
    {
        char *data = nullptr;
        long long size = 0;
        char error[512] = {};
        const int got = m_lib.read(m_zip, part.toUtf8().constData(), MaxPartSize, &data, &size, error, sizeof error);
        if (got == 0)
            return false;
        if (got < 0)
            throw SheetError(QStringLiteral("“%1”中的 %2 %3").arg(m_name, part, QString::fromUtf8(error)));
        // The bytes are copied first, then the buffer goes back to the library that allocated it,
        // not to this library's own free().
        into = QByteArray(data, qsizetype(size));
        m_lib.free(data);
        return true;
    }

    const ZipLibrary &m_lib;
    void *m_zip = nullptr;
    QString m_name;
};

// To be called after a reading loop: atEnd() is also true after an XML error, so without this
// check a damaged part would pass for a short one.
void checkXml(const QXmlStreamReader &xml, const Package &package, const QString &part)
{
    if (xml.hasError())
        throw SheetError(QStringLiteral("“%1”中的 %2 不是有效的 XML：%3").arg(package.name(), part, xml.errorString()));
}

// "xl/" + "worksheets/sheet1.xml", or an absolute target.
QString resolve(const QString &base, const QString &target)
{
    // Names in the zip have no leading slash, so an absolute target only loses its own.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // With base "xl", "../custom/a.xml" gives "custom/a.xml". A ".." at the root has nothing
        // to remove and is ignored.
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u".") {
            parts.append(p);
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Maps the relationships in a .rels part to resolved part names. The key is Id, a line feed, then
// Type, so callers can take the Id from its front or match the Type at its end. A missing part
// gives an empty map.
QHash<QString, QString> relationships(Package &package, const QString &part, const QString &base)
{
    QHash<QString, QString> targets;
    const std::optional<QByteArray> bytes = package.tryRead(part);
    if (!bytes)
        return targets;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            continue;
        const auto a = xml.attributes();
        // An external target is not a part of this package, so it is left out.
        if (a.value(QLatin1String("TargetMode")) != u"External")
            targets.insert(a.value(QLatin1String("Id")).toString() + QLatin1Char('\n') + a.value(QLatin1String("Type")).toString(),
                           resolve(base, a.value(QLatin1String("Target")).toString()));
    }
    checkXml(xml, package, part);
    return targets;
}

// The text of a string item (<si> or <is>): its <t>, or its runs' <t>, without phonetic runs.
QString stringItem(QXmlStreamReader &xml)
{
    // The reader must stand on the item's start element and is left on its end element. Two runs
    // holding "ab" and "c" give "abc".
    QString text;
    // Copied, because name() is a view that changes as the reader moves on.
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QStringList sharedStrings(Package &package, const QString &part)
{
    // Cells refer to these strings by position, so empty items are added as well; leaving one out
    // would shift all that follow. Without the part the list is empty.
    QStringList strings;
    const std::optional<QByteArray> bytes = part.isEmpty() ? std::nullopt : package.tryRead(part);
    if (!bytes)
        return strings;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            strings.append(stringItem(xml));
    }
    checkXml(xml, package, part);
    return strings;
}

// "AB12" as row 11, column 27; false for anything else.
bool parseReference(QStringView ref, int *row, int *column)
{
    // The letters are a number in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, so column 27
    // counted from 0. The test on c stops long letter sequences before the product can overflow.
    // The outputs are set only on success.
    int c = 0, i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z' || c > 16384)
            return false;
        c = c * 26 + (ch - u'A' + 1);
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > 1048576)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

// Reads the cells of one worksheet part into sheet, whose name is already set and appears in the
// error messages. Empty cells are not stored.
void readSheet(Package &package, const QString &part, const QStringList &strings, Sheet &sheet)
{
    QXmlStreamReader xml(package.read(part));
    // The position last read. Starting at -1 makes a first row or cell without a reference land on
    // 0.
    int row = -1, column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a valid number follows the previous one: after r="5", stored as 4, the
            // next such row is 5.
            row = ok && r >= 1 ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        const auto a = xml.attributes();
        // A cell without a reference comes right after the previous one. A reference, when
        // present, sets both row and column, and the next cell counts on from there.
        int r = row, c = column + 1;
        if (a.hasAttribute(QLatin1String("r")) && !parseReference(a.value(QLatin1String("r")), &r, &c))
            throw SheetError(QStringLiteral("工作表“%1”中的单元格名“%2”无效").arg(sheet.name, a.value(QLatin1String("r")).toString()));
        row = std::max(r, 0);
        column = c;
        const QString type = a.value(QLatin1String("t")).toString();
        SheetCell cell;
        bool hasFormula = false, hasValue = false;
        QString value;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"f") {
                hasFormula = true;
                cell.formula = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // Cells that share a formula may have an empty <f>. The placeholder keeps the
                // formula text from being empty, as in a cell without one.
                if (cell.formula.isEmpty())
                    cell.formula = QStringLiteral("（共享公式）");
            } else if (xml.name() == u"v") {
                hasValue = true;
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == u"is") {
                hasValue = true;
                value = stringItem(xml);
            }
        }
        // An empty <v/> (as openpyxl writes a formula) holds no value, except for a text.
        if (hasValue && value.isEmpty() && type != u"str" && type != u"inlineStr")
            hasValue = false;
        if (hasFormula && !hasValue) {
            // The formula was never calculated by the program that saved the file. The cell is
            // stored with cached false, so a caller can tell it from an empty one.
            cell.cached = false;
            sheet.set(row, column, cell);
            continue;
        }
        if (!hasValue)
            continue; // a styled empty cell
        if (type == u"s") {
            bool ok = false;
            // The value is a position in the shared strings. One outside the list means a damaged
            // workbook and ends the reading.
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                throw SheetError(QStringLiteral("工作表“%1”的单元格 %2 指向不存在的共享文本").arg(sheet.name, sheetCellName(row, column)));
            cell.kind = SheetCell::Kind::Text;
            cell.text = strings[index];
        } else if (type == u"str" || type == u"inlineStr" || type == u"d") {
            // A date of type "d" is stored as text in the file and is kept as it stands.
            cell.kind = SheetCell::Kind::Text;
            cell.text = value;
        } else if (type == u"b") {
            cell.kind = SheetCell::Kind::Boolean;
            cell.number = value.trimmed() == u"1" ? 1 : 0;
            cell.text = value.trimmed();
        } else if (type == u"e") {
            cell.kind = SheetCell::Kind::Error;
            cell.text = value;
        } else {
            bool ok = false;
            cell.number = value.trimmed().toDouble(&ok);
            if (!ok)
                throw SheetError(QStringLiteral("工作表“%1”的单元格 %2 的数字“%3”无效").arg(sheet.name, sheetCellName(row, column), value));
            cell.kind = SheetCell::Kind::Number;
            cell.text = value.trimmed();
        }
        sheet.set(row, column, cell);
    }
    checkXml(xml, package, part);
}

} // namespace

// Follows the package's links: the root relationships lead to the workbook, the workbook's own to
// the shared strings and the sheets. Sheets are returned in workbook order, hidden ones included;
// a problem in any of them throws, so there is no partial result.
QList<Sheet> SheetFiles::readXlsx(const QString &path)
{
    Package package(path);
    QString workbook = QStringLiteral("xl/workbook.xml");
    const QString officeDocument = QStringLiteral("/officeDocument");
    const QHash<QString, QString> root = relationships(package, QStringLiteral("_rels/.rels"), QString());
    // The key ends with the relationship's type, so only its last segment is compared. Without a
    // match the usual place, xl/workbook.xml, is used.
    for (auto it = root.cbegin(); it != root.cend(); ++it)
        if (it.key().endsWith(officeDocument))
            workbook = it.value();
    // For "xl/workbook.xml" the base is "xl" and the relationships are in
    // "xl/_rels/workbook.xml.rels". A workbook at the root has an empty base and no leading slash.
    const QString base = workbook.section(QLatin1Char('/'), 0, -2);
    const QString rels = (base.isEmpty() ? QString() : base + QLatin1Char('/')) + QStringLiteral("_rels/")
                         + workbook.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");
    const QHash<QString, QString> targets = relationships(package, rels, base);
    QHash<QString, QString> byId;
    QString sharedPart;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        const QString id = it.key().section(QLatin1Char('\n'), 0, 0);
        byId.insert(id, it.value());
        if (it.key().endsWith(QStringLiteral("/sharedStrings")))
            sharedPart = it.value();
    }
    const QStringList strings = sharedStrings(package, sharedPart);

    QList<Sheet> sheets;
    QXmlStreamReader xml(package.read(workbook));
    // The list of sheets is read to its end and checked before a worksheet is parsed, so a sheet
    // without a location is reported before the long work begins.
    QList<std::pair<Sheet, QString>> parts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"sheet")
            continue;
        const auto a = xml.attributes();
        Sheet sheet;
        sheet.name = a.value(QLatin1String("name")).toString();
        // No state means visible. Any other value, such as "hidden" or "veryHidden", counts as
        // hidden.
        sheet.hidden = !a.value(QLatin1String("state")).isEmpty() && a.value(QLatin1String("state")) != u"visible";
        QString id;
        // Compares the name without its prefix, so r:id is found whatever prefix the file
        // declares. The separate sheetId attribute does not match.
        for (const QXmlStreamAttribute &attribute : a)
            if (attribute.name() == u"id")
                id = attribute.value().toString();
        const QString part = byId.value(id);
        if (part.isEmpty())
            throw SheetError(QStringLiteral("“%1”中工作表“%2”的位置缺失").arg(package.name(), sheet.name));
        parts.append({sheet, part});
    }
    checkXml(xml, package, workbook);
    for (auto &[sheet, part] : parts) {
        readSheet(package, part, strings, sheet);
        sheets.append(sheet);
    }
    if (sheets.isEmpty())
        throw SheetError(QStringLiteral("“%1”中没有工作表").arg(package.name()));
    return sheets;
}
