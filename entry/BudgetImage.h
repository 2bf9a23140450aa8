#pragma once

#include "platform/data/Currency.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

/// What the budget entry window holds of one organisation's budget for a year, in the form
/// the save writes it back. Only what the window loaded and can write back is here: the
/// save replaces exactly this and leaves every other row of the organisation as it is.
struct BudgetImage
{
    /// An ordinary project row of the budget sheet (neither a group nor a special project).
    struct SheetRow
    {
        QString projectId;
        QVariant explain;      ///< null: no explanation row is written
        QList<Currency> ask;   ///< one per item column, in the order of itemIds
        QList<Currency> money; ///< likewise
    };
    /// A detail line of a special project.
    struct Line
    {
        int num = 0;
        QString projectId;
        QString itemId;
        Currency ask;
        Currency money;
        QVariant explain;
        QVariant notes;          ///< null: the statement without the Notes column
        QList<Currency> origins; ///< one per source column, in the order of originIds
    };

    int inc = 0;
    int year = 0;
    QString organiseId;
    QString ownOriginId;
    QStringList itemIds;   ///< the item of each item column pair
    QStringList originIds; ///< the source of each source column
    QList<SheetRow> rows;
    QList<Line> lines;
};
