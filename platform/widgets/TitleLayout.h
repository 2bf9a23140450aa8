#pragma once

#include "tarnwick_widgets_export.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The merged cells of a multi-level title: each column's title is split at "|" into
/// levels; neighbouring columns that share their leading levels share one cell for them.
/// A column's last level reaches down to the bottom of the title.
struct TW_WIDGETS_EXPORT TitleCell
{
    int firstColumn = 0; ///< first column covered, an index into the list given to layout()
    int lastColumn = 0;  ///< last column covered (inclusive)
    int level = 0;       ///< top level of the cell, 0 at the top
    int levelSpan = 1;   ///< number of levels the cell covers
    QString text;
};

class TW_WIDGETS_EXPORT TitleLayout
{
public:
    /// Splits a title into its levels ("a|b" gives "a", "b"; "" gives one empty level).
    static QStringList levels(const QString &title);
    /// Lays out the titles of columns in their display order. Columns never merge across
    /// \a boundary (the first column that does not belong with the ones before it, e.g. the
    /// first scrolling column after frozen ones); -1 means no boundary.
    static QList<TitleCell> layout(const QList<QStringList> &titles, int boundary = -1);
    /// The number of levels: that of the title with most levels (at least 1).
    static int levelCount(const QList<QStringList> &titles);
};
