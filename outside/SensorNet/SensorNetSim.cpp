/*
 * Simulates the server side of a sensor network over two POSIX shared memory segments, one with
 * the device tables and the parameter mailbox, one with the event rings. The object keeps its own
 * model of nets, sensors, devices and rings, which can be filled before start; start creates the
 * segments, writes the model into them and publishes sensor channels on the FluxServer. A thread
 * or serveOnce then answers mailbox requests: the client posts a request, serve fills the areas
 * and finish raises the done flag. One mutex guards the model and the mailbox handling; tick hooks
 * run outside it, the write hook inside it. stop withdraws the channels and removes the segments
 * but keeps the model, so a later start shows it again.
 */
#include "SensorNetSim.h"

#include <Flux.h>

#include <kuv/oletime.h>

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kuv::sensornet::sim {

using namespace wire;

namespace {

// Table fields the clients read while we write: relaxed atomics where aligned
// (8-byte fields on a 4-byte boundary as two halves), bytes elsewhere.
template <class T>
void storeShared(std::uint8_t* p, T v) {
    // The value's bytes go into the low end of a 64-bit word, so one code path serves integers of
    // every width and signedness.
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof v);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // The two halves are separate stores, so atomicity holds for each half and not for the pair.
    if constexpr (sizeof(T) == 8) {
        if (at % 4 == 0) {
            __atomic_store_n(reinterpret_cast<std::uint32_t*>(p), std::uint32_t(u), __ATOMIC_RELAXED);
            __atomic_store_n(reinterpret_cast<std::uint32_t*>(p) + 1, std::uint32_t(u >> 32), __ATOMIC_RELAXED);
            return;
        }
    } else if constexpr (sizeof(T) == 4) {
        if (at % 4 == 0) return __atomic_store_n(reinterpret_cast<std::uint32_t*>(p), std::uint32_t(u), __ATOMIC_RELAXED);
    } else if constexpr (sizeof(T) == 2) {
        if (at % 2 == 0) return __atomic_store_n(reinterpret_cast<std::uint16_t*>(p), std::uint16_t(u), __ATOMIC_RELAXED);
    } else {
        return __atomic_store_n(p, std::uint8_t(u), __ATOMIC_RELAXED);
    }
    // Reached by fields of more than one byte whose address is not aligned for the atomic stores
    // above.
    putLE(p, u, int(sizeof(T)));
}

// Mirrors storeShared: the same size and alignment tests pick the same access, so a field is read
// in the units it was written in.
template <class T>
T loadShared(const std::uint8_t* p) {
    std::uint64_t u = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (sizeof(T) == 8 && at % 4 == 0) {
        const auto* w = reinterpret_cast<const std::uint32_t*>(p);
        u = std::uint64_t(__atomic_load_n(w, __ATOMIC_RELAXED)) | (std::uint64_t(__atomic_load_n(w + 1, __ATOMIC_RELAXED)) << 32);
    } else if (sizeof(T) == 4 && at % 4 == 0) {
        u = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(p), __ATOMIC_RELAXED);
    } else if (sizeof(T) == 2 && at % 2 == 0) {
        u = __atomic_load_n(reinterpret_cast<const std::uint16_t*>(p), __ATOMIC_RELAXED);
    } else {
        u = getLE(p, int(sizeof(T)));
    }
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// addNetDevice stops before this last record; setNetDevice still reaches it when given its index.
constexpr int kUsableNetRecords = kNets - 1;   // record 26 overlaps the sensor table

// A named shared memory object with its mapping. base is null unless create succeeded, and the
// table writers use that as their test for a usable segment.
struct Segment {
    std::string name;
    std::uint8_t* base = nullptr;
    std::size_t size = 0;

    bool create(const std::string& n, std::size_t s, int* error) {
        // A leftover object of the same name is unlinked first, otherwise O_EXCL would make
        // shm_open fail with EEXIST.
        name = n;
        ::shm_unlink(name.c_str());
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            *error = errno;
            return false;
        }
        // A new object has length 0 and must be sized before it is mapped; the added bytes read as
        // zero, so unwritten records start out empty.
        if (::ftruncate(fd, off_t(s)) != 0) {
            *error = errno;
            ::close(fd);
            ::shm_unlink(name.c_str());
            return false;
        }
        void* p = ::mmap(nullptr, s, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // errno is saved before close, which may overwrite it. The mapping stays valid after the
        // descriptor is closed.
        const int e = errno;
        ::close(fd);
        if (p == MAP_FAILED) {
            *error = e;
            ::shm_unlink(name.c_str());
            return false;
        }
        base = static_cast<std::uint8_t*>(p);
        size = s;
        return true;
    }
    // Can be called twice or after a failed create, since a null base skips the work. Unlinking
    // removes the name only; a client that has the object mapped keeps its mapping.
    void destroy() {
        if (base) {
            ::munmap(base, size);
            ::shm_unlink(name.c_str());
        }
        base = nullptr;
        size = 0;
    }
};

// off must be a multiple of 4, as atomic_ref requires an aligned object. Acquire here and release
// in storeRel order the area bytes against the mailbox words.
std::int32_t loadAcq(std::uint8_t* b, std::size_t off) {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(b + off)).load(std::memory_order_acquire);
}
void storeRel(std::uint8_t* b, std::size_t off, std::int32_t v) {
    std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(b + off)).store(v, std::memory_order_release);
}

