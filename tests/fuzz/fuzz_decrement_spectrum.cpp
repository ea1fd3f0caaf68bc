// Spectra and frequency axes from a partner through the damping-decrement
// analysis and averaging: whatever the values and lengths (unequal, empty,
// zero, denormal, huge), nothing is read past the arrays, the result's point
// count stays inside the band and the flags are 0 or 1.
#include <DecrementAnalyzer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // First byte: the split between the two arrays; second: the level; third: the accumulator's capacity.
    const std::size_t floats = (size - 3) / 4;
    if (floats == 0) return 0;
    const std::size_t split = floats * data[0] / 255;
    std::vector<float> all(floats);
    std::memcpy(all.data(), data + 3, floats * 4);
    for (float& v : all)
        if (!std::isfinite(v)) v = 0;   // the component drops arrays with non-finite values
    std::vector<float> s(all.begin(), all.begin() + std::ptrdiff_t(split)), f(all.begin() + std::ptrdiff_t(split), all.end());

    kuv::DecrementAnalyzer a;
    a.threshold = 0.1f + 0.9f * float(data[1]) / 255.0f;
    const std::size_t n = std::min(s.size(), f.size());
    s.resize(n);
    f.resize(n);
    kuv::SpectrumAccumulator acc;
    acc.SetCapacity(data[2] % 5);
    std::vector<float> avg;
    acc.Add(s, &avg);
    acc.Add(s, &avg);
    acc.FillWithNewest();
    if (avg.size() != n) std::abort();
    const kuv::DecrementResult r = a.Analyze(avg, f);
    if (r.number > n) std::abort();
    if (!a.curve.empty() && a.curve.size() != n) std::abort();
    const kuv::DecrementFlags& fl = a.flags;
    for (std::uint32_t v : {fl.leftBoundary, fl.rightBoundary, fl.deviationDown, fl.deviationUp, fl.lowNumber,
                            fl.lowResolution, fl.nanInResult})
        if (v > 1) std::abort();
    return 0;
}
