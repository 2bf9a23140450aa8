#pragma once

#include <QString>

#include <stdexcept>

/// A refusal of the host's own set-up or log-on code; message() is shown to the user as is.
class HostError : public std::runtime_error
{
public:
    explicit HostError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
