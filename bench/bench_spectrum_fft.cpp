// The spectrum programs' transforms at 65,536 points: one real FFT through the
// cached plan (RealFft) against FFTW called directly, and the Welch spectrum
// (4096-point Hann segments, half overlapping) of the spectral tools against
// the same loop written on FFTW directly (aim: within 1.2x); FFTW's plans are
// fully measured (FFTW_MEASURE) in a process of its own, timed in turns with
// ours. numpy.fft.rfft and scipy.signal.welch on the same data are measured in
// the same run by bench/spectrum_welch_scipy.py under /usr/bin/python3 ("not
// measured" without numpy and scipy). Prints ours, the peers' and the ratios.
#include "bench_timing.h"
#include "peer_process.h"

#include <KuvIpp.h>
#include <Spectral.h>

#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace sp = kuv::unit::spectral;

namespace {

constexpr std::size_t kN = 65536;
constexpr double kFs = 1000.0;
constexpr std::size_t kSegment = 4096, kOverlap = 2048;

// The script's data: a 50 Hz sine and splitmix64 noise in [-0.5, 0.5).
std::vector<double> makeData() {
    std::vector<double> x(kN);
    std::uint64_t state = 3;
    for (std::size_t i = 0; i < kN; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        x[i] = std::sin(2 * std::numbers::pi * 50.0 * double(i) / kFs) + double(z >> 11) * 0x1.0p-53 - 0.5;
    }
    return x;
}

struct Direct {
    // One transform of kN points, and the Welch loop's kSegment-point transform.
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan whole = nullptr;
    double* segIn = nullptr;
    fftw_complex* segOut = nullptr;
    fftw_plan segment = nullptr;
    std::vector<double> window;
    double scale = 0;
    std::vector<double> pxx;

    // Planned before the input is filled (measuring overwrites the arrays).
    explicit Direct(unsigned planning) {
        in = fftw_alloc_real(kN);
        out = fftw_alloc_complex(kN / 2 + 1);
        whole = fftw_plan_dft_r2c_1d(int(kN), in, out, planning);
        segIn = fftw_alloc_real(kSegment);
        segOut = fftw_alloc_complex(kSegment / 2 + 1);
        segment = fftw_plan_dft_r2c_1d(int(kSegment), segIn, segOut, planning);
        window.resize(kSegment);
        double s2 = 0;
        for (std::size_t i = 0; i < kSegment; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(kSegment));
            s2 += window[i] * window[i];
        }
        scale = 1.0 / (kFs * s2);
        pxx.resize(kSegment / 2 + 1);
    }
    ~Direct() {
        fftw_destroy_plan(whole);
        fftw_destroy_plan(segment);
        fftw_free(in);
        fftw_free(out);
        fftw_free(segIn);
        fftw_free(segOut);
    }
    void fft() { fftw_execute(whole); }
    void welch(const std::vector<double>& x) {
        std::fill(pxx.begin(), pxx.end(), 0.0);
        const std::size_t step = kSegment - kOverlap, segments = (kN - kSegment) / step + 1;
        for (std::size_t s = 0; s < segments; ++s) {
            const double* seg = x.data() + s * step;
            double mean = 0;
            for (std::size_t i = 0; i < kSegment; ++i) mean += seg[i];
            mean /= double(kSegment);
            for (std::size_t i = 0; i < kSegment; ++i) segIn[i] = (seg[i] - mean) * window[i];
            fftw_execute(segment);
            for (std::size_t k = 0; k < pxx.size(); ++k)
                pxx[k] += segOut[k][0] * segOut[k][0] + segOut[k][1] * segOut[k][1];
        }
        for (std::size_t k = 0; k < pxx.size(); ++k)
            pxx[k] *= scale / double(segments) * (k == 0 || k == pxx.size() - 1 ? 1.0 : 2.0);
    }
};

std::vector<double>* g_x = nullptr;
sp::RealFft* g_ours = nullptr;
double* g_aligned = nullptr;
std::complex<double>* g_bins = nullptr;
sp::WelchOptions g_options;

void oursFft() { g_ours->forward(g_aligned, g_bins); }
void oursWelch() { benchmark::DoNotOptimize(sp::welch(g_x->data(), kN, kFs, g_options).values.data()); }

// Microseconds per call of ours and of a peer task: the best of five rounds each, in turns.
template <class F>
std::pair<double, double> timePeer(F ours, kuv::bench::PeerProcess& peer, int task) {
    return kuv::bench::timeAgainstPeer(ours, peer, task, 5, 40);
}

struct Python {
    bool measured = false;
    double welchUs = 0, rfftUs = 0, pxx50 = 0;
    char versions[128] = "";
};

