#pragma once
// The records the unit-client control fills and the callers read (in-process,
// 64-bit layout; the component code wraps them as CUnitResult).
#include <cstdint>
#include <type_traits>

namespace kuv::unit {

// One result of a measuring program. ReadResult fills every field but ownsData
// and capacity, and copies the payload into data when capacity allows.
//   type: 2 text (zero-terminated UTF-16), 3 and 4 a value, 6-8 arrays,
//         10 a measurement (16 bytes: i64 time stamp, u32 word, f32 value),
//         12-14 arrays with a header of three words, 15 a binary block.
//   kind and instance together are the result's 32-bit code (kind the low half).
struct ResultRecord {
    std::uint32_t type = 0;
    std::uint16_t kind = 0;
    std::uint16_t instance = 0;
    std::int32_t ownsData = 0;
    std::uint32_t count = 0;       // elements after the header (types 12-14)
    std::uint32_t size = 0;        // payload bytes
    std::uint32_t capacity = 0;    // bytes at data
    void* data = nullptr;

    std::int32_t code() const { return std::int32_t(std::uint32_t(kind) | std::uint32_t(instance) << 16); }
};
static_assert(sizeof(ResultRecord) == 32 && std::is_standard_layout_v<ResultRecord>);

// The descriptor of an array with a header: the header's first and third words,
// a word the reader leaves as it is, and the address of the elements.
struct ArrayDescriptor {
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint32_t reserved = 0;
    float* data = nullptr;
};
static_assert(sizeof(ArrayDescriptor) == 24);

} // namespace kuv::unit
