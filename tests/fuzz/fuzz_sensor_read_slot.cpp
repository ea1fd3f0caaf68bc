// The sensor reading thread's block sizing and scheduling on what the data
// server reports: any channel rate (NaN, infinities, negatives included), any
// buffer length, any server time and rounding mode. A block never holds more
// samples than its buffer, never more than half the server's buffer when that
// is known, and its start time is the server time's own rounding.
#include "fuzz_support.h"

#include <SensorReader.h>

#include <cmath>
#include <cstring>

using namespace kuv::seismo;

namespace {

template <class T>
T take(const std::uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kStep = 4 + 4 + 8 + 8 + 1;
    ReadSlot slot;
    for (const std::uint8_t* p = data; p + kStep <= data + size;) {
        const float rate = take<float>(p);
        const std::int32_t bufferLength = take<std::int32_t>(p);
        const double schedule = take<double>(p);
        const double serverTime = take<double>(p);
        const std::uint8_t flags = take<std::uint8_t>(p);
        // As the reader binds a channel: the rate, the low-rate rule and half the server's buffer.
        slot.rate = rate;
        slot.lowRate = rate < 50.0f;
        slot.maxCount = bufferLength > 0 ? unsigned(bufferLength) / 2 : 0;
        if (flags & 1) slot.SetSchedule(schedule);
        else if (!slot.ComputeBlock()) continue;
        if (slot.count > slot.buffer.size()) kuv::fuzz::fail("a block longer than its buffer");
        if (slot.maxCount != 0 && slot.count > slot.maxCount) kuv::fuzz::fail("a block longer than half the server's buffer");
        if (slot.count > 10000000u) kuv::fuzz::fail("a block beyond ten seconds at 1 MHz");
        const int mode = (flags >> 1) % 3;
        const double start = CThreadFluxmultiSelf::StartTime(serverTime, mode);
        if (std::isfinite(serverTime)) {
            const double expected = mode == 0 ? std::floor(serverTime) : mode == 1 ? serverTime + 0.1 : serverTime;
            if (start != expected) kuv::fuzz::fail("a start time that is not the server time's rounding");
        }
    }
    return 0;
}
