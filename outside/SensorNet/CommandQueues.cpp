/*
 * Plays the device side of the command queues in the simulator's data segment: it finds slots in
 * state 1, logs their decoded records, writes their words into a memory image per node and sets
 * the slots back to 0. This runs from a simulator tick hook or through a direct takeAll call, and
 * both end in Impl, whose mutex guards the log, the stuck nets and the memories. Callers wait on
 * the log, read it or the node memory, and can stall or fill single queues. The simulator must
 * outlive this object, which keeps a reference to it.
 */
#include "CommandQueues.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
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
    static std::uint8_t* slotOf(std::uint8_t* seg, int net, int k) {
        if (!seg || net < 0 || net >= wire::kNets || k < 0 || k >= wire::kSlots) return nullptr;
        return seg + wire::slotAt(net, k);
    }
    // Gives -1 for a null segment or an index out of range, so comparisons with 0 and 1 simply
    // fail. The acquire load makes the record bytes written before a release store of the state
    // visible here.
    static std::int32_t stateOf(std::uint8_t* seg, int net, int k) {
        std::uint8_t* s = slotOf(seg, net, k);
        return s ? __atomic_load_n(reinterpret_cast<std::int32_t*>(s), __ATOMIC_ACQUIRE) : -1;
    }
    static void setState(std::uint8_t* seg, int net, int k, std::int32_t v) {
        if (std::uint8_t* s = slotOf(seg, net, k)) __atomic_store_n(reinterpret_cast<std::int32_t*>(s), v, __ATOMIC_RELEASE);
    }

    // What the device does: the words written at ParamAddress of its memory, cut at its end.
    void apply(const CommandSlot& r) {
        std::vector<std::uint8_t>& m = memory[{r.netSerialLow, r.nodeIndex}];
        if (m.empty()) m.assign(kNodeMemorySize, 0);
        // A start outside the memory drops the words, but the command is still logged and its slot
        // freed by takeAll.
        if (r.paramAddress < 0 || std::size_t(r.paramAddress) >= m.size()) return;
        // Three words written 4 bytes before the end give min(12, 4) = 4, so one word lands.
        const std::size_t n = std::min<std::size_t>(std::size_t(r.wordCount()) * 4, m.size() - std::size_t(r.paramAddress));
        std::memcpy(m.data() + r.paramAddress, r.data.data(), n);
    }

    int takeAll(std::uint8_t* seg) {
        if (!seg) return 0;
        std::lock_guard lock(mutex);
        int n = 0;
        for (int net = 0; net < wire::kNets; ++net) {
            if (stuck.count(net)) continue;
            for (int k = 0; k < wire::kSlots; ++k) {
                if (stateOf(seg, net, k) != 1) continue;
                TakenCommand t;
                t.net = net;
                t.slot = k;
                t.record = CommandSlot::decode(slotOf(seg, net, k));
                t.sequence = ++sequence;
                apply(t.record);
                log.push_back(t);
                // The slot is released last: once a client sees 0 it may refill the slot, so the
                // record must be decoded by then.
                setState(seg, net, k, 0);
                ++n;
            }
        }
        if (n) changed.notify_all();
        return n;
    }
};

CommandQueueServer::CommandQueueServer(SensorNetSim& sim, bool autoTake) : d(std::make_shared<Impl>(sim)) {
    // The hook shares ownership of Impl because the simulator's thread works on copies of its
    // hooks, and such a copy can still run after the destructor has removed the hook.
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

// The sequence numbers run on after clearing, while waitTaken counts from the emptied log.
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

// Marks free slots as filled without writing a record. Call setStuck first if the queue is to stay
// full, or the next takeAll takes these slots as commands.
void CommandQueueServer::fillQueue(int net) {
    std::uint8_t* seg = d->sim.dataSegment();
    std::lock_guard lock(d->mutex);
    for (int k = 0; k < wire::kSlots; ++k)
        if (Impl::stateOf(seg, net, k) == 0) Impl::setState(seg, net, k, 1);
}

// Commands still waiting in the slots are dropped without being logged or applied.
void CommandQueueServer::freeQueue(int net) {
    std::uint8_t* seg = d->sim.dataSegment();
    std::lock_guard lock(d->mutex);
    for (int k = 0; k < wire::kSlots; ++k) Impl::setState(seg, net, k, 0);
}

int CommandQueueServer::filledSlots(int net) const {
    int n = 0;
    for (int k = 0; k < wire::kSlots; ++k) n += Impl::stateOf(d->sim.dataSegment(), net, k) == 1;
    return n;
}

std::int32_t CommandQueueServer::slotState(int net, int slot) const {
    return Impl::stateOf(d->sim.dataSegment(), net, slot);
}

// A node that no command has addressed reads as zeros, the same as one with fresh memory.
std::vector<std::uint8_t> CommandQueueServer::nodeMemory(std::uint32_t netSerialLow, std::int32_t node) const {
    std::lock_guard lock(d->mutex);
    auto it = d->memory.find({netSerialLow, node});
    if (it == d->memory.end()) return std::vector<std::uint8_t>(kNodeMemorySize, 0);
    return it->second;
}

std::int32_t CommandQueueServer::nodeLong(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const {
    // All four bytes must lie inside the memory: kNodeMemorySize - 4 is the last address read,
    // anything beyond gives 0.
    if (address < 0 || std::size_t(address) + 4 > kNodeMemorySize) return 0;
    const std::vector<std::uint8_t> m = nodeMemory(netSerialLow, node);
    return std::int32_t(std::uint32_t(wire::getLE(m.data() + address, 4)));
}

float CommandQueueServer::nodeFloat(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const {
    if (address < 0 || std::size_t(address) + 4 > kNodeMemorySize) return 0;
    const std::vector<std::uint8_t> m = nodeMemory(netSerialLow, node);
    return wire::bitsFloat(std::uint32_t(wire::getLE(m.data() + address, 4)));
}

} // namespace kuv::sensornet::sim
