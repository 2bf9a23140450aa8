// Reading and writing sheets: amounts taken exactly or refused with the reason, workbooks
// written by this library and by others read back cell for cell, CSV in its encodings.
#include "platform/widgets/Sheets.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

SheetCell number(const char *stored)
{
    SheetCell c = SheetCell::ofNumber(QString::fromLatin1(stored).toDouble());
    c.text = QString::fromLatin1(stored);
    return c;
}

// The script goes in through -c, so its arguments start at sys.argv[1]. The checks are EXPECT
// because gtest's ASSERT cannot be used in a function that returns a value; after a failure the
// caller still gets whatever was printed.
QString runPython(const char *script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Opening with WriteOnly empties an existing file, so a path can be reused without earlier bytes
// left behind. The QFile closes on return, which puts the bytes on disk before a reader opens
// them. A failed ASSERT leaves this helper only, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SheetsTest, AmountsAreTakenExactlyOrRefusedWithTheReason)
{
    // A formula whose result was not stored must be refused, unlike the blank cell in the first
    // row below, which counts as 0.
    SheetCell formulaWithoutValue;
    formulaWithoutValue.formula = QStringLiteral("B2*2");
    formulaWithoutValue.cached = false;
    SheetCell logical;
    logical.kind = SheetCell::Kind::Boolean;
    SheetCell error;
    error.kind = SheetCell::Kind::Error;
    error.text = QStringLiteral("#DIV/0!");
    // Stored numbers are judged by their 15 significant digits: 12.345670000000002 becomes
    // 12.3456700000000, which still needs five decimals and is refused, while 1358.0160000000001
    // becomes 1358.01600000000 and passes as 1358.016.
    const struct
    {
        SheetCell cell;
        const char *amount; ///< nullptr: refused
        // A fragment the reason must contain, not the whole message; rows with an amount leave it
        // empty and it is not looked at.
        const char *why = "";
    } cases[] = {
        {SheetCell(), "0"},
        {number("1500"), "1500"},
        {number("-12.5"), "-12.5"},
        {number("0.29999999999999999"), "0.3"},   // 0.3 as a program prints the double in full
        {number("1234.2999999999999545"), "1234.3"},
        {number("0.30000000000000004"), "0.3"},   // =0.1+0.2: noise beyond the 15 digits a spreadsheet holds
        {number("1358.0160000000001"), "1358.016"}, // =1234.56*1.1
        {number("12.345670000000002"), nullptr, "超过四位小数"}, // a fifth place within the 15 digits
        {number("12.34567"), nullptr, "12.34567 超过四位小数"},
        {number("0.0001"), "0.0001"},
        {number("1E+20"), nullptr, "超出金额范围"},
        {SheetCell::ofText(QStringLiteral(" 77.0001 ")), "77.0001"},
        {SheetCell::ofText(QStringLiteral("12,5")), nullptr, "“12,5”不是金额"},
        {SheetCell::ofText(QStringLiteral("-1,528,800.50")), "-1528800.5"}, // a CSV saved as shown
        {SheetCell::ofText(QStringLiteral("1,52,800")), nullptr, "不是金额"},
        {SheetCell::ofText(QStringLiteral("1e3")), nullptr, "“1e3”不是金额"},
        {SheetCell::ofText(QStringLiteral("1.23456")), nullptr, "最多四位小数"},
        {formulaWithoutValue, nullptr, "公式“=B2*2”没有保存计算结果"},
        {SheetCell::ofFormula(QStringLiteral("B2*2"), 24.5), "24.5"},
        {logical, nullptr, "逻辑值"},
        {error, nullptr, "错误值“#DIV/0!”"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell.text.toStdString());
        // Declared inside the loop so that the reason given for one row cannot satisfy the check
        // of the next.
        QString why;
        const std::optional<Currency> amount = sheetAmount(c.cell, &why);
        if (c.amount) {
            // ASSERT, because the next line dereferences the optional, which is undefined when it
            // is empty.
            ASSERT_TRUE(amount.has_value()) << why.toStdString();
            EXPECT_EQ(*amount, Currency::fromString(QString::fromLatin1(c.amount)));
        } else {
            EXPECT_FALSE(amount.has_value());
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
        }
    }
    // Amounts a double carries exactly are written as numbers, longer ones as text.
    EXPECT_EQ(sheetNumber(Currency::fromString(u"1234.3")), 1234.3);
    // This is the largest 64-bit integer taken with four decimals. Doubles of this size lie 0.125
    // apart, so .5807 cannot be held and no number is offered.
    EXPECT_EQ(sheetNumber(Currency::fromString(u"922337203685477.5807")), std::nullopt);
}

TEST(SheetsTest, AWrittenWorkbookReadsBackAndIsProtectedWhereLocked)
{
    QTemporaryDir dir;
    Sheet sheet;
    sheet.name = QStringLiteral("预算表");
    // Cells given this style are the ones expected unlocked further down; those without it stay
    // locked. The format shows two to four decimals, 1234.3 as 1,234.30 and 0.0001 in full.
    const int open = sheet.addStyle({false, false, false, 3, QStringLiteral("#,##0.00##"), QColor()});
    sheet.set(0, 0, SheetCell::ofText(QStringLiteral("编码")));
    sheet.set(1, 0, SheetCell::ofText(QStringLiteral("#key")));
    sheet.set(2, 0, SheetCell::ofText(QStringLiteral("01.01.")));
    // Rows and columns count from 0, so (2, 1) is B3 in the formula and in the Python check.
    sheet.set(2, 1, SheetCell::ofNumber(1234.3, open));
    sheet.set(2, 2, SheetCell::ofNumber(0.0001, open));
    // The result is handed over with the formula: 1234.3 in B3 plus 0.0001 in C3 gives 1234.3001,
    // which is read back as the amount.
    sheet.set(2, 3, SheetCell::ofFormula(QStringLiteral("B3+C3"), 1234.3001));
    // Index 1 is the row with #key, which openpyxl counts as row 2. Hiding it must not keep it
    // from being read back.
    sheet.hiddenRows = {1};
    sheet.protect = true;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    SheetFiles::writeXlsx({sheet}, path);

    const QList<Sheet> back = SheetFiles::readXlsx(path);
    ASSERT_EQ(back.size(), 1);
    const Sheet &s = back.first();
    EXPECT_EQ(s.name, QStringLiteral("预算表"));
    EXPECT_EQ(s.cell(0, 0).text, QStringLiteral("编码"));
    EXPECT_EQ(s.cell(1, 0).text, QStringLiteral("#key"));
    // An empty optional never equals a Currency, so a refused amount fails here without a separate
    // has_value check.
    EXPECT_EQ(sheetAmount(s.cell(2, 1), nullptr), Currency::fromString(u"1234.3"));
    EXPECT_EQ(sheetAmount(s.cell(2, 2), nullptr), Currency::fromString(u"0.0001"));
    EXPECT_EQ(s.cell(2, 3).formula, QStringLiteral("B3+C3"));
    EXPECT_EQ(sheetAmount(s.cell(2, 3), nullptr), Currency::fromString(u"1234.3001"));

    // Another reader sees the protection without a password, the amounts unlocked and the
    // rest locked, and the key row hidden.
    const char *const check = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
json.dump({'protected': ws.protection.sheet, 'password': ws.protection.password,
           'A3': ws['A3'].protection.locked, 'B3': ws['B3'].protection.locked, 'D3': ws['D3'].protection.locked,
           'hidden': ws.row_dimensions[2].hidden}, sys.stdout)
)";
    const QJsonObject o = QJsonDocument::fromJson(runPython(check, {path}).toUtf8()).object();
    EXPECT_TRUE(o[QStringLiteral("protected")].toBool());
    // Only a null written by the script passes: a key absent from the object reads as undefined,
    // for which isNull is false.
    EXPECT_TRUE(o[QStringLiteral("password")].isNull());
    EXPECT_TRUE(o[QStringLiteral("A3")].toBool());
    EXPECT_FALSE(o[QStringLiteral("B3")].toBool());
    EXPECT_TRUE(o[QStringLiteral("D3")].toBool());
    EXPECT_TRUE(o[QStringLiteral("hidden")].toBool());
}

