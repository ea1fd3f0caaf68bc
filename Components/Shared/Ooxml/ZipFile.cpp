/*
 * Loads a zip archive into editable records and builds an archive from them again. Opening runs
 * from the file's bytes through parse(), which cuts them into local, central and end records and
 * pairs the directory with the members, to decompress(), which fills each member's data and checks
 * its CRC-32. Saving runs the other way: compress() renews the packed bytes, sizes and CRCs,
 * SaveBytes() works out the offsets and joins the records, and Save() puts the image in place of
 * the target. Both directions share the member and directory vectors, whose indexes must stay
 * matched.
 */
#include "ZipFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kuv::ooxml {

namespace {

// Record signatures as get32() reads them: the bytes 50 4b 03 04 in the file give 0x04034b50,
// since zip stores its numbers low byte first.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;

std::uint16_t get16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const unsigned char* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign bit of an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void set16(unsigned char* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void set32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Copies N bytes without a check; callers first make sure that the source holds a whole record of
// that size.
template <std::size_t N>
void copyOut(std::array<unsigned char, N>& to, const unsigned char* from) {
    std::memcpy(to.data(), from, N);
}

// The result is a deep copy, so the entries outlive the image they were cut from. The range must
// already be checked against the image's end.
QByteArray slice(const unsigned char* p, std::uint64_t at, std::uint64_t n) {
    return QByteArray(reinterpret_cast<const char*>(p + at), qsizetype(n));
}

// Reads the whole file; 0 or errno. Files beyond the limit are refused before allocation.
int readWholeFile(const QString& path, std::uint64_t limit, QByteArray* out, bool* tooLarge) {
    *tooLarge = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno ? errno : EIO;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close() may overwrite errno, so the code is saved first.
        const int e = errno;
        ::close(fd);
        return e;
    }
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // An oversized file returns 0 with tooLarge set, so the caller has to look at the flag as well
    // as the result.
    if (std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        *tooLarge = true;
        return 0;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        // read() may deliver less than asked for, so the loop goes on from got until the size
        // given by fstat() is reached.
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0) break;     // the file shrank while it was read
        got += n;
    }
    ::close(fd);
    // Drops the tail that was not filled when the file ended early.
    bytes.resize(got);
    *out = std::move(bytes);
    return 0;
}

// Writes the bytes to a new file beside the target and renames it over the
// target once all of them are on disk; 0 or errno, and no half-written target.
int writeFileReplacing(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    // For /data/a.docx the template is /data/.a.docx.XXXXXX, whose X's mkstemp() fills in. Staying
    // in the target's folder keeps both names on one file system, which rename() needs.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno ? errno : EIO;
    // Takes the code by value, so errno is read before close() and unlink() can change it. It may
    // be used only while fd is still open.
    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(temp.constData());
        return e ? e : EIO;
    };
    struct stat st {};
    // mkstemp() creates the file with mode 0600, so the permission bits of an existing target are
    // carried over (0640 stays 0640); a new target gets 0644.
    const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes no bytes could repeat forever, so it is reported as a full disk.
        if (n <= 0) return abandon(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // Flushed before the rename, so that the target's name does not move to data that a crash
    // could still lose.
    if (::fsync(fd) != 0) return abandon(errno);
    // close() can still report a write error. abandon() is not used from here on, as it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return e ? e : EIO;
    }
    // rename() swaps the name in one step: other processes see the old file or the complete new
    // one.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return e ? e : EIO;
    }
    return 0;
}

} // namespace

std::uint16_t ZipLocalEntry::flags() const { return get16(header.data() + 6); }
std::uint16_t ZipLocalEntry::method() const { return get16(header.data() + 8); }
// The signature in the block doubles as the flag. A fresh block is all zero, so a member counts as
// having a descriptor once parse() has copied a signed one in.
bool ZipLocalEntry::hasDescriptor() const { return get32(descriptor.data()) == kDescriptorSig; }
// This and the next two getters read the descriptor block even for members without a descriptor,
// because parse() and compress() fill it in either way.
std::uint32_t ZipLocalEntry::crc() const { return get32(descriptor.data() + 4); }
std::uint32_t ZipLocalEntry::compressedSize() const { return get32(descriptor.data() + 8); }
std::uint32_t ZipLocalEntry::size() const { return get32(descriptor.data() + 12); }

