/*
 * Reads a zip archive held in memory into named parts, and builds such an archive from parts.
 * Reading finds the end record, walks the central directory and takes each entry's method, sizes
 * and checksum from there; the local header only helps to locate the data. Writing appends local
 * headers and data to one buffer while a second one collects the directory, which is joined on at
 * the end. Entries are stored or raw deflate, and both directions refuse whatever would need
 * ZIP64.
 */
#include <PackageZip.h>

#include <zlib.h>

#include <algorithm>

namespace kuv::word {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034B50, kCentralSig = 0x02014B50, kEndSig = 0x06054B50;
constexpr std::uint16_t kUtf8Name = 0x0800;
constexpr std::uint16_t kDate1980 = (0 << 9) | (1 << 5) | 1;   // 1980-01-01 in DOS form

// A little-endian view that borrows the archive's bytes. It checks no range, so a caller has to
// prove that the bytes exist before it reads: the bytes 50 4B 03 04 give 0x4B50 as u16 and
// 0x04034B50 as u32.
struct Bytes {
    const unsigned char* d;
    std::uint64_t n;
    std::uint32_t u16(std::uint64_t at) const { return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8; }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
};

void put16(QByteArray* out, std::uint32_t v) {
    out->append(char(v & 0xFF));
    out->append(char((v >> 8) & 0xFF));
}
void put32(QByteArray* out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool fail(QString* error, const QString& why) {
    *error = why;
    return false;
}

// Succeeds only if the stream ends by itself and gives exactly size bytes. For size 5 the buffer
// has 6 bytes, so a stream of 6 is seen as too long instead of being cut to fit.
bool inflateRaw(const unsigned char* in, std::uint64_t inBytes, std::uint64_t size, QByteArray* out) {
    out->resize(qsizetype(size) + 1);   // one byte more shows a stream longer than said
    z_stream z{};
    // Negative window bits select bare deflate data without zlib's header and trailer, which is
    // the form a zip entry holds.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = uInt(inBytes);
    z.next_out = reinterpret_cast<unsigned char*>(out->data());
    z.avail_out = uInt(out->size());
    const int rc = inflate(&z, Z_FINISH);
    const std::uint64_t got = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || got != size) return false;
    out->resize(qsizetype(size));
    return true;
}

// An empty result means failure, since even empty input deflates to a few bytes.
QByteArray deflateRaw(const QByteArray& in) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst case for this input, so one deflate call with Z_FINISH can take
    // everything.
    QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// The checksum covers the unpacked bytes, in reading as in writing.
std::uint32_t crcOf(const QByteArray& data) {
    return std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

} // namespace

// The parts gather in a local list and move to *out only at the very end, so on failure *out is
// empty and *error, which must not be null, holds the reason.
bool readZipParts(const QByteArray& archive, std::vector<ZipPart>* out, QString* error, const ZipBounds& bounds) {
    out->clear();
    const Bytes b{reinterpret_cast<const unsigned char*>(archive.constData()), std::uint64_t(archive.size())};
    if (b.n < 22) return fail(error, QStringLiteral("too short for a zip archive"));
    // The end record: the last one whose comment reaches the end of the bytes.
    std::uint64_t end = b.n;
    // Runs backwards from the last place where the 22 fixed bytes fit. With 100 bytes and a
    // comment of 8 the record is found at 70, as 70 + 22 + 8 = 100; a signature that merely occurs
    // in a comment fails this sum unless its length field happens to fit.
    for (std::uint64_t at = b.n - 22;; --at) {
        if (b.u32(at) == kEndSig && at + 22 + b.u16(at + 20) == b.n) {
            end = at;
            break;
        }
        // The test for 0 comes before the decrement because at is unsigned and would wrap. The
        // other limit is the longest comment a 16-bit length can state.
        if (at == 0 || b.n - at >= 22 + 0xFFFF) break;
    }
    if (end == b.n) return fail(error, QStringLiteral("no end record"));
    if (b.u16(end + 4) != 0 || b.u16(end + 6) != 0) return fail(error, QStringLiteral("an archive over several disks"));
    const std::uint32_t count = b.u16(end + 10), dirBytes = b.u32(end + 12), dirAt = b.u32(end + 16);
    if (b.u16(end + 8) != count) return fail(error, QStringLiteral("the entry counts differ"));
    if (count == 0xFFFF || dirBytes == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) return fail(error, QStringLiteral("a ZIP64 archive"));
    // Added in 64 bits, as two 32-bit values could wrap and pass.
    if (std::uint64_t(dirAt) + dirBytes > end) return fail(error, QStringLiteral("the directory lies outside the archive"));
    if (count > bounds.maxEntries) return fail(error, QStringLiteral("more than %1 entries").arg(bounds.maxEntries));
    const std::uint64_t dirEnd = std::uint64_t(dirAt) + dirBytes;
    std::uint64_t pos = dirAt, total = 0;
    std::vector<ZipPart> parts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString at = QStringLiteral("entry %1: ").arg(i + 1);
        if (pos + 46 > dirEnd || b.u32(pos) != kCentralSig) return fail(error, at + QStringLiteral("no directory entry"));
        const std::uint32_t flags = b.u16(pos + 8), method = b.u16(pos + 10), crc = b.u32(pos + 16),
                            packed = b.u32(pos + 20), size = b.u32(pos + 24), nameBytes = b.u16(pos + 28),
                            extraBytes = b.u16(pos + 30), commentBytes = b.u16(pos + 32), local = b.u32(pos + 42);
        if (pos + 46 + nameBytes + extraBytes + commentBytes > dirEnd)
            return fail(error, at + QStringLiteral("the entry runs past the directory"));
        const QByteArray rawName(reinterpret_cast<const char*>(b.d + pos + 46), qsizetype(nameBytes));
        ZipPart part;
        part.name = (flags & kUtf8Name) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        if (flags & 1) return fail(error, at + QStringLiteral("encrypted"));
        if (method != 0 && method != 8) return fail(error, at + QStringLiteral("method %1").arg(method));
        if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF || local == 0xFFFFFFFF) return fail(error, at + QStringLiteral("ZIP64 sizes"));
        // The stated sizes are held against the bounds before anything is unpacked, and inflateRaw
        // allocates just one byte more than stated, so the bounds also limit the memory used.
        if (size > bounds.maxEntryBytes) return fail(error, at + QStringLiteral("larger than %1 bytes").arg(bounds.maxEntryBytes));
        total += size;
        if (total > bounds.maxTotalBytes) return fail(error, at + QStringLiteral("the archive holds too much"));
        if (std::uint64_t(local) + 30 > dirAt || b.u32(local) != kLocalSig) return fail(error, at + QStringLiteral("no local header"));
        // The name and extra lengths are read again from the local header, since its extra field
        // may differ in length from the directory's. A header at 0 with a name of 8 and an extra
        // field of 28 puts the data at 66.
        const std::uint64_t data = std::uint64_t(local) + 30 + b.u16(local + 26) + b.u16(local + 28);
        if (data + packed > dirAt) return fail(error, at + QStringLiteral("the data runs past its room"));
        if (method == 0) {
            if (packed != size) return fail(error, at + QStringLiteral("a stored entry of two sizes"));
            part.data = QByteArray(reinterpret_cast<const char*>(b.d + data), qsizetype(size));
        } else if (!inflateRaw(b.d + data, packed, size, &part.data)) {
            return fail(error, at + QStringLiteral("the deflated data does not give %1 bytes").arg(size));
        }
        if (crcOf(part.data) != crc) return fail(error, at + QStringLiteral("CRC-32 differs"));
        parts.push_back(std::move(part));
        pos += 46 + nameBytes + extraBytes + commentBytes;
    }
    *out = std::move(parts);
    return true;
}

