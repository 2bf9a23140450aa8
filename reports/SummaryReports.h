#pragma once

#include "module/UserForms.h"
#include "platform/data/CodeSums.h"

#include <QHash>
#include <QStringList>

#include <span>

class DataGrid;
class DataGridColumn;
class MemDataSet;
class Query;
class ReportProgress;
class ReportRows;
class TOpenFilterDialog;
struct CellStyle;

/// A fixed column of a report's grid.
struct ReportColumn
{
    const char *field;
    const char *title;
    int width;
    int tag;
    bool bold = false;
    bool wrap = false; ///< notes: the row grows to show them whole
};

/// The entries of a selection list that get a column of sums in an amount statement.
struct SumColumns
{
    QString column;       ///< the code column: Pro_Id or Ori_Id
    QStringList captions; ///< "code|name", in list order
    int limit;            ///< columns at most
};

/// What the summary tables share: the owned filter dialog, the grid over an in-memory data
/// set built anew by every refresh, the caption of the chosen year, and the refresh that
/// stops at a refused statement. A report builds its rows (buildTable) and writes them
/// (writeRows); the form only reads the database.
class TSummaryReport : public TUserForm
{
    Q_OBJECT
public:
    /// A form captioned \a title, with \a helpKeyword, of the reports' starting size.
    TSummaryReport(QWidget *owner, const QString &title, const QString &helpKeyword);
    ~TSummaryReport() override;

    void OpenClick() override;
    void RefreshClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    /// What an OK in the filter dialog starts: caption, columns, then Refresh.
    virtual void applyFilter() = 0;
    /// Why the last refresh did not complete (a refused statement, a stop); empty after a
    /// complete one.
    QString refreshError() const { return m_refreshError; }
    /// The caption of the menu entry that opened the form.
    QString menuCaption();

    TOpenFilterDialog *FilterDialog = nullptr;
    DataGrid *BudSumGrid = nullptr;
    MemDataSet *ADODataSet = nullptr;
    Query *ADOQuery = nullptr;

protected:
    /// The widget that fills the form, to hold the form resource's layout.
    QWidget *body() const { return m_body; }
    /// Adds the fixed columns to \a grid (read-only, the first three frozen, IsClass as a
    /// check box) and binds it to ADODataSet, drawn by BudSumGridDrawColumnCell.
    void setUpGrid(DataGrid *grid, std::span<const ReportColumn> columns);
    /// Inserts a read-only amount column before column \a before, in the read-only colours.
    DataGridColumn *insertAmountColumn(int before, const QString &field, const QString &title, int width, const QFont &font,
                                       int tag);
    /// Creates FilterDialog, captioned with the menu entry and the unit's title.
    void createFilterDialog();
    /// The menu caption with the chosen year and, for 万元, the unit:
    /// "财政拨款预算按科目汇总表 (2008年度)[万元]".
    QString yearCaption();
    /// 1 for yuan, 10000 for ten thousands.
    std::int64_t divisor() const;
    /// \a expression (a code column) as an ORDER BY term in code-point order, whatever the
    /// database's collation.
    QString codeOrder(const QString &expression) const;
    /// Starts ADOQuery's statement of the amounts of CFB_ORIEXT by \a key (its columns): the
    /// total, then one sum per entry of \a columns, of the lines whose code the entry's
    /// subtree holds and no earlier entry's (empty where none is). In 万元 every sum of a
    /// group by \a key and the entries' code columns is cut to whole yuan before it is
    /// added, as the table converts each such group; the result needs only the division by
    /// 10000. The caller appends the WHERE lines, then endAmountSums, and reads each row's
    /// sums with the result. Only the rows the table shows come back.
    BucketSums beginAmountSums(const QString &key, const QList<SumColumns> &columns);
    void endAmountSums(const QString &key, const BucketSums &sums);
    /// Runs the statement of ADOQuery; throws ReportFailed naming \a stage when refused.
    void run(const QString &stage);
    /// Appends the lines, after those of the unit and \a year, that keep the budget lines of
    /// special projects with a positive amount, under the dialog's filter and without the
    /// excluded codes of the setting; \a prefix qualifies the budget line's columns.
    void appendSpecialNotesFilter(const QString &prefix, int year);
    /// Appends the grand total and one row per row of \a table (CFB_BUDITEM or CFB_ORGANISE;
    /// with FreeEmpty only class rows and rows that \a usedColumn names in the two years),
    /// as the first tenth of the progress. \a stage names the statement for a refusal.
    void readTree(ReportRows &rows, ReportProgress &progress, const QString &table, const QString &usedColumn,
                  const QString &stage);

    virtual int slotCount() const = 0;
    virtual void buildTable(ReportRows &rows, ReportProgress &progress) = 0;
    /// Writes the finished rows to ADODataSet (open and empty).
    virtual void writeRows(const ReportRows &rows) = 0;
    /// After every refresh, complete or not, with the first row current.
    virtual void refreshed() {}
    virtual QString printTitle() = 0;
    virtual QString printSubtitle() = 0;
    virtual void BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style) = 0;

    /// Widens the columns whose codes, names, amounts or lowest title level would be cut; a
    /// column never narrows, a name column grows to twice its designed width at most. Notes
    /// keep their width.
    void fitColumns();

private:
    void print(bool preview);
    /// Notes and shows why a refresh could not complete after the statements of m_stage.
    void failed(const QString &reason);
    void fitColumn(DataGridColumn *column);

    QWidget *m_body = nullptr;
    QHash<QString, int> m_designedWidths; ///< of the fixed columns, by field
    QString m_refreshError;
    QString m_stage; ///< of the statement the refresh ran last, for a failure after it
};