CZipFile::~CZipFile() { Clear(); }

// Leaves the path and the error text alone, so OpenBytes() can drop a half-read archive and still
// report why it failed.
void CZipFile::Clear() {
    m_localEntries.clear();
    m_centralEntries.clear();
    m_endRecord = {};
}

int CZipFile::fail(int code, const QString& why) {
    m_error = why;
    return code;
}

int CZipFile::Open(const QString& path) {
    Clear();
    m_error.clear();
    if (path.isEmpty()) return fail(EmptyPath, QStringLiteral("no file name"));
    m_path = path;
    QByteArray image;
    bool tooLarge = false;
    const int e = readWholeFile(path, limits.maxArchiveSize, &image, &tooLarge);
    // Codes from the system are positive errno values, so they cannot collide with the negative
    // Result codes.
    if (e) return fail(e, QString::fromLocal8Bit(std::strerror(e)));
    if (tooLarge) return fail(TooLarge, QStringLiteral("the archive is larger than %1 bytes").arg(limits.maxArchiveSize));
    return OpenBytes(image);
}

int CZipFile::OpenBytes(const QByteArray& bytes) {
    Clear();
    m_error.clear();
    if (std::uint64_t(bytes.size()) > limits.maxArchiveSize)
        return fail(TooLarge, QStringLiteral("the archive is larger than %1 bytes").arg(limits.maxArchiveSize));
    // parse() has to come first: it delivers the compressed bytes and the expected sizes and CRCs
    // that decompress() works from.
    int rc = parse(bytes);
    if (rc == 0) rc = decompress();
    if (rc != 0) Clear();
    return rc;
}

