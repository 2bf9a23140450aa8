#pragma once

#include "TreeItemForms.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QPushButton;
namespace Ui { class TOrganiseOpen; }

/// The modal dialog in which the budget entry form's user picks a budget year and the
/// whole unit, a group organisation or a single organisation; for the first two how the
/// columns are spread out, for the last whether requested and/or approved amounts show.
/// It writes nothing: the owner reads the choices after an OK.
class TOrganiseOpen : public TTreeItemForm
{
    Q_OBJECT
public:
    /// What the selected node stands for.
    enum class Choice { None, WholeUnit, Group, Organisation };

    explicit TOrganiseOpen(QWidget *owner = nullptr);
    ~TOrganiseOpen() override;

    /// The chosen year (the first four characters of BudgetYear's text), 0 for none.
    int year() const;
    /// The selected node: the root for the whole unit, else an organisation.
    TreeNode *selectedNode() const;
    Choice choice() const;
    /// The selected organisation's Id ("." for the whole unit, empty without a selection).
    QString organiseId() const;
    /// The selected organisation's name (the unit's name for the root).
    QString organiseName() const;
    /// ExpendTo's item index: 0 items, 1 organisations, 2 sub-organisations.
    int expendTo() const;
    void setExpendTo(int index);
    /// Whether requested amounts ("申请数") are to be shown.
    bool askData() const;
    /// Whether approved amounts ("核定数") are to be shown.
    bool budgetData() const;

    // Components.
    QFrame *PanelButton = nullptr;
    QComboBox *BudgetYear = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QGroupBox *ExpendTo = nullptr;
    QGroupBox *DataOption = nullptr;
    QCheckBox *AskData = nullptr;
    QCheckBox *BudgetData = nullptr;

protected:
    void FormCreate(QObject *sender) override;
    void ItemTreeChange(TreeNode *node) override;
    /// Keeps at least one of the two amount kinds checked.
    void AskDataClick(QObject *sender);

private:
    void BitBtn1Click();

    QButtonGroup *m_expendTo = nullptr;
    std::unique_ptr<Ui::TOrganiseOpen> ui;
};
