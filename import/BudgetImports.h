#pragma once

#include "platform/data/Currency.h"
#include "platform/widgets/Sheets.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TMoneyBudget;

/// Why a cell (or the whole file) of a filled-in form cannot be taken.
struct ImportRefusal
{
    QString sheet;
    QString cell;   ///< empty: the whole sheet or file
    QString reason;
    /// "预算表!D7: reason".
    QString text() const;
};

/// One amount that the import changes.
struct ImportChange
{
    QString sheet;
    QString cell;
    QString projectId;
    QString projectName;
    QString itemId;
    QString itemName;
    bool ask = false; ///< requested (申请数), else approved (核定数)
    QString source;   ///< a detail line's share of this funding source (then not ask)
    int line = 0;     ///< the detail line's number; 0 for a cell of the budget sheet
    Currency before;
    Currency after;
    Currency difference() const { return after - before; }
    /// "申请数", "核定数" or "资金来源 NAME".
    QString kind() const;
    /// One line of the change list.
    QString text() const;
};

/// What a filled-in form would change in the budget a form holds, or why it cannot.
struct ImportPlan
{
    QString fileName;
    QString sheet;
    QString organiseId;
    int year = 0;
    QList<ImportRefusal> refusals;
    QList<ImportChange> changes;
    Currency askBefore, askAfter;     ///< the grand total's requested amount
    Currency moneyBefore, moneyAfter; ///< and approved amount

    bool acceptable() const { return refusals.isEmpty(); }
    /// Every change, one per line, then the totals before and after; or every refusal.
    QStringList report() const;

    /// Every amount of an ordinary project in the file: the entry form ends with these.
    struct Target
    {
        QString projectId;
        QString itemId;
        Currency ask, money;
        bool hasAsk = false, hasMoney = false;
    };
    QList<Target> targets;
    /// Every detail line in the file: its amounts and its shares of the sources that are
    /// not the organisation's own (source field -> amount).
    struct LineTarget
    {
        int num = 0;
        QString projectId, itemId;
        Currency ask, money;
        bool hasAsk = false, hasMoney = false;
        QMap<QString, Currency> sources;
    };
    QList<LineTarget> lineTargets;
};

/// The import of a filled-in form (FillInForm) into the entry form: rows and columns are
/// matched by their keys, every cell is checked, and the changes go in through the form's
/// own editing rule, so totals, groups and the source split follow as when typed.
namespace BudgetImport {

/// The identity a filled-in sheet carries.
struct Identity
{
    int sheetIndex = -1;
    int inc = 0;
    int year = 0;
    QString organiseId;
};

/// The sheets of \a path: an XLSX workbook, or a CSV file (by its extension); throws SheetError.
QList<Sheet> readFile(const QString &path);
/// The filled-in sheet among \a sheets and what it names; throws SheetError when none is
/// there or it names no organisation.
Identity identify(const QList<Sheet> &sheets);

/// Compares the workbook's filled-in sheets (the budget sheet of identify(), and the detail
/// lines' sheet when there is one) with what \a form holds. Columns of items the form has no
/// column for yet are added to it, as the item picker would. Throws SheetError as identify().
ImportPlan plan(TMoneyBudget &form, const QList<Sheet> &sheets, const QString &fileName);
/// Enters every change of an acceptable \a plan into the form; false, with \a error, when
/// the form does not end with the file's amounts (nothing is saved then).
bool apply(TMoneyBudget &form, const ImportPlan &plan, QString *error);

} // namespace BudgetImport
