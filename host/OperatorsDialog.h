#pragma once

#include <QDialog>

class Host;
class QCheckBox;
class QListWidget;
class QTableWidget;

/// The administrator's dialog of operators and their rights per accounting unit. Every
/// change is stored at once.
class OperatorsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OperatorsDialog(Host &host, QWidget *parent = nullptr);

    QListWidget *operatorList() const { return m_operators; }
    /// Rows: units; columns: the rights Edit, Delete, Admin, Origin (check boxes).
    QTableWidget *rightsTable() const { return m_rights; }
    /// The selected operator's code.
    QString currentCode() const;
    bool selectOperator(const QString &code);

private:
    void reload(const QString &select);
    void showRights();
    void rightToggled(int row, int column);
    void addOperator();
    void resetPassword();
    void removeOperator();
    void adminToggled(bool admin);
    /// Whether the signed-in operator is still an administrator; when not, says so and
    /// closes the dialog (rights are read when they are used).
    bool stillAdmin();

    Host &m_host;
    QListWidget *m_operators;
    QTableWidget *m_rights;
    QCheckBox *m_admin;
    bool m_filling = false;
};