struct NetSlot {
    bool used = false;
    std::uint64_t serial = 0;
    std::int16_t state = 0;
};

// used stays true after removeSensor, so the index is not handed to another sensor and
// restoreSensor can bring the old one back.
struct SensorSlot {
    bool used = false;
    bool present = true;          // false after removeSensor
    // When set, it replaces the table record derived from sensor; the published channels still
    // come from sensor.
    std::optional<SensorRecord> rawRecord;
    SimSensor sensor;
    // Doubles as the mark for "already published": publish does nothing while it is non-empty.
    std::vector<std::int32_t> fluxIds;   // published channel ids
};

// The byte counts are reported to the client as given and need not match the vector sizes, which
// allows answers with inconsistent lengths.
struct RawAreas {
    std::vector<std::uint8_t> param, value;
    std::int32_t paramBytes = 0, valueBytes = 0;
};

// raw, when present, is answered in place of set. writes collects the sets as clients sent them,
// before the write hook changed anything.
struct Device {
    ParamSet set;
    std::int32_t tag = 0;
    std::optional<RawAreas> raw;
    std::vector<ParamSet> writes;
};

struct EventRecord {
    bool used = false;
    EventHeader header;
    std::array<std::uint8_t, kActivity> activity{};
};

} // namespace

struct SensorNetSim::Impl {
    // Not recursive: the Impl functions that touch the model expect it to be held, and code
    // running under it must not call a public method that locks it.
    mutable std::mutex m;
    std::condition_variable_any served;
    SimOptions options;
    bool running = false;
    int error = 0;
    Segment data, events;

    std::array<NetSlot, kNets> nets{};
    std::vector<SensorSlot> sensors = std::vector<SensorSlot>(kSensors);
    int sensorCount = 0;
    std::map<std::int32_t, Device> devices;
    std::vector<MailboxRecord> log;
    std::uint64_t servedCount = 0;
    std::array<EventRecord, kRings> rings{};

    MailboxFault fault = MailboxFault::None;
    // Negative means no limit and 0 switches the fault off. LateAnswer and Steal count a positive
    // number down, so Steal with 2 diverts two reads and answers the third normally.
    int faultCount = -1;
    int lateMs = 0;
    std::int32_t stealIndex = -1;
    // The request being held back (late answer): tick it was first seen.
    std::optional<std::uint64_t> pendingSince;

    std::function<void(std::int32_t, ParamSet&)> writeHook;
    std::map<int, std::function<void(SensorNetSim&)>> tickHooks;
    int nextHookId = 1;

    std::thread thread;
    std::atomic<bool> stopping{false};
    std::condition_variable stopCv;
    // Separate from m, so the serving thread can sleep between ticks without blocking the public
    // methods.
    std::mutex stopMutex;

