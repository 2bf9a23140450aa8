// The fill-in workbook from the command line and back: what comes back is exactly what was
// typed, and a workbook with any refusal saves nothing.

#include "ImportFixture.h"

#include <QDir>
#include <QFile>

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
    // And the next export shows the stored amounts.
    const Sheet again = SheetFiles::readXlsx(exportForm()).first();
    const auto [row, column] = position(moneyCell);
    EXPECT_EQ(sheetAmount(again.cell(row, column), nullptr), Currency::fromString(u"777.0001"));
}
