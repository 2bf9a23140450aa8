#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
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

private:
    Check m_check;
    QLineEdit *m_code;
    QLineEdit *m_password;
    std::unique_ptr<LogOnResult> m_result;
};
