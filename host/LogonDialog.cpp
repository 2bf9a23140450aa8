/*
 * Builds the log-on form and lets it close as accepted in two ways. OK runs tryLogOn(), which
 * hands the input to the caller's check and accepts only a result marked ok; the optional demo
 * button accepts without any check. The caller therefore looks at demoChosen() before it uses
 * logOnResult().
 */
#include "LogonDialog.h"

#include "OperatorStore.h"

#include "platform/widgets/Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LogonDialog::LogonDialog(Check check, QWidget *parent)
    : QDialog(parent)
    , m_check(std::move(check))
    , m_code(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_result(std::make_unique<LogOnResult>())
{
    setObjectName(QStringLiteral("LogonDialog"));
    setWindowTitle(QStringLiteral("登录 - Tarnwick 预算编制"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_code->setObjectName(QStringLiteral("Code"));
    // Matches the width of SYS_OPERATOR.Code, VARCHAR(16).
    m_code->setMaxLength(16);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("操作员编号："), m_code);
    form->addRow(QStringLiteral("密码："), m_password);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LogonDialog::tryLogOn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(340, 130);
}

// Defined here because the header only declares LogOnResult, and unique_ptr needs the complete
// type to delete it.
LogonDialog::~LogonDialog() = default;

const LogOnResult &LogonDialog::logOnResult() const
{
    return *m_result;
}

void LogonDialog::tryLogOn()
{
    if (m_code->text().trimmed().isEmpty()) {
        MessageBox(this, QStringLiteral("请输入操作员编号。"), windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        m_code->setFocus();
        return;
    }
    *m_result = m_check(m_code->text().trimmed(), m_password->text());
    // The code is trimmed for the check, the password is passed as typed; it is cleared after
    // success as well as after a refusal.
    m_password->clear();
    if (!m_result->ok) {
        MessageBox(this, m_result->message, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        m_password->setFocus();
        return;
    }
    accept();
}

void LogonDialog::offerDemoOperator(const QString &name, const QString &hint)
{
    if (m_demoButton)
        return;
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    auto *note = new QLabel(hint, this);
    note->setObjectName(QStringLiteral("DemoHint"));
    note->setWordWrap(true);
    // Index 1 lies between the form (0) and the button row.
    layout->insertWidget(1, note);
    auto *buttons = findChild<QDialogButtonBox *>();
    // A button with ActionRole emits neither accepted nor rejected, so it needs its own handler.
    m_demoButton = buttons->addButton(QStringLiteral("以%1登录").arg(name), QDialogButtonBox::ActionRole);
    m_demoButton->setObjectName(QStringLiteral("DemoOperator"));
    connect(m_demoButton, &QPushButton::clicked, this, [this] {
        m_demoChosen = true;
        accept();
    });
    resize(width(), sizeHint().height());
}
