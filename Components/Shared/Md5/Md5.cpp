/*
 * Feeds bytes or pieces of a file into one OpenSSL digest context and gives the digest out as raw
 * bytes or as text. m_ok carries the state of the sequence: restart sets it, add clears it on a
 * failure, and result reads it before starting a new digest. A failure of the digest itself shows
 * only as an empty result.
 */
#include "Md5.h"

#include <openssl/evp.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kuv {

namespace {

// The implementation is fetched once; an implicit fetch per digest costs a lookup each time.
const EVP_MD* md5Method() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

EVP_MD_CTX* ctxOf(void* p) { return static_cast<EVP_MD_CTX*>(p); }

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Md5::Md5() {
    m_ctx = EVP_MD_CTX_new();
    restart();
}

Md5::~Md5() { EVP_MD_CTX_free(ctxOf(m_ctx)); }

void Md5::restart() {
    // Without a context or an MD5 implementation m_ok becomes false, so add does nothing and
    // result gives an empty array instead of using a null pointer.
    m_ok = m_ctx && md5Method() && EVP_DigestInit_ex(ctxOf(m_ctx), md5Method(), nullptr) == 1;
}

void Md5::add(const void* data, std::size_t size) {
    // A zero size is skipped, so the null data pointer of an empty view never reaches OpenSSL. An
    // earlier failure stays in force until restart.
    if (m_ok && size > 0) m_ok = EVP_DigestUpdate(ctxOf(m_ctx), data, size) == 1;
}

QByteArray Md5::result() {
    QByteArray digest;
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (m_ok && EVP_DigestFinal_ex(ctxOf(m_ctx), bytes, &n) == 1 && n == kDigestSize)
        digest = QByteArray(reinterpret_cast<const char*>(bytes), int(n));
    restart();
    return digest;
}

Md5::FileStatus Md5::addFile(const QString& path) {
    if (path.isEmpty()) return FileStatus::NotOpened;
    const QByteArray native = QFile::encodeName(path);
    // Not blocking on a FIFO or a device: only regular files are read.
    Fd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return FileStatus::NotOpened;
    struct stat st {};
    // fstat looks at the open descriptor, so the file checked is the file read, even if the path
    // is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileStatus::NotOpened;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<unsigned char[]> piece(new unsigned char[kFilePiece]);
    for (;;) {
        const ssize_t n = ::read(fd.get(), piece.get(), kFilePiece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileStatus::ReadFailed;
        }
        if (n == 0) return FileStatus::Read;
        add(piece.get(), std::size_t(n));
    }
}

QByteArray Md5::of(QByteArrayView bytes) {
    Md5 md5;
    md5.add(bytes);
    return md5.result();
}

std::optional<QByteArray> Md5::ofFile(const QString& path) {
    Md5 md5;
    if (md5.addFile(path) != FileStatus::Read) return std::nullopt;
    QByteArray digest = md5.result();
    // addFile reports file errors only; a failed digest is noticed here.
    if (digest.isEmpty()) return std::nullopt;
    return digest;
}

QString md5Text(const QByteArray& digest) {
    static const char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(digest.size() * 2);
    for (const char c : digest) {
        // char may be signed, and a negative value would index outside kDigits after the shift.
        // The byte 0xA7 gives "a7".
        const auto b = static_cast<unsigned char>(c);
        text += QLatin1Char(kDigits[b >> 4]);
        text += QLatin1Char(kDigits[b & 0xF]);
    }
    return text;
}

} // namespace kuv