    // ---- tables --------------------------------------------------------------------------------
    void writeNet(int i) {
        // Without a segment the model alone changes; start writes all records once the segment
        // exists.
        if (!data.base || i < 0 || i >= kNets) return;
        std::uint8_t* p = data.base + kNetTable + std::size_t(i) * kNetBytes;
        storeShared<std::uint64_t>(p + kNetSerialAt, nets[std::size_t(i)].used ? nets[std::size_t(i)].serial : 0);
        storeShared<std::int16_t>(p + kNetStateAt, nets[std::size_t(i)].used ? nets[std::size_t(i)].state : 0);
    }
    void writeSensor(int i) {
        if (!data.base || i < 0 || i >= kSensors) return;
        std::uint8_t* p = data.base + kSensorTable + std::size_t(i) * kSensorBytes;
        const SensorSlot& s = sensors[std::size_t(i)];
        SensorRecord r{};
        // A removed sensor is written as an empty record, even if a raw record was set for it.
        if (s.used && s.present) {
            r = SensorRecord{s.sensor.type, s.sensor.serial, s.sensor.netIndex, s.sensor.nodeIndex};
            if (s.rawRecord) r = *s.rawRecord;
        }
        storeShared<std::int32_t>(p + kSensorTypeAt, r.type);
        storeShared<std::uint64_t>(p + kSensorSerialAt, r.serial);
        storeShared<std::int32_t>(p + kSensorNetAt, r.netIndex);
        storeShared<std::int32_t>(p + kSensorNodeAt, r.nodeIndex);
    }
    void writeRingHeader(int r) {
        if (!events.base) return;
        std::uint8_t* p = events.base + std::size_t(r) * kRingBytes;
        const EventRecord& e = rings[std::size_t(r)];
        storeShared<std::int32_t>(p + kRingNetAt, e.header.netIndex);
        storeShared<std::int32_t>(p + kRingNodeAt, e.header.node);
        storeShared<std::int32_t>(p + kRingCountAt, e.header.channelCount);
        storeShared<std::int32_t>(p + kRingWrapAt, e.header.wrapPos);
        // The count is stored with release after the fields above and the slot data, so a client
        // that loads it with acquire finds the event it announces. atomic_ref needs the field on
        // an 8-byte boundary.
        std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(p + kRingEventsAt))
            .store(e.header.eventCount, std::memory_order_release);
        for (std::size_t k = 0; k < e.activity.size(); ++k) storeShared<std::uint8_t>(p + kRingActivityAt + k, e.activity[k]);
    }

    // ---- data-server channels --------------------------------------------------------------------
    std::string groupOf(const SensorSlot& s) const {
        if (!s.sensor.group.empty()) return s.sensor.group;
        const int net = s.sensor.netIndex;
        // A net index that is out of range or unused gives serial 0. The text is fixed when the
        // channels are published, so nets should be set up before their sensors or before start.
        const std::uint64_t netSerial =
            net >= 0 && net < kNets && nets[std::size_t(net)].used ? nets[std::size_t(net)].serial : 0;
        // For type 5 on a net with serial 12 the group reads "kuvs96 12 " followed by the sensor's
        // serial from hexSerial.
        const char* word = s.sensor.type == 5 ? "kuvs96" : "kuvs38";
        return std::string(word) + " " + std::to_string(netSerial) + " " + hexSerial(s.sensor.serial);
    }
    void publish(int i) {
        SensorSlot& s = sensors[std::size_t(i)];
        // These tests make the call harmless at any time: before start it does nothing, and start
        // publishes the sensor once running is set.
        if (!running || !options.publishChannels || !s.used || !s.present || !s.fluxIds.empty()) return;
        auto& flux = flux::FluxServer::instance();
        for (std::size_t k = 0; k < s.sensor.channels.size(); ++k) {
            const SimChannel& c = s.sensor.channels[k];
            flux::FluxChannelConfig cfg;
            // The id depends on serial, type and channel position alone, so a sensor that is
            // removed and restored gets the same ids again.
            cfg.id = channelId(s.sensor.serial, s.sensor.type, std::uint32_t(k));
            // Unnamed channels get a name built from type, serial, node index and a number counted
            // from 1.
            cfg.name = QString::fromStdString(
                c.name.empty() ? shortTypeName(s.sensor.type) + " " + hexSerial(s.sensor.serial) + " (" +
                                     std::to_string(s.sensor.nodeIndex) + ") " + std::to_string(k + 1)
                               : c.name);
            cfg.unit = QStringLiteral("°C");
            cfg.frequency = c.frequency;
            cfg.group = QString::fromStdString(groupOf(s));
            cfg.deviceType = s.sensor.type;
            cfg.deviceNumber = i;
            cfg.sourceKind = c.sourceKind;
            cfg.source = c.source ? flux::makeFunction(c.source) : flux::makeConstant(c.value);
            flux.addChannel(cfg);
            s.fluxIds.push_back(cfg.id);
        }
    }
    void withdraw(int i) {
        SensorSlot& s = sensors[std::size_t(i)];
        auto& flux = flux::FluxServer::instance();
        for (std::int32_t id : s.fluxIds) {
            // removeChannel takes an index, so each id is looked up right before its removal; ids
            // the data server no longer knows are skipped. Clearing the list afterwards lets
            // publish work again.
            const std::int32_t at = flux.indexOfId(id);
            if (at >= 0) flux.removeChannel(at);
        }
        s.fluxIds.clear();
    }

    // ---- mailbox -------------------------------------------------------------------------------
    // Writes the answer for a device into the areas and ParamTag.
    void answerAreas(std::int32_t deviceIndex) {
        std::uint8_t* b = data.base;
        auto it = devices.find(deviceIndex);
        // An unknown device is answered with both lengths and the tag 0. A set that does not
        // encode also leaves the lengths 0 but still returns the device's tag.
        std::int32_t pBytes = 0, vBytes = 0, tag = 0;
        if (it != devices.end()) {
            Device& dev = it->second;
            tag = dev.tag;
            if (dev.raw) {
                // Only the copy is cut to the area; the lengths reported below stay as setRawAreas
                // gave them.
                const std::size_t pn = std::min(dev.raw->param.size(), kParamAreaBytes);
                const std::size_t vn = std::min(dev.raw->value.size(), kValueAreaBytes);
                if (pn) std::memcpy(b + kParamArea, dev.raw->param.data(), pn);
                if (vn) std::memcpy(b + kValueArea, dev.raw->value.data(), vn);
                pBytes = dev.raw->paramBytes;
                vBytes = dev.raw->valueBytes;
            } else {
                std::size_t pu = 0, vu = 0;
                if (dev.set.encode(b + kParamArea, kParamAreaBytes, b + kValueArea, kValueAreaBytes,
                                      &pu, &vu)) {
                    pBytes = std::int32_t(pu);
                    vBytes = std::int32_t(vu);
                }
            }
        }
        storeRel(b, kParamBytes, pBytes);
        storeRel(b, kValueBytes, vBytes);
        storeRel(b, kParamTag, tag);
    }

    // Closes a request: logs it, then hands the mailbox back to the client. The areas must be
    // complete before this call. The tag logged is the one found with the request, not the one in
    // the answer.
    void finish(std::int32_t request, std::int32_t deviceIndex, std::int32_t tag, std::int32_t spare) {
        log.push_back(MailboxRecord{request, deviceIndex, tag, spare, ++servedCount});
        storeRel(data.base, kRequest, kIdle);
        // The done flag goes up last, so a client that sees 1 with acquire also sees the idle
        // request word, the lengths and the areas.
        storeRel(data.base, kDone, 1);
        pendingSince.reset();
        served.notify_all();
    }

    // Answers the pending request; force ignores the faults. Under the lock.
    bool serve(bool force) {
        if (!data.base) return false;
        std::uint8_t* b = data.base;
        const std::int32_t request = loadAcq(b, kRequest);
        // Work is pending only while a request is posted and the done flag is 0. The flag stays up
        // after an answer, and no further request is served until the client clears it.
        if (request == kIdle || loadAcq(b, kDone) != 0) return false;
        std::int32_t deviceIndex = loadAcq(b, kDeviceIndex);
        const std::int32_t tag = loadAcq(b, kParamTag);
        const std::int32_t spare = loadAcq(b, kSpare);
        const bool faultOn = fault != MailboxFault::None && faultCount != 0;
        if (!force && faultOn) {
            if (fault == MailboxFault::NoAnswer) return false;
            if (fault == MailboxFault::LateAnswer) {
                const std::uint64_t now = tickCount64();
                if (!pendingSince) pendingSince = now;
                // With lateMs 200, a request first seen at tick 1000 is held until the first pass
                // at tick 1200 or later. Returning false leaves the mailbox as it is, so the next
                // pass tries again.
                if (now - *pendingSince < std::uint64_t(std::max(0, lateMs))) return false;
                if (faultCount > 0) --faultCount;
            }
        }
        // Any other request code falls through to finish, which logs it and raises the done flag
        // with the areas unchanged.
        if (request == kRead) {
            // Only reads with a valid index are diverted. The client finds the changed device
            // index beside the answer; a negative stealIndex leaves the areas as they were.
            if (!force && faultOn && fault == MailboxFault::Steal && deviceIndex >= 0) {
                // Another client's request replaced this one before the answer.
                deviceIndex = stealIndex;
                storeRel(b, kDeviceIndex, deviceIndex);
                if (faultCount > 0) --faultCount;
            }
            if (deviceIndex >= 0) answerAreas(deviceIndex);
        } else if (request == kWrite) {
            ParamSet got;
            // The client's data is decoded before answerAreas reuses the same areas for the reply.
            got.decode(b + kParamArea, loadAcq(b, kParamBytes), b + kValueArea,
                      loadAcq(b, kValueBytes));
            got.deviceIndex = deviceIndex;
            got.paramTag = tag;
            Device& dev = devices[deviceIndex];
            // The log of writes gets the set as received; the hook below edits a separate copy,
            // which becomes the device's new state and the reply.
            dev.writes.push_back(got);
            ParamSet kept = got;
            // Runs with m held, so the hook must work on the set it is given and not call back
            // into the simulator's locking methods.
            if (writeHook) writeHook(deviceIndex, kept);
            dev.set = std::move(kept);
            // A write ends a raw answer set earlier, otherwise the reply would not show the stored
            // values.
            dev.raw.reset();
            answerAreas(deviceIndex);
        }
        finish(request, deviceIndex, tag, spare);
        return true;
    }

    // Body of the serving thread. Each pass runs the tick hooks first and then looks at the
    // mailbox once, so changes made by a hook are in the answer of the same pass.
    void run(SensorNetSim* self) {
        while (!stopping.load()) {
            std::vector<std::function<void(SensorNetSim&)>> hooks;
            {
                std::lock_guard lock(m);
                // The hooks are copied and called without the lock, so they may use the public
                // methods, even to add or remove hooks. One removed during a pass can still run
                // once from the copy.
                for (auto& [id, h] : tickHooks) hooks.push_back(h);
            }
            for (auto& h : hooks) h(*self);
            {
                std::lock_guard lock(m);
                serve(false);
            }
            std::unique_lock lk(stopMutex);
            // A period of 0 or less becomes 1 ms. The predicate ends the wait at once when stop
            // has set the flag.
            stopCv.wait_for(lk, std::chrono::milliseconds(std::max(1, options.servePeriodMs)),
                            [this] { return stopping.load(); });
        }
    }
};

