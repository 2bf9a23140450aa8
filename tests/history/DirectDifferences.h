/*
 * Reads budget rows with plain SELECTs and turns differences into sorted lines of text, so that
 * tests have an expected result reached without the history's own reading or comparing.
 * storedCells takes a snapshot, directDifferences compares two of them, and historyDifferences
 * puts the history's findings into the same form, which leaves a test with two string lists to
 * compare. A snapshot holds what the tables contain at the time of the call, so it must be taken
 * before the next save. The line format and the order of the key parts are built separately on
 * both sides and have to be changed together.
 */
#pragma once

// The differences of two states of an organisation's budget found without the history: the
// rows of the three tables read as they are, matched on their keys and compared column by
// column (a missing row has amounts of 0 and no texts; a row's identity text counts only
// where the row is in both). What the history's comparison gives must be exactly this.

#include "entry/BudgetHistory.h"

#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QMap>
#include <QStringList>

using StoredCells = QMap<QString, QMap<QString, QVariant>>; // row key -> column -> value

// Unit, year and organisation are the same for the whole snapshot and therefore not part of the
// row keys. A key looks like "CFB_BUDEXT|1.1.|A.|0|0".
inline StoredCells storedCells(Connection &connection, int inc, int year, const QString &org)
{
    struct Table
    {
        const char *name;
        // The key columns are joined in the order given, which historyDifferences has to match.
        // Amounts and texts are listed apart because they are read and compared differently.
        QStringList key, amounts, texts;
    };
    const QList<Table> tables = {
        {"CFB_BUDMAIN", {"Pro_Id"}, {"OtherBudget", "OutMoney"}, {"Explain"}},
        {"CFB_BUDEXT", {"Pro_Id", "Item_Id", "Num", "IsMonth"}, {"AskMoney", "MoneyData", "OutMoney"}, {"Explain", "Notes", "RowIdent"}},
        {"CFB_ORIEXT", {"Pro_Id", "Item_Id", "Num", "Ori_Id", "IsMonth"}, {"MoneyData", "OutMoney"}, {"RowIdent"}},
    };
    StoredCells cells;
    for (const Table &t : tables) {
        Query q;
        q.setConnection(&connection);
        q.setParamCheck(false);
        // The organisation is filled in last, so a percent sign in its text cannot be taken for
        // one of the markers.
        q.addSql(QStringLiteral("SELECT * FROM %1 WHERE Inc = %2 AND IsYear = %3 AND Org_Id = %4")
                     .arg(QLatin1String(t.name)).arg(inc).arg(year).arg(sqlQuoted(org)));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList key{QLatin1String(t.name)};
            for (const QString &k : t.key)
                key << q.fieldByName(k).asString();
            QMap<QString, QVariant> &row = cells[key.join(QLatin1Char('|'))];
            // Stored as Currency, which is how directDifferences and cellText recognise an amount.
            for (const QString &a : t.amounts)
                row.insert(a, QVariant::fromValue(q.fieldByName(a).asCurrency()));
            // Null is kept apart from an empty text, as a change from one to the other is a
            // difference.
            for (const QString &x : t.texts)
                row.insert(x, q.fieldByName(x).isNull() ? QVariant() : QVariant(q.fieldByName(x).asString()));
        }
    }
    return cells;
}

inline QString cellText(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

/// "table|key...|column: old -> new", sorted.
inline QStringList directDifferences(const StoredCells &older, const StoredCells &newer)
{
    QStringList out;
    // The older keys plus those only the newer state has, so each row is visited once.
    QStringList keys = older.keys();
    for (const QString &k : newer.keys())
        if (!older.contains(k))
            keys << k;
    for (const QString &k : keys) {
        const bool both = older.contains(k) && newer.contains(k);
        // For a missing row this gives an empty map, and the columns then come from the other side
        // alone.
        QMap<QString, QVariant> a = older.value(k), b = newer.value(k);
        QStringList columns = a.keys() + b.keys();
        columns.removeDuplicates();
        for (const QString &c : columns) {
            if (c == u"RowIdent" && !both)
                continue;
            QVariant x = a.value(c), y = b.value(c);
            // One side is enough to tell, as the column of a missing row has no type. An added row
            // with MoneyData 3 and OutMoney 0 thus gives a line from 0 to 3 for MoneyData and none
            // for OutMoney.
            const bool amount = x.metaType() == QMetaType::fromType<Currency>() || y.metaType() == QMetaType::fromType<Currency>();
            if (amount) {
                if (x.isNull())
                    x = QVariant::fromValue(Currency());
                if (y.isNull())
                    y = QVariant::fromValue(Currency());
            }
            if (cellText(x) != cellText(y))
                out << k + QLatin1Char('|') + c + QStringLiteral(": ") + cellText(x) + QStringLiteral(" -> ") + cellText(y);
        }
    }
    out.sort();
    return out;
}

/// The history's differences in the same words.
inline QStringList historyDifferences(const QList<BudgetDifference> &differences)
{
    // Indexed by the key's table number, so the order must follow BudgetContent's tables, with
    // slot 0 left blank.
    static const char *const names[] = {"", "CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"};
    QStringList out;
    for (const BudgetDifference &d : differences) {
        const BudgetContent::Key &k = d.key;
        QStringList key{QLatin1String(names[k.table]), k.projectId};
        if (k.table != BudgetContent::Main)
            key << k.itemId << QString::number(k.num);
        if (k.table == BudgetContent::Ori)
            key << k.originId;
        // A separate step after the origin, because IsMonth comes last in the snapshot's keys for
        // both tables that have it.
        if (k.table != BudgetContent::Main)
            key << QString::number(k.isMonth);
        out << key.join(QLatin1Char('|')) + QLatin1Char('|') + d.column + QStringLiteral(": ") + cellText(d.oldValue)
                   + QStringLiteral(" -> ") + cellText(d.newValue);
    }
    out.sort();
    return out;
}
