#pragma once

class ChartPane;
class QToolButton;
class TUserForm;

/// 图表, the command of the windows with charts: a button on the host's toolbar (beside the
/// window's other own commands) that shows and hides the chart pane under the window's table.
namespace ChartCommands {

/// Registers the command for every window with charts, and the writer of chart files that
/// the batch report uses ("chart"). The module library does this when it is loaded; tests
/// call it themselves. Calling it again changes nothing.
void install();
/// The 图表 button of \a form, or nullptr.
QToolButton *chartButton(TUserForm &form);
/// The chart pane of \a form, created (hidden) on first use.
ChartPane *chartPane(TUserForm &form);
/// Shows or hides the pane, as the button does.
void toggle(TUserForm &form);

} // namespace ChartCommands
