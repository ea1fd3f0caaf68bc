/*
 * Packs command records into fixed-size slots of shared memory and unpacks them, with the slot's
 * state word as the hand-over between the two sides. writeSensorCommand finds the sensor's network
 * device, builds a SensorCommandSlot and puts it into that device's queue. The other side reads
 * the slot, can write its words to a parameter memory with applyCommandWords, and releases it.
 * SensorCommandQueue holds a bare pointer into the mapped segment, so the segment has to stay
 * mapped for as long as the queue is used.
 */
#include "SensorCommands.h"

#include <algorithm>
#include <atomic>

namespace kuv::sensornet {

namespace {

// atomic_ref needs a 4-byte aligned word. Slots lie 220 bytes apart, a multiple of 4, so the
// alignment of a queue's first slot carries over to the rest.
std::atomic_ref<std::int32_t> stateOf(std::uint8_t* slot) {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(slot + kSlotState));
}

} // namespace

// ---- SensorCommandSlot -----------------------------------------------------------------------

std::int32_t SensorCommandSlot::longWord(int k) const {
    if (k < 0 || k >= kMaxCommandWords) return 0;
    return loadLE<std::int32_t>(commandData.data() + 4 * std::size_t(k));
}

float SensorCommandSlot::floatWord(int k) const {
    if (k < 0 || k >= kMaxCommandWords) return 0;
    return loadLE<float>(commandData.data() + 4 * std::size_t(k));
}

void SensorCommandSlot::setLongWord(int k, std::int32_t v) {
    if (k < 0 || k >= kMaxCommandWords) return;
    storeLE(commandData.data() + 4 * std::size_t(k), v);
}

void SensorCommandSlot::setFloatWord(int k, float v) {
    if (k < 0 || k >= kMaxCommandWords) return;
    storeLE(commandData.data() + 4 * std::size_t(k), v);
}

void SensorCommandSlot::setWords(std::span<const std::int32_t> words) {
    const int n = int(std::min<std::size_t>(words.size(), std::size_t(kMaxCommandWords)));
    // Clears the whole area first, so that a record used again keeps no words of a longer command
    // behind the new ones.
    commandData.fill(0);
    for (int k = 0; k < n; ++k) setLongWord(k, words[std::size_t(k)]);
    dataBytes = 4 * n;
}

// Clamping comes before the division: a DataBytes of 1000 counts as 200 and gives 50 words, -4
// gives 0, and 10 gives 2, the odd bytes being dropped.
int SensorCommandSlot::wordCount() const { return std::clamp(dataBytes, 0, int(kCommandDataSize)) / 4; }

void SensorCommandSlot::toBytes(std::uint8_t* out) const {
    storeLE(out + kSlotState, slotState);
    storeLE(out + kSlotNodeIndex, nodeIndex);
    storeLE(out + kSlotParamAddress, paramAddress);
    storeLE(out + kSlotDataBytes, dataBytes);
    storeLE(out + kSlotNetSerialLow, netSerialLow);
    std::memcpy(out + kSlotCommandData, commandData.data(), kCommandDataSize);
}

SensorCommandSlot SensorCommandSlot::fromBytes(const std::uint8_t* in, std::size_t n) {
    // Goes through a zeroed copy, so the loads below stay within 220 bytes however short the input
    // is. A null input gives a record of zeros, with address 0 and not the default -1.
    std::array<std::uint8_t, kCommandSlotSize> b{};
    if (in) std::memcpy(b.data(), in, std::min(n, kCommandSlotSize));
    SensorCommandSlot s;
    s.slotState = loadLE<std::int32_t>(b.data() + kSlotState);
    s.nodeIndex = loadLE<std::int32_t>(b.data() + kSlotNodeIndex);
    s.paramAddress = loadLE<std::int32_t>(b.data() + kSlotParamAddress);
    s.dataBytes = loadLE<std::int32_t>(b.data() + kSlotDataBytes);
    s.netSerialLow = loadLE<std::uint32_t>(b.data() + kSlotNetSerialLow);
    std::memcpy(s.commandData.data(), b.data() + kSlotCommandData, kCommandDataSize);
    return s;
}

std::size_t applyCommandWords(const SensorCommandSlot& record, std::uint8_t* memory, std::size_t size) {
    if (!memory || record.paramAddress < 0) return 0;
    const std::size_t at = std::size_t(record.paramAddress);
    if (at >= size) return 0;
    // With address 96 in a memory of 100 bytes, a record of 3 words writes min(12, 4) = 4 bytes.
    const std::size_t n = std::min(std::size_t(record.wordCount()) * 4, size - at);
    std::memcpy(memory + at, record.commandData.data(), n);
    return n;
}

const char* commandWriteText(CommandWrite w) {
    switch (w) {
    case CommandWrite::Written: return "written";
    case CommandWrite::QueueFull: return "queue full";
    case CommandWrite::NoSegment: return "no segment";
    case CommandWrite::NoSensor: return "no sensor";
    case CommandWrite::BadNetIndex: return "network index out of range";
    case CommandWrite::NoAddress: return "no parameter address";
    }
    return "?";
}

// ---- SensorCommandQueue ----------------------------------------------------------------------

