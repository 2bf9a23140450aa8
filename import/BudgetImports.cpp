/*
 * Turns a filled-in budget workbook back into entries on an open budget form, in two steps.
 * identify() finds the form sheet by its hidden identity row, then plan() compares its cells and
 * the detail-line sheets with the form's datasets and collects changes, refusals and target
 * amounts. apply() enters those targets through the form's own column rules, and only for an
 * acceptable plan. The steps share the ImportPlan, and the form must hold the same budget, not
 * edited in between, because apply() looks rows up again but does not repeat the comparison.
 * Saving is left to the caller.
 */
#include "BudgetImports.h"

#include "FillInForms.h"

#include "platform/data/SqlText.h"
#include "entry/MoneyBudgets.h"

#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>

#include <functional>

namespace {

// The text of a key or identity cell, a number as its shortest decimal.
QString cellText(const SheetCell &cell)
{
    // Fixed notation without trailing zeros lets a code that the spreadsheet turned into a number
    // still match its text: 1001.0 gives "1001", not "1001.00" or "1.001e+03". Cells that are
    // neither number nor text give an empty string, which the callers treat as absent.
    if (cell.kind == SheetCell::Kind::Number)
        return QString::number(cell.number, 'f', QLocale::FloatingPointShortest);
    return cell.kind == SheetCell::Kind::Text ? cell.text.trimmed() : QString();
}

// Puts a plus sign before amounts above zero, so a rise stands out in the report; zero and
// negative amounts are shown as toDisplayString() writes them.
QString signedText(Currency amount)
{
    return (amount > Currency() ? QStringLiteral("+") : QString()) + amount.toDisplayString();
}

Currency amountAt(const DataSet &ds, int row, int field)
{
    // A field index of -1 (no such field) and a value that is not a Currency, such as a null, both
    // count as zero, so callers can compare and subtract without checking first.
    if (field < 0)
        return Currency();
    const QVariant v = ds.valueAt(row, field);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

// What an amount column of the form sheet stands for, as read from its key. For a Total column
// itemId stays empty; ask tells requested amounts from approved ones in both kinds.
struct Column
{
    enum class Kind { Item, Total } kind = Kind::Item;
    bool ask = false;
    QString itemId;
    QString key;
};

} // namespace

QString ImportRefusal::text() const
{
    // Gives "Sheet!B7: reason" for a cell, "Sheet: reason" when the refusal concerns no single
    // cell, and the bare reason when there is no sheet name either.
    const QString where = cell.isEmpty() ? sheet : sheet + QLatin1Char('!') + cell;
    return where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
}

QString ImportChange::kind() const
{
    // A source name takes precedence over the ask flag: a change to a source's share is recorded
    // with ask false and would otherwise be labelled as an approved amount.
    if (!source.isEmpty())
        return QStringLiteral("资金来源 ") + source;
    return ask ? QStringLiteral("申请数") : QStringLiteral("核定数");
}

QString ImportChange::text() const
{
    // The one call with ten arguments replaces the place markers in a single pass, so a project or
    // item name that itself contains "%1" is printed as it is. Chained arg() calls would
    // substitute into it.
    return QStringLiteral("%1!%2  %3 %4  %5 %6  %7  %8 → %9  (%10)")
        .arg(sheet, cell, projectId, projectName, itemId, itemName, kind(),
             before.toDisplayString(), after.toDisplayString(), signedText(difference()));
}

QStringList ImportPlan::report() const
{
    // Lists either the refusals or the changes, never both. An acceptable plan without changes
    // still gets a line saying so and the two totals, with equal amounts before and after.
    QStringList lines;
    if (!acceptable()) {
        for (const ImportRefusal &r : refusals)
            lines << r.text();
        return lines;
    }
    for (const ImportChange &c : changes)
        lines << c.text();
    if (changes.isEmpty())
        lines << QStringLiteral("没有改动");
    lines << QStringLiteral("申请数合计: %1 → %2  (%3)").arg(askBefore.toDisplayString(), askAfter.toDisplayString(), signedText(askAfter - askBefore));
    lines << QStringLiteral("核定数合计: %1 → %2  (%3)").arg(moneyBefore.toDisplayString(), moneyAfter.toDisplayString(), signedText(moneyAfter - moneyBefore));
    return lines;
}

namespace {

using Propagate = std::function<void(const QString &projectId, int field, int total, Currency delta)>;

// The lines sheet against the form's detail lines: keyed by the line number, project and
// item locked, the amounts and the shares of the sources other than the own one unlocked.
void planLines(TMoneyBudget &form, const Sheet &sheet, ImportPlan &plan, const Propagate &propagate)
{
    // Refusals are collected rather than thrown, so that one pass can show the user many problems
    // at once. A negative row means that the refusal belongs to no cell.
    const auto refuse = [&](int row, int column, const QString &reason) {
        plan.refusals.append({sheet.name, row < 0 ? QString() : sheetCellName(row, column), reason});
    };
    // A lines sheet carries its own identity, since it could have been copied in from another
    // unit's workbook. On a mismatch none of its rows are compared, as they would just produce a
    // long list of unknown lines.
    const int id = FillInForm::IdentityRow;
    if (cellText(sheet.cell(id, 4)) != form.OrganiseId || cellText(sheet.cell(id, 3)).toInt() != form.WorkingYear) {
        refuse(id, 4, QStringLiteral("专项明细表属于 %1 的 %2 年度，与预算表不符").arg(cellText(sheet.cell(id, 4)), cellText(sheet.cell(id, 3))));
        return;
    }
    // Two datasets are in play: lines holds the detail lines that the sheet is compared with, ds
    // the budget rows into which their changes are summed.
    const DataSet &lines = *form.ProjectDataSet;
    const DataSet &ds = *form.BudgetDataSet;
    // -1 marks a column that the sheet lacks. Line number, project and item are required below;
    // the two amount columns may be missing, and then the amounts are left as stored.
    int numColumn = -1, projectColumn = -1, itemColumn = -1, askColumn = -1, moneyColumn = -1;
    QMap<int, const TMoneyBudget::OriginColumn *> sourceColumns;
    QSet<QString> keys;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        const QString key = cellText(sheet.cell(FillInForm::KeyRow, c));
        if (key.isEmpty())
            continue;
        // The first column with a key keeps it and a repeated one is refused, so no amount is read
        // from two places.
        if (keys.contains(key)) {
            refuse(FillInForm::KeyRow, c, QStringLiteral("列键“%1”重复").arg(key));
            continue;
        }
        keys.insert(key);
        if (key == FillInForm::LineKey)
            numColumn = c;
        else if (key == FillInForm::ProjectKey)
            projectColumn = c;
        else if (key == FillInForm::ItemKey)
            itemColumn = c;
        else if (key == FillInForm::LineAskKey)
            askColumn = c;
        else if (key == FillInForm::LineMoneyKey)
            moneyColumn = c;
        else if (key.startsWith(FillInForm::SourcePrefix)) {
            // The rest of the key after the prefix names the source. It must be one of the form's
            // source columns, because the share is later stored under that column's field name.
            const QString source = key.mid(FillInForm::SourcePrefix.size());
            if (const TMoneyBudget::OriginColumn *o = form.originColumnOf(source))
                sourceColumns.insert(c, o);
            else
                refuse(FillInForm::KeyRow, c, QStringLiteral("资金来源 %1 不在本预算中，这一列不能导入").arg(source));
        } else if (key != FillInForm::LineNameKey) {
            // The line name key is recognised but not remembered: the name shown in the change
            // list comes from the dataset, so an edited name in the sheet has no effect.
            refuse(FillInForm::KeyRow, c, QStringLiteral("无法识别的列键“%1”").arg(key));
        }
    }
    // Without these three columns no sheet row can be matched to a stored line, so planning of
    // this sheet ends here, with the refusals gathered so far kept.
    if (numColumn < 0 || projectColumn < 0 || itemColumn < 0) {
        refuse(FillInForm::KeyRow, 0, QStringLiteral("缺少序号、项目或科目列的键"));
        return;
    }
    const int num = lines.fieldIndex(QStringLiteral("Num")), pro = lines.fieldIndex(QStringLiteral("Pro_Id")),
              item = lines.fieldIndex(QStringLiteral("Item_Id")), ask = lines.fieldIndex(QStringLiteral("AskMoney")),
              money = lines.fieldIndex(QStringLiteral("MoneyData")), explain = lines.fieldIndex(QStringLiteral("Explain"));
    // A line is keyed by its number, project and item together: the stored numbers need
    // not be unique across projects.
    const auto lineKey = [](int n, const QString &project, const QString &item) {
        return QString::number(n) + QLatin1Char('\n') + project + QLatin1Char('\n') + item;
    };
    // Maps a key to its dataset row. Keys that fit more than one stored line also go into twice:
    // the map keeps just the last such row, so a sheet row with that key is refused below instead
    // of being matched by chance.
    QHash<QString, int> rowOfLine;
    QSet<QString> twice;
    for (int r = 0; r < lines.recordCount(); ++r) {
        const QString key = lineKey(lines.valueAt(r, num).toInt(), lines.valueAt(r, pro).toString(), lines.valueAt(r, item).toString());
        if (rowOfLine.contains(key))
            twice.insert(key);
        rowOfLine.insert(key, r);
    }
    const int askTotal = ds.fieldIndex(QStringLiteral("AskMoney")), moneyTotal = ds.fieldIndex(QStringLiteral("MoneyData"));
    const QString ownField = form.OwnOriginField;
    QSet<QString> seen;
    // Data starts below the key row and the visible header rows; the same offset is used for the
    // form sheet in plan().
    for (int r = FillInForm::KeyRow + 1 + FillInForm::HeaderRows; r < sheet.rowCount(); ++r) {
        const QString numText = cellText(sheet.cell(r, numColumn));
        if (numText.isEmpty()) {
            for (int c : {askColumn, moneyColumn})
                if (c >= 0) {
                    // A row without a line number is passed over only if its amounts read as zero.
                    // An amount there, or a cell that cannot be read as one, is refused, since it
                    // would otherwise be lost without notice. One refusal per row is enough, hence
                    // the break.
                    const std::optional<Currency> a = sheetAmount(sheet.cell(r, c), nullptr);
                    if (!a || !a->isZero()) {
                        refuse(r, c, QStringLiteral("这一行没有序号：新的明细行请在窗口中添加"));
                        break;
                    }
                }
            continue;
        }
        bool ok = false;
        const int n = numText.toInt(&ok);
        const QString projectId = cellText(sheet.cell(r, projectColumn)), itemId = cellText(sheet.cell(r, itemColumn));
        const QString key = lineKey(n, projectId, itemId);
        // Number, project and item must all match a stored line. Editing one of them in the sheet
        // therefore shows up as an unknown line, which is how these locked cells are protected.
        if (!ok || !rowOfLine.contains(key)) {
            refuse(r, numColumn, QStringLiteral("专项明细 %1（%2 %3）不在本预算中：明细行已删除或改过，新的明细行和序号、项目、科目的修改请在窗口中做")
                                     .arg(numText, projectId, itemId));
            continue;
        }
        if (seen.contains(key) || twice.contains(key)) {
            refuse(r, numColumn, QStringLiteral("专项明细 %1（%2 %3）重复").arg(numText, projectId, itemId));
            continue;
        }
        seen.insert(key);
        const int row = rowOfLine.value(key);
        const QString name = QStringLiteral("%1（明细 %2）").arg(lines.valueAt(row, explain).toString()).arg(n);
        // Null when the form has no column for the item. The change then counts towards the row
        // totals only, through a field index of -1.
        const TMoneyBudget::ItemColumn *ic = form.itemColumnOf(itemId);
        ImportPlan::LineTarget t;
        t.num = n;
        t.projectId = projectId;
        t.itemId = itemId;
        // Sum of the shares of the sources other than the unit's own, changed or not. The own
        // share is checked against what they leave of the approved amount.
        Currency otherSources;
        int ownColumn = -1;
        Currency ownInFile;
        bool ownConstant = false;
        // Reads an amount and records the refusal itself when the cell is unreadable, so the
        // callers need only skip an empty result.
        const auto amountOf = [&](int c) -> std::optional<Currency> {
            QString why;
            const std::optional<Currency> a = sheetAmount(sheet.cell(r, c), &why);
            if (!a)
                refuse(r, c, why);
            return a;
        };
        for (const bool isAsk : {true, false}) {
            const int c = isAsk ? askColumn : moneyColumn;
            if (c < 0)
                continue;
            const std::optional<Currency> a = amountOf(c);
            if (!a)
                continue;
            if (*a < Currency()) {
                refuse(r, c, QStringLiteral("明细行的金额不能为负"));
                continue;
            }
            (isAsk ? t.ask : t.money) = *a;
            (isAsk ? t.hasAsk : t.hasMoney) = true;
            // The target is filled in before this comparison, so it holds unchanged amounts too.
            // apply() needs them to put back an amount that an edit rule altered while another was
            // being entered.
            const Currency before = amountAt(lines, row, isAsk ? ask : money);
            if (*a == before)
                continue;
            // Rights matter only for amounts that differ: a sheet that also carries approved
            // amounts can be imported by someone without that right as long as they are untouched.
            if (isAsk ? form.NoEditRight : form.NoAdminRight)
                refuse(r, c, isAsk ? QStringLiteral("没有“编辑”权限，不能改申请数") : QStringLiteral("没有“核定”权限，不能改核定数"));
            else if (!isAsk && !form.ShowMoney) // such a window's save keeps the stored approval
                refuse(r, c, QStringLiteral("窗口没有显示核定数列（打开时勾选“核定数”）"));
            // The change is recorded and propagated even when it was just refused. That way the
            // total cells are compared with what the file means, and one refusal does not bring on
            // others for every sum above it.
            plan.changes.append({sheet.name, sheetCellName(r, c), projectId, name, itemId, QString(), isAsk, QString(), n, before, *a});
            const int itemField = ic ? ds.fieldIndex(QStringLiteral("%1_%2").arg(isAsk ? QStringLiteral("Ask") : QStringLiteral("Money")).arg(ic->Index)) : -1;
            propagate(projectId, itemField, isAsk ? askTotal : moneyTotal, *a - before);
        }
        for (auto it = sourceColumns.cbegin(); it != sourceColumns.cend(); ++it) {
            const QString field = it.value()->ProjectColumn->fieldName();
            const SheetCell &cell = sheet.cell(r, it.key());
            // The own source is recognised by field name, regardless of case. Its share is never a
            // target, because it follows from the approved amount and the other shares; a formula
            // in the cell is passed over for the same reason.
            if (field.compare(ownField, Qt::CaseInsensitive) == 0) {
                ownColumn = it.key();
                if (cell.formula.isEmpty()) { // a CSV: must be what the others leave
                    const std::optional<Currency> a = amountOf(it.key());
                    ownConstant = a.has_value();
                    ownInFile = a.value_or(Currency());
                }
                continue;
            }
            const std::optional<Currency> a = amountOf(it.key());
            if (!a)
                continue;
            // Unchanged shares are added as well, since the own share is what remains after all
            // the others that could be read.
            otherSources += *a;
            t.sources.insert(field, *a);
            const Currency before = amountAt(lines, row, lines.fieldIndex(field));
            if (*a == before)
                continue;
            if (form.NoOriginRight)
                refuse(r, it.key(), QStringLiteral("没有“资金来源”权限，不能改资金来源"));
            else if (form.NoAdminRight || !form.ShowMoney) // the save keeps the stored shares
                refuse(r, it.key(), form.NoAdminRight ? QStringLiteral("没有“核定”权限，不能改核定数的资金来源")
                                                      : QStringLiteral("窗口没有显示核定数列（打开时勾选“核定数”）"));
            // The source is named by the last part of the column title, so "A|B" gives "B". Shares
            // are not propagated to the budget rows: they divide the approved amount and do not
            // add to it.
            plan.changes.append({sheet.name, sheetCellName(r, it.key()), projectId, name, itemId, QString(), false,
                                 it.value()->ProjectColumn->title().section(QLatin1Char('|'), -1), n, before, *a});
        }
        if (ownConstant) {
            // With 100 approved and 30 from other sources, a typed own share must be 70. If the
            // sheet gave no usable approved amount, the stored one is used instead.
            const Currency expected = (t.hasMoney ? t.money : amountAt(lines, row, money)) - otherSources;
            if (ownInFile != expected)
                refuse(r, ownColumn, QStringLiteral("本单位资金来源由核定数减其他来源算出，应为 %1").arg(expected.toDisplayString()));
        }
        // Checked only when the file gives both amounts. hasMoney is set from the approved column
        // alone, so moneyColumn is a valid column for the refusal here.
        if (form.DataLessAsk && t.hasAsk && t.hasMoney && t.money > t.ask)
            refuse(r, moneyColumn, QStringLiteral("核定数 %1 大于申请数 %2（设置为核定数不能大于申请数）").arg(t.money.toDisplayString(), t.ask.toDisplayString()));
        // One target per matched line, including lines without changes; apply() skips the entries
        // whose amounts already agree.
        plan.lineTargets.append(t);
    }
}

} // namespace

