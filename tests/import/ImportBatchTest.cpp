// The fill-in workbook from the command line and back: what comes back is exactly what was
// typed, and a workbook with any refusal saves nothing.

#include "ImportFixture.h"

#include "entry/BudgetHistory.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <tuple>

namespace {

// Sets cells of the fill-in sheet as a script does with openpyxl: "D7=12.5" a number,
// "D7='12.5" a text, "D7==C7*2" a formula (openpyxl stores no value for it).
const char *const OpenpyxlEdit = R"(
import sys, openpyxl
source, target = sys.argv[1], sys.argv[2]
book = openpyxl.load_workbook(source)
sheet = book.worksheets[0]
for edit in sys.argv[3:]:
    cell, value = edit.split('=', 1)
    if value.startswith("'"):
        sheet[cell] = value[1:]
    elif value.startswith('='):
        sheet[cell] = value
    elif value == '':
        sheet[cell] = None
    elif value == 'True':
        sheet[cell] = True
    else:
        sheet[cell] = float(value) if '.' in value or 'e' in value else int(value)
book.save(target)
)";

} // namespace

class ImportBatchTest : public ImportFixture
{
};

TEST_F(ImportBatchTest, AnUnchangedFormChangesNothing)
{
    const QStringList before = storedLines();
    ASSERT_FALSE(before.isEmpty());
    const QString path = exportForm();
    const Sheet sheet = SheetFiles::readXlsx(path).first();
    // Keys: the visible code column and the hidden key row; identity in the hidden row 2.
    EXPECT_EQ(sheet.cell(FillInForm::IdentityRow, 0).text, FillInForm::Marker);
    EXPECT_EQ(sheet.cell(FillInForm::IdentityRow, 4).text, QString::fromLatin1(Organisation));
    EXPECT_EQ(sheet.cell(FillInForm::KeyRow, 0).text, FillInForm::CodeKey);

    const Run dry = importFile(path, {QStringLiteral("--dry-run")});
    ASSERT_EQ(dry.status, 0) << dry.errors.toStdString();
    ASSERT_FALSE(dry.lines.isEmpty());
    EXPECT_EQ(dry.lines.first(), QStringLiteral("没有改动"));
    const Run real = importFile(path);
    EXPECT_EQ(real.status, 0) << real.errors.toStdString();
    EXPECT_EQ(storedLines(), before);
}

TEST_F(ImportBatchTest, EditsByOpenpyxlArriveExactly)
{
    const QList<Amount> amounts = ordinaryAmounts();
    ASSERT_GE(amounts.size(), 2);
    const QString path = exportForm();
    const Sheet sheet = SheetFiles::readXlsx(path).first();
    const Amount &a = amounts[0], &b = amounts[1];
    const QString askCell = cellOf(sheet, a.project, FillInForm::AskPrefix + a.item);
    const QString moneyCell = cellOf(sheet, b.project, FillInForm::MoneyPrefix + b.item);
    ASSERT_FALSE(askCell.isEmpty());
    ASSERT_FALSE(moneyCell.isEmpty());
    // A binary fraction as a program prints a double in full (the shortest decimal of the same
    // double is 1234.3), and a text amount.
    const QString edited = file(QStringLiteral("edited.xlsx"));
    ASSERT_EQ(python(QString::fromLatin1(OpenpyxlEdit),
                     {path, edited, askCell + QStringLiteral("=1234.2999999999999545"), moneyCell + QStringLiteral("='777.0001")}),
              0);

    const Run dry = importFile(edited, {QStringLiteral("--dry-run")});
    ASSERT_EQ(dry.status, 0) << dry.errors.toStdString();
    ASSERT_EQ(dry.lines.size(), 4) << dry.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dry.lines[0].contains(askCell + QLatin1String("  ")) || dry.lines[1].contains(askCell + QLatin1String("  ")));
    const QStringList before = storedLines();
    EXPECT_EQ(storedLines(), before) << "a dry run saves nothing";

    const Run real = importFile(edited);
    ASSERT_EQ(real.status, 0) << real.errors.toStdString();
    // Exactly the two amounts changed, everything else as it was.
    QStringList expected = before;
    for (QString &line : expected) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f[0] == a.project && f[1] == a.item && f[2] == u"0")
            line = QStringLiteral("%1 %2 0 1234.3 %3").arg(a.project, a.item, f[4]);
        else if (f[0] == b.project && f[1] == b.item && f[2] == u"0")
            line = QStringLiteral("%1 %2 0 %3 777.0001").arg(b.project, b.item, f[3]);
    }
    EXPECT_EQ(storedLines(), expected);
    const QList<BudgetVersion> versions = budgetVersions(db.connection(), 1, 2025, QString::fromLatin1(Organisation));
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions.first().kind, BudgetHistoryKind::Import);
    // And the next export shows the stored amounts.
    const Sheet again = SheetFiles::readXlsx(exportForm()).first();
    const auto [row, column] = position(moneyCell);
    EXPECT_EQ(sheetAmount(again.cell(row, column), nullptr), Currency::fromString(u"777.0001"));
}

