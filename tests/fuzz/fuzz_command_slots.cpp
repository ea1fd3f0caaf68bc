// Command queues of the sensor network from bytes, as the device server reads
// them: the first byte picks the network device, the rest fills its 20 slots
// (and, past them, what follows). Every slot's record is read, its words
// applied to a device memory of exactly 1024 bytes, and the slot freed; nothing
// is read or written outside the segment or the memory.
#include "fuzz_support.h"

#include <SensorCommands.h>

#include <cstring>
#include <memory>

using namespace kuv::sensornet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int net = data[0] % (kNetRecordCount + 2) - 1;   // -1 and 27 included
    ++data;
    --size;
    auto segment = std::make_unique<std::uint8_t[]>(kDataSegmentSize);
    std::memset(segment.get(), 0, kDataSegmentSize);
    const std::size_t at = net >= 0 && net < kNetRecordCount ? commandSlotOffset(net, 0) : kCommandQueueOffset;
    std::memcpy(segment.get() + at, data, std::min(size, kDataSegmentSize - at));

    SensorCommandQueue queue(segment.get(), kDataSegmentSize, net);
    auto memory = std::make_unique<std::uint8_t[]>(1024);
    for (int k = -1; k <= kCommandSlotsPerQueue; ++k) {
        if (queue.slotState(k) == kSlotFree) continue;
        const SensorCommandSlot r = queue.read(k);
        const int words = r.wordCount();
        if (words < 0 || words > kMaxCommandWords) __builtin_trap();
        for (int w = -1; w <= words; ++w) (void)r.longWord(w);
        if (applyCommandWords(r, memory.get(), 1024) > 1024) __builtin_trap();
        queue.release(k);
    }
    // A slot's bytes, short or whole, read back the same through a record.
    const SensorCommandSlot r = SensorCommandSlot::fromBytes(data, size);
    std::uint8_t back[kCommandSlotSize];
    r.toBytes(back);
    if (std::memcmp(back, data, std::min(size, kCommandSlotSize)) != 0) __builtin_trap();
    return 0;
}
