#pragma once

// Generated units of any size, written by the database itself (one INSERT ... SELECT over a
// number series per level), so a million rows take seconds.

#include "platform/data/Connection.h"

namespace bench {

/// Rows of the generated item tree: 1000 top-level groups; below them groups of ten leaves,
/// each under a second-level group, as many as make about \a rows in all.
struct TreeShape
{
    static constexpr int TopRows = 1000;
    qint64 secondLevel = 0;
    qint64 total() const { return TopRows + secondLevel * 11; }
    static TreeShape forRows(qint64 rows);
    /// Id of second-level group \a j (0-based) and of its parent.
    static QString secondId(qint64 j);
};

/// Items of unit \a inc in CFB_BUDITEM in the shape above.
void generateItemTree(Connection &c, int inc, const TreeShape &shape);
/// Reference data of unit \a inc (support mode, department, source), 1000 top-level
/// organisations and 100 projects, and \a lines budget lines over them and the first 1000
/// items (which must exist) in three years.
void generateBudget(Connection &c, int inc, qint64 lines);
/// Funding sources of unit \a inc where nearly every row shares one parent: ten top-level
/// sources, the first with all but twenty of \a rows below it, the second with ten.
void generateSkewedSources(Connection &c, int inc, qint64 rows);
/// \a rows budget departments of unit \a inc (at most 32767: the code is a small integer).
void generateDepartments(Connection &c, int inc, qint64 rows);
/// A table of \a rows code rows for posting benchmarks: CFB_DEPT-like, 10 columns.
void generateWideTable(Connection &c, const QString &table, qint64 rows);

} // namespace bench
