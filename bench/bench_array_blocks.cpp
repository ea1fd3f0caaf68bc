// The array analyzer blocks on 500,000 floats, each called as a partner calls it
// (RefreshData2 through dispatch: the block reads or copies the array, computes
// and sends its result), against a plain loop computing the same result.
// The blocks that compute again later from their last array (minimum, constant
// operation) copy it on receipt; the others read it during the call.
// The Fourier block at 2^17 points runs against FFTW called directly with a
// measured plan on the same padded split data.
// Prints microseconds per call for the block and the loop and the ratio.
#include "bench_host.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kuv;

namespace {

constexpr int kLen = 500000;

// Microseconds per call: the best of five rounds of at least 40 ms each.
double micros(const std::function<void()>& f) { return bench::bestMicrosPerCall(f, 5); }

void row(const char* name, double ours, double peer, const char* peerName) {
    std::printf("  %-30s block %9.2f us   %-12s %9.2f us   ratio %5.2f\n", name, ours, peerName, peer, ours / peer);
}

// ---- Plain loops, written as anyone would.

__attribute__((noinline)) float loopSum(const float* x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    return float(s);
}
__attribute__((noinline)) float loopMean(const float* x, int n) { return loopSum(x, n) / float(n); }
__attribute__((noinline)) float loopStdDev(const float* x, int n) {
    double s = 0, q = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    const double m = s / n;
    for (int i = 0; i < n; ++i) q += (x[i] - m) * (x[i] - m);
    return float(std::sqrt(q / (n - 1)));
}
__attribute__((noinline)) int loopMinIndex(const float* x, int n) {
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (x[i] < x[k]) k = i;
    return k;
}
__attribute__((noinline)) void loopAbs(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = std::fabs(x[i]);
}
__attribute__((noinline)) void loopAddC(const float* x, float c, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = x[i] + c;
}
__attribute__((noinline)) void loopDiff(const float* x, float* y, int n) {
    for (int i = 0; i + 1 < n; ++i) y[i] = x[i + 1] - x[i];
}
__attribute__((noinline)) void loopNorm(const float* x, float* y, int n) {
    float m = x[0];
    for (int i = 1; i < n; ++i) m = std::max(m, x[i]);
    for (int i = 0; i < n; ++i) y[i] = x[i] / m;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);

    struct Block { const char* module; const char* progId; };
    const Block blocks[] = {
        {"KuvArrayAnalyzerSum", "Kuv.ArrayAnalyzerCtrlSum.1"},
        {"KuvArrayAnalyzerAverage", "Kuv.ArrayAnalyzerCtrlAverage.1"},
        {"KuvArrayAnalyzerStdDev", "Kuv.ArrayAnalyzerCtrlStdDev.1"},
        {"KuvArrayAnalyzerMin", "Kuv.ArrayAnalyzerCtrlMin.1"},
        {"KuvArrayAnalyzerAbs", "Kuv.ArrayAnalyzerCtrlAbs.1"},
        {"KuvArrayAnalyzerConst", "Kuv.ArrayAnalyzerConst.1"},
        {"KuvArrayAnalyzerDiff", "Kuv.ArrayAnalyzerDiff.1"},
        {"KuvArrayAnalyzerNorm", "Kuv.ArrayAnalyzerNorm.1"},
        {"KuvArrayAnalyzerFourier", "Kuv.ArrayAnalyzerFourier.1"},
    };
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    for (const Block& b : blocks)
        if (!bench::registerModule(QString::fromLatin1(b.module)) || !host.add(QString::fromLatin1(b.progId), page.hwnd()))
            return 1;
    for (auto& c : host.blocks) SendMessage(c->hwnd(), WM_KUV_RUN_MODE, 1, 1);

    std::vector<float> x(kLen), y(kLen);
    for (int i = 0; i < kLen; ++i) x[std::size_t(i)] = float(std::sin(0.001 * i) * 3.0 + 0.25 * std::cos(0.37 * i) + 4.0);
    auto call = [&](std::size_t block, int n) {
        return [&, block, n] {
            Variant r;
            callMethod(host.blocks[block].get(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1),
                       QString(), Address(x.data()), std::int32_t(n), std::int32_t(ARRAY_FLOAT));
        };
    };
    volatile float sink = 0;
    volatile int isink = 0;

    std::printf("Array blocks on %d floats (RefreshData2 through dispatch, no partners)\n", kLen);
    row("sum", micros(call(0, kLen)), micros([&] { sink = loopSum(x.data(), kLen); }), "loop");
    row("mean", micros(call(1, kLen)), micros([&] { sink = loopMean(x.data(), kLen); }), "loop");
    row("standard deviation", micros(call(2, kLen)), micros([&] { sink = loopStdDev(x.data(), kLen); }), "loop");
    row("minimum (kept copy)", micros(call(3, kLen)), micros([&] { isink = loopMinIndex(x.data(), kLen); }), "loop");
    row("absolute values", micros(call(4, kLen)), micros([&] { loopAbs(x.data(), y.data(), kLen); }), "loop");
    row("add a constant (kept copy)", micros(call(5, kLen)), micros([&] { loopAddC(x.data(), 0.0f, y.data(), kLen); }),
        "loop");
    row("differences", micros(call(6, kLen)), micros([&] { loopDiff(x.data(), y.data(), kLen); }), "loop");
    row("normalisation", micros(call(7, kLen)), micros([&] { loopNorm(x.data(), y.data(), kLen); }), "loop");
    (void)sink;
    (void)isink;

    // The Fourier block's 2^17 points against FFTW on the same split data (real input, zero imaginary parts).
    const int n = 1 << 17;
    auto buffer = [n] { return static_cast<float*>(fftwf_malloc(sizeof(float) * std::size_t(n))); };
    float *re = buffer(), *im = buffer(), *ore = buffer(), *oim = buffer();
    fftwf_iodim dim{n, 1, 1};
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, ore, oim, FFTW_MEASURE);
    const double peer = micros([&] {
        std::copy(x.begin(), x.begin() + n, re);
        std::fill(im, im + n, 0.0f);
        fftwf_execute_split_dft(plan, re, im, ore, oim);
    });
    row("Fourier, 2^17 points", micros(call(8, n)), peer, "FFTW");
    fftwf_destroy_plan(plan);
    for (float* p : {re, im, ore, oim}) fftwf_free(p);
    return 0;
}