// Walks the image from front to back and recognises records by their signatures, instead of
// starting from the end record. Lengths are checked before anything is copied, and pos then moves
// past the record taken.
int CZipFile::parse(const QByteArray& image) {
    const auto* p = reinterpret_cast<const unsigned char*>(image.constData());
    const std::uint64_t n = std::uint64_t(image.size());
    std::vector<std::uint64_t> localAt;
    std::uint64_t total = 0;
    bool haveEnd = false;
    std::uint64_t pos = 0;
    while (pos + 4 <= n) {
        const std::uint32_t sig = get32(p + pos);
        if (sig == kLocalSig) {
            if (n - pos < 30) return fail(Broken, QStringLiteral("a local header runs past the end"));
            ZipLocalEntry e;
            copyOut(e.header, p + pos);
            const std::uint64_t nameLen = get16(p + pos + 26), extraLen = get16(p + pos + 28);
            // Start of the member's data: with pos 0, a 5-byte name and no extra field, d is 35.
            const std::uint64_t d = pos + 30 + nameLen + extraLen;
            if (d > n) return fail(Broken, QStringLiteral("a member's name runs past the end"));
            e.name = slice(p, pos + 30, nameLen);
            e.extra = slice(p, pos + 30 + nameLen, extraLen);
            const QString shown = QString::fromUtf8(e.name);
            if (e.flags() & 0x1) return fail(Unsupported, QStringLiteral("member %1 is encrypted").arg(shown));
            if (e.method() != 0 && e.method() != 8)
                return fail(Unsupported, QStringLiteral("member %1: compression method %2").arg(shown).arg(e.method()));
            const std::uint32_t hCrc = get32(p + pos + 14), hComp = get32(p + pos + 18), hSize = get32(p + pos + 22);
            // 0xFFFFFFFF in a size field marks a ZIP64 member, whose real size sits in the extra
            // field.
            if (hComp == 0xFFFFFFFFu || hSize == 0xFFFFFFFFu)
                return fail(Unsupported, QStringLiteral("member %1 has ZIP64 sizes").arg(shown));
            std::uint64_t length = hComp;
            // Bit 3 says that the CRC and sizes follow the data; the header may then hold zeros in
            // their place.
            if (e.flags() & 0x8) {
                // The descriptor behind the data: where the header's size puts it, or
                // the first signed one whose compressed size matches its place.
                std::uint64_t c = d + hComp;
                // c <= n is tested first because n - c is unsigned and would wrap to a huge
                // number.
                bool found = c <= n && n - c >= 16 && get32(p + c) == kDescriptorSig;
                if (!found && hComp == 0) {
                    for (c = d; c + 16 <= n; ++c) {
                        // Compressed data can contain the signature by chance, so the size field
                        // must agree as well: with data at 35 and a descriptor at 45, it has to
                        // read 10.
                        if (get32(p + c) == kDescriptorSig && get32(p + c + 8) == c - d) {
                            found = true;
                            break;
                        }
                    }
                }
                if (found) {
                    copyOut(e.descriptor, p + c);
                    length = e.compressedSize();
                }
            }
            // Without a signed descriptor the header's values go into the block, so that crc(),
            // compressedSize() and size() work alike for both kinds. The signature stays zero,
            // which keeps the block out of a saved archive.
            if (!e.hasDescriptor()) {
                set32(e.descriptor.data() + 4, hCrc);
                set32(e.descriptor.data() + 8, hComp);
                set32(e.descriptor.data() + 12, hSize);
            }
            // d <= n holds from the check above, so n - d cannot wrap.
            if (length > n - d) return fail(Broken, QStringLiteral("member %1 runs past the end").arg(shown));
            if (e.method() == 0 && e.size() != e.compressedSize())
                return fail(Broken, QStringLiteral("stored member %1: sizes differ").arg(shown));
            // Checking declared sizes is enough to bound the inflated data, since inflateRaw()
            // refuses a stream that yields more than the size it is given.
            if (e.size() > limits.maxEntrySize)
                return fail(TooLarge, QStringLiteral("member %1 is too large (%2 bytes)").arg(shown).arg(e.size()));
            total += e.size();
            if (total > limits.maxTotalSize)
                return fail(TooLarge, QStringLiteral("the members hold more than %1 bytes").arg(limits.maxTotalSize));
            if (m_localEntries.size() >= limits.maxEntries)
                return fail(TooLarge, QStringLiteral("more than %1 members").arg(limits.maxEntries));
            e.compressed = slice(p, d, length);
            localAt.push_back(pos);
            m_localEntries.push_back(std::move(e));
            // e has been moved into the vector, so the stored entry is asked. A 10-byte member
            // with its data at 35 ends at 45, or at 61 with a descriptor.
            pos = d + length + (m_localEntries.back().hasDescriptor() ? 16 : 0);
        } else if (sig == kCentralSig) {
            if (n - pos < 46) return fail(Broken, QStringLiteral("a central header runs past the end"));
            ZipCentralEntry e;
            copyOut(e.header, p + pos);
            const std::uint64_t nameLen = get16(p + pos + 28), extraLen = get16(p + pos + 30),
                                commentLen = get16(p + pos + 32);
            const std::uint64_t next = pos + 46 + nameLen + extraLen + commentLen;
            // One comparison covers the name, extra field and comment, because they follow the 46
            // fixed bytes back to back.
            if (next > n) return fail(Broken, QStringLiteral("a central header runs past the end"));
            e.name = slice(p, pos + 46, nameLen);
            e.extra = slice(p, pos + 46 + nameLen, extraLen);
            e.comment = slice(p, pos + 46 + nameLen + extraLen, commentLen);
            if (m_centralEntries.size() >= limits.maxEntries)
                return fail(TooLarge, QStringLiteral("more than %1 members").arg(limits.maxEntries));
            m_centralEntries.push_back(std::move(e));
            pos = next;
        } else if (sig == kEndSig) {
            if (n - pos < 22) return fail(Broken, QStringLiteral("the end record runs past the end"));
            const std::uint64_t commentLen = get16(p + pos + 20);
            if (n - pos - 22 < commentLen) return fail(Broken, QStringLiteral("the archive comment runs past the end"));
            // The scan does not stop here, so a later end record replaces an earlier one.
            copyOut(m_endRecord.record, p + pos);
            m_endRecord.comment = slice(p, pos + 22, commentLen);
            // The number of this disk and that of the disk where the directory starts are both 0
            // in a single-file archive.
            if (get16(p + pos + 4) != 0 || get16(p + pos + 6) != 0)
                return fail(Unsupported, QStringLiteral("archives on several disks are not supported"));
            haveEnd = true;
            // The comment is text, not records.
            pos += 22 + commentLen;
        } else if (sig == kEnd64Sig) {
            return fail(Unsupported, QStringLiteral("ZIP64 archives are not supported"));
        } else {
            // Steps over bytes that begin no known record, such as a prefix in front of the
            // archive.
            ++pos;
        }
    }
    if (!haveEnd) return fail(Broken, QStringLiteral("no end record (a truncated archive?)"));
    // Equal counts let the pairing below be one to one and the last loop index both vectors with
    // the same k.
    if (m_localEntries.size() != m_centralEntries.size())
        return fail(Broken, QStringLiteral("%1 members but %2 central entries")
                                .arg(m_localEntries.size())
                                .arg(m_centralEntries.size()));
    // Pair the directory with the members by their offsets when it lists them in
    // another order (or the archive has a prefix, by position).
    std::map<std::uint64_t, std::size_t> byOffset;
    for (std::size_t k = 0; k < localAt.size(); ++k) byOffset[localAt[k]] = k;
    std::vector<ZipCentralEntry> ordered(m_centralEntries.size());
    std::vector<bool> taken(m_centralEntries.size(), false);
    bool byOffsets = true;
    // A trial pass that moves nothing, so the entries are still whole if pairing by offset has to
    // be given up. taken catches two entries that name the same member. With a 100-byte prefix, a
    // listed offset of 0 finds no member, as the first one was seen at 100, and the order of the
    // directory is kept.
    for (const ZipCentralEntry& c : m_centralEntries) {
        auto it = byOffset.find(get32(c.header.data() + 42));
        if (it == byOffset.end() || taken[it->second]) {
            byOffsets = false;
            break;
        }
        taken[it->second] = true;
    }
    if (byOffsets) {
        // For members at 0 and 45 that the directory lists as 45, 0, the first entry goes to slot
        // 1 and the second to slot 0.
        for (ZipCentralEntry& c : m_centralEntries) ordered[byOffset[get32(c.header.data() + 42)]] = std::move(c);
        m_centralEntries = std::move(ordered);
    }
    for (std::size_t k = 0; k < m_localEntries.size(); ++k) {
        const ZipLocalEntry& l = m_localEntries[k];
        const ZipCentralEntry& c = m_centralEntries[k];
        const QString shown = QString::fromUtf8(l.name);
        // Names, CRCs and sizes must agree whichever way the pairing was made; for pairing by
        // position this is the only proof of a match.
        if (l.name != c.name)
            return fail(Broken, QStringLiteral("member %1 is listed as %2").arg(shown, QString::fromUtf8(c.name)));
        if (get32(c.header.data() + 16) != l.crc() || get32(c.header.data() + 20) != l.compressedSize() ||
            get32(c.header.data() + 24) != l.size())
            return fail(Broken, QStringLiteral("member %1: the directory gives other sizes").arg(shown));
    }
    return 0;
}