namespace BudgetImport {

QList<Sheet> readFile(const QString &path)
{
    // A name ending in csv, in upper or lower case, is read as one sheet; everything else is read
    // as an xlsx workbook. A CSV can therefore bring the form sheet or a lines sheet, but not
    // both.
    if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
        return {SheetFiles::readCsv(path)};
    return SheetFiles::readXlsx(path);
}

Identity identify(const QList<Sheet> &sheets)
{
    // The whole workbook is scanned even after a match, so that a second form sheet is noticed.
    // Sheets without the marker in the first identity cell are ignored. Problems are thrown as
    // SheetError, so a returned sheetIndex is valid.
    Identity found;
    for (int s = 0; s < sheets.size(); ++s) {
        const Sheet &sheet = sheets[s];
        if (cellText(sheet.cell(FillInForm::IdentityRow, 0)) != FillInForm::Marker)
            continue;
        if (found.sheetIndex >= 0)
            throw SheetError(QStringLiteral("工作簿中有两张填报表（“%1”和“%2”），一个文件只能填一个预算单位")
                                 .arg(sheets[found.sheetIndex].name, sheet.name));
        found.sheetIndex = s;
        bool ok = false;
        const int version = cellText(sheet.cell(FillInForm::IdentityRow, 1)).toInt(&ok);
        // An unreadable version is treated like a different one: the meaning of the hidden cells
        // and keys depends on it, so nothing after it is interpreted.
        if (!ok || version != FillInForm::Version)
            throw SheetError(QStringLiteral("“%1”是另一版本的填报表，请重新导出").arg(sheet.name));
        found.inc = cellText(sheet.cell(FillInForm::IdentityRow, 2)).toInt();
        found.year = cellText(sheet.cell(FillInForm::IdentityRow, 3)).toInt();
        found.organiseId = cellText(sheet.cell(FillInForm::IdentityRow, 4));
        // A year that is not a number reads as 0 and falls outside the four-digit range. The
        // accounting unit is not checked here; plan() compares it with the form's.
        if (found.organiseId.isEmpty() || found.year < 1000 || found.year > 9999)
            throw SheetError(QStringLiteral("填报表“%1”的隐藏行 2 没有预算单位或年度，请重新导出").arg(sheet.name));
    }
    if (found.sheetIndex < 0)
        throw SheetError(QStringLiteral("没有找到填报表：文件不是本程序导出的预算填报表（第 2 行隐藏的标识缺失）"));
    return found;
}

ImportPlan plan(TMoneyBudget &form, const QList<Sheet> &sheets, const QString &fileName)
{
    // identify() throws for a workbook without a usable form sheet, so the exception passes
    // through plan(); later problems become refusals in the returned plan.
    const Sheet &sheet = sheets[identify(sheets).sheetIndex];
    ImportPlan plan;
    plan.fileName = fileName;
    plan.sheet = sheet.name;
    const auto refuse = [&](int row, int column, const QString &reason) {
        plan.refusals.append({sheet.name, row < 0 ? QString() : sheetCellName(row, column), reason});
    };
    DataSet &ds = *form.BudgetDataSet;
    // The comparison needs the open budget of a single unit. A summary has no rows that the
    // amounts could be entered in.
    if (!ds.isActive() || form.SummaryMode || form.OrganiseId.isEmpty()) {
        refuse(-1, 0, QStringLiteral("窗口没有打开单个预算单位的预算，无法导入"));
        return plan;
    }
    plan.organiseId = form.OrganiseId;
    plan.year = form.WorkingYear;

    // Whose form it is.
    const int id = FillInForm::IdentityRow;
    // Accounting unit, budget unit and year are all compared before giving up, so the user learns
    // of every mismatch together. Going on with another unit's form would compare amounts that
    // have nothing to do with each other.
    if (cellText(sheet.cell(id, 2)).toInt() != form.GetInc())
        refuse(id, 2, QStringLiteral("填报表属于核算单位 %1，当前核算单位是 %2").arg(cellText(sheet.cell(id, 2))).arg(form.GetInc()));
    if (cellText(sheet.cell(id, 4)) != form.OrganiseId)
        refuse(id, 4, QStringLiteral("填报表是预算单位 %1 的，不是 %2").arg(cellText(sheet.cell(id, 4)), form.OrganiseLabel));
    if (cellText(sheet.cell(id, 3)).toInt() != form.WorkingYear)
        refuse(id, 3, QStringLiteral("填报表是 %1 年度的，打开的是 %2 年度").arg(cellText(sheet.cell(id, 3))).arg(form.WorkingYear));
    if (!plan.refusals.isEmpty())
        return plan;

    // Columns by their keys.
    const int keyRow = FillInForm::KeyRow;
    QMap<int, Column> columns; // in sheet order, so the change list follows the sheet
    QSet<QString> keys;
    QStringList missingItems;
    int codeColumn = -1;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        const QString key = cellText(sheet.cell(keyRow, c));
        if (key.isEmpty())
            continue;
        if (keys.contains(key)) {
            refuse(keyRow, c, QStringLiteral("列键“%1”重复").arg(key));
            continue;
        }
        keys.insert(key);
        if (key == FillInForm::CodeKey) {
            codeColumn = c;
        } else if (key == FillInForm::NameKey || key == FillInForm::LastYearKey) {
        } else if (key == FillInForm::AskTotalKey || key == FillInForm::MoneyTotalKey) {
            // Total columns are kept along with the item columns, but their cells are never
            // entered, just checked against the computed sums.
            columns.insert(c, {Column::Kind::Total, key == FillInForm::AskTotalKey, QString(), key});
        } else if (key.startsWith(FillInForm::AskPrefix) || key.startsWith(FillInForm::MoneyPrefix)) {
            const bool ask = key.startsWith(FillInForm::AskPrefix);
            const QString item = key.mid((ask ? FillInForm::AskPrefix : FillInForm::MoneyPrefix).size());
            columns.insert(c, {Column::Kind::Item, ask, item, key});
            // An item usually has a requested and an approved column, yet it is noted once, so
            // that a single pair of columns is added for it below.
            if (!form.itemColumnOf(item) && !missingItems.contains(item))
                missingItems << item;
        } else {
            refuse(keyRow, c, QStringLiteral("无法识别的列键“%1”").arg(key));
        }
    }
    // Planning goes on, so that the problems with item columns are found too; it stops at the
    // refusal check before the rows are read.
    if (codeColumn < 0)
        refuse(keyRow, 0, QStringLiteral("缺少项目编码列的键“%1”").arg(FillInForm::CodeKey));

