/*
 * Hashes and checks passwords with libsodium, setting the library up on first use and wiping the
 * UTF-8 copy of the password when each call ends.
 */
#include "PasswordHash.h"

#include "HostError.h"

#include <sodium.h>

namespace {

void ensureSodium()
{
    // Being static, this runs once, and a failure is remembered: each later call throws too.
    static const int ready = sodium_init();
    if (ready < 0)
        throw HostError(QStringLiteral("密码库无法初始化"));
}

// Wipes the plain text of a password once it has been used.
struct Utf8Secret
{
    explicit Utf8Secret(const QString &text) : bytes(text.toUtf8()) {}
    ~Utf8Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};

} // namespace

QByteArray PasswordHash::hash(const QString &password)
{
    ensureSodium();
    Utf8Secret secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.bytes.constData(), quint64(secret.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw HostError(QStringLiteral("内存不足，无法计算密码散列"));
    return QByteArray(out);
}

bool PasswordHash::verify(const QByteArray &hash, const QString &password)
{
    ensureSodium();
    // crypto_pwhash_STRBYTES includes the closing zero, so a hash of that length or more cannot be
    // genuine. The zero is added explicitly below because libsodium reads a C string.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    Utf8Secret secret(password);
    const QByteArray terminated = hash + '\0';
    return crypto_pwhash_str_verify(terminated.constData(), secret.bytes.constData(),
                                    quint64(secret.bytes.size())) == 0;
}