// Stops at the first bad member; OpenBytes() then clears them all, the good ones included.
int CZipFile::decompress() {
    for (ZipLocalEntry& e : m_localEntries) {
        const QString shown = QString::fromUtf8(e.name);
        if (e.method() == 0) {
            // Stored bytes are the data itself; Qt shares the buffer until one of the two is
            // changed.
            e.data = e.compressed;
        } else if (!inflateRaw(e.compressed.constData(), std::uint64_t(e.compressed.size()), e.size(), &e.data)) {
            return fail(Broken, QStringLiteral("member %1: the compressed data is broken").arg(shown));
        }
        if (crc32Of(e.data) != e.crc()) return fail(Broken, QStringLiteral("member %1: CRC-32 mismatch").arg(shown));
    }
    return 0;
}

// Changes the members in place: first the compressed bytes, then the descriptor block, then the
// header. The central entries are brought up to date afterwards by SaveBytes().
int CZipFile::compress() {
    for (ZipLocalEntry& e : m_localEntries) {
        // The bound stays below 0xFFFFFFFF, which parse() takes as the ZIP64 mark, so a saved size
        // can be read back.
        if (std::uint64_t(e.data.size()) > 0xFFFFFFF0u)
            return fail(TooLarge, QStringLiteral("member %1 is too large").arg(QString::fromUtf8(e.name)));
        if (e.method() == 0) {
            e.compressed = e.data;
        } else if (!deflateRaw(e.data, &e.compressed, -1, 9)) {
            return fail(CannotCompress, QStringLiteral("member %1 cannot be compressed").arg(QString::fromUtf8(e.name)));
        }
        if (std::uint64_t(e.compressed.size()) > 0xFFFFFFF0u)
            return fail(TooLarge, QStringLiteral("member %1 is too large").arg(QString::fromUtf8(e.name)));
        const std::uint32_t crc = crc32Of(e.data), comp = std::uint32_t(e.compressed.size()),
                            size = std::uint32_t(e.data.size());
        set32(e.descriptor.data() + 4, crc);
        set32(e.descriptor.data() + 8, comp);
        set32(e.descriptor.data() + 12, size);
        // A header that carried values (always, without a descriptor) gets the new ones.
        unsigned char* h = e.header.data();
        // With a descriptor, a zero field stays zero: a header that left its CRC and sizes to the
        // descriptor is written that way again.
        if (!e.hasDescriptor() || get32(h + 14)) set32(h + 14, crc);
        if (!e.hasDescriptor() || get32(h + 18)) set32(h + 18, comp);
        if (!e.hasDescriptor() || get32(h + 22)) set32(h + 22, size);
    }
    return 0;
}

