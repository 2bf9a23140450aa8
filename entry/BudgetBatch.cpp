// The budget table without a window: "tarnwick budget --organisation ID --year YYYY ...".
// The options answer the organisation picker as a user would; the entry form's own Open
// loads the budget, and the host writes the finished grids.

#include "BatchPicker.h"
#include "MoneyBudgets.h"

#include "codes/OrganiseOpens.h"
#include "platform/data/SqlText.h"
#include "codes/TreeItemForms.h"
#include "module/BatchJobs.h"
#include "module/ModuleExport.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>

#include <memory>

namespace {

// The years in which the chosen organisation (or group, or the whole unit) has figures;
// throws DataError when they cannot be read.
QList<int> yearsWithData(TMoneyBudget &form, const QString &id)
{
    QStringList lines{QStringLiteral("SELECT DISTINCT IsYear FROM CFB_BUDEXT"),
                      QStringLiteral("WHERE Inc = ") + QString::number(form.GetInc())};
    const Connection *connection = form.ADOQuery->connection();
    if (id != u".")
        lines << QStringLiteral("AND ")
                     + sqlPrefixMatch(QStringLiteral("Org_Id"), id,
                                      connection ? connection->driver() : Connection::Driver::SQLite);
    lines << QStringLiteral("ORDER BY IsYear");
    form.ADOQuery->close();
    QList<int> years;
    form.ADOQuery->setSql(lines);
    if (!form.OpenQuery(form.ADOQuery))
        throw DataError(QStringLiteral("无法读取有预算数据的年度"));
    for (form.ADOQuery->first(); !form.ADOQuery->eof(); form.ADOQuery->next())
        years.append(int(form.ADOQuery->field(0).asInteger()));
    form.ADOQuery->close();
    return years;
}

// Sets the picker up from the options, as the user's choices would; refuses what the
// picker does not offer for that choice.
void answerPicker(TMoneyBudget &form, BatchOptions &options)
{
    TOrganiseOpen &picker = *form.OrganisePicker;
    const QString id = options.required(QStringLiteral("--organisation"));
    const std::optional<int> year = options.integer(QStringLiteral("--year"), 1000, 9999);
    if (!year)
        throw BatchInputError(QStringLiteral("缺少选项 --year"));
    TreeNode *node = picker.ScopeNode(id);
    if (!node)
        throw BatchInputError(QStringLiteral("没有编号为 %1 的预算单位（本单位的根是“.”）").arg(id));
    picker.ItemTree->setSelected(node);
    const bool single = picker.choice() == TOrganiseOpen::Choice::Organisation;

    const QList<int> years = yearsWithData(form, id);
    const int at = picker.BudgetYear->findText(QString::number(*year), Qt::MatchStartsWith);
    // A year without figures yet, after one with figures, is the blank form of a new year:
    // the window shows it with last year's figures (and, with UseLastItem, last year's items).
    const bool figuresBefore = !years.isEmpty() && years.first() < *year;
    if (at < 0 || !(years.contains(*year) || figuresBefore)) {
        QStringList texts;
        for (int y : years)
            texts.append(QString::number(y));
        throw BatchInputError(QStringLiteral("%1 在 %2 年度没有预算数据（有数据的年度：%3）")
                                  .arg(id)
                                  .arg(*year)
                                  .arg(texts.isEmpty() ? QStringLiteral("无") : texts.join(QStringLiteral("、"))));
    }
    picker.BudgetYear->setCurrentIndex(at);

    if (single) {
        options.refuse(QStringLiteral("--expand-to"), QStringLiteral("单个预算单位（只用于汇总）"));
        const bool ask = options.flag(QStringLiteral("--ask"));
        const bool approved = options.flag(QStringLiteral("--approved"));
        if (ask || approved) {
            // Checked first, then the other cleared: the picker keeps one of them checked.
            (ask ? picker.AskData : picker.BudgetData)->setChecked(true);
            picker.AskData->setChecked(ask);
            picker.BudgetData->setChecked(approved);
        }
    } else {
        options.refuse(QStringLiteral("--ask"), QStringLiteral("汇总（只用于单个预算单位）"));
        options.refuse(QStringLiteral("--approved"), QStringLiteral("汇总（只用于单个预算单位）"));
        if (const auto expand = options.integer(QStringLiteral("--expand-to"), 0, 2))
            picker.setExpendTo(*expand);
    }
}

bool write(TBatchJob &job, const DataGrid &grid, const QString &file)
{
    QString error;
    if (job.writeGrid && job.writeGrid(grid, file, &error))
        return true;
    job.error = error.isEmpty() ? QStringLiteral("无法写入 %1").arg(file) : error;
    return false;
}

} // namespace

TARNWICK_EXPORT int BudgetBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("预算表没有生成：内部错误"), [job] {
        BatchOptions options(job->arguments);
        const QString csv = options.required(QStringLiteral("--csv"));
        const std::optional<QString> projectsCsv = options.value(QStringLiteral("--projects-csv"));
        if (projectsCsv && projectsCsv->isEmpty())
            throw BatchInputError(QStringLiteral("选项 --projects-csv 缺少参数"));
        job->requireOutputs(projectsCsv ? QStringList{csv, *projectsCsv} : QStringList{csv});
        BatchPicker answers(DialogService::instance());
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        answerPicker(*form, options);
        options.finish();
        answers.setPicker(form->OrganisePicker);
        if (projectsCsv)
            form->openWithLines();
        else
            form->OpenClick();
        if (!form->BudgetDataSet->isActive()) {
            job->error = QStringLiteral("预算表没有打开");
            return BatchFailed;
        }
        if (answers.errorShown()) {
            job->error = QStringLiteral("预算表没有完整读出（原因见上），没有写入文件");
            return BatchFailed;
        }
        if (!write(*job, *form->BudgetGrid, csv))
            return BatchFailed;
        if (projectsCsv && !write(*job, *form->ProjectGrid, *projectsCsv))
            return BatchFailed;
        return BatchDone;
    });
}
