#pragma once

#include "BudgetRollOver.h"

#include "codes/TreeItemForms.h"
#include "module/ModuleExport.h"

#include <memory>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
namespace Ui { class TRollOver; }

/// The dialog 预算 > 从上年结转: the scope in the organisation tree (the whole unit, a group
/// or one organisation), the source and target year, which figures, the uplift and its
/// overrides per top-level item class, and whether to replace budgets that exist. It runs
/// the roll-over with progress and a Stop button and ends with the summary.
class TRollOver : public TTreeItemForm
{
    Q_OBJECT
public:
    explicit TRollOver(QWidget *owner = nullptr);
    ~TRollOver() override;

    /// Whether the last run copied anything.
    bool rolledOver() const { return m_rolledOver; }
    /// The scope of the last run ("." for the whole unit) and its target year.
    QString rolledScope() const { return m_rolledScope; }
    int rolledYear() const { return m_rolledYear; }
    /// The last run's summary.
    const RollOverSummary &summary() const { return m_summary; }

    /// Selects \a id in the tree ("." the whole unit); false when there is no such node.
    bool selectScope(const QString &id);
    /// The request the controls describe; nullopt (with the reason shown) when a figure
    /// cannot be read.
    std::optional<RollOverRequest> request();

    // Components.
    QFrame *PanelOptions = nullptr;
    QSpinBox *FromYear = nullptr;
    QSpinBox *ToYear = nullptr;
    QRadioButton *AskFromMoney = nullptr;
    QRadioButton *AskFromAsk = nullptr;
    QCheckBox *ApprovedToo = nullptr;
    QLineEdit *Uplift = nullptr;
    QTableWidget *ClassUplift = nullptr;
    QCheckBox *Replace = nullptr;
    QProgressBar *Progress = nullptr;
    QPlainTextEdit *Summary = nullptr;
    QPushButton *BtnRun = nullptr;
    QPushButton *BtnStop = nullptr;
    QPushButton *BtnClose = nullptr;

protected:
    void FormCreate(QObject *sender) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void BtnRunClick();
    void BtnStopClick();
    void setRunning(bool running);

    std::unique_ptr<Ui::TRollOver> ui;
    bool m_running = false;
    bool m_stop = false;
    bool m_rolledOver = false;
    QString m_rolledScope;
    int m_rolledYear = 0;
    RollOverSummary m_summary;
};

/// The factory of the menu entry: runs the dialog modally.
TARNWICK_EXPORT QWidget *RollOverForm(QWidget *owner);