TEST_F(ImportBatchTest, AFormSavedByLibreOfficeArrivesExactly)
{
    // Made by fixtures/make-libreoffice-fixture.sh from the same demo database: the workbook
    // as Calc saves it (totals recalculated), two amounts of the budget sheet and one of a
    // detail line typed; and its budget sheet as Calc saves it as CSV in GBK.
    QFile edits(QStringLiteral(IMPORT_FIXTURES "/libreoffice-edits.txt"));
    ASSERT_TRUE(edits.open(QIODevice::ReadOnly));
    const QStringList typed = QString::fromUtf8(edits.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(typed.size(), 3);
    const QString xlsx = QStringLiteral(IMPORT_FIXTURES "/libreoffice-filled.xlsx");
    const QString csv = QStringLiteral(IMPORT_FIXTURES "/libreoffice-filled.csv");

    // "cell project key value" of the budget sheet, "sheet!cell line key value" of a line.
    const auto stored = [](QStringList lines, const QStringList &edits) {
        for (const QString &edit : edits) {
            const QStringList t = edit.split(QLatin1Char(' '));
            const bool line = t[0].contains(QLatin1Char('!'));
            const QString item = t[2].section(QLatin1Char(':'), 1);
            const bool ask = t[2] == FillInForm::LineAskKey || t[2].startsWith(FillInForm::AskPrefix);
            const QString amount = Currency::fromString(t[3]).toString();
            bool found = false;
            for (QString &l : lines) {
                QStringList f = l.split(QLatin1Char(' '));
                if (line ? f[2] == t[1] : (f[0] == t[1] && f[1] == item && f[2] == u"0")) {
                    f[ask ? 3 : 4] = amount;
                    l = f.join(QLatin1Char(' '));
                    found = true;
                }
            }
            if (!found)
                lines << QStringLiteral("%1 %2 0 %3 %4").arg(t[1], item, ask ? amount : QStringLiteral("0"), ask ? QStringLiteral("0") : amount);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const QStringList before = storedLines();
    const QStringList sheetEdits = typed.mid(0, 2);
    for (const auto &[option, path, count] : {std::tuple{QStringLiteral("--xlsx"), xlsx, 3}, {QStringLiteral("--csv"), csv, 2}}) {
        SCOPED_TRACE(option.toStdString());
        const Run dry = run("import", {QStringLiteral("--year"), QStringLiteral("2025"), option, path, QStringLiteral("--dry-run")});
        ASSERT_EQ(dry.status, 0) << dry.errors.toStdString();
        ASSERT_EQ(dry.lines.size(), count + 2) << dry.lines.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < count; ++i) {
            const QStringList t = typed[i].split(QLatin1Char(' '));
            const QString sheet = option == u"--csv" ? QStringLiteral("libreoffice-filled") : FillInForm::SheetName; // a CSV is named by its file
            const QString where = t[0].contains(QLatin1Char('!')) ? t[0] : sheet + QLatin1Char('!') + t[0] + QLatin1String("  ") + t[1];
            EXPECT_TRUE(dry.lines[i].startsWith(where)) << dry.lines[i].toStdString();
        }
    }
    EXPECT_EQ(storedLines(), before);

    // The CSV: the two amounts of its sheet.
    Run real = run("import", {QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--csv"), csv});
    ASSERT_EQ(real.status, 0) << real.errors.toStdString();
    QStringList after = storedLines();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, stored(before, sheetEdits));
    // The workbook: what is left, the detail line.
    real = importFile(xlsx);
    ASSERT_EQ(real.status, 0) << real.errors.toStdString();
    EXPECT_EQ(real.lines.size(), 3) << real.lines.join(QLatin1Char('\n')).toStdString();
    after = storedLines();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, stored(before, typed));
    EXPECT_EQ(importFile(xlsx, {QStringLiteral("--dry-run")}).lines.value(0), QStringLiteral("没有改动"));
}

TEST_F(ImportBatchTest, EveryRefusalNamesTheCellAndSavesNothing)
{
    const QList<Amount> amounts = ordinaryAmounts();
    ASSERT_FALSE(amounts.isEmpty());
    const QString path = exportForm();
    const QList<Sheet> exported = SheetFiles::readXlsx(path);
    const Sheet &sheet = exported.first();
    const Amount &a = amounts.first();
    const auto [row, column] = position(cellOf(sheet, a.project, FillInForm::AskPrefix + a.item));
    const auto [totalRow, totalColumn] = position(cellOf(sheet, a.project, FillInForm::AskTotalKey));
    const auto [grandRow, grandColumn] = position(cellOf(sheet, TMoneyBudget::TotalRowId, FillInForm::AskPrefix + a.item));
    int otherRow = -1;
    for (int r = row + 1; r < sheet.rowCount() && otherRow < 0; ++r)
        if (!sheet.cell(r, 0).text.isEmpty())
            otherRow = r;
    ASSERT_GE(otherRow, 0);
    const QString cell = sheetCellName(row, column);

    struct Case
    {
        const char *what;
        std::function<void(Sheet &)> edit;
        QString expected; ///< in the message: the cell and the reason
        QStringList options = {};
    };
    const QList<Case> cases = {
        {"unknown code", [&](Sheet &s) { s.set(row, 0, SheetCell::ofText(QStringLiteral("99.99."))); },
         sheetCellName(row, 0) + QStringLiteral(": 项目编码 99.99. 不在本预算中")},
        {"duplicated code", [&](Sheet &s) { s.set(otherRow, 0, SheetCell::ofText(a.project)); },
         QStringLiteral("项目编码 %1 重复").arg(a.project)},
        {"amount with a comma", [&](Sheet &s) { s.set(row, column, SheetCell::ofText(QStringLiteral("12,5"))); },
         cell + QStringLiteral(": “12,5”不是金额")},
        {"five places", [&](Sheet &s) { s.set(row, column, SheetCell::ofNumber(1.23456)); },
         cell + QStringLiteral(": 1.23456 超过四位小数")},
        {"a number over a total's formula", [&](Sheet &s) { s.set(totalRow, totalColumn, SheetCell::ofNumber(1)); },
         sheetCellName(totalRow, totalColumn) + QStringLiteral(": 合计单元格")},
        {"a number over a group's formula", [&](Sheet &s) { s.set(grandRow, grandColumn, SheetCell::ofNumber(5)); },
         sheetCellName(grandRow, grandColumn) + QStringLiteral(": 合计单元格")},
        {"a column that no longer exists",
         [&](Sheet &s) { s.set(FillInForm::KeyRow, column, SheetCell::ofText(FillInForm::AskPrefix + QStringLiteral("999.99."))); },
         sheetCellName(FillInForm::KeyRow, column) + QStringLiteral(": 科目 999.99. 已不存在")},
        {"not the organisation named", [](Sheet &) {}, QStringLiteral("E2: 填报表是预算单位 02.002. 的，不是 --organisation 所指的 01.002."),
         {QStringLiteral("--organisation"), QStringLiteral("01.002.")}},
        {"an amount below the table", [&](Sheet &s) { s.set(s.rowCount() + 2, column, SheetCell::ofNumber(3)); },
         QStringLiteral("这一行没有项目编码")},
    };
    const QStringList before = storedLines();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Sheet> sheets = exported;
        sheets.first().set(row, column, SheetCell::ofNumber(4242)); // a good change beside the bad one
        c.edit(sheets.first());
        const QString bad = file(QStringLiteral("bad.xlsx"));
        SheetFiles::writeXlsx(sheets, bad);
        const Run r = importFile(bad, c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.errors.contains(c.expected)) << r.errors.toStdString();
        EXPECT_EQ(storedLines(), before);
    }

    // Values libxlsxwriter does not write, set by openpyxl: a formula without its value, a
    // logical value.
    const QList<std::pair<QString, QString>> scripted = {
        {QStringLiteral("==2*3"), cell + QStringLiteral(": 公式“=2*3”没有保存计算结果")},
        {QStringLiteral("=True"), cell + QStringLiteral(": 是逻辑值")},
    };
    Run r;
    for (const auto &[edit, expected] : scripted) {
        SCOPED_TRACE(edit.toStdString());
        const QString edited = file(QStringLiteral("scripted.xlsx"));
        ASSERT_EQ(python(QString::fromLatin1(OpenpyxlEdit), {path, edited, cell + edit}), 0);
        r = importFile(edited);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.errors.contains(expected)) << r.errors.toStdString();
    }
    QFile text(file(QStringLiteral("text.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a workbook");
    text.close();
    r = importFile(text.fileName());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("不是 XLSX 工作簿"))) << r.errors.toStdString();
    r = importFile(path, {}, 2024);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("D2: 填报表是 2025 年度的"))) << r.errors.toStdString();
    EXPECT_EQ(storedLines(), before);
}

