// The editing rules of both grids: which cells may change, how a difference is carried up
// the project tree and into the source split, how the detail lines are kept numbered.
#include "MoneyBudgets.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/CellStyle.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QRegularExpression>
#include <QTabWidget>

#include <optional>

namespace {

/// n of a field named prefix + n ("Ask_12" with "Ask_" gives 12), without regard to case;
/// -1 for any other field.
int fieldNumber(const QString &field, QLatin1String prefix)
{
    if (!field.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int n = field.mid(prefix.size()).toInt(&ok);
    // A bare prefix or a tail that is no whole number fails toInt, so "Ask_" and "Ask_x" both give
    // -1, and so does a negative tail such as "Ask_-1". "AskMoney" does not get this far, as it
    // lacks the underscore.
    return ok && n >= 0 ? n : -1;
}

bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

Currency currencyOf(DataSet &dataSet, const QString &field)
{
    return dataSet.fieldByName(field).asCurrency();
}

// Reads, adds and writes back on the current row, so the caller must already have that row in edit
// or insert state. Inside a walk, walkAncestors sees to this.
void addTo(DataSet &dataSet, const QString &field, Currency amount)
{
    Field f = dataSet.fieldByName(field);
    f.setCurrency(f.asCurrency() + amount);
}

// Reads any row without moving the cursor, which painting needs, and gives a null as zero so that
// empty and zero cells look alike.
Currency valueAt(const DataSet &dataSet, int row, int field)
{
    const QVariant v = dataSet.valueAt(row, field);
    return v.isNull() ? Currency() : v.value<Currency>();
}

bool isEditing(const DataSet &dataSet)
{
    return dataSet.state() == DataSet::State::Edit || dataSet.state() == DataSet::State::Insert;
}

} // namespace

// ---- shared -------------------------------------------------------------------------------

void TMoneyBudget::markModified()
{
    Modified = true;
    SetToolButton(this, tbOpen, false);
    SetToolButton(this, tbSave, true);
}

// Turns typed text into an amount. Blank text counts as zero; a malformed entry shows its reason
// and comes back as nullopt, on which both column handlers throw SilentAbort before they have
// written a field.
std::optional<Currency> TMoneyBudget::typedAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Currency();
    if (const std::optional<Currency> amount = Currency::parse(trimmed))
        return amount;
    // Say which rule the entry broke; nothing is stored.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    QString why;
    // The tests run from form to size. "1,000" fails the pattern; "1.23456" passes it but has five
    // decimals after the point; a long row of digits passes both, which leaves only the range as
    // the reason.
    if (!number.match(trimmed).hasMatch())
        why = QStringLiteral("只能输入数字, 可带正负号和小数点, 不用千位分隔符或指数");
    else if (trimmed.contains(QLatin1Char('.')) && trimmed.section(QLatin1Char('.'), 1).size() > 4)
        why = QStringLiteral("最多四位小数");
    else
        why = QStringLiteral("超出金额范围");
    showRefusal(QStringLiteral("“%1”不是有效的金额: %2").arg(trimmed, why));
    return std::nullopt;
}