TEST(SheetsTest, WorkbooksOfOtherWritersReadCellForCell)
{
    // The parts a minimal writer of its own makes: inline strings, a shared string in rich
    // text runs with a phonetic run, cells without references, a formula without a value,
    // logical and error values, a sheet under a target with an absolute path.
    const char *const make = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr('_rels/.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Hidden" sheetId="2" state="hidden" r:id="rId2"/><sheet name="表1" sheetId="1" r:id="rId1"/></sheets></workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/a.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/b.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>')
z.writestr('xl/strings.xml', '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>人员</t></r><r><t xml:space="preserve"> 经费</t></r><rPh><t>ジン</t></rPh></si><si><t>01.</t></si></sst>')
z.writestr('xl/worksheets/a.xml', '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
  '<row r="2"><c t="s"><v>1</v></c><c t="s"><v>0</v></c><c t="inlineStr"><is><t>内联</t></is></c><c><v>0.29999999999999999</v></c></row>'
  '<row><c r="B3"><f>B2*2</f></c><c r="C3" t="b"><v>1</v></c><c r="D3" t="e"><v>#N/A</v></c><c r="E3" t="str"><f>A2</f><v>01.</v></c></row>'
  '</sheetData></worksheet>')
z.writestr('xl/worksheets/b.xml', '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>')
z.close()
)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.xlsx"));
    runPython(make, {path});
    const QList<Sheet> sheets = SheetFiles::readXlsx(path);
    // Sheets come in the order the workbook lists them, not by sheetId or relationship id, so the
    // hidden one with sheetId 2 is first.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[0].hidden);
    const Sheet &s = sheets[1];
    EXPECT_EQ(s.name, QStringLiteral("表1"));
    // The row says r="2" but its cells have no references, so they are placed from column A
    // onwards. The value 1 is an index into the shared strings, counted from 0, and picks the
    // second entry.
    EXPECT_EQ(s.cell(1, 0).text, QStringLiteral("01."));
    // The two runs are joined with the leading space of the second preserved, and the phonetic
    // text is left out.
    EXPECT_EQ(s.cell(1, 1).text, QStringLiteral("人员 经费"));
    EXPECT_EQ(s.cell(1, 2).text, QStringLiteral("内联"));
    EXPECT_EQ(sheetAmount(s.cell(1, 3), nullptr), Currency::fromString(u"0.3"));
    // This row has no number of its own; it follows row 2 and so is row 3, in agreement with the
    // reference B3 of its first cell.
    EXPECT_EQ(s.cell(2, 1).formula, QStringLiteral("B2*2"));
    EXPECT_FALSE(s.cell(2, 1).cached);
    EXPECT_EQ(s.cell(2, 2).kind, SheetCell::Kind::Boolean);
    EXPECT_EQ(s.cell(2, 3).kind, SheetCell::Kind::Error);
    // With t="str" the value is the text itself, not an index, and the trailing dot has to
    // survive.
    EXPECT_EQ(s.cell(2, 4).text, QStringLiteral("01."));

    // What is no workbook is refused by name.
    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    writeFile(text, "plain text");
    // Two ways to fail: a file that exists but is no ZIP archive, and a path where nothing was
    // created.
    for (const QString &bad : {text, dir.filePath(QStringLiteral("missing.xlsx"))}) {
        try {
            SheetFiles::readXlsx(bad);
            // Reached only if the read returns without throwing.
            ADD_FAILURE() << bad.toStdString();
        } catch (const SheetError &e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(bad).fileName())) << e.message().toStdString();
        }
    }
}

