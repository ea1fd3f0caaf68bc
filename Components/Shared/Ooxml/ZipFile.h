#pragma once
// A whole zip archive in memory, kept record by record as it was read, so that a
// few members can be changed and the archive written out again with its
// versions, flags, methods, times, extra fields, comments and member order as
// they were. Only the members' data, CRC-32 values, sizes and offsets (and the
// name of a member the document layer renames) are written anew.
#include "Zip.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kuv::ooxml {

// One member's local header (30 bytes as they stood), the descriptor block
// (signature, CRC-32, compressed and uncompressed size; written out only when
// the member had a data descriptor) and its buffers.
struct ZipLocalEntry {
    std::array<unsigned char, 30> header{};
    std::array<unsigned char, 16> descriptor{};
    QByteArray name;
    QByteArray extra;
    QByteArray compressed;
    QByteArray data;        // the uncompressed bytes; its size is the working size

    std::uint16_t flags() const;
    std::uint16_t method() const;
    bool hasDescriptor() const;
    std::uint32_t crc() const;              // working values (from the descriptor block)
    std::uint32_t compressedSize() const;
    std::uint32_t size() const;
};

// One central-directory header (46 bytes as they stood) and its name, extra
// field and comment.
struct ZipCentralEntry {
    std::array<unsigned char, 46> header{};
    QByteArray name;
    QByteArray extra;
    QByteArray comment;
};

struct ZipEndRecord {
    std::array<unsigned char, 22> record{};
    QByteArray comment;
};

class CZipFile {
public:
    // Results of Open and Save besides 0, -1 (empty path) and a positive errno.
    enum Result : int {
        EmptyPath = -1,
        Broken = -110,        // not a sound archive: truncated, damaged data, CRC mismatch...
        TooLarge = -111,      // beyond the limits (a zip bomb's declared or real sizes)
        Unsupported = -112,   // encrypted, ZIP64, several disks, a method other than stored/deflate
        CannotCompress = -113,
    };

    CZipFile() = default;
    virtual ~CZipFile();
    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;

    // Reads, parses and inflates the archive; on any failure nothing is kept.
    int Open(const QString& path);
    // Recompresses every member and writes the archive through a temporary file
    // in the same folder, renamed over the target once every byte is written.
    int Save(const QString& path);
    void Clear();

    // The same on bytes in memory (Open's checks; Save's image).
    int OpenBytes(const QByteArray& bytes);
    int SaveBytes(QByteArray* out);

    const QString& path() const { return m_path; }
    // Why the last Open or Save failed, for a log line.
    const QString& lastError() const { return m_error; }
    ZipLimits limits;

    // The k-th central entry describes the k-th local entry.
    std::vector<ZipLocalEntry> m_localEntries;
    std::vector<ZipCentralEntry> m_centralEntries;
    ZipEndRecord m_endRecord;

    // Gives member k a new name in both of its entries.
    void renameMember(std::size_t k, const QByteArray& name);
    // Replaces member k's uncompressed data, keeping the size fields in step.
    void setMemberData(std::size_t k, QByteArray data);

protected:
    // Keeps why for lastError; returns code.
    int fail(int code, const QString& why);

private:
    int parse(const QByteArray& image);
    int decompress();
    int compress();

    QString m_path;
    QString m_error;
};

} // namespace kuv::ooxml