// Applies change to the row proId and then to each row above it, following Parent until it is
// empty or names no row. Each row is made current, edited and posted in turn, so change just
// writes fields of the current row. first is true for the starting row alone. An unknown proId
// changes nothing.
void TMoneyBudget::walkAncestors(const QString &proId, const std::function<void(bool first)> &change)
{
    DataSet &ds = *BudgetDataSet;
    const int back = ds.recNo();
    // The walk moves the cursor; the editability of the row the user is on does not change.
    DataSet::Handler scroll = std::exchange(ds.afterScroll, nullptr);
    ds.disableControls();
    const auto restore = [&] {
        // An exception out of change or post can leave the row in edit. That half-made row is
        // dropped before the cursor goes back; rows posted earlier in the walk keep their new
        // amounts.
        if (isEditing(ds))
            ds.cancel();
        // Record numbers start at 1, so a back of 0 means there was no current row to return to.
        if (back > 0)
            ds.setRecNo(back);
        ds.enableControls();
        ds.afterScroll = scroll;
    };
    try {
        const int parentField = ds.fieldIndex(QStringLiteral("Parent"));
        QString id = proId;
        bool first = true;
        // A chain is never longer than the rows: a Parent loop in damaged data ends here.
        for (int steps = 0; steps <= ds.rowCount(); ++steps) {
            const int recNo = budgetRecNo(id);
            if (recNo == 0)
                break;
            ds.setRecNo(recNo);
            ds.edit();
            change(first);
            ds.post();
            first = false;
            // valueAt counts rows from 0 while recNo counts from 1, hence the minus one.
            id = ds.valueAt(recNo - 1, parentField).toString();
            if (id.isEmpty())
                break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Names the source field that follows a change of the approved amount. The member pointer picks
// the budget or the detail column, so both grids share one rule. With MoneyData 500 and one source
// at 500, that source is the answer; with a split of 300 and 200 it is OwnOriginField, which may
// be empty. Call it before MoneyData or a source is changed, since it compares the stored amounts.
QString TMoneyBudget::carryingSource(DataSet &dataSet, DataGridColumn *OriginColumn::*column) const
{
    // The source that carries the whole approved amount takes a change of it, else the own one.
    const Currency money = currencyOf(dataSet, QStringLiteral("MoneyData"));
    if (!money.isZero())
        for (const auto &o : OriginColumns) {
            const QString field = (o.get()->*column)->fieldName();
            if (currencyOf(dataSet, field) == money)
                return field;
        }
    return OwnOriginField;
}

// ---- budget sheet -----------------------------------------------------------------------

void TMoneyBudget::BudgetDataSetAfterScroll(DataSet &dataSet)
{
    // Read-only is a property of a whole column, not of a cell, so it is set again for each row
    // the cursor reaches. Class and special rows are closed to typing; their figures come from the
    // rows below them or from the detail lines.
    if (BudgetGrid->isReadOnly() || dataSet.currentRow() < 0)
        return;
    const bool fixed = dataSet.fieldByName(QStringLiteral("IsClass")).asBoolean()
                       || dataSet.fieldByName(QStringLiteral("IsSpecial")).asBoolean();
    const auto set = [](DataGridColumn *column, bool readOnly) {
        if (column && column->readOnly() != readOnly)
            column->setReadOnly(readOnly);
    };
    // The two rights are separate: NoEditRight closes the asked amounts, NoAdminRight the approved
    // ones, and Locked closes both. The explanation depends on neither right.
    for (const auto &c : ItemColumns) {
        set(c->AskColumn, fixed || NoEditRight || Locked);
        set(c->MoneyColumn, fixed || NoAdminRight || Locked);
    }
    set(BudgetGrid->columnByFieldName(QStringLiteral("Explain")), fixed || Locked);
}

// Cancelling puts the row back as it was before the edit; Abort then ends the post, and the status
// line tells the user why the change is gone.
void TMoneyBudget::BudgetDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action)
{
    action = DataSet::PostErrorAction::Abort;
    dataSet.cancel();
    ShowStatus(this, QStringLiteral("修改未能保留: ") + error.message());
}

// Handles an amount typed into a budget row. The entry is parsed, limited by the asked/approved
// rule and stored in the row itself; then its difference from the old amount is added to the rows
// above and to the totals of all of them.
void TMoneyBudget::BudgetGridColumnsUpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &, bool &)
{
    DataSet &ds = *BudgetDataSet;
    const QString f = column.fieldName();
    const std::optional<Currency> typed = typedAmount(text);
    if (!typed)
        throw SilentAbort();
    Currency entered = *typed;
    if (entered.isZero()) {
        text = QStringLiteral("0");
        value = 0;
    } else {
        value = QVariant::fromValue(entered);
    }
    // The ancestors hold sums, so they take the difference and not the new amount: 80 typed over
    // 50 adds 30 to each of them.
    Currency diff = entered - currencyOf(ds, f);
    if (diff.isZero())
        return;
    ShowStatus(this, QString());
    m_refusalText.clear();
    QString capped; // what the rule made of the entry, for the status line

    // Chosen while MoneyData and the sources still hold their old amounts; afterwards the source
    // that carried everything would no longer match.
    const QString target = carryingSource(ds, &OriginColumn::BudgetColumn);

    // One notice to the grid for the whole change, not one per field and row.
    ds.disableControls();
    // The destructor enables the controls on every way out, including the early return below and
    // an exception from the walk.
    struct EnableAtEnd
    {
        DataSet &ds;
        ~EnableAtEnd() { ds.enableControls(); }
    } enableAtEnd{ds};
    ds.fieldByName(f).setCurrency(entered);
    Currency askDiff, moneyDiff;
    QString g;
    if (const int n = fieldNumber(f, QLatin1String("Ask_")); n >= 0) {
        askDiff = diff;
        const QString money = QStringLiteral("Money_%1").arg(n);
        const Currency approved = currencyOf(ds, money);
        // An approved amount follows the asked one down, or both ways under AskAsBudget. With
        // DataLessAsk, 100 asked and 80 approved, typing 60 as asked sets the approved amount to
        // 60 and gives a moneyDiff of -20. g then names the approved field, so that the ancestors
        // receive this second change too.
        if (AskAsBudget || (DataLessAsk && approved > entered)) {
            g = money;
            moneyDiff = entered - approved;
            ds.fieldByName(money).setCurrency(entered);
            if (!AskAsBudget)
                capped = QStringLiteral("核定数不能大于申请数: 核定数随之改为 ") + entered.toDisplayString();
        }
    } else if (const int m = fieldNumber(f, QLatin1String("Money_")); m >= 0) {
        const Currency asked = currencyOf(ds, QStringLiteral("Ask_%1").arg(m));
        if (DataLessAsk && asked < entered) {
            // entered - diff is the old amount. With 50 stored, 100 asked and 120 typed, diff was
            // 70 and becomes 100 - (120 - 70) = 50, which is what the capped entry really adds.
            diff = asked - (entered - diff);
            entered = asked;
            text = asked.toString();
            value = QVariant::fromValue(asked);
            ds.fieldByName(f).setCurrency(asked);
            capped = QStringLiteral("核定数不能大于申请数 ") + asked.toDisplayString();
        }
        moneyDiff = diff;
    } else {
        return; // read-only columns never reach here
    }

    walkAncestors(ds.fieldByName(QStringLiteral("Id")).asString(), [&](bool first) {
        // The starting row already holds its new f and g from the direct writes above; adding the
        // difference there would count it twice. Its totals and source are not written yet, so
        // those are added on every row, the first included.
        if (!first) {
            addTo(ds, f, diff);
            if (!g.isEmpty() && !moneyDiff.isZero())
                addTo(ds, g, moneyDiff);
        }
        if (!askDiff.isZero())
            addTo(ds, QStringLiteral("AskMoney"), askDiff);
        if (!moneyDiff.isZero()) {
            addTo(ds, QStringLiteral("MoneyData"), moneyDiff);
            if (!target.isEmpty())
                addTo(ds, target, moneyDiff);
        }
    });
    markModified();
    fitAmountColumnsAfterEdit();
    // The walk has posted the row and brought the cursor back to it. It goes into edit again so
    // that the grid can still store the text and value this handler returns.
    ds.edit();
    if (!capped.isEmpty())
        ShowStatus(this, capped);
}

void TMoneyBudget::BudgetGridExplainUpdateData(DataGridColumn &, QString &text, QVariant &value, bool &useText, bool &)
{
    // A cleared explanation is none: the save writes no empty explanation row.
    if (text.isEmpty()) {
        // A null value with useText off keeps the grid from storing the empty text itself.
        value = QVariant();
        useText = false;
    }
    markModified();
    // The grid stores the text after this handler: from then on there is an edit to cancel.
    if (PageControl->currentWidget() == BudgetSheet && !m_loading) {
        m_cancelEnabled = true;
        SetToolButton(this, tbCancel, true);
    }
}

void TMoneyBudget::BudgetGridDrawColumnCell(const QRect &, int row, DataGridColumn &column, CellStyle &style)
{
    try {
        const DataSet &ds = *BudgetDataSet;
        const QString f = column.fieldName();
        const int field = ds.fieldIndex(f);
        if (field < 0)
            return;
        const bool total = ds.valueAt(row, 0).toString() == TotalRowId;
        const bool fixed = ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsClass"))).toBool()
                           || ds.valueAt(row, ds.fieldIndex(QStringLiteral("IsSpecial"))).toBool();
        const auto invisible = [&style] { style.fontColor = style.background; };
        const auto error = [&] {
            style.fontColor = GetUserColor(ucErrorFore);
            style.background = GetUserColor(ucErrorBack);
        };
        // The own source is matched here, before the Ori_ test further down, so it is painted like
        // a total: without the read-only colours, even on a fixed or locked row.
        if (same(f, "LastYear") || same(f, "MoneyData") || same(f, "AskMoney")
            || (!OwnOriginField.isEmpty() && f.compare(OwnOriginField, Qt::CaseInsensitive) == 0)) {
            const Currency v = valueAt(ds, row, field);
            if (v.isZero())
                invisible();
            else if (v < Currency())
                error();
            if (total)
                style.setBold(true);
            return;
        }
        const bool ask = fieldNumber(f, QLatin1String("Ask_")) >= 0;
        const bool money = fieldNumber(f, QLatin1String("Money_")) >= 0;
        const bool source = fieldNumber(f, QLatin1String("Ori_")) >= 0;
        if (ask || money || source) {
            const Currency v = valueAt(ds, row, field);
            // Source cells turn read-only in look just with fixed or Locked; the two rights
            // concern the Ask_ and Money_ cells alone. This test comes before the sign test, so a
            // negative amount in a closed cell has the read-only colours and not the error ones.
            if (fixed || Locked || (ask && NoEditRight) || (money && NoAdminRight)) {
                if (total)
                    style.setBold(true);
                if (!BudgetGrid->isReadOnly())
                    style.background = GetUserColor(ucReadonlyBack);
                // A zero stays invisible on whatever background the cell has.
                style.fontColor = v.isZero() ? style.background : GetUserColor(ucReadonlyFore);
            } else if (v.isZero()) {
                invisible();
            } else if (v < Currency()) {
                error();
            }
            return;
        }
        if (same(f, "Explain") && (fixed || Locked) && !BudgetGrid->isReadOnly()) {
            style.fontColor = GetUserColor(ucReadonlyFore);
            style.background = GetUserColor(ucReadonlyBack);
        }
    } catch (...) {
        // Painting never fails a cell.
    }
}

// ---- project lines ----------------------------------------------------------------------

void TMoneyBudget::ProjectGridDrawColumnCell(const QRect &, int row, DataGridColumn &column, CellStyle &style)
{
    try {
        const QString f = column.fieldName();
        // Amounts alone are recoloured: a zero is hidden in the background colour and a negative
        // amount gets the error colours. Other columns keep the style they came with.
        if (!same(f, "AskMoney") && !same(f, "MoneyData") && fieldNumber(f, QLatin1String("Ori_")) < 0)
            return;
        const Currency v = valueAt(*ProjectDataSet, row, ProjectDataSet->fieldIndex(f));
        if (v.isZero()) {
            style.fontColor = style.background;
        } else if (v < Currency()) {
            style.fontColor = GetUserColor(ucErrorFore);
            style.background = GetUserColor(ucErrorBack);
        }
    } catch (...) {
    }
}

void TMoneyBudget::ProjectDataSetBeforeInsert(DataSet &dataSet)
{
    // The lines a load reads are no clerk's choice of where to go on.
    if (m_loading)
        return;
    // The project and item of the line the cursor is on are kept here because after the insert the
    // current line is the new one. ProjectDataSetAfterInsert copies them into it. Without any
    // lines, the last remembered pair stays in use.
    if (dataSet.recordCount() > 0 && dataSet.currentRow() >= 0) {
        NewLineProId = dataSet.fieldByName(QStringLiteral("Pro_Id")).asString();
        NewLineItemId = dataSet.fieldByName(QStringLiteral("Item_Id")).asString();
    }
}

void TMoneyBudget::ProjectDataSetAfterInsert(DataSet &dataSet)
{
    // The load fills every field of a line from the database; the defaults below (and a
    // line number counted from the rows) are for lines the user adds.
    if (m_loading)
        return;
    // Fallback when no project or item has been remembered: the first key the column offers, or an
    // empty string if its list is empty.
    const auto firstKey = [](const DataGridColumn *column) {
        const QStringList keys = column->keyList();
        return keys.isEmpty() ? QString() : keys.first();
    };
    dataSet.fieldByName(QStringLiteral("Org_Id")).setString(OrganiseId);
    dataSet.fieldByName(QStringLiteral("Explain")).setString(QStringLiteral("[新项目]"));
    dataSet.fieldByName(QStringLiteral("Pro_Id")).setString(NewLineProId.isEmpty() ? firstKey(ProIdColumn) : NewLineProId);
    dataSet.fieldByName(QStringLiteral("Item_Id")).setString(NewLineItemId.isEmpty() ? firstKey(ItemIdColumn) : NewLineItemId);
    dataSet.fieldByName(QStringLiteral("Num")).setInteger(dataSet.recordCount() + 1);
    dataSet.fieldByName(QStringLiteral("AskMoney")).setCurrency(Currency());
    dataSet.fieldByName(QStringLiteral("MoneyData")).setCurrency(Currency());
    cancelCommandState();
}

void TMoneyBudget::ProjectDataSetAfterEdit(DataSet &)
{
    cancelCommandState();
}

void TMoneyBudget::ProjectDataSetBeforePost(DataSet &)
{
    // Clears the message of an earlier attempt before this post runs, so that what
    // ProjectDataSetPostError writes afterwards stays readable.
    if (!m_loading)
        ShowStatus(this, QString());
}

void TMoneyBudget::ProjectDataSetAfterPost(DataSet &dataSet)
{
    // Posting the lines of a load is no change by the user and must not mark the form as modified.
    if (!m_loading)
        Modified = true;
    lineCommandsState(dataSet);
}

void TMoneyBudget::lineCommandsState(DataSet &dataSet)
{
    if (m_loading || PageControl->currentWidget() != ProjectSheet)
        return;
    cancelCommandState();
    // Inserting before and deleting both start from an existing line, so besides the right to edit
    // they need at least one.
    const bool lines = !NoEditRight && !Locked && dataSet.recordCount() > 0;
    SetToolButton(this, tbInsert, lines);
    SetToolButton(this, tbDelete, lines);
}

void TMoneyBudget::ProjectDataSetPostError(DataSet &dataSet, const DataError &error, DataSet::PostErrorAction &action)
{
    ShowStatus(this, error.message());
    dataSet.cancel();
    action = DataSet::PostErrorAction::Abort;
}

// Handles an entry in any detail column in four steps: remember the old values, check the entry,
// store and post the line, then carry the difference into the budget rows. InsertClick calls it as
// well, with the number of the line it inserts before.
void TMoneyBudget::ProjectGridColumnsUpdateData(DataGridColumn &column, QString &text, QVariant &value, bool &useText, bool &)
{
    DataSet &ds = *ProjectDataSet;
    const QString f = column.fieldName();
    const QString oldPro = ds.fieldByName(QStringLiteral("Pro_Id")).asString();
    const QString oldItem = ds.fieldByName(QStringLiteral("Item_Id")).asString();
    const Currency oldAsk = currencyOf(ds, QStringLiteral("AskMoney"));
    const Currency oldMoney = currencyOf(ds, QStringLiteral("MoneyData"));
    // Taken before the line changes, like the old values above it. It serves twice: as the line's
    // own source field to adjust, and later as the Mode that names the source in the budget rows.
    const QString target = carryingSource(ds, &OriginColumn::ProjectColumn);
    const bool sourceField = fieldNumber(f, QLatin1String("Ori_")) >= 0;
    const Currency oldSource = sourceField ? currencyOf(ds, f) : Currency();
    const qint64 oldNum = ds.fieldByName(QStringLiteral("Num")).asInteger();
    QString capped; // what the rule made of the entry, for the status line

    // Check the entry; a malformed one is refused and says why, before anything changes.
    if (same(f, "Num")) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        // A blank number or one below 1 is quietly replaced by the old number; text that is no
        // integer, or one above 65535, is refused with a message.
        if (text.trimmed().isEmpty() || (ok && n < 1)) {
            text = QString::number(oldNum);
            value = oldNum;
        } else if (!ok || n > 65535) {
            showRefusal(QStringLiteral("“%1”不是有效的序号: 请输入 1 到 65535 之间的整数").arg(text.trimmed()));
            throw SilentAbort();
        } else {
            value = n;
        }
        useText = false;
    } else if (same(f, "AskMoney") || same(f, "MoneyData") || sourceField) {
        const std::optional<Currency> typed = typedAmount(text);
        if (!typed)
            throw SilentAbort();
        Currency amount = *typed;
        // Asked and approved amounts of a line do not go below zero: -5 is stored as 0. A source
        // share may be negative, because the own source balances the others.
        if (!sourceField && amount < Currency())
            amount = Currency();
        if (same(f, "MoneyData") && DataLessAsk && amount > currencyOf(ds, QStringLiteral("AskMoney"))) {
            amount = currencyOf(ds, QStringLiteral("AskMoney"));
            capped = QStringLiteral("核定数不能大于申请数 ") + amount.toDisplayString();
        }
        text = amount.toString();
        value = QVariant::fromValue(amount);
        useText = false;
    } else if (same(f, "Explain")) {
        const QString current = ds.fieldByName(QStringLiteral("Explain")).asString();
        // An existing explanation cannot be cleared: blank text brings the old one back.
        if (text.trimmed().isEmpty() && !current.isEmpty()) {
            text = current;
            value = current;
        }
    } else if (same(f, "Pro_Id") || same(f, "Item_Id")) {
        // A line belongs to a project row and an item column of the form.
        const QString key = useText ? text : value.toString();
        // The key comes from the text or from the value, depending on how the grid delivered the
        // entry, and must be in the column's list either way.
        if (!column.keyList().contains(key)) {
            showRefusal(QStringLiteral("“%1”不在%2的列表中").arg(text, column.title()));
            throw SilentAbort();
        }
        value = key;
        useText = false;
    }

    try {
        ds.fieldByName(f).setValue(useText ? QVariant(text) : value);
        const qint64 newNum = ds.fieldByName(QStringLiteral("Num")).asInteger();
        if (same(f, "Num") && newNum != oldNum)
            renumberLines(oldNum, newNum);
        Currency moneyDiff;
        const Currency newAsk = currencyOf(ds, QStringLiteral("AskMoney"));
        // With 100 asked, 80 approved and DataLessAsk, typing 60 as asked pulls the approved
        // amount to 60. moneyDiff is then -20, and the target source of the line gives up the same
        // 20.
        if (same(f, "AskMoney") && (AskAsBudget || (DataLessAsk && currencyOf(ds, QStringLiteral("MoneyData")) > newAsk))) {
            ds.fieldByName(QStringLiteral("MoneyData")).setCurrency(newAsk);
            moneyDiff = newAsk - oldMoney;
        }
        if (same(f, "MoneyData"))
            moneyDiff = currencyOf(ds, QStringLiteral("MoneyData")) - oldMoney;
        if (!moneyDiff.isZero() && !target.isEmpty())
            addTo(ds, target, moneyDiff);
        // A share given to another source is taken from the own one, so the line's split keeps its
        // sum: raising a source from 10 to 30 adds 10 - 30 = -20 to OwnOriginField.
        if (sourceField && !OwnOriginField.isEmpty() && f.compare(OwnOriginField, Qt::CaseInsensitive) != 0)
            addTo(ds, OwnOriginField, oldSource - currencyOf(ds, f));
        ds.post();
    } catch (...) {
        // Dropped as the rule wants it; a refused post has said why on the status line.
        if (isEditing(ds) && !same(f, "Num"))
            ds.cancel();
    }

    if (same(f, "Pro_Id")) {
        // Read back from the line rather than from the entry: when the edit of an existing line
        // was refused and cancelled, the old project is there again and the budget rows stay
        // untouched.
        const QString newPro = ds.fieldByName(QStringLiteral("Pro_Id")).asString();
        if (newPro != oldPro) {
            // The line with its split leaves the old project's chain and joins the new one. Rows
            // above both projects get both calls, which cancel out there. The split is read from
            // the current line, so the cursor must still be on it.
            ApplyLineChange(oldPro, oldItem, QStringLiteral("-"), -oldAsk, -oldMoney);
            ApplyLineChange(newPro, oldItem, QStringLiteral("+"), oldAsk, oldMoney);
        }
    } else if (same(f, "Item_Id")) {
        const QString newItem = ds.fieldByName(QStringLiteral("Item_Id")).asString();
        if (newItem != oldItem) {
            // Only the item column changes, within the same project. Neither Mode is a sign or a
            // field name, so the sources stay as they are, and the two calls cancel out in
            // AskMoney and MoneyData.
            ApplyLineChange(oldPro, oldItem, QString(), -oldAsk, -oldMoney);
            ApplyLineChange(oldPro, newItem, QStringLiteral("0"), oldAsk, oldMoney);
        }
    } else if (same(f, "AskMoney")) {
        // Both differences are passed because the approved amount may have followed the asked one
        // above.
        ApplyLineChange(oldPro, oldItem, target, currencyOf(ds, QStringLiteral("AskMoney")) - oldAsk,
                        currencyOf(ds, QStringLiteral("MoneyData")) - oldMoney);
    } else if (same(f, "MoneyData")) {
        ApplyLineChange(oldPro, oldItem, target, Currency(), currencyOf(ds, QStringLiteral("MoneyData")) - oldMoney);
    } else if (sourceField) {
        ApplySourceChange(oldPro, f, currencyOf(ds, f) - oldSource);
    }
    markModified();
    fitAmountColumnsAfterEdit();
    if (!isEditing(ds))
        ds.edit();
    if (!capped.isEmpty())
        ShowStatus(this, capped);
}