// scipy.signal.welch and numpy.fft.rfft timed by the script in this run.
Python measurePython() {
    Python r;
    const std::string cmd = "/usr/bin/python3 " KUV_SOURCE_DIR "/bench/spectrum_welch_scipy.py 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    r.measured = std::fscanf(p, "%lf %lf %lf %127s", &r.welchUs, &r.rfftUs, &r.pxx50, r.versions) == 4;
    pclose(p);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> x = makeData();
    g_x = &x;
    // FFTW's peer, forked before anything of ours plans: its plans are measured by its own planner.
    std::shared_ptr<Direct> measured;
    kuv::bench::PeerProcess peer({{[&] {
                                       measured = std::make_shared<Direct>(FFTW_MEASURE);
                                       std::copy(x.begin(), x.end(), measured->in);
                                   },
                                   [&] { measured->fft(); }},
                                  {[&] {
                                       if (!measured) measured = std::make_shared<Direct>(FFTW_MEASURE);
                                   },
                                   [&] { measured->welch(x); }}});
    // The same loops here, only to compare the figures.
    Direct direct(FFTW_ESTIMATE);
    std::copy(x.begin(), x.end(), direct.in);
    sp::RealFft ours(kN);
    g_ours = &ours;
    // The program's buffers come from its vectors; an aligned one takes the plan's own path.
    g_aligned = fftw_alloc_real(kN);
    std::copy(x.begin(), x.end(), g_aligned);
    auto* alignedBins = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(kN / 2 + 1));
    g_bins = alignedBins;
    g_options.nperseg = kSegment;
    g_options.noverlap = kOverlap;
    g_options.window = sp::Window::Hann;
    g_options.scaling = sp::Scaling::Density;
    g_options.detrend = sp::Detrend::Constant;

    // Both give the same figures.
    oursFft();
    direct.fft();
    double fftDiff = 0;
    for (std::size_t k = 0; k < kN / 2 + 1; ++k)
        fftDiff = std::max(fftDiff, std::abs(alignedBins[k] - std::complex<double>(direct.out[k][0], direct.out[k][1])));
    const sp::Spectrum w = sp::welch(x.data(), kN, kFs, g_options);
    direct.welch(x);
    double welchDiff = 0;
    for (std::size_t k = 0; k < w.values.size(); ++k)
        welchDiff = std::max(welchDiff, std::fabs(w.values[k] - direct.pxx[k]) / std::max(1e-300, direct.pxx[k]));
    const std::size_t bin50 = std::size_t(std::lround(50.0 * kSegment / kFs));

    benchmark::Initialize(&argc, argv);
    // Enough uses for our plans to be measured, then waiting for that.
    for (int i = 0; i < 8; ++i) {
        oursFft();
        oursWelch();
    }
    kuvIppFinishFftPlans();
    const auto [oFft, dFft] = timePeer(oursFft, peer, 0);
    const auto [oWelch, dWelch] = timePeer(oursWelch, peer, 1);
    const Python py = measurePython();
    char npFft[96] = "not measured (/usr/bin/python3 with numpy and scipy)", npWelch[160];
    std::snprintf(npWelch, sizeof npWelch, "%s", npFft);
    if (py.measured) {
        std::snprintf(npFft, sizeof npFft, "%9.2f us, ratio %5.2fx", py.rfftUs, oFft / py.rfftUs);
        std::snprintf(npWelch, sizeof npWelch, "%9.2f us, ratio %5.2fx, its Pxx at 50 Hz %.10g", py.welchUs,
                      oWelch / py.welchUs, py.pxx50);
    }
    std::printf("real FFT of %zu points: ours (cached plan) %9.2f us | FFTW, measured plan %9.2f us, ratio %5.2fx | "
                "numpy.fft.rfft %s | largest difference %.2g\n",
                kN, oFft, dFft, oFft / dFft, npFft, fftDiff);
    std::printf("Welch of %zu samples (%zu-point Hann, %zu overlap): ours %9.2f us | FFTW loop, measured plan %9.2f us, "
                "ratio %5.2fx | scipy.signal.welch %s | largest relative difference %.2g; Pxx at 50 Hz ours %.10g\n",
                kN, kSegment, kOverlap, oWelch, dWelch, oWelch / dWelch, npWelch, welchDiff, w.values[bin50]);
    if (py.measured) std::printf("(numpy and scipy: %s, measured in this run)\n", py.versions);
    benchmark::Shutdown();
    fftw_free(g_aligned);
    fftw_free(reinterpret_cast<fftw_complex*>(alignedBins));
    return 0;
}
