#pragma once
// The device server's own view of "MyDataS00" and "MyEventChannelsS00": offsets,
// records, parameter-set entries and command slots, written independently of the
// components' client library so that a wrong offset or bit split on one side
// shows up against the other.
#include <kuv/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::sensornet::sim {

namespace wire {
inline constexpr const char* kDataName = "MyDataS00";
inline constexpr const char* kEventName = "MyEventChannelsS00";

// Mailbox, i32 fields.
inline constexpr std::size_t kDeviceIndex = 4;
inline constexpr std::size_t kRequest = 8;
inline constexpr std::size_t kDone = 16;
inline constexpr std::size_t kParamTag = 20;
inline constexpr std::size_t kSpare = 24;
inline constexpr std::size_t kParamBytes = 28;
inline constexpr std::size_t kValueBytes = 32;
inline constexpr std::size_t kParamArea = 36;
inline constexpr std::size_t kValueArea = 17420;
inline constexpr std::size_t kNetTable = 34872;
inline constexpr std::size_t kParamAreaBytes = kValueArea - kParamArea;
inline constexpr std::size_t kValueAreaBytes = kNetTable - kValueArea;
inline constexpr std::int32_t kIdle = 0, kRead = 1, kWrite = -1;

// Network devices.
inline constexpr int kNets = 27;
inline constexpr std::size_t kNetBytes = 84;
inline constexpr std::size_t kNetSerialAt = 0, kNetRequestedAt = 16, kNetStateAt = 18;

// Sensors.
inline constexpr int kSensors = 1000;
inline constexpr std::size_t kSensorTable = 0x90D4;
inline constexpr std::size_t kSensorBytes = 32;
inline constexpr std::size_t kSensorTypeAt = 0, kSensorSerialAt = 4, kSensorNetAt = 24, kSensorNodeAt = 28;

// Command queues.
inline constexpr std::size_t kQueues = 0x10DF4;
inline constexpr int kSlots = 20;
inline constexpr std::size_t kSlotBytes = 220;
inline constexpr std::size_t slotAt(int net, int k) { return kQueues + std::size_t(20 * net + k) * kSlotBytes; }
inline constexpr std::size_t kDataBytes = kQueues + std::size_t(kNets) * kSlots * kSlotBytes;

// Event records.
inline constexpr int kRings = 20;
inline constexpr std::size_t kRingBytes = 2403048;
inline constexpr std::size_t kEventBytes = kRingBytes * kRings;
inline constexpr std::size_t kRingNetAt = 0, kRingNodeAt = 4, kRingCountAt = 8, kRingWrapAt = 12, kRingEventsAt = 16,
                             kRingActivityAt = 24, kRingSlotsAt = 3044, kRingNumbersAt = 2003044;
inline constexpr int kActivity = 20;
inline constexpr int kRingSlots = 20000;
inline constexpr std::size_t kRingSlotBytes = 100;

// Entry types.
inline constexpr std::uint32_t kTypeChannel = 0x0D0;
inline constexpr std::uint32_t kTypeDevice = 0x18C;
inline constexpr std::uint32_t kTypeThermocouple = 0x13D;
inline constexpr std::uint32_t kTypeAdcCalibration = 0x0BA;
inline constexpr std::uint32_t kTypeRtd = 0x0AE;
inline constexpr std::uint32_t kTypeAmplifier = 0x22A;

// Byte-wise little-endian access (independent of the host's order).
inline std::uint64_t getLE(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void putLE(std::uint8_t* p, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t floatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float bitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace wire

struct NetRecord {
    std::uint64_t serial = 0;
    std::uint16_t requestedState = 0;
    std::int16_t state = 0;
};

struct SensorRecord {
    std::int32_t type = 0;
    std::uint64_t serial = 0;
    std::int32_t netIndex = 0;
    std::int32_t nodeIndex = 0;
};

struct EventHeader {
    std::int32_t netIndex = 0;
    std::int32_t node = 0;
    std::int32_t channelCount = 0;
    std::int32_t wrapPos = 0;
    std::uint64_t eventCount = 0;
};

// One parameter-set entry: a header word (size in bits 0-11, 0 meaning 8; type
// in bits 12-21), the extra word and the data behind the header.
struct KUV_API ParamEntry {
    std::uint32_t header = 0;
    std::uint32_t extra = 0;
    std::vector<std::uint8_t> data;

    std::uint32_t type() const { return (header >> 12) & 0x3FF; }
    std::uint32_t size() const { return (header & 0xFFF) ? (header & 0xFFF) : 8; }
    // dataBytes zero bytes of data (at most 4087).
    static ParamEntry make(std::uint32_t type, std::uint32_t dataBytes, std::uint32_t extra = 0);

    std::optional<std::int32_t> i32(std::size_t at) const;
    std::optional<std::uint32_t> u32(std::size_t at) const;
    std::optional<std::uint64_t> u64(std::size_t at) const;
    std::optional<float> f32(std::size_t at) const;
    bool setI32(std::size_t at, std::int32_t v);
    bool setU32(std::size_t at, std::uint32_t v);
    bool setU64(std::size_t at, std::uint64_t v);
    bool setF32(std::size_t at, float v);
    // The 32-byte name of a channel entry at data offset 16.
    std::string channelName() const;
    bool setChannelName(std::string_view name);
};

// A device's parameter set as the server keeps it: the ParamArea list and the
// matched ValueArea list.
struct KUV_API ParamSet {
    std::vector<ParamEntry> params;
    std::vector<ParamEntry> values;
    std::int32_t deviceIndex = -1;
    std::int32_t paramTag = -1;
    // From the matched device entry / matched channel entries (decode only).
    std::array<std::int32_t, 3> info{};
    std::int32_t nodeAddress = 0;
    std::int32_t channelCount = 0;

    ParamEntry* findEntry(std::uint32_t type, int n = 0);
    const ParamEntry* findEntry(std::uint32_t type, int n = 0) const;
    ParamEntry* findValueEntry(std::uint32_t type, int n = 0);
    const ParamEntry* findValueEntry(std::uint32_t type, int n = 0) const;

    // Both lists back to back into the areas; false (nothing written) when they
    // do not fit. *paramUsed / *valueUsed: bytes written.
    bool encode(std::uint8_t* paramArea, std::size_t paramCap, std::uint8_t* valueArea, std::size_t valueCap,
                std::size_t* paramUsed, std::size_t* valueUsed) const;
    // Walks the areas in step as a client writes them; false when the lengths are
    // out of range or an entry runs past its area (the entries before it kept).
    bool decode(const std::uint8_t* paramArea, std::int64_t paramBytes, const std::uint8_t* valueArea,
                std::int64_t valueBytes);
};

// A command record in a queue slot.
struct KUV_API CommandSlot {
    std::int32_t state = 0;
    std::int32_t nodeIndex = 0;
    std::int32_t paramAddress = 0;
    std::int32_t dataBytes = 0;
    std::uint32_t netSerialLow = 0;
    std::array<std::uint8_t, 200> data{};

    std::int32_t longWord(int k) const;
    float floatWord(int k) const;
    int wordCount() const;   // dataBytes / 4 within 0..50
    static CommandSlot decode(const std::uint8_t* slot);
};

KUV_API std::uint16_t crc16Modbus(const std::uint8_t* p, std::size_t n);
KUV_API std::int32_t channelId(std::uint64_t serial, std::int32_t type, std::uint32_t k);
// The short device-type name the data server shows in channel names.
KUV_API std::string shortTypeName(std::int32_t code);
KUV_API std::string hexSerial(std::uint64_t serial);
// "/" + $KUV_SHM_PREFIX + base.
KUV_API std::string shmName(const char* base);

} // namespace kuv::sensornet::sim
