#pragma once

#include <QString>

#include <functional>

class QWidget;
class TMoneyBudget;

/// The entry form's two commands of this folder, on the host toolbar beside 科目 and 来源:
/// 导出填报表 (BtnFillIn) writes the loaded budget as a workbook to fill in; 导入 (BtnImport)
/// reads one back, shows the change list and saves through the form's own save.
namespace ImportCommands {

/// Asks for a file to write (\a save) or to read; an empty text when the user cancels.
/// A file dialog on the desktop; tests replace it.
extern std::function<QString(QWidget *parent, bool save, const QString &suggested)> chooseFile;

/// Writes the fill-in workbook of what \a form holds to \a path; false when refused (the
/// reason has been shown).
bool exportTo(TMoneyBudget &form, const QString &path);
/// Imports \a path into \a form: refusals are shown and nothing changes; otherwise the change
/// list is shown, and OK enters the changes and saves. True when saved.
bool importFrom(TMoneyBudget &form, const QString &path);

/// Adds the commands to every entry form created from now on (the module library does it
/// when it is loaded).
void install();

} // namespace ImportCommands