TEST(SheetsTest, CsvIsReadInEachEncodingWithQuotedFields)
{
    QTemporaryDir dir;
    // The line break inside the quotes belongs to the field and the last one ends the third
    // record, so the four breaks make three rows. CRLF and LF are mixed on purpose of the check,
    // and a doubled quote stands for one.
    const QString text = QStringLiteral("编码,名称,金额\r\n01.01.,\"人员, \"\"经费\"\"\n二行\",1234.5\r\n01.02.,,\n");
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    // The reader is given only the path, so it has to tell the encoding from the bytes. The byte
    // order mark of the first variant must not end up in the first cell.
    const QByteArray encodings[] = {"\xEF\xBB\xBF" + text.toUtf8(), text.toUtf8(), QByteArray(gbk(text))};
    for (const QByteArray &bytes : encodings) {
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        writeFile(path, bytes);
        const Sheet s = SheetFiles::readCsv(path);
        EXPECT_EQ(s.rowCount(), 3);
        EXPECT_EQ(s.cell(0, 0).text, QStringLiteral("编码"));
        EXPECT_EQ(s.cell(1, 1).text, QStringLiteral("人员, \"经费\"\n二行"));
        EXPECT_EQ(sheetAmount(s.cell(1, 2), nullptr), Currency::fromString(u"1234.5"));
        EXPECT_TRUE(s.cell(2, 1).isEmpty());
    }
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    // The quote is still open at the end of the file.
    writeFile(bad, "a,\"open\n");
    EXPECT_THROW(SheetFiles::readCsv(bad), SheetError);
    // The byte FF cannot begin a character in UTF-8 or in GB18030.
    writeFile(bad, "\xFF\xFE\x80,1");
    EXPECT_THROW(SheetFiles::readCsv(bad), SheetError);
}

