#pragma once
// MD5 (RFC 1321) through OpenSSL's EVP interface: of bytes, of whole files read
// in pieces, and the digest's text of 32 lower-case hexadecimal digits.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>

namespace kuv {

class Md5 {
public:
    static constexpr std::size_t kDigestSize = 16;
    // The piece in which files are read.
    static constexpr std::size_t kFilePiece = std::size_t(1) << 20;

    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void add(const void* data, std::size_t size);
    void add(QByteArrayView bytes) { add(bytes.data(), std::size_t(bytes.size())); }

    enum class FileStatus { Read, NotOpened, ReadFailed };
    // Adds the bytes of a file (a POSIX path) from its start to its end. Only regular
    // files are opened. A read error part way leaves the digest with part of the file.
    FileStatus addFile(const QString& path);

    // The 16 bytes of everything added; the digest starts again afterwards. Empty
    // when the library could not compute MD5 at all.
    QByteArray result();

    // The digest of bytes, and of one whole file (nullopt when it cannot be opened
    // or read to its end).
    static QByteArray of(QByteArrayView bytes);
    static std::optional<QByteArray> ofFile(const QString& path);

private:
    void restart();
    void* m_ctx = nullptr;   // EVP_MD_CTX
    bool m_ok = false;
};

// "0123456789abcdef" per nibble, high nibble first, no separators.
QString md5Text(const QByteArray& digest);

} // namespace kuv
