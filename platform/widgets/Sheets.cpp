/*
 * Holds sheets in memory and converts between cell values and exact amounts. Cells are stored
 * sparsely under a combined row and column key, while the sheet's extent grows with each cell set.
 * Styles are shared by index, so equal ones are kept once. For an amount, text and numbers are
 * both brought to a plain decimal string that Currency::parse() judges, and a refusal is then
 * explained by notAnAmount(). The way back, sheetNumber(), accepts a double only if its shortest
 * decimal parses to the same amount.
 */
#include "Sheets.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Row in the upper 32 bits, column in the lower: row 1, column 2 is 0x100000002. The casts to
// quint32 keep a negative column from spreading its sign into the row bits.
quint64 key(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// Why \a text is no amount, in the words the entry form uses for a typed one.
QString notAnAmount(const QString &text)
{
    // Expects a text Currency::parse() has already refused. Form is checked first, then decimals
    // ("1.23456" has five), so what passes both is put down to the range.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch())
        return QStringLiteral("只能是数字，可带正负号、小数点和每三位一个的千位分隔符，不用指数");
    if (text.contains(QLatin1Char('.')) && text.section(QLatin1Char('.'), 1).size() > 4)
        return QStringLiteral("最多四位小数");
    return QStringLiteral("超出金额范围");
}

} // namespace

SheetCell SheetCell::ofText(const QString &text, int style)
{
    SheetCell c;
    // An empty text gives an empty cell, but the style is kept, so it can still be drawn.
    c.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    c.text = text;
    c.style = style;
    return c;
}

SheetCell SheetCell::ofNumber(double number, int style)
{
    SheetCell c;
    c.kind = Kind::Number;
    c.number = number;
    c.style = style;
    return c;
}

SheetCell SheetCell::ofFormula(const QString &formula, double value, int style)
{
    // The kind becomes Number, so code that treats formulas differently must look at the formula
    // before the kind.
    SheetCell c = ofNumber(value, style);
    c.formula = formula;
    return c;
}

const SheetCell &Sheet::cell(int row, int column) const
{
    // One shared empty cell lets a reference be returned for gaps without inserting anything. A
    // reference to a stored cell may become invalid with the next set().
    static const SheetCell empty;
    const auto it = m_cells.constFind(key(row, column));
    return it == m_cells.constEnd() ? empty : *it;
}

void Sheet::set(int row, int column, const SheetCell &cell)
{
    m_cells.insert(key(row, column), cell);
    // The extent never shrinks, and setting an empty cell counts too: row 4 makes it at least 5
    // rows.
    m_rows = std::max(m_rows, row + 1);
    m_columns = std::max(m_columns, column + 1);
}

int Sheet::addStyle(const SheetStyle &style)
{
    // A linear search; a style equal to the default finds the entry already at 0.
    const qsizetype at = styles.indexOf(style);
    if (at >= 0)
        return int(at);
    styles.append(style);
    return int(styles.size() - 1);
}

QString sheetCellName(int row, int column)
{
    QString letters;
    // Letters count from 1 with no zero digit, hence the c - 1. Column 27 starts as 28: 27 % 26
    // gives "B", then 27 / 26 leaves 1, which gives "A", so "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

std::optional<Currency> sheetAmount(const SheetCell &cell, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<Currency> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Comes before the kind, since a formula without a stored result could otherwise pass as an
    // empty cell, that is, as 0.
    if (!cell.formula.isEmpty() && !cell.cached)
        return refuse(QStringLiteral("公式“=%1”没有保存计算结果（请在电子表格程序中重新计算并保存）").arg(cell.formula));
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return Currency();
    case SheetCell::Kind::Boolean:
        return refuse(QStringLiteral("是逻辑值，不是金额"));
    case SheetCell::Kind::Error:
        return refuse(QStringLiteral("是错误值“%1”，不是金额").arg(cell.text));
    case SheetCell::Kind::Text: {
        const QString text = cell.text.trimmed();
        if (text.isEmpty())
            return Currency();
        // Thousands grouped as a spreadsheet shows them ("1,234,567.50", what a CSV saved
        // "as shown" holds); any other comma stays an error ("12,5" is no amount).
        static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]+)?$"));
        const QString plain = grouped.match(text).hasMatch() ? QString(text).remove(QLatin1Char(',')) : text;
        if (const std::optional<Currency> amount = Currency::parse(plain))
            return amount;
        return refuse(QStringLiteral("“%1”不是金额：%2").arg(text, notAnAmount(plain)));
    }
    case SheetCell::Kind::Number:
        break;
    }
    double value = cell.number;
    // The file's own text takes precedence over the number field, which is used only when there is
    // no text.
    if (!cell.text.isEmpty()) {
        bool ok = false;
        value = cell.text.toDouble(&ok);
        if (!ok)
            return refuse(QStringLiteral("“%1”不是数字").arg(cell.text));
    }
    if (!std::isfinite(value))
        return refuse(QStringLiteral("不是有限的数字"));
    // The shortest decimal that reads back to the same double: what the person typed, when
    // the program stored it as a binary fraction.
    const auto places = [](const QString &decimal) {
        const qsizetype point = decimal.indexOf(QLatin1Char('.'));
        return point < 0 ? 0 : decimal.size() - point - 1;
    };
    QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (places(shortest) > 4) {
        // Spreadsheets hold 15 significant digits; what lies beyond is the noise of binary
        // arithmetic (=0.1+0.2 is stored as 0.30000000000000004 and shown as 0.3).
        const QString shown =
            QString::number(QString::number(value, 'g', 15).toDouble(), 'f', QLocale::FloatingPointShortest);
        if (places(shown) > 4)
            return refuse(QStringLiteral("%1 超过四位小数").arg(shortest));
        shortest = shown;
    }
    if (const std::optional<Currency> amount = Currency::parse(shortest))
        return amount;
    return refuse(QStringLiteral("%1 不是金额：%2").arg(shortest, notAnAmount(shortest)));
}

std::optional<double> sheetNumber(Currency amount)
{
    const QString text = amount.toString();
    const double value = text.toDouble();
    // Prints the double the way sheetAmount() does. If the double had to round the amount, the
    // parsed value differs and nullopt is returned.
    const std::optional<Currency> back =
        Currency::parse(QString::number(value, 'f', QLocale::FloatingPointShortest));
    if (back && *back == amount)
        return value;
    return std::nullopt;
}
