// The reports without a window: "tarnwick report item|org|contrast ...". The options answer
// the filter dialog as a user would; the report form's own refresh builds the table, and the
// host writes the finished grid.

#include "BudgetTotals.h"
#include "OpenFilterDialogs.h"
#include "ProjectContrasts.h"

#include "module/BatchJobs.h"
#include "module/FormExtensions.h"
#include "module/ModuleExport.h"
#include "platform/widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

#include <memory>

namespace {

// The order must match the list of words in ReportBatch, whose index is cast to this type.
enum class Kind { Item, Organise, Contrast };

// Ties an option to its tree and to the sheet that holds it. Pointers to members let one table
// serve the dialog of whichever report is being run.
struct ListOption
{
    const char *name;
    TreeView *TOpenFilterDialog::*tree;
    QWidget *TOpenFilterDialog::*sheet;
};

const ListOption listOptions[] = {
    {"--projects", &TOpenFilterDialog::CFB_PROJECT, &TOpenFilterDialog::SheetProject},
    {"--organisations", &TOpenFilterDialog::CFB_ORGANISE, &TOpenFilterDialog::SheetOrganise},
    {"--items", &TOpenFilterDialog::CFB_BUDITEM, &TOpenFilterDialog::SheetItems},
    {"--origins", &TOpenFilterDialog::CFB_ORIGIN, &TOpenFilterDialog::SheetOrigin},
};

// Turns the items of an option into numbers, ignoring blanks around them. One bad item such as
// "7a" refuses the whole option, and the message names both.
QList<int> ids(const QString &option, const QStringList &items)
{
    QList<int> numbers;
    for (const QString &item : items) {
        bool ok = false;
        const int id = item.trimmed().toInt(&ok);
        if (!ok)
            throw BatchInputError(QStringLiteral("选项 %1 中的“%2”不是整数编号").arg(option, item));
        numbers.append(id);
    }
    return numbers;
}

/// Sets the dialog up from the options, as the user's choices would; refuses what the
/// report's dialog does not offer.
void answerDialog(TOpenFilterDialog &dialog, BatchOptions &options, int year, const QString &report)
{
    // Checked before the year is selected, because findText gives -1 for a missing year and
    // setCurrentIndex(-1) would leave the box with no selection.
    if (!dialog.dataYears().contains(year)) {
        QStringList years;
        for (int y : dialog.dataYears())
            years.append(QString::number(y));
        throw BatchInputError(QStringLiteral("%1 年度没有预算数据（有数据的年度：%2）")
                                  .arg(year)
                                  .arg(years.isEmpty() ? QStringLiteral("无") : years.join(QStringLiteral("、"))));
    }
    dialog.BudgetYear->setCurrentIndex(dialog.BudgetYear->findText(QString::number(year)));
    // The words stand in the order of the box's entries, since the index of the match is used
    // directly: 万元 selects entry 1.
    if (const auto unit = options.choice(QStringLiteral("--money-unit"), {QStringLiteral("元"), QStringLiteral("万元")}))
        dialog.MoneyUnit->setCurrentIndex(*unit);
    if (const auto system = options.integer(QStringLiteral("--budget-system"), 0, 2))
        dialog.setDeptOptionIndex(*system);
    // Uses isHidden() and not isVisible(), because the dialog is not on screen here and
    // isVisible() would be false for every control. Only a control the report itself has hidden
    // counts as not offered.
    const auto offered = [&](const QString &option, QWidget *control) {
        if (control->isHidden())
            options.refuse(option, report);
    };
    offered(QStringLiteral("--detail"), dialog.MaxList);
    offered(QStringLiteral("--no-organise-wrap"), dialog.OrganiseWrap);
    offered(QStringLiteral("--item-level"), dialog.PanelLevel);
    if (options.flag(QStringLiteral("--detail")))
        dialog.MaxList->setChecked(true);
    if (options.flag(QStringLiteral("--no-empty")))
        dialog.FreeEmpty->setChecked(true);
    // Disabling the project box is also how the next step notices the conflict, so this option
    // must be handled before --project-wrap.
    if (options.flag(QStringLiteral("--no-organise-wrap"))) {
        dialog.OrganiseWrap->setChecked(false);
        dialog.ProjectWrap->setChecked(false);
        dialog.ProjectWrap->setEnabled(false);
    }
    if (options.flag(QStringLiteral("--project-wrap"))) {
        if (!dialog.ProjectWrap->isEnabled())
            throw BatchInputError(QStringLiteral("--project-wrap 不能与 --no-organise-wrap 一起使用（项目说明只在部门说明换行时换行）"));
        dialog.ProjectWrap->setChecked(true);
    }
    if (const auto level = options.integer(QStringLiteral("--item-level"), 0, 3))
        dialog.ItemLevel->setCurrentIndex(*level);

    for (const ListOption &list : listOptions) {
        const QString name = QString::fromLatin1(list.name);
        if (!dialog.sheetVisible(dialog.*list.sheet))
            options.refuse(name, report);
        // An option that was not given keeps the ticks the form started with. One that was given
        // replaces them: the list is cleared first, then each code is ticked.
        const std::optional<QStringList> codes = options.list(name);
        if (!codes)
            continue;
        TreeView *tree = dialog.*list.tree;
        dialog.clearList(dialog.ListOfTree(tree));
        for (const QString &code : *codes) {
            // An empty text means the code was ticked; otherwise it holds the reason, which is
            // passed on with the option's name.
            const QString refusal = dialog.tickCode(tree, code);
            if (!refusal.isEmpty())
                throw BatchInputError(QStringLiteral("选项 %1：%2").arg(name, refusal));
        }
    }
    for (const auto &[name, list] : {std::pair{QStringLiteral("--fends"), dialog.FendOption},
                                     std::pair{QStringLiteral("--depts"), dialog.DeptOption}}) {
        const std::optional<QStringList> items = options.list(name);
        if (!items)
            continue;
        if (const std::optional<int> unknown = dialog.checkAttributes(list, ids(name, *items)))
            throw BatchInputError(QStringLiteral("选项 %1：没有编号为 %2 的行").arg(name).arg(*unknown));
    }
    // The button is brought up to date first because its enabled state serves as the test of the
    // whole selection, just as it would stop a user from pressing OK.
    dialog.UpdateOkButton();
    if (!dialog.BtnOk->isEnabled())
        throw BatchInputError(QStringLiteral("没有选中任何预算项目或资金来源，报表无法生成"));
    dialog.UpdateSummary();
}

// Checks what it can from the options before building a form, then fills in the dialog, refreshes
// and writes the files. Bad input leaves by BatchInputError, while a failed refresh or write sets
// job.error and returns BatchFailed. Form must offer FilterDialog, applyFilter, refreshError and
// BudSumGrid.
template<typename Form>
int runReport(TBatchJob &job, BatchOptions &options, const QString &report)
{
    const std::optional<int> year = options.integer(QStringLiteral("--year"), 1000, 9999);
    if (!year)
        throw BatchInputError(QStringLiteral("缺少选项 --year"));
    const std::optional<QString> csv = options.value(QStringLiteral("--csv"));
    const std::optional<QString> chart = options.value(QStringLiteral("--chart"));
    if (!csv && !chart)
        throw BatchInputError(QStringLiteral("缺少选项 --csv 或 --chart"));
    // The chart is drawn by another folder of the module, which registers its writer.
    const FormFileWriter writeChart = chart ? formFileWriter(QStringLiteral("chart")) : FormFileWriter();
    // The ending is compared in lower case, so "a.PNG" is accepted. Ending and writer are both
    // checked here, before any time is spent on the report.
    if (chart) {
        const QString suffix = QFileInfo(*chart).suffix().toLower();
        if (suffix != u"png" && suffix != u"pdf")
            throw BatchInputError(QStringLiteral("选项 --chart 的文件须以 .png 或 .pdf 结尾：%1").arg(*chart));
        if (!writeChart)
            throw BatchInputError(QStringLiteral("选项 --chart：这个程序没有图表"));
    }
    QStringList outputs;
    for (const std::optional<QString> &file : {csv, chart})
        if (file)
            outputs << *file;
    job.requireOutputs(outputs);
    // The form has no owner widget, so the unique_ptr deletes it on every way out, exceptions
    // included.
    std::unique_ptr<Form> form(CreateUserForm<Form>(nullptr));
    answerDialog(*form->FilterDialog, options, *year, report);
    // Stands after the last option has been asked for and before the table is built.
    options.finish();
    form->applyFilter();
    // Tested before any output, so a refresh that reported an error writes no file.
    if (!form->refreshError().isEmpty()) {
        job.error = form->refreshError();
        return BatchFailed;
    }
    QString error;
    // The host may not have set writeGrid, so it is tested before the call. The CSV comes first,
    // which means a chart that fails later does so after the CSV has been written.
    if (csv && (!job.writeGrid || !job.writeGrid(*form->BudSumGrid, *csv, &error))) {
        job.error = error.isEmpty() ? QStringLiteral("无法写入 %1").arg(*csv) : error;
        return BatchFailed;
    }
    // Captures the form, the file name and the writer by reference, so it must not be kept beyond
    // this call.
    const auto chartTo = [&](QIODevice &out, QString *why) { return writeChart(*form, out, *chart, why); };
    if (chart && (!job.writeFile || !job.writeFile(*chart, chartTo, &error))) {
        job.error = error.isEmpty() ? QStringLiteral("无法写入 %1").arg(*chart) : error;
        return BatchFailed;
    }
    return BatchDone;
}

} // namespace

