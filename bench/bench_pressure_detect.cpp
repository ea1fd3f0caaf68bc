// The pressure event detectors driven directly (no thread, no server): 10
// sensors at 100 Hz and 200 sensors at 100 Hz, both variants with the default
// windows (the Gradient one with a 60 s long window). Each run processes a
// stretch of simulated seconds after they are filled and prints the real-time factor (simulated
// sensor-seconds per second of computing, against real time's 1) and what a
// day of 10 sensors and an hour of 200 sensors take at that rate.
#include <PressureDetectors.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace kuv::lds;

namespace {

std::vector<float> signal(int seconds) {
    std::mt19937 gen(5);
    std::normal_distribution<float> n(0.0f, 0.0005f);
    std::vector<float> x(std::size_t(seconds) * 100);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 5.0f + n(gen) - (i > x.size() / 2 ? 0.05f : 0.0f);
    return x;
}

// Real-time factor of `sensors` detectors over `seconds` of 100 Hz samples.
double run(std::uint32_t type, int sensors, int seconds) {
    Lds_cfg_Detector_PressureProxy b;
    if (type == 1) b.timeLTA.SetValue(60);
    std::vector<std::unique_ptr<CDetector_Pressure>> d;
    for (int s = 0; s < sensors; ++s) {
        d.push_back(makePressureDetector(type));
        d.back()->Initialize(b);
    }
    // The detectors fill first (90 s, not timed): the full per-sample work is measured.
    constexpr int kFill = 90;
    const std::vector<float> x = signal(kFill + seconds);
    for (int sec = 0; sec < kFill; ++sec)
        for (auto& det : d) det->Calculate(x.data() + std::size_t(sec) * 100, 100);
    const auto t0 = std::chrono::steady_clock::now();
    for (int sec = kFill; sec < kFill + seconds; ++sec)
        for (auto& det : d) benchmark::DoNotOptimize(det->Calculate(x.data() + std::size_t(sec) * 100, 100));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(seconds) * sensors / wall;
}

void BM_Detectors(benchmark::State& state) {
    const auto type = std::uint32_t(state.range(0));
    const int sensors = int(state.range(1));
    const int seconds = sensors >= 100 ? 10 : 120;
    double rtf = 0;
    for (auto _ : state) rtf = run(type, sensors, seconds);
    state.counters["rtf"] = rtf;
    const double work = sensors >= 100 ? 3600.0 * sensors : 86400.0 * sensors;
    // rtf counts sensor-seconds; the set of sensors runs rtf / sensors times faster than real time.
    std::printf("%s, %d sensors: real-time factor of the set %.1f (real time: 1.0; ratio %.1f), %.0f sensor-seconds "
                "per second; %s takes %.1f s\n",
                type ? "Gradient" : "Const", sensors, rtf / sensors, rtf / sensors, rtf,
                sensors >= 100 ? "one hour" : "one day", work / rtf);
}

} // namespace

BENCHMARK(BM_Detectors)->Args({0, 10})->Args({1, 10})->Args({0, 200})->Args({1, 200})->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
