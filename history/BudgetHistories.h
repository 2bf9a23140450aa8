#pragma once

#include "entry/BudgetHistory.h"
#include "entry/MoneyBudgets.h"

#include "module/ModuleExport.h"
#include "module/UserForms.h"

#include <QHash>
#include <QPointer>
#include <memory>

class DataGrid;
class MemDataSet;
class QComboBox;
class QLabel;
class QPushButton;
class Query;
class TOrganiseOpen;
namespace Ui { class TBudgetHistory; }

/// 修改记录: the versions of one organisation's budget of a year, newest first, and the
/// differences between any two of them (or one and what is stored now), cell by cell with
/// the totals. 恢复 loads a version into the budget entry form as unsaved edits; 清理 removes
/// old versions (system administrators only). It reads only; every write goes through the
/// entry form's save or recordBudgetHistory.
class TBudgetHistory : public TUserForm
{
    Q_OBJECT
public:
    explicit TBudgetHistory(QWidget *owner = nullptr);
    ~TBudgetHistory() override;

    void OpenClick() override;    ///< picks an organisation and a year
    void RefreshClick() override; ///< reads the versions again
    void PrinterClick() override; ///< prints the differences (the versions when there are none)
    void PreviewClick() override;

    /// Shows the history of \a organiseId's budget of \a year; false, with the reason shown,
    /// when the operator may not read it or it cannot be read.
    bool showBudget(const QString &organiseId, int year);
    /// Compares the states \a older and \a newer: a version's number for what it stored,
    /// CurrentBudget for what is stored now (the choices of OldVersion and NewVersion).
    void compare(int older, int newer);
    /// 恢复: loads the state chosen in NewVersion into the entry form (the one that opened
    /// this window, else a new one). False when nothing was loaded.
    bool RestoreClick();
    /// 清理旧记录: asks for a number of years and removes the versions saved before then.
    void RemoveClick();
    /// The entry form that restores go to; set when the entry form opened this window.
    void setEntryForm(TMoneyBudget *form) { m_entryForm = form; }
    TMoneyBudget *entryForm() const { return m_entryForm; }

    QString organiseId() const { return m_organiseId; }
    int year() const { return m_year; }
    const QList<BudgetVersion> &versions() const { return m_versions; }
    const QList<BudgetDifference> &differences() const { return m_differences; }

    // Components.
    QLabel *PanelTitle = nullptr;
    DataGrid *VersionGrid = nullptr;
    DataGrid *DiffGrid = nullptr;
    QComboBox *OldVersion = nullptr;
    QComboBox *NewVersion = nullptr;
    QPushButton *BtnRestore = nullptr;
    QPushButton *BtnRemove = nullptr;
    MemDataSet *VersionDataSet = nullptr;
    MemDataSet *DiffDataSet = nullptr;
    Query *ADOQuery = nullptr;
    TOrganiseOpen *OrganisePicker = nullptr;

protected:
    void FormCreate(QObject *sender);

private:
    /// Whether the operator holds a right to read budgets in this unit; says why not.
    bool mayRead();
    void fillVersions();
    void fillChoices();
    void VersionDataSetAfterScroll();
    void choicesChanged();
    /// Names of the unit's projects, items and sources, for the differences.
    void readNames();
    QString label(const QHash<QString, QString> &names, const QString &id) const;
    void print(bool preview);

    std::unique_ptr<Ui::TBudgetHistory> ui;
    QString m_organiseId;
    QString m_organiseName;
    int m_year = 0;
    QList<BudgetVersion> m_versions;
    QList<BudgetDifference> m_differences;
    QHash<QString, QString> m_projects, m_items, m_origins;
    QPointer<TMoneyBudget> m_entryForm;
    bool m_filling = false;
};

/// The factory the 预算 menu's entry names.
TARNWICK_EXPORT QWidget *BudgetHistoryForm(QWidget *owner);
