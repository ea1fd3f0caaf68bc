/*
 * Encrypts texts for storage with AES-256-GCM under a random key kept in a file of the current
 * user, and decrypts them again. A protected value is a prefix followed by the Base64 of nonce,
 * ciphertext and tag, and the prefix alone decides whether a text is treated as encrypted. Both
 * directions get the key from one mutex-guarded cache, which creates the key file on first need.
 * Without a key nothing is encrypted or decrypted, and the result is empty.
 */
#include "SecretText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace kuv {

namespace {

constexpr const char* kPrefix = "kuvsecret1:";
constexpr int kKeySize = 32, kNonceSize = 12, kTagSize = 16;
// Authenticated with each value but not stored in it, so both directions must pass the same bytes;
// changing it makes existing values fail to open.
constexpr const char* kAad = "KuvView secret";

bool readKey(const QByteArray& path, QByteArray* key) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The checks look at the open descriptor, so they describe the very file that is read. Any
    // group or other permission bit disqualifies it: 0600 passes, 0640 does not.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
              st.st_size == kKeySize;
    if (ok) {
        key->resize(kKeySize);
        ok = ::read(fd, key->data(), kKeySize) == kKeySize;
    }
    ::close(fd);
    if (!ok) qWarning("kuvview: the secret key %s is not a %d-byte file of this user only", path.constData(), kKeySize);
    return ok;
}

// This user's key, made once; empty when there is none to be had. It is the key of the
// configuration folder in use (XDG_CONFIG_HOME), read again when that folder changes.
QByteArray userKey() {
    static std::mutex mutex;
    static QByteArray key;
    static QString keptFor;
    std::lock_guard lock(mutex);
    const QString path = secretKeyPath();
    // A key file replaced under the same path goes unnoticed while the cached key is held.
    if (!key.isEmpty() && path == keptFor) return key;
    key.clear();
    keptFor = path;
    const QByteArray p = QFile::encodeName(path);
    if (readKey(p, &key)) return key;
    key.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_EXCL makes the open fail when the file exists, so a key that stored values depend on is
    // not overwritten here.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        QByteArray fresh(kKeySize, 0);
        bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) == 1 &&
                  ::write(fd, fresh.constData(), kKeySize) == kKeySize && ::fsync(fd) == 0;
        // close can report a late write error, so it counts too; it stands first so that it runs
        // even after a failed write.
        ok = ::close(fd) == 0 && ok;
        if (ok) {
            key = fresh;
            return key;
        }
        ::unlink(p.constData());
        qWarning("kuvview: the secret key %s cannot be written", p.constData());
        return {};
    }
    // Another process made it meanwhile.
    if (readKey(p, &key)) return key;
    key.clear();
    return {};
}

} // namespace

QString secretKeyPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!base.startsWith(QLatin1Char('/'))) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kuvview/secret.key");
}

bool isProtectedSecret(const QString& text) { return text.startsWith(QLatin1String(kPrefix)); }

QString protectSecret(const QString& clear) {
    if (clear.isEmpty()) return {};
    const QByteArray key = userKey();
    if (key.isEmpty()) {
        qWarning("kuvview: a secret cannot be protected without the key; it is not kept");
        return {};
    }
    const QByteArray plain = clear.toUtf8();
    // GCM adds no padding, so "abc" takes 12 + 3 + 16 = 31 bytes, which become 44 Base64
    // characters after the prefix.
    QByteArray out(kNonceSize + plain.size() + kTagSize, 0);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // GCM must not reuse a nonce under one key, so each call draws a new one. The same text
    // therefore gives a different result each time.
    if (RAND_bytes(o, kNonceSize) != 1) return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // Key and nonce follow in a second init because the nonce length has to be set first. The
    // update without an output buffer feeds in kAad.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), o) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), int(strlen(kAad))) == 1 &&
              EVP_EncryptUpdate(ctx, o + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                                int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, o + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, o + kNonceSize + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    return QLatin1String(kPrefix) + QString::fromLatin1(out.toBase64());
}

// Text without the prefix comes back unchanged with ok true. An empty result alone does not mean
// failure; ok tells.
QString unprotectSecret(const QString& stored, bool* ok) {
    if (ok) *ok = true;
    if (!isProtectedSecret(stored)) return stored;
    auto failed = [&] {
        if (ok) *ok = false;
        return QString();
    };
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(strlen(kPrefix))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 28 bytes cannot hold nonce and tag, and n below would be negative.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return failed();
    const QByteArray key = userKey();
    if (key.isEmpty()) return failed();
    const QByteArray& in = decoded.decoded;
    const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
    const int n = int(in.size()) - kNonceSize - kTagSize;
    QByteArray plain(n, 0);
    auto* p = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    unsigned char tag[kTagSize];
    memcpy(tag, i + kNonceSize + n, kTagSize);
    // plain is filled before the tag is checked; only EVP_DecryptFinal_ex tells whether everything
    // matches, so its content must not be used earlier.
    bool good = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), i) == 1 &&
                EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), int(strlen(kAad))) == 1 &&
                EVP_DecryptUpdate(ctx, p, &len, i + kNonceSize, n) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
                EVP_DecryptFinal_ex(ctx, p + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!good) return failed();
    return QString::fromUtf8(plain);
}

void SecretProperty::set(const QString& text) {
    if (isProtectedSecret(text)) {
        bool ok = false;
        m_clear = unprotectSecret(text, &ok);
        // Kept even when it does not open, so that the key it was made with can still recover it
        // later.
        m_stored = text;
        if (!ok) qWarning("kuvview: a protected secret does not open with this user's key; it is kept as it is");
        return;
    }
    m_clear = text;
    // Empty when protection fails, while m_clear still holds the text.
    m_stored = protectSecret(text);
}

} // namespace kuv
