#pragma once

#include <QString>

class Connection;

/// The host's settings: texts under keys, either per accounting unit or for the whole
/// database (table SYS_SETTING; the whole-database texts are kept under unit 0).
class SettingsStore
{
public:
    /// The longest key and value in characters (code points), as the table's columns hold.
    static constexpr int MaxKeyLength = 128;
    static constexpr int MaxValueLength = 4000;

    explicit SettingsStore(Connection &connection) : m_connection(connection) {}

    /// The text stored under \a key for unit \a inc (0: the whole database); empty when
    /// never written.
    QString read(const QString &key, int inc) const;
    /// Stores \a value under \a key for unit \a inc (0: the whole database). Throws
    /// DataError when the database refuses, and, with the same message on every engine,
    /// when the key or the value is longer than its column (SQLite would keep it).
    void write(const QString &key, const QString &value, int inc);
    /// Whether a text was ever written under \a key for \a inc.
    bool contains(const QString &key, int inc) const;

private:
    Connection &m_connection;
};