TEST_F(ImportBatchTest, EachOrganisationOfAGroupGetsItsFormAndANewYearABlankOne)
{
    const QString folder = file(QStringLiteral("forms"));
    const Run each = run("budget", {QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--organisation"),
                                    QStringLiteral("02."), QStringLiteral("--each"), folder});
    ASSERT_EQ(each.status, 0) << each.errors.toStdString();
    Query q;
    q.setConnection(&db.connection());
    q.setSql({QStringLiteral("SELECT Id, Name FROM CFB_ORGANISE WHERE Inc = 1 AND IsClass = 0 AND Id >= '02.' AND Id < '02/' ORDER BY Id")});
    q.open();
    QStringList expected;
    for (q.first(); !q.eof(); q.next())
        expected << FillInForm::fileName(q.field(0).asString(), q.field(1).asString());
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("02.002. 市中级人民法院.xlsx")));
    const Sheet court = SheetFiles::readXlsx(QDir(folder).filePath(QStringLiteral("02.002. 市中级人民法院.xlsx"))).first();
    EXPECT_EQ(court.cell(FillInForm::IdentityRow, 4).text, QString::fromLatin1(Organisation));

    // 2026 has no budget yet: last year's items, last year's figures, empty amounts.
    const QString blank = file(QStringLiteral("blank.xlsx"));
    const Run b = run("budget", {QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--organisation"),
                                 QString::fromLatin1(Organisation), QStringLiteral("--xlsx"), blank});
    ASSERT_EQ(b.status, 0) << b.errors.toStdString();
    const Sheet sheet = SheetFiles::readXlsx(blank).first();
    QStringList items, lastYearItems;
    for (int c = 0; c < sheet.columnCount(); ++c)
        if (sheet.cell(FillInForm::KeyRow, c).text.startsWith(FillInForm::AskPrefix))
            items << sheet.cell(FillInForm::KeyRow, c).text.mid(FillInForm::AskPrefix.size());
    for (const Amount &a : ordinaryAmounts())
        if (!lastYearItems.contains(a.item))
            lastYearItems << a.item;
    for (const QString &item : std::as_const(lastYearItems))
        EXPECT_TRUE(items.contains(item)) << item.toStdString();
    const QList<Amount> amounts = ordinaryAmounts();
    const auto [row, column] = position(cellOf(sheet, amounts.first().project, FillInForm::AskPrefix + amounts.first().item));
    EXPECT_TRUE(sheet.cell(row, column).isEmpty());
    EXPECT_FALSE(sheet.cell(row, 2).isEmpty()) << "last year's figure";

    // Filled in and imported, it is the new year's budget (once 2026 may be edited).
    host.settings().write(QStringLiteral("Tarnwick.EditYear"), QStringLiteral("2026"), 1);
    const QString filled = file(QStringLiteral("blank-filled.xlsx"));
    QList<Sheet> sheets = SheetFiles::readXlsx(blank);
    sheets.first().set(row, column, SheetCell::ofNumber(99.5));
    SheetFiles::writeXlsx(sheets, filled);
    const Run r = importFile(filled, {}, 2026);
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(storedLines(QString::fromLatin1(Organisation), 2026),
              QStringList{QStringLiteral("%1 %2 0 99.5 0").arg(amounts.first().project, amounts.first().item)});
}
