#pragma once
// Axis marks of the chart controls: round steps (1, 2 or 5 times a power of
// ten) that put about the wanted number of marks over a range.
#include <cmath>
#include <vector>

namespace kuv::chart {

// A round step for a span of values with about `wanted` marks; 1 for a span
// that is not a positive finite number.
inline double roundStep(double span, int wanted) {
    if (!(span > 0) || !std::isfinite(span) || wanted < 1) return 1.0;
    const double raw = span / wanted;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / p;
    const double m = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
    return m * p;
}

// The marks from lo to hi (either order) on multiples of the round step; at most
// 200 marks, none for a range that is not finite.
inline std::vector<double> roundTicks(double lo, double hi, int wanted) {
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return out;
    if (lo > hi) std::swap(lo, hi);
    const double step = roundStep(hi - lo, wanted);
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i < 200; ++i) {
        const double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

} // namespace kuv::chart
