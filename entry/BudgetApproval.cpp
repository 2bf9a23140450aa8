/*
 * Replaces the approved amounts of a budget image with those the database holds. Two queries read
 * the month-0 rows of CFB_BUDEXT and CFB_ORIEXT into hashes keyed by BudgetImage::lineKey, from
 * which the sheet cells and then the detail lines take their money and splits. Last, the stored
 * special rows that no line claimed are searched for approved money, and one that has some gives
 * the refusal text. The image has been changed by then, whatever is returned.
 */
#include "BudgetApproval.h"

#include "platform/data/SqlText.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QHash>
#include <QSet>

namespace {

// A default StoredCell stands for a row the database does not hold: no money and not special.
struct StoredCell
{
    Currency money;
    bool special = false;
    bool present = false;
};

} // namespace

QString keepStoredApproval(Connection &connection, BudgetImage &image,
                           const std::function<void(const QString &)> &beforeStatement)
{
    const QString inc = QString::number(image.inc);
    const QStringList where{QStringLiteral("WHERE Inc = ") + inc, QStringLiteral("AND IsYear = ") + QString::number(image.year),
                            QStringLiteral("AND IsMonth = 0"), QStringLiteral("AND Org_Id = ") + sqlQuoted(image.organiseId)};
    Query query;
    const auto run = [&](QStringList lines) {
        query.close();
        query.setConnection(&connection);
        query.setSql(lines + where);
        if (beforeStatement)
            beforeStatement(query.sqlText());
        query.open();
    };

    QHash<QString, StoredCell> cells; // BudgetImage::lineKey -> the stored row
    run({QStringLiteral("SELECT Num, Pro_Id, Item_Id, MoneyData,"),
         QStringLiteral("CASE WHEN Pro_Id IN (SELECT Id FROM CFB_PROJECT WHERE Inc = ") + inc
             + QStringLiteral(" AND IsSpecial <> 0) THEN 1 ELSE 0 END AS Special"),
         QStringLiteral("FROM CFB_BUDEXT")});
    for (query.first(); !query.eof(); query.next()) {
        StoredCell &cell = cells[BudgetImage::lineKey(query.fieldByName(QStringLiteral("Num")).asInteger(),
                                                      query.fieldByName(QStringLiteral("Pro_Id")).asString(),
                                                      query.fieldByName(QStringLiteral("Item_Id")).asString())];
        cell.money = query.fieldByName(QStringLiteral("MoneyData")).asCurrency();
        cell.special = query.fieldByName(QStringLiteral("Special")).asInteger() != 0;
        cell.present = true;
    }
    QHash<QString, QList<BudgetImage::Split>> splits;
    run({QStringLiteral("SELECT Num, Pro_Id, Item_Id, Ori_Id, MoneyData"), QStringLiteral("FROM CFB_ORIEXT")});
    for (query.first(); !query.eof(); query.next())
        splits[BudgetImage::lineKey(query.fieldByName(QStringLiteral("Num")).asInteger(),
                                    query.fieldByName(QStringLiteral("Pro_Id")).asString(),
                                    query.fieldByName(QStringLiteral("Item_Id")).asString())]
            .append({query.fieldByName(QStringLiteral("Ori_Id")).asString(),
                     query.fieldByName(QStringLiteral("MoneyData")).asCurrency()});
    query.close();

    image.splitsKept = true;
    for (BudgetImage::SheetRow &row : image.rows) {
        row.keptSplits.clear();
        for (int n = 0; n < image.itemIds.size(); ++n) {
            // Sheet cells are looked up under line number 0. A key without a stored row gives zero
            // and no splits, so a new cell starts unapproved.
            const QString key = BudgetImage::lineKey(0, row.projectId, image.itemIds[n]);
            // A row may carry fewer amounts than there are items; it is filled with zeros so that
            // index n exists.
            while (row.money.size() <= n)
                row.money.append(Currency());
            row.money[n] = cells.value(key).money;
            row.keptSplits.append(splits.value(key));
        }
    }
    QSet<QString> kept;
    for (BudgetImage::Line &line : image.lines) {
        // The key from loading is used, not one built from the line's present values, so a line
        // whose project or item was edited still finds its stored amount.
        const StoredCell cell = line.loadedKey.isEmpty() ? StoredCell() : cells.value(line.loadedKey);
        line.money = cell.special ? cell.money : Currency();
        line.keptSplits = cell.special ? splits.value(line.loadedKey) : QList<BudgetImage::Split>();
        if (cell.special)
            kept.insert(line.loadedKey);
    }
    // A detail line is the approval's as much as the requester's: without the right to
    // change approved amounts, one that holds some is not deleted.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (!it->special || kept.contains(it.key()))
            continue;
        // A zero total is not enough to let a row go: splits of 5 and -5 under a total of 0 still
        // count as approved.
        bool approved = !it->money.isZero();
        for (const BudgetImage::Split &split : splits.value(it.key()))
            approved = approved || !split.money.isZero();
        if (approved) {
            // Relies on lineKey joining line number, project and item, in that order, with line
            // breaks.
            const QStringList parts = it.key().split(QLatin1Char('\n'));
            return QStringLiteral("专项明细第 %1 行（项目 %2，科目 %3）已有核定数 %4。没有“核定”权限的操作员不能删除或替换它，"
                                  "请保留这一行，或请有“核定”权限的操作员处理。")
                .arg(parts.value(0), parts.value(1), parts.value(2), it->money.toString());
        }
    }
    return QString();
}