SensorCommandQueue::SensorCommandQueue(std::uint8_t* base, std::size_t size, int net) : m_net(net) {
    if (!base || net < 0 || net >= kNetRecordCount) return;
    // The offset of the slot after the last one is the end of the queue, so a segment that stops
    // inside the queue leaves it invalid.
    if (size < commandSlotOffset(net, kCommandSlotsPerQueue)) return;
    m_slots = base + commandSlotOffset(net, 0);
}

std::uint8_t* SensorCommandQueue::slot(int k) const {
    if (!m_slots || k < 0 || k >= kCommandSlotsPerQueue) return nullptr;
    return m_slots + std::size_t(k) * kCommandSlotSize;
}

std::int32_t SensorCommandQueue::slotState(int k) const {
    std::uint8_t* s = slot(k);
    // -1 is neither free nor filled, which lets firstFree and filledCount run over an invalid
    // queue and find nothing.
    return s ? stateOf(s).load(std::memory_order_acquire) : -1;
}

int SensorCommandQueue::firstFree() const {
    for (int k = 0; k < kCommandSlotsPerQueue; ++k)
        if (slotState(k) == kSlotFree) return k;
    return -1;
}

int SensorCommandQueue::filledCount() const {
    int n = 0;
    for (int k = 0; k < kCommandSlotsPerQueue; ++k) n += slotState(k) != kSlotFree && slotState(k) != -1;
    return n;
}

int SensorCommandQueue::put(const SensorCommandSlot& record) {
    const int k = firstFree();
    // The -1 of firstFree comes back from slot() as a null pointer, so one check covers a full and
    // an invalid queue.
    std::uint8_t* s = slot(k);
    if (!s) return -1;
    std::array<std::uint8_t, kCommandSlotSize> bytes{};
    record.toBytes(bytes.data());
    // The body first, the state word still 0; then the state, so that the server
    // never takes a half-written slot.
    std::memcpy(s + kSlotNodeIndex, bytes.data() + kSlotNodeIndex, kCommandSlotSize - kSlotNodeIndex);
    // Pairs with the acquire load in slotState: whoever sees 1 there also sees the body copied
    // above.
    stateOf(s).store(kSlotFilled, std::memory_order_release);
    return k;
}

SensorCommandSlot SensorCommandQueue::read(int k) const {
    std::uint8_t* s = slot(k);
    if (!s) return {};
    SensorCommandSlot r = SensorCommandSlot::fromBytes(s);
    r.slotState = slotState(k);
    return r;
}

void SensorCommandQueue::release(int k) {
    if (std::uint8_t* s = slot(k)) stateOf(s).store(kSlotFree, std::memory_order_release);
}

void SensorCommandQueue::markFilled(int k) {
    if (std::uint8_t* s = slot(k)) stateOf(s).store(kSlotFilled, std::memory_order_release);
}

// ---- lookups and the writer --------------------------------------------------------------------

int findSensorForCommand(const SensorNetMemory& mem, std::uint64_t serial, std::span<const std::int32_t> types) {
    const std::uint8_t* base = mem.base();
    if (!base || serial == 0) return -1;
    for (int i = 0; i < kSensorRecordCount; ++i) {
        const std::uint8_t* r = base + kSensorTableOffset + std::size_t(i) * kSensorRecordSize;
        if (loadLE<std::uint64_t>(r + kSensorSerial) != serial) continue;
        if (types.empty()) return i;
        // A record with the serial but an unwanted type does not end the search, so a later record
        // with the same serial can still match.
        const std::int32_t type = loadLE<std::int32_t>(r + kSensorType);
        if (std::find(types.begin(), types.end(), type) != types.end()) return i;
    }
    return -1;
}

CommandWrite writeSensorCommand(SensorNetMemory& mem, int sensorIndex, std::int32_t paramAddress,
                                std::span<const std::int32_t> words, int* slot) {
    std::uint8_t* base = mem.base();
    if (!base || mem.readOnly()) return CommandWrite::NoSegment;
    if (sensorIndex < 0 || sensorIndex >= kSensorRecordCount) return CommandWrite::NoSensor;
    if (paramAddress == -1) return CommandWrite::NoAddress;
    const std::uint8_t* r = base + kSensorTableOffset + std::size_t(sensorIndex) * kSensorRecordSize;
    const std::int32_t net = loadLE<std::int32_t>(r + kSensorNetIndex);
    // The index comes from shared memory and picks both the queue and the serial's record, so it
    // is checked before either use.
    if (net < 0 || net >= kNetRecordCount) return CommandWrite::BadNetIndex;
    SensorCommandQueue queue(base, kDataSegmentSize, net);
    if (!queue.valid()) return CommandWrite::NoSegment;

    SensorCommandSlot record;
    record.nodeIndex = loadLE<std::int32_t>(r + kSensorNodeIndex);
    record.paramAddress = paramAddress;
    // Keeps the low 32 bits: a serial of 0x1122334455667788 gives 0x55667788.
    record.netSerialLow =
        std::uint32_t(loadLE<std::uint64_t>(base + kNetTableOffset + std::size_t(net) * kNetRecordSize + kNetSerial));
    record.setWords(words);
    const int k = queue.put(record);
    if (k < 0) return CommandWrite::QueueFull;
    if (slot) *slot = k;
    return CommandWrite::Written;
}

} // namespace kuv::sensornet
