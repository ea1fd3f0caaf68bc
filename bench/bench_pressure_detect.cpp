// The pressure event detectors driven directly (no thread, no server): 10
// sensors at 100 Hz and 200 sensors at 100 Hz, both variants with the default
// windows (the Gradient one with a 60 s long window). Each run processes a
// stretch of simulated seconds after they are filled and prints the real-time factor (simulated
// sensor-seconds per second of computing, against real time's 1) and what a
// day of 10 sensors and an hour of 200 sensors take at that rate.
//
// The Gradient statistic per sample for nSta = 1000 and 10000 (10 s and 100 s
// at 100 Hz): the mean and deviation of K over the last 2*nSta values as the
// detectors compute them (both sums again at each sample), against a
// running-sum loop over the same values and numpy (cumulative sums, run by
// /usr/bin/python3 when numpy is there); per-sample times and ratios.
#include <PressureDetectors.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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

// The statistic stage with its mean and deviation of K open to the benchmark.
struct RatioStatistic : Param_STA_LTA_Pressure_Gradient {
    float* Ratio() { return m_buf[Param_STA_LTA_Pressure::Ratio].Data(); }
    void MeanStdDev(int i, int nSta, float* mean, float* sd) const { RatioMeanStdDev(i, nSta, mean, sd); }
};

// The same figures from running sums (double), per sample.
void runningMeanStdDev(const float* k, int n, int nSta, float* mean, float* sd) {
    const int m = 2 * nSta;
    double s = 0, q = 0;
    for (int j = 0; j < m - 1; ++j) {
        s += k[j];
        q += double(k[j]) * k[j];
    }
    for (int i = m - 1; i < n; ++i) {
        s += k[i];
        q += double(k[i]) * k[i];
        const double mu = s / m;
        mean[i] = float(mu);
        sd[i] = float(std::sqrt(std::fabs(q - m * mu * mu) / (m - 1)));
        s -= k[i - m + 1];
        q -= double(k[i - m + 1]) * k[i - m + 1];
    }
}

// numpy's time per sample in ns on the values of the file, or 0 (reason printed).
double numpyNs(const std::string& file, int nSta, int samples) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0) {
        std::printf("  numpy: not run (no %s)\n", python);
        return 0;
    }
    const std::string script =
        "import sys, time\n"
        "try:\n"
        "    import numpy as np\n"
        "except ImportError as e:\n"
        "    print('missing', e); sys.exit(3)\n"
        "k = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)\n"
        "m = 2 * int(sys.argv[2]); n = int(sys.argv[3])\n"
        "best = 1e30\n"
        "for _ in range(5):\n"
        "    t0 = time.perf_counter()\n"
        "    c = np.concatenate(([0.0], np.cumsum(k))); c2 = np.concatenate(([0.0], np.cumsum(k * k)))\n"
        "    s = c[m:] - c[:-m]; q = c2[m:] - c2[:-m]\n"
        "    mu = s / m; sd = np.sqrt(np.abs(q - m * mu * mu) / (m - 1))\n"
        "    best = min(best, time.perf_counter() - t0)\n"
        "print('ns', best / n * 1e9)\n";
    const std::string cmd = std::string(python) + " -c \"" + script + "\" " + file + " " + std::to_string(nSta) + " " +
                            std::to_string(samples) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    char line[256] = {};
    double ns = 0;
    std::string all;
    while (std::fgets(line, sizeof line, p)) {
        all += line;
        if (std::sscanf(line, "ns %lf", &ns) == 1) break;
    }
    pclose(p);
    if (ns <= 0) std::printf("  numpy: not run (%s)\n", all.c_str());
    return ns;
}

void BM_RatioStatistic(benchmark::State& state) {
    const int nSta = int(state.range(0));
    const int samples = nSta >= 10000 ? 20000 : 200000;   // a few tenths of a second each
    const int m = 2 * nSta, n = m + samples;
    RatioStatistic stat;
    stat.Resize(n);
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    float* k = stat.Ratio();
    for (int i = 0; i < n; ++i) k[i] = noise(gen) + 0.001f * float(i % 977);
    const auto size = static_cast<std::size_t>(n);
    std::vector<float> mean(size), sd(size), mean2(size), sd2(size);
    double usedNs = 0, runningNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = m - 1; i < n; ++i) stat.MeanStdDev(i, nSta, &mean[std::size_t(i)], &sd[std::size_t(i)]);
        benchmark::DoNotOptimize(sd.data());
        usedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / (n - m + 1);
        t0 = std::chrono::steady_clock::now();
        runningMeanStdDev(k, n, nSta, mean2.data(), sd2.data());
        benchmark::DoNotOptimize(sd2.data());
        runningNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / (n - m + 1);
    }
    double worst = 0;
    for (int i = m - 1; i < n; ++i)
        worst = std::max(worst, std::fabs(double(sd[std::size_t(i)]) - sd2[std::size_t(i)]) / std::max(1e-6, double(sd[std::size_t(i)])));
    char path[] = "/tmp/bench_pressure_kXXXXXX";
    const int fd = mkstemp(path);
    double npNs = 0;
    if (fd >= 0) {
        const ssize_t bytes = ssize_t(n) * ssize_t(sizeof(float));
        const bool ok = write(fd, k, std::size_t(bytes)) == bytes;
        close(fd);
        if (ok) npNs = numpyNs(path, nSta, samples);
        unlink(path);
    }
    state.counters["used_ns"] = usedNs;
    state.counters["running_ns"] = runningNs;
    state.counters["numpy_ns"] = npNs;
    std::printf("Gradient statistic, nSta %d (window %d): as used %.1f ns/sample, running sums %.2f ns/sample "
                "(ratio %.0f), numpy %.2f ns/sample (ratio as used / numpy %.0f); largest relative "
                "difference of the deviations %.1e\n",
                nSta, m, usedNs, runningNs, runningNs > 0 ? usedNs / runningNs : 0, npNs, npNs > 0 ? usedNs / npNs : 0,
                worst);
}

} // namespace

BENCHMARK(BM_RatioStatistic)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detectors)->Args({0, 10})->Args({1, 10})->Args({0, 200})->Args({1, 200})->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
