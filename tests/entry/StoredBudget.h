/*
 * Rebuilds a BudgetImage from the tables in an order that matters: first the item and source ids,
 * which fix the length and order of the amount lists, then one empty row per plain project, then
 * the amounts added into those rows, and last the detail lines of special projects with their
 * shares. storedFingerprint() reads the same budget's stored state, to be handed to the save as
 * what was loaded.
 */
#pragma once

// An organisation's stored budget read straight into the form the save writes, as the
// window would hold it after a load: the tests of the save that need no window use it.

#include "platform/data/SqlText.h"
#include "entry/BudgetFingerprint.h"
#include "entry/BudgetImage.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QHash>

#include <memory>

// The caller owns the open query, already on its first row if there is one, and the connection
// must outlive it. The loops below keep it in their init statement, so it lives exactly as long as
// the loop.
inline std::unique_ptr<Query> selectRows(Connection &connection, const QString &statement)
{
    auto query = std::make_unique<Query>();
    query->setConnection(&connection);
    // Values are written into the statement itself, so parameter parsing is switched off before
    // the text is added.
    query->setParamCheck(false);
    query->addSql(statement);
    query->open();
    return query;
}

inline BudgetImage storedImage(Connection &c, int inc, int year, const QString &org)
{
    BudgetImage b;
    b.inc = inc;
    b.year = year;
    b.organiseId = org;
    const QString where = QStringLiteral("Inc = %1 AND IsYear = %2 AND Org_Id = %3").arg(inc).arg(year).arg(sqlQuoted(org));
    // Read without a test for an empty result: the organisation must exist under this inc.
    b.ownOriginId = selectRows(c, QStringLiteral("SELECT Ori_Id FROM CFB_ORGANISE WHERE Inc = %1 AND Id = %2")
                                      .arg(inc).arg(sqlQuoted(org)))->field(0).asString();
    for (auto q = selectRows(c, QStringLiteral("SELECT DISTINCT Item_Id FROM CFB_BUDEXT WHERE %1 ORDER BY Item_Id").arg(where));
         !q->eof(); q->next())
        b.itemIds << q->field(0).asString();
    // The own source always takes position 0, even without a stored share, and the rest follow by
    // id. With own source 02. and stored 01., 02., 03. the order is 02., 01., 03.
    b.originIds << b.ownOriginId;
    for (auto q = selectRows(c, QStringLiteral("SELECT DISTINCT Ori_Id FROM CFB_ORIEXT WHERE %1 ORDER BY Ori_Id").arg(where));
         !q->eof(); q->next())
        if (q->field(0).asString() != b.ownOriginId)
            b.originIds << q->field(0).asString();

    QHash<QString, int> rowOf;
    for (auto q = selectRows(c, QStringLiteral("SELECT Id FROM CFB_PROJECT WHERE Inc = %1 AND IsClass = 0 AND IsSpecial = 0 "
                                               "ORDER BY Id").arg(inc));
         !q->eof(); q->next()) {
        // The size before the append is the index the new row will get.
        rowOf.insert(q->field(0).asString(), int(b.rows.size()));
        b.rows.append({q->field(0).asString(), QVariant(), QList<Currency>(b.itemIds.size()),
                       QList<Currency>(b.itemIds.size())});
    }
    // A project without a row here keeps its null explanation.
    for (auto q = selectRows(c, QStringLiteral("SELECT Pro_Id, Explain FROM CFB_BUDMAIN WHERE %1").arg(where)); !q->eof(); q->next())
        if (rowOf.contains(q->field(0).asString()))
            b.rows[rowOf.value(q->field(0).asString())].explain = q->field(1).value();
    for (auto q = selectRows(c, QStringLiteral("SELECT Pro_Id, Item_Id, AskMoney, MoneyData FROM CFB_BUDEXT WHERE %1").arg(where));
         !q->eof(); q->next()) {
        // Rows of group and special projects have no sheet row; those of special projects become
        // detail lines further down.
        if (!rowOf.contains(q->field(0).asString()))
            continue;
        BudgetImage::SheetRow &row = b.rows[rowOf.value(q->field(0).asString())];
        // Found for every row, since itemIds was read from the same table with the same condition.
        // Several rows for one cell are summed.
        const int n = int(b.itemIds.indexOf(q->field(1).asString()));
        row.ask[n] += q->field(2).asCurrency();
        row.money[n] += q->field(3).asCurrency();
    }
    for (auto q = selectRows(c, QStringLiteral("SELECT Num, Pro_Id, Item_Id, AskMoney, MoneyData, Explain, Notes FROM CFB_BUDEXT "
                                               "WHERE %1 AND Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = %2 "
                                               "AND IsSpecial <> 0) ORDER BY Num").arg(where).arg(inc));
         !q->eof(); q->next()) {
        BudgetImage::Line line{int(q->field(0).asInteger()), q->field(1).asString(), q->field(2).asString(),
                               q->field(3).asCurrency(), q->field(4).asCurrency(), q->field(5).value(), q->field(6).value(),
                               QList<Currency>(b.originIds.size())};
        // Shares are matched to their line by number and project, and sources without a share keep
        // their initial amount.
        for (auto s = selectRows(c, QStringLiteral("SELECT Ori_Id, MoneyData FROM CFB_ORIEXT WHERE %1 AND Num = %2 AND Pro_Id = %3")
                                        .arg(where).arg(line.num).arg(sqlQuoted(line.projectId)));
             !s->eof(); s->next())
            line.origins[b.originIds.indexOf(s->field(0).asString())] += s->field(1).asCurrency();
        b.lines.append(line);
    }
    return b;
}

// Uses only the key fields of b, so editing the image does not alter the result, but saving it
// may.
inline QByteArray storedFingerprint(Connection &c, const BudgetImage &b)
{
    BudgetFingerprint print;
    for (const QStringList &lines : BudgetFingerprint::statements(b.inc, b.year, b.organiseId, c.driver())) {
        Query query;
        query.setConnection(&c);
        query.setSql(lines);
        query.open();
        print.addRows(query);
    }
    return print.result();
}
