#pragma once

#include "ItemSelectDialogs.h"

/// Ticks budget expenditure items (CFB_BUDITEM), at most 64: one column pair each on the
/// budget entry form.
class TSelectBudgetItem : public TItemSelectDialog
{
    Q_OBJECT
public:
    explicit TSelectBudgetItem(QWidget *owner = nullptr);

protected:
    void FormCreate(QObject *sender) override;
};