    // Items without a column on the form get one, as the item picker adds them; an item the
    // unit no longer has is a column that no longer exists.
    if (!missingItems.isEmpty()) {
        // The item ids come from the file's key row, so each one is turned into a quoted SQL
        // literal before it is joined into the IN list.
        QStringList quoted;
        for (const QString &item : missingItems)
            quoted << sqlQuoted(item);
        // The form's own query object is borrowed, so it is closed before its text is changed and
        // again on both ways out.
        Query &q = *form.ADOQuery;
        q.close();
        q.setSql({QStringLiteral("SELECT Id, Name FROM CFB_BUDITEM"), QStringLiteral("WHERE Inc = ") + QString::number(form.GetInc()),
                  QStringLiteral("AND IsClass = 0"), QStringLiteral("AND Id IN (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')'),
                  QStringLiteral("ORDER BY Id")});
        QHash<QString, QString> names;
        if (!form.OpenQuery(&q)) {
            q.close();
            refuse(-1, 0, QStringLiteral("无法读取预算科目，没有导入"));
            return plan;
        }
        for (q.first(); !q.eof(); q.next())
            names.insert(q.fieldByName(QStringLiteral("Id")).asString(), q.fieldByName(QStringLiteral("Name")).asString());
        q.close();
        // Goes through the columns rather than the items, so the requested and the approved column
        // of a vanished item are each refused at their own key cell.
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            if (it->kind == Column::Kind::Item && missingItems.contains(it->itemId) && !names.contains(it->itemId))
                refuse(keyRow, it.key(), QStringLiteral("科目 %1 已不存在（或已成为分类），这一列不能导入").arg(it->itemId));
        // Counted once, before columns are added, and lowered for each item. With room for two and
        // three items missing, the first two pass and the third is refused, which also ends the
        // loop.
        int room = TMoneyBudget::MaxItemColumns - int(form.ItemColumns.size());
        for (const QString &item : missingItems) {
            if (!names.contains(item))
                continue;
            if (room-- <= 0) {
                refuse(-1, 0, QStringLiteral("科目列超过 %1 对，科目 %2 起不能再加").arg(TMoneyBudget::MaxItemColumns).arg(item));
                break;
            }
            // Planning changes the form here, by adding the column that the later comparison and
            // apply() look up. Nothing in plan() takes it away again if a later check refuses the
            // file.
            if (!form.NoEditRight && !form.Locked)
                FillInForm::addItemColumn(form, item, names.value(item));
            else
                refuse(-1, 0, QStringLiteral("科目 %1 不在本预算中，没有“编辑”权限或预算已锁定时不能添加").arg(item));
        }
    }
    // The field lookup below uses the result of itemColumnOf() without a null check. It relies on
    // each item column of the sheet having a form column by now or having caused a refusal that
    // ends the plan here.
    if (!plan.refusals.isEmpty())
        return plan;

    // The form's fields of each column.
    const int parentField = ds.fieldIndex(QStringLiteral("Parent")),
              nameField = ds.fieldIndex(QStringLiteral("Name")), classField = ds.fieldIndex(QStringLiteral("IsClass")),
              specialField = ds.fieldIndex(QStringLiteral("IsSpecial")), askTotal = ds.fieldIndex(QStringLiteral("AskMoney")),
              moneyTotal = ds.fieldIndex(QStringLiteral("MoneyData"));
    QHash<int, int> fieldOf; // sheet column -> dataset field
    QHash<QString, QString> itemNames;
    // Each pick text starts with its key, which is cut off to leave the name: "1001 Paper" with
    // key "1001" gives "Paper". The loop stops at the shorter of the two lists.
    const QStringList pickKeys = form.ItemIdColumn->keyList(), picks = form.ItemIdColumn->pickList();
    for (qsizetype i = 0; i < pickKeys.size() && i < picks.size(); ++i)
        itemNames.insert(pickKeys[i], picks[i].mid(pickKeys[i].size()).trimmed());
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (it->kind == Column::Kind::Total) {
            fieldOf.insert(it.key(), it->ask ? askTotal : moneyTotal);
        } else {
            const TMoneyBudget::ItemColumn *c = form.itemColumnOf(it->itemId);
            // The dataset names an item's fields by the form column's index, not by the item id,
            // for example "Ask_3" and "Money_3".
            fieldOf.insert(it.key(), ds.fieldIndex(QStringLiteral("%1_%2").arg(it->ask ? QStringLiteral("Ask") : QStringLiteral("Money")).arg(c->Index)));
        }
    }

