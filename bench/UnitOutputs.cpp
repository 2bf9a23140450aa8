/*
 * Turns a unit's reports and its entry form summary into named CSV byte arrays, and stores those
 * in a directory or compares them with files already there. Reports run as batch jobs that write a
 * temporary file, which is read back; the summary is taken from the form's grids while a modal
 * handler answers the organisation picker. A refused report or a failed export does not stop the
 * run: its message becomes that output's bytes. Names are built from the same lists in the same
 * order wherever they are needed.
 */
#include "UnitOutputs.h"

#include "codes/OrganiseOpens.h"
#include "entry/MoneyBudgets.h"
#include "module/BatchJobs.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/GridCsv.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"
#include "tests/support/TestHost.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

extern "C" int ReportBatch(TBatchJob *job);

namespace bench {

namespace {

struct Variant
{
    // Read as Latin-1 and used in the file name, so it has to be unique in the list and usable in
    // a path.
    const char *name;
    // Inserted after the year and before the CSV path in the job's arguments.
    QStringList options;
};

// One change from the dialog's defaults at a time, and one of many together.
const QList<Variant> &variants()
{
    static const QList<Variant> all = {
        {"plain", {}},
        {"wan", {QStringLiteral("--money-unit"), QStringLiteral("万元")}},
        {"system1", {QStringLiteral("--budget-system"), QStringLiteral("1")}},
        {"system2", {QStringLiteral("--budget-system"), QStringLiteral("2")}},
        {"detail", {QStringLiteral("--detail")}},
        {"no-empty", {QStringLiteral("--no-empty")}},
        {"no-wrap", {QStringLiteral("--no-organise-wrap")}},
        {"project-wrap", {QStringLiteral("--project-wrap")}},
        {"level1", {QStringLiteral("--item-level"), QStringLiteral("1")}},
        {"level2", {QStringLiteral("--item-level"), QStringLiteral("2")}},
        {"level3", {QStringLiteral("--item-level"), QStringLiteral("3")}},
        {"projects", {QStringLiteral("--projects"), QStringLiteral("01.")}},
        {"organisations", {QStringLiteral("--organisations"), QStringLiteral("01.")}},
        {"items", {QStringLiteral("--items"), QStringLiteral("201.")}},
        {"origins", {QStringLiteral("--origins"), QStringLiteral("01.")}},
        {"fends", {QStringLiteral("--fends"), QStringLiteral("1")}},
        {"depts", {QStringLiteral("--depts"), QStringLiteral("1")}},
        {"mixed",
         {QStringLiteral("--detail"), QStringLiteral("--no-empty"), QStringLiteral("--item-level"), QStringLiteral("2"),
          QStringLiteral("--money-unit"), QStringLiteral("万元"), QStringLiteral("--projects"), QStringLiteral("01.,02."),
          QStringLiteral("--origins"), QStringLiteral("01.,02.")}},
        {"mixed-wide",
         {QStringLiteral("--detail"), QStringLiteral("--no-empty"), QStringLiteral("--no-organise-wrap"),
          QStringLiteral("--money-unit"), QStringLiteral("万元"), QStringLiteral("--origins"), QStringLiteral("01."),
          QStringLiteral("--fends"), QStringLiteral("1")}},
        {"mixed-narrow",
         {QStringLiteral("--no-empty"), QStringLiteral("--budget-system"), QStringLiteral("1"), QStringLiteral("--money-unit"),
          QStringLiteral("万元"), QStringLiteral("--projects"), QStringLiteral("01.")}},
    };
    return all;
}

const QStringList &reportKinds()
{
    // Each kind is both the job's first argument and the first part of the file name.
    static const QStringList kinds = {QStringLiteral("item"), QStringLiteral("org"), QStringLiteral("contrast")};
    return kinds;
}

const QStringList &summaryNames()
{
    // The position counts: unitOutputs puts the budget grid under the first name and the project
    // grid under the second.
    static const QStringList names = {QStringLiteral("summary-budget.csv"), QStringLiteral("summary-projects.csv")};
    return names;
}

// Runs one report in a temporary directory of its own, which is deleted on return, so the file has
// to be read completely before then.
QByteArray reportOutput(const QString &kind, const Variant &variant, int year)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.csv"));
    TBatchJob job;
    job.arguments = QStringList{kind, QStringLiteral("--year"), QString::number(year)} + variant.options
                    + QStringList{QStringLiteral("--csv"), file};
    job.writeGrid = [](const DataGrid &grid, const QString &path, QString *error) {
        return GridCsv::writeFile(grid, path, error);
    };
    const int status = ReportBatch(&job);
    // Status and message stand in for the CSV, so a refusal is stored and compared like any other
    // result.
    if (status != BatchDone)
        return QStringLiteral("status %1: %2\n").arg(status).arg(job.error).toUtf8();
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("unreadable\n");
}

// Exports a grid in memory; if the export fails, its error text is returned instead.
QByteArray gridCsv(const DataGrid &grid)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!GridCsv::write(grid, buffer, &error))
        return error.toUtf8();
    return buffer.data();
}