// Makes room for the current line at newNum by shifting the lines in between. Moving 5 to 2 turns
// the others' 2, 3, 4 into 3, 4, 5; moving 2 to 5 turns 3, 4, 5 into 2, 3, 4. The current line
// must already hold newNum and be in edit. It is current and in edit again on return, and the
// caller posts it.
void TMoneyBudget::renumberLines(qint64 oldNum, qint64 newNum)
{
    DataSet &ds = *ProjectDataSet;
    ds.disableControls();
    try {
        // The mark tells the moved line from another one with the same number, both in the loop
        // and when it is looked up again afterwards.
        ds.fieldByName(QStringLiteral("Changing")).setBoolean(true);
        ds.post();
        // While the lines are sorted by Num, a changed number could move its row, and the loop
        // over row positions might then skip a line or meet it twice.
        ds.setIndexFieldNames(QString());
        const int numField = ds.fieldIndex(QStringLiteral("Num"));
        const int changingField = ds.fieldIndex(QStringLiteral("Changing"));
        for (int row = 0; row < ds.rowCount(); ++row) {
            if (ds.valueAt(row, changingField).toBool())
                continue;
            const qint64 n = ds.valueAt(row, numField).toLongLong();
            qint64 renumbered = n;
            if (oldNum > newNum && n >= newNum && n <= oldNum)
                renumbered = n + 1;
            else if (oldNum < newNum && n >= oldNum && n <= newNum)
                renumbered = n - 1;
            if (renumbered == n)
                continue;
            ds.setRecNo(row + 1);
            ds.edit();
            ds.field(numField).setInteger(renumbered);
            ds.post();
        }
        ds.setIndexFieldNames(QStringLiteral("Num"));
        ds.locate(QStringLiteral("Changing"), true);
    } catch (...) {
        // Enabled here too, since the caller swallows the exception and would leave the grid
        // frozen.
        ds.enableControls();
        throw;
    }
    ds.enableControls();
    ds.edit();
    ds.fieldByName(QStringLiteral("Changing")).setBoolean(false);
}

