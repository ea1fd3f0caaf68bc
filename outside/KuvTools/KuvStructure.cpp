/*
 * Builds, seals and checks structures that carry their own size and checksum, and works out the
 * identity of the running executable. A structure is opened over a caller's buffer, filled in, and
 * then closed, which writes the footer; ktCopyStructure accepts its source only after that. Both
 * validity functions share checkFrame and differ in how they bound the readable bytes. The
 * functions work in the caller's memory and allocate nothing for a structure.
 */
#include <KuvStructure.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One step per bit, low bit first: shift right and, when a one falls out, fold in the
            // reflected polynomial. Eight steps give the effect of one whole byte, which lets
            // ktCRC32Bytes advance a byte per lookup.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t readU32(const unsigned char* p) {
    std::uint32_t v;
    // Copying the bytes avoids an unaligned read, as p need not be aligned to 4.
    std::memcpy(&v, p, 4);
    return v;
}

// Size, alignment and footer of a structure whose bytes may be read up to `available`.
int checkFrame(const unsigned char* p, std::size_t available) {
    if (!p) return KT_E_ARGUMENT;
    // This must come before the size word is read, and the size must be checked before it is used
    // to find the footer, or the reads could leave the buffer.
    if (available < KT_MIN_STRUCTURE_SIZE) return KT_E_SIZE;
    const std::uint32_t size = readU32(p);
    if (size < KT_MIN_STRUCTURE_SIZE || size > available) return KT_E_SIZE;
    if (size % 8 != 0) return KT_E_ALIGNMENT;
    if (readU32(p + size - 8) != size) return KT_E_FOOTER;
    // The CRC runs over the stored CRC too, so an intact structure gives the same constant
    // whatever its content, and no separate comparison is needed.
    if (ktCRC32Bytes(p, size) != KT_CRC_RESIDUE) return KT_E_CRC;
    return KT_OK;
}

} // namespace

