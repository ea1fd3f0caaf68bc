#pragma once
// SIM-SN's side of the command queues: it takes the slots clients have filled
// (SlotState 1), keeps each record in a log, applies its words to the parameter
// memory of the addressed node and frees the slot. Faults: a network device
// whose slots are never taken (stuck), a queue filled up to the last slot.
//
// With autoTake the simulator's server thread takes slots at every look at the
// mailbox; without it a test takes them itself with takeAll(), so what a
// component wrote in one timer pass can be counted exactly.

#include <SensorNetSim.h>

#include <kuv/types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kuv::sensornet::sim {

struct TakenCommand {
    int net = -1;                   // queue (network device index)
    int slot = -1;                  // 0..19
    CommandSlot record;
    std::uint64_t sequence = 0;     // 1, 2, ... in the order taken
};

class KUV_API CommandQueueServer {
public:
    // The simulator must outlive this object.
    explicit CommandQueueServer(SensorNetSim& sim, bool autoTake = true);
    ~CommandQueueServer();
    CommandQueueServer(const CommandQueueServer&) = delete;
    CommandQueueServer& operator=(const CommandQueueServer&) = delete;

    // Takes every filled slot of every queue that is not stuck, queue 0 first and
    // within a queue slot 0 first; the number taken.
    int takeAll();
    std::vector<TakenCommand> taken() const;
    std::vector<TakenCommand> taken(int net) const;
    std::size_t takenCount() const;
    void clearTaken();
    // Real-time wait until n records were taken in all (autoTake); false on time-out.
    bool waitTaken(std::size_t n, int timeoutMs = 5000) const;

    // Slots of a stuck queue stay filled: the queue fills up and stays full.
    void setStuck(int net, bool stuck);
    // Marks every free slot of the queue filled (bodies zero): a full queue.
    void fillQueue(int net);
    // Frees every slot of the queue without taking it.
    void freeQueue(int net);
    int filledSlots(int net) const;
    std::int32_t slotState(int net, int slot) const;

    // The parameter memory of the node at `node` behind the network device whose
    // serial has that low half (1024 bytes, zeros until written). Words written
    // beyond it are cut off.
    static constexpr std::size_t kNodeMemorySize = 1024;
    std::vector<std::uint8_t> nodeMemory(std::uint32_t netSerialLow, std::int32_t node) const;
    std::int32_t nodeLong(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const;
    float nodeFloat(std::uint32_t netSerialLow, std::int32_t node, std::int32_t address) const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;   // shared with the server thread's hook, which may run once more after its removal
};

} // namespace kuv::sensornet::sim