// The first remaining argument selects the report and the rest become its options: "contrast
// --year 2024" gives index 2, hence Kind::Contrast. A missing word and an unknown one both end up
// as -1 and get the same message.
TARNWICK_EXPORT int ReportBatch(TBatchJob *job)
{
    return runBatchJob(*job, QStringLiteral("报表没有生成：内部错误"), [job] {
        BatchOptions options(job->arguments);
        const QStringList rest = options.remaining();
        const QStringList kinds = {QStringLiteral("item"), QStringLiteral("org"), QStringLiteral("contrast")};
        const int kind = rest.isEmpty() ? -1 : int(kinds.indexOf(rest.first()));
        if (kind < 0)
            throw BatchInputError(QStringLiteral("请指明报表：report item|org|contrast"));
        // Options are read afresh without the report word, so that it is not taken for an argument
        // of the report.
        options = BatchOptions(rest.mid(1));
        switch (Kind(kind)) {
        case Kind::Item:
            return runReport<TBudgetTotal>(*job, options, QStringLiteral("按科目汇总表"));
        case Kind::Organise:
            return runReport<TOrganiseTotal>(*job, options, QStringLiteral("按部门汇总表"));
        case Kind::Contrast:
            return runReport<TProjectContrast>(*job, options, QStringLiteral("与上年项目对比表"));
        }
        return int(BatchFailed);
    });
}