    // Rows by their codes.
    struct Check
    {
        // The first two locate the cell in the sheet for the refusal, the other two the amount in
        // the dataset, with rows counted from 0. The special flag below picks the message for an
        // item cell of a special project.
        int sheetRow, sheetColumn, row, field;
        Currency amount;
        bool special;
    };
    QList<Check> checks;            // locked cells and totals: must match what the import leaves
    QHash<quint64, Currency> diffs; // (row, field) -> the change the import makes there
    // Packs the row into the upper and the field into the lower 32 bits, so row 2, field 5 becomes
    // 8589934597. Going through quint32 keeps a negative number from spilling into the other half.
    const auto diffKey = [](int row, int field) { return (quint64(quint32(row)) << 32) | quint32(field); };
    QSet<QString> seen;
    const int firstRow = keyRow + 1 + FillInForm::HeaderRows;
    for (int r = firstRow; r < sheet.rowCount(); ++r) {
        const QString code = codeColumn >= 0 ? cellText(sheet.cell(r, codeColumn)) : QString();
        if (code.isEmpty()) {
            // Below the table or in a row whose code was cleared: an amount there would be lost.
            for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
                const std::optional<Currency> amount = sheetAmount(sheet.cell(r, it.key()), nullptr);
                if (!amount || !amount->isZero()) {
                    refuse(r, it.key(), QStringLiteral("这一行没有项目编码，数不能导入"));
                    break;
                }
            }
            continue;
        }
        // A second row with the same code would yield two targets for the same cells, the later
        // overwriting the earlier, so it is refused.
        if (seen.contains(code)) {
            refuse(r, codeColumn, QStringLiteral("项目编码 %1 重复").arg(code));
            continue;
        }
        seen.insert(code);
        // Record numbers count from 1, with 0 or less for an unknown code, while valueAt() counts
        // rows from 0, hence the subtraction below.
        const int recNo = form.budgetRecNo(code);
        if (recNo <= 0) {
            refuse(r, codeColumn, QStringLiteral("项目编码 %1 不在本预算中（项目已删除，或不属于本单位的项目）").arg(code));
            continue;
        }
        const int row = recNo - 1;
        // Group rows and the total row hold sums of other rows, and a special project's amounts
        // come from its detail lines. Neither can be entered here; their cells are at most
        // checked.
        const bool group = ds.valueAt(row, classField).toBool() || code == TMoneyBudget::TotalRowId;
        const bool special = ds.valueAt(row, specialField).toBool();
        QMap<QString, ImportPlan::Target> targets; // by item, so the entry order is fixed
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            const int c = it.key();
            const SheetCell &cell = sheet.cell(r, c);
            const int field = fieldOf.value(c);
            const bool derived = group || it->kind == Column::Kind::Total;
            if ((derived || special) && !cell.formula.isEmpty())
                continue; // a total (or a line sum) the workbook computes; the import computes its own
            QString why;
            const std::optional<Currency> amount = sheetAmount(cell, &why);
            if (!amount) {
                refuse(r, c, why);
                continue;
            }
            if (derived || special) {
                // The check has to wait: its expected amount depends on changes in rows further
                // down and in the lines sheets, which have not been read yet.
                checks.append({r, c, row, field, *amount, special && !derived});
                continue;
            }
            // Requested and approved amounts of one item meet in one target, whichever column
            // comes first. Unchanged amounts are recorded too, so that apply() can restore them if
            // an edit rule moves them.
            ImportPlan::Target &t = targets[it->itemId];
            t.projectId = code;
            t.itemId = it->itemId;
            (it->ask ? t.ask : t.money) = *amount;
            (it->ask ? t.hasAsk : t.hasMoney) = true;
            const Currency before = amountAt(ds, row, field);
            if (*amount == before)
                continue;
            const TMoneyBudget::ItemColumn *ic = form.itemColumnOf(it->itemId);
            // Besides the right, the form must show the column, because apply() enters the amount
            // through it and uses the pointer without checking.
            if (it->ask && (form.NoEditRight || !ic->AskColumn))
                refuse(r, c, form.NoEditRight ? QStringLiteral("没有“编辑”权限，不能改申请数")
                                              : QStringLiteral("窗口没有显示申请数列（打开时勾选“申请数”）"));
            else if (!it->ask && (form.NoAdminRight || !ic->MoneyColumn))
                refuse(r, c, form.NoAdminRight ? QStringLiteral("没有“核定”权限，不能改核定数")
                                               : QStringLiteral("窗口没有显示核定数列（打开时勾选“核定数”）"));
            plan.changes.append({sheet.name, sheetCellName(r, c), code, ds.valueAt(row, nameField).toString().trimmed(),
                                 it->itemId, itemNames.value(it->itemId), it->ask, QString(), 0, before, *amount});
            // The change goes to the row and every row above it, in the item and the total.
            const int total = it->ask ? askTotal : moneyTotal;
            // Starts at the changed row itself and follows the Parent field upwards. The step
            // limit ends the walk even if the parents form a circle.
            QString at = code;
            for (int steps = 0; steps <= ds.rowCount(); ++steps) {
                const int up = form.budgetRecNo(at) - 1;
                if (up < 0)
                    break;
                // Raising an item from 100 to 120 adds 20 twice per row on the way up: to that
                // item's field and to the row's total field. Several changes below the same group
                // add up.
                diffs[diffKey(up, field)] += *amount - before;
                diffs[diffKey(up, total)] += *amount - before;
                at = ds.valueAt(up, parentField).toString();
                if (at.isEmpty())
                    break;
            }
        }
        for (const ImportPlan::Target &t : std::as_const(targets)) {
            plan.targets.append(t);
            // Compared once the whole row is read, when both amounts are known. The refusal names
            // project and item instead of a cell, since it concerns two cells.
            if (form.DataLessAsk && t.hasAsk && t.hasMoney && t.money > t.ask)
                plan.refusals.append({sheet.name, QString(),
                                      QStringLiteral("项目 %1 科目 %2 的核定数 %3 大于申请数 %4（设置为核定数不能大于申请数）")
                                          .arg(t.projectId, t.itemId, t.money.toDisplayString(), t.ask.toDisplayString())});
        }
    }
    // The detail lines of the special projects, on their own sheet.
    const auto propagate = [&](const QString &projectId, int field, int total, Currency delta) {
        // The same upward walk for a detail line, starting at its project's row. A negative field
        // means that the item has no column on the form, so just the total field receives the
        // change.
        QString at = projectId;
        for (int steps = 0; steps <= ds.rowCount(); ++steps) {
            const int up = form.budgetRecNo(at) - 1;
            if (up < 0)
                break;
            if (field >= 0)
                diffs[diffKey(up, field)] += delta;
            diffs[diffKey(up, total)] += delta;
            at = ds.valueAt(up, parentField).toString();
            if (at.isEmpty())
                break;
        }
    };
    // Must run after the form rows and before the checks: the detail lines add to the differences
    // from which the expected sums are computed.
    for (const Sheet &lines : sheets)
        if (cellText(lines.cell(FillInForm::IdentityRow, 0)) == FillInForm::LinesMarker)
            planLines(form, lines, plan, propagate);

    for (const Check &k : std::as_const(checks)) {
        // The stored amount plus the changes below it. A group stored as 500 with one item raised
        // from 100 to 120 must read 520 in the file; a leftover constant 500 is refused.
        const Currency expected = amountAt(ds, k.row, k.field) + diffs.value(diffKey(k.row, k.field));
        if (k.amount == expected)
            continue;
        refuse(k.sheetRow, k.sheetColumn,
               k.special ? QStringLiteral("锁定的单元格：专项的金额来自专项明细，不能在这里填写（应为 %1）").arg(expected.toDisplayString())
                         : QStringLiteral("合计单元格：%1 与明细之和 %2 不符（合计由明细算出，不能填写）")
                               .arg(k.amount.toDisplayString(), expected.toDisplayString()));
    }
    // Asked only when there is something to change, so an untouched file is not refused merely
    // because the budget is locked.
    if (!plan.changes.isEmpty() && !form.canSave())
        refuse(-1, 0, form.Locked ? QStringLiteral("本预算已锁定，不能导入：") + form.lockReason()
                                  : QStringLiteral("本预算不能修改（没有“编辑”或“核定”权限，或没有完整读出）"));

    const int total = form.budgetRecNo(TMoneyBudget::TotalRowId) - 1;
    // Without a total row the totals start at zero, and the report then shows just the sum of the
    // changes.
    if (total >= 0) {
        plan.askBefore = amountAt(ds, total, askTotal);
        plan.moneyBefore = amountAt(ds, total, moneyTotal);
    }
    plan.askAfter = plan.askBefore;
    plan.moneyAfter = plan.moneyBefore;
    // Source shares are left out because they divide an approved amount that is already counted.
    // Detail lines are counted here directly; the item cells of their projects are checks and not
    // changes, so nothing is counted twice.
    for (const ImportChange &c : std::as_const(plan.changes))
        if (c.source.isEmpty())
            (c.ask ? plan.askAfter : plan.moneyAfter) += c.difference();
    return plan;
}

