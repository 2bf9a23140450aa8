#pragma once

#include "TreeItemEdits.h"

#include <memory>

namespace Ui { class TOriginEdit; }

/// The funding sources (table CFB_ORIGIN), with the flag that makes a source a column of
/// every budget.
class TOriginEdit : public TTreeItemEdit
{
    Q_OBJECT
public:
    explicit TOriginEdit(QWidget *owner = nullptr);
    ~TOriginEdit() override;

protected:
    void FormCreate(QObject *sender) override;
    void LoadUsedIds(QStringList &list) override;
    void InitNewItem(DataSet &dataSet) override;

private:
    std::unique_ptr<Ui::TOriginEdit> ui;
};
