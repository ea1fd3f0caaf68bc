/*
 * Turns the bytes of a compound file into a tree of storages and streams, and builds such bytes
 * again from the tree. Reading goes through a Reader, which takes the header, the FAT, the
 * directory, the mini stream and then the tree in that order, because every step uses tables
 * filled by the one before. Writing does not reuse the old layout: it numbers the entries, counts
 * sectors, assigns them in the FAT and only then fills one buffer. Both directions share the
 * marker values, the 4096-byte cutoff between small and large streams, and the nesting limit.
 * Failures return false with a reason, and a failed read or load leaves the object empty.
 */
#include "CompoundFile.h"

#include <kuv/savefile.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kuv::cfb {

namespace {

// Same value as kNoStream, but this one marks an unused sector in a FAT, while kNoStream marks an
// absent link between directory entries.
constexpr std::uint32_t kFree = 0xFFFFFFFFu;
constexpr std::uint32_t kEnd = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
// Chain links above this are markers, not sector numbers. chain() rejects them when following
// links, and write() refuses files whose sector count reaches it.
constexpr std::uint32_t kMaxReg = 0xFFFFFFFAu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Streams below this size live in 64-byte pieces of the mini stream, others in whole sectors. 4095
// bytes take 64 pieces; 4096 bytes take eight 512-byte sectors. Reader and write() must agree on
// the comparison, or a stream would be looked up in the wrong table.
constexpr std::uint32_t kMiniCutoff = 4096;
// Bounds the recursion in children() and addChildren(), which descend one call per storage level.
constexpr int kMaxDepth = 64;

// The casts through uint8_t matter where char is signed: a byte such as 0xFE would otherwise widen
// to a negative number and spoil the upper bits.
std::uint16_t u16(const char* p) {
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}
std::uint32_t u32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}
// Low half first, matching put64.
std::uint64_t u64(const char* p) { return u32(p) | std::uint64_t(u32(p + 4)) << 32; }
void put16(char* p, std::uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
void put64(char* p, std::uint64_t v) {
    put32(p, std::uint32_t(v));
    put32(p + 4, std::uint32_t(v >> 32));
}

// One 128-byte directory slot as decoded. The links are indexes into m_entries and are not checked
// here; children() checks them when it follows them.
struct RawEntry {
    QString name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0, modified = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// Meant for a single run: the tables are appended to and not cleared at the start, so a second
// file needs a new Reader.
class Reader {
public:
    Reader(const QByteArray& bytes, const CfbLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    // On failure *out may already hold some entries or the root's class id; CompoundFile::read
    // clears it then.
    bool run(CompoundFile* out, QString* error) {
        m_error = error;
        if (std::uint64_t(m_bytes.size()) > m_limits.maxFileSize) return fail(QStringLiteral("the file is larger than the limit"));
        // 512 bytes are needed before any header field is read: the last of the 109 FAT sector
        // numbers ends at 76 + 4 * 109 = 512.
        if (m_bytes.size() < 512 || std::memcmp(m_bytes.constData(), kSignature, 8) != 0)
            return fail(QStringLiteral("not a compound file (no signature)"));
        const char* h = m_bytes.constData();
        const std::uint16_t major = u16(h + 26);
        if (u16(h + 28) != 0xFFFE) return fail(QStringLiteral("unknown byte order mark"));
        const std::uint16_t shift = u16(h + 30);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            return fail(QStringLiteral("unsupported version %1 or sector size 2^%2").arg(major).arg(shift));
        if (u16(h + 32) != 6) return fail(QStringLiteral("unsupported mini sector size"));
        m_sector = 1u << shift;
        m_major = major;
        // In version 4 the header takes a whole 4096-byte sector, so the 512-byte check above is
        // not enough. The sector count below subtracts m_sector from the size as unsigned numbers
        // and would wrap without this. For 512-byte sectors, a 1212-byte file has 700 bytes after
        // the header and counts 2 sectors.
        if (std::uint64_t(m_bytes.size()) < m_sector) return fail(QStringLiteral("the file ends inside its header"));
        // A last sector cut short reads as if padded with zeros.
        m_sectors = std::uint32_t((std::uint64_t(m_bytes.size()) - m_sector + m_sector - 1) / m_sector);
        const std::uint32_t numFat = u32(h + 44);
        const std::uint32_t dirStart = u32(h + 48);
        m_cutoff = u32(h + 56);
        if (m_cutoff != kMiniCutoff) return fail(QStringLiteral("unsupported mini stream cutoff %1").arg(m_cutoff));
        const std::uint32_t miniFatStart = u32(h + 60);
        const std::uint32_t numMiniFat = u32(h + 64);
        std::uint32_t difatNext = u32(h + 68);
        const std::uint32_t numDifat = u32(h + 72);
        // Both counts come from the file, so they are held to the number of sectors present before
        // they steer loops and memory reservations.
        if (numFat > m_sectors) return fail(QStringLiteral("more FAT sectors (%1) than the file holds").arg(numFat));
        if (numDifat > m_sectors) return fail(QStringLiteral("more DIFAT sectors than the file holds"));

        // The FAT's sector numbers: 109 in the header, the rest in the DIFAT chain.
        std::vector<std::uint32_t> fatSectors;
        for (int i = 0; i < 109 && fatSectors.size() < numFat; ++i) fatSectors.push_back(u32(h + 76 + 4 * i));
        std::vector<bool> seenDifat(m_sectors, false);
        // The last 4 bytes of a DIFAT sector link to the next one, leaving 127 FAT numbers in a
        // 512-byte sector and 1023 in a 4096-byte one.
        const std::uint32_t perDifat = m_sector / 4 - 1;
        // Runs only when the header's 109 numbers are not enough. With 512-byte sectors and 300
        // FAT sectors, 109 come from the header, 127 from the first DIFAT sector and 64 from the
        // second.
        for (std::uint32_t n = 0; fatSectors.size() < numFat; ++n) {
            if (n >= numDifat || difatNext >= m_sectors) return fail(QStringLiteral("the DIFAT chain ends early"));
            if (seenDifat[difatNext]) return fail(QStringLiteral("the DIFAT chain loops"));
            seenDifat[difatNext] = true;
            const QByteArray s = sectorBytes(difatNext);
            for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < numFat; ++i)
                fatSectors.push_back(u32(s.constData() + 4 * i));
            difatNext = u32(s.constData() + 4 * perDifat);
        }
        // The FAT sectors are joined in list order into one table, so that m_fat[s] is the sector
        // following s. Changing the order would break every chain.
        m_fat.reserve(std::size_t(numFat) * (m_sector / 4));
        for (std::uint32_t fs : fatSectors) {
            if (fs >= m_sectors) return fail(QStringLiteral("a FAT sector lies outside the file"));
            const QByteArray s = sectorBytes(fs);
            for (std::uint32_t i = 0; i < m_sector / 4; ++i) m_fat.push_back(u32(s.constData() + 4 * i));
        }

        // The directory.
        std::vector<std::uint32_t> dirChain;
        // No directory length is read from the header, so the sector count of the file serves as
        // the upper bound.
        if (!chain(m_fat, dirStart, m_sectors, &dirChain, QStringLiteral("directory"))) return false;
        if (dirChain.empty()) return fail(QStringLiteral("the directory is empty"));
        const std::size_t perSector = m_sector / 128;
        // The extra perSector allows for unused slots in the last sector. With a limit of 10 and 4
        // slots per sector, 12 slots pass and 16 fail.
        if (dirChain.size() * perSector > m_limits.maxEntries + perSector)
            return fail(QStringLiteral("more directory entries than the limit"));
        m_entries.reserve(dirChain.size() * perSector);
        for (std::uint32_t ds : dirChain) {
            const QByteArray s = sectorBytes(ds);
            for (std::size_t i = 0; i < perSector; ++i)
                if (!readEntry(s.constData() + 128 * i)) return false;
        }
        if (m_entries.empty() || m_entries[0].type != 5) return fail(QStringLiteral("the first directory entry is not the root"));

        // The mini stream and its FAT.
        const RawEntry& root = m_entries[0];
        std::vector<std::uint32_t> miniFatChain;
        // Without a mini FAT the table stays empty, and any small stream that has bytes then fails
        // in miniStream().
        if (numMiniFat > 0 && miniFatStart != kEnd) {
            // The header's count is an upper bound only: a longer chain is an error, a shorter one
            // is accepted.
            if (!chain(m_fat, miniFatStart, numMiniFat, &miniFatChain, QStringLiteral("mini FAT"))) return false;
            for (std::uint32_t ms : miniFatChain) {
                const QByteArray s = sectorBytes(ms);
                for (std::uint32_t i = 0; i < m_sector / 4; ++i) m_miniFat.push_back(u32(s.constData() + 4 * i));
            }
        }
        // In version 3 only the low 32 bits of a size count; the upper half is dropped here and in
        // children().
        const std::uint64_t rootSize = m_major == 3 ? (root.size & 0xFFFFFFFFu) : root.size;
        // The root entry's start and size describe the mini stream. It lies in ordinary sectors
        // even when it is smaller than the cutoff, hence bigStream without a size test. It must be
        // loaded before children(), which cuts the small streams out of it.
        if (rootSize > 0 && root.start != kEnd) {
            if (!bigStream(root.start, rootSize, &m_mini, QStringLiteral("mini stream"))) return false;
        }

        // The tree below the root.
        m_seen.assign(m_entries.size(), false);
        // Marks the root as visited, so a link back to entry 0 is reported as a loop.
        m_seen[0] = true;
        out->rootClsid = root.clsid;
        if (!children(root.child, &out->entries, 0)) return false;
        return true;
    }

private:
    // Returns false so that callers can report and leave in one statement; the error pointer may
    // be null.
    bool fail(const QString& why) {
        if (m_error) *m_error = why;
        return false;
    }

    // Sector 0 starts after the header, hence the + 1. A number past the end gives a sector of
    // zeros, so callers that must refuse this, such as the FAT loop and bigStream(), compare with
    // m_sectors themselves.
    QByteArray sectorBytes(std::uint32_t n) const {
        const std::uint64_t off = (std::uint64_t(n) + 1) * m_sector;
        QByteArray s = m_bytes.mid(qsizetype(off), qsizetype(m_sector));
        if (std::uint64_t(s.size()) < m_sector) s.append(QByteArray(qsizetype(m_sector) - s.size(), '\0'));
        return s;
    }

    // Follows a chain from start, at most maxCount links, within the table.
    bool chain(const std::vector<std::uint32_t>& fat, std::uint32_t start, std::uint64_t maxCount,
               std::vector<std::uint32_t>* out, const QString& what) {
        // One flag per table entry ends a looping chain at its first repeated sector. Callers pass
        // an empty out, since its size is what counts against maxCount.
        std::vector<bool> seen(fat.size(), false);
        std::uint32_t s = start;
        // A start of kEnd gives an empty chain and succeeds; callers that need sectors check the
        // length afterwards.
        while (s != kEnd) {
            // Must come before seen[s] and fat[s] are indexed. It catches the free marker as well
            // as numbers beyond the table.
            if (s >= fat.size() || s > kMaxReg) return fail(QStringLiteral("the %1 chain leaves the table").arg(what));
            if (seen[s]) return fail(QStringLiteral("the %1 chain loops").arg(what));
            // Tested before the sector is added: with maxCount 3, a fourth sector fails.
            if (out->size() >= maxCount) return fail(QStringLiteral("the %1 chain is longer than its size").arg(what));
            seen[s] = true;
            out->push_back(s);
            s = fat[s];
        }
        return true;
    }

    // The size is checked against the limit and the file before anything is reserved, so a false
    // size cannot cause a huge allocation. 5000 bytes with 512-byte sectors need 10 sectors; 5120
    // bytes are gathered and the last 120 cut off.
    bool bigStream(std::uint32_t start, std::uint64_t size, QByteArray* out, const QString& what) {
        if (size > m_limits.maxStreamSize) return fail(QStringLiteral("the %1 is larger than the limit").arg(what));
        const std::uint64_t need = (size + m_sector - 1) / m_sector;
        if (need > m_sectors) return fail(QStringLiteral("the %1 is larger than the file").arg(what));
        std::vector<std::uint32_t> c;
        if (!chain(m_fat, start, need, &c, what)) return false;
        // chain() has already refused more than need sectors, so after this test the length is
        // exactly need.
        if (c.size() < need) return fail(QStringLiteral("the %1 chain is shorter than its size").arg(what));
        out->clear();
        out->reserve(qsizetype(size));
        for (std::uint32_t s : c) {
            if (s >= m_sectors) return fail(QStringLiteral("the %1 chain leaves the file").arg(what));
            out->append(sectorBytes(s));
        }
        out->truncate(qsizetype(size));
        return true;
    }

    // Like bigStream, but the chain runs through m_miniFat and its numbers count 64-byte pieces of
    // m_mini. A 100-byte stream needs 2 pieces; 128 bytes are gathered and 28 cut off.
    bool miniStream(std::uint32_t start, std::uint64_t size, QByteArray* out, const QString& what) {
        const std::uint64_t need = (size + 63) / 64;
        std::vector<std::uint32_t> c;
        if (!chain(m_miniFat, start, need, &c, what)) return false;
        if (c.size() < need) return fail(QStringLiteral("the %1 chain is shorter than its size").arg(what));
        out->clear();
        out->reserve(qsizetype(size));
        for (std::uint32_t s : c) {
            const std::uint64_t off = std::uint64_t(s) * 64;
            // The append below copies from a raw pointer and does no checking of its own, so the
            // whole piece must lie within m_mini first.
            if (off + 64 > std::uint64_t(m_mini.size())) return fail(QStringLiteral("the %1 lies outside the mini stream").arg(what));
            out->append(m_mini.constData() + off, 64);
        }
        out->truncate(qsizetype(size));
        return true;
    }

    // p must point to 128 readable bytes. Unused slots (type 0) are stored too, because the links
    // name entries by their position in m_entries.
    bool readEntry(const char* p) {
        RawEntry e;
        const std::uint16_t nameBytes = u16(p + 64);
        e.type = std::uint8_t(p[66]);
        if (e.type != 0 && e.type != 1 && e.type != 2 && e.type != 5)
            return fail(QStringLiteral("directory entry %1 has an unknown type").arg(m_entries.size()));
        if (e.type != 0) {
            // The name field is 64 bytes long; a larger length would read into the fields behind
            // it.
            if (nameBytes > 64 || nameBytes % 2 != 0)
                return fail(QStringLiteral("directory entry %1 has a bad name length").arg(m_entries.size()));
            // The stored length is in bytes and includes a closing zero character: 18 bytes give
            // the 8 characters of "Workbook".
            const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
            for (int i = 0; i < chars; ++i) e.name.append(QChar(u16(p + 2 * i)));
        }
        e.left = u32(p + 68);
        e.right = u32(p + 72);
        e.child = u32(p + 76);
        std::memcpy(e.clsid.data(), p + 80, 16);
        e.stateBits = u32(p + 96);
        e.created = u64(p + 100);
        e.modified = u64(p + 108);
        e.start = u32(p + 116);
        e.size = u64(p + 120);
        m_entries.push_back(std::move(e));
        return true;
    }

    // The entries of the sibling tree at id, in order, each read whole.
    bool children(std::uint32_t id, std::vector<CfbEntry>* out, int depth) {
        // Only nested storages add to the depth. Siblings are walked in order (left, entry, right)
        // with a stack of their own, so a long one-sided sibling tree does not deepen the
        // recursion.
        if (depth > kMaxDepth) return fail(QStringLiteral("storages nested deeper than %1").arg(kMaxDepth));
        std::vector<std::uint32_t> stack;
        std::uint32_t cur = id;
        while (cur != kNoStream || !stack.empty()) {
            while (cur != kNoStream) {
                if (cur >= m_entries.size()) return fail(QStringLiteral("a directory link leaves the directory"));
                // m_seen is shared by the whole directory, so this also refuses an entry reached
                // from two different storages.
                if (m_seen[cur]) return fail(QStringLiteral("the directory tree loops"));
                m_seen[cur] = true;
                stack.push_back(cur);
                cur = m_entries[cur].left;
            }
            const std::uint32_t n = stack.back();
            stack.pop_back();
            // The reference stays valid through the recursive call below, since m_entries no
            // longer grows once the tree is walked.
            const RawEntry& r = m_entries[n];
            if (r.type == 1 || r.type == 2) {
                CfbEntry e;
                e.name = r.name;
                e.storage = r.type == 1;
                e.clsid = r.clsid;
                e.stateBits = r.stateBits;
                e.created = r.created;
                e.modified = r.modified;
                if (e.storage) {
                    if (!children(r.child, &e.children, depth + 1)) return false;
                } else {
                    const std::uint64_t size = m_major == 3 ? (r.size & 0xFFFFFFFFu) : r.size;
                    if (size > m_limits.maxStreamSize)
                        return fail(QStringLiteral("stream \"%1\" is larger than the limit").arg(r.name));
                    const QString what = QStringLiteral("stream \"%1\"").arg(r.name);
                    // The size alone decides where the stream is read from. An empty stream keeps
                    // empty data and its start is not looked at.
                    if (size > 0 && !(size < m_cutoff ? miniStream(r.start, size, &e.data, what)
                                                       : bigStream(r.start, size, &e.data, what)))
                        return false;
                }
                out->push_back(std::move(e));
            } else if (r.type != 0) {
                return fail(QStringLiteral("a second root entry in the directory tree"));
            }
            // The right subtree comes after the entry itself, which gives the order of the sibling
            // tree. That order is not compared with nameLess; write() sorts again.
            cur = r.right;
        }
        return true;
    }

    // A reference, not a copy: the caller's bytes must outlive the Reader.
    const QByteArray& m_bytes;
    CfbLimits m_limits;
    QString* m_error = nullptr;
    std::uint32_t m_sector = 512, m_sectors = 0, m_cutoff = kMiniCutoff;
    std::uint16_t m_major = 3;
    // Next-link tables, indexed by sector number and by 64-byte piece number respectively.
    std::vector<std::uint32_t> m_fat, m_miniFat;
    std::vector<RawEntry> m_entries;
    // One flag per directory entry, sized only after the directory has been read.
    std::vector<bool> m_seen;
    QByteArray m_mini;
};

// Directory order: shorter names first, then by the upper-cased names.
bool nameLess(const QString& a, const QString& b) {
    // Length decides before spelling, so "B" comes before "AA". Names differing only in case are
    // equal here, and write() relies on this to find duplicates.
    if (a.size() != b.size()) return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

// A directory slot being prepared by write(). Its index in the list is its directory number. src
// points into the entries being written, so they must not change meanwhile. An empty stream keeps
// start at kEnd.
struct OutEntry {
    const CfbEntry* src = nullptr;   // null for the root
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    bool red = false;
    std::uint32_t start = kEnd;
    std::uint64_t size = 0;
};

} // namespace

// Looks at the signature only; a true result does not mean that the file can be read.
bool isCompoundFile(const QByteArray& bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.constData(), kSignature, 8) == 0;
}

void CompoundFile::clear() {
    entries.clear();
    rootClsid = {};
}

// Clears before and after a failed run, so callers see either the complete tree or none. error is
// written only on failure.
bool CompoundFile::read(const QByteArray& bytes, QString* error, const CfbLimits& limits) {
    clear();
    Reader r(bytes, limits);
    if (!r.run(this, error)) {
        clear();
        return false;
    }
    return true;
}

bool CompoundFile::load(const QString& path, QString* error, const CfbLimits& limits) {
    clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    // Checked before readAll so that an oversized file is not pulled into memory; read() applies
    // the limit again to the bytes.
    if (std::uint64_t(f.size()) > limits.maxFileSize) {
        if (error) *error = QStringLiteral("%1 is larger than the limit").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A short read would otherwise look like a damaged file; here it is reported as a read error.
    if (bytes.size() != f.size()) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return read(bytes, error, limits);
}

bool CompoundFile::save(const QString& path, QString* error) const {
    QByteArray bytes;
    // The bytes are complete in memory before the target path is touched, so a tree that cannot be
    // stored leaves an existing file alone.
    if (!write(&bytes, error)) return false;
    QString why;
    if (!SaveFileBytes(path, bytes, &why)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

namespace {
// Takes one path part per call: "A/B" looks for "A" in this list, then for "B" among its children.
// Case is ignored. A stream named like a part that is followed by a slash is passed over. The
// pointer is into the vector, so adding entries to that list can invalidate it.
template <class E>
E* findIn(std::vector<E>& list, const QString& path) {
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? path : path.left(slash);
    for (E& e : list)
        if (e.name.compare(head, Qt::CaseInsensitive) == 0) {
            if (slash < 0) return &e;
            if (e.storage) return findIn(e.children, path.mid(slash + 1));
        }
    return nullptr;
}
} // namespace

const CfbEntry* CompoundFile::find(const QString& path) const {
    // The cast lets both overloads share findIn, which changes nothing; the result is handed back
    // as const.
    return findIn(const_cast<std::vector<CfbEntry>&>(entries), path);
}
CfbEntry* CompoundFile::find(const QString& path) { return findIn(entries, path); }

// Works on the top level only and does not split the name at slashes. An existing stream gets new
// data and keeps its other fields. The name is not checked here; write() refuses what cannot be
// stored.
void CompoundFile::setStream(const QString& name, const QByteArray& data) {
    for (CfbEntry& e : entries)
        if (!e.storage && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.data = data;
            return;
        }
    CfbEntry e;
    e.name = name;
    e.data = data;
    entries.push_back(std::move(e));
}

// Writes version 3 with 512-byte sectors, whichever version was read. *out is assigned only at the
// very end, so a failure leaves it as it was.
bool CompoundFile::write(QByteArray* out, QString* error) const {
    constexpr std::uint32_t kSector = 512;
    // Slot 0 is the root, whose entry has no src; loops over real entries therefore start at 1.
    std::vector<OutEntry> list(1);
    QString why;
    // Entries numbered depth first; each storage's children form a balanced tree.
    std::function<std::uint32_t(const std::vector<CfbEntry>&, int)> addChildren =
        [&](const std::vector<CfbEntry>& kids, int depth) -> std::uint32_t {
        // An empty storage also yields kNoStream, so callers tell failure by why being set and not
        // by the returned number.
        if (kids.empty()) return kNoStream;
        if (depth > kMaxDepth) {
            why = QStringLiteral("storages nested deeper than %1").arg(kMaxDepth);
            return kNoStream;
        }
        std::vector<const CfbEntry*> sorted;
        for (const CfbEntry& k : kids) {
            // 31 characters and the closing zero fill the 64-byte name field.
            if (k.name.isEmpty() || k.name.size() > 31 || k.name.contains(QLatin1Char('/')) ||
                k.name.contains(QLatin1Char('\\')) || k.name.contains(QLatin1Char(':')) || k.name.contains(QLatin1Char('!'))) {
                why = QStringLiteral("the name \"%1\" cannot be stored").arg(k.name);
                return kNoStream;
            }
            sorted.push_back(&k);
        }
        std::sort(sorted.begin(), sorted.end(), [](const CfbEntry* a, const CfbEntry* b) { return nameLess(a->name, b->name); });
        // After sorting, equal names stand next to each other, so comparing neighbours finds every
        // duplicate.
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (!nameLess(sorted[i - 1]->name, sorted[i]->name)) {
                why = QStringLiteral("the name \"%1\" is used twice in one storage").arg(sorted[i]->name);
                return kNoStream;
            }
        // The siblings are appended as one block before any of their children, so sorted[i] has
        // the number base + i. Both build and the loop over storages depend on this.
        const std::uint32_t base = std::uint32_t(list.size());
        for (const CfbEntry* k : sorted) {
            OutEntry e;
            e.src = k;
            list.push_back(e);
        }
        int maxDepth = 0;
        // The middle name becomes the parent of the two halves. Six names give number 3 on top, 1
        // and 5 below it, and 0, 2 and 4 at depth 2, which paint then makes red.
        std::function<std::uint32_t(int, int, int)> build = [&](int lo, int hi, int d) -> std::uint32_t {
            if (lo >= hi) return kNoStream;
            const int mid = (lo + hi) / 2;
            maxDepth = std::max(maxDepth, d);
            const std::uint32_t id = base + std::uint32_t(mid);
            list[id].left = build(lo, mid, d + 1);
            list[id].right = build(mid + 1, hi, d + 1);
            return id;
        };
        const std::uint32_t top = build(0, int(sorted.size()), 0);
        // The deepest level red (below a black root) keeps the tree a valid red-black tree.
        std::function<void(std::uint32_t, int)> paint = [&](std::uint32_t id, int d) {
            if (id == kNoStream) return;
            list[id].red = d == maxDepth && d > 0;
            paint(list[id].left, d + 1);
            paint(list[id].right, d + 1);
        };
        paint(top, 0);
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i]->storage) {
                // The number is kept in c before list is indexed, because the call appends to list
                // and may move its elements.
                const std::uint32_t c = addChildren(sorted[i]->children, depth + 1);
                if (!why.isEmpty()) return kNoStream;
                list[base + i].child = c;
            }
        return top;
    };
    list[0].child = addChildren(entries, 0);
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }

    // Small streams into the mini stream, the others into sectors of their own.
    QByteArray mini;
    // Grows in step with mini, one entry per 64 bytes, so its size is also the next free piece
    // number.
    std::vector<std::uint32_t> miniFat;
    std::uint64_t bigSectors = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
        OutEntry& e = list[i];
        if (e.src->storage) continue;
        e.size = std::uint64_t(e.src->data.size());
        if (e.size > 0xFFFFFFFFull) {
            if (error) *error = QStringLiteral("stream \"%1\" is too large").arg(e.src->name);
            return false;
        }
        if (e.size == 0) continue;
        if (e.size < kMiniCutoff) {
            const std::uint32_t first = std::uint32_t(miniFat.size());
            const std::uint32_t n = std::uint32_t((e.size + 63) / 64);
            // Links the pieces one after another. With 3 pieces already used, a 100-byte stream
            // starts at 3, gets the entries 4 and kEnd, and is padded with 28 zero bytes.
            for (std::uint32_t k = 0; k < n; ++k) miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
            e.start = first;
            mini.append(e.src->data);
            mini.append(QByteArray(qsizetype(n) * 64 - e.src->data.size(), '\0'));
        } else {
            // Large streams are only counted here; their start is known once the FAT and the other
            // runs have been placed.
            bigSectors += (e.size + kSector - 1) / kSector;
        }
    }
    const std::uint64_t miniSectors = (std::uint64_t(mini.size()) + kSector - 1) / kSector;
    const std::uint64_t miniFatSectors = (miniFat.size() * 4 + kSector - 1) / kSector;
    const std::uint64_t dirSectors = (list.size() * 128 + kSector - 1) / kSector;
    const std::uint64_t dataSectors = miniFatSectors + dirSectors + miniSectors + bigSectors;
    std::uint64_t fatSectors = 0, difatSectors = 0;
    // The FAT must also cover its own sectors and those of the DIFAT, so the counts are repeated
    // until they settle. 128 data sectors first need 1 FAT sector, which makes 129 in total and
    // needs 2; 130 still needs 2, and the loop ends.
    for (;;) {
        const std::uint64_t total = dataSectors + fatSectors + difatSectors;
        const std::uint64_t needFat = (total + 127) / 128;
        // The header lists 109 FAT sectors and each DIFAT sector 127 more: 110 to 236 need one
        // DIFAT sector, 237 need two.
        const std::uint64_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const std::uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
    // Keeps sector numbers below the marker values and must come before they are narrowed to 32
    // bits.
    if (totalSectors >= kMaxReg) {
        if (error) *error = QStringLiteral("the file would be too large");
        return false;
    }

    // Entries beyond the last used sector stay kFree, filling up the last FAT sector.
    std::vector<std::uint32_t> fat(std::size_t(fatSectors * 128), kFree);
    std::uint32_t next = 0;
    // Reserves n consecutive sectors and chains them. With next at 10 and n of 3, entries 10 and
    // 11 point to 11 and 12, entry 12 is kEnd, and 10 is returned.
    auto runOf = [&](std::uint64_t n) -> std::uint32_t {
        if (n == 0) return kEnd;
        const std::uint32_t first = next;
        for (std::uint64_t k = 0; k < n; ++k, ++next) fat[next] = k + 1 < n ? next + 1 : kEnd;
        return first;
    };
    // From here on the order of the steps is the layout of the file. Together they must use
    // exactly the sectors counted above, or the table and the buffer would not match.
    const std::uint32_t fatFirst = next;
    // FAT and DIFAT sectors are not chained in the FAT; they carry their own markers and are found
    // through the header.
    for (std::uint64_t k = 0; k < fatSectors; ++k) fat[next++] = kFatSect;
    const std::uint32_t difatFirst = next;
    for (std::uint64_t k = 0; k < difatSectors; ++k) fat[next++] = kDifSect;
    const std::uint32_t miniFatStart = runOf(miniFatSectors);
    const std::uint32_t dirStart = runOf(dirSectors);
    list[0].start = runOf(miniSectors);
    list[0].size = std::uint64_t(mini.size());
    for (std::size_t i = 1; i < list.size(); ++i) {
        OutEntry& e = list[i];
        // Same condition and rounding as in the count of bigSectors, so the runs fit the table.
        if (!e.src->storage && e.size >= kMiniCutoff) e.start = runOf((e.size + kSector - 1) / kSector);
    }

    // One extra sector for the header. Header fields, padding and unused slots not written below
    // rely on the zero fill.
    QByteArray file(qsizetype((totalSectors + 1) * kSector), '\0');
    char* h = file.data();
    std::memcpy(h, kSignature, 8);
    put16(h + 24, 0x3E);
    // This version, the shift 9 for 512-byte sectors and the shift 6 for 64-byte pieces are values
    // that Reader::run accepts.
    put16(h + 26, 3);
    put16(h + 28, 0xFFFE);
    put16(h + 30, 9);
    put16(h + 32, 6);
    put32(h + 44, std::uint32_t(fatSectors));
    put32(h + 48, dirStart);
    put32(h + 56, kMiniCutoff);
    put32(h + 60, miniFatSectors ? miniFatStart : kEnd);
    put32(h + 64, std::uint32_t(miniFatSectors));
    put32(h + 68, difatSectors ? difatFirst : kEnd);
    put32(h + 72, std::uint32_t(difatSectors));
    auto sector = [&](std::uint32_t n) { return file.data() + (std::uint64_t(n) + 1) * kSector; };
    // The FAT sectors are consecutive, so the i-th has the number fatFirst + i; unused places are
    // marked free.
    for (int i = 0; i < 109; ++i) put32(h + 76 + 4 * i, std::uint64_t(i) < fatSectors ? fatFirst + std::uint32_t(i) : kFree);
    for (std::uint64_t d = 0; d < difatSectors; ++d) {
        char* s = sector(difatFirst + std::uint32_t(d));
        for (std::uint32_t i = 0; i < 127; ++i) {
            // Continues the numbering after the header's 109: the second DIFAT sector starts at
            // 236.
            const std::uint64_t idx = 109 + d * 127 + i;
            put32(s + 4 * i, idx < fatSectors ? fatFirst + std::uint32_t(idx) : kFree);
        }
        put32(s + 508, d + 1 < difatSectors ? difatFirst + std::uint32_t(d) + 1 : kEnd);
    }
    for (std::uint64_t k = 0; k < fatSectors; ++k) {
        char* s = sector(fatFirst + std::uint32_t(k));
        for (std::uint32_t i = 0; i < 128; ++i) put32(s + 4 * i, fat[k * 128 + i]);
    }
    for (std::uint64_t k = 0; k < miniFatSectors; ++k) {
        char* s = sector(miniFatStart + std::uint32_t(k));
        for (std::uint32_t i = 0; i < 128; ++i) {
            const std::uint64_t idx = k * 128 + i;
            put32(s + 4 * i, idx < miniFat.size() ? miniFat[idx] : kFree);
        }
    }
    // Covers every slot of the directory sectors. Five entries take 2 sectors with 8 slots, and
    // the last three are written as unused: type 0 from the zero fill, and no links.
    for (std::size_t i = 0; i < dirSectors * 4; ++i) {
        char* p = sector(dirStart + std::uint32_t(i / 4)) + 128 * (i % 4);
        if (i >= list.size()) {
            put32(p + 68, kNoStream);
            put32(p + 72, kNoStream);
            put32(p + 76, kNoStream);
            continue;
        }
        const OutEntry& e = list[i];
        const QString name = e.src ? e.src->name : QStringLiteral("Root Entry");
        for (qsizetype c = 0; c < name.size(); ++c) put16(p + 2 * c, name[c].unicode());
        // Counts the closing zero, the reverse of what readEntry() takes off.
        put16(p + 64, std::uint16_t((name.size() + 1) * 2));
        p[66] = char(e.src ? (e.src->storage ? 1 : 2) : 5);
        p[67] = char(e.red ? 0 : 1);
        put32(p + 68, e.left);
        put32(p + 72, e.right);
        put32(p + 76, e.child);
        if (e.src) {
            std::memcpy(p + 80, e.src->clsid.data(), 16);
            put32(p + 96, e.src->stateBits);
            // Times are written for storages only; in stream entries and the root they stay zero.
            if (e.src->storage) {
                put64(p + 100, e.src->created);
                put64(p + 108, e.src->modified);
            }
        } else {
            std::memcpy(p + 80, rootClsid.data(), 16);
        }
        // The root counts as a stream here, since its start and size locate the mini stream.
        // Storages get zero for both.
        const bool stream = !e.src || !e.src->storage;
        put32(p + 116, stream ? e.start : 0);
        put64(p + 120, stream ? e.size : 0);
    }
    // Copies along the FAT chain from start. The last sector may be filled only in part and keeps
    // its zeros behind the data; the loop ends on the data's size, before the kEnd link is used.
    auto copyRun = [&](std::uint32_t start, const QByteArray& data) {
        std::uint32_t s = start;
        for (qsizetype off = 0; off < data.size(); off += kSector, s = fat[s])
            std::memcpy(sector(s), data.constData() + off, std::size_t(std::min<qsizetype>(kSector, data.size() - off)));
    };
    if (!mini.isEmpty()) copyRun(list[0].start, mini);
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!list[i].src->storage && list[i].size >= kMiniCutoff) copyRun(list[i].start, list[i].src->data);
    *out = std::move(file);
    return true;
}

} // namespace kuv::cfb
