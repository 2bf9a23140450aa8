#pragma once

#include <QHash>
#include <QString>

class Host;

/// The demo database: two accounting units with code tables and two budget years that look
/// like a real finance office's, generated the same way every time.
namespace DemoData {

/// The operator the demo signs in without a password.
inline constexpr const char *operatorCode = "demo";
/// The demo's other operators, who sign in with a password from the scripted set-up: "li"
/// holds only "Edit" in the first unit (to try the locks with), "zhang" keeps the budgets of
/// the farming department.
inline constexpr const char *limitedOperator = "li";
inline constexpr const char *farmingOperator = "zhang";
/// The setting (whole database) that marks a demo database.
inline constexpr const char *markerKey = "Host.Demo";
/// The two budget years of the demo.
inline constexpr int lastYear = 2024;
inline constexpr int thisYear = 2025;

/// Whether the database behind \a host was made by populate().
bool isDemoDatabase(Host &host);
/// Fills an empty database (host and module tables created, no operator yet) in one
/// transaction; throws DataError and leaves nothing behind when a statement fails. The
/// passwords of the demo's operators come from \a passwords (code -> password); one not
/// given is a random text nobody knows, so that account cannot sign in.
void populate(Host &host, const QHash<QString, QString> &passwords = {});
/// Gives the demo's operators the passwords listed (an existing demo database, a new
/// passwords file); codes that are no demo operator are refused with HostError.
void setPasswords(Host &host, const QHash<QString, QString> &passwords);
/// Reads a passwords file of "code=password" lines ("#" starts a comment); throws
/// HostError when it cannot be read or a line is not of that form.
QHash<QString, QString> readPasswords(const QString &path);

} // namespace DemoData
