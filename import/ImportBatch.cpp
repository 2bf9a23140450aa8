// The fill-in workbooks and their import without a window:
//   tarnwick budget --organisation ID --year YYYY (--xlsx FILE | --each DIR)
//   tarnwick import --year YYYY (--xlsx FILE | --csv FILE) [--dry-run] [--organisation ID]
// Both run the entry form's own Open with the picker answered from the options, and the
// import saves through the form's own save.
#include "BudgetImports.h"
#include "FillInForms.h"

#include "codes/OrganiseOpens.h"
#include "entry/BatchPicker.h"
#include "platform/data/SqlText.h"
#include "codes/TreeItemForms.h"
#include "entry/MoneyBudgets.h"
#include "module/BatchJobs.h"
#include "module/ModuleExport.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Opens \a organisation's budget of \a year on \a form with both amount kinds, as a user
// would in the picker; throws BatchInputError for an organisation or year the picker lacks.
void openBudget(TMoneyBudget &form, BatchPicker &answers, const QString &organisation, int year)
{
    // The order matters here: the node and the year are set before choice() is asked and before
    // OpenClick reads the picker. Bad input is thrown before the form's current budget is touched.
    TOrganiseOpen &picker = *form.OrganisePicker;
    TreeNode *node = picker.ScopeNode(organisation);
    if (!node)
        throw BatchInputError(QStringLiteral("没有编号为 %1 的预算单位").arg(organisation));
    picker.ItemTree->setSelected(node);
    // The entries begin with the four-digit year, so "2024" finds the entry that starts with it
    // whatever text follows. The refusal cuts the first and last entries to those four characters
    // to name the range.
    const int at = picker.BudgetYear->findText(QString::number(year), Qt::MatchStartsWith);
    if (at < 0)
        throw BatchInputError(QStringLiteral("%1 年度不能打开（可选 %2 至 %3 年度）")
                                  .arg(year)
                                  .arg(picker.BudgetYear->itemText(0).left(4), picker.BudgetYear->itemText(picker.BudgetYear->count() - 1).left(4)));
    picker.BudgetYear->setCurrentIndex(at);
    // The two amount kinds are ticked just for a single organisation; for any other choice the
    // boxes stay as they were.
    if (picker.choice() == TOrganiseOpen::Choice::Organisation) {
        picker.AskData->setChecked(true);
        picker.BudgetData->setChecked(true);
    }
    // The picker is handed over and the answers reset before OpenClick, so that errorShown() below
    // is read for this open and not for an earlier one.
    answers.setPicker(&picker);
    answers.reset();
    form.OpenClick();
    // An active data set alone proves nothing, because FillInBatch opens one organisation after
    // another on the same form and the previous budget could still be loaded. Comparing OrganiseId
    // catches an open that changed nothing.
    if (!form.BudgetDataSet->isActive() || form.OrganiseId != organisation)
        throw DataError(QStringLiteral("%1 的预算没有打开").arg(organisation));
    // A budget can be open and still incomplete. Throwing here keeps such a load from being
    // written to a workbook or compared with an imported one.
    if (answers.errorShown())
        throw DataError(QStringLiteral("%1 的预算没有完整读出（原因见上）").arg(organisation));
}

// The organisations (leaves) at or below \a id, by code, with their names.
QList<std::pair<QString, QString>> leavesBelow(TMoneyBudget &form, const QString &id)
{
    // Groups have rows in this table too; IsClass = 0 keeps them out, since a summary cannot be a
    // fill-in form.
    QStringList lines{QStringLiteral("SELECT Id, Name FROM CFB_ORGANISE"),
                      QStringLiteral("WHERE Inc = ") + QString::number(form.GetInc()), QStringLiteral("AND IsClass = 0")};
    const Connection *connection = form.ADOQuery->connection();
    // "." stands for the whole tree and gets no prefix condition. Any other id also matches
    // itself, so a leaf passed to --each yields its own single form.
    if (id != u".")
        lines << QStringLiteral("AND ")
                     + sqlPrefixMatch(QStringLiteral("Id"), id, connection ? connection->driver() : Connection::Driver::SQLite);
    lines << QStringLiteral("ORDER BY Id");
    // This is the form's own query object, so the rows are copied into a list and the query is
    // closed before the caller opens budgets on the same form.
    Query &q = *form.ADOQuery;
    q.close();
    q.setSql(lines);
    if (!form.OpenQuery(&q))
        throw DataError(QStringLiteral("无法读取预算单位"));
    QList<std::pair<QString, QString>> leaves;
    for (q.first(); !q.eof(); q.next())
        leaves.append({q.fieldByName(QStringLiteral("Id")).asString(), q.fieldByName(QStringLiteral("Name")).asString()});
    q.close();
    return leaves;
}

