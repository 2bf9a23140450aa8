#pragma once

// The entry form's 结转 command: the roll-over's dialog run from the form, which then shows
// the budget it wrote. Installed as a form extension (module/FormExtensions.h) when the
// library loads, so entry/ needs no include of this folder.

class QToolButton;
class TMoneyBudget;
class TUserForm;

namespace RollOverCommands {

/// Adds the command to every entry form created from now on (done when the library loads).
void install();
/// The form's 结转 button; nullptr when it has none.
QToolButton *rollOverButton(TUserForm &form);
/// Runs the dialog for \a form (its organisation selected) and, after a roll-over, loads the
/// target year's budget of the chosen scope. Nothing without the "Edit" right.
void runFor(TMoneyBudget &form);

} // namespace RollOverCommands
