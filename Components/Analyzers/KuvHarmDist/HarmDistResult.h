#pragma once
// What the distortion analyzer takes from a result record of its program: the
// nine figures of a float array (type 7) with the code 2, whose element count
// is at least nine and fits in the bytes read.
#include <UnitCln.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kuv::harmdist {

constexpr std::uint32_t kFigures = 9;
constexpr std::int32_t kResultCode = 2;
// A result is nine floats: a record above kMaxResultBytes is refused unread
// (skipped, so that it does not block the records behind it).
constexpr std::uint32_t kMaxResultBytes = 1u << 16;

using FigureValues = std::array<float, kFigures>;

// The figures of a record read into `reserved` bytes; nothing for any other record.
inline std::optional<FigureValues> FiguresOf(const CUnitResult& r, std::uint32_t reserved) {
    if (r.type != 7 || reserved > kMaxResultBytes || r.size > reserved || r.size > r.capacity) return std::nullopt;
    // The element count is the program's word: it must fit in the bytes read.
    if (std::uint64_t(r.count) * sizeof(float) > r.size || r.count < kFigures) return std::nullopt;
    std::vector<float> values((std::size_t(r.size) + sizeof(float) - 1) / sizeof(float), 0.0f);
    if (r.GetArray(values.data()) != 0 || r.code() != kResultCode) return std::nullopt;
    FigureValues f{};
    for (std::uint32_t i = 0; i < kFigures; ++i) f[i] = values[i];
    return f;
}

} // namespace kuv::harmdist
