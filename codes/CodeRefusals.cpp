/*
 * Words a refused row for the operator: rowName builds the row's label, and report picks a message
 * box or the status line by the kind of error. checkShownFields sets up the comparison that lets a
 * write over another operator's change be refused.
 */
#include "CodeRefusals.h"

#include "module/UserForms.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

namespace CodeRefusals {

QString rowName(DataSet &dataSet, const QString &codeField, const QString &nameField)
{
    const QString code = dataSet.fieldByName(codeField).asString().trimmed();
    const QString name = dataSet.fieldByName(nameField).asString().trimmed();
    // A blank code with the name 教育 gives "新行（教育）"; with both blank, just "新行".
    QString text = code.isEmpty() ? QStringLiteral("新行") : QStringLiteral("编码 %1").arg(code);
    if (!name.isEmpty())
        text += QStringLiteral("（%1）").arg(name);
    return text;
}

void report(TUserForm *form, const DataGrid *grid, const QString &row, const DataError &error)
{
    QString caption;
    if (grid && !error.field().isEmpty())
        if (const DataGridColumn *column = grid->columnByFieldName(error.field()))
            caption = column->title();
    const QString cause = refusalCause(error, caption);
    if (error.refusesAllWork()) {
        // One arg call takes both texts, so a "%2" inside a row name is not replaced.
        MessageBox(form, QStringLiteral("%1未能保存：%2。\n输入的内容仍保留在表格中。").arg(row, cause),
                   form->windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    } else if (isStale(error)) {
        // Only the message is given here; cancelling and re-reading the row is left to the caller.
        MessageBox(form, QStringLiteral("%1未能保存：%2。\n已重新读取该行，请查看后再修改。").arg(row, cause),
                   form->windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    } else {
        form->ShowStatus(form, QStringLiteral("%1未能保存：%2。").arg(row, cause));
    }
}

void checkShownFields(DataSet &dataSet, const DataGrid *grid)
{
    // Taken from the columns visible now, so a change of them needs another call.
    QStringList fields;
    for (const DataGridColumn *column : grid->visibleColumns())
        if (!column->fieldName().isEmpty())
            fields << column->fieldName();
    dataSet.setUpdateCheckFields(fields);
}

} // namespace CodeRefusals
