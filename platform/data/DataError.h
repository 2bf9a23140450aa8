#pragma once

#include "tarnwick_data_export.h"

#include <QString>

#include <stdexcept>

/// An error of the data layer: a refused statement, a bad value, a misuse of a dataset.
/// message() is the text a user may see (the database's own text for refused statements).
class TW_DATA_EXPORT DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

/// A silent abort: unwinds like an error, but no error display ever shows it.
class TW_DATA_EXPORT SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override;
};