// Adds a detail line's change to its project row and all rows above. Mode decides about the
// sources: "+" and "-" add or take out the whole split of the current detail line, a longer string
// names the one source field that takes MoneyDelta, and anything else leaves the sources alone.
// For a sign, the line concerned must be the current one in ProjectDataSet.
void TMoneyBudget::ApplyLineChange(const QString &ProId, const QString &ItemId, const QString &Mode, Currency AskDelta,
                                   Currency MoneyDelta)
{
    // A line whose item has no column changes only the totals and sources.
    const ItemColumn *column = itemColumnOf(ItemId);
    const QString askField = column ? QStringLiteral("Ask_%1").arg(column->Index) : QString();
    const QString moneyField = column ? QStringLiteral("Money_%1").arg(column->Index) : QString();
    // The per-source amounts of the current detail line, for "+" and "-".
    std::vector<std::pair<QString, Currency>> split;
    if (Mode == u"+" || Mode == u"-")
        for (const auto &o : OriginColumns) {
            // The amount is read from the detail column but filed under the budget column's field
            // name, as the two grids may name a source differently. Reading it once, before the
            // walk, gives every row the same figures.
            const Currency amount = currencyOf(*ProjectDataSet, o->ProjectColumn->fieldName());
            if (!amount.isZero())
                split.emplace_back(o->BudgetColumn->fieldName(), Mode == u"+" ? amount : -amount);
        }
    // A line without amounts may still carry a split (a share typed before the amount, the
    // own source below zero): it leaves or joins the rows all the same.
    if (AskDelta.isZero() && MoneyDelta.isZero() && split.empty())
        return;
    DataSet &ds = *BudgetDataSet;
    // The flag for the first row is ignored: unlike an entry in the budget grid, nothing has been
    // written to the project row beforehand, so it takes the full change like its ancestors.
    walkAncestors(ProId, [&](bool) {
        if (!AskDelta.isZero()) {
            if (!askField.isEmpty())
                addTo(ds, askField, AskDelta);
            addTo(ds, QStringLiteral("AskMoney"), AskDelta);
        }
        if (!MoneyDelta.isZero()) {
            if (!moneyField.isEmpty())
                addTo(ds, moneyField, MoneyDelta);
            addTo(ds, QStringLiteral("MoneyData"), MoneyDelta);
            // A Mode that names no field of the budget rows is passed over, and the amounts are
            // still added.
            if (Mode.size() > 1 && ds.fieldIndex(Mode) >= 0)
                addTo(ds, Mode, MoneyDelta);
        }
        for (const auto &[field, amount] : split)
            addTo(ds, field, amount);
    });
}

// Repeats in the budget rows the shift between sources made on a line. A Delta of 20 adds 20 to
// SourceField and takes 20 from the own source on every row of the chain; MoneyData is not
// touched, as the approved amount is the same.
void TMoneyBudget::ApplySourceChange(const QString &ProId, const QString &SourceField, Currency Delta)
{
    if (Delta.isZero())
        return;
    DataSet &ds = *BudgetDataSet;
    walkAncestors(ProId, [&](bool) {
        addTo(ds, SourceField, Delta);
        if (!OwnOriginField.isEmpty())
            addTo(ds, OwnOriginField, -Delta);
    });
}
