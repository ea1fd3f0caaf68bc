// The leak-detection top level's decision core on records from outside.
//
// The first byte sets the line: 0 to 7 stations (low three bits), the wave
// and profile flags (bits 3 and 4). Then each step is a selector byte, an
// 8-byte time step and, for a record, 88 bytes. The selector's low three bits:
// 0 to 3 a record into contacts 1 to 4 (bit 7 keeps the bytes' own size and
// type words, otherwise the contact's own are written so that most records are
// taken; bit 6 makes a contact-1 record a pressure event), 4 the operator
// input, 5 masking, 6 the restart input (bit 3: a float, else a long), 7 the
// result timer. The core must never read a record beyond its size, keep at most its
// bound of operator intervals, and decide leak places between the stations.
#include "fuzz_support.h"

#include <LdsTopLevelCore.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace kuv::lds;

class NullSink final : public LdsTopLevelSink {
public:
    void command(std::int32_t) override {}
    void eventType(std::int32_t) override {}
    void leak(const LdsLeakResult& r) override { last = r; ++leaks; }
    void faultChannel(const QString&) override {}
    void faultType(std::int32_t) override {}
    void stationary(bool) override {}
    void startMode(bool) override {}
    void debug(const QString&) override {}
    LdsLeakResult last;
    int leaks = 0;
};

constexpr std::uint32_t kSizes[4][2] = {
    {LdsHdrEvent::kSize, kTypeHdrEvent},
    {LdsSensorValue::kSize, kTypeSensorFault},
    {LdsSensorValue::kSize, kTypeSensorStationarity},
    {LdsSensorValue::kSize, kTypeSensorStartMode},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    NullSink sink;
    CLdsTopLevelCore core(sink);
    LdsParamLine line;
    const int n = data[0] & 7;
    for (int i = 0; i < n; ++i) {
        LdsParamSS s;
        s.id = std::uint8_t(0x80 + i);
        s.mileage = float(10 * i);
        s.channelName = QStringLiteral("S%1").arg(i);
        line.stations.push_back(s);
    }
    line.topLevel.waveOn = (data[0] & 8) != 0;
    line.topLevel.profileOn = (data[0] & 16) != 0;
    line.topLevel.minDuration = 5;
    core.Configure(line, 20);
    core.NewFault(1, 1, LDS_FAULT_DETECTION_ON, 0);
    core.Start(0);

    double now = 0;
    std::size_t p = 1;
    alignas(8) std::uint8_t record[LdsHdrEvent::kSize];
    while (p + 9 <= size) {
        const std::uint8_t op = data[p];
        double step = 0;
        std::memcpy(&step, data + p + 1, 8);
        p += 9;
        if (std::isfinite(step)) now += std::clamp(step, -1e6, 1e6);
        const int kind = op & 7;
        if (kind <= 3) {
            std::memset(record, 0, sizeof record);
            const std::size_t take = std::min<std::size_t>(sizeof record, size - p);
            std::memcpy(record, data + p, take);
            p += take;
            if ((op & 0x80) == 0) {
                // The contact's own record; a pressure event on contact 1 now and then.
                const bool prs = kind == 0 && (op & 0x40);
                const std::uint32_t words[2] = {prs ? LdsSensorEvent::kSize : kSizes[kind][0],
                                                prs ? kTypeSensorEvent : kSizes[kind][1]};
                std::memcpy(record, words, sizeof words);
                record[16] = std::uint8_t(record[16] % 9);
                if (kind == 0) record[17] = prs ? 1 : 2;
            }
            switch (kind) {
            case 0: core.OnEventRecord(record, now); break;
            case 1: core.OnFaultRecord(record, now); break;
            case 2: core.OnStationaryRecord(record, now); break;
            default: core.OnStartModeRecord(record, now); break;
            }
            continue;
        }
        std::int32_t word = 0;
        std::memcpy(&word, data + p - 4, 4);
        const std::int32_t type = (op >> 3) & 1;
        switch (kind) {
        case 4: core.OnSrmc(word, type, now); break;
        case 5: core.OnMasking(word & 1, now); break;
        case 6: core.OnRestartInput(word, type, now); break;
        default: core.OnTimerResult(now); break;
        }
        if (core.intervals().size() > CLdsTopLevelCore::kMaxIntervals) kuv::fuzz::fail("operator intervals beyond the bound");
    }
    core.OnTimerResult(now + 1e5);
    // With finite times a leak lies on the line's stretch.
    if (sink.leaks > 0 && std::isfinite(sink.last.coordinate) && n > 0 &&
        (sink.last.coordinate < -0.001f || sink.last.coordinate > float(10 * (n - 1)) + 0.001f))
        kuv::fuzz::fail("leak outside the line", QString::number(double(sink.last.coordinate)));
    return 0;
}
