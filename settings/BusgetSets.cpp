#include "BusgetSets.h"
#include "ui_BusgetSets.h"

#include "platform/widgets/Dialogs.h"

#include <QRegularExpression>

namespace {

const QString kUseLastItem = QStringLiteral("Tarnwick.UseLastItem");
const QString kAskAsBudget = QStringLiteral("Tarnwick.AskAsBudget");
const QString kDataLessAsk = QStringLiteral("Tarnwick.DataLessAsk");
const QString kEditYear = QStringLiteral("Tarnwick.EditYear");
const QString kDisProjectNote = QStringLiteral("Tarnwick.DisProjectNote");

// A stored option is set when its text reads as a non-zero integer.
bool isNonZeroInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value != 0;
}

// A budget year has four digits; an empty text (every year locked) is a deliberate choice.
bool isYearOrEmpty(const QString &text)
{
    static const QRegularExpression year(QStringLiteral("^[1-9][0-9]{3}$"));
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || year.match(trimmed).hasMatch();
}

} // namespace

TBudgetSet::TBudgetSet(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TBudgetSet>())
{
    ui->setupUi(this);
    setFormStyle(FormStyle::Dialog);
    setHelpKeyword(QStringLiteral("BudgetSet.htm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->BtnOk, &QPushButton::clicked, this, [this] {
        if (!valuesAreValid())
            return;
        BtnOkClick();
        accept();
    });
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TBudgetSet::~TBudgetSet() = default;

void TBudgetSet::FormCreate(QObject *)
{
    // The caption of the menu entry that opened the dialog, then the program's title.
    QString caption = GetMenuEntry(this).caption;
    if (caption.isEmpty())
        caption = QStringLiteral("预算编制设置");
    const QString title = GetTitleText(0);
    setWindowTitle(title.isEmpty() ? caption : caption + QStringLiteral("  -  ") + title);
    ui->UseLastItem->setChecked(isNonZeroInteger(ReadSetting(kUseLastItem, true)));
    ui->AskAsBudget->setChecked(isNonZeroInteger(ReadSetting(kAskAsBudget, true)));
    ui->DataLessAsk->setChecked(isNonZeroInteger(ReadSetting(kDataLessAsk, true)));
    ui->EditYear->setText(ReadSetting(kEditYear, true));
    ui->DisProjectNote->setText(ReadSetting(kDisProjectNote, true));
}

void TBudgetSet::BtnOkClick()
{
    const auto flag = [](bool checked) { return checked ? QStringLiteral("1") : QString(QLatin1String("")); };
    WriteSetting(kUseLastItem, flag(ui->UseLastItem->isChecked()), true);
    WriteSetting(kAskAsBudget, flag(ui->AskAsBudget->isChecked()), true);
    WriteSetting(kDataLessAsk, flag(ui->DataLessAsk->isChecked()), true);
    const QString year = ui->EditYear->text().trimmed();
    WriteSetting(kEditYear, isNonZeroInteger(year) ? year : QString(QLatin1String("")), true);
    WriteSetting(kDisProjectNote, ui->DisProjectNote->text(), true);
}

bool TBudgetSet::valuesAreValid()
{
    if (isYearOrEmpty(ui->EditYear->text()))
        return true;
    MessageBox(this,
               QStringLiteral("“当前编辑预算数据年度”应为四位数的年度（例如 2025），“%1”不是年度。\n"
                              "不填则所有年度的预算都不能修改。")
                   .arg(ui->EditYear->text().trimmed()),
               windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
    ui->EditYear->setFocus();
    ui->EditYear->selectAll();
    return false;
}

QWidget *BudgetSetForm(QWidget *owner)
{
    std::unique_ptr<TBudgetSet> form(CreateUserForm<TBudgetSet>(owner));
    RunModal(form.get());
    return nullptr;
}
