// One paint of the dial gauge into a 260 x 260 image: a new value (the cached
// rim, face and glass copied, the pointer rebuilt) against a full re-render of
// every part, and a plain fill of the image plus a memcpy of its pixels as the
// baseline. Prints the three figures and the ratios.
#include <Gauge.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv::gauge;

namespace {

constexpr int kSide = 260;

struct Bench {
    Gauge gauge;
    QImage target{kSide, kSide, QImage::Format_ARGB32_Premultiplied};
    QImage copy{kSide, kSide, QImage::Format_ARGB32_Premultiplied};
    float value = 0;

    Bench() {
        gauge.Layout(0, 0, kSide, kSide);
        gauge.SetBackColor(0xFFC0C0C0);
        paint();
    }
    void paint() {
        target.fill(Qt::transparent);
        QPainter p(&target);
        gauge.Draw(p);
    }
    // A new value each time, so the pointer angle always changes.
    void pointerOnly() {
        value = value >= 259 ? 1 : value + 1.7f;
        gauge.value = value;
        paint();
    }
    void fullRender() {
        gauge.DropAllPictures();
        pointerOnly();
    }
    void fillAndCopy() {
        target.fill(0xFFC0C0C0);
        std::memcpy(copy.bits(), target.constBits(), std::size_t(target.sizeInBytes()));
    }
};

Bench* g_bench = nullptr;

void BM_FillAndCopy(benchmark::State& state) {
    for (auto _ : state) {
        g_bench->fillAndCopy();
        benchmark::ClobberMemory();
    }
}
void BM_PointerOnlyRepaint(benchmark::State& state) {
    for (auto _ : state) {
        g_bench->pointerOnly();
        benchmark::ClobberMemory();
    }
}
void BM_FullRender(benchmark::State& state) {
    for (auto _ : state) {
        g_bench->fullRender();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillAndCopy);
BENCHMARK(BM_PointerOnlyRepaint);
BENCHMARK(BM_FullRender);

template <class F>
double microseconds(int n, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        f();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The three figures of one run, measured the same way.
    const double baseline = microseconds(5000, [] { g_bench->fillAndCopy(); });
    const double pointer = microseconds(500, [] { g_bench->pointerOnly(); });
    const double full = microseconds(100, [] { g_bench->fullRender(); });
    std::printf("260 x 260 image fill + memcpy:        %9.1f us\n"
                "gauge, new value (pointer rebuilt):   %9.1f us   %6.1fx the fill + copy\n"
                "gauge, full re-render of every part:  %9.1f us   %6.1fx the fill + copy, %5.1fx the pointer-only paint\n",
                baseline, pointer, pointer / baseline, full, full / baseline, full / pointer);
    benchmark::Shutdown();
    return 0;
}
