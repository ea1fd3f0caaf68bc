// One animation frame of the thermometer (a tick of the level's glide and the
// paint of the face into a 260 x 260 page image through DrawInBuffer) against
// a plain fill of a 260 x 260 image and a memcpy of it into another. Prints both
// figures and the ratio.
#include "bench_host.h"

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace kuv;

namespace {

constexpr int kSide = 260;
Control* g_thermometer = nullptr;
QImage* g_page = nullptr;
QImage* g_source = nullptr;
QImage* g_target = nullptr;
int g_frame = 0;

void sendValue(float v) {
    Variant r;
    callMethod(g_thermometer, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(), floatBits(v),
               std::int32_t(VT_KUV_FLOAT));
}

// A glide takes 200 ticks of 5 ms; a new value starts the next one the other way.
void animationFrame() {
    if (g_frame++ % 200 == 0) sendValue((g_frame / 200) % 2 ? 1.0f : 9.0f);
    advanceSteadyTime(5);
    processPending();
    Variant r;
    callMethod(g_thermometer, DISPID_KUV_DRAWINBUFFER, &r, Address(g_page));
}

void fillAndCopy() {
    g_source->fill(0xFFC0C0C0);
    std::memcpy(g_target->bits(), g_source->constBits(), std::size_t(g_source->sizeInBytes()));
}

void BM_FillAndCopy(benchmark::State& state) {
    for (auto _ : state) {
        fillAndCopy();
        benchmark::ClobberMemory();
    }
}

void BM_ThermometerFrame(benchmark::State& state) {
    for (auto _ : state) {
        animationFrame();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillAndCopy);
BENCHMARK(BM_ThermometerFrame);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvTermometr"))) return 1;
    setSteppedSteadyTime(true);
    Window owner;
    owner.create(0, QRect(0, 0, kSide, kSide), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.TermometrCtrl.1"), owner.hwnd())) return 1;
    g_thermometer = host.blocks.front().get();
    putProperty(g_thermometer, DISPID_KUV_WIDTH, std::uint32_t(kSide));
    putProperty(g_thermometer, DISPID_KUV_HEIGHT, std::uint32_t(kSide));
    QImage page(kSide, kSide, QImage::Format_ARGB32), source(kSide, kSide, QImage::Format_ARGB32),
        target(kSide, kSide, QImage::Format_ARGB32);
    page.fill(0xFFFFFFFF);
    g_page = &page;
    g_source = &source;
    g_target = &target;
    for (int i = 0; i < 50; ++i) animationFrame();   // fonts and glyphs cached

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    using clock = std::chrono::steady_clock;
    constexpr int n = 2000;
    auto t0 = clock::now();
    for (int i = 0; i < n; ++i) {
        fillAndCopy();
        benchmark::ClobberMemory();
    }
    auto t1 = clock::now();
    for (int i = 0; i < n; ++i) animationFrame();
    auto t2 = clock::now();
    const double copy = std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
    const double frame = std::chrono::duration<double, std::micro>(t2 - t1).count() / n;
    std::printf("fill + memcpy of a %dx%d image:      %8.1f us\n"
                "thermometer animation frame %dx%d:  %8.1f us\n"
                "ratio:                                %8.1fx\n",
                kSide, kSide, copy, kSide, kSide, frame, copy > 0 ? frame / copy : 0.0);
    benchmark::Shutdown();
    setSteppedSteadyTime(false);
    return 0;
}