// An index out of range, or a name over the 65535 bytes that the 16-bit length field can hold, is
// ignored without a report. Offsets shift with the name's length but are left to SaveBytes().
void CZipFile::renameMember(std::size_t k, const QByteArray& name) {
    if (k >= m_localEntries.size() || k >= m_centralEntries.size() || name.size() > 0xFFFF) return;
    m_localEntries[k].name = name;
    set16(m_localEntries[k].header.data() + 26, std::uint16_t(name.size()));
    m_centralEntries[k].name = name;
    set16(m_centralEntries[k].header.data() + 28, std::uint16_t(name.size()));
}

// Renews the size fields alone. crc(), compressedSize() and the compressed buffer still describe
// the old data until compress() runs during a save.
void CZipFile::setMemberData(std::size_t k, QByteArray data) {
    if (k >= m_localEntries.size()) return;
    ZipLocalEntry& e = m_localEntries[k];
    e.data = std::move(data);
    set32(e.descriptor.data() + 12, std::uint32_t(e.data.size()));
    if (!e.hasDescriptor() || get32(e.header.data() + 22)) set32(e.header.data() + 22, std::uint32_t(e.data.size()));
    if (k < m_centralEntries.size()) set32(m_centralEntries[k].header.data() + 24, std::uint32_t(e.data.size()));
}

