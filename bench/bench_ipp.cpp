// The signal-function library side by side with its peers on 500,000 floats:
// - reductions and element-wise functions against plain loops doing the same
//   (aim: within 1.5x of the loop);
// - the median filter against a naive window sort;
// - the FFT at 2^10 .. 2^18 against FFTW with fully measured plans of its own
//   (FFTW_MEASURE in a process of its own, so no time limit or wisdom of ours;
//   aim: within 1.1x) and against numpy.fft run by /usr/bin/python3 when
//   python3-numpy is installed (aim: faster), both the interleaved form and
//   the split form the Fourier block uses (real input, zero imaginary parts,
//   and with complex input for comparison), the split peer being FFTW's own
//   split-array transform; and the inverse scaled by 1/N against FFTW's
//   backward transform followed by a plain scaling loop. The peer's arrays are
//   aligned as ours (64 bytes) and placed as ours (out of place). Ours and
//   the peer run on the same processor.
// Prints microseconds per call for ours and the peer and the ratio ours/peer.
// The FFT's rounds: --rounds=N (default 60) of --round-ms=M (default 2) each,
// the best of each side taken.
#include "bench_timing.h"
#include "peer_process.h"

#include <KuvIpp.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kLen = 500000;

// Microseconds per call of ours and of the peer: the best of seven rounds
// each, taken in turns so that both see the same state of the machine.
template <class F, class G>
std::pair<double, double> timePair(F ours, G peer) {
    ours();
    peer();
    double a = 1e300, b = 1e300;
    for (int r = 0; r < 7; ++r) {
        a = std::min(a, kuv::bench::microsPerCall(ours, 25));
        b = std::min(b, kuv::bench::microsPerCall(peer, 25));
    }
    return {a, b};
}

template <class F, class G>
void row(const char* name, F ours, G peer, const char* peerName) {
    const auto [a, b] = timePair(ours, peer);
    std::printf("  %-34s ours %10.2f us   %-14s %10.2f us   ratio %5.2f\n", name, a, peerName, b, a / b);
}

// The same against a task of the peer process, rounds in turns: many short
// rounds, so that the best of each side is seldom one a busy machine slowed.
int g_rounds = 60;
double g_roundMs = 2;
template <class F>
std::pair<double, double> timePeer(F ours, kuv::bench::PeerProcess& peer, int task) {
    return kuv::bench::timeAgainstPeer(ours, peer, task, g_rounds, g_roundMs);
}

// 64-byte aligned like ippsMalloc's.
template <class T>
T* alignedLike(int n) {
    const std::size_t bytes = (std::size_t(n) * sizeof(T) + 63) / 64 * 64;
    return static_cast<T*>(std::aligned_alloc(64, bytes));
}

// ---- Plain loops, written as anyone would.

__attribute__((noinline)) float loopSum(const float* x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    return float(s);
}

__attribute__((noinline)) float loopMean(const float* x, int n) { return float(double(loopSum(x, n)) / n); }

__attribute__((noinline)) float loopStdDev(const float* x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    const double m = s / n;
    double q = 0;
    for (int i = 0; i < n; ++i) q += (x[i] - m) * (x[i] - m);
    return float(std::sqrt(q / (n - 1)));
}

__attribute__((noinline)) int loopMinIndx(const float* x, int n, float* v) {
    int idx = 0;
    float m = x[0];
    for (int i = 1; i < n; ++i)
        if (x[i] < m) {
            m = x[i];
            idx = i;
        }
    *v = m;
    return idx;
}

__attribute__((noinline)) float loopMax(const float* x, int n) {
    float m = x[0];
    for (int i = 1; i < n; ++i)
        if (x[i] > m) m = x[i];
    return m;
}

__attribute__((noinline)) void loopAdd(const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}

__attribute__((noinline)) void loopMulC(const float* a, float c, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] * c;
}

__attribute__((noinline)) void loopAbs(const float* a, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = std::fabs(a[i]);
}

__attribute__((noinline)) void loopSqrt(const float* a, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = std::sqrt(a[i]);
}

__attribute__((noinline)) void loopLn(const float* a, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = std::log(a[i]);
}

__attribute__((noinline)) void loopThreshold(const float* a, float level, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] > level ? level : a[i];
}

__attribute__((noinline)) void loopNormalize(const float* a, float sub, float div, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = (a[i] - sub) / div;
}

__attribute__((noinline)) void loopConvert16s(const short* a, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = float(a[i]);
}

// Median of each edge-extended window by sorting a copy of it.
void naiveMedian(const float* x, float* d, int n, int m) {
    const int h = m / 2;
    std::vector<float> w(static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < m; ++k) w[std::size_t(k)] = x[std::clamp(i - h + k, 0, n - 1)];
        std::sort(w.begin(), w.end());
        d[i] = w[std::size_t(h)];
    }
}

