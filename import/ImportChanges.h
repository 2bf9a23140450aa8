#pragma once

#include "BudgetImports.h"

#include <QDialog>

class QLabel;
class QTableWidget;

/// The change list shown before an import is saved: every cell that changes (sheet and cell,
/// project, item, kind, old, new, difference) and the grand totals before and after. OK
/// saves through the entry form's save; Cancel leaves the form as it was.
class TImportChanges : public QDialog
{
    Q_OBJECT
public:
    TImportChanges(const ImportPlan &plan, QWidget *parent = nullptr);

    QTableWidget *ChangeTable = nullptr;
    QLabel *TotalsLabel = nullptr;
};
