// Event rings of the sensor network from bytes: the record header, the event
// numbers at the ring's edges (slots 0, W - 1, W and 19999), the record's length
// and the number asked for come from the input. Whatever they hold, a slot found
// lies in the ring, a copy never exceeds 98 bytes nor reads past the record, and
// the number returned is the one stored with the slot.
#include "fuzz_support.h"

#include <SensorNet.h>

#include <cstring>
#include <vector>

using namespace kuv::sensornet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> record(kEventRecordSize);
    if (size < 24 + 4 * 8 + 8 + 4) return 0;
    std::memset(record.data(), 0, kEvSlots);
    std::memcpy(record.data(), data, 24);   // NetIndex, Node, ChannelCount, WrapPos, EventCount
    const std::int64_t w = loadLE<std::int32_t>(data + 12);
    const std::int64_t edges[4] = {0, w - 1, w, kEventSlotCount - 1};
    std::vector<std::int64_t> touched;
    for (int i = 0; i < 4; ++i) {
        if (edges[i] < 0 || edges[i] >= kEventSlotCount) continue;
        std::memcpy(record.data() + kEvNumbers + 8 * std::size_t(edges[i]), data + 24 + 8 * i, 8);
        touched.push_back(edges[i]);
    }
    const std::int64_t number = loadLE<std::int64_t>(data + 56);
    // The record as far as the input says (all of it when the top bit is set).
    const std::uint32_t cut = loadLE<std::uint32_t>(data + 64);
    const std::size_t recordSize = (cut & 0x80000000u) ? kEventRecordSize : std::size_t(cut) % kEventRecordSize;
    // A short record is copied to a buffer of its length, so that reading past it
    // is a sanitizer error; a long one is read in place (its bounds are the same code).
    std::vector<std::uint8_t> copy;
    const std::uint8_t* rec = record.data();
    if (recordSize < 65536) {
        copy.assign(record.begin(), record.begin() + std::ptrdiff_t(recordSize));
        rec = copy.data();
    }
    struct {
        const std::uint8_t* p;
        std::size_t n;
        const std::uint8_t* data() const { return p; }
        std::size_t size() const { return n; }
    } exact{rec, recordSize};

    const int slot = eventSlotOf(exact.data(), exact.size(), number);
    if (slot < -1 || slot >= kEventSlotCount) kuv::fuzz::fail("a slot outside the ring");
    EventCopy e;
    const std::int64_t got = readEventFrom(exact.data(), exact.size(), number, &e);
    if (got >= 0 || e.length) {
        if (slot < 0) kuv::fuzz::fail("an event read from no slot");
        if (e.length < 10 || e.length > 4 * kMaxEventChannels + 10) kuv::fuzz::fail("a copy of a bad length");
        const std::int64_t stored = loadLE<std::int64_t>(exact.data() + kEvNumbers + 8 * std::size_t(slot));
        if (got != stored) kuv::fuzz::fail("the number returned is not the slot's");
    }
    for (std::int64_t t : touched) std::memset(record.data() + kEvNumbers + 8 * std::size_t(t), 0, 8);
    return 0;
}