SensorNetSim::SensorNetSim() : d(std::make_unique<Impl>()) {}

SensorNetSim::~SensorNetSim() { stop(); }

// Restarts if already running. On failure it returns false with the errno in error() and no
// segment left behind.
bool SensorNetSim::start(const SimOptions& options) {
    stop();
    std::lock_guard lock(d->m);
    d->options = options;
    d->error = 0;
    if (options.createData && !d->data.create(shmName(kDataName), kDataBytes, &d->error))
        return false;
    if (options.createEvents && !d->events.create(shmName(kEventName), kEventBytes, &d->error)) {
        d->data.destroy();
        return false;
    }
    if (d->data.base) {
        // -1 marks that no device is selected yet; the new segment's zeros would name device 0.
        putLE(d->data.base + kDeviceIndex, std::uint32_t(-1), 4);
        putLE(d->data.base + kParamTag, std::uint32_t(-1), 4);
    }
    for (int i = 0; i < kNets; ++i) d->writeNet(i);
    for (int i = 0; i < kSensors; ++i) d->writeSensor(i);
    // Unused rings keep the zeros of the new segment.
    for (int r = 0; r < kRings; ++r)
        if (d->rings[std::size_t(r)].used) d->writeRingHeader(r);
    // Must come before the loop below, as publish does nothing while running is false.
    d->running = true;
    for (int i = 0; i < kSensors; ++i) d->publish(i);
    // Cleared before the thread starts, or run would leave its loop at once after an earlier stop.
    d->stopping = false;
    if (options.autoServe && d->data.base) d->thread = std::thread([this] { d->run(this); });
    return true;
}