// out is emptied at the start and filled at the very end, so a failure leaves it empty rather than
// partly written.
int CZipFile::SaveBytes(QByteArray* out) {
    out->clear();
    m_error.clear();
    if (m_localEntries.size() != m_centralEntries.size())
        return fail(Broken, QStringLiteral("members and directory entries differ in number"));
    if (m_localEntries.size() > 0xFFFF) return fail(TooLarge, QStringLiteral("more than 65535 members"));
    // Has to precede the offsets, which are sums over the new compressed sizes.
    if (const int rc = compress()) return rc;
    std::uint64_t offset = 0, cdSize = 0;
    for (std::size_t k = 0; k < m_localEntries.size(); ++k) {
        const ZipLocalEntry& l = m_localEntries[k];
        ZipCentralEntry& c = m_centralEntries[k];
        // Checked before the cast below, which would cut a larger offset to 32 bits.
        if (offset > 0xFFFFFFF0u) return fail(TooLarge, QStringLiteral("the archive exceeds 4 GiB"));
        unsigned char* h = c.header.data();
        set32(h + 42, std::uint32_t(offset));
        set32(h + 16, l.crc());
        set32(h + 20, l.compressedSize());
        set32(h + 24, l.size());
        // Must count exactly what the output loop appends. A first member with a 5-byte name, no
        // extra field, 10 compressed bytes and no descriptor puts the next one at 45.
        offset += 30 + std::uint64_t(l.name.size()) + std::uint64_t(l.extra.size()) + std::uint64_t(l.compressed.size()) +
                  (l.hasDescriptor() ? 16 : 0);
        cdSize += 46 + std::uint64_t(c.name.size()) + std::uint64_t(c.extra.size()) + std::uint64_t(c.comment.size());
    }
    // If that member is alone and there are no comments, the directory takes 51 bytes and the
    // archive 45 + 51 + 22 = 118.
    const std::uint64_t total = offset + cdSize + 22 + std::uint64_t(m_endRecord.comment.size());
    if (offset + cdSize > 0xFFFFFFF0u || total > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return fail(TooLarge, QStringLiteral("the archive exceeds 4 GiB"));
    unsigned char* r = m_endRecord.record.data();
    // The disk numbers of a fresh record are already zero, as a single-file archive needs them.
    if (get32(r) != kEndSig) {   // an archive built in memory
        set32(r, kEndSig);
    }
    // The counts follow the entries actually written (as read for any sound archive).
    set16(r + 8, std::uint16_t(m_centralEntries.size()));
    set16(r + 10, std::uint16_t(m_centralEntries.size()));
    set32(r + 12, std::uint32_t(cdSize));
    // After the loop, offset is the end of the last member and so the start of the directory.
    set32(r + 16, std::uint32_t(offset));
    set16(r + 20, std::uint16_t(m_endRecord.comment.size()));

    QByteArray image;
    image.reserve(qsizetype(total));
    auto put = [&](const auto& arr) { image.append(reinterpret_cast<const char*>(arr.data()), qsizetype(arr.size())); };
    for (const ZipLocalEntry& l : m_localEntries) {
        put(l.header);
        image.append(l.name);
        image.append(l.extra);
        image.append(l.compressed);
        if (l.hasDescriptor()) put(l.descriptor);
    }
    for (const ZipCentralEntry& c : m_centralEntries) {
        put(c.header);
        image.append(c.name);
        image.append(c.extra);
        image.append(c.comment);
    }
    put(m_endRecord.record);
    image.append(m_endRecord.comment);
    *out = std::move(image);
    return 0;
}

int CZipFile::Save(const QString& path) {
    m_error.clear();
    if (path.isEmpty()) return fail(EmptyPath, QStringLiteral("no file name"));
    QByteArray image;
    // The image is complete before the disk is touched, so a failed compression leaves the target
    // as it was.
    if (const int rc = SaveBytes(&image)) return rc;
    if (const int e = writeFileReplacing(path, image))
        return fail(e, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e))));
    // Set after the write has succeeded, so a failed Save keeps the earlier path.
    m_path = path;
    return 0;
}

} // namespace kuv::ooxml
