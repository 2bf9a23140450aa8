#pragma once

#include "module/UserForms.h"

#include <QStringList>

#include <memory>

class DataGrid;
class DataGridColumn;
class MemDataSet;
class Query;
class ReportProgress;
class ReportRows;
class TOpenFilterDialog;
struct CellStyle;
namespace Ui { class TProjectContrast; }

/// Each organisation's special projects of the chosen year beside last year's: amounts per
/// funding source with their totals, and the notes of the projects. The form only reads
/// the database.
class TProjectContrast : public TUserForm
{
    Q_OBJECT
public:
    /// Amount slots of a row: the totals, then last year's and this year's source columns.
    enum Slot { LastYearSlot = 0, MoneyDataSlot = 1, FirstLastSlot = 2 };
    static constexpr int OriginColumns = 32;
    static constexpr int FirstOriginSlot = FirstLastSlot + OriginColumns;
    static constexpr int SlotCount = FirstOriginSlot + OriginColumns;

    explicit TProjectContrast(QWidget *owner = nullptr);
    ~TProjectContrast() override;

    void OpenClick() override;
    void RefreshClick() override;
    void PrinterClick() override;
    void PreviewClick() override;

    /// What an OK in the filter dialog starts: caption, columns, then Refresh.
    void applyFilter();
    /// Why the last refresh did not complete; empty after a complete one.
    QString refreshError() const { return m_refreshError; }
    QString menuCaption();

    TOpenFilterDialog *FilterDialog = nullptr;
    DataGrid *BudSumGrid = nullptr;
    MemDataSet *ADODataSet = nullptr;
    Query *ADOQuery = nullptr;

protected:
    virtual void FormCreate(QObject *sender);
    void BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style);

private:
    void buildTable(ReportRows &rows, ReportProgress &progress);
    void readSkeleton(ReportRows &rows, ReportProgress &progress);
    void readAmounts(ReportRows &rows, ReportProgress &progress, bool lastYear);
    void totalTree(ReportRows &rows, ReportProgress &progress);
    void readNotes(ReportRows &rows, ReportProgress &progress, bool lastYear);
    void run(const QString &stage);
    QStringList slotFields() const;
    void insertOriginColumns();

    QString m_refreshError;
    std::unique_ptr<Ui::TProjectContrast> ui;
};
