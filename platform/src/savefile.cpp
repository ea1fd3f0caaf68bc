/*
 * Writes a file whole or leaves the old one in place: QSaveFile gathers the bytes in a temporary
 * file, which takes over the path only at commit(). On failure why, if given, receives the reason.
 */
#include <kuv/savefile.h>

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace kuv {

namespace {

// QFileDevice leaves "Unknown error" after some failed writes; errno says more.
QString reason(const QSaveFile& f, int err) {
    if (f.error() != QFileDevice::NoError && f.errorString() != QLatin1String("Unknown error")) return f.errorString();
    return err ? QString::fromLocal8Bit(std::strerror(err)) : f.errorString();
}

} // namespace

bool SaveFileBytes(const QString& path, const QByteArray& bytes, QString* why) {
    QSaveFile f(path);
    // Where no temporary file can be created, this makes open() fail instead of overwriting the
    // target directly.
    f.setDirectWriteFallback(false);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (why) *why = reason(f, errno);
        return false;
    }
    errno = 0;
    const qint64 written = f.write(bytes);
    if (written != bytes.size()) {
        // Saved at once, because later calls may change errno.
        const int err = errno;
        const QString r = err || written < 0 ? reason(f, err)
                                             : QStringLiteral("%1 of %2 bytes written").arg(written).arg(bytes.size());
        f.cancelWriting();
        if (why) *why = r;
        return false;
    }
    errno = 0;
    if (!f.commit()) {
        if (why) *why = reason(f, errno);
        return false;
    }
    if (why) why->clear();
    return true;
}

} // namespace kuv
