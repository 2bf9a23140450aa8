#pragma once

#include <QByteArray>
#include <QString>

/// Salted, deliberately slow password hashes (libsodium's Argon2id string format).
namespace PasswordHash {

/// A self-describing hash string (algorithm, parameters, salt, digest) of \a password.
QByteArray hash(const QString &password);
/// Whether \a password matches a hash made by hash(); false for a malformed hash.
bool verify(const QByteArray &hash, const QString &password);

} // namespace PasswordHash
