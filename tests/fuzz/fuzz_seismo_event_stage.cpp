// The seismic detector's event stage on sample windows from outside: any
// samples (NaN and infinities included), any window length up to a bound, any
// sensor type and rate; the stage ends with a result, its event type is one of
// the known ones, and the walks over a series never leave it.
#include "fuzz_support.h"

#include <SensorEventStage.h>

#include <KuvStructure.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kuv::seismo;
namespace fe = kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint8_t mode = data[0];
    const std::uint32_t length = 200 + (std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8) % 3000;
    const std::uint8_t sensorType = data[3] % 4;
    const double rate = 40.0 + (data[4] % 8) * 40.0;
    const std::uint8_t failAxis = data[5] % 5;
    const float* samples = nullptr;
    std::vector<float> pool((size - 8) / 4);
    if (!pool.empty()) {
        std::memcpy(pool.data(), data + 8, pool.size() * 4);
        samples = pool.data();
    }

    // The walks on the outside series itself.
    if (!pool.empty()) {
        const std::int32_t n = std::int32_t(pool.size());
        const std::int32_t s = data[6] % n, e = data[7] % n;
        const std::int32_t g = FindSignificantValley(samples, n, s, e, mode % 50);
        if (g != -1 && (g < std::min(s, e) || g > std::max(s, e))) kuv::fuzz::fail("a valley outside its walk");
        std::int32_t period = 0;
        if (MainPeriodSamples(samples, n, s, &period) && (period < 0 || period > n))
            kuv::fuzz::fail("a period longer than the series");
    }

    auto owned = fe::MakeFalseEventClassifiers();
    EventStageBlock b;
    for (auto& c : owned) {
        c->SetSamplingFrequency(rate);
        c->WriteConfig(45000.0);
        c->m_bEnabled = (mode >> (&c - owned.data()) % 8) & 1;
        b.classifiers.push_back(c.get());
    }
    if (mode & 0x80) b.classifiers.clear();
    Ssm_str_EventParam event{};
    ktOpenStructure(&event.header, SSM_STR_EVENT_PARAM, sizeof event);
    b.event = &event;
    b.sens.sensorType = sensorType;
    b.sens.bandFreq_F1 = 1;
    b.sens.bandFreq_F2 = 10;
    b.detector.timePreHistory = 1.0f + (mode % 5);
    b.calc.timeAverTxyz = 0.5f;
    b.calc.timeAverZigZag = 0.5f;
    b.calc.bandFreqForMagn_F1 = 0.2f;
    b.calc.bandFreqForMagn_F2 = 15.0f;
    b.calc.accelThreshold = 0.03f;
    b.rate = rate;
    b.totalLength = length;
    b.endTime = 1000.0;
    const std::size_t poolSize = pool.size();
    b.read = [&](int axis, double, std::int32_t count, float* out) {
        if (axis == failAxis) return -1;
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = poolSize ? samples[(std::size_t(i) * 3 + std::size_t(axis)) % poolSize] : 0.0f;
        return 0;
    };
    FunctionSecond(b);
    switch (event.typeEvent) {
    case SSM_EVENT_MINOR:
    case SSM_EVENT_STRONG:
    case SSM_EVENT_FALSE:
    case SSM_EVENT_ERROR: break;
    default: kuv::fuzz::fail("an event type the stage never gives");
    }
    if (!(event.dTps == -1.0 || std::isfinite(event.dTps))) kuv::fuzz::fail("a phase difference that is no number");
    return 0;
}
