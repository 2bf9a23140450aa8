// The history without a window: "tarnwick history --organisation ID --year YYYY [--csv FILE]"
// lists the versions, "--diff A B" writes the differences of two versions (a version's
// number, or "now" for what is stored now). The window's own code reads and compares.

#include "BudgetHistories.h"

#include "platform/data/SqlText.h"
#include "module/BatchJobs.h"
#include "module/ModuleExport.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"

#include <climits>
#include <memory>

namespace {

// "--diff A B": two values, which BatchOptions (one value per option) does not take.
std::optional<std::pair<QString, QString>> takeDiff(QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--diff"));
    if (at < 0)
        return std::nullopt;
    // Both values must follow the option, so the last index read, at + 2, has to be inside the
    // list: with "--diff" at 4, a list of 6 is refused and one of 7 passes.
    if (at + 2 >= arguments.size())
        throw BatchInputError(QStringLiteral("--diff 需要两个版本号，例如 --diff 3 5 或 --diff 3 now"));
    std::pair<QString, QString> versions{arguments[at + 1], arguments[at + 2]};
    // The option goes out together with its values, because BatchOptions would misread the second
    // one. A "--diff" that is still in the list afterwards was given twice.
    arguments.remove(at, 3);
    if (arguments.contains(QStringLiteral("--diff")))
        throw BatchInputError(QStringLiteral("选项 --diff 重复"));
    return versions;
}

// The bounds rely on the list being newest first. One number below the oldest entry is accepted
// too: with versions 7 down to 3, the valid numbers are 2 to 7. An empty list leaves "now" as the
// one valid answer.
int versionNumber(const QString &text, const QList<BudgetVersion> &versions)
{
    if (text == u"now" || text == u"现在")
        return CurrentBudget;
    bool ok = false;
    // toInt() gives 0 for text that is no number, and 0 is valid when the oldest version is 1, so
    // ok has to be tested as well.
    const int n = text.toInt(&ok);
    if (ok && n >= 0 && !versions.isEmpty() && n >= versions.last().version - 1 && n <= versions.first().version)
        return n;
    QString range = versions.isEmpty() ? QStringLiteral("还没有任何版本")
                                       : QStringLiteral("可用 %1 至 %2，或 now").arg(versions.last().version - 1).arg(versions.first().version);
    throw BatchInputError(QStringLiteral("“%1”不是这个预算的版本号（%2）").arg(text, range));
}

// Without --csv the grid goes to standard output, staged as every output is.
bool writeGrid(TBatchJob &job, const DataGrid &grid, const std::optional<QString> &file)
{
    const QString target = file.value_or(QStringLiteral("-"));
    QString error;
    // The job's writer is a callback that may be unset. The error text then stays empty and the
    // general message below is used.
    if (job.writeGrid && job.writeGrid(grid, target, &error))
        return true;
    job.error = error.isEmpty() ? QStringLiteral("无法写入 %1").arg(target) : error;
    return false;
}

} // namespace

TARNWICK_EXPORT int HistoryBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("修改记录没有输出：内部错误"), [job] {
        // A copy, since takeDiff() removes entries and the job's own list should stay as it was
        // given.
        QStringList arguments = job->arguments;
        const std::optional<std::pair<QString, QString>> diff = takeDiff(arguments);
        BatchOptions options(arguments);
        const QString organisation = options.required(QStringLiteral("--organisation"));
        const std::optional<int> year = options.integer(QStringLiteral("--year"), 1000, 9999);
        if (!year)
            throw BatchInputError(QStringLiteral("缺少选项 --year"));
        const std::optional<QString> csv = options.value(QStringLiteral("--csv"));
        if (csv && csv->isEmpty())
            throw BatchInputError(QStringLiteral("选项 --csv 缺少参数"));
        // The output file is announced before the form is created and the database queried, so a
        // refusal costs no work.
        if (csv)
            job->requireOutputs({*csv});
        options.finish();

        // The form has no parent and is never shown; the unique_ptr deletes it on every way out,
        // exceptions included.
        std::unique_ptr<TBudgetHistory> form(CreateUserForm<TBudgetHistory>(nullptr));
        // The unit must belong to the form's accounting unit and be no roll-up. The organisation
        // comes from the command line, hence the quoting.
        form->ADOQuery->setSql({QStringLiteral("SELECT COUNT(*) FROM CFB_ORGANISE WHERE Inc = %1 AND Id = %2 AND IsClass = 0")
                                    .arg(form->GetInc())
                                    .arg(sqlQuoted(organisation))});
        if (!form->OpenQuery(form->ADOQuery))
            return BatchFailed;
        if (form->ADOQuery->field(0).asInteger() == 0)
            throw BatchInputError(QStringLiteral("没有编号为 %1 的预算单位（汇总单位没有自己的修改记录）").arg(organisation));
        form->ADOQuery->close();
        if (!form->showBudget(organisation, *year)) {
            job->error = QStringLiteral("修改记录没有读出（原因见上）");
            return BatchFailed;
        }
        if (!diff)
            return writeGrid(*job, *form->VersionGrid, csv) ? BatchDone : BatchFailed;
        // This needs showBudget() to have run, as versions() supplies the valid range. Both texts
        // are converted before compare() is entered, so a bad number throws without a comparison
        // being started.
        form->compare(versionNumber(diff->first, form->versions()), versionNumber(diff->second, form->versions()));
        return writeGrid(*job, *form->DiffGrid, csv) ? BatchDone : BatchFailed;
    });
}
