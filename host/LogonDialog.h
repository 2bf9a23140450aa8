#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
struct LogOnResult;

/// Asks for operator code and password. OK checks them through \a check; a refusal is
/// shown and the dialog stays open with the password cleared.
class LogonDialog : public QDialog
{
    Q_OBJECT
public:
    using Check = std::function<LogOnResult(const QString &code, const QString &password)>;
    LogonDialog(Check check, QWidget *parent = nullptr);
    ~LogonDialog() override;

    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *passwordEdit() const { return m_password; }
    /// The result of the successful check (valid after Accepted).
    const LogOnResult &logOnResult() const;
    /// What OK does: checks, and accepts or shows why not.
    void tryLogOn();
    /// On a demo database: a button that signs the demo operator \a name in without a
    /// password, and a line saying what the other operators need.
    void offerDemoOperator(const QString &name, const QString &hint);
    /// Whether the demo operator's button closed the dialog.
    bool demoChosen() const { return m_demoChosen; }
    QPushButton *demoButton() const { return m_demoButton; }

private:
    bool m_demoChosen = false;
    QPushButton *m_demoButton = nullptr;
    Check m_check;
    QLineEdit *m_code;
    QLineEdit *m_password;
    std::unique_ptr<LogOnResult> m_result;
};