// Must not be called from a tick hook, because the serving thread cannot join itself.
void SensorNetSim::stop() {
    if (d->thread.joinable()) {
        {
            // Setting the flag under stopMutex keeps the wake-up from falling between the thread's
            // test of the flag and its wait.
            std::lock_guard lk(d->stopMutex);
            d->stopping = true;
        }
        d->stopCv.notify_all();
        // Joined before m is taken: the thread locks m in each pass, so joining while holding it
        // would deadlock.
        d->thread.join();
    }
    std::lock_guard lock(d->m);
    if (!d->running) return;
    for (int i = 0; i < kSensors; ++i) d->withdraw(i);
    d->data.destroy();
    d->events.destroy();
    d->running = false;
    d->served.notify_all();
}

bool SensorNetSim::running() const {
    std::lock_guard lock(d->m);
    return d->running;
}
int SensorNetSim::error() const {
    std::lock_guard lock(d->m);
    return d->error;
}
// Read without the lock. The pointer is null before start and after stop, and one obtained earlier
// must not be used after stop or a restart.
std::uint8_t* SensorNetSim::dataSegment() const { return d->data.base; }
std::uint8_t* SensorNetSim::eventSegment() const { return d->events.base; }

// Takes the first unused record and returns its index, or -1 when all usable ones are taken.
int SensorNetSim::addNetDevice(std::uint64_t serial, std::int16_t state) {
    std::lock_guard lock(d->m);
    for (int i = 0; i < kUsableNetRecords; ++i) {
        if (d->nets[std::size_t(i)].used) continue;
        d->nets[std::size_t(i)] = NetSlot{true, serial, state};
        d->writeNet(i);
        return i;
    }
    return -1;
}

void SensorNetSim::setNetDevice(int index, std::uint64_t serial, std::int16_t state) {
    std::lock_guard lock(d->m);
    if (index < 0 || index >= kNets) return;
    d->nets[std::size_t(index)] = NetSlot{true, serial, state};
    d->writeNet(index);
}

// On a record not yet in use the table keeps showing 0, and a later setNetDevice replaces the
// state.
void SensorNetSim::setNetState(int index, std::int16_t state) {
    std::lock_guard lock(d->m);
    if (index < 0 || index >= kNets) return;
    d->nets[std::size_t(index)].state = state;
    d->writeNet(index);
}

