// The roll-over without a window: "tarnwick rollover --from YYYY [--to YYYY] ...". The host
// signs in and enters the unit as for the other batch commands; the options make the same
// request the dialog makes, checked with the same rights, and the summary is printed.

#include "BudgetRollOver.h"
#include "RollOverMath.h"

#include "module/BatchJobs.h"
#include "module/ModuleExport.h"
#include "module/UserForms.h"
#include "platform/data/Connection.h"

#include <memory>

namespace {

Currency percent(const QString &option, const QString &text)
{
    QString error;
    const std::optional<Currency> value = rollover::parsePercent(text, &error);
    if (!value)
        throw BatchInputError(QStringLiteral("选项 %1：%2").arg(option, error));
    return *value;
}

// Every value is checked as it is read, and a bad one throws BatchInputError, so a request is
// returned only when it is complete.
RollOverRequest requestOf(BatchOptions &options, int inc)
{
    RollOverRequest r;
    r.inc = inc;
    const std::optional<int> from = options.integer(QStringLiteral("--from"), 1000, 9999);
    if (!from)
        throw BatchInputError(QStringLiteral("缺少选项 --from（源年度）"));
    r.fromYear = *from;
    // Without --to the target is the year after the source, held at 9999: --from 2024 gives 2025.
    r.toYear = options.integer(QStringLiteral("--to"), 1000, 9999).value_or(std::min(*from + 1, 9999));
    // The default "." is also what the dialog sends for its root node. An option given with an
    // empty value is refused below instead of falling back to it.
    r.scope = options.value(QStringLiteral("--organisation")).value_or(QStringLiteral("."));
    if (r.scope.isEmpty())
        throw BatchInputError(QStringLiteral("选项 --organisation 缺少参数"));
    if (const std::optional<QString> uplift = options.value(QStringLiteral("--uplift")))
        r.uplift = percent(QStringLiteral("--uplift"), *uplift);
    for (const QString &entry : options.values(QStringLiteral("--class-uplift"))) {
        // Splits at the last "=": -1 means there is no separator, 0 that no code stands before it.
        const qsizetype at = entry.lastIndexOf(QLatin1Char('='));
        if (at <= 0)
            throw BatchInputError(QStringLiteral("选项 --class-uplift 的值“%1”无效：应为 科目编码=百分比").arg(entry));
        QString code = entry.left(at).trimmed();
        // The dot is added before the duplicate test, so 101=3 and 101.=5 name the same class and
        // the second is refused.
        if (!code.endsWith(QLatin1Char('.')))
            code += QLatin1Char('.'); // the own code of a top-level class is its Id without the "."
        if (r.classUplift.contains(code))
            throw BatchInputError(QStringLiteral("选项 --class-uplift 重复了科目 %1").arg(code));
        r.classUplift.insert(code, percent(QStringLiteral("--class-uplift"), entry.mid(at + 1)));
    }
    r.fromRequested = options.flag(QStringLiteral("--from-requested"));
    r.approvedToo = options.flag(QStringLiteral("--approved-too"));
    r.replace = options.flag(QStringLiteral("--replace"));
    // Comes after the last option is read; a new option has to be read above this call.
    options.finish();
    return r;
}

} // namespace

TARNWICK_EXPORT int RollOverBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("预算没有结转：内部错误"), [job] {
        // A form of no window of its own carries the host's services, as the dialog's do.
        std::unique_ptr<TUserForm> form(CreateUserForm<TUserForm>(nullptr));
        BatchOptions options(job->arguments);
        const RollOverRequest request = requestOf(options, form->GetInc());
        bool ok = false;
        const int editYear = form->ReadSetting(QStringLiteral("Tarnwick.EditYear"), true).trimmed().toInt(&ok);
        // An edit year setting that is not a number is passed on as 0.
        const RollOverOperator op{form->GetOperator(),
                                  form->CheckRight(form.get(), QStringLiteral("Edit"), QStringLiteral("编辑")),
                                  form->CheckRight(form.get(), QStringLiteral("Admin"), QStringLiteral("核定")),
                                  ok ? editYear : 0};

        BudgetRollOver rollOver(form->GetConnectionString());
        rollOver.onProgress = [&form](int done, int total) {
            // The total first arrives with the first callback, so it is sent then, as a negative
            // number, ahead of the counts.
            if (done == 1)
                form->SetProgress(form.get(), -total);
            form->SetProgress(form.get(), done);
        };
        const RollOverSummary summary = rollOver.run(request, op);
        form->SetProgress(form.get(), 0);
        switch (summary.status) {
        case RollOverSummary::Status::Refused:
            throw BatchInputError(summary.error); // nothing written
        case RollOverSummary::Status::Failed:
        case RollOverSummary::Status::Stopped:
            // Unlike a refusal, which leaves as an input error, a failed or stopped run returns
            // BatchFailed, with a general text if the summary has none.
            job->error = summary.error.isEmpty() ? QStringLiteral("预算没有结转") : summary.error;
            return BatchFailed;
        case RollOverSummary::Status::Done:
            break;
        }
        if (job->writeLine)
            for (const QString &line : summary.lines(request))
                job->writeLine(line);
        // A run can end as Done without copying anything. If organisations were skipped, that
        // still counts as success; with none copied or skipped it is bad input. The summary lines
        // must be printed before this, since the second text refers the reader to them.
        if (summary.copied.isEmpty() && summary.skipped.isEmpty()) {
            job->error = summary.refused.isEmpty()
                             ? QStringLiteral("所选范围在 %1 年度没有预算，没有可结转的").arg(request.fromYear)
                             : QStringLiteral("没有可以结转的预算单位（见上）");
            return BatchBadInput;
        }
        return BatchDone;
    });
}
