#pragma once
// The structure writer's recordings as the reader reads them: a data file of
// structures one after another and an index of 16-byte entries (u32 type, u32
// offset, f64 local time in OLE days, 0 when none).
#include <KuvStructure.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace kuv::recording {

struct IndexEntry {
    std::uint32_t type;
    std::uint32_t offset;
    double time;
};
static_assert(sizeof(IndexEntry) == 16);

// Structures above this size end the reading of a file (a size word that cannot be right).
constexpr std::uint32_t kMaxStructureSize = 16u << 20;

// A structure from the stream's position: its size word, then the rest.
// 1 read, 0 at the end, -1 when the bytes cannot be a structure (size word out
// of bounds or the file ends inside it); nothing past the size word is trusted.
inline int ReadStructure(std::FILE* f, std::vector<std::uint8_t>* bytes) {
    std::uint32_t size = 0;
    if (std::fread(&size, 1, 4, f) != 4) return 0;
    if (size < KT_MIN_STRUCTURE_SIZE || size > kMaxStructureSize) return -1;
    bytes->resize(size);
    std::memcpy(bytes->data(), &size, 4);
    if (std::fread(bytes->data() + 4, 1, size - 4, f) != size - 4) return -1;
    return 1;
}

// Whole, with its footer and CRC right, exactly as long as its size word.
inline bool ValidStructure(const std::vector<std::uint8_t>& b) {
    return b.size() >= KT_MIN_STRUCTURE_SIZE && ktIsStructureValidN(b.data(), b.size()) == KT_OK &&
           reinterpret_cast<const KuvHeader*>(b.data())->size == b.size();
}

// Whether an index entry and the structure it stands for agree (the type word).
inline bool MatchesIndex(const IndexEntry& e, const std::vector<std::uint8_t>& b) {
    return ValidStructure(b) && reinterpret_cast<const KuvHeader*>(b.data())->type == e.type;
}

} // namespace kuv::recording
