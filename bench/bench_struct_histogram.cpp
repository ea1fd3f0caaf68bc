// The event histogram's work per structure and series: ComputeHistogram over a
// window of values and the counts and centres written into the two zeroed
// 100,000-float buffers, against a plain loop (extremes, then one counting pass
// into a fixed number of bins) and the memset of the same two buffers.
// Prints ours, the baseline's and the ratio for windows of 100 and 10,000 values.
#include "bench_timing.h"

#include <StructHistogramMath.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace kuv;

namespace {

std::vector<float> g_counts(structhist::kMaxBins), g_centres(structhist::kMaxBins);
std::vector<float> g_window;

void ours() {
    structhist::HistogramResult h;
    if (!structhist::ComputeHistogram(g_window.data(), g_window.size(), &h)) return;
    std::memset(g_counts.data(), 0, g_counts.size() * sizeof(float));
    std::memset(g_centres.data(), 0, g_centres.size() * sizeof(float));
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        g_counts[i] = float(h.counts[i]);
        g_centres[i] = h.centre(i);
    }
    benchmark::DoNotOptimize(h.mode());
}

// The same bins by a plain loop: no NaN test, the bin count given.
void baseline(std::size_t bins) {
    std::memset(g_counts.data(), 0, g_counts.size() * sizeof(float));
    std::memset(g_centres.data(), 0, g_centres.size() * sizeof(float));
    float lo = g_window[0], hi = g_window[0];
    for (float v : g_window) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float step = (hi - lo) / float(bins - 1);
    for (float v : g_window) g_counts[std::size_t(std::lround((v - lo) / step))] += 1.0f;
    for (std::size_t i = 0; i < bins; ++i) g_centres[i] = lo + float(i) * step;
    benchmark::ClobberMemory();
}

void BM_Ours(benchmark::State& state) {
    for (auto _ : state) ours();
}
BENCHMARK(BM_Ours);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::mt19937 rng(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (std::size_t n : {std::size_t(100), std::size_t(10000)}) {
        g_window.resize(n);
        for (float& v : g_window) v = normal(rng);
        structhist::HistogramResult h;
        structhist::ComputeHistogram(g_window.data(), n, &h);
        const std::size_t bins = h.counts.size();
        if (n == 100) benchmark::RunSpecifiedBenchmarks();
        const double a = bench::bestMicrosPerCall(ours, 5);
        const double b = bench::bestMicrosPerCall([bins] { baseline(bins); }, 5);
        std::printf("window of %6zu values (%3zu bins): histogram %8.2f us, plain loop + memset %8.2f us, ratio %5.2fx\n",
                    n, bins, a, b, b > 0 ? a / b : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
