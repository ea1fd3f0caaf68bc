#pragma once
// The zip container of Office Open XML packages: a reader of whole archives in
// memory (stored and deflated entries, ZIP64 sizes, every size and offset
// checked against the bytes and the limits) and a writer of new archives.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::ooxml {

// What a reader accepts; an archive beyond them is refused, never read in part.
struct ZipLimits {
    std::size_t maxEntries = 10000;
    std::uint64_t maxEntrySize = 256ull << 20;     // uncompressed bytes of one entry
    std::uint64_t maxTotalSize = 1ull << 30;       // uncompressed bytes read from one archive
    std::uint64_t maxArchiveSize = 1ull << 30;     // bytes of the archive file itself
};

struct ZipEntry {
    QString name;
    std::uint16_t method = 0;          // 0 stored, 8 deflated
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;    // of the local header
};

class ZipReader {
public:
    // Reads the central directory of the archive. False with the reason for
    // anything that is not a sound zip archive within the limits.
    bool open(const QByteArray& bytes, QString* error, const ZipLimits& limits = {});

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // The entry of that name, compared case-insensitively as package part names
    // are (a leading "/" is ignored); null when there is none.
    const ZipEntry* find(const QString& name) const;
    // The entry's bytes, inflated and checked against its size and CRC-32.
    bool read(const ZipEntry& entry, QByteArray* out, QString* error);
    bool read(const QString& name, QByteArray* out, QString* error);

private:
    QByteArray m_bytes;
    ZipLimits m_limits;
    std::vector<ZipEntry> m_entries;
    std::uint64_t m_readTotal = 0;
};

class ZipWriter {
public:
    // Adds an entry (deflated unless compress is false). Names are stored as UTF-8.
    void add(const QString& name, const QByteArray& data, bool compress = true);
    // The finished archive. Entries stay in the order added. Archives beyond the
    // plain format (65535 entries, 4 GiB) are not made: empty result.
    QByteArray finish();

private:
    struct Central {
        QByteArray name;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint64_t size;
        std::uint64_t offset;
    };
    QByteArray m_out;
    std::vector<Central> m_central;
    bool m_tooBig = false;
};

// CRC-32 of zip (and of PNG), as zlib computes it.
std::uint32_t crc32Of(const QByteArray& data);

// Raw deflate streams (no zlib or gzip wrapper), shared by every writer here.
// The whole input in one stream, into a buffer sized by deflateBound (an empty
// input gives the two-byte empty stream). False when zlib fails.
bool deflateRaw(const QByteArray& in, QByteArray* out, int level = -1, int memLevel = 8);
// Inflates exactly expectedSize bytes: false when the stream is broken, ends
// early or goes on past them (the output is never grown beyond expectedSize).
bool inflateRaw(const char* in, std::uint64_t inSize, std::uint64_t expectedSize, QByteArray* out);

} // namespace kuv::ooxml
