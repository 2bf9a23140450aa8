#include "BusgetSets.h"
#include "ui_BusgetSets.h"

#include "platform/widgets/Dialogs.h"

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

} // namespace

TBudgetSet::TBudgetSet(QWidget *owner)
    : TUserForm(owner)
    , ui(std::make_unique<Ui::TBudgetSet>())
{
    ui->setupUi(this);
    setFormStyle(FormStyle::Dialog);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->BtnOk, &QPushButton::clicked, this, [this] {
        BtnOkClick();
        accept();
    });
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    OnCreate = [this](QObject *sender) { FormCreate(sender); };
}

TBudgetSet::~TBudgetSet() = default;

void TBudgetSet::FormCreate(QObject *)
{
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
    const QString year = ui->EditYear->text();
    WriteSetting(kEditYear, isNonZeroInteger(year) ? year : QString(QLatin1String("")), true);
    WriteSetting(kDisProjectNote, ui->DisProjectNote->text(), true);
}

QWidget *BudgetSetForm(QWidget *owner)
{
    std::unique_ptr<TBudgetSet> form(CreateUserForm<TBudgetSet>(owner));
    RunModal(form.get());
    return nullptr;
}
