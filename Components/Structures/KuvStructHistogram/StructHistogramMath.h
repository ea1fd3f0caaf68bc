#pragma once
// The histogram of one series of the event histogram: NaN and infinite values are left out,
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
    // Values left out: NaN and infinities.
    std::size_t skipped = 0;
    float centre(std::size_t i) const {
        const float c = min + float(i) * step;
        // i × step alone may overflow where the centre itself is a float.
        return std::isfinite(c) ? c : float(double(min) + double(i) * double(step));
    }
    // The centre of the first fullest bin.
    float mode() const {
        std::size_t best = 0;
        for (std::size_t i = 1; i < counts.size(); ++i)
            if (counts[i] > counts[best]) best = i;
        return centre(best);
    }
};

// False when fewer than two values are finite (or the bins would not fit). Values that are
// not finite take no part in the bins; they are counted in skipped.
inline bool ComputeHistogram(const float* v, std::size_t n, HistogramResult* out) {
    std::size_t m = 0;
    float lo = 0, hi = 0;
    out->skipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            ++out->skipped;
            continue;
        }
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
    // Two finite floats may lie more than the float range apart: such a span is taken in
    // double (the step, at most half of it, is a float again).
    const float span = hi - lo;
    const bool wide = !std::isfinite(span);
    const float step = wide ? float((double(hi) - double(lo)) / double(bins - 1)) : span / float(bins - 1);
    const float start = lo - step / 2.0f;
    const float last = float(bins - 1);
    out->step = step;
    out->counts.assign(bins, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) continue;
        const double b = wide ? std::floor((double(v[i]) - (double(lo) - double(step) / 2)) / double(step))
                              : double(std::floor((v[i] - start) / step));
        const std::size_t k = !(b > 0.0) ? 0 : b >= double(last) ? bins - 1 : std::size_t(b);
        ++out->counts[k];
    }
    return true;
}

} // namespace kuv::structhist
