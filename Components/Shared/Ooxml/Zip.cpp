/*
 * Reads and writes zip archives held wholly in memory, with zlib doing the compression. Opening a
 * reader searches backwards for the end record, then walks the central directory and checks each
 * entry's names, sizes and ranges before it takes over the bytes. Reading an entry relies on those
 * checks, unpacks the data, compares its CRC-32 and counts its size towards a total shared by the
 * reads since open(). The writer appends a local header and data with each add(), and finish()
 * closes the archive with a directory built from the records collected on the way.
 */
#include "Zip.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <set>

namespace kuv::ooxml {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
// Day in the low five bits, month from bit 5, years since 1980 from bit 9: 1 << 5 | 1 = 33. A
// plain 0 would mean month 0, day 0, which is no date.
constexpr std::uint16_t kDosDate1980 = (1 << 5) | 1;   // 1980-01-01

// Little-endian reads that never pass the end (callers check the range first).
struct Bytes {
    const unsigned char* p;
    std::uint64_t size;
    // Compares with size - at instead of at + n, because offsets read from a file can be near 2^64
    // and the sum would wrap to a small number.
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::uint16_t u16(std::uint64_t at) const { return std::uint16_t(p[at] | (p[at + 1] << 8)); }
    std::uint32_t u32(std::uint64_t at) const {
        return std::uint32_t(p[at]) | (std::uint32_t(p[at + 1]) << 8) | (std::uint32_t(p[at + 2]) << 16) |
               (std::uint32_t(p[at + 3]) << 24);
    }
    std::uint64_t u64(std::uint64_t at) const { return std::uint64_t(u32(at)) | (std::uint64_t(u32(at + 4)) << 32); }
};

void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, std::uint16_t(v & 0xFFFF));
    put16(b, std::uint16_t(v >> 16));
}

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// The form in which names are compared: "/xl/Workbook.xml" and "xl/workbook.xml" give the same
// key. open() uses it to refuse duplicates and find() to look entries up, so both must share it.
QString partKey(const QString& name) {
    QString n = name;
    if (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
    return n.toCaseFolded();
}

} // namespace

std::uint32_t crc32Of(const QByteArray& data) {
    return std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size())));
}