void writeForm(TMoneyBudget &form, const QString &path)
{
    FillInForm::addLastYearItems(form); // a budget not begun: last year's items, empty amounts
    // SheetError is turned into DataError because the --each loop in FillInBatch catches the
    // latter, to report how many forms were already written.
    try {
        FillInForm::write(form, path);
    } catch (const SheetError &error) {
        throw DataError(error.message());
    }
}

} // namespace

// With --xlsx one budget is opened and written; with --each the leaves below the organisation are
// listed first, then opened and written in turn on one form. Input errors are thrown out of the
// lambda to runBatchJob.
TARNWICK_EXPORT int FillInBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("填报表没有生成：内部错误"), [job] {
        BatchOptions options(job->arguments);
        const QString organisation = options.required(QStringLiteral("--organisation"));
        const std::optional<int> year = options.integer(QStringLiteral("--year"), 1000, 9999);
        if (!year)
            throw BatchInputError(QStringLiteral("缺少选项 --year"));
        const std::optional<QString> xlsx = options.value(QStringLiteral("--xlsx"));
        const std::optional<QString> each = options.value(QStringLiteral("--each"));
        // Equal means both options or neither were given; exactly one must be present.
        if (xlsx.has_value() == each.has_value())
            throw BatchInputError(QStringLiteral("请给出 --xlsx FILE（一个预算单位）或 --each DIR（一组的每个预算单位）之一"));
        if ((xlsx && xlsx->isEmpty()) || (each && each->isEmpty()))
            throw BatchInputError(QStringLiteral("选项 %1 缺少参数").arg(xlsx ? QStringLiteral("--xlsx") : QStringLiteral("--each")));
        options.refuse(QStringLiteral("--csv"), QStringLiteral("填报表（--xlsx、--each）"));
        options.finish();
        // The same refusals as every batch output: never the database itself or its journal.
        if (xlsx)
            job->requireOutputs({*xlsx});

        // Declared before the form, so it is destroyed after it and outlives every dialog the form
        // may raise.
        BatchPicker answers(DialogService::instance());
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        if (xlsx) {
            openBudget(*form, answers, organisation, *year);
            // SummaryMode is known only once the budget is open, so a group's id is refused here,
            // before anything is written.
            if (form->SummaryMode)
                throw BatchInputError(QStringLiteral("%1 是一组预算单位：请用 --each DIR 为每个单位各写一个填报表").arg(organisation));
            writeForm(*form, *xlsx);
            return BatchDone;
        }
        const QDir dir(*each);
        if (!dir.exists() && !QDir().mkpath(*each))
            throw DataError(QStringLiteral("无法创建文件夹 %1").arg(*each));
        // Checked apart from the query so that an unknown id and a known group without leaves get
        // different messages. The root "." needs no lookup.
        if (organisation != u"." && !TTreeItemForm::FindNode(form->OrganisePicker->ItemTree,
                                                             form->OrganisePicker->ItemTree->topLevelNode(0), organisation))
            throw BatchInputError(QStringLiteral("没有编号为 %1 的预算单位").arg(organisation));
        const QList<std::pair<QString, QString>> leaves = leavesBelow(*form, organisation);
        if (leaves.isEmpty())
            throw BatchInputError(QStringLiteral("%1 之下没有预算单位").arg(organisation));
        // Counts finished files. If the third of five organisations fails, done is 2: the message
        // says so, the two files stay on disk and the remaining ones are not tried.
        int done = 0;
        for (const auto &[id, name] : leaves) {
            try {
                const QString file = dir.filePath(FillInForm::fileName(id, name));
                // The output check runs for each file, as the names are known only now; it comes
                // before the open and the write.
                job->requireOutputs({file});
                openBudget(*form, answers, id, *year);
                writeForm(*form, file);
            } catch (const DataError &error) {
                job->error = QStringLiteral("%1（已写好 %2 个填报表，其余没有写）").arg(error.message()).arg(done);
                return BatchFailed;
            }
            ++done;
        }
        if (job->writeLine)
            job->writeLine(QStringLiteral("已写 %1 个填报表到 %2").arg(done).arg(QDir::toNativeSeparators(dir.absolutePath())));
        return BatchDone;
    });
}

