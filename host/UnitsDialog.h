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

private:
    void reload();
    void addUnit();
    void renameUnit();

    Host &m_host;
    QTableWidget *m_table;
};
