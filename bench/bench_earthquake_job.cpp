// The earthquake detector's event calculation on a 300 s event at 100 Hz
// (30000 samples, polarization window 200): the whole job as the detector runs
// it (polarization arrays kept between windows), and the job's polarization
// step with arrays made per window against kept arrays on the same event.
// Prints the job's time, its real-time factor, both polarization loops and the
// job's time with per-window arrays, with the ratios.
#include "bench_timing.h"

#include <EarthQuakeJob.h>
#include <IirFiltrDouble.h>
#include <PhaseHelpers.h>

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace kuv;

namespace {

constexpr int kSamples = 30000, kWindow = 200, kRuns = 3;
constexpr double kRate = 100, kPi = 3.14159265358979323846;

double noise(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(int((s >> 33) & 0xFFFF) - 32768) / 32768.0;
}

// Noise, a P burst of three nearby frequencies at 100 s with its coda, an S phase at 130 s.
std::vector<float> axis(int a) {
    std::vector<float> v(kSamples);
    std::uint64_t s = 11 + std::uint64_t(a);
    const double fp[3] = {6.0, 7.3, 8.1}, fs[3] = {1.8, 2.1, 2.5}, dir[3] = {0.5, 0.6, 0.62};
    for (int i = 0; i < kSamples; ++i) {
        const double t = i / kRate;
        double x = 0.002 * noise(s);
        if (t >= 100 && t < 102.5) x += 0.04 * std::pow(std::sin(kPi * (t - 100) / 2.5), 2) * std::sin(2 * kPi * fp[a] * (t - 100) + a);
        if (t >= 101) x += 0.012 * (1 - std::exp(-(t - 101) / 0.5)) * (t > 130 ? std::exp(-(t - 130) / 20) : 1) * dir[a] * std::sin(2 * kPi * 5 * (t - 101));
        if (t >= 130) x += 0.1 * (1 - std::exp(-(t - 130) / 0.3)) * std::exp(-(t - 130) / 40) * std::sin(2 * kPi * fs[a] * (t - 130) + 1.3 * a);
        v[std::size_t(i)] = float(x);
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<float> raw[3], band[3];
    double rate = kRate;
    for (int a = 0; a < 3; ++a) {
        raw[a] = axis(a);
        CIirFiltrBandDouble f;
        f.SetParameter(&rate);
        f.SetBand(1.0, 10.0);
        std::vector<double> d(raw[a].begin(), raw[a].end());
        f.Filter(d.data(), kSamples);
        band[a].assign(d.begin(), d.end());
    }
    auto makeJob = [&] {
        auto job = std::make_unique<EarthQuakeJobData>();
        job->needDtu = false;
        job->fs = kRate;
        job->dt = 1 / kRate;
        job->sta = 1000;
        job->npre = 2000;
        job->w = kWindow;
        job->zigzag = 10;
        job->n = kSamples;
        for (int a = 0; a < 3; ++a) job->data[a] = band[a];
        return job;
    };
    const QuakeRawReader read = [&](int c, double, int n, float* out) {
        std::copy_n(raw[c].data(), n, out);
        return 0;
    };
    int code = 0;
    const double jobMs = bench::bestMs(
        [&] {
            auto job = makeJob();
            code = RunEarthQuakeJob(*job, read);
        },
        kRuns);
    // The polarization step alone, from the P arrival on, both ways.
    const int from = 10000, windows = kSamples - kWindow - from;
    std::vector<float> out(static_cast<std::size_t>(windows)), out2(static_cast<std::size_t>(windows));
    const double perWindow = bench::bestMs(
        [&] {
            for (int i = 0; i < windows; ++i)
                PolarizationEigenvalue(band[0].data() + from + i, band[1].data() + from + i, band[2].data() + from + i,
                                       kWindow, &out[std::size_t(i)]);
        },
        kRuns);
    CPolarizationEigen kept;
    const double keptMs = bench::bestMs(
        [&] {
            for (int i = 0; i < windows; ++i)
                kept.Compute(band[0].data() + from + i, band[1].data() + from + i, band[2].data() + from + i, kWindow,
                             &out2[std::size_t(i)]);
        },
        kRuns);
    std::printf("Earthquake event calculation: %d samples (%.0f s at %.0f Hz), window %d, code %d\n", kSamples,
                kSamples / kRate, kRate, kWindow, code);
    std::printf("  job, arrays kept (as built):        %.1f ms, %.0fx real time\n", jobMs, kSamples / kRate * 1000 / jobMs);
    std::printf("  polarization, arrays per window:    %.1f ms (%d windows)\n", perWindow, windows);
    std::printf("  polarization, arrays kept:          %.1f ms\n", keptMs);
    std::printf("  ratio per window / kept:            %.2fx\n", perWindow / keptMs);
    const double jobPerWindow = jobMs - keptMs + perWindow;
    std::printf("  job with arrays per window:         %.1f ms (ratio to the job as built %.2fx)\n", jobPerWindow,
                jobPerWindow / jobMs);
    return 0;
}
