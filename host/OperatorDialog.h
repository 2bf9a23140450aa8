#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

/// Asks for an operator's data: a new operator, a new password, or, on the first start of
/// a new database, the administrator and the first accounting unit.
class OperatorDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { NewOperator, NewPassword, FirstStart };
    OperatorDialog(Mode mode, QWidget *parent = nullptr);

    QString code() const;
    QString name() const;
    QString password() const;
    bool admin() const;
    int unitInc() const;
    QString unitName() const;

    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QLineEdit *unitNameEdit() const { return m_unitName; }
    /// What OK does: accepts when the entries are complete and onAccept stores them; else
    /// says what is wrong and stays open with what was typed.
    void tryAccept();
    /// Stores the entries (an operator, a password); throws HostError or DataError to refuse.
    std::function<void()> onAccept;

private:
    Mode m_mode;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_admin = nullptr;
    QSpinBox *m_unitInc = nullptr;
    QLineEdit *m_unitName = nullptr;
};
