// Seconds of three-axis samples from the data server through the MSK-64
// signal path, and members' peaks and decisions through the group decision:
// whatever the samples (not a number, infinite, huge, denormal), the band
// edges and the bearing, the peaks are never negative or not a number, a
// block with a bad sample leaves the filters as they were, the rating stays
// within 0..12 and the group's peak is one of the members' or between them.
#include <Msk64Signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

float floatAt(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void check(const kuv::msk64::BlockPeaks& p) {
    for (float a : p.axis)
        if (std::isnan(a) || a < 0) std::abort();
    if (std::isnan(p.combined) || p.combined < 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    using namespace kuv::msk64;
    BlockOptions o;
    o.g = data[0] & 1;
    o.velocity = data[0] & 2;
    o.amplitude = data[0] & 4;
    o.rotate = data[0] & 8;
    const double bearing = floatAt(data + 4);
    o.cosBearing = std::isfinite(bearing) ? std::cos(bearing) : 1.0;
    o.sinBearing = std::isfinite(bearing) ? std::sin(bearing) : 0.0;
    static const double kRates[] = {100, 128, 200, 250, 400, 1000};
    const double rate = kRates[data[1] % 6];
    const double low = floatAt(data + 8), high = floatAt(data + 12);
    const std::int32_t correction = data[2] % 11;

    // shadow sees only the blocks path takes: both must agree to the bit.
    SignalPath path, shadow;
    if (!path.Restart(rate, low, high)) return 0;
    if (!shadow.Restart(rate, low, high)) std::abort();
    const std::int32_t n = path.BlockLength();
    if (n != std::int32_t(rate)) std::abort();
    const std::uint8_t* samples = data + 16;
    const std::size_t count = (size - 16) / 4;
    if (count == 0) return 0;
    std::size_t next = 0;
    std::vector<float> peaks;
    for (int second = 0; second < 4; ++second) {
        std::vector<float> block[3];
        for (int c = 0; c < 3; ++c) {
            float* b = path.Block(c);
            for (std::int32_t i = 0; i < n; ++i, ++next) b[i] = floatAt(samples + 4 * (next % count));
            block[c].assign(b, b + n);
        }
        bool bad = false;
        for (const auto& v : block)
            for (float f : v) bad = bad || !std::isfinite(f);
        BlockPeaks p, q;
        p.combined = q.combined = -1;
        const bool taken = path.Process(o, p);
        if (bad) {
            if (taken || p.combined != -1) std::abort();   // refused, nothing given
            continue;
        }
        // The shadow, fed only the blocks of finite samples, is in the same state.
        for (int c = 0; c < 3; ++c) std::copy(block[c].begin(), block[c].end(), shadow.Block(c));
        if (shadow.Process(o, q) != taken) std::abort();
        if (!taken) continue;
        check(p);
        if (std::memcmp(&p, &q, sizeof p) != 0) std::abort();
        const std::int32_t r = Rating(p.combined, correction);
        if (r < 0 || r > kMaxPoints) std::abort();
        peaks.push_back(p.combined);
    }
    // The group over the peaks met and decisions from the first bytes.
    for (const float f : {floatAt(data + 4), floatAt(data + 8)})
        if (std::isfinite(f)) peaks.push_back(std::fabs(f));
    std::uint8_t decisions[8] = {};
    for (std::size_t i = 0; i < peaks.size() && i < 8; ++i) decisions[i] = std::uint8_t((data[3] >> i) & 1);
    const std::size_t members = std::min<std::size_t>(peaks.size(), 8);
    for (int principle : {0, 1}) {
        const GroupDecision g = DecideGroup(peaks.data(), decisions, members, principle);
        if (members == 0) {
            if (g.decision || g.peak != 0) std::abort();
            continue;
        }
        const float lo = *std::min_element(peaks.begin(), peaks.begin() + std::ptrdiff_t(members));
        const float hi = *std::max_element(peaks.begin(), peaks.begin() + std::ptrdiff_t(members));
        if (principle == 0 && std::find(peaks.begin(), peaks.begin() + std::ptrdiff_t(members), g.peak) ==
                                  peaks.begin() + std::ptrdiff_t(members))
            std::abort();
        if (principle == 1 && std::isfinite(hi) && (g.peak < lo * 0.9999f || g.peak > hi * 1.0001f)) std::abort();
    }
    return 0;
}