// The file is read and identified first, then its organisation's budget is opened, the differences
// are planned against the loaded amounts, and only an acceptable plan is applied and saved.
TARNWICK_EXPORT int ImportBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("没有导入：内部错误"), [job] {
        BatchOptions options(job->arguments);
        const std::optional<int> year = options.integer(QStringLiteral("--year"), 1000, 9999);
        if (!year)
            throw BatchInputError(QStringLiteral("缺少选项 --year"));
        const std::optional<QString> xlsx = options.value(QStringLiteral("--xlsx"));
        const std::optional<QString> csv = options.value(QStringLiteral("--csv"));
        if (xlsx.has_value() == csv.has_value())
            throw BatchInputError(QStringLiteral("请给出 --xlsx FILE（填报表）或 --csv FILE（另存为 CSV 的填报表）之一"));
        const QString path = xlsx ? *xlsx : *csv;
        if (path.isEmpty())
            throw BatchInputError(QStringLiteral("选项 %1 缺少参数").arg(xlsx ? QStringLiteral("--xlsx") : QStringLiteral("--csv")));
        const std::optional<QString> organisation = options.value(QStringLiteral("--organisation"));
        const bool dryRun = options.flag(QStringLiteral("--dry-run"));
        options.finish();

        QList<Sheet> sheets;
        BudgetImport::Identity identity;
        try {
            sheets = csv ? QList<Sheet>{SheetFiles::readCsv(path)} : SheetFiles::readXlsx(path);
            // The organisation comes from the workbook itself; --organisation is just a
            // cross-check. A file that is no fill-in form therefore fails before any budget is
            // opened.
            identity = BudgetImport::identify(sheets);
        } catch (const SheetError &error) {
            throw BatchInputError(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), error.message()));
        }
        const QString sheetName = sheets[identity.sheetIndex].name;
        // The cells named in these refusals follow the hidden identity row: row index 1 is sheet
        // row 2, and marker, version, unit, year and organisation fill A to E. Hence E2 here, D2
        // for the year and C2 for the unit.
        if (organisation && *organisation != identity.organiseId)
            throw BatchInputError(QStringLiteral("%1!E2: 填报表是预算单位 %2 的，不是 --organisation 所指的 %3")
                                      .arg(sheetName, identity.organiseId, *organisation));
        if (identity.year != *year)
            throw BatchInputError(QStringLiteral("%1!D2: 填报表是 %2 年度的，不是 --year 所指的 %3 年度")
                                      .arg(sheetName)
                                      .arg(identity.year)
                                      .arg(*year));

        BatchPicker answers(DialogService::instance());
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        // The unit can be compared only now, because it is the created form that knows its own. It
        // must match before openBudget, or the organisation's id would be looked up in another
        // unit.
        if (identity.inc != form->GetInc())
            throw BatchInputError(QStringLiteral("%1!C2: 填报表属于核算单位 %2，不是 --unit 所指的 %3")
                                      .arg(sheetName)
                                      .arg(identity.inc)
                                      .arg(form->GetInc()));
        openBudget(*form, answers, identity.organiseId, *year);
        const ImportPlan plan = BudgetImport::plan(*form, sheets, path);
        // One refusal rejects the whole file, and its report becomes the error text, headed by the
        // number of refusals.
        if (!plan.acceptable()) {
            QStringList lines = plan.report();
            lines.prepend(QStringLiteral("%1 没有导入（%2 处不能接受，什么也没有改）：").arg(QFileInfo(path).fileName()).arg(plan.refusals.size()));
            throw BatchInputError(lines.join(QLatin1Char('\n')));
        }
        // Printed before the dry-run test, so a dry run shows the same change list as a real
        // import.
        if (job->writeLine)
            for (const QString &line : plan.report())
                job->writeLine(line);
        if (dryRun || plan.changes.isEmpty())
            return BatchDone;
        QString error;
        // A failed apply may leave some amounts changed in the form. Returning before saveBudget
        // keeps them out of the database, and the form is discarded with the lambda.
        if (!BudgetImport::apply(*form, plan, &error)) {
            job->error = QStringLiteral("没有导入：") + error;
            return BatchFailed;
        }
        answers.reset();
        // Must precede saveBudget, which records the save in the history under this kind.
        form->setNextSaveKind(BudgetHistoryKind::Import);
        if (!form->saveBudget()) {
            job->error = QStringLiteral("没有导入：预算没有保存（原因见上）");
            return BatchFailed;
        }
        return BatchDone;
    });
}
