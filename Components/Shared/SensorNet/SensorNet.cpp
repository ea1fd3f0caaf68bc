/*
 * Gives a client access to the shared memory of a sensor server: device tables, a request mailbox
 * with parameter sets, and rings of events. SharedSegment does the mapping, and the memory classes
 * answer with -1, zero or a default record while nothing is mapped, so open comes first. A
 * parameter read goes from postRequest through waitDone to parseMailbox; a write fills the mailbox
 * areas before it posts. Events are found by number through the ring's header. The rest is plain
 * computation: checksums, channel identifiers, type names and serial numbers as text.
 */
#include "SensorNet.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuv::sensornet {

// POSIX shared memory names start with a slash, and the prefix from the environment goes between
// it and the base: prefix "t1_" and base "Data" give "/t1_Data". Processes meet in the same
// segment only when they run with the same prefix.
std::string segmentName(std::string_view base) {
    std::string name = "/";
    if (const char* prefix = std::getenv(kPrefixVariable)) name += prefix;
    name += base;
    return name;
}

// ---- SharedSegment ---------------------------------------------------------------------------

SharedSegment::~SharedSegment() { close(); }

SharedSegment::SharedSegment(SharedSegment&& o) noexcept : m_base(o.m_base), m_size(o.m_size), m_error(o.m_error) {
    // The source gives up the mapping, otherwise its destructor would unmap the memory this object
    // now uses.
    o.m_base = nullptr;
    o.m_size = 0;
}

SharedSegment& SharedSegment::operator=(SharedSegment&& o) noexcept {
    // Without this check a self-assignment would unmap the segment in close() and then keep
    // nothing.
    if (this != &o) {
        close();
        m_base = o.m_base;
        m_size = o.m_size;
        m_error = o.m_error;
        o.m_base = nullptr;
        o.m_size = 0;
    }
    return *this;
}

// Drops the old mapping first, so after a failure the object is closed and m_error holds the
// reason. There is no O_CREAT: a segment that does not exist is an error and is not made here.
bool SharedSegment::open(const std::string& name, std::size_t minSize, bool readOnly) {
    close();
    const int fd = ::shm_open(name.c_str(), readOnly ? O_RDONLY : O_RDWR, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    if (st.st_size < 0 || std::size_t(st.st_size) < minSize) {
        // Still being made, or not ours: as good as missing.
        m_error = ENOENT;
        ::close(fd);
        return false;
    }
    // Maps the segment's real size, which may be above minSize; close() needs the same size for
    // munmap.
    const std::size_t size = std::size_t(st.st_size);
    void* p = ::mmap(nullptr, size, readOnly ? PROT_READ : (PROT_READ | PROT_WRITE), MAP_SHARED, fd, 0);
    // Saved at once, because closing the descriptor may change errno. The mapping itself outlives
    // the descriptor.
    const int mapError = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        m_error = mapError;
        return false;
    }
    m_base = static_cast<std::uint8_t*>(p);
    m_size = size;
    m_error = 0;
    return true;
}

void SharedSegment::close() {
    if (m_base) ::munmap(m_base, m_size);
    m_base = nullptr;
    m_size = 0;
}

// ---- SensorParamEntry ------------------------------------------------------------------------

SensorParamEntry SensorParamEntry::make(std::uint32_t type, std::uint32_t dataBytes, std::uint32_t extra) {
    SensorParamEntry e;
    // The entry's size field has 12 bits and counts the 8-byte header as well, so the data is cut
    // to 4095 - 8 = 4087 bytes.
    if (dataBytes > 0xFFFu - 8u) dataBytes = 0xFFFu - 8u;
    // An entry without data carries size 0 and not 8; takeEntry reads both as a bare header. With
    // 20 data bytes the field holds 28.
    e.word = makeWord(type, dataBytes == 0 ? 0u : dataBytes + 8u);
    e.extra = extra;
    e.data.assign(dataBytes, 0);
    return e;
}

bool SensorParamEntry::read(std::size_t offset, void* out, std::size_t n) const {
    // Compares by subtraction, since offset + n could wrap round for huge values and pass. An
    // offset at the very end is accepted for n = 0 alone.
    if (offset > data.size() || n > data.size() - offset) return false;
    if (n) std::memcpy(out, data.data() + offset, n);
    return true;
}

bool SensorParamEntry::write(std::size_t offset, const void* in, std::size_t n) {
    if (offset > data.size() || n > data.size() - offset) return false;
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(data.data() + offset, in, n);
    return true;
}

