#pragma once

// Sums of amounts by code columns, exact, as grouped statements give them: by buckets of
// code prefixes (BucketSums) and by the codes themselves where groups are few (GroupSums).
// On SQLite each is one aggregate that hashes or buckets the rows as it reads them.

#include "Connection.h"
#include "Currency.h"
#include "tarnwick_data_export.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

class DataSet;

/// The total of one value and its sums over buckets of rows, for a grouped SELECT: each list
/// of code prefixes puts a row in the first of its prefixes that the row's column begins
/// with, and each bucket sums COALESCE(value, 0) over its rows, exactly, or is empty when no
/// row fell in it. On SQLite one aggregate call a row does all buckets (a FILTER per bucket
/// evaluates every bucket's condition on every row); elsewhere a filtered SUM per bucket.
class TW_DATA_EXPORT BucketSums
{
public:
    struct PrefixList
    {
        QString column;       ///< code's own SQL for the column (a name, maybe qualified)
        QStringList prefixes; ///< in order: a row counts in the first that holds it
    };
    /// WholeUnits: the rows of each group are first grouped by the lists' columns and each
    /// such sum cut toward zero to a whole number (trunc(SUM(value))); the total and the
    /// buckets then add up those.
    enum class Cut { None, WholeUnits };
    struct Sums
    {
        std::optional<Currency> total;
        std::vector<std::optional<Currency>> buckets;
    };

    /// An expression of the index of the first of \a prefixes that \a column begins with, or
    /// -1: a CASE of their ranges, on SQLite one call (tw_bucket). \a prefixes must not be
    /// empty.
    static QString indexOf(const QString &column, const QStringList &prefixes, Connection::Driver driver);

    BucketSums() = default;
    BucketSums(const QString &value, const QList<PrefixList> &lists, Connection::Driver driver, Cut cut = Cut::None);

    /// Buckets over all lists, in list order.
    int count() const { return m_count; }
    /// The lists' columns, in order.
    QStringList columns() const { return m_columns; }
    /// The SELECT list items: the total, then the buckets.
    QString selectList() const { return m_select; }
    /// The result fields selectList() takes.
    int fieldCount() const { return m_fields; }
    /// Whether the statement must read from a derived table that groups the rows by its own
    /// keys and columns(), selecting innerSelectList() beside them.
    bool groupsFirst() const { return !m_inner.isEmpty(); }
    QString innerSelectList() const { return m_inner; }
    /// The sums of the current row of \a rows, read from its fields \a first on; throws
    /// DataError for a sum beyond what an amount holds, as Field::asCurrency does.
    Sums read(DataSet &rows, int first) const;

private:
    enum class Shape { Fields, PackedBuckets, PackedAll };
    QString m_select, m_inner;
    QStringList m_columns;
    int m_count = 0;
    int m_fields = 0;
    Shape m_shape = Shape::Fields;
};

/// The sums of values by a few key columns, for a statement whose groups are few: on SQLite
/// one aggregate over the statement's rows hashes them by their keys (its GROUP BY would sort
/// every row first), elsewhere a GROUP BY. The groups read back in the same order on every
/// engine: by their keys in code-point order, a NULL key first.
class TW_DATA_EXPORT GroupSums
{
public:
    struct Group
    {
        QStringList keys;                          ///< a NULL key is a null QString
        std::vector<std::optional<Currency>> sums; ///< one per value, none where all were NULL
    };

    /// \a keys are code's own SQL (columns or expressions of them).
    GroupSums(const QStringList &values, const QStringList &keys, Connection::Driver driver);

    /// The SELECT list, and the GROUP BY line to close the statement with (empty where the
    /// aggregate groups).
    QString selectList() const { return m_select; }
    QString groupBy() const { return m_groupBy; }
    /// The groups of the statement's result \a rows; throws DataError for a sum beyond what
    /// an amount holds, as Field::asCurrency does.
    std::vector<Group> read(DataSet &rows) const;

private:
    QString m_select, m_groupBy;
    int m_keys = 0;
    int m_values = 0;
    bool m_packed = false;
};
