#pragma once

#include "UnitStore.h"

#include <QDialog>

class QListWidget;

/// Lets the operator pick the accounting unit to work in.
class UnitChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    UnitChoiceDialog(const QList<AccountingUnit> &units, int current, QWidget *parent = nullptr);
    /// The chosen unit's number; 0 when none.
    int selectedInc() const;
    bool selectInc(int inc);
    /// The units offered, by number, in list order.
    QList<int> offeredIncs() const;

private:
    QListWidget *m_list;
};
