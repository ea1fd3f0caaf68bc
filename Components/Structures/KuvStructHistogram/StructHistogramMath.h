#pragma once
// The histogram of one series of the event histogram: NaN values are left out,
// 2 floor(M^0.4) + 1 bins (at least 3) from the smallest to the largest value,
// the first bin centred on the minimum and the last on the maximum.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv::structhist {

// The counts and centres buffers hold this many floats; more bins are refused.
constexpr std::size_t kMaxBins = 100000;

struct HistogramResult {
    std::vector<std::uint32_t> counts;
    float min = 0;
    float step = 0;
    float centre(std::size_t i) const { return min + float(i) * step; }
    // The centre of the first fullest bin.
    float mode() const {
        std::size_t best = 0;
        for (std::size_t i = 1; i < counts.size(); ++i)
            if (counts[i] > counts[best]) best = i;
        return centre(best);
    }
};

// False when fewer than two values are numbers (or the bins would not fit).
inline bool ComputeHistogram(const float* v, std::size_t n, HistogramResult* out) {
    std::size_t m = 0;
    float lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(v[i])) continue;
        if (m == 0 || v[i] < lo) lo = v[i];
        if (m == 0 || v[i] > hi) hi = v[i];
        ++m;
    }
    if (m < 2) return false;
    out->min = lo;
    if (!(hi > lo)) {
        out->step = 0;
        out->counts.assign(1, std::uint32_t(m));
        return true;
    }
    const double root = std::floor(std::pow(double(m), double(0.4f)));
    std::size_t bins = std::size_t(2 * root + 1);
    if (bins < 3) bins = 3;
    if (bins > kMaxBins) return false;
    const float step = (hi - lo) / float(bins - 1);
    const float start = lo - step / 2.0f;
    const float last = float(bins - 1);
    out->step = step;
    out->counts.assign(bins, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(v[i])) continue;
        const float b = std::floor((v[i] - start) / step);
        const std::size_t k = !(b > 0.0f) ? 0 : b >= last ? bins - 1 : std::size_t(b);
        ++out->counts[k];
    }
    return true;
}

} // namespace kuv::structhist
