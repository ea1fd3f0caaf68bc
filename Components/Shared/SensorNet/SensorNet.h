#pragma once
// Client side of the sensor-network device server's shared memory: the segments
// "MyDataS00" (mailbox, network and sensor tables, command queues) and
// "MyEventChannelsS00" (event rings), the parameter-set entries exchanged through
// the mailbox, the data-server channel identifier of a sensor and the table of
// device-type codes.
//
// Segments are POSIX shared memory named "/" + $KUV_SHM_PREFIX + base name; the
// components only open them (the device server creates them) and treat a segment
// shorter than its layout as missing. All offsets are from the start of a segment,
// little-endian. The mailbox has no lock: a client writes every field, then
// `Request` with a release store; the server answers with `Done` (release), read
// here with acquire. Every wait is bounded and interruptible (SteadySleeper).
#include <kuv/systemclock.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::sensornet {

// ---- segment names and layout ---------------------------------------------------------------
inline constexpr const char* kDataSegmentBase = "MyDataS00";
inline constexpr const char* kEventSegmentBase = "MyEventChannelsS00";
inline constexpr const char* kPrefixVariable = "KUV_SHM_PREFIX";

// "/" + $KUV_SHM_PREFIX + base (the prefix is empty when the variable is unset).
std::string segmentName(std::string_view base);

// Mailbox (i32 fields).
inline constexpr std::size_t kMbDeviceIndex = 4;
inline constexpr std::size_t kMbRequest = 8;
inline constexpr std::size_t kMbDone = 16;
inline constexpr std::size_t kMbParamTag = 20;
inline constexpr std::size_t kMbSpare = 24;
inline constexpr std::size_t kMbParamBytes = 28;
inline constexpr std::size_t kMbValueBytes = 32;
inline constexpr std::size_t kParamAreaOffset = 36;
inline constexpr std::size_t kValueAreaOffset = 17420;
inline constexpr std::size_t kParamAreaSize = kValueAreaOffset - kParamAreaOffset;   // 17384
inline constexpr std::size_t kNetTableOffset = 34872;                                // 0x8838
inline constexpr std::size_t kValueAreaSize = kNetTableOffset - kValueAreaOffset;   // 17452

inline constexpr std::int32_t kRequestIdle = 0;
inline constexpr std::int32_t kRequestRead = 1;
inline constexpr std::int32_t kRequestWrite = -1;

// Network devices: 27 records of 84 bytes (the last one overlaps the sensor table).
inline constexpr int kNetRecordCount = 27;
inline constexpr std::size_t kNetRecordSize = 84;
inline constexpr std::size_t kNetSerial = 0;          // u64
inline constexpr std::size_t kNetRequestedState = 16; // u16
inline constexpr std::size_t kNetState = 18;          // i16

// Sensors: 1000 records of 32 bytes.
inline constexpr int kSensorRecordCount = 1000;
inline constexpr std::size_t kSensorTableOffset = 0x90D4;
inline constexpr std::size_t kSensorRecordSize = 32;
inline constexpr std::size_t kSensorType = 0;         // i32
inline constexpr std::size_t kSensorSerial = 4;       // u64
inline constexpr std::size_t kSensorNetIndex = 24;    // i32
inline constexpr std::size_t kSensorNodeIndex = 28;   // i32

// Command queues: one per network device, 20 slots of 220 bytes each.
inline constexpr std::size_t kCommandQueueOffset = 69108;   // 0x10DF4
inline constexpr int kCommandSlotsPerQueue = 20;
inline constexpr std::size_t kCommandSlotSize = 220;
inline constexpr std::size_t commandSlotOffset(int net, int slot) {
    return kCommandQueueOffset + (std::size_t(kCommandSlotsPerQueue) * std::size_t(net) + std::size_t(slot)) *
                                     kCommandSlotSize;
}
inline constexpr std::size_t kDataSegmentSize =
    kCommandQueueOffset + std::size_t(kNetRecordCount) * kCommandSlotsPerQueue * kCommandSlotSize;   // 187908