// Copies the bytes out, so the offset need not be aligned for T. A field that runs past the
// entry's data gives nullopt and not a partial value.
template <class T>
static std::optional<T> readAs(const SensorParamEntry& e, std::size_t offset) {
    T v;
    if (!e.read(offset, &v, sizeof v)) return std::nullopt;
    return v;
}

std::optional<std::int32_t> SensorParamEntry::i32(std::size_t o) const { return readAs<std::int32_t>(*this, o); }
std::optional<std::uint32_t> SensorParamEntry::u32(std::size_t o) const { return readAs<std::uint32_t>(*this, o); }
std::optional<std::uint64_t> SensorParamEntry::u64(std::size_t o) const { return readAs<std::uint64_t>(*this, o); }
std::optional<float> SensorParamEntry::f32(std::size_t o) const { return readAs<float>(*this, o); }
bool SensorParamEntry::setI32(std::size_t o, std::int32_t v) { return write(o, &v, sizeof v); }
bool SensorParamEntry::setU32(std::size_t o, std::uint32_t v) { return write(o, &v, sizeof v); }
bool SensorParamEntry::setU64(std::size_t o, std::uint64_t v) { return write(o, &v, sizeof v); }
bool SensorParamEntry::setF32(std::size_t o, float v) { return write(o, &v, sizeof v); }

static constexpr std::size_t kChannelNameOffset = 16;
static constexpr std::size_t kChannelNameSize = 32;

// Needs at least 16 + 32 = 48 data bytes, otherwise the name is empty. A name that fills all 32
// bytes without a zero is still bounded by the buffer.
std::string SensorParamEntry::channelName() const {
    char buf[kChannelNameSize];
    if (!read(kChannelNameOffset, buf, sizeof buf)) return {};
    std::size_t n = 0;
    while (n < sizeof buf && buf[n] != 0) ++n;
    return std::string(buf, n);
}

bool SensorParamEntry::setChannelName(std::string_view name) {
    char buf[kChannelNameSize] = {};
    // At most 31 characters are taken, so the zeroed buffer keeps a closing zero. The whole field
    // is written, which wipes the tail of a longer earlier name.
    std::memcpy(buf, name.data(), std::min(name.size(), kChannelNameSize - 1));
    return write(kChannelNameOffset, buf, sizeof buf);
}

// ---- SensorParamSet --------------------------------------------------------------------------

namespace {

// One entry at off within an area of n bytes; false when the header or the
// entry would run past the area or the size is below the header.
bool takeEntry(const std::uint8_t* area, std::size_t n, std::size_t off, SensorParamEntry* out) {
    if (off > n || n - off < 8) return false;
    const std::uint32_t word = loadLE<std::uint32_t>(area + off);
    const std::uint32_t size = word & 0xFFFu;
    // Size 0 stands for a header without data. Sizes 1 to 7 could not hold their own header and
    // are refused on the next line, so an accepted entry moves the walk on by at least 8 bytes.
    const std::uint32_t total = size == 0 ? 8u : size;
    if (total < 8 || total > n - off) return false;
    if (out) {
        out->word = word;
        out->extra = loadLE<std::uint32_t>(area + off + 4);
        out->data.assign(area + off + 8, area + off + total);
    }
    return true;
}

// Takes the 10 type bits above the 12 size bits. The caller makes sure that the header lies within
// the area.
std::uint32_t headerType(const std::uint8_t* area, std::size_t off) {
    return (loadLE<std::uint32_t>(area + off) >> 12) & 0x3FFu;
}

} // namespace