// numpy.fft.fft of complex64 arrays of 2^lo .. 2^hi points, microseconds each;
// empty when Debian's python3 with numpy is not there.
std::map<int, double> numpyFft(int lo, int hi) {
    std::map<int, double> out;
    const char* script =
        "import sys, timeit\n"
        "import numpy as np\n"
        "for o in range(int(sys.argv[1]), int(sys.argv[2]) + 1):\n"
        "    n = 1 << o\n"
        "    x = ((np.arange(n) * 7919 % 1000) / 500.0 - 1).astype(np.complex64)\n"
        "    f = lambda: np.fft.fft(x)\n"
        "    reps = max(1, int(0.05 / max(1e-7, timeit.timeit(f, number=1))))\n"
        "    best = min(timeit.repeat(f, number=reps, repeat=5)) / reps\n"
        "    print(o, best * 1e6)\n";
    const std::string cmd = "/usr/bin/python3 -c '" + std::string(script) + "' " + std::to_string(lo) + " " +
                            std::to_string(hi) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    int o = 0;
    double us = 0;
    while (std::fscanf(p, "%d %lf", &o, &us) == 2) out[o] = us;
    pclose(p);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--rounds=", 0) == 0) g_rounds = std::max(1, std::atoi(a.c_str() + 9));
        else if (a.rfind("--round-ms=", 0) == 0) g_roundMs = std::max(1.0, std::atof(a.c_str() + 11));
        else continue;
        for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
        --argc;
        --i;
    }
    // Sections by name (reductions, elementwise, median, fft); all without names.
    auto wanted = [&](const char* section) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == section) return true;
        return false;
    };
    std::vector<float> x(kLen), y(kLen), d(kLen), pos(kLen);
    std::vector<short> s16(kLen);
    for (int i = 0; i < kLen; ++i) {
        x[std::size_t(i)] = float(std::sin(0.001 * i) * 100 + ((long(i) * 7919) % 1000) / 100.0 - 5);
        y[std::size_t(i)] = float(((long(i) * 104729) % 997) / 10.0 - 50);
        pos[std::size_t(i)] = std::fabs(x[std::size_t(i)]) + 0.5f;
        s16[std::size_t(i)] = short((i * 31) % 65536 - 32768);
    }
    // FFTW's peer: forked before anything of ours plans, so its planner is its own.
    std::unique_ptr<kuv::bench::PeerProcess> peer;
    if (wanted("fft")) {
        // Ours and the peer on one processor, taking turns: on a busy machine both
        // see the same share of it, not each that of a processor of its own.
        if (const int cpu = sched_getcpu(); cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) == 0) std::printf("FFT timed on processor %d\n", cpu);
        }
        std::vector<kuv::bench::PeerProcess::Task> tasks;
        for (int order = 10; order <= 18; ++order) {
            const int n = 1 << order;
            struct Arrays {
                fftwf_complex *in = nullptr, *out = nullptr, *back = nullptr;
                float *re = nullptr, *im = nullptr, *ore = nullptr, *oim = nullptr;
                fftwf_plan p = nullptr, ps = nullptr, pb = nullptr;
            };
            auto a = std::make_shared<Arrays>();
            // Interleaved: a measured plan on these very arrays (planned first: planning overwrites them).
            tasks.push_back({[a, n, &x, &y] {
                                 a->in = alignedLike<fftwf_complex>(n);
                                 a->out = alignedLike<fftwf_complex>(n);
                                 a->p = fftwf_plan_dft_1d(n, a->in, a->out, FFTW_FORWARD, FFTW_MEASURE);
                                 for (int i = 0; i < n; ++i) {
                                     a->in[i][0] = x[std::size_t(i % kLen)];
                                     a->in[i][1] = y[std::size_t(i % kLen)];
                                 }
                             },
                             [a] { fftwf_execute(a->p); }});
            // Split: FFTW's own split-array transform, measured.
            tasks.push_back({[a, n, &x] {
                                 a->re = alignedLike<float>(n);
                                 a->im = alignedLike<float>(n);
                                 a->ore = alignedLike<float>(n);
                                 a->oim = alignedLike<float>(n);
                                 fftwf_iodim dim{n, 1, 1};
                                 a->ps = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a->re, a->im, a->ore, a->oim,
                                                                   FFTW_MEASURE);
                                 for (int i = 0; i < n; ++i) {
                                     a->re[i] = x[std::size_t(i % kLen)];
                                     a->im[i] = 0;
                                 }
                             },
                             [a] { fftwf_execute(a->ps); }});
            // Inverse, scaled by 1/N: the measured backward plan and the loop anyone would write after it.
            tasks.push_back({[a, n, &x, &y] {
                                 fftwf_complex* src = alignedLike<fftwf_complex>(n);
                                 a->back = alignedLike<fftwf_complex>(n);
                                 a->pb = fftwf_plan_dft_1d(n, src, a->back, FFTW_BACKWARD, FFTW_MEASURE);
                                 for (int i = 0; i < n; ++i) {
                                     src[i][0] = x[std::size_t(i % kLen)];
                                     src[i][1] = y[std::size_t(i % kLen)];
                                 }
                             },
                             [a, n] {
                                 fftwf_execute(a->pb);
                                 // In blocks of eight (2N is a multiple): vector code at -O2 too.
                                 const float s = 1.0f / float(n);
                                 float* d = reinterpret_cast<float*>(a->back);
                                 for (int i = 0; i < 2 * n; i += 8)
                                     for (int j = 0; j < 8; ++j) d[i + j] *= s;
                             }});
        }
        peer = std::make_unique<kuv::bench::PeerProcess>(std::move(tasks));
    }
    const float* px = x.data();
    const float* py = y.data();
    float* pd = d.data();
    float v = 0, m = 0;
    int idx = 0;

    if (wanted("reductions")) {
        std::printf("Reductions over %d floats (plain loop = the obvious loop in double)\n", kLen);
        row("Sum", ([&] { ippsSum_32f(px, kLen, &v, ippAlgHintNone); benchmark::DoNotOptimize(v); }),
            ([&] { benchmark::DoNotOptimize(loopSum(px, kLen)); }), "plain loop");
        row("Mean", ([&] { ippsMean_32f(px, kLen, &v, ippAlgHintNone); benchmark::DoNotOptimize(v); }),
            ([&] { benchmark::DoNotOptimize(loopMean(px, kLen)); }), "plain loop");
        row("StdDev", ([&] { ippsStdDev_32f(px, kLen, &v, ippAlgHintNone); benchmark::DoNotOptimize(v); }),
            ([&] { benchmark::DoNotOptimize(loopStdDev(px, kLen)); }), "plain loop");
        row("MinIndx", ([&] { ippsMinIndx_32f(px, kLen, &v, &idx); benchmark::DoNotOptimize(idx); }),
            ([&] { benchmark::DoNotOptimize(loopMinIndx(px, kLen, &m)); }), "plain loop");
        row("Max", ([&] { ippsMax_32f(px, kLen, &v); benchmark::DoNotOptimize(v); }),
            ([&] { benchmark::DoNotOptimize(loopMax(px, kLen)); }), "plain loop");
    }
    if (wanted("elementwise")) {
        std::printf("Element-wise over %d floats\n", kLen);
        row("Add", ([&] { ippsAdd_32f(px, py, pd, kLen); }), ([&] { loopAdd(px, py, pd, kLen); }), "plain loop");
        row("MulC", ([&] { ippsMulC_32f(px, 1.5f, pd, kLen); }), ([&] { loopMulC(px, 1.5f, pd, kLen); }),
            "plain loop");
        row("Abs", ([&] { ippsAbs_32f(px, pd, kLen); }), ([&] { loopAbs(px, pd, kLen); }), "plain loop");
        row("Sqrt", ([&] { ippsSqrt_32f(pos.data(), pd, kLen); }), ([&] { loopSqrt(pos.data(), pd, kLen); }),
            "plain loop");
        row("Ln", ([&] { ippsLn_32f(pos.data(), pd, kLen); }), ([&] { loopLn(pos.data(), pd, kLen); }),
            "plain loop");
        row("Threshold (greater)", ([&] { ippsThreshold_32f(px, pd, kLen, 20, ippCmpGreater); }),
            ([&] { loopThreshold(px, 20, pd, kLen); }), "plain loop");
        row("Normalize", ([&] { ippsNormalize_32f(px, pd, kLen, 1, 3); }),
            ([&] { loopNormalize(px, 1, 3, pd, kLen); }), "plain loop");
        row("Convert_16s32f", ([&] { ippsConvert_16s32f(s16.data(), pd, kLen); }),
            ([&] { loopConvert16s(s16.data(), pd, kLen); }), "plain loop");
    }
    if (wanted("median")) {
        std::printf("Median filter over %d floats\n", kLen);
        for (int mask : {5, 31, 101}) {
            const std::string name = "FilterMedian, mask " + std::to_string(mask);
            row(name.c_str(), ([&] { ippsFilterMedian_32f(px, pd, kLen, mask); }),
                ([&] { naiveMedian(px, pd, kLen, mask); }), "window sort");
    }

    }
    if (wanted("fft")) {
        std::printf("FFT, forward (complex input from the %d floats): ours against FFTW in a process of its own "
                    "(FFTW_MEASURE, no time limit, no wisdom of ours)\n",
                    kLen);
        const std::map<int, double> numpy = numpyFft(10, 18);
        if (numpy.empty()) std::printf("  numpy peer: not available (/usr/bin/python3 with python3-numpy)\n");
        struct FftRow {
            int order;
            double ours, fftw, oursSplit, fftwSplit, oursSplitComplex, oursInv, fftwInv;
        };
        std::vector<FftRow> rows;
        for (int order = 10; order <= 18; ++order) {
            const int n = 1 << order;
            Ipp32fc* in = ippsMalloc_32fc(n);
            Ipp32fc* out = ippsMalloc_32fc(n);
            Ipp32fc* back = ippsMalloc_32fc(n);
            Ipp32f* re = ippsMalloc_32f(n);
            Ipp32f* im = ippsMalloc_32f(n);
            Ipp32f* ore = ippsMalloc_32f(n);
            Ipp32f* oim = ippsMalloc_32f(n);
            for (int i = 0; i < n; ++i) {
                in[i] = {x[std::size_t(i % kLen)], y[std::size_t(i % kLen)]};
                re[i] = x[std::size_t(i % kLen)];
                im[i] = 0;
            }
            Ipp32f* im2 = ippsMalloc_32f(n);  // complex input for the split form
            ippsSet_32f(0.25f, im2, n);
            IppsFFTSpec_C_32fc* spec = nullptr;
            IppsFFTSpec_C_32f* splitSpec = nullptr;
            ippsFFTInitAlloc_C_32fc(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
            ippsFFTInitAlloc_C_32f(&splitSpec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
            // Enough uses to have our plans measured, then wait for them.
            for (int k = 0; k < 8; ++k) {
                ippsFFTFwd_CToC_32fc(in, out, spec, nullptr);
                ippsFFTFwd_CToC_32f(re, im, ore, oim, splitSpec, nullptr);
                ippsFFTFwd_CToC_32f(re, im2, ore, oim, splitSpec, nullptr);
                ippsFFTInv_CToC_32fc(in, back, spec, nullptr);
            }
            kuvIppFinishFftPlans();
            FftRow r{order, 0, 0, 0, 0, 0, 0, 0};
            const int task = (order - 10) * 3;
            std::tie(r.ours, r.fftw) = timePeer([&] { ippsFFTFwd_CToC_32fc(in, out, spec, nullptr); }, *peer, task);
            std::tie(r.oursSplit, r.fftwSplit) =
                timePeer([&] { ippsFFTFwd_CToC_32f(re, im, ore, oim, splitSpec, nullptr); }, *peer, task + 1);
            double again = 0;
            std::tie(r.oursSplitComplex, again) =
                timePeer([&] { ippsFFTFwd_CToC_32f(re, im2, ore, oim, splitSpec, nullptr); }, *peer, task + 1);
            r.fftwSplit = std::min(r.fftwSplit, again);
            std::tie(r.oursInv, r.fftwInv) =
                timePeer([&] { ippsFFTInv_CToC_32fc(in, back, spec, nullptr); }, *peer, task + 2);
            rows.push_back(r);
            ippsFFTFree_C_32fc(spec);
            ippsFFTFree_C_32f(splitSpec);
            for (void* q : {static_cast<void*>(in), static_cast<void*>(out), static_cast<void*>(back),
                            static_cast<void*>(re), static_cast<void*>(im),
                            static_cast<void*>(ore), static_cast<void*>(oim), static_cast<void*>(im2)})
                ippsFree(q);
    }
    std::printf("  %-6s %10s %10s %6s %10s %8s | %10s %10s %6s | %10s %6s | %10s %10s %6s\n", "N", "ours us",
                "FFTW us", "ratio", "numpy us", "np/ours", "ours split", "FFTW split", "ratio", "split cplx", "ratio",
                "ours inv/N", "FFTW+loop", "ratio");
    for (const FftRow& r : rows) {
        auto np = numpy.find(r.order);
        char npText[32] = "-", npRatio[32] = "-";
        if (np != numpy.end()) {
            std::snprintf(npText, sizeof npText, "%10.2f", np->second);
            std::snprintf(npRatio, sizeof npRatio, "%8.1f", np->second / r.ours);
        }
        std::printf("  2^%-4d %10.2f %10.2f %6.2f %10s %8s | %10.2f %10.2f %6.2f | %10.2f %6.2f | %10.2f %10.2f %6.2f\n",
                    r.order, r.ours, r.fftw, r.ours / r.fftw, npText, npRatio, r.oursSplit, r.fftwSplit,
                    r.oursSplit / r.fftwSplit, r.oursSplitComplex, r.oursSplitComplex / r.fftwSplit, r.oursInv,
                    r.fftwInv, r.oursInv / r.fftwInv);
    }
    }
    benchmark::Shutdown();
    return 0;
}
