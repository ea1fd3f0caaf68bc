#pragma once
// Compound files (the structured storage of Office 97-2003 documents): a
// reader of whole files in memory, every sector chain, directory entry and size
// checked against the bytes and the limits, and a writer of new files
// (512-byte sectors, a mini stream for small streams).
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kuv::cfb {

struct CfbLimits {
    std::uint64_t maxFileSize = 512ull << 20;
    std::size_t maxEntries = 100000;      // directory entries
    std::uint64_t maxStreamSize = 256ull << 20;
};

// One directory entry below the root: a storage (with children) or a stream.
struct CfbEntry {
    QString name;
    bool storage = false;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0, modified = 0;
    QByteArray data;                      // streams only
    std::vector<CfbEntry> children;       // storages only
};

class CompoundFile {
public:
    // The root storage's children and class id.
    std::vector<CfbEntry> entries;
    std::array<std::uint8_t, 16> rootClsid{};

    // Reads a compound file. False with the reason for anything that is not a
    // sound compound file within the limits; the object is then empty.
    bool read(const QByteArray& bytes, QString* error, const CfbLimits& limits = {});
    // The file's bytes. False (and why) when a name or size cannot be stored.
    bool write(QByteArray* out, QString* error) const;

    bool load(const QString& path, QString* error, const CfbLimits& limits = {});
    // Writes through a temporary file in the same folder, renamed at the end;
    // nothing is left behind on failure.
    bool save(const QString& path, QString* error) const;

    // A stream of the root storage by name (compared without case), or of a
    // nested storage with "/" between the names; null when there is none.
    const CfbEntry* find(const QString& path) const;
    CfbEntry* find(const QString& path);
    // Sets a root-level stream's bytes, adding the stream when it is missing.
    void setStream(const QString& name, const QByteArray& data);
    void clear();
};

// True when the bytes begin with the compound file signature.
bool isCompoundFile(const QByteArray& bytes);

} // namespace kuv::cfb
