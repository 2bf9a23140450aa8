#pragma once

#include <QList>
#include <QString>

class Connection;

/// An accounting unit: a row of SYS_INC.
struct AccountingUnit
{
    int inc = 0;
    QString name;
};

/// The accounting units of the database (table SYS_INC).
class UnitStore
{
public:
    explicit UnitStore(Connection &connection) : m_connection(connection) {}

    /// All units, by number.
    QList<AccountingUnit> list() const;
    bool exists(int inc) const;
    /// The unit's name; empty when there is no such unit.
    QString name(int inc) const;
    /// Adds a unit; throws HostError for a number below 1, an empty or too long name, or a
    /// number in use.
    void add(int inc, const QString &name);
    /// Renames a unit; throws HostError for a bad name or an unknown unit.
    void rename(int inc, const QString &name);

private:
    Connection &m_connection;
};
