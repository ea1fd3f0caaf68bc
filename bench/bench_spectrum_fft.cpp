// The spectrum programs' transforms at 65,536 points: one real FFT through the
// cached plan (RealFft) against FFTW called directly with its own plan, and the
// Welch spectrum (4096-point Hann segments, half overlapping) of the spectral
// tools against the same loop written on FFTW directly. The figures of
// numpy.fft.rfft and scipy.signal.welch on the same data are not measured here:
// bench/spectrum_welch_scipy.py measured them and they are printed from the
// committed bench/spectrum_welch_scipy.h. Prints ours, the peers' and the ratios.
#include "bench_timing.h"
#include "spectrum_welch_scipy.h"

#include <Spectral.h>

#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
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

    Direct() {
        in = fftw_alloc_real(kN);
        out = fftw_alloc_complex(kN / 2 + 1);
        whole = fftw_plan_dft_r2c_1d(int(kN), in, out, FFTW_ESTIMATE);
        segIn = fftw_alloc_real(kSegment);
        segOut = fftw_alloc_complex(kSegment / 2 + 1);
        segment = fftw_plan_dft_r2c_1d(int(kSegment), segIn, segOut, FFTW_ESTIMATE);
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
Direct* g_direct = nullptr;
sp::RealFft* g_ours = nullptr;
double* g_aligned = nullptr;
std::complex<double>* g_bins = nullptr;
sp::WelchOptions g_options;

void oursFft() { g_ours->forward(g_aligned, g_bins); }
void directFft() { g_direct->fft(); }
void oursWelch() { benchmark::DoNotOptimize(sp::welch(g_x->data(), kN, kFs, g_options).values.data()); }
void directWelch() { g_direct->welch(*g_x); }

void BM_OursFft(benchmark::State& s) { for (auto _ : s) oursFft(); }
void BM_DirectFft(benchmark::State& s) { for (auto _ : s) directFft(); }
void BM_OursWelch(benchmark::State& s) { for (auto _ : s) oursWelch(); }
void BM_DirectWelch(benchmark::State& s) { for (auto _ : s) directWelch(); }
BENCHMARK(BM_OursFft);
BENCHMARK(BM_DirectFft);
BENCHMARK(BM_OursWelch);
BENCHMARK(BM_DirectWelch);

} // namespace

int main(int argc, char** argv) {
    std::vector<double> x = makeData();
    g_x = &x;
    Direct direct;
    g_direct = &direct;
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

    // Both give the same figures (and scipy's at 50 Hz).
    oursFft();
    directFft();
    double fftDiff = 0;
    for (std::size_t k = 0; k < kN / 2 + 1; ++k)
        fftDiff = std::max(fftDiff, std::abs(alignedBins[k] - std::complex<double>(direct.out[k][0], direct.out[k][1])));
    const sp::Spectrum w = sp::welch(x.data(), kN, kFs, g_options);
    directWelch();
    double welchDiff = 0;
    for (std::size_t k = 0; k < w.values.size(); ++k)
        welchDiff = std::max(welchDiff, std::fabs(w.values[k] - direct.pxx[k]) / std::max(1e-300, direct.pxx[k]));
    const std::size_t bin50 = std::size_t(std::lround(50.0 * kSegment / kFs));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double oFft = kuv::bench::bestMicrosPerCall(oursFft, 5);
    const double dFft = kuv::bench::bestMicrosPerCall(directFft, 5);
    const double oWelch = kuv::bench::bestMicrosPerCall(oursWelch, 5);
    const double dWelch = kuv::bench::bestMicrosPerCall(directWelch, 5);
    std::printf("real FFT of %zu points: ours (cached plan) %9.2f us | FFTW direct %9.2f us, ratio %5.2fx | "
                "numpy.fft.rfft %9.2f us (committed figure), ratio %5.2fx | largest difference %.2g\n",
                kN, oFft, dFft, oFft / dFft, spectrum_peer::kNumpyRfftMicros, oFft / spectrum_peer::kNumpyRfftMicros,
                fftDiff);
    std::printf("Welch of %zu samples (%zu-point Hann, %zu overlap): ours %9.2f us | FFTW direct loop %9.2f us, "
                "ratio %5.2fx | scipy.signal.welch %9.2f us (committed figure), ratio %5.2fx | largest relative "
                "difference %.2g; Pxx at 50 Hz ours %.10g, scipy %.10g\n",
                kN, kSegment, kOverlap, oWelch, dWelch, oWelch / dWelch, spectrum_peer::kScipyWelchMicros,
                oWelch / spectrum_peer::kScipyWelchMicros, welchDiff, w.values[bin50], spectrum_peer::kScipyPxx50Hz);
    std::printf("(the numpy and scipy figures were measured by bench/spectrum_welch_scipy.py with %s and are printed "
                "from bench/spectrum_welch_scipy.h, not measured in this run)\n",
                spectrum_peer::kMeasuredWith);
    benchmark::Shutdown();
    fftw_free(g_aligned);
    fftw_free(reinterpret_cast<fftw_complex*>(alignedBins));
    return 0;
}
