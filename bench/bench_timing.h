#pragma once
// How the benchmarks that time by hand take their times: microseconds per call
// over rounds of a least length, and the best time of single runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace kuv::bench {

// Microseconds per call of f over one round of at least ms milliseconds.
template <class F>
double microsPerCall(F& f, double ms) {
    using clock = std::chrono::steady_clock;
    long calls = 0;
    const auto t0 = clock::now();
    double elapsed = 0;
    do {
        f();
        benchmark::ClobberMemory();
        ++calls;
        elapsed = std::chrono::duration<double, std::micro>(clock::now() - t0).count();
    } while (elapsed < ms * 1000);
    return elapsed / double(calls);
}

// Microseconds per call: one call first, then the best of rounds rounds of at least ms milliseconds each.
template <class F>
double bestMicrosPerCall(F&& f, int rounds, double ms = 40) {
    f();
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) best = std::min(best, microsPerCall(f, ms));
    return best;
}

// Milliseconds of the fastest of runs calls of f; an f answering false stops it with -1.
template <class F>
double bestMs(F&& f, int runs) {
    using clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = clock::now();
        if constexpr (std::is_same_v<decltype(f()), bool>) {
            if (!f()) return -1;
        } else {
            f();
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    return best;
}

} // namespace kuv::bench
