// The interpolation block's linear search side by side with its peer: 500,000
// points X2 resampled over tables of 100 to 5,000 points, ours bisecting the
// prefix maximum of X1, the peer scanning X1 from its start for every point
// (the same first index j with X1[j] >= x). The natural spline (bisection on
// the nodes) is printed beside them. Prints microseconds per call for ours and
// the peer and the ratio ours/peer, and checks that both give the same values.
#include "../Components/Arrays/KuvArrayAnalyzerInterpolation/Interpolation.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 500000;

// Microseconds per call: the best of three rounds of at least 40 ms each.
template <class F>
double micros(F&& f) {
    return kuv::bench::bestMicrosPerCall(f, 3);
}

// The linear search, written as the straightforward loop.
__attribute__((noinline)) void scanInterpolate(const float* x1, const float* y1, int n1, const float* x2, float* y2,
                                               int n2) {
    for (int k = 0; k < n2; ++k) {
        const float x = x2[k];
        int j = 0;
        while (j < n1 && !(x1[j] >= x)) ++j;
        if (j == n1) y2[k] = y1[n1 - 1];
        else if (j == 0) y2[k] = y1[0];
        else {
            const float g = (y1[j] - y1[j - 1]) / (x1[j] - x1[j - 1]);
            y2[k] = y1[j - 1] - x1[j - 1] * g + x * g;
        }
    }
}

} // namespace

int main() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(0.0f, 1000.0f);
    std::vector<float> x2(kPoints), ours(kPoints), peer(kPoints), spline(kPoints);
    for (float& v : x2) v = any(random);
    std::printf("Interpolation of %d points (microseconds per call)\n", kPoints);
    for (int n1 : {100, 1000, 5000}) {
        std::vector<float> x1(static_cast<std::size_t>(n1)), y1(static_cast<std::size_t>(n1));
        for (int i = 0; i < n1; ++i) {
            x1[std::size_t(i)] = 1000.0f * float(i) / float(n1 - 1);
            y1[std::size_t(i)] = any(random);
        }
        kuv::CLinearInterpolation<float> linear;
        kuv::CSplineInterpolation<float> cubic;
        const double tOurs = micros([&] { linear.Interpolate(x1.data(), y1.data(), n1, x2.data(), ours.data(), kPoints); });
        const double tPeer = micros([&] { scanInterpolate(x1.data(), y1.data(), n1, x2.data(), peer.data(), kPoints); });
        const double tSpline = micros([&] { cubic.Interpolate(x1.data(), y1.data(), n1, x2.data(), spline.data(), kPoints); });
        const bool same = ours == peer;
        std::printf("  table of %6d: ours %10.1f us   linear scan %12.1f us   ratio %7.4f   spline %10.1f us   %s\n",
                    n1, tOurs, tPeer, tOurs / tPeer, tSpline, same ? "same values" : "VALUES DIFFER");
    }
    return 0;
}
