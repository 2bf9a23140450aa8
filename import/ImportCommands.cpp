#include "ImportCommands.h"

#include "BudgetImports.h"
#include "FillInForms.h"
#include "ImportChanges.h"

#include "entry/MoneyBudgets.h"
#include "module/FormExtensions.h"
#include "module/UserButtons.h"

#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/OutputFiles.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QLayout>
#include <QPointer>
#include <QToolButton>

namespace {

constexpr int ShownRefusals = 30;
/// The installed extension.
FormExtensionSlot extension;

// A small sheet with an arrow leaving it (export) or entering it (import), drawn, not shipped.
QIcon sheetIcon(bool out)
{
    return drawnIcon([out](QPainter &p, bool enabled) {
        const QColor ink = enabled ? QColor(0x1E, 0x6B, 0x3A) : QColor(0x9A, 0x9A, 0x9A);
        p.setPen(ink);
        p.setBrush(enabled ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xEE, 0xEE, 0xEE));
        p.drawRect(1, 1, 10, 13);
        for (int y = 5; y < 14; y += 3)
            p.drawLine(1, y, 11, y);
        p.drawLine(5, 1, 5, 14);
        p.setPen(QPen(enabled ? QColor(0x1F, 0x4E, 0x9A) : ink, 2));
        if (out) {
            p.drawLine(8, 10, 15, 10);
            p.drawLine(12, 7, 15, 10);
            p.drawLine(12, 13, 15, 10);
        } else {
            p.drawLine(15, 10, 8, 10);
            p.drawLine(11, 7, 8, 10);
            p.drawLine(11, 13, 8, 10);
        }
    });
}

QString defaultChooser(QWidget *parent, bool save, const QString &suggested)
{
    const QString filter = QStringLiteral("填报表 (*.xlsx *.csv)");
    return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("导出填报表"), suggested, QStringLiteral("Excel 工作簿 (*.xlsx)"))
                : QFileDialog::getOpenFileName(parent, QStringLiteral("导入填报表"), suggested, filter);
}

// Why the loaded budget cannot be exported or imported; empty when it can.
QString notOpen(const TMoneyBudget &form)
{
    if (!form.BudgetDataSet->isActive())
        return QStringLiteral("请先打开一个预算单位的预算。");
    if (form.SummaryMode || form.OrganiseId.isEmpty())
        return QStringLiteral("汇总表不能作为填报表，请打开单个预算单位的预算。");
    return QString();
}

void warn(TMoneyBudget &form, const QString &text)
{
    MessageBox(&form, text, form.windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
}

void exportClick(TMoneyBudget &form)
{
    if (const QString why = notOpen(form); !why.isEmpty())
        return warn(form, why);
    const QString name = FillInForm::fileName(form.OrganiseId, form.OrganiseLabel.section(QLatin1Char(' '), 1).trimmed());
    const QString path = ImportCommands::chooseFile(&form, true, QDir::home().filePath(name));
    if (!path.isEmpty())
        ImportCommands::exportTo(form, path);
}

void importClick(TMoneyBudget &form)
{
    if (const QString why = notOpen(form); !why.isEmpty())
        return warn(form, why);
    const QString path = ImportCommands::chooseFile(&form, false, QDir::homePath());
    if (!path.isEmpty())
        ImportCommands::importFrom(form, path);
}

} // namespace