bool apply(TMoneyBudget &form, const ImportPlan &plan, QString *error)
{
    // The error pointer may be null when the caller needs only the result.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!plan.acceptable())
        return fail(QStringLiteral("文件有不能导入的单元格"));
    DataSet &ds = *form.BudgetDataSet;
    // Through the column's own rule, as a typed entry: the row, its groups, the totals and
    // the source that carries the approved amount all follow.
    const auto enter = [&](int recNo, DataGridColumn *column, Currency amount) {
        // The order matters: the record is selected and put into edit state before the column's
        // rule runs, and posted after the value is stored. What is stored is the value as the rule
        // left it, which may differ from the amount passed in; a value that is no Currency is
        // stored as zero.
        ds.setRecNo(recNo);
        ds.edit();
        QString text = amount.toString();
        QVariant value = QVariant::fromValue(amount);
        bool useText = false, handled = false;
        form.BudgetGridColumnsUpdateData(*column, text, value, useText, handled);
        ds.fieldByName(column->fieldName()).setCurrency(value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>() : Currency());
        ds.post();
    };
    // Entering amounts moves the current record, so its number is kept and restored after a
    // successful run.
    const int back = ds.recNo();
    try {
        for (const ImportPlan::Target &t : plan.targets) {
            const TMoneyBudget::ItemColumn *c = form.itemColumnOf(t.itemId);
            const int recNo = form.budgetRecNo(t.projectId);
            if (!c || recNo <= 0)
                return fail(QStringLiteral("项目 %1 科目 %2 不在窗口中").arg(t.projectId, t.itemId));
            // Reads the dataset afresh at each call, because one entry can change the other amount
            // of the same item.
            const auto current = [&](const QString &prefix) {
                return amountAt(ds, recNo - 1, ds.fieldIndex(prefix + QString::number(c->Index)));
            };
            // The requested amount first: a setting may make the approved one follow it.
            if (t.hasAsk && current(QStringLiteral("Ask_")) != t.ask)
                enter(recNo, c->AskColumn, t.ask);
            // Compared only after the requested amount is in. If the file says 120 requested and
            // 80 approved, and the rule raised the approved amount to 120 as well, it is set back
            // to 80 here, even though the file did not change it.
            if (t.hasMoney && current(QStringLiteral("Money_")) != t.money)
                enter(recNo, c->MoneyColumn, t.money);
            // Confirms that the rules left both amounts as the file has them. If not, the run
            // stops, and entries made up to then remain in the datasets.
            if ((t.hasAsk && current(QStringLiteral("Ask_")) != t.ask) || (t.hasMoney && current(QStringLiteral("Money_")) != t.money))
                return fail(QStringLiteral("项目 %1 科目 %2 的数没有按文件录入（编辑规则改变了它）").arg(t.projectId, t.itemId));
        }
        // The detail lines through the lines' own rule: the approved amount goes to the source
        // that carries it, a share of another source is taken from the own one.
        DataSet &lines = *form.ProjectDataSet;
        const int num = lines.fieldIndex(QStringLiteral("Num")), pro = lines.fieldIndex(QStringLiteral("Pro_Id")),
                  item = lines.fieldIndex(QStringLiteral("Item_Id"));
        for (const ImportPlan::LineTarget &t : plan.lineTargets) {
            int recNo = 0;
            // Looks for the line by number, project and item, as the plan did. The plan refuses
            // keys that fit several stored lines, so the first match is the right one.
            for (int r = 0; r < lines.recordCount() && recNo == 0; ++r)
                if (lines.valueAt(r, num).toInt() == t.num && lines.valueAt(r, pro).toString() == t.projectId
                    && lines.valueAt(r, item).toString() == t.itemId)
                    recNo = r + 1;
            if (recNo == 0)
                return fail(QStringLiteral("专项明细 %1 不在窗口中").arg(t.num));
            const auto current = [&](const QString &field) { return amountAt(lines, recNo - 1, lines.fieldIndex(field)); };
            const auto enterLine = [&](const QString &field, Currency amount) {
                DataGridColumn *column = form.ProjectGrid->columnByFieldName(field);
                // A field without a grid column is passed over quietly; if its amount differs from
                // the file, the comparison after the entries catches it.
                if (!column || current(field) == amount)
                    return;
                lines.setRecNo(recNo);
                lines.edit();
                QString text = amount.toString();
                QVariant value = QVariant::fromValue(amount);
                bool useText = false, handled = false;
                form.ProjectGridColumnsUpdateData(*column, text, value, useText, handled);
                // The rule may finish the edit itself. The value is stored and posted here only if
                // the dataset is still in an edit state, as setting a field while browsing would
                // be out of turn.
                if (lines.state() != DataSet::State::Browse) {
                    lines.fieldByName(field).setCurrency(value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>() : Currency());
                    lines.post();
                }
            };
            if (t.hasAsk)
                enterLine(QStringLiteral("AskMoney"), t.ask);
            if (t.hasMoney)
                enterLine(QStringLiteral("MoneyData"), t.money);
            // Shares come after the approved amount, which goes to the carrying source first. With
            // 100 approved and no other shares before, entering 30 for another source leaves 70 on
            // the own one.
            for (auto it = t.sources.cbegin(); it != t.sources.cend(); ++it)
                enterLine(it.key(), it.value());
            // Compared after the last entry and not after each one, since a later entry can alter
            // an amount entered before it. The own source is not among the targets and so is not
            // compared.
            bool same = (!t.hasAsk || current(QStringLiteral("AskMoney")) == t.ask) && (!t.hasMoney || current(QStringLiteral("MoneyData")) == t.money);
            for (auto it = t.sources.cbegin(); it != t.sources.cend(); ++it)
                same = same && current(it.key()) == it.value();
            if (!same)
                return fail(QStringLiteral("专项明细 %1 的数没有按文件录入（编辑规则改变了它）").arg(t.num));
        }
    } catch (const SilentAbort &) {
        // A SilentAbort raised while an amount is being entered ends the whole run and is reported
        // as an ordinary failure, so it does not reach the caller as an exception.
        return fail(QStringLiteral("有金额未被接受"));
    }
    if (back > 0)
        ds.setRecNo(back);
    return true;
}

} // namespace BudgetImport