// Returns an empty array when a limit is passed or packing fails; a good archive has at least the
// 22 bytes of the end record.
QByteArray writeZipParts(const std::vector<ZipPart>& parts, bool deflate) {
    if (parts.size() > 0xFFFE) return {};
    QByteArray out, dir;
    for (const ZipPart& p : parts) {
        const QByteArray name = p.name.toUtf8();
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; });
        const std::uint16_t flags = ascii ? 0 : kUtf8Name;
        const QByteArray packed = deflate ? deflateRaw(p.data) : p.data;
        if ((deflate && packed.isEmpty() && !p.data.isEmpty()) || name.size() > 0xFFFF) return {};
        const std::uint64_t offset = std::uint64_t(out.size());
        // The largest value let through is 0xFFFFFFFE, because 0xFFFFFFFF in these fields marks
        // ZIP64 and readZipParts refuses it.
        if (offset + 30 + std::uint64_t(name.size()) + std::uint64_t(packed.size()) > 0xFFFFFFFEull ||
            std::uint64_t(p.data.size()) > 0xFFFFFFFEull)
            return {};
        const std::uint32_t crc = crcOf(p.data);
        const std::uint32_t method = deflate ? 8 : 0;
        put32(&out, kLocalSig);
        // In order: version needed, flags, method, time and date. The directory entry below
        // repeats them with the maker's version in front.
        for (std::uint32_t v : {20u, std::uint32_t(flags), method, 0u, std::uint32_t(kDate1980)}) put16(&out, v);
        put32(&out, crc);
        put32(&out, std::uint32_t(packed.size()));
        put32(&out, std::uint32_t(p.data.size()));
        put16(&out, std::uint32_t(name.size()));
        put16(&out, 0);
        out += name;
        out += packed;

        put32(&dir, kCentralSig);
        for (std::uint32_t v : {20u, 20u, std::uint32_t(flags), method, 0u, std::uint32_t(kDate1980)}) put16(&dir, v);
        put32(&dir, crc);
        put32(&dir, std::uint32_t(packed.size()));
        put32(&dir, std::uint32_t(p.data.size()));
        put16(&dir, std::uint32_t(name.size()));
        for (int k = 0; k < 4; ++k) put16(&dir, 0);   // extra, comment, disk, internal attributes
        put32(&dir, 0);                               // external attributes
        // The place of the local header, taken before that header was appended.
        put32(&dir, std::uint32_t(offset));
        dir += name;
    }
    if (std::uint64_t(out.size()) + std::uint64_t(dir.size()) > 0xFFFFFFFEull) return {};
    const std::uint32_t dirAt = std::uint32_t(out.size());
    out += dir;
    put32(&out, kEndSig);
    put16(&out, 0);
    put16(&out, 0);
    put16(&out, std::uint32_t(parts.size()));
    put16(&out, std::uint32_t(parts.size()));
    put32(&out, std::uint32_t(dir.size()));
    put32(&out, dirAt);
    put16(&out, 0);
    return out;
}

} // namespace kuv::word
