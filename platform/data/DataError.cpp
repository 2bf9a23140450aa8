/*
 * Keeps the message as UTF-8 for what() and as a QString for message().
 */
#include "DataError.h"

DataError::DataError(const QString &message, Kind kind, const QString &field)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_field(field)
{
}

const char *SilentAbort::what() const noexcept
{
    return "silent abort";
}