// Walks both areas side by side. A value entry belongs to the current parameter entry when the
// types agree; otherwise the parameter is kept without a value and the value waits for a later
// one. Parameters of types A, B, C with values A, C thus give three params and two values. The
// walk ends when either area is used up, so parameters behind the last value are not taken.
ParseStatus SensorParamSet::parse(const std::uint8_t* paramArea, std::int64_t paramBytes,
                                  const std::uint8_t* valueArea, std::int64_t valueBytes) {
    // Clears what an earlier parse left; deviceIndex and paramTag are not touched, parseMailbox
    // sets them afterwards.
    params.clear();
    values.clear();
    info = {};
    nodeAddress = 0;
    channelCount = 0;
    // The sizes arrive signed and come from shared memory, so negative ones are refused before the
    // casts to unsigned and large ones before any access to the areas.
    if (paramBytes < 0 || valueBytes < 0 || std::uint64_t(paramBytes) > kParamAreaSize ||
        std::uint64_t(valueBytes) > kValueAreaSize || (paramBytes > 0 && !paramArea) ||
        (valueBytes > 0 && !valueArea))
        return ParseStatus::BadSizes;
    const std::size_t pn = std::size_t(paramBytes), vn = std::size_t(valueBytes);
    std::size_t po = 0, vo = 0;
    while (po < pn && vo < vn) {
        SensorParamEntry p;
        if (!takeEntry(paramArea, pn, po, &p)) return ParseStatus::Truncated;
        const std::uint32_t ptotal = p.totalSize();
        const std::uint32_t ptype = p.type();
        // headerType below reads a value header, so 8 bytes must be left. The parameter already
        // read is kept, and so are the entries before it, although the result is Truncated.
        if (vn - vo < 8) {
            params.push_back(std::move(p));
            return ParseStatus::Truncated;
        }
        bool matched = false;
        if (headerType(valueArea, vo) == ptype) {
            SensorParamEntry v;
            if (!takeEntry(valueArea, vn, vo, &v)) {
                params.push_back(std::move(p));
                return ParseStatus::Truncated;
            }
            vo += v.totalSize();
            values.push_back(std::move(v));
            matched = true;
        }
        if (matched) {
            if (ptype == kDeviceEntry) {
                // The first three words go to info and the word at byte 20 is the node address. A
                // shorter entry leaves the missing ones at 0. This happens for an entry with a
                // matching value only.
                for (int i = 0; i < 3; ++i)
                    if (auto w = p.i32(std::size_t(4 * i))) info[std::size_t(i)] = *w;
                if (auto a = p.i32(20)) nodeAddress = *a;
            } else if (ptype == kChannelEntry) {
                ++channelCount;
            }
        }
        params.push_back(std::move(p));
        po += ptotal;
    }
    return ParseStatus::Ok;
}

namespace {

// Adds up the sizes without writing and stops as soon as the capacity is passed.
bool entriesFit(const std::vector<SensorParamEntry>& list, std::size_t capacity, std::size_t* used) {
    std::size_t n = 0;
    for (const SensorParamEntry& e : list) {
        n += e.totalSize();
        if (n > capacity) return false;
    }
    *used = n;
    return true;
}

// The size in the entry's word decides how much is written, not the length of data. With size 28
// and 12 bytes of data, 12 are copied and 8 zeros follow; data beyond the size is left out.
void writeEntries(const std::vector<SensorParamEntry>& list, std::uint8_t* area) {
    std::size_t off = 0;
    for (const SensorParamEntry& e : list) {
        const std::size_t total = e.totalSize();
        storeLE<std::uint32_t>(area + off, e.word);
        storeLE<std::uint32_t>(area + off + 4, e.extra);
        const std::size_t dataBytes = total - 8;
        const std::size_t have = std::min(dataBytes, e.data.size());
        if (have) std::memcpy(area + off + 8, e.data.data(), have);
        if (dataBytes > have) std::memset(area + off + 8 + have, 0, dataBytes - have);
        off += total;
    }
}

} // namespace

bool SensorParamSet::serialize(std::uint8_t* paramArea, std::size_t paramCapacity, std::uint8_t* valueArea,
                               std::size_t valueCapacity, std::size_t* paramUsed, std::size_t* valueUsed) const {
    std::size_t pu = 0, vu = 0;
    // Both lists are measured before the first byte is written, so a set that does not fit leaves
    // both areas as they were.
    if (!entriesFit(params, paramCapacity, &pu) || !entriesFit(values, valueCapacity, &vu)) return false;
    if ((pu && !paramArea) || (vu && !valueArea)) return false;
    if (vu) writeEntries(values, valueArea);
    if (pu) writeEntries(params, paramArea);
    if (paramUsed) *paramUsed = pu;
    if (valueUsed) *valueUsed = vu;
    return true;
}

// Returns the n-th entry of the type, counted from 0. The && lets n go down on a type match only,
// so n = 1 skips one match and gives the second. The pointer points into the vector and is lost
// when the vector grows or is cleared.
template <class Self>
static auto findIn(Self& list, std::uint32_t type, int n) -> decltype(&list[0]) {
    if (n < 0) return nullptr;
    for (auto& e : list)
        if (e.type() == type && n-- == 0) return &e;
    return nullptr;
}

SensorParamEntry* SensorParamSet::findEntry(std::uint32_t type, int n) { return findIn(params, type, n); }
const SensorParamEntry* SensorParamSet::findEntry(std::uint32_t type, int n) const { return findIn(params, type, n); }
SensorParamEntry* SensorParamSet::findValueEntry(std::uint32_t type, int n) { return findIn(values, type, n); }
const SensorParamEntry* SensorParamSet::findValueEntry(std::uint32_t type, int n) const {
    return findIn(values, type, n);
}

// ---- SensorNetMemory -------------------------------------------------------------------------

