#pragma once

class QToolButton;
class TMoneyBudget;
class TUserForm;

/// The entry form's 修改记录 command, added by a form extension (module/FormExtensions.h), so
/// that entry/ needs no include of this folder.
namespace HistoryCommands {

/// Registers the extension (done when the library loads; again is harmless).
void install();
/// The 修改记录 button of a budget entry form; nullptr on any other form.
QToolButton *historyButton(TUserForm &form);
/// Opens the history window for the budget \a form has loaded; says why not on the status
/// line when it has none (a roll-up, nothing opened).
void openFor(TMoneyBudget &form);

} // namespace HistoryCommands
