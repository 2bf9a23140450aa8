// libtarnwick_sheetzip.so: the parts of a zip file, through QuaZip (see SheetZip_p.h).
#include "SheetZip_p.h"

#include <QByteArray>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <cstdlib>
#include <cstring>

namespace {

// Copies at most size - 1 bytes and always terminates them: with size 8, a 12-byte text leaves 7
// bytes and the NUL. A null or empty buffer means the caller wants no message.
void setError(char *error, int size, const QString &text)
{
    if (!error || size <= 0)
        return;
    const QByteArray utf8 = text.toUtf8();
    const int n = std::min<int>(size - 1, int(utf8.size()));
    std::memcpy(error, utf8.constData(), size_t(n));
    error[n] = '\0';
}

} // namespace

// The handle belongs to the caller, who ends it with tw_zip_close(). On failure the object is
// deleted here, after its error code has been read.
extern "C" __attribute__((visibility("default"))) void *tw_zip_open(const char *path, char *error, int errorSize)
{
    auto *zip = new QuaZip(QString::fromUtf8(path));
    if (zip->open(QuaZip::mdUnzip))
        return zip;
    setError(error, errorSize, QStringLiteral("无法作为 zip 文件打开（错误 %1）").arg(zip->getZipError()));
    delete zip;
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) int tw_zip_read(void *handle, const char *name, long long maxSize, char **data,
                                                                  long long *size, char *error, int errorSize)
{
    auto *zip = static_cast<QuaZip *>(handle);
    // This moves the handle's current-file position, which the reading below relies on, so reads
    // on one handle must not overlap.
    if (!zip->setCurrentFile(QString::fromUtf8(name), QuaZip::csInsensitive))
        return 0;
    QuaZipFileInfo64 info;
    // Refuses by the declared size before unpacking anything. The loop counts again, as the
    // declaration may not match the data.
    if (zip->getCurrentFileInfo(&info) && info.uncompressedSize > quint64(maxSize)) {
        setError(error, errorSize, QStringLiteral("过大"));
        return -1;
    }
    QuaZipFile file(zip);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, errorSize, QStringLiteral("无法读取"));
        return -1;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            setError(error, errorSize, QStringLiteral("已损坏"));
            return -1;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > maxSize) {
            setError(error, errorSize, QStringLiteral("过大"));
            return -1;
        }
    }
    // The checksum is compared on closing, so the error code must be read after it.
    file.close();
    if (file.getZipError() != UNZ_OK) {
        setError(error, errorSize, QStringLiteral("已损坏（校验不符）"));
        return -1;
    }
    *data = static_cast<char *>(std::malloc(size_t(bytes.size()) + 1));
    if (!*data) {
        setError(error, errorSize, QStringLiteral("内存不足"));
        return -1;
    }
    // The buffer has one byte more for a terminator that size does not count: a part of 5 bytes
    // takes 6.
    std::memcpy(*data, bytes.constData(), size_t(bytes.size()));
    (*data)[bytes.size()] = '\0';
    *size = bytes.size();
    return 1;
}

// Releases with the same library's allocator that tw_zip_read() used; null is allowed.
extern "C" __attribute__((visibility("default"))) void tw_zip_free(char *data)
{
    std::free(data);
}

extern "C" __attribute__((visibility("default"))) void tw_zip_close(void *handle)
{
    // QuaZip's destructor closes the archive if it is open.
    delete static_cast<QuaZip *>(handle);
}
