#pragma once
// Self-describing structures of the tools library. A structure is a 40-byte
// header (size, type, the sender's identifiers, time), its payload and an
// 8-byte footer (the size again and the CRC-32 of every byte before the CRC).
// The size is a multiple of 8 and at least 48. A type with bit 31 set marks a
// structure definition; bits 0 to 30 are the structure id. All numbers are
// little-endian. Every function returns 0 (KT_OK) on success.
#include <KuvTime.h>

#include <cstddef>
#include <cstdint>

// Who sent a structure: the identifier field of the header.
struct SKuvLoggerStructureId {
    std::uint64_t programId = 0;        // CRC-32 of the executable's lower-cased file name
    std::uint32_t moduleId = 0;         // CRC-32 of the module's lower-cased application name
    std::uint16_t programNumber = 0;    // the running copy of the executable, from 1
    std::uint16_t moduleInstance = 0;   // the component's creation number in its module, from 1
};
static_assert(sizeof(SKuvLoggerStructureId) == 16, "the identifier field of a structure header");

struct KuvHeader {
    std::uint32_t size;
    std::uint32_t type;
    SKuvLoggerStructureId id;
    CKuvTime time;
};
static_assert(sizeof(KuvHeader) == 40, "the structure header");

struct KuvFooter {
    std::uint32_t size;
    std::uint32_t crc;
};

constexpr std::uint32_t KT_HEADER_SIZE = 40;
constexpr std::uint32_t KT_FOOTER_SIZE = 8;
constexpr std::uint32_t KT_MIN_STRUCTURE_SIZE = KT_HEADER_SIZE + KT_FOOTER_SIZE;
constexpr std::uint32_t KT_DEFINITION_BIT = 0x80000000u;
// The CRC-32 of a whole structure, its stored CRC included, when that CRC is right.
constexpr std::uint32_t KT_CRC_RESIDUE = 0x2144DF1Cu;

enum : int {
    KT_OK = 0,
    KT_E_ARGUMENT = -1,     // a null pointer or a type with bit 31 set where a data structure is meant
    KT_E_SIZE = -2,         // below 48 bytes, or more than the bytes there are
    KT_E_ALIGNMENT = -3,    // not a multiple of 8
    KT_E_FOOTER = -4,       // the footer's size differs from the header's
    KT_E_CRC = -5,          // the CRC does not match
    KT_E_TIME = -6,         // a date that cannot be a structure time
    KT_E_SYSTEM = -7,       // the system could not answer
    KT_E_TYPE = -8,         // a destination prepared for another type or size
};

// CRC-32 of IEEE 802.3 and zlib (reflected 0xEDB88320, start 0xFFFFFFFF, complemented).
// crc carries a running value: ktCRC32Bytes(b, n2, ktCRC32Bytes(a, n1)) is the CRC of a then b.
KUV_API std::uint32_t ktCRC32Bytes(const void* data, std::size_t count, std::uint32_t crc = 0);
// CRC-32 of a zero-terminated wide text: its UTF-16LE bytes without the terminator.
KUV_API std::uint32_t ktCRC32(const char16_t* text);

// Prepares the header in buffer: size, type (bit 31 clear), zero identifiers and
// time. The payload bytes stay as they are.
KUV_API int ktOpenStructure(KuvHeader* buffer, std::uint32_t type, std::uint32_t bufferSize);
// Writes the footer (size and CRC-32); the structure is then valid.
KUV_API int ktCloseStructure(KuvHeader* structure);
// 0 when size, alignment, footer and CRC agree. Reads the size the header names.
KUV_API int ktIsStructureValid(const KuvHeader* structure);
// The same for bytes of which only `available` may be read.
KUV_API int ktIsStructureValidN(const void* bytes, std::size_t available);
// The structure's time from a local OLE date, and back.
KUV_API int ktSetStructureTimeLocal(KuvHeader* structure, double localDate);
KUV_API int ktGetStructureTimeLocal(const KuvHeader* structure, double* localDate);
KUV_API int ktGetStructureTimeUTC(const KuvHeader* structure, double* utcDate);
// The structure's time from a UTC OLE date; from the computer's clock now.
KUV_API int ktSetStructureTimeUTC(KuvHeader* structure, double utcDate);
KUV_API int ktSetStructureCurrentTimeUTC(KuvHeader* structure);
// The time field of the header, in place (null for a null structure).
KUV_API CKuvTime* ktGetPointerCTimeInHeader(KuvHeader* structure);
KUV_API const CKuvTime* ktGetPointerCTimeInHeader(const KuvHeader* structure);
// Copies a valid structure into a buffer that holds one of the same type and
// size (its header's words say so); the destination is left alone otherwise.
KUV_API int ktCopyStructure(KuvHeader* destination, const KuvHeader* source);
// The sender's identity in the header: the program's identifier and copy
// number, or the module's identifier and instance. Without overwrite a field
// that is already set (nonzero) is kept.
KUV_API int ktSetProgramValuesInHeader(KuvHeader* structure, std::uint64_t programId, std::uint16_t programNumber,
                                       bool overwrite);
KUV_API int ktSetModuleValuesInHeader(KuvHeader* structure, std::uint32_t moduleId, std::uint16_t moduleInstance,
                                      bool overwrite);

// The running executable's file name (no folder), zero-terminated and cut to capacity - 1.
KUV_API int ktGetNameSelfExe(char16_t* buffer, int capacity);
// The number of this running copy of the executable among the copies of the
// same file name that run at once: 1 for the first, kept for the process's life.
KUV_API int ktGetNumberSelfExe(std::uint16_t* number);
