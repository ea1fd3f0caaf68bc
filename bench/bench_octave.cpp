// The fractional-octave band analysis of the octave spectrum program (one-sided
// Welch densities of a block, then the band powers) against a reference written
// from the analysis' definition on FFTW directly: periodic Hann segments of the
// program's segment length, half overlapping, no detrend, density scaling; bands
// of IEC 61260-1 with base-ten ratios (G = 10^(3/10), mid-band 1000 G^(x/b) for
// odd b and 1000 G^((2x+1)/(2b)) for even b, edges at G^(-+1/(2b))), from the
// lowest band at least two bins wide to the highest whose upper edge is within
// rate / 2; each bin adds its density times the part of its width inside the
// band. The reference's FFTW plan is fully measured in a process of its own and
// timed in turns with ours. Prints ours, the reference's and the ratio, and the
// largest relative difference of the band powers.
#include "bench_timing.h"
#include "peer_process.h"

#include <KuvIpp.h>
#include <OctaveSpectrum.h>

#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace oct = kuv::unit::octave;

namespace {

constexpr double kRate = 51200.0;
constexpr std::size_t kBlock = 51200;  // one second of samples
constexpr int kMaxBands = 408;

std::vector<float> makeBlock() {
    std::vector<float> x(kBlock);
    std::uint64_t state = 7;
    for (std::size_t i = 0; i < kBlock; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double noise = double(state >> 11) * 0x1.0p-53 - 0.5;
        x[i] = float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / kRate) + 0.3 * noise);
    }
    return x;
}

// The reference: Welch densities with its own measured plan, then the band sums.
struct Reference {
    std::size_t nperseg;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
    std::vector<double> window, pxx;
    double scale = 0;

    Reference(std::size_t segment, unsigned planning)
        : nperseg(segment), in(fftw_alloc_real(segment)), out(fftw_alloc_complex(segment / 2 + 1)),
          plan(fftw_plan_dft_r2c_1d(int(segment), in, out, planning)), window(segment), pxx(segment / 2 + 1) {
        double s2 = 0;
        for (std::size_t i = 0; i < segment; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(segment));
            s2 += window[i] * window[i];
        }
        scale = 1.0 / (kRate * s2);
    }
    ~Reference() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }

    void densities(const float* x, std::size_t n) {
        std::fill(pxx.begin(), pxx.end(), 0.0);
        const std::size_t step = nperseg / 2, segments = (n - nperseg) / step + 1;
        for (std::size_t s = 0; s < segments; ++s) {
            const float* seg = x + s * step;
            for (std::size_t i = 0; i < nperseg; ++i) in[i] = double(seg[i]) * window[i];
            fftw_execute(plan);
            for (std::size_t k = 0; k < pxx.size(); ++k) pxx[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
        }
        for (std::size_t k = 0; k < pxx.size(); ++k)
            pxx[k] *= scale / double(segments) * (k == 0 || k == pxx.size() - 1 ? 1.0 : 2.0);
    }

    static double mid(int b, int x) {
        const double g = std::pow(10.0, 0.3);
        return 1000.0 * std::pow(g, b % 2 ? double(x) / b : double(2 * x + 1) / (2.0 * b));
    }

    // Band centres and powers of 1/b octave.
    std::pair<std::vector<double>, std::vector<double>> bands(int b) const {
        const double g = std::pow(10.0, 0.3), half = std::pow(g, 1.0 / (2.0 * b));
        const double df = kRate / double(nperseg);
        int lo = -200 * b;
        while (mid(b, lo) * (half - 1 / half) < 2 * df) ++lo;
        int hi = lo - 1;
        while (mid(b, hi + 1) * half <= kRate / 2) ++hi;
        lo = std::max(lo, hi - kMaxBands + 1);
        std::vector<double> centre, power;
        for (int x = lo; x <= hi; ++x) {
            const double f1 = mid(b, x) / half, f2 = mid(b, x) * half;
            double sum = 0;
            const std::size_t k1 = std::size_t(std::max(0.0, std::floor(f1 / df - 0.5)));
            const std::size_t k2 = std::min(pxx.size() - 1, std::size_t(std::ceil(f2 / df + 0.5)));
            for (std::size_t k = k1; k <= k2; ++k) {
                const double a = std::max(f1, (double(k) - 0.5) * df), z = std::min(f2, (double(k) + 0.5) * df);
                if (z > a) sum += pxx[k] * (z - a);
            }
            centre.push_back(mid(b, x));
            power.push_back(sum);
        }
        return {centre, power};
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<float> x = makeBlock();
    const std::size_t segment = oct::SegmentLength(kBlock);
    const int fractions[] = {1, 3, 12, 24};
    std::shared_ptr<Reference> measured;
    std::vector<kuv::bench::PeerProcess::Task> tasks;
    for (int b : fractions)
        tasks.push_back({[&] {
                             if (!measured) measured = std::make_shared<Reference>(segment, FFTW_MEASURE);
                         },
                         [&, b] {
                             measured->densities(x.data(), x.size());
                             benchmark::DoNotOptimize(measured->bands(b).second.data());
                         }});
    kuv::bench::PeerProcess peer(std::move(tasks));

    std::printf("Octave bands of %zu samples at %.0f Hz (Welch segments of %zu): ours against a reference on FFTW "
                "(FFTW_MEASURE in a process of its own)\n",
                kBlock, kRate, segment);
    std::printf("  %-6s %6s %10s %12s %6s %14s\n", "1/b", "bands", "ours us", "reference us", "ratio", "largest diff");
    Reference check(segment, FFTW_ESTIMATE);
    check.densities(x.data(), x.size());
    for (std::size_t i = 0; i < std::size(fractions); ++i) {
        const int b = fractions[i];
        auto ours = [&] {
            const oct::Densities d = oct::Welch(x.data(), nullptr, x.size(), kRate, segment);
            benchmark::DoNotOptimize(oct::SumBands(d, b, 0, kMaxBands).pxx.data());
        };
        // The same bands and powers, to rounding.
        const oct::BandPowers got = oct::SumBands(oct::Welch(x.data(), nullptr, x.size(), kRate, segment), b, 0,
                                                  kMaxBands);
        const auto [centre, power] = check.bands(b);
        double diff = got.pxx.size() == power.size() ? 0.0 : HUGE_VAL;
        for (std::size_t k = 0; k < power.size() && k < got.pxx.size(); ++k) {
            diff = std::max(diff, std::fabs(got.centre[k] - centre[k]) / centre[k]);
            diff = std::max(diff, std::fabs(got.pxx[k] - power[k]) / std::max(1e-300, power[k]));
        }
        // Enough uses for our plan to be measured, then waiting for that.
        for (int k = 0; k < 8; ++k) ours();
        kuvIppFinishFftPlans();
        peer.micros(int(i), 1);
        double a = 1e300, r = 1e300;
        for (int round = 0; round < 5; ++round) {
            a = std::min(a, kuv::bench::microsPerCall(ours, 40));
            r = std::min(r, peer.micros(int(i), 40));
        }
        std::printf("  1/%-4d %6zu %10.2f %12.2f %6.2f %14.2g\n", b, power.size(), a, r, a / r, diff);
    }
    benchmark::Shutdown();
    return 0;
}