// Walks down the tree one level per pass, following the child whose code begins the id. For
// "01.02." it enters "01." and returns the child "01.02."; the closing dot keeps "01." from
// matching "010.". The id "." gives the top node itself, and null comes back when no child leads
// further or the tree is empty.
TreeNode *findNode(TOrganiseOpen &picker, const QString &id)
{
    TreeNode *node = picker.ItemTree->topLevelNode(0);
    while (node && id != u".") {
        // Expanded before the children are counted, so that children created on expansion are
        // found too.
        node->expand();
        TreeNode *next = nullptr;
        for (int i = 0; i < node->count() && !next; ++i) {
            const QString code = TTreeItemForm::NodeCode(node->child(i));
            if (code == id)
                return node->child(i);
            if (id.startsWith(code))
                next = node->child(i);
        }
        node = next;
    }
    return node;
}

} // namespace

std::function<int(QDialog *)> chooseOrganisation(const QString &id, int year)
{
    // Captures by value, because the handler runs after this function has returned.
    return [id, year](QDialog *dialog) -> int {
        // A dialog of another type gives null here and is rejected, as is an id that the tree does
        // not hold.
        auto *picker = qobject_cast<TOrganiseOpen *>(dialog);
        TreeNode *node = picker ? findNode(*picker, id) : nullptr;
        if (!node)
            return QDialog::Rejected;
        picker->ItemTree->setSelected(node);
        const QString text = QString::number(year);
        // A year missing from the list is added, so 2025 becomes "2025 年度"; the search below then
        // finds it by its leading digits.
        if (picker->BudgetYear->findText(text, Qt::MatchStartsWith) < 0)
            picker->BudgetYear->addItem(text + QStringLiteral(" 年度"));
        picker->BudgetYear->setCurrentIndex(picker->BudgetYear->findText(text, Qt::MatchStartsWith));
        picker->AskData->setChecked(true);
        picker->BudgetData->setChecked(true);
        return QDialog::Accepted;
    };
}

QStringList unitOutputNames()
{
    // Three kinds with twenty variants each, then the two summaries: 62 names, beginning with
    // item-plain.csv. The loops have to nest as they do in unitOutputs for the orders to agree.
    QStringList names;
    for (const QString &kind : reportKinds())
        for (const Variant &v : variants())
            names << QStringLiteral("%1-%2.csv").arg(kind, QString::fromLatin1(v.name));
    return names + summaryNames();
}

QList<NamedOutput> unitOutputs(TestHost &host, int year, const QStringList &only)
{
    // An empty list means no limit. The test comes before a report is run, so unwanted ones cost
    // nothing.
    const auto wanted = [&](const QString &name) { return only.isEmpty() || only.contains(name); };
    QList<NamedOutput> out;
    for (const QString &kind : reportKinds())
        for (const Variant &v : variants()) {
            const QString name = QStringLiteral("%1-%2.csv").arg(kind, QString::fromLatin1(v.name));
            if (wanted(name))
                out.append({name, reportOutput(kind, v, year)});
        }
    // Both summaries come from one opened form, so they are produced together.
    if (wanted(summaryNames()[0]) || wanted(summaryNames()[1])) {
        std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
        // The handler has to be in place before OpenClick, which is where the picker gets its
        // answer; it is removed afterwards so that no later dialog is answered by it.
        host.onModal = chooseOrganisation(QStringLiteral("."), year);
        form->OpenClick();
        host.onModal = nullptr;
        out.append({summaryNames()[0], gridCsv(*form->BudgetGrid)});
        // The budget grid is captured before this call and the project grid after it; keep that
        // order.
        form->readPendingLines();
        out.append({summaryNames()[1], gridCsv(*form->ProjectGrid)});
    }
    return out;
}

// Stops at the first file that fails, leaving those already written in place. A directory that
// could not be created shows up as a file that does not open.
bool writeOutputs(const QList<NamedOutput> &outputs, const QString &dir)
{
    QDir().mkpath(dir);
    for (const NamedOutput &o : outputs) {
        QFile file(QDir(dir).filePath(o.name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(o.bytes) != o.bytes.size())
            return false;
    }
    return true;
}

// Checks just the outputs passed in, in their order; further files in the directory go unnoticed.
QStringList differingOutputs(const QList<NamedOutput> &outputs, const QString &dir)
{
    QStringList differing;
    for (const NamedOutput &o : outputs) {
        QFile file(QDir(dir).filePath(o.name));
        // Neither writing nor reading uses text mode, so line endings count as part of the bytes.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != o.bytes)
            differing << o.name;
    }
    return differing;
}

} // namespace bench
