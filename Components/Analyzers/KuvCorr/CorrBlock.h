#pragma once
// The result block of the correlation program as the analyzer reads it: a
// 48-byte header {u32 total size, u32 n, u32, u16 m, u8 taken mark, u8,
// f32 peak times 1-4, 16 bytes}, then m arrays of n floats. The arrays count
// only when the total equals the bytes read and m * n * 4 + 48 (in 64 bits),
// and n fits the lent output buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kuv::corrblock {

constexpr std::size_t kHeader = 48;
constexpr std::size_t kTakenMark = 14;
constexpr std::uint32_t kMaxValues = 262144;

struct Block {
    std::uint32_t total = 0;
    std::uint32_t n = 0;
    std::uint16_t m = 0;
    float peaks[4] = {0, 0, 0, 0};
    bool arraysValid = false;
    const std::uint8_t* arrays = nullptr;   // m arrays of n floats when valid (unaligned)
};

// False for fewer bytes than a header (nothing of it is used then).
inline bool Parse(const std::uint8_t* data, std::size_t size, Block* out) {
    *out = Block{};
    if (!data || size < kHeader) return false;
    std::memcpy(&out->total, data, 4);
    std::memcpy(&out->n, data + 4, 4);
    std::memcpy(&out->m, data + 12, 2);
    std::memcpy(out->peaks, data + 16, 16);
    const std::uint64_t expected = std::uint64_t(out->m) * out->n * 4 + kHeader;
    out->arraysValid = out->n <= kMaxValues && out->total == size && expected == size;
    if (out->arraysValid) out->arrays = data + kHeader;
    return true;
}

// Array k into dest (room for n floats); false when the block has no such array.
inline bool CopyArray(const Block& b, std::uint32_t k, float* dest) {
    if (!b.arraysValid || k >= b.m || !dest) return false;
    std::memcpy(dest, b.arrays + std::size_t(k) * b.n * 4, std::size_t(b.n) * 4);
    return true;
}

} // namespace kuv::corrblock
