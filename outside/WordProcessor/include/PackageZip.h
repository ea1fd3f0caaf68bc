#pragma once
// The word processor's own zip container of its document packages: a reader of
// whole archives in memory (stored and deflated entries; every size, offset and
// CRC-32 checked against the bytes and the limits; no ZIP64, no encryption) and
// a writer. Kept apart from the components' package code, so a wrong header
// field or offset on either side shows up against the other.
//
//   local header   "PK\3\4", version 20, flags (bit 11: UTF-8 name), method,
//                  time, date, CRC-32, compressed size, size, name length,
//                  extra length, name, extra, data
//   central entry  "PK\1\2", version made by, version 20, flags, method, time,
//                  date, CRC-32, sizes, name, extra and comment lengths, disk 0,
//                  attributes, the local header's offset, name
//   end record     "PK\5\6", disks 0, entry counts, directory size and offset,
//                  comment length, comment
#include <kuv/types.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::word {

struct ZipPart {
    QString name;
    QByteArray data;
};

struct ZipBounds {
    std::size_t maxEntries = 10000;
    std::uint64_t maxEntryBytes = 256ull << 20;
    std::uint64_t maxTotalBytes = 1ull << 30;
};

// Every entry of the archive in directory order; false with the reason for an
// archive that is not sound or goes beyond the bounds (nothing is kept then).
KUV_API bool readZipParts(const QByteArray& archive, std::vector<ZipPart>* out, QString* error,
                          const ZipBounds& bounds = {});
// The archive of the parts in their order, deflated unless `deflate` is false;
// time 00:00:00 and date 1980-01-01 on every entry. Empty for more than 65534
// parts or 4 GiB.
KUV_API QByteArray writeZipParts(const std::vector<ZipPart>& parts, bool deflate = true);

} // namespace kuv::word
