#pragma once

#include "SummaryReports.h"

#include <memory>

namespace Ui { class TProjectContrast; }

/// Each organisation's special projects of the chosen year beside last year's: amounts per
/// funding source with their totals, and the notes of the projects. The form only reads
/// the database.
class TProjectContrast : public TSummaryReport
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

    /// What an OK in the filter dialog starts: caption, columns, then Refresh.
    void applyFilter() override;

protected:
    virtual void FormCreate(QObject *sender);
    void BudSumGridDrawColumnCell(int row, DataGridColumn &column, CellStyle &style) override;

    int slotCount() const override { return SlotCount; }
    void buildTable(ReportRows &rows, ReportProgress &progress) override;
    void writeRows(const ReportRows &rows) override;
    QString printTitle() override;
    QString printSubtitle() override;

private:
    void readAmounts(ReportRows &rows, ReportProgress &progress, bool lastYear);
    void totalTree(ReportRows &rows, ReportProgress &progress);
    void readNotes(ReportRows &rows, ReportProgress &progress, bool lastYear);
    QStringList slotFields() const;
    void insertOriginColumns();

    std::unique_ptr<Ui::TProjectContrast> ui;
};
