#include "CodeCopies.h"

#include "CodeRefusals.h"

#include "module/UserForms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Dialogs.h"

#include <QList>

#include <algorithm>

namespace CodeCopies {

namespace {

constexpr int ProgressStep = 100;

} // namespace

Result copy(Connection &connection, const Request &request)
{
    Result result;
    int row = 0;
    QString rowName;
    try {
        connection.beginTransaction();
        // Read inside the transaction, which on SQLite already holds the write lock: no
        // other window can fill the table between the look and the copy.
        Table target;
        target.setConnection(&connection);
        target.setTableName(request.table);
        target.setFilter(QStringLiteral("Inc = ") + QString::number(request.targetInc));
        target.setFiltered(true);
        target.open();
        if (!target.isEmpty()) {
            connection.rollback();
            result.targetWasEmpty = false;
            return result;
        }

        Query source;
        source.setConnection(&connection);
        source.addSql(QStringLiteral("SELECT * FROM ") + request.table);
        source.addSql(QStringLiteral("WHERE Inc = ") + QString::number(request.sourceInc));
        source.addSql(QStringLiteral("ORDER BY ") + request.orderBy);
        source.open();

        // The columns both tables share, Inc set to the current unit.
        QList<std::pair<int, int>> columns; // source field, target field
        QList<int> skipped;
        for (int i = 0; i < source.fieldCount(); ++i) {
            const QString name = source.fieldDef(i).name;
            const int t = target.fieldIndex(name);
            if (t < 0 || name.compare(QLatin1String("Inc"), Qt::CaseInsensitive) == 0)
                continue;
            if (request.copiesField && !request.copiesField(name))
                skipped << i;
            else
                columns.append({i, t});
        }
        const int incField = target.fieldIndex(QStringLiteral("Inc"));
        const int total = source.recordCount();
        if (request.progress)
            request.progress(0, total);
        for (source.first(); !source.eof(); source.next()) {
            ++row;
            target.append();
            target.field(incField).setInteger(request.targetInc);
            for (const auto &[from, to] : std::as_const(columns))
                target.field(to).setValue(source.field(from).value());
            for (int i : std::as_const(skipped))
                result.skippedValues = result.skippedValues || !source.field(i).isNull();
            rowName = CodeRefusals::rowName(target, request.codeField, request.nameField);
            target.post();
            if (request.progress && (row % ProgressStep == 0 || row == total))
                request.progress(row, total);
        }
        connection.commit();
        result.rows = row;
    } catch (const DataError &error) {
        try {
            connection.rollback();
        } catch (...) {
        }
        result.rows = 0;
        result.refusal = Refusal{row, rowName, error};
    } catch (...) {
        try {
            connection.rollback();
        } catch (...) {
        }
        throw;
    }
    return result;
}

void reportRefusal(TUserForm *form, const DataGrid *grid, const Refusal &refusal)
{
    QString caption;
    if (grid && !refusal.error.field().isEmpty())
        if (const DataGridColumn *column = grid->columnByFieldName(refusal.error.field()))
            caption = column->title();
    const QString cause = refusalCause(refusal.error, caption);
    const QString text = refusal.row > 0
        ? QStringLiteral("复制没有完成，没有复制任何记录：第 %1 行%2未能保存：%3。").arg(refusal.row).arg(refusal.rowName, cause)
        : QStringLiteral("复制没有完成，没有复制任何记录：%1。").arg(cause);
    MessageBox(form, text, form->windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
}

std::function<void(int, int)> progressOf(TUserForm *form)
{
    return [form](int done, int total) {
        if (done == 0)
            form->SetProgress(form, -std::max(total, 1));
        else
            form->SetProgress(form, done);
    };
}

} // namespace CodeCopies