// Produces a bare deflate stream, as zip entries hold it; the negative window bits leave out the
// zlib header and checksum. On failure *out stays empty.
bool deflateRaw(const QByteArray& in, QByteArray* out, int level, int memLevel) {
    out->clear();
    // avail_in is a 32-bit count, and the whole input is handed over at once.
    if (std::uint64_t(in.size()) > 0xFFFFFFFFu) return false;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    QByteArray body;
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // any result but Z_STREAM_END counts as failure.
    body.resize(qsizetype(deflateBound(&z, uLong(in.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(body.data());
    z.avail_out = uInt(body.size());
    const int rc = deflate(&z, Z_FINISH);
    const qsizetype produced = qsizetype(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    body.resize(produced);
    *out = std::move(body);
    return true;
}

// Succeeds when the stream ends properly after exactly expectedSize bytes; otherwise *out stays
// empty. The result buffer is allocated in full up front, so the caller has to bound expectedSize
// first.
bool inflateRaw(const char* in, std::uint64_t inSize, std::uint64_t expectedSize, QByteArray* out) {
    out->clear();
    if (expectedSize >= std::uint64_t(std::numeric_limits<qsizetype>::max())) return false;
    // One byte more than announced shows a stream that goes on.
    QByteArray result;
    result.resize(qsizetype(expectedSize) + 1);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z.next_out = reinterpret_cast<Bytef*>(result.data());
    // zlib's avail counters are 32-bit, so input and output are granted in slices of at most 1
    // GiB. zlib moves next_in and next_out itself; just the counters need refilling.
    std::uint64_t inLeft = inSize, outLeft = expectedSize + 1;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0 && inLeft) {
            z.avail_in = uInt(std::min<std::uint64_t>(inLeft, 1u << 30));
            inLeft -= z.avail_in;
        }
        if (z.avail_out == 0 && outLeft) {
            z.avail_out = uInt(std::min<std::uint64_t>(outLeft, 1u << 30));
            outLeft -= z.avail_out;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress was possible. It is retried while both sides still have
        // room; with the input used up (a truncated stream) or the output full (an overlong one)
        // it ends the loop and leads to failure.
        if (rc == Z_BUF_ERROR && (z.avail_in || inLeft) && (z.avail_out || outLeft)) rc = Z_OK;
    }
    const std::uint64_t produced = z.total_out;
    inflateEnd(&z);
    // With expectedSize 5 the buffer has 6 bytes: a stream of 6 ends normally but gives produced =
    // 6 and is refused here.
    if (rc != Z_STREAM_END || produced != expectedSize) return false;
    result.resize(qsizetype(expectedSize));
    *out = std::move(result);
    return true;
}

// Checks the whole directory before any data is unpacked. read() indexes the bytes without
// checking ranges again, so entries may be read only after this has returned true.
bool ZipReader::open(const QByteArray& bytes, QString* error, const ZipLimits& limits) {
    m_bytes.clear();
    m_entries.clear();
    m_readTotal = 0;
    m_limits = limits;
    const Bytes b{reinterpret_cast<const unsigned char*>(bytes.constData()), std::uint64_t(bytes.size())};
    // 22 bytes is the end record without a comment, the smallest possible archive.
    if (b.size < 22) return fail(error, QStringLiteral("not a zip archive (too short)"));

    // The end record: the last signature whose comment fits in the bytes.
    std::uint64_t end = 0;
    bool found = false;
    // The comment length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
    // the end. For 100000 bytes the search stops at 34443.
    const std::uint64_t lowest = b.size > 22 + 65535 ? b.size - 22 - 65535 : 0;
    // The test compares before it decrements, so the body sees size - 22 down to lowest, and an
    // unsigned counter can still reach 0. With 22 bytes, at starts as 1 and the body runs once
    // with 0.
    for (std::uint64_t at = b.size - 22 + 1; at-- > lowest;) {
        if (b.u32(at) == kEndSig && at + 22 + b.u16(at + 20) <= b.size) {
            end = at;
            found = true;
            break;
        }
    }
    if (!found) return fail(error, QStringLiteral("not a zip archive (no end record)"));
    if (b.u16(end + 4) != 0 || b.u16(end + 6) != 0)
        return fail(error, QStringLiteral("archives on several disks are not supported"));
    std::uint64_t count = b.u16(end + 10);
    std::uint64_t cdSize = b.u32(end + 12);
    std::uint64_t cdOffset = b.u32(end + 16);

    // Fields filled with ones refer to the ZIP64 record, whose 20-byte locator stands directly
    // before the end record. Without a locator the values are taken literally, so an archive of
    // exactly 65535 entries still opens.
    if ((count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) && end >= 20 &&
        b.u32(end - 20) == kEnd64LocatorSig) {
        const std::uint64_t at = b.u64(end - 20 + 8);
        if (!b.has(at, 56) || b.u32(at) != kEnd64Sig) return fail(error, QStringLiteral("broken ZIP64 end record"));
        if (b.u32(at + 16) != 0 || b.u32(at + 20) != 0)
            return fail(error, QStringLiteral("archives on several disks are not supported"));
        count = b.u64(at + 32);
        cdSize = b.u64(at + 40);
        cdOffset = b.u64(at + 48);
    }
    if (count > m_limits.maxEntries)
        return fail(error, QStringLiteral("too many entries (%1, at most %2)").arg(count).arg(m_limits.maxEntries));
    if (!b.has(cdOffset, cdSize)) return fail(error, QStringLiteral("the central directory lies outside the archive"));

    std::set<QString> names;
    std::uint64_t at = cdOffset;
    const std::uint64_t cdEnd = cdOffset + cdSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        // 46 bytes is the fixed part of a directory record. Testing at > cdEnd first keeps the
        // subtraction from wrapping.
        if (at > cdEnd || cdEnd - at < 46 || b.u32(at) != kCentralSig)
            return fail(error, QStringLiteral("broken central directory entry %1").arg(i));
        ZipEntry e;
        e.flags = b.u16(at + 8);
        e.method = b.u16(at + 10);
        e.crc = b.u32(at + 16);
        e.compressedSize = b.u32(at + 20);
        e.size = b.u32(at + 24);
        const std::uint64_t nameLen = b.u16(at + 28), extraLen = b.u16(at + 30), commentLen = b.u16(at + 32);
        const std::uint16_t disk = b.u16(at + 34);
        e.headerOffset = b.u32(at + 42);
        const std::uint64_t next = at + 46 + nameLen + extraLen + commentLen;
        if (next > cdEnd) return fail(error, QStringLiteral("broken central directory entry %1").arg(i));
        const QByteArray rawName(reinterpret_cast<const char*>(b.p + at + 46), qsizetype(nameLen));
        // ZIP64 sizes and offset, in that order, for the fields that overflowed.
        for (std::uint64_t x = at + 46 + nameLen, xEnd = x + extraLen; x + 4 <= xEnd;) {
            const std::uint16_t id = b.u16(x), len = b.u16(x + 2);
            // A field that overruns the extra area ends the scan without an error; other tools'
            // extra data need not be well formed.
            if (x + 4 + len > xEnd) break;
            if (id == 0x0001) {
                std::uint64_t f = x + 4;
                const std::uint64_t fEnd = f + len;
                auto take = [&](std::uint64_t* v) {
                    if (f + 8 > fEnd) return false;
                    *v = b.u64(f);
                    f += 8;
                    return true;
                };
                // The order of these three calls matters, since a value is present just for a
                // field that overflowed. If only the compressed size did, the first eight bytes
                // belong to it and not to the size.
                if (e.size == 0xFFFFFFFFu && !take(&e.size)) return fail(error, QStringLiteral("broken ZIP64 field"));
                if (e.compressedSize == 0xFFFFFFFFu && !take(&e.compressedSize))
                    return fail(error, QStringLiteral("broken ZIP64 field"));
                if (e.headerOffset == 0xFFFFFFFFu && !take(&e.headerOffset))
                    return fail(error, QStringLiteral("broken ZIP64 field"));
            }
            x += 4 + len;
        }
        if (disk != 0 && disk != 0xFFFF) return fail(error, QStringLiteral("archives on several disks are not supported"));
        if (rawName.isEmpty() || rawName.contains('\0')) return fail(error, QStringLiteral("an entry without a proper name"));
        e.name = QString::fromUtf8(rawName);
        if (e.flags & 0x1) return fail(error, QStringLiteral("encrypted entry %1").arg(e.name));
        if (e.method != 0 && e.method != 8)
            return fail(error, QStringLiteral("entry %1: compression method %2 is not supported").arg(e.name).arg(e.method));
        // read() copies e.size bytes of a stored entry, while the range check below uses
        // compressedSize; their equality makes that check cover the copy.
        if (e.method == 0 && e.size != e.compressedSize)
            return fail(error, QStringLiteral("entry %1: stored sizes differ").arg(e.name));
        if (e.size > m_limits.maxEntrySize)
            return fail(error, QStringLiteral("entry %1 is too large (%2 bytes)").arg(e.name).arg(e.size));
        if (!names.insert(partKey(e.name)).second) return fail(error, QStringLiteral("entry %1 twice").arg(e.name));
        // The local header and the data it announces lie in the bytes.
        const std::uint64_t h = e.headerOffset;
        if (!b.has(h, 30) || b.u32(h) != kLocalSig) return fail(error, QStringLiteral("entry %1: no local header").arg(e.name));
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, so the start of the data is computed from it.
        const std::uint64_t data = h + 30 + b.u16(h + 26) + b.u16(h + 28);
        if (!b.has(data, e.compressedSize)) return fail(error, QStringLiteral("entry %1 lies outside the archive").arg(e.name));
        m_entries.push_back(std::move(e));
        at = next;
    }
    m_bytes = bytes;
    return true;
}

// Linear search; null when nothing matches. The pointer leads into m_entries and is valid until
// the next open().
const ZipEntry* ZipReader::find(const QString& name) const {
    const QString key = partKey(name);
    for (const ZipEntry& e : m_entries)
        if (partKey(e.name) == key) return &e;
    return nullptr;
}

bool ZipReader::read(const QString& name, QByteArray* out, QString* error) {
    const ZipEntry* e = find(name);
    if (!e) return fail(error, QStringLiteral("no entry %1").arg(name));
    return read(*e, out, error);
}

// The entry must come from this reader's current archive, as its offset is used unchecked. *out is
// filled only after the CRC-32 matches.
bool ZipReader::read(const ZipEntry& e, QByteArray* out, QString* error) {
    out->clear();
    // The inner min keeps the subtraction from going below zero. With a limit of 100 and 70
    // already read, an entry of 40 is refused because 30 remain.
    if (e.size > m_limits.maxTotalSize - std::min(m_readTotal, m_limits.maxTotalSize))
        return fail(error, QStringLiteral("the archive holds more than %1 bytes").arg(m_limits.maxTotalSize));
    const Bytes b{reinterpret_cast<const unsigned char*>(m_bytes.constData()), std::uint64_t(m_bytes.size())};
    const std::uint64_t h = e.headerOffset;
    const std::uint64_t data = h + 30 + b.u16(h + 26) + b.u16(h + 28);
    QByteArray result;
    if (e.method == 0) {
        result = m_bytes.mid(qsizetype(data), qsizetype(e.size));
    } else if (!inflateRaw(m_bytes.constData() + data, e.compressedSize, e.size, &result)) {
        return fail(error, QStringLiteral("entry %1: the compressed data is broken").arg(e.name));
    }
    if (crc32Of(result) != e.crc) return fail(error, QStringLiteral("entry %1: CRC-32 mismatch").arg(e.name));
    // Counted after success, so a failed read costs nothing, while reading the same entry twice
    // counts twice.
    m_readTotal += e.size;
    *out = std::move(result);
    return true;
}

void ZipWriter::add(const QString& name, const QByteArray& data, bool compress) {
    Central c;
    c.name = name.toUtf8();
    c.crc = crc32Of(data);
    c.size = std::uint64_t(data.size());
    c.offset = std::uint64_t(m_out.size());
    QByteArray body;
    c.method = 0;
    // Deflate is kept only when it makes the data smaller; otherwise, or when it fails, the entry
    // is stored as it is.
    if (compress && !data.isEmpty() && deflateRaw(data, &body) && body.size() < data.size()) c.method = 8;
    if (c.method == 0) body = data;
    c.compressedSize = std::uint64_t(body.size());
    // No ZIP64 records are written, so sizes and offsets must fit 32 bits and stay clear of the
    // all-ones marker. add() reports nothing itself: the flag makes finish() return an empty
    // array.
    if (c.offset > 0xFFFFFFF0u || c.size > 0xFFFFFFF0u || c.compressedSize > 0xFFFFFFF0u || c.name.size() > 0xFFFF ||
        m_central.size() >= 0xFFFF)
        m_tooBig = true;
    bool ascii = true;
    for (char ch : c.name) ascii = ascii && (unsigned char)ch < 0x80;
    put32(m_out, kLocalSig);
    put16(m_out, 20);
    // Bit 11 declares the name to be UTF-8; it is needed just for names beyond ASCII. finish()
    // repeats the same choice in the directory.
    put16(m_out, ascii ? 0 : 0x0800);
    put16(m_out, c.method);
    // Time 0 and a fixed date keep the clock out of the archive, so equal parts added in the same
    // order do not differ by when they were written.
    put16(m_out, 0);
    put16(m_out, kDosDate1980);
    put32(m_out, c.crc);
    put32(m_out, std::uint32_t(c.compressedSize));
    put32(m_out, std::uint32_t(c.size));
    put16(m_out, std::uint16_t(c.name.size()));
    put16(m_out, 0);
    m_out.append(c.name);
    m_out.append(body);
    m_central.push_back(std::move(c));
}

// Call once, after the last add(). The array is moved out to the caller.
QByteArray ZipWriter::finish() {
    const std::uint64_t cdOffset = std::uint64_t(m_out.size());
    for (const Central& c : m_central) {
        bool ascii = true;
        for (char ch : c.name) ascii = ascii && (unsigned char)ch < 0x80;
        put32(m_out, kCentralSig);
        put16(m_out, 20);
        put16(m_out, 20);
        put16(m_out, ascii ? 0 : 0x0800);
        put16(m_out, c.method);
        put16(m_out, 0);
        put16(m_out, kDosDate1980);
        put32(m_out, c.crc);
        put32(m_out, std::uint32_t(c.compressedSize));
        put32(m_out, std::uint32_t(c.size));
        put16(m_out, std::uint16_t(c.name.size()));
        put16(m_out, 0);
        put16(m_out, 0);
        put16(m_out, 0);
        put16(m_out, 0);
        put32(m_out, 0);
        // Where the entry's local header starts, as noted in add(); readers find the data through
        // it.
        put32(m_out, std::uint32_t(c.offset));
        m_out.append(c.name);
    }
    const std::uint64_t cdSize = std::uint64_t(m_out.size()) - cdOffset;
    // An empty array means failure. It cannot be mistaken for an archive without entries, which
    // still has its 22-byte end record.
    if (m_tooBig || cdOffset + cdSize > 0xFFFFFFF0u) return {};
    put32(m_out, kEndSig);
    put16(m_out, 0);
    put16(m_out, 0);
    put16(m_out, std::uint16_t(m_central.size()));
    put16(m_out, std::uint16_t(m_central.size()));
    put32(m_out, std::uint32_t(cdSize));
    put32(m_out, std::uint32_t(cdOffset));
    put16(m_out, 0);
    QByteArray out = std::move(m_out);
    m_out.clear();
    m_central.clear();
    return out;
}

} // namespace kuv::ooxml
