#pragma once

class Host;

/// The demo database: two accounting units with code tables and two budget years that look
/// like a real finance office's, generated the same way every time.
namespace DemoData {

/// The operator the demo signs in without a password.
inline constexpr const char *operatorCode = "demo";
/// The setting (whole database) that marks a demo database.
inline constexpr const char *markerKey = "Host.Demo";
/// The two budget years of the demo.
inline constexpr int lastYear = 2024;
inline constexpr int thisYear = 2025;

/// Whether the database behind \a host was made by populate().
bool isDemoDatabase(Host &host);
/// Fills an empty database (host and module tables created, no operator yet) in one
/// transaction; throws DataError and leaves nothing behind when a statement fails.
void populate(Host &host);

} // namespace DemoData
