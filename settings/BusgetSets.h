#pragma once

#include "module/ModuleExport.h"
#include "module/UserForms.h"

#include <memory>

class DataSet;
namespace Ui { class TBudgetSet; }

/// The modal dialog of the module's five options. It keeps nothing itself: the controls
/// are filled from the host's settings on creation and written back on OK.
class TBudgetSet : public TUserForm
{
    Q_OBJECT
public:
    explicit TBudgetSet(QWidget *owner = nullptr);
    ~TBudgetSet() override;

    /// Fills the controls from the stored settings.
    void FormCreate(QObject *sender);
    /// Stores the controls' values, all five in one transaction; the dialog then closes with
    /// the OK result. A refusal is told, nothing is stored and false keeps the dialog open.
    bool BtnOkClick();
    /// Checks what OK would store; a refused value is named in a message and gets the focus,
    /// and the dialog stays open with what was typed.
    bool valuesAreValid();

private:
    std::unique_ptr<Ui::TBudgetSet> ui;
    DataSet *m_connectionAnchor = nullptr;
};

/// Shows the settings dialog modally, destroys it when it closes and returns null.
TARNWICK_EXPORT QWidget *BudgetSetForm(QWidget *owner);
