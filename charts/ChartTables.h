#pragma once

#include "ChartFigures.h"

#include <QPointer>
#include <QString>

#include <optional>

class DataGrid;
class TUserForm;

/// What a window's chart shows of the table it holds.
struct ChartTable
{
    enum class Kind {
        ClassBars,      ///< the classes (of items, organisations or projects) this year against last year
        LargestChanges, ///< the rows that changed most from last year
    };

    Kind kind = Kind::ClassBars;
    DataGrid *grid = nullptr; ///< the table; the chart formats amounts as its columns do
    ChartSource source;
    QString title;       ///< the window's caption: report, year and money unit
    QString unit;        ///< 元 or 万元
    QString barsTitle;   ///< the bar chart's heading
    QString sharesTitle; ///< the pie's heading
};

/// The table of a window that has charts (the three summary reports and the budget entry
/// form), as it stands now; nullopt for other windows. Read again at every redraw, since a
/// refresh changes the columns.
std::optional<ChartTable> chartTableOf(TUserForm &form);
