#pragma once

// What a user sees of a unit, as CSV: every option of the reports' filter dialog, and the
// entry form's whole-unit summary. Faster statements must leave every byte of it as it was;
// the identity test and unit_bench compare these outputs with ones written before.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QDialog;
class TestHost;
class TMoneyBudget;

namespace bench {

struct NamedOutput
{
    QString name;       ///< a file name: "item-detail.csv"
    QByteArray bytes;   ///< the CSV, or the refusal's message
};

/// Answers the organisation picker: \a id ("." for the whole unit), \a year, both amounts.
std::function<int(QDialog *)> chooseOrganisation(const QString &id, int year);

/// The names of the outputs, in the order unitOutputs gives them.
QStringList unitOutputNames();

/// Runs every output on \a host's unit \a year; \a only limits them to the names listed.
QList<NamedOutput> unitOutputs(TestHost &host, int year, const QStringList &only = {});

/// Writes \a outputs into \a dir; false when a file cannot be written.
bool writeOutputs(const QList<NamedOutput> &outputs, const QString &dir);
/// The names whose bytes differ from the files in \a dir (a missing file differs).
QStringList differingOutputs(const QList<NamedOutput> &outputs, const QString &dir);

} // namespace bench
