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

// Progress and the rows of one INSERT: a few hundred rows per round trip instead of one.
constexpr int ProgressStep = 100;

bool refusesTheDatabase(const DataError &error)
{
    using Kind = DataError::Kind;
    return error.kind() == Kind::Busy || error.kind() == Kind::Full || error.kind() == Kind::Unavailable;
}

void rollbackQuietly(Connection &connection)
{
    try {
        connection.rollback();
    } catch (...) {
    }
}

// One attempt in one transaction. Batched, rows go a hundred per statement; a refused
// statement does not say which row, so the caller then runs it again row by row, which
// stops at the refused row and names it.
Result run(Connection &connection, const Request &request, bool batched)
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
        std::vector<QVariantList> batch;
        for (source.first(); !source.eof(); source.next()) {
            ++row;
            for (int i : std::as_const(skipped))
                result.skippedValues = result.skippedValues || !source.field(i).isNull();
            if (batched) {
                QVariantList values(target.fieldCount());
                values[incField] = request.targetInc;
                for (const auto &[from, to] : std::as_const(columns))
                    values[to] = source.field(from).value();
                batch.push_back(std::move(values));
                if (row % ProgressStep != 0 && row != total)
                    continue;
                target.insertRows(batch);
                batch.clear();
            } else {
                target.append();
                target.field(incField).setInteger(request.targetInc);
                for (const auto &[from, to] : std::as_const(columns))
                    target.field(to).setValue(source.field(from).value());
                rowName = CodeRefusals::rowName(target, request.codeField, request.nameField);
                target.post();
            }
            if (request.progress && (row % ProgressStep == 0 || row == total))
                request.progress(row, total);
        }
        connection.commit();
        result.rows = row;
    } catch (const DataError &error) {
        rollbackQuietly(connection);
        result.rows = 0;
        // Batched, the row is not known; a database that refuses all work is told without one.
        if (batched && !refusesTheDatabase(error))
            throw;
        result.refusal = batched ? Refusal{0, QString(), error} : Refusal{row, rowName, error};
    } catch (...) {
        rollbackQuietly(connection);
        throw;
    }
    return result;
}

} // namespace

Result copy(Connection &connection, const Request &request)
{
    try {
        return run(connection, request, true);
    } catch (const DataError &) {
        // A row was refused: nothing was written; the copy row by row names it.
        return run(connection, request, false);
    }
}

QString doneText(int rows)
{
    return QStringLiteral("已从其他核算单位复制 %1 条记录。").arg(rows);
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
