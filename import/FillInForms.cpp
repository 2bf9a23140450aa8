/*
 * Turns the budget held by an entry form into a workbook to be filled in elsewhere, and prepares
 * the form's item columns for it. One sheet crosses budget rows with items; a second lists the
 * detail lines when there are some. Both carry hidden identity and key rows beside the visible
 * headers, and their sums are formulas, so they follow the amounts typed in. Formulas on the
 * budget sheet address the lines sheet by name and position, so the two builders must keep the
 * same row layout and column constants.
 */
#include "FillInForms.h"

#include "codes/SelectBudgetItems.h"
#include "platform/data/SqlText.h"
#include "entry/MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGridColumn.h"

#include <QHash>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// Excel refuses longer formulas; a total that would need one is stored as its value.
constexpr int MaxFormula = 8000;

// Reads one amount without failing: a negative field index, or a value that does not hold a
// Currency (a null, for instance), gives a default Currency. Callers can therefore add up results
// without checking whether the field exists.
Currency amountAt(const DataSet &ds, int row, int field)
{
    if (field < 0)
        return Currency();
    const QVariant v = ds.valueAt(row, field);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

double toDouble(Currency amount)
{
    // Goes through the decimal text, so the result is the double nearest to the written amount.
    // Long amounts can lose digits here, which is why cells open for typing go through sheetNumber
    // instead.
    return amount.toString().toDouble();
}

// A literal of \a amount in a formula, or nothing for zero.
QString formulaTerm(Currency amount)
{
    // Callers test for the empty text to leave the term out. A negative amount keeps its sign, so
    // joining with a plus gives something like D7+-5, which Excel accepts.
    return amount.isZero() ? QString() : amount.toString();
}

// The style numbers come from the sheet passed in, so each builder makes its own set and must not
// use it on another sheet. The open style alone has a false first flag; it marks the cells meant
// for typing.
struct Styles
{
    explicit Styles(Sheet &sheet)
    {
        // The three sections are for positive, negative and zero values: 1234.5 shows as 1,234.50,
        // up to four decimals appear when present, and a zero shows as nothing.
        const QString amount = QStringLiteral("#,##0.00##;-#,##0.00##;\"\"");
        title = sheet.addStyle({true, true, false, 1, QString(), QColor()});
        header = sheet.addStyle({true, true, true, 2, QString(), QColor(0xEE, 0xEE, 0xEE)});
        code = sheet.addStyle({true, false, false, 1, QString(), QColor(0xF4, 0xF4, 0xF4)});
        codeBold = sheet.addStyle({true, true, false, 1, QString(), QColor(0xF4, 0xF4, 0xF4)});
        fixed = sheet.addStyle({true, false, false, 3, amount, QColor(0xF4, 0xF4, 0xF4)});
        total = sheet.addStyle({true, true, false, 3, amount, QColor(0xF4, 0xF4, 0xF4)});
        open = sheet.addStyle({false, false, false, 3, amount, QColor(0xFF, 0xFF, 0xE8)});
    }
    int title, header, code, codeBold, fixed, total, open;
};

} // namespace