namespace {

std::int32_t atomicLoad(const std::uint8_t* base, std::size_t off) {
    // The mapping is page-aligned and every mailbox field sits on a 4-byte boundary.
    auto* p = reinterpret_cast<std::int32_t*>(const_cast<std::uint8_t*>(base + off));
    return std::atomic_ref<std::int32_t>(*p).load(std::memory_order_acquire);
}

// The order is relaxed unless asked for otherwise; postRequest makes a group of such stores
// visible with one release store at its end.
void atomicStore(std::uint8_t* base, std::size_t off, std::int32_t v,
                 std::memory_order order = std::memory_order_relaxed) {
    auto* p = reinterpret_cast<std::int32_t*>(base + off);
    std::atomic_ref<std::int32_t>(*p).store(v, order);
}

} // namespace

bool SensorNetMemory::open() {
    // Set whether or not the mapping succeeds; the writing methods test it together with isOpen,
    // because a store into a read-only mapping would end the process.
    m_readOnly = false;
    return m_seg.open(segmentName(kDataSegmentBase), kDataSegmentSize, false);
}

bool SensorNetMemory::openReadOnly() {
    m_readOnly = true;
    return m_seg.open(segmentName(kDataSegmentBase), kDataSegmentSize, true);
}

NetDeviceRecord SensorNetMemory::netDevice(int index) const {
    NetDeviceRecord r;
    if (!isOpen() || index < 0 || index >= kNetRecordCount) return r;
    const std::uint8_t* p = base() + kNetTableOffset + std::size_t(index) * kNetRecordSize;
    r.serialNumber = loadShared<std::uint64_t>(p + kNetSerial);
    r.requestedState = loadShared<std::uint16_t>(p + kNetRequestedState);
    r.state = loadShared<std::int16_t>(p + kNetState);
    return r;
}

std::uint32_t SensorNetMemory::netFirstWord(int index) const {
    if (!isOpen() || index < 0 || index >= kNetRecordCount) return 0;
    return loadShared<std::uint32_t>(base() + kNetTableOffset + std::size_t(index) * kNetRecordSize);
}

bool SensorNetMemory::setRequestedState(int index, std::uint16_t state) {
    if (!isOpen() || m_readOnly || index < 0 || index >= kNetRecordCount) return false;
    storeShared<std::uint16_t>(base() + kNetTableOffset + std::size_t(index) * kNetRecordSize + kNetRequestedState, state);
    return true;
}

SensorDeviceRecord SensorNetMemory::sensorDevice(int index) const {
    SensorDeviceRecord r;
    if (!isOpen() || index < 0 || index >= kSensorRecordCount) return r;
    const std::uint8_t* p = base() + kSensorTableOffset + std::size_t(index) * kSensorRecordSize;
    r.type = loadShared<std::int32_t>(p + kSensorType);
    r.serialNumber = loadShared<std::uint64_t>(p + kSensorSerial);
    r.netIndex = loadShared<std::int32_t>(p + kSensorNetIndex);
    r.nodeIndex = loadShared<std::int32_t>(p + kSensorNodeIndex);
    return r;
}

// Serial 0 is refused at once, since a zeroed record would otherwise count as a match.
int SensorNetMemory::findNetDevice(std::uint64_t serial) const {
    if (!isOpen() || serial == 0) return -1;
    for (int i = 0; i < kNetRecordCount; ++i)
        if (loadShared<std::uint64_t>(base() + kNetTableOffset + std::size_t(i) * kNetRecordSize) == serial) return i;
    return -1;
}

int SensorNetMemory::findSensorByNode(std::uint64_t netSerial, std::int32_t node) const {
    if (!isOpen()) return -1;
    for (int i = 0; i < kSensorRecordCount; ++i) {
        const SensorDeviceRecord r = sensorDevice(i);
        // netDevice answers a bad index with a default record, so the range is checked first; the
        // default's serial must not be compared with the one sought.
        if (r.nodeIndex != node || r.netIndex < 0 || r.netIndex >= kNetRecordCount) continue;
        if (netDevice(r.netIndex).serialNumber == netSerial) return i;
    }
    return -1;
}

std::int32_t SensorNetMemory::mailboxRequest() const { return isOpen() ? atomicLoad(base(), kMbRequest) : 0; }
std::int32_t SensorNetMemory::mailboxDone() const { return isOpen() ? atomicLoad(base(), kMbDone) : 0; }
std::int32_t SensorNetMemory::mailboxDeviceIndex() const {
    // -1 and not 0 while closed, because 0 is a valid device index.
    return isOpen() ? atomicLoad(base(), kMbDeviceIndex) : -1;
}
std::int32_t SensorNetMemory::mailboxParamTag() const { return isOpen() ? atomicLoad(base(), kMbParamTag) : -1; }
std::int32_t SensorNetMemory::mailboxParamBytes() const { return isOpen() ? atomicLoad(base(), kMbParamBytes) : 0; }
std::int32_t SensorNetMemory::mailboxValueBytes() const { return isOpen() ? atomicLoad(base(), kMbValueBytes) : 0; }

