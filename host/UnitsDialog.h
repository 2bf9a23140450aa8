#pragma once

#include <QDialog>

class Host;
class QTableWidget;

/// The administrator's dialog of accounting units: add a unit, rename one.
class UnitsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UnitsDialog(Host &host, QWidget *parent = nullptr);
    QTableWidget *unitTable() const { return m_table; }
    /// The unit chosen with "进入", 0 when none; the caller switches to it (checked).
    int enteredInc() const { return m_entered; }
    /// Chooses the selected unit to work in and closes the dialog.
    void enterUnit();

private:
    /// Fills the list and selects unit \a selectInc, or the current unit when 0.
    void reload(int selectInc = 0);
    /// The selected row, or -1 after saying that none is.
    int selectedRow();
    void addUnit();
    void renameUnit();

    Host &m_host;
    QTableWidget *m_table;
    int m_entered = 0;
};
