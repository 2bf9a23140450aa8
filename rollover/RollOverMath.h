#pragma once

// The arithmetic of a roll-over, on Currency's fixed-point integer only: an amount raised by
// a percentage and rounded half away from zero to two decimals, and a line's split over its
// funding sources scaled to the line's new amount, exactly.

#include "platform/data/Currency.h"

#include <QList>
#include <QString>

#include <optional>

namespace rollover {

/// A percentage with up to four decimals ("3.5", "-2.25"), as Currency holds it; nullopt
/// and \a error for anything else, or for a percentage below -100 or above 1000.
std::optional<Currency> parsePercent(const QString &text, QString *error = nullptr);

/// \a amount raised by \a percent, rounded half away from zero to two decimals; a zero
/// percentage gives the amount exactly as it is. nullopt when the result leaves Currency's
/// range.
std::optional<Currency> uplifted(Currency amount, Currency percent);

/// \a splits scaled so that they add up exactly to \a total: each rounded half away from
/// zero to two decimals, the remainder on the largest (by size, the first of equals). With
/// splits that add up to zero, the whole total goes to the largest. nullopt when a split
/// leaves Currency's range.
std::optional<QList<Currency>> scaledSplits(const QList<Currency> &splits, Currency total);

} // namespace rollover