namespace FillInForm {

namespace {

// A text in a formula: between double quotes, any inside doubled.
QString formulaText(const QString &text)
{
    // For example, a"b becomes "a""b", so a quote inside a code cannot end the text early and
    // break the formula.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Whether a SUMIFS criterion of \a code matches exactly that code (no wildcard or operator).
bool plainCriterion(const QString &code)
{
    // In a criterion, * and ? are wildcards, ~ escapes them, and <, > and = are read as
    // comparisons. An empty code is turned down too, because an empty criterion does not look for
    // a code at all. Rows turned down here get plain values in buildSheet instead of a SUMIFS.
    return !code.isEmpty() && !code.contains(QRegularExpression(QStringLiteral("[*?~<>=]")));
}

// Lays out one row per detail line in dataset order, with the fixed columns first and one column
// per funding source after them. buildSheet's SUMIFS ranges count on this: data starts right below
// the two header rows, with no gaps between lines.
Sheet buildLines(const TMoneyBudget &form)
{
    const DataSet &ds = *form.ProjectDataSet;
    Sheet sheet;
    sheet.name = LinesSheetName;
    const Styles style(sheet);
    const auto f = [&](const char *name) { return ds.fieldIndex(QString::fromLatin1(name)); };
    const int num = f("Num"), pro = f("Pro_Id"), item = f("Item_Id"), explain = f("Explain"), ask = f("AskMoney"),
              money = f("MoneyData");
    // One funding source column. The own flag marks the organisation's own source, whose cell is
    // calculated rather than typed.
    struct Source
    {
        QString id, name;
        int field;
        bool own;
    };
    QList<Source> sources;
    // The last part of the column title after a | is the source's name, so a title "A|B" gives
    // "B".
    for (const auto &c : form.OriginColumns)
        sources.append({c->OriginId, c->ProjectColumn->title().section(QLatin1Char('|'), -1), ds.fieldIndex(c->ProjectColumn->fieldName()),
                        c->OriginId == form.OwnOriginId});
    const int firstSource = LineMoneyColumn + 1;
    // Without sources this equals LineMoneyColumn, so the title still spans the fixed columns.
    const int last = firstSource + int(sources.size()) - 1;

    sheet.set(TitleRow, 0, SheetCell::ofText(QStringLiteral("专项支出明细  %1  %2 年度").arg(form.OrganiseLabel).arg(form.WorkingYear), style.title));
    // Merges are given as first column, first row, number of columns, number of rows.
    sheet.merges.append(QRect(0, TitleRow, std::max(last, LineMoneyColumn) + 1, 1));
    // The identity cells stand in the same order as on the budget sheet: marker, version, Inc,
    // year, organisation. Only the marker tells the two sheets apart, so a change of order has to
    // be made in both builders and in whatever reads them.
    sheet.set(IdentityRow, 0, SheetCell::ofText(LinesMarker));
    sheet.set(IdentityRow, 1, SheetCell::ofNumber(Version));
    sheet.set(IdentityRow, 2, SheetCell::ofNumber(form.GetInc()));
    sheet.set(IdentityRow, 3, SheetCell::ofNumber(form.WorkingYear));
    sheet.set(IdentityRow, 4, SheetCell::ofText(form.OrganiseId));
    const QStringList keys{LineKey, ProjectKey, ItemKey, LineNameKey, LineAskKey, LineMoneyKey};
    const QStringList titles{QStringLiteral("序号"), QStringLiteral("预算项目"), QStringLiteral("预算科目"),
                             QStringLiteral("项目名称"), QStringLiteral("申请数"), QStringLiteral("核定数")};
    const int head = KeyRow + 1;
    for (int c = 0; c < keys.size(); ++c) {
        sheet.set(KeyRow, c, SheetCell::ofText(keys[c]));
        sheet.set(head, c, SheetCell::ofText(titles[c], style.header));
        sheet.set(head + 1, c, SheetCell::ofText(QString(), style.header));
        sheet.merges.append(QRect(c, head, 1, 2));
    }
    // The group caption goes into the first source column only, because the merge below shows the
    // first cell's text across all of them. The merge is skipped without sources, as it would have
    // no width.
    for (int i = 0; i < sources.size(); ++i) {
        sheet.set(KeyRow, firstSource + i, SheetCell::ofText(SourcePrefix + sources[i].id));
        sheet.set(head, firstSource + i, SheetCell::ofText(i == 0 ? QStringLiteral("资金来源") : QString(), style.header));
        sheet.set(head + 1, firstSource + i, SheetCell::ofText(sources[i].name, style.header));
    }
    if (!sources.isEmpty())
        sheet.merges.append(QRect(firstSource, head, int(sources.size()), 1));
    sheet.hiddenRows = {IdentityRow, KeyRow};
    sheet.rowHeights = {{TitleRow, 21}};
    const int first = head + HeaderRows;
    sheet.freezeRows = first;
    sheet.freezeColumns = 1;
    sheet.columnWidths = {{0, 6}, {1, 12}, {2, 14}, {3, 28}, {LineAskColumn, 14}, {LineMoneyColumn, 14}};
    // A zero becomes an empty cell that can still be typed into. An amount that sheetNumber gives
    // no double for is written as text, so its digits are kept.
    const auto amountCell = [](Currency value, int cellStyle) {
        if (value.isZero())
            return SheetCell::ofText(QString(), cellStyle);
        if (const std::optional<double> number = sheetNumber(value))
            return SheetCell::ofNumber(*number, cellStyle);
        return SheetCell::ofText(value.toString(), cellStyle);
    };
    for (int r = 0; r < ds.recordCount(); ++r) {
        const int at = first + r;
        sheet.set(at, 0, SheetCell::ofNumber(ds.valueAt(r, num).toInt(), style.code));
        sheet.set(at, LineProjectColumn, SheetCell::ofText(ds.valueAt(r, pro).toString(), style.code));
        sheet.set(at, LineItemColumn, SheetCell::ofText(ds.valueAt(r, item).toString(), style.code));
        sheet.set(at, 3, SheetCell::ofText(ds.valueAt(r, explain).toString(), style.code));
        sheet.set(at, LineAskColumn, amountCell(amountAt(ds, r, ask), style.open));
        sheet.set(at, LineMoneyColumn, amountCell(amountAt(ds, r, money), style.open));
        // The cells of the other sources are gathered before any source cell is written, since the
        // own source may stand to the left of some of them and its formula needs them all.
        QStringList others;
        for (int i = 0; i < sources.size(); ++i)
            if (!sources[i].own)
                others << sheetCellName(at, firstSource + i);
        for (int i = 0; i < sources.size(); ++i) {
            const Currency value = amountAt(ds, r, sources[i].field);
            if (!sources[i].own) {
                sheet.set(at, firstSource + i, amountCell(value, style.open));
                sheet.columnWidths.insert(firstSource + i, 13);
                continue;
            }
            // The own source takes what the others leave of the approved amount, as in the window.
            const QString formula = sheetCellName(at, LineMoneyColumn) + (others.isEmpty() ? QString() : QLatin1Char('-') + others.join(QLatin1Char('-')));
            // If the approved amount is in F7 and the other sources are in G7 and I7, the formula
            // is F7-G7-I7; with no other source it is just F7. The dataset's amount goes along as
            // the formula's value.
            sheet.set(at, firstSource + i, SheetCell::ofFormula(formula, toDouble(value), style.total));
            sheet.columnWidths.insert(firstSource + i, 13);
        }
    }
    // Excel enforces cell locking only on a protected sheet, so without this the calculated cells
    // could be overwritten.
    sheet.protect = true;
    sheet.printFitWidth = true;
    return sheet;
}

// Writes the budget rows in dataset order, and picks each item cell by the kind of row: a group
// adds up its children, a special row adds up its detail lines, and an ordinary row takes typed
// amounts. Each row ends with two totals, requested and approved.
Sheet buildSheet(const TMoneyBudget &form)
{
    const DataSet &ds = *form.BudgetDataSet;
    Sheet sheet;
    sheet.name = SheetName;
    const Styles style(sheet);

    // One amount column of the sheet. Each item adds two in a row, requested then approved, so
    // even positions in the list are requested amounts and odd ones approved. The header merges
    // and the row totals step by two and depend on that.
    struct Column
    {
        QString key;
        int field = -1;
        QString title;
        bool ask = false;
        QString itemId;
    };
    QList<Column> items;
    // Pick texts begin with their key, the way addItemColumn writes them, so cutting off the key's
    // length leaves the name: key 301 with "301 Travel" gives "Travel".
    QHash<QString, QString> names;
    const QStringList keys = form.ItemIdColumn->keyList(), picks = form.ItemIdColumn->pickList();
    for (qsizetype i = 0; i < keys.size() && i < picks.size(); ++i)
        names.insert(keys[i], picks[i].mid(keys[i].size()).trimmed());
    for (const auto &c : form.ItemColumns) {
        // Columns with no item get no cells. The field names use the column's own Index, not its
        // place in this loop, so skipping one does not shift the others.
        if (c->ItemId.isEmpty())
            continue;
        const QString title = c->ItemId + QLatin1Char(' ') + names.value(c->ItemId);
        items.append({AskPrefix + c->ItemId, ds.fieldIndex(QStringLiteral("Ask_%1").arg(c->Index)), title.trimmed(), true, c->ItemId});
        items.append({MoneyPrefix + c->ItemId, ds.fieldIndex(QStringLiteral("Money_%1").arg(c->Index)), title.trimmed(), false, c->ItemId});
    }
    const int firstItem = 3;
    // Three fixed columns come first. With two items the amounts take columns 3 to 6, the
    // requested total is column 7 and the approved total column 8.
    const int askTotal = firstItem + int(items.size()), moneyTotal = askTotal + 1;
    const int lastColumn = moneyTotal;

    // Title, identity and keys.
    sheet.set(TitleRow, 0,
              SheetCell::ofText(QStringLiteral("财政拨款预算填报表  %1  %2 年度").arg(form.OrganiseLabel).arg(form.WorkingYear),
                                style.title));
    sheet.merges.append(QRect(0, TitleRow, lastColumn + 1, 1));
    sheet.set(IdentityRow, 0, SheetCell::ofText(Marker));
    sheet.set(IdentityRow, 1, SheetCell::ofNumber(Version));
    sheet.set(IdentityRow, 2, SheetCell::ofNumber(form.GetInc()));
    sheet.set(IdentityRow, 3, SheetCell::ofNumber(form.WorkingYear));
    sheet.set(IdentityRow, 4, SheetCell::ofText(form.OrganiseId));
    sheet.set(KeyRow, 0, SheetCell::ofText(CodeKey));
    sheet.set(KeyRow, 1, SheetCell::ofText(NameKey));
    sheet.set(KeyRow, 2, SheetCell::ofText(LastYearKey));
    for (int i = 0; i < items.size(); ++i)
        sheet.set(KeyRow, firstItem + i, SheetCell::ofText(items[i].key));
    sheet.set(KeyRow, askTotal, SheetCell::ofText(AskTotalKey));
    sheet.set(KeyRow, moneyTotal, SheetCell::ofText(MoneyTotalKey));
    sheet.hiddenRows = {IdentityRow, KeyRow};

    // Two header rows: the item over its two amounts.
    const int head = KeyRow + 1;
    const auto header = [&](int column, const QString &top, const QString &bottom) {
        sheet.set(head, column, SheetCell::ofText(top, style.header));
        sheet.set(head + 1, column, SheetCell::ofText(bottom, style.header));
    };
    for (const auto &[column, text] : {std::pair{0, QStringLiteral("编码")}, {1, QStringLiteral("项目名称")}, {2, QStringLiteral("上年预算数")}}) {
        header(column, text, QString());
        sheet.merges.append(QRect(column, head, 1, 2));
    }
    for (int i = 0; i < items.size(); i += 2) {
        header(firstItem + i, items[i].title, QStringLiteral("申请数"));
        header(firstItem + i + 1, QString(), QStringLiteral("核定数"));
        sheet.merges.append(QRect(firstItem + i, head, 2, 1));
    }
    header(askTotal, QStringLiteral("合计"), QStringLiteral("申请数"));
    header(moneyTotal, QString(), QStringLiteral("核定数"));
    sheet.merges.append(QRect(askTotal, head, 2, 1));
    const int first = head + HeaderRows;
    sheet.rowHeights = {{TitleRow, 21}, {head, 30}}; // an item's long name takes two lines
    // Also the index of the first data row, so the title and both header rows stay in view while
    // scrolling.
    sheet.freezeRows = first;
    sheet.freezeColumns = 2;
    sheet.columnWidths = {{0, 12}, {1, 28}, {2, 14}, {askTotal, 15}, {moneyTotal, 15}};
    for (int i = 0; i < items.size(); ++i)
        sheet.columnWidths.insert(firstItem + i, 13);

    // The rows in the dataset's order (by Id, the grand total first, a group before its rows).
    const int idField = ds.fieldIndex(QStringLiteral("Id")), parentField = ds.fieldIndex(QStringLiteral("Parent")),
              nameField = ds.fieldIndex(QStringLiteral("Name")), classField = ds.fieldIndex(QStringLiteral("IsClass")),
              specialField = ds.fieldIndex(QStringLiteral("IsSpecial")), lastField = ds.fieldIndex(QStringLiteral("LastYear")),
              askField = ds.fieldIndex(QStringLiteral("AskMoney")), moneyField = ds.fieldIndex(QStringLiteral("MoneyData"));
    const int rows = ds.rowCount();
    QHash<QString, int> rowOf;
    for (int r = 0; r < rows; ++r)
        rowOf.insert(ds.valueAt(r, idField).toString(), r);
    // Direct children of each row, found through the Parent code. A row naming itself as parent is
    // left out, since its formula would otherwise refer to its own cell. A parent code that
    // matches no row adds the row to no group.
    QList<QList<int>> children(rows);
    for (int r = 0; r < rows; ++r) {
        const auto parent = rowOf.constFind(ds.valueAt(r, parentField).toString());
        if (parent != rowOf.constEnd() && *parent != r)
            children[*parent].append(r);
    }

    // The detail lines as the lines sheet holds them, one row each from its first data row.
    const DataSet &lineSet = *form.ProjectDataSet;
    // Zero when the detail dataset is closed or empty, the same condition under which build leaves
    // the lines sheet out, so no formula points to a sheet that is not there.
    const int lineRows = lineSet.isActive() ? lineSet.recordCount() : 0;
    // Holds because both builders compute their first data row from KeyRow and HeaderRows in the
    // same way. If one sheet gains a header row, this has to change with it.
    const int lineFirst = first;
    const int lineProject = lineSet.fieldIndex(QStringLiteral("Pro_Id")), lineItem = lineSet.fieldIndex(QStringLiteral("Item_Id")),
              lineAsk = lineSet.fieldIndex(QStringLiteral("AskMoney")), lineMoney = lineSet.fieldIndex(QStringLiteral("MoneyData"));
    for (int r = 0; r < rows; ++r) {
        const int at = first + r;
        const QString id = ds.valueAt(r, idField).toString();
        // The grand total row counts as a group whatever its IsClass field says.
        const bool group = ds.valueAt(r, classField).toBool() || id == TMoneyBudget::TotalRowId;
        const bool special = ds.valueAt(r, specialField).toBool();
        sheet.set(at, 0, SheetCell::ofText(id, group ? style.codeBold : style.code));
        sheet.set(at, 1, SheetCell::ofText(ds.valueAt(r, nameField).toString().trimmed(), group ? style.codeBold : style.code));
        const Currency last = amountAt(ds, r, lastField);
        sheet.set(at, 2, last.isZero() ? SheetCell::ofText(QString(), style.fixed) : SheetCell::ofNumber(toDouble(last), style.fixed));

        // Sums of the amounts that have a column in this row. They are added up before the
        // branches below leave the loop early, because the row totals need them to find what is
        // not shown.
        Currency askShown, moneyShown;
        for (int i = 0; i < items.size(); ++i) {
            const int column = firstItem + i;
            const Currency value = amountAt(ds, r, items[i].field);
            (items[i].ask ? askShown : moneyShown) += value;
            if (group) {
                // Its own amounts and the rows right below it, so it adds up while filled in.
                Currency own = value;
                // If a group holds 100 and its children 60 and 30, the remaining 10 goes in front
                // as a literal: 10+D8+D9. Only direct children are listed; a child that is a group
                // already sums its own rows, so nothing is counted twice.
                QStringList terms;
                for (int child : children[r]) {
                    own -= amountAt(ds, child, items[i].field);
                    terms << sheetCellName(first + child, column);
                }
                if (!own.isZero())
                    terms.prepend(formulaTerm(own));
                const QString formula = terms.join(QLatin1Char('+'));
                // A group with no children and no amount has no terms, and a very wide group can
                // pass the length limit. Both get a plain number, which then does not follow later
                // typing.
                if (!terms.isEmpty() && formula.size() < MaxFormula)
                    sheet.set(at, column, SheetCell::ofFormula(formula, toDouble(value), style.total));
                else
                    sheet.set(at, column, SheetCell::ofNumber(toDouble(value), style.total));
                continue;
            }
            if (special && lineRows > 0 && plainCriterion(id) && plainCriterion(items[i].itemId)) {
                // The sum of its detail lines on the lines sheet, so it follows them; plus
                // what it holds besides (none, as a rule).
                const QString range = QStringLiteral("'%1'!$%2$%3:$%2$%4").arg(LinesSheetName);
                const auto linesColumn = [&](int c) {
                    return range.arg(sheetCellName(0, c).chopped(1)).arg(lineFirst + 1).arg(lineFirst + lineRows);
                };
                Currency lines;
                for (int l = 0; l < lineRows; ++l)
                    if (lineSet.valueAt(l, lineProject).toString() == id && lineSet.valueAt(l, lineItem).toString() == items[i].itemId)
                        lines += amountAt(lineSet, l, items[i].ask ? lineAsk : lineMoney);
                // All five parts are filled in by a single call, so a percent sign inside a code
                // is not taken for another placeholder.
                QString formula = QStringLiteral("SUMIFS(%1,%2,%3,%4,%5)")
                                      .arg(linesColumn(items[i].ask ? LineAskColumn : LineMoneyColumn), linesColumn(LineProjectColumn),
                                           formulaText(id), linesColumn(LineItemColumn), formulaText(items[i].itemId));
                if (!(value - lines).isZero())
                    formula += QLatin1Char('+') + (value - lines).toString();
                sheet.set(at, column, SheetCell::ofFormula(formula, toDouble(value), style.fixed));
                continue;
            }
            // A special row arrives here when there are no detail lines or a code is unfit as a
            // criterion. Its amount is then written as a value, still in the fixed style, as it is
            // not meant to be typed.
            const int cellStyle = special ? style.fixed : style.open;
            if (value.isZero()) {
                sheet.set(at, column, SheetCell::ofText(QString(), cellStyle));
            } else if (const std::optional<double> number = sheetNumber(value)) {
                sheet.set(at, column, SheetCell::ofNumber(*number, cellStyle));
            } else {
                sheet.set(at, column, SheetCell::ofText(value.toString(), cellStyle)); // beyond a double's digits
            }
        }
        // The row's totals: its item cells, plus what it holds for items without a column.
        const auto total = [&](int column, bool ask, Currency shown, Currency whole) {
            // With two items in row 7 the requested total is D7+F7 and the approved one E7+G7.
            // Whatever the row's whole amount has beyond the shown columns is added as a literal,
            // so amounts of items without a column are not lost from the total.
            QString formula;
            if (!items.isEmpty()) {
                const int from = firstItem + (ask ? 0 : 1);
                QStringList terms;
                for (int i = from; i < askTotal; i += 2)
                    terms << sheetCellName(at, i);
                formula = terms.join(QLatin1Char('+'));
            }
            if (const QString rest = formulaTerm(whole - shown); !rest.isEmpty())
                formula = formula.isEmpty() ? rest : formula + QLatin1Char('+') + rest;
            // Reached when there are no item columns and the whole amount is zero; the cell still
            // gets a valid formula.
            if (formula.isEmpty())
                formula = QStringLiteral("0");
            sheet.set(at, column, SheetCell::ofFormula(formula, toDouble(whole), style.total));
        };
        total(askTotal, true, askShown, amountAt(ds, r, askField));
        total(moneyTotal, false, moneyShown, amountAt(ds, r, moneyField));
    }
    sheet.protect = true;
    sheet.printFitWidth = true;
    return sheet;
}

} // namespace

// The budget sheet comes first, and the lines sheet follows only when there is at least one detail
// line.
QList<Sheet> build(const TMoneyBudget &form)
{
    QList<Sheet> sheets{buildSheet(form)};
    if (form.ProjectDataSet->isActive() && form.ProjectDataSet->recordCount() > 0)
        sheets.append(buildLines(form));
    return sheets;
}

void write(const TMoneyBudget &form, const QString &path)
{
    SheetFiles::writeXlsx(build(form), path);
}

// Makes an item known to the form and gives it its amount columns. The pick text must start with
// the code, as buildSheet cuts it off again to get the name, while the column title separates code
// and name with a |.
void addItemColumn(TMoneyBudget &form, const QString &id, const QString &name)
{
    form.ItemIdColumn->addPick(id, id + QLatin1Char(' ') + name);
    form.AddItemColumns(id, form.OrganiseId, id + QLatin1Char('|') + name);
    form.ItemSelector->SelectById(id);
    // The detail lines' tab is shown only if there are projects to choose from.
    form.PageControl->setTabVisible(form.PageControl->indexOf(form.ProjectSheet), !form.ProIdColumn->keyList().isEmpty());
    // The handler is called directly, and only while the dataset has a scroll hook set.
    if (form.BudgetDataSet->afterScroll)
        form.BudgetDataSetAfterScroll(*form.BudgetDataSet);
}

// Gives an empty form the items its organisation had entries for in the year before: for working
// year 2025 it looks at 2024. It does nothing and returns 0 if the form already has item columns,
// has no organisation or is in summary mode. A query that cannot be opened also gives 0.
int addLastYearItems(TMoneyBudget &form)
{
    if (!form.ItemColumns.empty() || form.OrganiseId.isEmpty() || form.SummaryMode)
        return 0;
    const QString inc = QString::number(form.GetInc());
    Query &q = *form.ADOQuery;
    q.close();
    q.setSql({QStringLiteral("SELECT Id, Name FROM CFB_BUDITEM"), QStringLiteral("WHERE Inc = ") + inc,
              QStringLiteral("AND Id IN (SELECT Item_Id FROM CFB_BUDEXT"), QStringLiteral("WHERE Inc = ") + inc,
              QStringLiteral("AND IsYear = ") + QString::number(form.WorkingYear - 1),
              QStringLiteral("AND Org_Id = ") + sqlQuoted(form.OrganiseId) + QStringLiteral(")"),
              QStringLiteral("ORDER BY Id")});
    // The rows are copied and the form's shared query closed before any column is added, so
    // addItemColumn does not run in the middle of reading it. Reading stops at MaxItemColumns; as
    // the rows are ordered by Id, the lowest codes are kept.
    QList<std::pair<QString, QString>> found;
    if (form.OpenQuery(&q))
        for (q.first(); !q.eof() && found.size() < TMoneyBudget::MaxItemColumns; q.next())
            found.append({q.fieldByName(QStringLiteral("Id")).asString(), q.fieldByName(QStringLiteral("Name")).asString()});
    q.close();
    for (const auto &[id, name] : found)
        addItemColumn(form, id, name);
    return int(found.size());
}

// Makes a file name from code and name by replacing characters that Windows does not allow, and
// control characters, with underscores: "A/1" and "Office" give "A_1 Office.xlsx". Different names
// can end up the same this way.
QString fileName(const QString &code, const QString &name)
{
    QString text = (code + QLatin1Char(' ') + name).trimmed();
    for (const QChar bad : QStringLiteral("/\\:*?\"<>|"))
        text.replace(bad, QLatin1Char('_'));
    text.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")), QStringLiteral("_"));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('_')); // never a hidden file
    return text + QStringLiteral(".xlsx");
}

} // namespace FillInForm