bool SensorNetMemory::postRequest(std::int32_t deviceIndex, std::int32_t paramTag, std::int32_t request) {
    if (!isOpen() || m_readOnly) return false;
    std::uint8_t* b = base();
    atomicStore(b, kMbDeviceIndex, deviceIndex);
    atomicStore(b, kMbParamTag, paramTag);
    atomicStore(b, kMbSpare, -1);
    // Done is cleared before the request goes out, otherwise waitDone could take the 1 of the
    // previous answer for this one.
    atomicStore(b, kMbDone, 0);
    // Last and with release: a server that reads the request with acquire then sees the index, the
    // tag and any entries put into the areas beforehand.
    atomicStore(b, kMbRequest, request, std::memory_order_release);
    return true;
}

// Looks once more than it sleeps between looks. With firstWaitMs 5, pollMs 10 and maxPolls 3 it
// looks after 5, 15, 25 and 35 ms and then gives NoAnswer. With maxPolls 0 or below it still looks
// once. A sleeper that returns false ends the wait as Interrupted.
MailboxStatus SensorNetMemory::waitDone(SteadySleeper& sleeper, const MailboxWait& wait) const {
    if (!isOpen()) return MailboxStatus::NoSegment;
    if (wait.firstWaitMs > 0 && !sleeper.sleepFor(wait.firstWaitMs)) return MailboxStatus::Interrupted;
    const int polls = wait.maxPolls < 0 ? 0 : wait.maxPolls;
    for (int i = 0;; ++i) {
        // The acquire load behind mailboxDone lets the caller read what the server stored before a
        // release store of 1.
        if (mailboxDone() == 1) return MailboxStatus::Done;
        if (i >= polls) return MailboxStatus::NoAnswer;
        if (!sleeper.sleepFor(wait.pollMs)) return MailboxStatus::Interrupted;
    }
}

// Without a segment *out stays as it is. Otherwise it is replaced even when the status is not Ok,
// and then holds the entries read up to that point.
ParseStatus SensorNetMemory::parseMailbox(SensorParamSet* out) const {
    SensorParamSet set;
    if (!isOpen()) return ParseStatus::BadSizes;
    const ParseStatus st = set.parse(base() + kParamAreaOffset, mailboxParamBytes(), base() + kValueAreaOffset,
                                     mailboxValueBytes());
    set.deviceIndex = mailboxDeviceIndex();
    set.paramTag = mailboxParamTag();
    if (out) *out = std::move(set);
    return st;
}

// Fills the two entry areas only; the byte counts in the mailbox and the request word are not
// written here.
bool SensorNetMemory::serializeToMailbox(const SensorParamSet& set) {
    if (!isOpen() || m_readOnly) return false;
    return set.serialize(base() + kParamAreaOffset, kParamAreaSize, base() + kValueAreaOffset, kValueAreaSize);
}

MailboxStatus SensorNetMemory::readDeviceParams(std::int32_t deviceIndex, SensorParamSet* out,
                                                SteadySleeper& sleeper, const MailboxWait& wait) {
    if (!isOpen() || m_readOnly) return MailboxStatus::NoSegment;
    if (deviceIndex < 0 || deviceIndex >= kSensorRecordCount) return MailboxStatus::BadIndex;
    // The first request is not counted as a retry: maxRetries 2 allows three requests, with a
    // pause of kStolenRetryMs before the second and the third.
    for (int attempt = 0;; ++attempt) {
        postRequest(deviceIndex, -1, kRequestRead);
        const MailboxStatus st = waitDone(sleeper, wait);
        if (st != MailboxStatus::Done) return st;
        // The mailbox is shared by the clients, so the answer is taken only if the index in it is
        // still the one asked for.
        if (mailboxDeviceIndex() == deviceIndex) {
            SensorParamSet set;
            parseMailbox(&set);
            if (out) *out = std::move(set);
            return MailboxStatus::Done;
        }
        // Another client's request took the mailbox.
        if (attempt >= wait.maxRetries) return MailboxStatus::NoAnswer;
        if (!sleeper.sleepFor(kStolenRetryMs)) return MailboxStatus::Interrupted;
    }
}

