#pragma once

#include "platform/widgets/Sheets.h"

#include <QString>

class TMoneyBudget;

/// The workbook an organisation fills in: its budget table as the entry form holds it, one
/// row per project keyed by the visible code in column A, one column per item and amount
/// kind keyed in a hidden row, the amounts of ordinary projects unlocked, everything else
/// locked under sheet protection without a password, and every total a formula with its
/// value stored. The import reads the same keys back (BudgetImports).
namespace FillInForm {

/// Layout: rows and columns (0-based) that the export writes and the import looks for.
inline constexpr int TitleRow = 0;
inline constexpr int IdentityRow = 1; ///< hidden: marker, version, unit, year, organisation
inline constexpr int KeyRow = 2;      ///< hidden: one key per column
inline constexpr int HeaderRows = 2;  ///< after the key row, then the data
inline constexpr int CodeColumn = 0;
inline constexpr int Version = 1;

inline const QString Marker = QStringLiteral("#tarnwick-budget-form");
inline const QString CodeKey = QStringLiteral("#code");
inline const QString NameKey = QStringLiteral("#name");
inline const QString LastYearKey = QStringLiteral("#last-year");
inline const QString AskPrefix = QStringLiteral("ask:");     ///< + item code
inline const QString MoneyPrefix = QStringLiteral("money:"); ///< + item code
inline const QString AskTotalKey = QStringLiteral("total:ask");
inline const QString MoneyTotalKey = QStringLiteral("total:money");
inline const QString SheetName = QStringLiteral("预算表");

/// The second sheet, of the special projects' detail lines: keyed by the visible line number,
/// project and item in columns A to C (locked); the amounts and the split over the sources other
/// than the organisation's own unlocked; the own source the formula of what is left.
inline const QString LinesMarker = QStringLiteral("#tarnwick-budget-lines");
inline const QString LinesSheetName = QStringLiteral("专项明细");
inline const QString LineKey = QStringLiteral("#line");
inline const QString ProjectKey = QStringLiteral("#project");
inline const QString ItemKey = QStringLiteral("#item");
inline const QString LineNameKey = QStringLiteral("#line-name");
inline const QString LineAskKey = QStringLiteral("line:ask");
inline const QString LineMoneyKey = QStringLiteral("line:money");
inline const QString SourcePrefix = QStringLiteral("source:"); ///< + source code
/// Columns of the lines sheet.
inline constexpr int LineProjectColumn = 1, LineItemColumn = 2, LineAskColumn = 4, LineMoneyColumn = 5;

/// The sheets of what \a form holds now (one organisation's budget, loaded): the budget
/// sheet, and the lines sheet when there are detail lines.
QList<Sheet> build(const TMoneyBudget &form);
/// Writes build(form) to \a path, whole or not at all; throws SheetError.
void write(const TMoneyBudget &form, const QString &path);

/// For an organisation without figures in the loaded year: the items of its budget of the
/// year before get their columns, as the item picker would add them (empty amounts).
/// Returns how many were added; a failed statement adds none.
int addLastYearItems(TMoneyBudget &form);
/// Adds the column pair of item \a id (named \a name) after the load, as the item picker does.
void addItemColumn(TMoneyBudget &form, const QString &id, const QString &name);

/// "01.02. 一中.xlsx": the code and the name, with what a file name cannot hold replaced.
QString fileName(const QString &code, const QString &name);

} // namespace FillInForm
