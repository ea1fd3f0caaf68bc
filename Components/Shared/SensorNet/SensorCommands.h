#pragma once
// The command queues of "MyDataS00": one queue of 20 slots per network device,
// each slot a command record for one sensor behind that device (a parameter
// block written at a byte address of the sensor's parameter memory). A client
// fills a free slot with `SlotState` still 0 and then sets it to 1 (release);
// the device server takes the slot (acquire) and sets `SlotState` back to 0.
#include "SensorNet.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace kuv::sensornet {

// Slot fields (offsets in the 220-byte slot).
inline constexpr std::size_t kSlotState = 0;          // i32: 0 free, 1 filled
inline constexpr std::size_t kSlotNodeIndex = 4;      // i32
inline constexpr std::size_t kSlotParamAddress = 8;   // i32
inline constexpr std::size_t kSlotDataBytes = 12;     // i32
inline constexpr std::size_t kSlotNetSerialLow = 16;  // u32
inline constexpr std::size_t kSlotCommandData = 20;   // 200 bytes
inline constexpr std::size_t kCommandDataSize = kCommandSlotSize - kSlotCommandData;
inline constexpr int kMaxCommandWords = int(kCommandDataSize / 4);   // 50

inline constexpr std::int32_t kSlotFree = 0;
inline constexpr std::int32_t kSlotFilled = 1;

// One command record as it lies in a slot.
struct SensorCommandSlot {
    std::int32_t slotState = kSlotFree;
    std::int32_t nodeIndex = 0;
    std::int32_t paramAddress = -1;
    std::int32_t dataBytes = 0;
    std::uint32_t netSerialLow = 0;
    std::array<std::uint8_t, kCommandDataSize> commandData{};

    // Word k of the data (0 beyond the data area).
    std::int32_t longWord(int k) const;
    float floatWord(int k) const;
    void setLongWord(int k, std::int32_t v);
    void setFloatWord(int k, float v);
    // Sets the words in order and DataBytes = 4 * count (count cut to 50).
    void setWords(std::span<const std::int32_t> words);
    int wordCount() const;   // DataBytes / 4, bounded to 0..50

    // The 220 bytes of a slot, and back (a short buffer reads as zeros beyond it).
    void toBytes(std::uint8_t* out) const;
    static SensorCommandSlot fromBytes(const std::uint8_t* in, std::size_t n = kCommandSlotSize);
};

// What writing a command record came to.
enum class CommandWrite {
    Written,       // in a slot, SlotState 1
    QueueFull,     // all 20 slots filled: nothing written, the caller keeps the record due
    NoSegment,     // "MyDataS00" not mapped (or mapped read-only)
    NoSensor,      // the sensor index is outside the table
    BadNetIndex,   // the sensor's NetIndex is outside 0..26: no queue of that number
    NoAddress,     // the parameter address is -1: the module knows none for that type
};
const char* commandWriteText(CommandWrite w);

// The queue of one network device in a mapped "MyDataS00".
class SensorCommandQueue {
public:
    // base: the mapped segment (size bytes); net: the network device's index.
    SensorCommandQueue(std::uint8_t* base, std::size_t size, int net);
    bool valid() const { return m_slots != nullptr; }
    int net() const { return m_net; }

    // SlotState of slot k (acquire); -1 for an invalid queue or slot.
    std::int32_t slotState(int k) const;
    int firstFree() const;                     // -1 when all are filled
    int filledCount() const;
    // Client side: copies the record into the first free slot with SlotState 0,
    // then sets SlotState 1 (release). The slot index, or -1 when none was free.
    int put(const SensorCommandSlot& record);
    // Server side: the record in slot k (SlotState as it stands).
    SensorCommandSlot read(int k) const;
    // Server side: SlotState := 0 (release), the slot free again.
    void release(int k);
    // Server side / tests: SlotState := 1 without touching the body.
    void markFilled(int k);

private:
    std::uint8_t* slot(int k) const;
    std::uint8_t* m_slots = nullptr;
    int m_net = -1;
};

// The sensor lookups of the command-record components: the first of the 1000
// sensor records with that serial (and, when types is not empty, one of those
// types). -1 when unmapped, serial 0 or none matches.
int findSensorForCommand(const SensorNetMemory& mem, std::uint64_t serial, std::span<const std::int32_t> types = {});

// Builds the record for sensor `sensorIndex` (its NodeIndex, the low half of the
// serial of its network device, the given address and words) and puts it into
// that network device's queue. *slot gets the slot index when written.
CommandWrite writeSensorCommand(SensorNetMemory& mem, int sensorIndex, std::int32_t paramAddress,
                                std::span<const std::int32_t> words, int* slot = nullptr);

// What a device does with a record: its words (DataBytes, bounded to the data
// area) written at ParamAddress of a parameter memory of `size` bytes; the part
// beyond the memory is cut off and a negative address writes nothing. The bytes written.
std::size_t applyCommandWords(const SensorCommandSlot& record, std::uint8_t* memory, std::size_t size);

// Bit patterns of floats as command words.
inline std::int32_t floatWordBits(float v) {
    std::int32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

} // namespace kuv::sensornet