MailboxStatus SensorNetMemory::writeDeviceParams(const SensorParamSet& set, SteadySleeper& sleeper,
                                                 const MailboxWait& wait, SensorParamSet* answer,
                                                 std::optional<std::int32_t> paramTag) {
    if (!isOpen() || m_readOnly) return MailboxStatus::NoSegment;
    if (set.deviceIndex < 0 || set.deviceIndex >= kSensorRecordCount) return MailboxStatus::BadIndex;
    // The entries go in before the request is posted, so that the server finds them complete when
    // it sees the request. A set that does not fit ends here with nothing posted.
    if (!serializeToMailbox(set)) return MailboxStatus::BadSet;
    postRequest(set.deviceIndex, paramTag.value_or(set.paramTag), kRequestWrite);
    const MailboxStatus st = waitDone(sleeper, wait);
    if (st == MailboxStatus::Done && answer) parseMailbox(answer);
    return st;
}

MailboxStatus SensorNetMemory::refreshNetTable(SteadySleeper& sleeper, const MailboxWait& wait) {
    if (!isOpen() || m_readOnly) return MailboxStatus::NoSegment;
    // Device index -1 names no sensor; readDeviceParams and writeDeviceParams refuse it, so this
    // request is posted directly.
    postRequest(-1, -1, kRequestRead);
    return waitDone(sleeper, wait);
}

// ---- event rings -----------------------------------------------------------------------------

EventChannelHeader parseEventHeader(const std::uint8_t* record, std::size_t recordSize) {
    EventChannelHeader h;
    if (!record || recordSize < kEvActivity) return h;
    // The count is stored after the slot, its number and WrapPos: read it first, with acquire.
    const std::uint8_t* count = record + kEvEventCount;
    // The atomic load needs an 8-byte aligned address, which a record passed as a plain buffer may
    // not have; such a record is read with an ordinary load.
    h.eventCount = reinterpret_cast<std::uintptr_t>(count) % 8 == 0
                       ? __atomic_load_n(reinterpret_cast<const std::uint64_t*>(count), __ATOMIC_ACQUIRE)
                       : loadLE<std::uint64_t>(count);
    h.netIndex = loadShared<std::int32_t>(record + kEvNetIndex);
    h.node = loadShared<std::int32_t>(record + kEvNode);
    h.channelCount = loadShared<std::int32_t>(record + kEvChannelCount);
    h.wrapPos = loadShared<std::int32_t>(record + kEvWrapPos);
    return h;
}

namespace {

// One 8-byte number per slot, in the same order as the slots; false when the slot or its number
// lies outside the record.
bool numberAt(const std::uint8_t* record, std::size_t recordSize, int slot, std::int64_t* out) {
    if (slot < 0 || slot >= kEventSlotCount) return false;
    const std::size_t off = kEvNumbers + 8 * std::size_t(slot);
    if (off + 8 > recordSize) return false;
    *out = loadShared<std::int64_t>(record + off);
    return true;
}

} // namespace

// Turns an event number into its ring slot, or -1. Suppose 20000 slots, 20005 events and wrapPos
// 5: slots 0 to 4 hold 20000 to 20004, slots 5 to 19999 hold 5 to 19999. Number 20002 is in the
// newer part and gives slot 2; number 7 is in the older part and gives 5 + (7 - 5) = 7. Number 3
// is in neither and gives -1.
int eventSlotOf(const std::uint8_t* record, std::size_t recordSize, std::int64_t number) {
    if (!record || number < 0) return -1;
    const EventChannelHeader h = parseEventHeader(record, recordSize);
    // Only numbers the server has counted; slots not written yet hold anything.
    if (std::uint64_t(number) >= h.eventCount) return -1;
    std::int64_t first = 0, last = 0;
    if (!numberAt(record, recordSize, 0, &first) || !numberAt(record, recordSize, kEventSlotCount - 1, &last))
        return -1;
    const std::int64_t w = h.wrapPos;
    // Distances in unsigned arithmetic: the server's numbers may be anything.
    auto distance = [](std::int64_t from, std::int64_t to) { return std::uint64_t(to) - std::uint64_t(from); };
    // Starts out of range, so each case that finds nothing, a wrapPos beyond the ring included,
    // ends in the -1 below.
    std::uint64_t slot = kEventSlotCount;
    if (w <= 0) {
        // Not wrapped: slots 0 on. A ring not yet full has no number in its last
        // slot, so the count bounds the range instead of E[19999].
        if (first <= number) slot = distance(first, number);
    } else if (w < kEventSlotCount) {
        std::int64_t newest = 0, oldest = 0;
        if (!numberAt(record, recordSize, int(w - 1), &newest) || !numberAt(record, recordSize, int(w), &oldest))
            return -1;
        if (first <= number && number <= newest) {
            slot = distance(first, number);
        } else if (oldest <= number && number <= last) {
            const std::uint64_t d = distance(oldest, number);
            // The distance is bounded before wrapPos is added, so a stray number cannot make the
            // sum wrap round to a valid slot.
            slot = d < std::uint64_t(kEventSlotCount) ? std::uint64_t(w) + d : kEventSlotCount;
        }
    }
    if (slot >= std::uint64_t(kEventSlotCount)) return -1;
    return int(slot);
}

