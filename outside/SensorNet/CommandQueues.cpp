#include "CommandQueues.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace kuv::sensornet::sim {

struct CommandQueueServer::Impl {
    SensorNetSim& sim;
    int hook = -1;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<TakenCommand> log;
    std::uint64_t sequence = 0;
    std::set<int> stuck;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<std::uint8_t>> memory;

    explicit Impl(SensorNetSim& s) : sim(s) {}

    // The segment is asked for outside our lock (the simulator may hold its own while it calls hooks).
    static SensorCommandQueue queue(std::uint8_t* seg, int net) { return SensorCommandQueue(seg, kDataSegmentSize, net); }

    void apply(const SensorCommandSlot& r) {
        std::vector<std::uint8_t>& m = memory[{r.netSerialLow, r.nodeIndex}];
        if (m.empty()) m.assign(kNodeMemorySize, 0);
        applyCommandWords(r, m.data(), m.size());
    }

    int takeAll(std::uint8_t* seg) {
        if (!seg) return 0;
        std::lock_guard lock(mutex);
        int n = 0;
        for (int net = 0; net < kNetRecordCount; ++net) {
            if (stuck.count(net)) continue;
            SensorCommandQueue q = queue(seg, net);
            for (int k = 0; k < kCommandSlotsPerQueue; ++k) {
                if (q.slotState(k) != kSlotFilled) continue;
                TakenCommand t;
                t.net = net;
                t.slot = k;
                t.record = q.read(k);
                t.sequence = ++sequence;
                apply(t.record);
                log.push_back(t);
                q.release(k);
                ++n;
            }
        }
        if (n) changed.notify_all();
        return n;
    }
};

CommandQueueServer::CommandQueueServer(SensorNetSim& sim, bool autoTake) : d(std::make_shared<Impl>(sim)) {
    if (autoTake) d->hook = sim.addTickHook([impl = d](SensorNetSim& s) { impl->takeAll(s.dataSegment()); });
}

CommandQueueServer::~CommandQueueServer() {
    if (d->hook >= 0) d->sim.removeTickHook(d->hook);
}

int CommandQueueServer::takeAll() { return d->takeAll(d->sim.dataSegment()); }

std::vector<TakenCommand> CommandQueueServer::taken() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

std::vector<TakenCommand> CommandQueueServer::taken(int net) const {
    std::lock_guard lock(d->mutex);
    std::vector<TakenCommand> out;
    for (const TakenCommand& t : d->log)
        if (t.net == net) out.push_back(t);
    return out;
}

std::size_t CommandQueueServer::takenCount() const {
    std::lock_guard lock(d->mutex);
    return d->log.size();
}

void CommandQueueServer::clearTaken() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

bool CommandQueueServer::waitTaken(std::size_t n, int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->log.size() >= n; });
}

void CommandQueueServer::setStuck(int net, bool stuck) {
    std::lock_guard lock(d->mutex);
    if (stuck)
        d->stuck.insert(net);
    else
        d->stuck.erase(net);
}

void CommandQueueServer::fillQueue(int net) {
    std::uint8_t* seg = d->sim.dataSegment();
    std::lock_guard lock(d->mutex);
    SensorCommandQueue q = Impl::queue(seg, net);
    for (int k = 0; k < kCommandSlotsPerQueue; ++k)
        if (q.slotState(k) == kSlotFree) q.markFilled(k);
}

void CommandQueueServer::freeQueue(int net) {
    std::uint8_t* seg = d->sim.dataSegment();
    std::lock_guard lock(d->mutex);
    SensorCommandQueue q = Impl::queue(seg, net);
    for (int k = 0; k < kCommandSlotsPerQueue; ++k) q.release(k);
}

int CommandQueueServer::filledSlots(int net) const { return Impl::queue(d->sim.dataSegment(), net).filledCount(); }

std::int32_t CommandQueueServer::slotState(int net, int slot) const { return Impl::queue(d->sim.dataSegment(), net).slotState(slot); }

std::vector<std::uint8_t> CommandQueueServer::nodeMemory(std::uint32_t netSerialLow, std::int32_t node) const {
    std::lock_guard lock(d->mutex);
    auto it = d->memory.find({netSerialLow, node});
    if (it == d->memory.end()) return std::vector<std::uint8_t>(kNodeMemorySize, 0);
    return it->second;
}

std::int32_t CommandQueueServer::nodeLong(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const {
    if (address < 0 || std::size_t(address) + 4 > kNodeMemorySize) return 0;
    const std::vector<std::uint8_t> m = nodeMemory(netSerialLow, node);
    return loadLE<std::int32_t>(m.data() + address);
}

float CommandQueueServer::nodeFloat(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const {
    if (address < 0 || std::size_t(address) + 4 > kNodeMemorySize) return 0;
    const std::vector<std::uint8_t> m = nodeMemory(netSerialLow, node);
    return loadLE<float>(m.data() + address);
}

} // namespace kuv::sensornet::sim