std::uint32_t ktCRC32Bytes(const void* data, std::size_t count, std::uint32_t crc) {
    const auto& t = crcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    // Undoes the complement that ended the previous call, so a running value continues where it
    // stopped; the default 0 becomes the start value 0xFFFFFFFF.
    std::uint32_t c = ~crc;
    for (std::size_t i = 0; i < count; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t ktCRC32(const char16_t* text) {
    // Null gives 0, the same as an empty text.
    if (!text) return 0;
    std::uint32_t crc = 0;
    for (const char16_t* p = text; *p; ++p) {
        // The low byte goes first by arithmetic, so the result does not depend on the byte order
        // of the machine.
        const unsigned char le[2] = {static_cast<unsigned char>(*p & 0xFF), static_cast<unsigned char>(*p >> 8)};
        crc = ktCRC32Bytes(le, 2, crc);
    }
    return crc;
}

int ktOpenStructure(KuvHeader* buffer, std::uint32_t type, std::uint32_t bufferSize) {
    if (!buffer || (type & KT_DEFINITION_BIT)) return KT_E_ARGUMENT;
    if (bufferSize < KT_MIN_STRUCTURE_SIZE) return KT_E_SIZE;
    if (bufferSize % 8 != 0) return KT_E_ALIGNMENT;
    // Only the header is written. The structure does not pass as valid until ktCloseStructure has
    // written the footer.
    buffer->size = bufferSize;
    buffer->type = type;
    buffer->id = SKuvLoggerStructureId{};
    buffer->time = CKuvTime();
    return KT_OK;
}

int ktCloseStructure(KuvHeader* structure) {
    if (!structure) return KT_E_ARGUMENT;
    const std::uint32_t size = structure->size;
    if (size < KT_MIN_STRUCTURE_SIZE) return KT_E_SIZE;
    if (size % 8 != 0) return KT_E_ALIGNMENT;
    auto* p = reinterpret_cast<unsigned char*>(structure);
    // The size goes in before the CRC is taken because the CRC covers it. For 48 bytes, the size
    // lands at offset 40, the CRC covers bytes 0 to 43 and is stored at 44.
    std::memcpy(p + size - 8, &size, 4);
    const std::uint32_t crc = ktCRC32Bytes(p, size - 4);
    std::memcpy(p + size - 4, &crc, 4);
    return KT_OK;
}

int ktIsStructureValid(const KuvHeader* structure) {
    if (!structure) return KT_E_ARGUMENT;
    // The header's own size serves as the limit, so the caller must guarantee that many readable
    // bytes; for bytes of unknown length use ktIsStructureValidN.
    return checkFrame(reinterpret_cast<const unsigned char*>(structure), structure->size);
}

int ktIsStructureValidN(const void* bytes, std::size_t available) {
    return checkFrame(static_cast<const unsigned char*>(bytes), available);
}

int ktSetStructureTimeLocal(KuvHeader* structure, double localDate) {
    if (!structure) return KT_E_ARGUMENT;
    if (!std::isfinite(localDate)) return KT_E_TIME;
    // The time lies under the CRC, so this and the other header setters belong before
    // ktCloseStructure; a change afterwards means closing again.
    structure->time = CKuvTime(localDate);
    return KT_OK;
}

int ktGetStructureTimeLocal(const KuvHeader* structure, double* localDate) {
    if (!structure || !localDate) return KT_E_ARGUMENT;
    *localDate = structure->time.GetDateLocal();
    return KT_OK;
}

int ktGetStructureTimeUTC(const KuvHeader* structure, double* utcDate) {
    if (!structure || !utcDate) return KT_E_ARGUMENT;
    *utcDate = structure->time.GetDateUTC();
    return KT_OK;
}

int ktSetStructureTimeUTC(KuvHeader* structure, double utcDate) {
    if (!structure) return KT_E_ARGUMENT;
    // FromDateUTC answers a date outside its range with the default time, which looks like a real
    // one, so the range is checked here and reported.
    if (!std::isfinite(utcDate) || utcDate < -657434.0 || utcDate > 2958465.0) return KT_E_TIME;
    structure->time = CKuvTime::FromDateUTC(utcDate);
    return KT_OK;
}

int ktSetStructureCurrentTimeUTC(KuvHeader* structure) {
    if (!structure) return KT_E_ARGUMENT;
    structure->time = CKuvTime::CurrentTime();
    return KT_OK;
}

CKuvTime* ktGetPointerCTimeInHeader(KuvHeader* structure) { return structure ? &structure->time : nullptr; }

const CKuvTime* ktGetPointerCTimeInHeader(const KuvHeader* structure) { return structure ? &structure->time : nullptr; }

int ktCopyStructure(KuvHeader* destination, const KuvHeader* source) {
    if (!destination || !source) return KT_E_ARGUMENT;
    if (const int rc = ktIsStructureValid(source); rc != KT_OK) return rc;
    if (destination->type != source->type || destination->size != source->size) return KT_E_TYPE;
    // memmove allows the two buffers to overlap.
    if (destination != source) std::memmove(destination, source, source->size);
    return KT_OK;
}

int ktSetProgramValuesInHeader(KuvHeader* structure, std::uint64_t programId, std::uint16_t programNumber,
                               bool overwrite) {
    if (!structure) return KT_E_ARGUMENT;
    // Each field is judged by itself: a header with its program identifier set but copy number 0
    // keeps the first and receives the second.
    if (overwrite || structure->id.programId == 0) structure->id.programId = programId;
    if (overwrite || structure->id.programNumber == 0) structure->id.programNumber = programNumber;
    return KT_OK;
}

int ktSetModuleValuesInHeader(KuvHeader* structure, std::uint32_t moduleId, std::uint16_t moduleInstance,
                              bool overwrite) {
    if (!structure) return KT_E_ARGUMENT;
    if (overwrite || structure->id.moduleId == 0) structure->id.moduleId = moduleId;
    if (overwrite || structure->id.moduleInstance == 0) structure->id.moduleInstance = moduleInstance;
    return KT_OK;
}

namespace {

QString selfExeName() {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(target).fileName();
}

// The first free copy slot of this executable's name: a lock file held while the process lives.
std::uint16_t copyNumber() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (dir.isEmpty()) return 1;
    dir += QStringLiteral("/kuvview/copies");
    if (!QDir().mkpath(dir)) return 1;
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString base = selfExeName().toLower();
    for (std::uint16_t n = 1; n < 1000; ++n) {
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/%1.%2.lock").arg(base).arg(n));
        // Close-on-exec keeps a program started by this one from inheriting the descriptor and
        // holding the slot after this process has ended.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return n;   // the descriptor stays open: the slot is ours
        ::close(fd);
    }
    // Without a folder or a free slot the answer is 1, the same as for a first copy.
    return 1;
}

} // namespace

int ktGetNameSelfExe(char16_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return KT_E_ARGUMENT;
    const QString name = selfExeName();
    const int n = std::min<int>(int(name.size()), capacity - 1);
    std::memcpy(buffer, name.utf16(), std::size_t(n) * 2);
    buffer[n] = 0;
    // The buffer is terminated even on failure, when it holds an empty text.
    return name.isEmpty() ? KT_E_SYSTEM : KT_OK;
}

int ktGetNumberSelfExe(std::uint16_t* number) {
    if (!number) return KT_E_ARGUMENT;
    // Runs once per process. A second run would find its own slot locked, since each open carries
    // its own flock, and would answer with a higher number.
    static const std::uint16_t n = copyNumber();
    *number = n;
    return KT_OK;
}
