#pragma once

// Who may change which budget: the rules that the entry window's lock and every other way
// of writing a budget (the roll-over) share.

#include <QString>

#include <optional>

namespace BudgetAccess {

/// Why the budgets of \a year may not be changed when the settings let operators edit
/// \a editYear (0: no year set); empty when they may.
QString yearRefusal(int editYear, int year);

/// The department rule: with more than one department in the unit, only the operators that
/// an organisation's department lists (a comma-separated text) may change its budget; an
/// organisation without a department, or a department without operators, admits nobody.
/// \a operators is nullopt when the organisation has no department row.
bool departmentAdmits(int departmentCount, const std::optional<QString> &operators, const QString &operatorCode);

/// Why the department rule keeps \a operatorCode out.
QString departmentRefusal(const QString &operatorCode);

} // namespace BudgetAccess
