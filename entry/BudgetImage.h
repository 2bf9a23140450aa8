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
    /// One stored share of an approved amount: CFB_ORIEXT's source and amount.
    struct Split
    {
        QString originId;
        Currency money;
    };
    /// An ordinary project row of the budget sheet (neither a group nor a special project).
    struct SheetRow
    {
        QString projectId;
        QVariant explain;      ///< null: no explanation row is written
        QList<Currency> ask;   ///< one per item column, in the order of itemIds
        QList<Currency> money; ///< likewise
        /// With splitsKept: per item column, the cell's shares as stored; an empty list
        /// puts the whole approved amount on the own source, as an ordinary save does.
        QList<QList<Split>> keptSplits;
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
        /// The line's identity when it was loaded (lineKey); empty for a line added since.
        QString loadedKey;
        /// With splitsKept: the line's shares as stored, written instead of origins.
        QList<Split> keptSplits;
    };

    /// The identity of a stored detail line or sheet cell of the organisation.
    static QString lineKey(int num, const QString &projectId, const QString &itemId)
    {
        return QString::number(num) + QLatin1Char('\n') + projectId + QLatin1Char('\n') + itemId;
    }

    int inc = 0;
    int year = 0;
    QString organiseId;
    QString ownOriginId;
    QStringList itemIds;   ///< the item of each item column pair
    QStringList originIds; ///< the source of each source column
    QList<SheetRow> rows;
    QList<Line> lines;
    /// The approved amounts' shares are the stored ones (keptSplits), over every source,
    /// not the window's: set by keepStoredApproval.
    bool splitsKept = false;
};
