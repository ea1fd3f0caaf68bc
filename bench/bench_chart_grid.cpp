// The chart grid with 240 named arrays of 500,000 points: their arrival (each
// array copied on receipt) and one update (every graph handed to the chart
// control, which copies it), each against a memcpy of the same bytes
// (240 x 2,000,000 bytes), and one paint of the chart with all of them. Prints
// the figures and the ratios.
#include "bench_host.h"

#include <TracefieldCtrl.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv;

namespace {

// Together 120 million floats, or 480 MB, and the source arrays, the memcpy targets and the copies
// kept by the blocks each need that much.
constexpr int kGraphs = 240;
constexpr int kPoints = 500000;

// The benchmark functions take only their State, so they reach the data through these pointers.
// They point to objects owned by main, which sets them before the first call.
Control* g_grid = nullptr;
std::vector<std::vector<float>>* g_arrays = nullptr;
std::vector<std::vector<float>>* g_copies = nullptr;
std::vector<QString>* g_names = nullptr;

// Sends the arrays one by one, each under its own name. Every round uses the same names, so later
// rounds bring new data for the same graphs.
void arrive() {
    for (int k = 0; k < kGraphs; ++k) {
        Variant r;
        const std::vector<float>& a = (*g_arrays)[std::size_t(k)];
        callMethod(g_grid, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), (*g_names)[std::size_t(k)],
                   Address(a.data()), std::int32_t(a.size()), std::int32_t(ARRAY_FLOAT));
    }
}

// Calls the grid's dispatch method 4 without arguments; arrive must have run before, so that there
// are graphs to hand over.
void update() {
    Variant r;
    callMethod(g_grid, 4, &r);
}

tracefield::TracefieldCtrl* g_chart = nullptr;

// The chart's face with every graph drawn, at 800 x 400.
void paint() {
    // The image is rendered off screen, and its bits are passed to DoNotOptimize so that the work
    // counts as used.
    const QImage face = g_chart->render(800, 400);
    benchmark::DoNotOptimize(face.constBits());
}

void copyAll() {
    for (int k = 0; k < kGraphs; ++k)
        std::memcpy((*g_copies)[std::size_t(k)].data(), (*g_arrays)[std::size_t(k)].data(), sizeof(float) * kPoints);
}

// The median keeps a single slow round from shifting the figure: of 7 sorted times it takes index
// 3, of 3 index 1. At least one round is needed.
template <class F>
double medianMs(F f, int rounds) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        benchmark::ClobberMemory();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copyAll();
        benchmark::ClobberMemory();
    }
}

void BM_Arrival(benchmark::State& state) {
    for (auto _ : state) arrive();
}

void BM_Update(benchmark::State& state) {
    for (auto _ : state) update();
}

void BM_Paint(benchmark::State& state) {
    for (auto _ : state) paint();
}

// The iteration counts are fixed, because the library would otherwise choose them itself and one
// round already moves 480 MB.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Arrival)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvChartGrid"))) return 1;
    tracefield::registerTracefieldControl();
    setSteppedSteadyTime(true);   // no redraw on arrival: the clock stands still
    Window owner;
    owner.create(0, QRect(0, 0, 800, 400), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.ChartGrid.1"), owner.hwnd())) return 1;
    g_grid = host.blocks.front().get();
    SendMessage(g_grid->hwnd(), WM_KUV_RUN_MODE, 1, 1);

    std::vector<std::vector<float>> arrays(kGraphs), copies(kGraphs);
    std::vector<QString> names;
    for (int k = 0; k < kGraphs; ++k) {
        arrays[std::size_t(k)].resize(kPoints);
        // A sawtooth from 0 to 9.99 that gets steeper with each graph: for k = 2 and i = 400, 1200
        // % 1000 = 200 gives 2.0. The largest product, 499999 * 240, still fits an int.
        for (int i = 0; i < kPoints; ++i) arrays[std::size_t(k)][std::size_t(i)] = float((i * (k + 1)) % 1000) * 0.01f;
        // Filling the targets touches their memory now, so the timed memcpy does not pay for first
        // access.
        copies[std::size_t(k)].assign(kPoints, 0.0f);
        names.push_back(QStringLiteral("graph %1").arg(k + 1));
    }
    g_arrays = &arrays;
    g_copies = &copies;
    g_names = &names;
    arrive();   // every buffer touched once
    update();
    // The chart is a child window of the grid, found by its control id; without it there is
    // nothing to paint.
    g_chart = tracefield::TracefieldCtrl::fromWindow(GetDlgItem(g_grid->hwnd(), 1001));
    if (!g_chart) {
        std::fprintf(stderr, "no chart control\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Timed again apart from the library's runs, because the ratios below need the values in hand.
    const double copy = medianMs(copyAll, 7);
    const double arrival = medianMs(arrive, 7);
    const double upd = medianMs(update, 7);
    const double drawn = medianMs(paint, 3);
    const double mb = double(kGraphs) * kPoints * sizeof(float) / 1e6;
    // Each ratio is the time divided by that of the memcpy: 90 ms against 60 ms prints 1.50x. A
    // copy time of 0 prints 0 instead of dividing.
    std::printf("memcpy of %d x %d floats (%.0f MB):   %8.1f ms\n"
                "arrival of the %d named arrays:          %8.1f ms  ratio %5.2fx\n"
                "one update (all graphs to the chart):     %8.1f ms  ratio %5.2fx\n"
                "one paint of the chart at 800 x 400:      %8.1f ms  ratio %5.2fx\n",
                kGraphs, kPoints, mb, copy, kGraphs, arrival, copy > 0 ? arrival / copy : 0.0, upd,
                copy > 0 ? upd / copy : 0.0, drawn, copy > 0 ? drawn / copy : 0.0);
    benchmark::Shutdown();
    DestroyWindow(g_grid->hwnd());
    // Puts the clock back to normal, as the stepped mode was switched on for the whole process.
    setSteppedSteadyTime(false);
    return 0;
}
