#pragma once

#include "ItemSelectDialogs.h"

/// Ticks funding sources (CFB_ORIGIN), at most 32: one column each on the budget entry form.
class TSelectOrigin : public TItemSelectDialog
{
    Q_OBJECT
public:
    explicit TSelectOrigin(QWidget *owner = nullptr);

protected:
    void FormCreate(QObject *sender) override;
};
