#pragma once

#include "module/UserForms.h"

#include <QStringList>

#include <memory>

class DataGrid;
class DataGridColumn;
class MemDataSet;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class Query;
class ReportProgress;
class ReportRows;
class TOpenFilterDialog;
struct CellStyle;
namespace Ui { class TBudgetTotal; }

/// The summary table of a year's budget by expenditure item: one row per item with last
/// year's total, this year's amounts per chosen project and per chosen source, this year's
/// total, the change in percent and the notes of special projects. TOrganiseTotal shows
/// the same table by organisation. The form only reads the database.
class TBudgetTotal : public TUserForm
{
    Q_OBJECT
public:
    /// Amount slots of a row, in the order of their fields.
    enum Slot { LastYearSlot = 0, MoneyDataSlot = 1, RateSlot = 2, FirstMoneySlot = 3 };
    static constexpr int ProjectColumns = 64;
    static constexpr int OriginColumns = 32;
    static constexpr int FirstOriginSlot = FirstMoneySlot + ProjectColumns;
    static constexpr int SlotCount = FirstOriginSlot + OriginColumns;

    explicit TBudgetTotal(QWidget *owner = nullptr);
    ~TBudgetTotal() override;

    void OpenClick() override;
    void RefreshClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    /// What an OK in the filter dialog starts: caption, summary, columns, then Refresh.
    void applyFilter();
    /// Why the last refresh did not complete (a refused statement, a stop); empty after a
    /// complete one.
    QString refreshError() const { return m_refreshError; }
    /// The caption of the menu entry that opened the form.
    QString menuCaption();

    /// 0: rows are budget items; 1: rows are organisations.
    int TotalMode = 0;
    TOpenFilterDialog *FilterDialog = nullptr;

    // Components.
    QSplitter *SplitterMemo = nullptr;
    QFrame *PanelMemo = nullptr;
    QFrame *PanelHand = nullptr;
    QLabel *PanelTitle = nullptr;
    QPlainTextEdit *MessageMemo = nullptr;
    QFrame *PanelVoid = nullptr;
    QSplitter *ExplainSplitter = nullptr;
    DataGrid *BudSumGrid = nullptr;
    QPlainTextEdit *DataExplain = nullptr;
    QToolButton *BtnShowTitle = nullptr;
    MemDataSet *ADODataSet = nullptr;
    Query *ADOQuery = nullptr;

protected:
    virtual void FormCreate(QObject *sender);
    void BtnShowTitleClick();
    void BudSumGridColWidthsChanged();
    void BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style);
    void ADODataSetAfterScroll();
    void resizeEvent(QResizeEvent *event) override;

private:
    // The stages of a refresh (BudgetTotalsRefresh.cpp).
    void buildTable(ReportRows &rows, ReportProgress &progress);
    void readSkeleton(ReportRows &rows, ReportProgress &progress);
    void readDetails(ReportRows &rows, ReportProgress &progress);
    void readLastYear(ReportRows &rows, ReportProgress &progress);
    void readThisYear(ReportRows &rows, ReportProgress &progress);
    void totalTree(ReportRows &rows, ReportProgress &progress);
    void readNotes(ReportRows &rows, ReportProgress &progress);
    /// Runs the statement of ADOQuery; throws ReportFailed naming \a stage when refused.
    void run(const QString &stage);
    /// The key columns of the amount statements: the row key, or both keys with detail rows.
    QString keyColumns() const;
    /// The report row's Id of the current result row: the key, or both keys joined by "|".
    QString rowKeyOf(Query &query) const;
    int levelCut() const;
    std::int64_t divisor() const;
    QStringList slotFields() const;
    void setCaptions();
    void insertListColumns();

    QString m_refreshError;
    std::unique_ptr<Ui::TBudgetTotal> ui;
};

/// The same summary table with organisations as rows.
class TOrganiseTotal : public TBudgetTotal
{
    Q_OBJECT
public:
    using TBudgetTotal::TBudgetTotal;

protected:
    void FormCreate(QObject *sender) override;
};