// Event segment: 20 records of 2,403,048 bytes.
inline constexpr int kEventRecordCount = 20;
inline constexpr std::size_t kEventRecordSize = 2403048;
inline constexpr std::size_t kEventSegmentSize = kEventRecordSize * kEventRecordCount;   // 48,060,960
inline constexpr std::size_t kEvNetIndex = 0;        // i32
inline constexpr std::size_t kEvNode = 4;            // i32
inline constexpr std::size_t kEvChannelCount = 8;    // i32
inline constexpr std::size_t kEvWrapPos = 12;        // i32
inline constexpr std::size_t kEvEventCount = 16;     // u64
inline constexpr std::size_t kEvActivity = 24;       // u8[20]
inline constexpr int kEventActivityCount = 20;
inline constexpr std::size_t kEvSlots = 3044;
inline constexpr int kEventSlotCount = 20000;
inline constexpr std::size_t kEventSlotSize = 100;
inline constexpr std::size_t kEvNumbers = 2003044;   // u64[20000]
// At most this many floats fit behind the 8-byte time of a slot with the
// 10 bytes a reader copies: 4 * 22 + 10 = 98 <= 100.
inline constexpr int kMaxEventChannels = 22;

// Parameter-set entry types.
inline constexpr std::uint32_t kChannelEntry = 0x0D0;
inline constexpr std::uint32_t kDeviceEntry = 0x18C;
inline constexpr std::uint32_t kThermocoupleEntry = 0x13D;
inline constexpr std::uint32_t kAdcCalibrationEntry = 0x0BA;
inline constexpr std::uint32_t kRtdEntry = 0x0AE;
inline constexpr std::uint32_t kAmplifierEntry = 0x22A;

