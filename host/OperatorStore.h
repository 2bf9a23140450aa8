#pragma once

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Connection;

/// An operator as listed by the host (never with the password hash).
struct OperatorInfo
{
    QString code;
    QString name;
    bool admin = false;
};

/// The result of a log-on: on refusal, \a message says why in words for the user.
struct LogOnResult
{
    bool ok = false;
    QString message;
    OperatorInfo op;
};

/// Operators (SYS_OPERATOR) with salted slow password hashes, and their rights per
/// accounting unit (SYS_RIGHT). Administrators keep operators and rights, and hold every
/// right in every unit.
class OperatorStore
{
public:
    explicit OperatorStore(Connection &connection) : m_connection(connection) {}

    /// The rights a form may ask for, with their captions ("Edit" "编辑", ...).
    static QStringList rightKeys();
    static QString rightCaption(const QString &key);

    /// Whether no operator exists yet (a new database).
    bool isEmpty() const;
    QList<OperatorInfo> list() const;
    bool exists(const QString &code) const;
    /// The operator as stored now (administrator flag included); nullopt when there is none.
    std::optional<OperatorInfo> find(const QString &code) const;
    /// Adds an operator; throws HostError for a bad code, a code in use or a bad password.
    void add(const QString &code, const QString &name, const QString &password, bool admin);
    /// Replaces an operator's password; throws HostError.
    void setPassword(const QString &code, const QString &password);
    /// Makes an operator an administrator or not. The last administrator cannot be
    /// demoted: the check and the change run in one transaction that locks the
    /// administrators' rows, so two administrators demoting each other leave one.
    void setAdmin(const QString &code, bool admin);
    /// Removes an operator and its rights; the last administrator cannot be removed (checked
    /// as in setAdmin).
    void remove(const QString &code);

    /// Checks code and password. The same message answers an unknown operator and a wrong
    /// password, and both take the time of a hash check, so neither gives the other away.
    /// After FreeFailures refusals in a row for one code (known or not), each further try
    /// first waits logOnDelay(): one second, doubling with every refusal, at most 30 s, until
    /// a try succeeds.
    LogOnResult logOn(const QString &code, const QString &password) const;
    static constexpr int FreeFailures = 5;
    static constexpr int FirstDelayMs = 1000;
    static constexpr int MostDelayMs = 30000;
    /// How long the next try for \a code waits, in milliseconds.
    int logOnDelay(const QString &code) const;
    /// How a try waits (by default with the event loop running, so a window repaints);
    /// tests put a recorder here.
    void setLogOnWait(std::function<void(int ms)> wait) { m_wait = std::move(wait); }

    /// Grants or revokes one right in one unit; throws HostError for an unknown right,
    /// operator or unit.
    void grant(const QString &code, int inc, const QString &right);
    void revoke(const QString &code, int inc, const QString &right);
    /// Whether the operator holds the right in the unit (administrators hold all).
    bool hasRight(const QString &code, int inc, const QString &right) const;
    /// The rights granted explicitly to the operator in the unit.
    QStringList rights(const QString &code, int inc) const;
    /// The units in which the operator holds at least one right granted explicitly.
    QList<int> unitsWithRights(const QString &code) const;

    /// The stored hash, for the operator's own checks and tests; empty when unknown.
    QByteArray storedHash(const QString &code) const;

    /// Throws HostError when \a password cannot be used (empty, too long).
    static void checkPassword(const QString &password);

private:
    /// Inside a transaction: the administrators' codes, their rows locked until it ends.
    QStringList lockAdministrators() const;
    /// Throws HostError when taking administration from \a code would leave none.
    void keepOneAdministrator(const QString &code) const;

    Connection &m_connection;
    mutable QHash<QString, int> m_failures; ///< refusals in a row, by code, since the last success
    std::function<void(int ms)> m_wait;
};