// Read from the segment and not from the model, since writeNet leaves this field alone and the
// client's value exists nowhere else.
std::uint16_t SensorNetSim::requestedState(int index) const {
    std::lock_guard lock(d->m);
    if (!d->data.base || index < 0 || index >= kNets) return 0;
    return loadShared<std::uint16_t>(d->data.base + kNetTable + std::size_t(index) * kNetBytes +
                                 kNetRequestedAt);
}

NetRecord SensorNetSim::netDevice(int index) const {
    std::lock_guard lock(d->m);
    NetRecord r;
    if (!d->data.base || index < 0 || index >= kNets) return r;
    const std::uint8_t* p = d->data.base + kNetTable + std::size_t(index) * kNetBytes;
    r.serial = loadShared<std::uint64_t>(p);
    r.requestedState = loadShared<std::uint16_t>(p + kNetRequestedAt);
    r.state = loadShared<std::int16_t>(p + kNetStateAt);
    return r;
}

// Returns the sensor index or -1 when the table is full. Indices of removed sensors are not
// reused.
int SensorNetSim::addSensor(const SimSensor& sensor) {
    std::lock_guard lock(d->m);
    for (int i = 0; i < kSensors; ++i) {
        SensorSlot& s = d->sensors[std::size_t(i)];
        if (s.used) continue;
        // Clears what earlier calls may have left in an unused slot, such as present = false from
        // removeSensor.
        s = SensorSlot{};
        s.used = true;
        s.sensor = sensor;
        d->writeSensor(i);
        d->publish(i);
        return i;
    }
    return -1;
}

// Also claims an unused index, so addSensor passes over it. It publishes no channels.
void SensorNetSim::setSensorRecord(int index, const SensorRecord& record) {
    std::lock_guard lock(d->m);
    if (index < 0 || index >= kSensors) return;
    SensorSlot& s = d->sensors[std::size_t(index)];
    s.used = true;
    s.rawRecord = record;
    d->writeSensor(index);
}

// The sensor's description stays in the slot, so restoreSensor can write the record and publish
// the channels again.
void SensorNetSim::removeSensor(int index) {
    std::lock_guard lock(d->m);
    if (index < 0 || index >= kSensors) return;
    d->sensors[std::size_t(index)].present = false;
    d->writeSensor(index);
    d->withdraw(index);
}

void SensorNetSim::restoreSensor(int index) {
    std::lock_guard lock(d->m);
    if (index < 0 || index >= kSensors) return;
    d->sensors[std::size_t(index)].present = true;
    d->writeSensor(index);
    d->publish(index);
}

SensorRecord SensorNetSim::sensorRecord(int index) const {
    std::lock_guard lock(d->m);
    SensorRecord r;
    if (!d->data.base || index < 0 || index >= kSensors) return r;
    const std::uint8_t* p = d->data.base + kSensorTable + std::size_t(index) * kSensorBytes;
    r.type = loadShared<std::int32_t>(p + kSensorTypeAt);
    r.serial = loadShared<std::uint64_t>(p + kSensorSerialAt);
    r.netIndex = loadShared<std::int32_t>(p + kSensorNetAt);
    r.nodeIndex = loadShared<std::int32_t>(p + kSensorNodeAt);
    return r;
}

// Returns the current data server indices. Ids that are no longer registered are left out, so
// positions in the result can differ from channel numbers.
std::vector<std::int32_t> SensorNetSim::fluxChannels(int index) const {
    std::lock_guard lock(d->m);
    std::vector<std::int32_t> out;
    if (index < 0 || index >= kSensors) return out;
    auto& flux = flux::FluxServer::instance();
    for (std::int32_t id : d->sensors[std::size_t(index)].fluxIds) {
        const std::int32_t at = flux.indexOfId(id);
        if (at >= 0) out.push_back(at);
    }
    return out;
}

// k is the channel's position within the sensor. Returns -1 for a bad index or a sensor whose
// channels are not published.
std::int32_t SensorNetSim::addEventWindow(int index, int k, double time, std::vector<float> samples) {
    std::int32_t at = -1;
    {
        std::lock_guard lock(d->m);
        if (index < 0 || index >= kSensors) return -1;
        const auto& ids = d->sensors[std::size_t(index)].fluxIds;
        if (k < 0 || std::size_t(k) >= ids.size()) return -1;
        at = flux::FluxServer::instance().indexOfId(ids[std::size_t(k)]);
    }
    if (at < 0) return -1;
    // Called after the lock is released, so the simulator is not blocked while the data server
    // takes the samples.
    return flux::FluxServer::instance().addEventWindow(at, time, std::move(samples));
}

void SensorNetSim::setParamSet(std::int32_t deviceIndex, const ParamSet& set, std::int32_t paramTag) {
    std::lock_guard lock(d->m);
    Device& dev = d->devices[deviceIndex];
    dev.set = set;
    dev.tag = paramTag;
    // Drops a raw answer, which would otherwise win over the new set.
    dev.raw.reset();
}

