#pragma once
// What the oscilloscope takes from a record its program returns: float arrays
// (type 7) of code 0 (both channels' samples, at most two output buffers) or
// code 3 (the measured values), whose element count the bytes read hold.
#include <UnitRecord.h>

#include <cstdint>

namespace kuv::scope {

constexpr std::uint32_t kBufferFloats = 500000;
constexpr std::uint32_t kMaxSampleFloats = 2 * kBufferFloats;
constexpr std::uint32_t kMaxRecordBytes = kMaxSampleFloats * 4;
constexpr std::uint32_t kMeasured = 5;

enum class RecordKind { None, Samples, Measures };

struct RecordUse {
    RecordKind kind = RecordKind::None;
    std::uint32_t count = 0;        // floats to use
};

inline RecordUse UseOf(const unit::ResultRecord& r) {
    if (r.type != 7 || !r.data || r.size > r.capacity) return {};
    if (std::uint64_t(r.count) * 4 > r.size) return {};
    const std::int32_t code = r.code();
    if (code == 0) {
        if (r.count > kMaxSampleFloats) return {};
        return {RecordKind::Samples, r.count};
    }
    // A short measurement record gives the values it has.
    if (code == 3) return {RecordKind::Measures, r.count < kMeasured ? r.count : kMeasured};
    return {};
}

} // namespace kuv::scope
