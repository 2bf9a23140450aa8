#include "BusgetSets.h"
#include "ui_BusgetSets.h"

#include "platform/data/Connection.h"
#include "platform/data/DataErrorText.h"
#include "platform/data/MemDataSet.h"
#include "platform/widgets/Dialogs.h"

#include <QRegularExpression>

namespace {

const QString kUseLastItem = QStringLiteral("Tarnwick.UseLastItem");
const QString kAskAsBudget = QStringLiteral("Tarnwick.AskAsBudget");
const QString kDataLessAsk = QStringLiteral("Tarnwick.DataLessAsk");
const QString kEditYear = QStringLiteral("Tarnwick.EditYear");
const QString kDisProjectNote = QStringLiteral("Tarnwick.DisProjectNote");

// The host keeps a setting's text in a column of 4000 characters.
constexpr int MaxSettingLength = 4000;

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
    // Holds nothing: the host attaches its connection to it, so that OK can write the five
    // settings in one transaction of that connection.
    m_connectionAnchor = new MemDataSet(this);
    connect(ui->BtnOk, &QPushButton::clicked, this, [this] {
        if (!valuesAreValid() || !BtnOkClick())
            return;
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

bool TBudgetSet::BtnOkClick()
{
    const auto flag = [](bool checked) { return checked ? QStringLiteral("1") : QString(QLatin1String("")); };
    const auto writeAll = [&] {
        WriteSetting(kUseLastItem, flag(ui->UseLastItem->isChecked()), true);
        WriteSetting(kAskAsBudget, flag(ui->AskAsBudget->isChecked()), true);
        WriteSetting(kDataLessAsk, flag(ui->DataLessAsk->isChecked()), true);
        const QString year = ui->EditYear->text().trimmed();
        WriteSetting(kEditYear, isNonZeroInteger(year) ? year : QString(QLatin1String("")), true);
        WriteSetting(kDisProjectNote, ui->DisProjectNote->text(), true);
    };
    // All five or none: the host stores them on the connection it lent this dialog.
    Connection *connection = m_connectionAnchor->connection();
    const bool ownTransaction = connection && !connection->inTransaction();
    try {
        if (ownTransaction)
            connection->beginTransaction();
        writeAll();
        if (ownTransaction)
            connection->commit();
        return true;
    } catch (const DataError &error) {
        if (ownTransaction) {
            try {
                connection->rollback();
            } catch (...) {
            }
        }
        MessageBox(this, QStringLiteral("设置没有保存，所有设置保持原样：%1。").arg(refusalCause(error)), windowTitle(),
                   QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
}

bool TBudgetSet::valuesAreValid()
{
    // Every value is checked before anything is written.
    if (ui->DisProjectNote->text().size() > MaxSettingLength) {
        MessageBox(this,
                   QStringLiteral("“禁止在说明中列出的项目编码列表”有 %1 个字符，最多 %2 个字符。设置没有保存。")
                       .arg(ui->DisProjectNote->text().size())
                       .arg(MaxSettingLength),
                   windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        ui->DisProjectNote->setFocus();
        return false;
    }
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
