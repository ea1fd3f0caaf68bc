#pragma once
// What the histogram analyzer takes from a record its program returns: float
// arrays (type 7) of kind 0 to 4 (axis, histogram, fits: at most one output
// buffer) and kind 5 (at least the thirteen statistics; more are cut), whose
// element count the bytes read hold.
#include <UnitRecord.h>

#include <cstdint>

namespace kuv::histograph {

constexpr std::uint32_t kBufferFloats = 500000;
constexpr std::uint32_t kMaxRecordBytes = kBufferFloats * 4;
constexpr std::uint32_t kStatistics = 13;

struct RecordUse {
    std::int32_t kind = -1;          // -1: refused
    std::uint32_t count = 0;         // floats to use
};

// A waiting result of that many bytes is read at all.
inline bool SizeAccepted(std::uint32_t size) { return size <= kMaxRecordBytes; }

inline RecordUse UseOf(const unit::ResultRecord& r) {
    if (r.type != 7 || !r.data || r.size > r.capacity || r.count == 0) return {};
    if (std::uint64_t(r.count) * 4 > r.size) return {};
    const std::int32_t kind = r.code();
    if (kind == 5) return r.count < kStatistics ? RecordUse{} : RecordUse{5, kStatistics};
    if (kind < 0 || kind > 4 || r.count > kBufferFloats) return {};
    return {kind, r.count};
}

} // namespace kuv::histograph
