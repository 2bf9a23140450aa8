#pragma once

#include "SummaryReports.h"

#include "platform/data/Currency.h"

#include <QHash>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
namespace Ui { class TBudgetTotal; }

/// The summary table of a year's budget by expenditure item: one row per item with last
/// year's total, this year's amounts per chosen project and per chosen source, this year's
/// total, the change in percent and the notes of special projects. TOrganiseTotal shows
/// the same table by organisation. The form only reads the database.
class TBudgetTotal : public TSummaryReport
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

    /// What an OK in the filter dialog starts: caption, summary, columns, then Refresh.
    void applyFilter() override;

    /// 0: rows are budget items; 1: rows are organisations.
    int TotalMode = 0;

    // Components.
    QSplitter *SplitterMemo = nullptr;
    QFrame *PanelMemo = nullptr;
    QFrame *PanelHand = nullptr;
    QLabel *PanelTitle = nullptr;
    QPlainTextEdit *MessageMemo = nullptr;
    QFrame *PanelVoid = nullptr;
    QSplitter *ExplainSplitter = nullptr;
    QPlainTextEdit *DataExplain = nullptr;
    QToolButton *BtnShowTitle = nullptr;

protected:
    virtual void FormCreate(QObject *sender);
    void BtnShowTitleClick();
    void BudSumGridColWidthsChanged();
    void BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style) override;
    void ADODataSetAfterScroll();
    void resizeEvent(QResizeEvent *event) override;

    int slotCount() const override { return SlotCount; }
    void buildTable(ReportRows &rows, ReportProgress &progress) override;
    void writeRows(const ReportRows &rows) override;
    void refreshed() override;
    QString printTitle() override;
    QString printSubtitle() override;

private:
    /// One row of an amount statement: the row's key (and, with detail rows, the other key)
    /// and its sums in the money unit: the total, then (this year) those of the project
    /// columns and of the source columns, empty where no line is the column's.
    struct KeySum
    {
        QString key, cross;
        Currency amount;
        std::vector<std::optional<Currency>> columns;
    };

    // The stages of a refresh (BudgetTotalsRefresh.cpp).
    std::vector<KeySum> readLastYear(ReportProgress &progress);
    std::vector<KeySum> readThisYear(ReportProgress &progress);
    /// The names of the detail rows' other key (organisations or items), by code.
    QHash<QString, QString> readDetailNames();
    void addDetailRows(ReportRows &rows, const QHash<QString, QString> &names, const std::vector<KeySum> &last,
                       const std::vector<KeySum> &money);
    void addLastYear(ReportRows &rows, const std::vector<KeySum> &sums);
    void addThisYear(ReportRows &rows, const std::vector<KeySum> &sums, ReportProgress &progress);
    void totalTree(ReportRows &rows, ReportProgress &progress);
    void readNotes(ReportRows &rows, ReportProgress &progress);
    /// The key columns of the amount statements: the row key, or both keys with detail rows.
    QString keyColumns() const;
    /// The report row's Id of a sum: the key, or both keys joined by "|".
    QString rowKeyOf(const KeySum &sum) const;
    /// How many code segments the rows keep (类 1, 款 2, 项 3); 0 without a level cut.
    int levelCut() const;
    QStringList slotFields() const;
    void setCaptions();
    void insertListColumns();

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