// The parsed set is kept, so paramSet still returns it while reads are answered with these bytes.
void SensorNetSim::setRawAreas(std::int32_t deviceIndex, std::vector<std::uint8_t> paramArea,
                               std::vector<std::uint8_t> valueArea, std::int32_t paramBytes, std::int32_t valueBytes,
                               std::int32_t paramTag) {
    std::lock_guard lock(d->m);
    Device& dev = d->devices[deviceIndex];
    dev.raw = RawAreas{std::move(paramArea), std::move(valueArea), paramBytes, valueBytes};
    dev.tag = paramTag;
}

ParamSet SensorNetSim::paramSet(std::int32_t deviceIndex) const {
    std::lock_guard lock(d->m);
    auto it = d->devices.find(deviceIndex);
    return it == d->devices.end() ? ParamSet{} : it->second.set;
}

bool SensorNetSim::hasParamSet(std::int32_t deviceIndex) const {
    std::lock_guard lock(d->m);
    return d->devices.count(deviceIndex) != 0;
}

std::vector<ParamSet> SensorNetSim::writes(std::int32_t deviceIndex) const {
    std::lock_guard lock(d->m);
    auto it = d->devices.find(deviceIndex);
    return it == d->devices.end() ? std::vector<ParamSet>{} : it->second.writes;
}

std::vector<MailboxRecord> SensorNetSim::mailboxLog() const {
    std::lock_guard lock(d->m);
    return d->log;
}

// servedCount is not reset, so numbers in new log records and in waitServed continue.
void SensorNetSim::clearLogs() {
    std::lock_guard lock(d->m);
    d->log.clear();
    for (auto& [i, dev] : d->devices) dev.writes.clear();
}

void SensorNetSim::setWriteHook(std::function<void(std::int32_t, ParamSet&)> hook) {
    std::lock_guard lock(d->m);
    d->writeHook = std::move(hook);
}

int SensorNetSim::addTickHook(std::function<void(SensorNetSim&)> hook) {
    std::lock_guard lock(d->m);
    const int id = d->nextHookId++;
    d->tickHooks[id] = std::move(hook);
    return id;
}

// Does not wait for a pass in progress, so whatever the hook captured must survive one more call.
void SensorNetSim::removeTickHook(int id) {
    std::lock_guard lock(d->m);
    d->tickHooks.erase(id);
}

void SensorNetSim::setMailboxFault(MailboxFault fault, int count, int lateMs, std::int32_t stealIndex) {
    std::lock_guard lock(d->m);
    d->fault = fault;
    d->faultCount = count;
    d->lateMs = lateMs;
    d->stealIndex = stealIndex;
    // The delay of a request already held back starts anew under the new setting.
    d->pendingSince.reset();
}

// Answers a pending request at once, ignoring faults, and returns false if there is none. It works
// without the serving thread.
bool SensorNetSim::serveOnce() {
    std::lock_guard lock(d->m);
    return d->serve(true);
}

// n is the total since construction: to wait for the next answer, take servedCount() beforehand
// and pass that plus 1.
bool SensorNetSim::waitServed(std::uint64_t n, int timeoutMs) const {
    std::unique_lock lock(d->m);
    return d->served.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->servedCount >= n; });
}

std::uint64_t SensorNetSim::servedCount() const {
    std::lock_guard lock(d->m);
    return d->servedCount;
}

// Works before start too, which then writes the header. Returns the ring index or -1 when all are
// in use.
int SensorNetSim::addEventChannel(std::int32_t netIndex, std::int32_t node, std::int32_t channelCount) {
    std::lock_guard lock(d->m);
    for (int r = 0; r < kRings; ++r) {
        EventRecord& e = d->rings[std::size_t(r)];
        if (e.used) continue;
        e = EventRecord{};
        e.used = true;
        e.header.netIndex = netIndex;
        e.header.node = node;
        e.header.channelCount = channelCount;
        d->writeRingHeader(r);
        return r;
    }
    return -1;
}

