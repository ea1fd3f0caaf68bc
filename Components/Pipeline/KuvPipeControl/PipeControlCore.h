#pragma once
// What the pipe-section control reads from outside and what it hands on: the
// station event and the region result taken from a partner's record (size,
// type and checksum checked, then copied), the numbered parameters the
// program gets for each, and the route of one of the program's results to a
// contact (arrays bounded to 500000 values, texts to the payload's end).
#include <RegionStructures.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::pipecontrol {

namespace seis = kuv::algorithm::dsp::seismo;

inline constexpr std::int32_t kMaxArray = 500000;

// The record as a station event / region result when its size and type words
// are those and it is valid; false (out untouched) otherwise.
bool TakeStationEvent(const void* record, seis::Ssm_str_EventStation* out);
bool TakeRegionResult(const void* record, seis::Ssm_res_Region* out);

struct PipeParameter {
    enum Kind { Text, Long, Float, Double } kind;
    std::int32_t index;
    double value;
    QString text;
};

// In the order the program takes them: the name (14) first, then 1..13 and 15.
std::vector<PipeParameter> StationParameters(const seis::Ssm_str_EventStation& e);
// 21..24, then 200 (start of the calculation).
std::vector<PipeParameter> RegionParameters(const seis::Ssm_res_Region& r);

struct PipeOutput {
    enum What { None, Array, Status, Progress, End } what = None;
    std::int32_t contact = 0;
    int buffer = -1;            // arrays: which of the six buffers (allocation order)
    std::int32_t count = 0;     // arrays: values to send (at most kMaxArray)
    float value = 0;            // progress and end
    QString text;               // status
};

// The route of a result of kind type and subtype with bytes of payload at data.
PipeOutput RoutePipeResult(std::uint32_t type, std::uint16_t subtype, const void* data, std::uint32_t bytes);

// A float as a long, truncated toward zero and kept within the long's range (0 for NaN).
std::int32_t TruncatedLong(float v);

} // namespace kuv::pipecontrol