std::int64_t readEventFrom(const std::uint8_t* record, std::size_t recordSize, std::int64_t number, EventCopy* out) {
    const int slot = eventSlotOf(record, recordSize, number);
    if (slot < 0) return -1;
    const EventChannelHeader h = parseEventHeader(record, recordSize);
    // The channel count comes from shared memory; the clamp keeps the copy within the limit of
    // kMaxEventChannels.
    const int channels = std::clamp(h.channelCount, 0, kMaxEventChannels);
    // Four bytes per channel and 10 more: 2 channels give 18 bytes.
    const std::size_t length = 4 * std::size_t(channels) + 10;
    const std::size_t off = kEvSlots + kEventSlotSize * std::size_t(slot);
    if (off + length > recordSize) return -1;
    std::int64_t stored = -1;
    numberAt(record, recordSize, slot, &stored);
    if (out) {
        // Zeroed first, so a copy used again holds nothing of a longer event behind its length.
        out->bytes.fill(0);
        std::memcpy(out->bytes.data(), record + off, length);
        out->length = int(length);
        out->number = stored;
    }
    // The number stored for the slot is returned, not the one asked for.
    return stored;
}

bool SensorEventMemory::open() { return m_seg.open(segmentName(kEventSegmentBase), kEventSegmentSize, false); }

EventChannelHeader SensorEventMemory::header(int record) const {
    if (!isOpen() || record < 0 || record >= kEventRecordCount) return {};
    return parseEventHeader(base() + std::size_t(record) * kEventRecordSize, kEventRecordSize);
}

int SensorEventMemory::findEventChannel(std::int32_t netIndex, std::int32_t node) const {
    // Nodes of 0 or below are not looked up, so a zeroed record cannot match.
    if (!isOpen() || node <= 0) return -1;
    for (int i = 0; i < kEventRecordCount; ++i) {
        const EventChannelHeader h = header(i);
        if (h.netIndex == netIndex && h.node == node) return i;
    }
    return -1;
}

std::int64_t SensorEventMemory::lastEventNumber(std::int32_t netIndex, std::int32_t node) const {
    const int r = findEventChannel(netIndex, node);
    if (r < 0) return -1;
    // Numbers start at 0, so 5 events make 4 the last. A channel without events gives -1, the same
    // as a channel that is not found.
    return std::int64_t(header(r).eventCount) - 1;
}

std::int64_t SensorEventMemory::readEvent(std::int32_t netIndex, std::int32_t node, std::int64_t number,
                                          EventCopy* out) const {
    const int r = findEventChannel(netIndex, node);
    if (r < 0) return -1;
    return readEventFrom(base() + std::size_t(r) * kEventRecordSize, kEventRecordSize, number, out);
}

std::uint8_t SensorEventMemory::channelActivity(std::int32_t netIndex, std::int32_t node, int k) const {
    if (k < 0 || k >= kEventActivityCount) return 0;
    const int r = findEventChannel(netIndex, node);
    if (r < 0) return 0;
    return loadShared<std::uint8_t>(base() + std::size_t(r) * kEventRecordSize + kEvActivity + std::size_t(k));
}

// ---- channel identifier ----------------------------------------------------------------------

std::uint16_t crc16Modbus(std::uint8_t byte, std::uint16_t crc) {
    crc ^= byte;
    // Works from the lowest bit up, with 0xA001 as the bit-reversed polynomial: a 1 shifted out
    // folds it into the rest.
    for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? std::uint16_t((crc >> 1) ^ 0xA001u) : std::uint16_t(crc >> 1);
    return crc;
}

std::uint16_t crc16Modbus(const void* data, std::size_t n, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The running value goes in and comes out, so data may be fed in pieces with the same result
    // as in one go.
    for (std::size_t i = 0; i < n; ++i) crc = crc16Modbus(p[i], crc);
    return crc;
}

std::uint16_t serialCrc(std::uint64_t serial) {
    std::uint8_t bytes[8];
    // Splits the serial by shifts, lowest byte first, so the checksum does not depend on the
    // machine's byte order.
    for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(serial >> (8 * i));
    return crc16Modbus(bytes, sizeof bytes);
}