// Appends one event and returns its number, counted from 0, or -1 without a segment or with a bad
// index. Slot data and number are written before the header, whose count announces them.
std::int64_t SensorNetSim::pushEvent(int record, std::uint32_t seconds, std::int32_t microseconds,
                                     const std::vector<float>& values) {
    std::lock_guard lock(d->m);
    if (!d->events.base || record < 0 || record >= kRings) return -1;
    EventRecord& e = d->rings[std::size_t(record)];
    std::uint8_t* p = d->events.base + std::size_t(record) * kRingBytes;
    const std::uint64_t n = e.header.eventCount;
    const int slot = int(n % std::uint64_t(kRingSlots));
    std::uint8_t* s = p + kRingSlotsAt + std::size_t(slot) * kRingSlotBytes;
    std::memset(s, 0, kRingSlotBytes);
    putLE(s, seconds, 4);
    putLE(s + 4, std::uint32_t(microseconds), 4);
    // The slot begins with 8 bytes of time; values that do not fit in the rest are dropped.
    const std::size_t fit = std::min<std::size_t>(values.size(), (kRingSlotBytes - 8) / 4);
    for (std::size_t i = 0; i < fit; ++i) putLE(s + 8 + 4 * i, floatBits(values[i]), 4);
    storeShared<std::uint64_t>(p + kRingNumbersAt + 8 * std::size_t(slot), n);
    e.header.eventCount = n + 1;
    // Stays 0 until the ring has overflowed: a count of kRingSlots gives 0, kRingSlots + 1 gives
    // 1, the slot of the oldest event.
    e.header.wrapPos = e.header.eventCount > std::uint64_t(kRingSlots)
                           ? int(e.header.eventCount % std::uint64_t(kRingSlots))
                           : 0;
    d->writeRingHeader(record);
    return std::int64_t(n);
}

// Sets the ring as if count events had been pushed, with event n at baseSeconds + n and zero
// values.
void SensorNetSim::fastForward(int record, std::uint64_t count, std::uint32_t baseSeconds) {
    std::lock_guard lock(d->m);
    if (!d->events.base || record < 0 || record >= kRings) return;
    EventRecord& e = d->rings[std::size_t(record)];
    std::uint8_t* p = d->events.base + std::size_t(record) * kRingBytes;
    // Only events that would still be in the ring are written. For a count of kRingSlots + 1,
    // first is 1, event kRingSlots lands in slot 0 and wrapPos becomes 1.
    const std::uint64_t first = count > std::uint64_t(kRingSlots) ? count - kRingSlots : 0;
    for (std::uint64_t n = first; n < count; ++n) {
        const std::size_t slot = std::size_t(n % std::uint64_t(kRingSlots));
        std::uint8_t* s = p + kRingSlotsAt + slot * kRingSlotBytes;
        std::memset(s, 0, kRingSlotBytes);
        putLE(s, baseSeconds + std::uint32_t(n), 4);
        storeShared<std::uint64_t>(p + kRingNumbersAt + 8 * slot, n);
    }
    e.header.eventCount = count;
    e.header.wrapPos = count > std::uint64_t(kRingSlots) ? int(count % std::uint64_t(kRingSlots)) : 0;
    d->writeRingHeader(record);
}

// Call it after addEventChannel, which resets the whole record including these bytes.
void SensorNetSim::setActivity(int record, int k, std::uint8_t value) {
    std::lock_guard lock(d->m);
    if (record < 0 || record >= kRings || k < 0 || k >= kActivity) return;
    d->rings[std::size_t(record)].activity[std::size_t(k)] = value;
    d->writeRingHeader(record);
}

// Stores the header unchecked; the next pushEvent numbers its event from the eventCount given
// here.
void SensorNetSim::setEventHeader(int record, const EventHeader& header) {
    std::lock_guard lock(d->m);
    if (record < 0 || record >= kRings) return;
    d->rings[std::size_t(record)].used = true;
    d->rings[std::size_t(record)].header = header;
    d->writeRingHeader(record);
}

// Builds a set whose params and values lists match entry by entry: the device first, then one
// entry per channel name, then the extras.
ParamSet makeParamSet(std::int32_t type, std::uint64_t serial, std::int32_t nodeAddress,
                            const std::vector<std::string>& channelNames, const std::vector<ParamEntry>& extra) {
    ParamSet set;
    ParamEntry dev = ParamEntry::make(kTypeDevice, 24);
    dev.setI32(0, type);
    // The serial takes bytes 4 to 11, so the next field starts at 12 and the node address fills
    // the last four of the 24 bytes.
    dev.setU64(4, serial);
    dev.setU32(12, 0x20240101u);
    dev.setU32(16, 0x20230601u);
    dev.setI32(20, nodeAddress);
    set.params.push_back(dev);
    set.values.push_back(dev);
    for (const std::string& name : channelNames) {
        ParamEntry ch = ParamEntry::make(kTypeChannel, 48);
        ch.setF32(4, 1.0f);
        ch.setChannelName(name);
        set.params.push_back(ch);
        set.values.push_back(ch);
    }
    for (const ParamEntry& e : extra) {
        set.params.push_back(e);
        set.values.push_back(e);
    }
    // The serial is split into low and high halves: 0x0000000200000001 gives 1 and then 2.
    set.info = {type, std::int32_t(serial), std::int32_t(serial >> 32)};
    set.nodeAddress = nodeAddress;
    set.channelCount = std::int32_t(channelNames.size());
    return set;
}

} // namespace kuv::sensornet::sim
