// The XML-configured pressure sensor's block calculation on blocks the data
// server could deliver: any floats (NaN and infinities included), any block
// status and length, restart commands between blocks, a history of the same
// bytes for the onset estimate. The event state stays one of its four, the
// window's position within it, the band ordered once it is ready, and every
// answer is the result word or "no result".
#include "PressureBlock.h"

#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::lds;
    if (size < 8) return 0;
    std::vector<float> all(size / 4);
    std::memcpy(all.data(), data, all.size() * 4);
    PressureJob job;
    job.frequency = 1 + data[0] % 200;
    job.resultWord = 5;
    job.params.maxPressure = all[0];
    job.state.window.floorParameter = data[1] % 2 ? 0.01f : 0.0f;
    job.state.discard = data[2] % 2;
    job.post = [](unsigned msg, std::int32_t) {
        if (msg != WM_KUV_LDS_FAULT && msg != WM_KUV_LDS_STATIONARITY && msg != WM_KUV_LDS_THRESHOLDS)
            kuv::fuzz::fail("unknown message");
    };
    job.readHistory = [&all](double, std::int32_t count, float* out) {
        for (std::int32_t i = 0; i < count; ++i) out[i] = all[std::size_t(i) % all.size()];
        return true;
    };
    std::size_t pos = 1;
    double t = 0;
    std::vector<float> samples;
    // Each block: a control word (length, status, command), then its samples; the input
    // is walked again until 700 blocks went through, so the window fills.
    for (int blocks = 0; blocks < 700; ++blocks) {
        if (pos >= all.size()) pos = 1;
        std::uint32_t control = 0;
        std::memcpy(&control, &all[pos++], 4);
        const std::int32_t n = std::int32_t(control % 33);
        const std::int32_t status = (control >> 8) % 4 == 3 ? 0 : std::int32_t((control >> 8) % 4);
        ApplySensorCommand(job.state, std::uint16_t((control >> 16) % 8));
        samples.assign(std::size_t(n), 0.0f);
        for (std::int32_t i = 0; i < n; ++i) {
            if (pos >= all.size()) pos = 1;
            samples[std::size_t(i)] = all[pos++];
        }
        PressureBlockIn in;
        in.samples = n ? samples.data() : nullptr;
        in.count = n;
        in.status = status;
        in.time = t += 1.0;
        const int r = CalculateBlock(job, in);
        if (r != job.resultWord && r != kNoResult) kuv::fuzz::fail("answer");
        const PressureSensorState& s = job.state;
        if (s.eventState < 0 || s.eventState > 3) kuv::fuzz::fail("event state");
        if (s.window.position < 0 || s.window.position >= s.window.length) kuv::fuzz::fail("window position");
        if (s.thresholdsReady && std::isfinite(s.centre) && !(s.lower <= s.upper)) kuv::fuzz::fail("band");
    }
    return 0;
}