TEST(SheetsTest, ADamagedWorkbookIsRefusedNeverReadHalf)
{
    QTemporaryDir dir;
    Sheet sheet;
    sheet.name = QStringLiteral("表");
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 6; ++c)
            sheet.set(r, c, c % 2 ? SheetCell::ofNumber(r * 10.5 + c) : SheetCell::ofText(QStringLiteral("文本%1").arg(r)));
    const QString path = dir.filePath(QStringLiteral("good.xlsx"));
    SheetFiles::writeXlsx({sheet}, path);
    QFile good(path);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // Cut short at many lengths and with bytes overwritten at many places: each read either
    // gives the whole sheet or refuses with a message; none crashes or gives part of it.
    int refused = 0, whole = 0;
    for (int i = 1; i < 60; ++i) {
        // Each round damages a fresh copy, so the damage does not add up.
        QByteArray damaged = bytes;
        // Odd rounds cut, keeping from 1/60 to 59/60 of the file; even rounds overwrite up to
        // eight scattered bytes, which may fall where they do no harm, so either outcome is
        // accepted.
        if (i % 2)
            damaged.truncate(bytes.size() * i / 60);
        else
            for (int k = 0; k < 8; ++k)
                damaged[(qsizetype(i) * 7919 + k * 104729) % damaged.size()] = char(0xA5 ^ k);
        const QString bad = dir.filePath(QStringLiteral("bad.xlsx"));
        writeFile(bad, damaged);
        try {
            const QList<Sheet> sheets = SheetFiles::readXlsx(bad);
            ASSERT_EQ(sheets.size(), 1);
            EXPECT_EQ(sheets[0].rowCount(), 40) << i;
            // The last cell of the last row, 414.5, shows that the read got to the end of the
            // sheet.
            EXPECT_EQ(sheets[0].cell(39, 5).number, 39 * 10.5 + 5) << i;
            ++whole;
        } catch (const SheetError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            ++refused;
        }
    }
    EXPECT_EQ(whole + refused, 59);
    // A ZIP archive keeps its directory at the end, which the 30 cuts remove; the bound makes sure
    // that damage is really noticed.
    EXPECT_GT(refused, 25);
}
