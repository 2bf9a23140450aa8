#pragma once

#include <QString>

/// A code or id as an SQL literal: between single quotes, any quote inside doubled, so a
/// typed code can neither break a statement nor change what it does.
inline QString sqlQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
