#pragma once

#include "tarnwick_data_export.h"

#include <QString>

#include <stdexcept>

/// An error of the data layer: a refused statement, a bad value, a misuse of a dataset.
/// message() is the text a user may see (the database's own text for refused statements);
/// kind() says what refused the work, so that a window can word it in its own language
/// (DataErrorText.h) and tell a refusal the user can correct from a database that refuses
/// all work.
class TW_DATA_EXPORT DataError : public std::runtime_error
{
public:
    enum class Kind {
        Other,       ///< anything not listed below
        Duplicate,   ///< a primary key or unique index already holds the value
        TooLong,     ///< a text longer than its column
        Required,    ///< a required column left empty
        Reference,   ///< a foreign key: the row refers to a missing row, or rows refer to it
        BadValue,    ///< a value the column cannot take (no number, a NUL character)
        Busy,        ///< another user holds the database locked
        Full,        ///< the disk or the database is full
        Unavailable, ///< the database cannot be reached, read or written (gone, damaged)
        Changed,     ///< the row was changed by another user since it was read
        Deleted,     ///< the row was deleted by another user since it was read
    };

    explicit DataError(const QString &message, Kind kind = Kind::Other, const QString &field = QString());
    QString message() const { return m_message; }
    Kind kind() const { return m_kind; }
    /// The column concerned, when the refusal names one.
    QString field() const { return m_field; }
    /// Whether the database refuses work as such (busy, full, unavailable), rather than
    /// one row's values.
    bool refusesAllWork() const
    {
        return m_kind == Kind::Busy || m_kind == Kind::Full || m_kind == Kind::Unavailable;
    }

private:
    QString m_message;
    Kind m_kind;
    QString m_field;
};

/// A silent abort: unwinds like an error, but no error display ever shows it.
class TW_DATA_EXPORT SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override;
};
