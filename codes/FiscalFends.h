#pragma once

#include "FlatCodeForms.h"

#include <memory>

namespace Ui { class TFiscalFend; }

/// The fiscal support modes of the current unit (table CFB_FEND).
class TFiscalFend : public TFlatCodeForm
{
    Q_OBJECT
public:
    explicit TFiscalFend(QWidget *owner = nullptr);
    ~TFiscalFend() override;

    DataGrid *FendGrid = nullptr;

protected:
    void FormCreate(QObject *sender);

private:
    std::unique_ptr<Ui::TFiscalFend> ui;
};