// The checksum fills the upper 16 bits, type + 20 the next 8 and k the lowest 8. Checksum 0xABCD,
// type 3 and k 2 give 0xABCD1702, as 3 + 20 = 0x17. A k of 256 or more would carry into the type.
// The sum is unsigned, and a checksum from 0x8000 on makes the result negative.
std::int32_t sensorChannelId(std::uint64_t serial, std::int32_t type, std::uint32_t k) {
    const std::uint32_t id =
        (std::uint32_t(serialCrc(serial)) << 16) + ((std::uint32_t(type) + 20u) << 8) + k;
    return std::int32_t(id);
}

// ---- device types ----------------------------------------------------------------------------

namespace {

// The position in the table is the type code, so an entry moved or inserted would rename the types
// behind it. Code 2 has an empty name.
constexpr std::string_view kDisplayNames[kMaxSensorType + 1] = {
    "UNKNOWN",        "LOADER",         "",               "Kuv S31",        "Kuv S15",
    "Kuv S24",        "Kuv S96",        "Kuv S74-M",      "Kuv S38",        "Kuv S81-E",
    "Kuv S14",        "Kuv S33-I",      "Kuv S81-S",      "Kuv S63",        "Kuv S43",
    "Kuv S43-S",      "Kuv S43-G",      "Kuv S66",        "Kuv S62",        "Kuv SIMPLE_UART",
    "Kuv S34",        "Kuv S93",        "Kuv S72",        "Kuv S76",        "Kuv S82-S",
    "Kuv S56",        "Kuv S81-R",      "Q58",            "Kuv S43-E",      "Kuv S53-E",
    "Kuv S53-G",      "Kuv S58",        "Kuv S92",        "Kuv S77",        "Kuv S77-R",
    "Kuv S53",        "Kuv S39-I",      "Kuv S39-V",      "Kuv Q70",        "Kuv S85-V",
    "Kuv S85-I",      "Kuv S25",        "Kuv S73-I",      "Kuv S74-S",      "Kuv S91",
    "Kuv S61",        "Kuv S36",        "Kuv S33-A",      "Kuv S73-A",      "Kuv S44",
    "Kuv S78",        "Kuv S53-S",      "Kuv S88",        "Kuv S83",        "Kuv S79",
    "Kuv S72-L",      "Kuv S95",        "Kuv S89",        "Kuv S65",        "Kuv S84",
    "Kuv S93-H",      "Kuv S93-ST",     "Kuv S93-SH",     "Kuv S75",        "Kuv S31-DS",
    "Kuv S34-DS",     "Kuv S26",        "Kuv S82-M",      "Kuv S17",        "Kuv S63-ST",
    "Kuv S63-N",      "Kuv S93-N",      "Kuv S93-E",      "Kuv S97",        "Kuv S95-G",
    "Kuv S98",
};

} // namespace

std::string_view sensorDisplayName(int code) {
    if (code < 0 || code > kMaxSensorType) return {};
    return kDisplayNames[code];
}

// Drops everything up to the first blank and then the hyphens: "Kuv S74-M" becomes "S74M". A name
// without a blank, such as "Q58", stays whole.
std::string sensorShortName(int code) {
    std::string_view d = sensorDisplayName(code);
    if (const auto blank = d.find(' '); blank != std::string_view::npos) d = d.substr(blank + 1);
    std::string s;
    for (char c : d)
        if (c != '-') s += c;
    return s;
}

int sensorTypeFromShortName(std::string_view shortName) {
    // Starts at 3, so "UNKNOWN" and "LOADER" give -1 although sensorShortName returns them for
    // codes 0 and 1.
    for (int code = 3; code <= kMaxSensorType; ++code)
        if (!shortName.empty() && sensorShortName(code) == shortName) return code;
    return -1;
}

// ---- text helpers ----------------------------------------------------------------------------

std::string formatSerial(std::uint64_t serial) {
    // 64 bits need at most 16 hex digits and the closing zero, so 24 is enough.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIx64, serial);
    return buf;
}

// Reads hex digits up to the first other character, so "0x1F mm" gives 31. Text without a digit
// gives nullopt, and so does "0x" alone.
std::optional<std::uint64_t> parseSerial(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint64_t v = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // If the top four bits are in use, one more digit would push them out. Sixteen digits fit;
        // a seventeenth is refused unless the number began with a zero.
        if (v >> 60) return std::nullopt;
        v = (v << 4) | std::uint64_t(d);
        any = true;
    }
    if (!any) return std::nullopt;
    return v;
}

} // namespace kuv::sensornet