// ---- little-endian access to raw bytes (no alignment assumed) ---------------------------------
// (The platforms built for are little-endian.)
template <class T>
inline T loadLE(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void storeLE(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Table and ring fields that the server and the clients touch at the same time:
// single relaxed atomic accesses where the field is aligned (a 64-bit field on a
// 4-byte boundary as two 32-bit halves), plain ones elsewhere.
namespace detail {
template <std::size_t N> struct UnsignedOf;
template <> struct UnsignedOf<1> { using type = std::uint8_t; };
template <> struct UnsignedOf<2> { using type = std::uint16_t; };
template <> struct UnsignedOf<4> { using type = std::uint32_t; };
template <> struct UnsignedOf<8> { using type = std::uint64_t; };
} // namespace detail

template <class T>
inline T loadShared(const void* p) {
    using U = typename detail::UnsignedOf<sizeof(T)>::type;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    U u;
    if (at % sizeof(T) == 0) {
        u = __atomic_load_n(static_cast<const U*>(p), __ATOMIC_RELAXED);
    } else if (sizeof(T) == 8 && at % 4 == 0) {
        const auto* w = static_cast<const std::uint32_t*>(p);
        const std::uint64_t lo = __atomic_load_n(w, __ATOMIC_RELAXED), hi = __atomic_load_n(w + 1, __ATOMIC_RELAXED);
        u = U(lo | (hi << 32));
    } else {
        std::memcpy(&u, p, sizeof u);
    }
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

template <class T>
inline void storeShared(void* p, T v) {
    using U = typename detail::UnsignedOf<sizeof(T)>::type;
    U u;
    std::memcpy(&u, &v, sizeof u);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at % sizeof(T) == 0) {
        __atomic_store_n(static_cast<U*>(p), u, __ATOMIC_RELAXED);
    } else if (sizeof(T) == 8 && at % 4 == 0) {
        auto* w = static_cast<std::uint32_t*>(p);
        __atomic_store_n(w, std::uint32_t(std::uint64_t(u)), __ATOMIC_RELAXED);
        __atomic_store_n(w + 1, std::uint32_t(std::uint64_t(u) >> 32), __ATOMIC_RELAXED);
    } else {
        std::memcpy(p, &u, sizeof u);
    }
}

// ---- one mapped segment ------------------------------------------------------------------------
class SharedSegment {
public:
    SharedSegment() = default;
    ~SharedSegment();
    SharedSegment(SharedSegment&& o) noexcept;
    SharedSegment& operator=(SharedSegment&& o) noexcept;
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // Opens an existing segment (never creates) and maps it whole. A segment
    // shorter than minSize counts as missing (ENOENT). False with error() set.
    bool open(const std::string& name, std::size_t minSize, bool readOnly);
    void close();
    bool isOpen() const { return m_base != nullptr; }
    std::uint8_t* base() const { return m_base; }
    std::size_t size() const { return m_size; }
    int error() const { return m_error; }   // errno of the last failed open, 0 after success

private:
    std::uint8_t* m_base = nullptr;
    std::size_t m_size = 0;
    int m_error = 0;
};

// ---- records -----------------------------------------------------------------------------------
struct NetDeviceRecord {
    std::uint64_t serialNumber = 0;
    std::uint16_t requestedState = 0;
    std::int16_t state = 0;
};

struct SensorDeviceRecord {
    std::int32_t type = 0;
    std::uint64_t serialNumber = 0;
    std::int32_t netIndex = 0;
    std::int32_t nodeIndex = 0;
};

// One entry of a parameter set: header word, extra word and its own copy of the data.
struct SensorParamEntry {
    std::uint32_t word = 0;    // bits 0-11 size incl. header (0: header only), bits 12-21 type
    std::uint32_t extra = 0;
    std::vector<std::uint8_t> data;

    std::uint32_t type() const { return (word >> 12) & 0x3FFu; }
    std::uint32_t sizeField() const { return word & 0xFFFu; }
    // Bytes the entry occupies in an area: 8 for size 0.
    std::uint32_t totalSize() const { return sizeField() == 0 ? 8u : sizeField(); }
    static std::uint32_t makeWord(std::uint32_t type, std::uint32_t totalSize) {
        return ((type & 0x3FFu) << 12) | (totalSize & 0xFFFu);
    }
    // A fresh entry of that type with dataBytes zero bytes of data (dataBytes <= 4087).
    static SensorParamEntry make(std::uint32_t type, std::uint32_t dataBytes, std::uint32_t extra = 0);

    // Bounded reads and writes of the data: nullopt / false beyond the data.
    std::optional<std::int32_t> i32(std::size_t offset) const;
    std::optional<std::uint32_t> u32(std::size_t offset) const;
    std::optional<std::uint64_t> u64(std::size_t offset) const;
    std::optional<float> f32(std::size_t offset) const;
    bool setI32(std::size_t offset, std::int32_t v);
    bool setU32(std::size_t offset, std::uint32_t v);
    bool setU64(std::size_t offset, std::uint64_t v);
    bool setF32(std::size_t offset, float v);
    bool read(std::size_t offset, void* out, std::size_t n) const;
    bool write(std::size_t offset, const void* in, std::size_t n);
    // ChannelEntry: the 32-byte name field at data offset 16 (bytes up to the first zero).
    std::string channelName() const;
    // Clears the field and writes name (cut to 31 bytes) with a terminating zero.
    bool setChannelName(std::string_view name);
};

enum class ParseStatus {
    Ok,            // both walks ended cleanly
    BadSizes,      // ParamBytes / ValueBytes negative or beyond their area: nothing parsed
    Truncated,     // an entry ran past its area or had a size below its header: the walk
                   // stopped before it; the entries before it are kept
};

struct SensorParamSet {
    std::vector<SensorParamEntry> params;   // entries read from ParamArea
    std::vector<SensorParamEntry> values;   // matched entries of ValueArea
    // Interpreted from the ParamArea entry of a matched pair:
    std::array<std::int32_t, 3> info{};     // first three i32 of the DeviceEntry data
    std::int32_t nodeAddress = 0;           // i32 at data offset 20 of the DeviceEntry
    std::int32_t channelCount = 0;          // matched ChannelEntries
    std::int32_t deviceIndex = -1;
    std::int32_t paramTag = -1;

    void clear() { *this = SensorParamSet{}; }
    bool empty() const { return params.empty() && values.empty(); }

    // Parses the two areas as the mailbox holds them. paramBytes/valueBytes are
    // the server's lengths; each walk is bounded by its area and stops at an
    // entry that would overrun it. deviceIndex / paramTag are left as they are.
    ParseStatus parse(const std::uint8_t* paramArea, std::int64_t paramBytes, const std::uint8_t* valueArea,
                      std::int64_t valueBytes);
    // Writes the entries back to back (header, then totalSize - 8 data bytes,
    // zero-padded when the data is shorter). False, writing nothing, when they do
    // not fit the capacities. *paramUsed / *valueUsed get the bytes written.
    bool serialize(std::uint8_t* paramArea, std::size_t paramCapacity, std::uint8_t* valueArea,
                   std::size_t valueCapacity, std::size_t* paramUsed = nullptr,
                   std::size_t* valueUsed = nullptr) const;

    // The n-th entry of that type in the ParamArea list / the ValueArea list; null when none.
    SensorParamEntry* findEntry(std::uint32_t type, int n = 0);
    const SensorParamEntry* findEntry(std::uint32_t type, int n = 0) const;
    SensorParamEntry* findValueEntry(std::uint32_t type, int n = 0);
    const SensorParamEntry* findValueEntry(std::uint32_t type, int n = 0) const;
};

// ---- the data segment "MyDataS00" --------------------------------------------------------------
enum class MailboxStatus {
    Done,          // the server answered (and for a read: the set is the requested device's)
    NoAnswer,      // no Done within the bound
    Interrupted,   // the sleeper was stopped
    NoSegment,     // not mapped
    BadIndex,      // device index outside 0-999
    BadSet,        // the set does not fit the mailbox areas (nothing written)
};

// How a mailbox exchange waits for Done: first an unpolled wait, then Done is
// looked at before each of at most maxPolls waits of pollMs and once after the last.
struct MailboxWait {
    std::uint64_t firstWaitMs = 0;
    std::uint64_t pollMs = 20;
    int maxPolls = 500;
    // Read only: how often a read taken over by another client is made again
    // (after 300 ms each time).
    int maxRetries = 100;
};
inline constexpr MailboxWait kReadWait{0, 20, 500, 100};
inline constexpr MailboxWait kWriteWait{0, 100, 500, 0};
inline constexpr std::uint64_t kStolenRetryMs = 300;

class SensorNetMemory {
public:
    SensorNetMemory() = default;
    // OpenSensorSharedMemory: the existing "MyDataS00", read/write, whole. False
    // (error() set) when missing or short; the object then stays usable and unmapped.
    bool open();
    // The read-only form, for a lookup that closes again (close()).
    bool openReadOnly();
    void close() { m_seg.close(); }
    bool isOpen() const { return m_seg.isOpen(); }
    int error() const { return m_seg.error(); }
    std::uint8_t* base() const { return m_seg.base(); }
    bool readOnly() const { return m_readOnly; }

    // Tables (zeros / -1 when unmapped or the index is out of range).
    NetDeviceRecord netDevice(int index) const;
    std::uint32_t netFirstWord(int index) const;         // first 32-bit word of the record
    bool setRequestedState(int index, std::uint16_t state);
    SensorDeviceRecord sensorDevice(int index) const;
    // First network device with that serial; -1 unmapped, serial 0 or none.
    int findNetDevice(std::uint64_t serial) const;
    // First sensor whose NodeIndex is node and whose network device has netSerial; -1 when none.
    int findSensorByNode(std::uint64_t netSerial, std::int32_t node) const;

    // Mailbox fields (atomic loads; 0 / -1 when unmapped).
    std::int32_t mailboxRequest() const;
    std::int32_t mailboxDone() const;
    std::int32_t mailboxDeviceIndex() const;
    std::int32_t mailboxParamTag() const;
    std::int32_t mailboxParamBytes() const;
    std::int32_t mailboxValueBytes() const;

    // The building blocks of an exchange. postRequest writes DeviceIndex, ParamTag,
    // Spare -1, Done 0 and last Request (release).
    bool postRequest(std::int32_t deviceIndex, std::int32_t paramTag, std::int32_t request);
    // Waits for Done as `wait` says; Done, NoAnswer or Interrupted.
    MailboxStatus waitDone(SteadySleeper& sleeper, const MailboxWait& wait) const;
    // Parses the areas into *out and takes DeviceIndex and ParamTag from the mailbox.
    ParseStatus parseMailbox(SensorParamSet* out) const;
    // Writes the set into the areas (ValueArea first); ParamBytes/ValueBytes stay.
    bool serializeToMailbox(const SensorParamSet& set);

    // ReadDeviceParams: request, bounded wait, DeviceIndex check (300 ms and again
    // when another client took the mailbox), parse. *out is replaced only on Done.
    MailboxStatus readDeviceParams(std::int32_t deviceIndex, SensorParamSet* out, SteadySleeper& sleeper,
                                   const MailboxWait& wait = kReadWait);
    // WriteDeviceParams: serialise, request with the set's device index and tag
    // (paramTag when given), bounded wait. When answer is given it receives the
    // areas parsed after Done.
    MailboxStatus writeDeviceParams(const SensorParamSet& set, SteadySleeper& sleeper,
                                    const MailboxWait& wait = kWriteWait, SensorParamSet* answer = nullptr,
                                    std::optional<std::int32_t> paramTag = std::nullopt);
    // The refresh request of the network table (DeviceIndex -1), waiting in 100 ms steps.
    MailboxStatus refreshNetTable(SteadySleeper& sleeper, const MailboxWait& wait = kWriteWait);

private:
    SharedSegment m_seg;
    bool m_readOnly = false;
};

// ---- the event segment "MyEventChannelsS00" -----------------------------------------------------
struct EventChannelHeader {
    std::int32_t netIndex = 0;
    std::int32_t node = 0;
    std::int32_t channelCount = 0;
    std::int32_t wrapPos = 0;
    std::uint64_t eventCount = 0;
};

// One event as a reader copies it: up to 98 bytes (u32 seconds, i32 microseconds, floats).
struct EventCopy {
    std::array<std::uint8_t, kEventSlotSize> bytes{};
    int length = 0;            // 4 * min(ChannelCount, 22) + 10 (clamped to 0..22 channels)
    std::int64_t number = -1;  // the number stored with the slot
    std::uint32_t seconds() const { return loadLE<std::uint32_t>(bytes.data()); }
    std::int32_t microseconds() const { return loadLE<std::int32_t>(bytes.data() + 4); }
    float value(int i) const { return loadLE<float>(bytes.data() + 8 + 4 * std::size_t(i)); }
};

// Reading one record's ring from raw bytes (the record's 2,403,048 bytes, or
// fewer: every read is bounded by recordSize). Only n < EventCount is held. The
// slot of event n: W = 0 → n - E[0] when E[0] <= n (a ring not yet full has no
// number in slot 19999); W > 0 → the newer part (slots 0..W-1, E[0] <= n <=
// E[W-1]) wins, else the older part (E[W] <= n <= E[19999]), slot n - E[W] + W;
// every slot is checked to lie in 0..19999. -1 when the number is not held. A
// reader takes the event only when the number stored with the slot is n.
EventChannelHeader parseEventHeader(const std::uint8_t* record, std::size_t recordSize);
int eventSlotOf(const std::uint8_t* record, std::size_t recordSize, std::int64_t number);
// Copies the event's slot (clamped length); returns the stored number or -1.
std::int64_t readEventFrom(const std::uint8_t* record, std::size_t recordSize, std::int64_t number, EventCopy* out);

class SensorEventMemory {
public:
    bool open();   // the existing "MyEventChannelsS00", read/write, whole
    void close() { m_seg.close(); }
    bool isOpen() const { return m_seg.isOpen(); }
    int error() const { return m_seg.error(); }
    std::uint8_t* base() const { return m_seg.base(); }

    EventChannelHeader header(int record) const;
    // First record with that NetIndex and Node (Node > 0); -1 when none.
    int findEventChannel(std::int32_t netIndex, std::int32_t node) const;
    // EventCount - 1 of that record; -1 when none matches.
    std::int64_t lastEventNumber(std::int32_t netIndex, std::int32_t node) const;
    // The event's copy; the stored number, or -1 when no record or the number is not held.
    std::int64_t readEvent(std::int32_t netIndex, std::int32_t node, std::int64_t number, EventCopy* out) const;
    // Activity[k]; 0 when no record matches or k is outside 0..19.
    std::uint8_t channelActivity(std::int32_t netIndex, std::int32_t node, int k) const;

private:
    SharedSegment m_seg;
};

// ---- channel identifier -------------------------------------------------------------------------
// One step of CRC-16/MODBUS (start 0xFFFF, reflected polynomial 0xA001, no final XOR).
std::uint16_t crc16Modbus(std::uint8_t byte, std::uint16_t crc);
std::uint16_t crc16Modbus(const void* data, std::size_t n, std::uint16_t crc = 0xFFFF);
// The CRC over the serial's 8 little-endian bytes.
std::uint16_t serialCrc(std::uint64_t serial);
// (C << 16) + ((type + 20) << 8) + k in 32-bit arithmetic (wrapping).
std::int32_t sensorChannelId(std::uint64_t serial, std::int32_t type, std::uint32_t k);
// A channel belongs to the sensor whose base (k = 0) id is base when id - base,
// unsigned, is at most 3.
inline bool channelOfSensor(std::int32_t id, std::int32_t base) {
    return std::uint32_t(id) - std::uint32_t(base) <= 3u;
}

// ---- device types --------------------------------------------------------------------------------
inline constexpr int kMaxSensorType = 75;
// Display name of a code (0-75); empty for code 2 and unknown codes.
std::string_view sensorDisplayName(int code);
// The display name without the part up to the first blank and without "-".
std::string sensorShortName(int code);
// First code in 3..75 whose short name equals the text exactly; -1 when none.
int sensorTypeFromShortName(std::string_view shortName);

// ---- text helpers ---------------------------------------------------------------------------------
// "%I64x": lower-case hexadecimal without leading zeros.
std::string formatSerial(std::uint64_t serial);
// Hexadecimal (optional "0x", either case, leading blanks skipped); parsing stops
// at the first non-hex character; nullopt when no digit came or it overflows.
std::optional<std::uint64_t> parseSerial(std::string_view text);

} // namespace kuv::sensornet
