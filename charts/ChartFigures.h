#pragma once

#include "platform/data/Currency.h"

#include <QList>
#include <QString>

#include <optional>

class DataSet;

/// Where a chart's figures stand in a window's finished table: the fields of one dataset
/// whose rows are in table order (the grand total, then each row before its subtree, a
/// subtree being the rows whose Id begins with the row's Id).
struct ChartSource
{
    /// One column of this year's total split by funding source.
    struct Share
    {
        QString field;
        QString caption;
    };

    QString totalId = QStringLiteral(".");
    QString idField = QStringLiteral("Id");
    QString nameField = QStringLiteral("Name");
    QString thisYearField = QStringLiteral("MoneyData");
    QString lastYearField = QStringLiteral("LastYear");
    /// The table's own change in percent; empty to compute it as the reports do.
    QString rateField;
    QList<Share> shares;
};

/// A row of the table as a pair of bars: this year against last year.
struct ChartBar
{
    int row = -1; ///< in the dataset, 0-based
    QString id;
    QString name;
    Currency thisYear;
    Currency lastYear;
    /// Change against last year in percent; none when last year is zero.
    std::optional<Currency> rate;

    Currency change() const { return thisYear - lastYear; }
};

/// A share of this year's total.
struct ChartSlice
{
    QString caption;
    Currency amount;
    /// Of the pie's total in percent, to four places (truncated).
    Currency percent;
    /// The share's column (empty for 其他 and for the part no column holds).
    QString field;
    /// How many shares 其他 stands for (1 for a share of its own).
    int members = 1;
};

/// The shares of this year's total (the grand total's row): slices under 1% grouped as
/// 其他 with their sum, the part of the total no share column holds as a slice of its own,
/// and negative or zero shares left out of the pie (a pie cannot show them) but kept here.
struct ChartShares
{
    QList<ChartSlice> slices;
    QList<ChartSlice> leftOut;
    Currency total; ///< the sum of the slices
};

/// The figures of the charts, read from a finished table and nothing else, so that they
/// are the table's figures whatever statements computed them.
namespace ChartFigures {

/// The caption of the slice that groups the small shares.
QString otherCaption();
/// The caption of the part of this year's total that no share column holds.
QString unassignedCaption();

/// The row of the grand total, or -1.
int totalRow(const DataSet &table, const ChartSource &source);
/// The rows right below the grand total (the classes of items or organisations), as bars.
/// Where only one of them holds amounts and it has rows below it, its own classes stand in
/// its place, down to a level with more than one. Rows without amounts in either year are
/// left out.
QList<ChartBar> classBars(const DataSet &table, const ChartSource &source);
/// At most \a most bars: the \a most - 1 largest this year (ties in table order) stay, in
/// table order, and the rest become one bar named 其他 with their sums (row -1, the count of
/// rows in \a grouped). Fewer bars come back as they are.
QList<ChartBar> keepLargest(const QList<ChartBar> &bars, int most, int *grouped = nullptr);
/// The shares of the grand total's this-year amount.
ChartShares shares(const DataSet &table, const ChartSource &source);
/// The \a count rows without rows below them whose amount changed most from last year (by
/// the size of the change, ties in table order), largest first.
QList<ChartBar> largestChanges(const DataSet &table, const ChartSource &source, int count);
/// The change in percent as the reports compute it: (this - last) * 100 / last.
std::optional<Currency> rate(Currency thisYear, Currency lastYear);

} // namespace ChartFigures