namespace ImportCommands {

std::function<QString(QWidget *, bool, const QString &)> chooseFile = defaultChooser;

bool exportTo(TMoneyBudget &form, const QString &path)
{
    if (const QString why = notOpen(form); !why.isEmpty()) {
        warn(form, why);
        return false;
    }
    if (const QString refusal = OutputFiles::refusalBeside(form.GetConnectionString(), path); !refusal.isEmpty()) {
        warn(form, QStringLiteral("填报表没有导出：") + refusal);
        return false;
    }
    // A budget not begun gets last year's items, as the batch's blank form does.
    FillInForm::addLastYearItems(form);
    try {
        FillInForm::write(form, path);
    } catch (const SheetError &error) {
        warn(form, QStringLiteral("填报表没有导出：") + error.message());
        return false;
    }
    form.ShowStatus(&form, QStringLiteral("填报表已导出到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool importFrom(TMoneyBudget &form, const QString &path)
{
    if (const QString why = notOpen(form); !why.isEmpty()) {
        warn(form, why);
        return false;
    }
    // The import replaces cells the operator may have typed into; those are saved first or
    // dropped by reopening, never mixed into the file's changes unseen.
    if (form.Modified) {
        warn(form, QStringLiteral("本窗口有未保存的修改。请先保存（或重新打开放弃修改）再导入。"));
        return false;
    }
    const QString file = QFileInfo(path).fileName();
    ImportPlan plan;
    try {
        const QList<Sheet> sheets = BudgetImport::readFile(path);
        plan = BudgetImport::plan(form, sheets, path);
    } catch (const SheetError &error) {
        warn(form, QStringLiteral("“%1”没有导入：%2").arg(file, error.message()));
        return false;
    } catch (const DataError &error) {
        warn(form, QStringLiteral("“%1”没有导入：%2").arg(file, error.message()));
        return false;
    }
    if (!plan.acceptable()) {
        QStringList lines;
        for (int i = 0; i < plan.refusals.size() && i < ShownRefusals; ++i)
            lines << plan.refusals[i].text();
        if (plan.refusals.size() > ShownRefusals)
            lines << QStringLiteral("……共 %1 处").arg(plan.refusals.size());
        warn(form, QStringLiteral("“%1”没有导入，什么也没有改。请更正以下单元格后再导入：\n\n").arg(file) + lines.join(QLatin1Char('\n')));
        return false;
    }
    if (plan.changes.isEmpty()) {
        MessageBox(&form, QStringLiteral("“%1”与本窗口的预算相同，没有改动。").arg(file), form.windowTitle(), QMessageBox::Ok,
                   QMessageBox::Information);
        return false;
    }
    TImportChanges changes(plan, &form);
    if (RunModal(&changes) != QDialog::Accepted)
        return false;
    QString error;
    if (!BudgetImport::apply(form, plan, &error)) {
        warn(form, QStringLiteral("“%1”没有导入：%2\n窗口中的数可能已部分改变，请重新打开后再导入（不要保存）。").arg(file, error));
        return false;
    }
    // The form's own save: lock, fingerprint, rights, edit year, all or nothing, recorded in
    // the history as an import. A refusal leaves the imported amounts in the window as
    // unsaved work (and their later save is the import's).
    form.setNextSaveKind(BudgetHistoryKind::Import);
    if (!form.saveBudget())
        return false;
    form.ShowStatus(&form, QStringLiteral("已从“%1”导入 %2 处改动并保存").arg(file).arg(plan.changes.size()));
    return true;
}

void install()
{
    extension.install([](TUserForm &userForm) {
        auto *budget = qobject_cast<TMoneyBudget *>(&userForm);
        if (!budget || userButton(*budget, QStringLiteral("BtnFillIn")))
            return;
        TMoneyBudget &form = *budget;
        const auto add = [&](const QString &name, const QString &text, bool out, const QString &tip, void (*click)(TMoneyBudget &)) {
            QToolButton *b = newUserButton(form.PanelButtom, name, text, tip, sheetIcon(out));
            b->setEnabled(false); // until a load says what it may do
            if (form.PanelButtom->layout())
                form.PanelButtom->layout()->addWidget(b);
            QObject::connect(b, &QToolButton::clicked, &form, [&form, click] { click(form); });
            addUserButton(form, b);
            return QPointer<QToolButton>(b);
        };
        const QPointer<QToolButton> fillIn = add(QStringLiteral("BtnFillIn"), QStringLiteral("导出填报表"), true,
                                                 QStringLiteral("把本预算写成供预算单位填写的电子表格"), exportClick);
        const QPointer<QToolButton> import = add(QStringLiteral("BtnImport"), QStringLiteral("导入"), false,
                                                 QStringLiteral("读入填好的填报表，核对每处改动后保存"), importClick);
        QObject::connect(&form, &TMoneyBudget::budgetLoaded, &form, [&form, fillIn, import] {
            const bool single = form.BudgetDataSet->isActive() && !form.SummaryMode && !form.OrganiseId.isEmpty();
            if (fillIn)
                form.SetToolButton(fillIn, tbUserButton, single);
            if (import)
                form.SetToolButton(import, tbUserButton, single && form.canSave());
        });
    });
}

} // namespace ImportCommands

namespace {

// The module library links this folder whole: loading it installs the commands, unloading
// it takes them away again (the slot's destructor), since the code goes with the library.
const bool registered = (ImportCommands::install(), true);

} // namespace
