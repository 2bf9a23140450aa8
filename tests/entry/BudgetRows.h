#pragma once

// What the tests compare: every row an organisation (or the whole unit) has in the three
// budget tables, as sorted texts, so that "as it was" means every column of every row.
// A condition that names a column a table lacks (Ori_Id, Item_Id) leaves that table out.

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"

#include <QStringList>

#include <algorithm>

inline QStringList budgetRows(Connection &connection, const QString &where = QStringLiteral("Inc = 1"))
{
    QStringList rows;
    for (const char *table : {"CFB_BUDMAIN", "CFB_BUDEXT", "CFB_ORIEXT"}) {
        Query query;
        query.setConnection(&connection);
        query.setParamCheck(false);
        query.addSql(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(QLatin1String(table), where));
        try {
            query.open();
        } catch (const DataError &) {
            continue;
        }
        for (query.first(); !query.eof(); query.next()) {
            QStringList cells{QLatin1String(table)};
            for (int i = 0; i < query.fieldCount(); ++i) {
                const Field f = query.field(i);
                const QString name = query.fieldDef(i).name;
                const bool amount = name.compare(QLatin1String("AskMoney"), Qt::CaseInsensitive) == 0
                                    || name.compare(QLatin1String("MoneyData"), Qt::CaseInsensitive) == 0
                                    || name.compare(QLatin1String("OutMoney"), Qt::CaseInsensitive) == 0
                                    || name.compare(QLatin1String("OtherBudget"), Qt::CaseInsensitive) == 0;
                cells << name.toLower() + QLatin1Char('=')
                             + (f.isNull() ? QStringLiteral("<null>") : amount ? f.asCurrency().toString() : f.asString());
            }
            rows << cells.join(QLatin1Char(' '));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
