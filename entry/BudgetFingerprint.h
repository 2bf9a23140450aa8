#pragma once

#include "platform/data/Connection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class DataSet;

/// A digest of every row an organisation has for a year in CFB_BUDMAIN, CFB_BUDEXT and
/// CFB_ORIEXT, all columns included and the order of the rows ignored. Taken when the
/// window loads a budget (in the load's snapshot) and again under the save's lock, it
/// tells the save whether someone else saved this budget in between. The database
/// computes each table's part (one row each), so the rows are not read twice per Open.
class BudgetFingerprint
{
public:
    /// The three SELECT statements for \a driver, as statement lines, in the order addRows
    /// expects them.
    static QList<QStringList> statements(int inc, int year, const QString &organiseId, Connection::Driver driver);

    /// Adds the result of the next statement: its one digest, or (an engine without one)
    /// its rows, hashed here.
    void addRows(DataSet &rows);
    /// Marks the digest as unknown (a statement failed): it then equals no other digest.
    void setUnknown() { m_unknown = true; }
    /// The digest; empty when unknown.
    QByteArray result() const;

private:
    void hashRows(DataSet &rows);
    QList<QByteArray> m_tables;
    bool m_unknown = false;
};
