#pragma once

#include "Connection.h"
#include "Currency.h"
#include "tarnwick_data_export.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

class DataSet;

/// Sums of one value over buckets of rows, for a grouped SELECT: each list of code prefixes
/// puts a row in the first of its prefixes that the row's column begins with, and each
/// bucket sums COALESCE(value, 0) over its rows, exactly, or is empty when no row fell in it.
/// On SQLite one aggregate call a row does them all (a FILTER per bucket would evaluate
/// every bucket's condition on every row); elsewhere a filtered SUM per bucket.
class TW_DATA_EXPORT BucketSums
{
public:
    struct PrefixList
    {
        QString column;       ///< code's own SQL for the column (a name, maybe qualified)
        QStringList prefixes; ///< in order: a row counts in the first that holds it
    };

    BucketSums() = default;
    BucketSums(const QString &value, const QList<PrefixList> &lists, Connection::Driver driver);

    /// Buckets over all lists, in list order.
    int count() const { return m_count; }
    /// The SELECT list items that compute them, comma separated; empty without buckets.
    QString selectList() const { return m_select; }
    /// The result fields selectList() takes.
    int fieldCount() const;
    /// The buckets of the current row of \a rows, read from its fields \a first on; throws
    /// DataError for a sum beyond what an amount holds, as Field::asCurrency does.
    std::vector<std::optional<Currency>> read(DataSet &rows, int first) const;

private:
    QString m_select;
    int m_count = 0;
    bool m_packed = false;
};
