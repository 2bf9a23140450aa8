/*
 * Builds one entry form for three modes and keeps it open until its entries are accepted. The
 * constructor creates only the fields a mode needs and leaves the other pointers null, and most
 * getters and tryAccept() test those pointers to tell which fields exist. OK leads to tryAccept(),
 * which checks the entries, lets the caller's onAccept store them and closes the dialog only when
 * neither step reports a problem.
 */
#include "OperatorDialog.h"

#include "HostError.h"
#include "OperatorStore.h"

#include "platform/data/DataError.h"
#include "platform/data/DataErrorText.h"

#include "platform/widgets/Dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

OperatorDialog::OperatorDialog(Mode mode, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("OperatorDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit = [this](const char *name, bool secret) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QString::fromLatin1(name));
        if (secret)
            line->setEchoMode(QLineEdit::Password);
        return line;
    };
    if (mode == Mode::FirstStart) {
        setWindowTitle(QStringLiteral("新数据库 - 设置系统管理员"));
        auto *hint = new QLabel(QStringLiteral("这是一个新数据库。请设置系统管理员的密码，并建立第一个核算单位。"), this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    } else {
        setWindowTitle(mode == Mode::NewOperator ? QStringLiteral("新增操作员") : QStringLiteral("重设密码"));
    }
    if (mode != Mode::NewPassword) {
        m_code = edit("Code", false);
        m_code->setMaxLength(16);
        if (mode == Mode::FirstStart)
            m_code->setText(QStringLiteral("admin"));
        m_name = edit("Name", false);
        m_name->setMaxLength(64);
        form->addRow(QStringLiteral("操作员编号："), m_code);
        form->addRow(QStringLiteral("姓名："), m_name);
    }
    m_password = edit("Password", true);
    m_confirm = edit("Confirm", true);
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("确认密码："), m_confirm);
    if (mode == Mode::NewOperator) {
        m_admin = new QCheckBox(QStringLiteral("系统管理员（管理操作员、权限和核算单位）"), this);
        m_admin->setObjectName(QStringLiteral("Admin"));
        form->addRow(QString(), m_admin);
    }
    if (mode == Mode::FirstStart) {
        m_unitInc = new QSpinBox(this);
        m_unitInc->setObjectName(QStringLiteral("UnitInc"));
        // The range starts at 1, so the 0 that unitInc() returns in the other modes can't be
        // mistaken for a unit.
        m_unitInc->setRange(1, 999999);
        m_unitInc->setValue(1);
        m_unitName = edit("UnitName", false);
        m_unitName->setMaxLength(64);
        form->addRow(QStringLiteral("核算单位编号："), m_unitInc);
        form->addRow(QStringLiteral("核算单位名称："), m_unitName);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &OperatorDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The height is read last because the number of rows depends on the mode.
    resize(380, sizeHint().height());
}

QString OperatorDialog::code() const { return m_code ? m_code->text().trimmed() : QString(); }
QString OperatorDialog::name() const { return m_name ? m_name->text().trimmed() : QString(); }
// Unlike the other texts, the password is not trimmed: " ab " stays four characters here, while as
// a code it becomes "ab".
QString OperatorDialog::password() const { return m_password->text(); }
// The first start has no check box because its operator is the administrator; a new password has
// none either and gives false.
bool OperatorDialog::admin() const { return m_mode == Mode::FirstStart || (m_admin && m_admin->isChecked()); }
int OperatorDialog::unitInc() const { return m_unitInc ? m_unitInc->value() : 0; }
QString OperatorDialog::unitName() const { return m_unitName ? m_unitName->text().trimmed() : QString(); }

void OperatorDialog::tryAccept()
{
    QString problem;
    // Without a code field code() is empty too, so the pointer test keeps a password reset from
    // being refused here. The first problem found is the one shown; an empty operator name is not
    // refused by these checks.
    if (m_code && code().isEmpty())
        problem = QStringLiteral("请输入操作员编号。");
    else if (m_password->text() != m_confirm->text())
        problem = QStringLiteral("两次输入的密码不一致。");
    else if (m_unitName && unitName().isEmpty())
        problem = QStringLiteral("请输入核算单位名称。");
    else {
        try {
            OperatorStore::checkPassword(m_password->text());
        } catch (const HostError &error) {
            problem = error.message();
        }
    }
    // Storing comes before accept(), so a refusal thrown by onAccept keeps the dialog open with
    // the typed text. Without onAccept the checked entries are simply accepted, and the caller can
    // read them through the getters.
    if (problem.isEmpty() && onAccept) {
        try {
            onAccept();
        } catch (const HostError &error) {
            problem = error.message();
        } catch (const DataError &error) {
            problem = refusalText(error);
        }
    }
    if (!problem.isEmpty()) {
        MessageBox(this, problem, windowTitle(), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    accept();
}
