// One drawing pass of the multi-channel oscilloscope: 60 data-server channels
// of 100,000 points each read and handed to the chart control (which copies
// them), against a memcpy of the same bytes (60 x 400,000). Prints both and
// the ratio.
#include "bench_host.h"
#include "bench_timing.h"

#include <Flux.h>
#include <FluxCtrl.h>
#include <TracefieldCtrl.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv;
using namespace kuv::flux;

namespace {

// The setup in main feeds a stepped data server with sine channels, puts one oscilloscope block on
// a window and checks that a first pass really filled the chart. Only then do the benchmarks run,
// followed by a second timing of both functions that gives the printed ratio. The benchmark
// functions take no arguments of their own, so the block and the copy buffers reach them through
// global pointers, which main must set before the benchmarks start.
constexpr int kChannels = 60;
constexpr int kPoints = 100000;
constexpr double kRate = 100000;   // one second of interval gives kPoints

Control* g_scope = nullptr;
std::vector<std::vector<float>>* g_from = nullptr;
std::vector<std::vector<float>>* g_to = nullptr;

// Sends the block its timer message directly, so a pass happens exactly when asked and is timed in
// the caller.
void drawPass() { SendMessage(g_scope->hwnd(), WM_TIMER, 2, 0); }

// Moves 60 x 100,000 x 4 bytes, 24 MB in all, channel by channel between separate buffers.
void copyAll() {
    for (int k = 0; k < kChannels; ++k)
        std::memcpy((*g_to)[std::size_t(k)].data(), (*g_from)[std::size_t(k)].data(), sizeof(float) * kPoints);
}

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copyAll();
        // Makes the compiler treat the copied memory as read, so that it cannot drop the copies.
        benchmark::ClobberMemory();
    }
}

void BM_DrawingPass(benchmark::State& state) {
    for (auto _ : state) drawPass();
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrawingPass)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    registerFluxControl();
    tracefield::registerTracefieldControl();
    if (!bench::registerModule(QStringLiteral("KuvMultiOsc"))) return 1;
    setSteppedSteadyTime(true);   // the refresh timer never fires by itself

    FluxConfig cfg;
    cfg.bufferLength = 4 * kPoints;
    for (int k = 0; k < kChannels; ++k) {
        FluxChannelConfig c;
        c.name = QStringLiteral("ch%1").arg(k + 1);
        c.unit = QStringLiteral("g");
        c.frequency = kRate;
        c.source = makeSine(50.0 + k, 1.0);
        cfg.channels.push_back(c);
    }
    FluxServer& server = FluxServer::instance();
    server.setClock(FluxClock::Stepped);
    server.configure(cfg);
    server.restart(1.7e9);
    // Three seconds at kRate are 300,000 samples a channel: more than the 100,000 one pass shows,
    // and below the bufferLength of 400,000.
    server.advance(3.0);

    Window owner;
    owner.create(0, QRect(0, 0, 800, 400), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.MultiOsc.1"), owner.hwnd())) return 1;
    g_scope = host.blocks.front().get();
    Variant r;
    callMethod(g_scope, DISPID_KUV_REMOVEALLCHANNELS, &r);
    QString names;
    for (const FluxChannelConfig& c : cfg.channels) {
        callMethod(g_scope, DISPID_KUV_FILLCHANNELS, &r, std::int32_t(0), c.name, c.unit, float(c.frequency), 1.0f,
                   std::int32_t(0));
        // Builds one list with a separator after each name, the last included: "ch1;ch2;" and so
        // on up to "ch60;".
        names += c.name + u';';
    }
    callMethod(g_scope, DISPID_KUV_APPLYCHANNELS, &r);
    putProperty(g_scope, 4, 1.0f);    // Interval: 1 s
    putProperty(g_scope, 13, false);  // no autoscale
    SendMessage(g_scope->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    callMethod(g_scope, 1, &r, names);   // SetChannelList
    // This untimed pass gives the check below something to look at and keeps the work of a first
    // drawing out of the figures.
    drawPass();
    auto* chart = tracefield::TracefieldCtrl::fromWindow(GetDlgItem(g_scope->hwnd(), 1001));
    // Without this check a pass that drew nothing, or fewer points, would be timed as a very fast
    // one.
    if (!chart || chart->GetGraphs() != kChannels || chart->GetPoints() != kPoints) {
        std::fprintf(stderr, "the pass did not draw %d x %d points (%d x %d)\n", kChannels, kPoints,
                     chart ? chart->GetGraphs() : -1, chart ? chart->GetPoints() : -1);
        return 1;
    }

    // Both sets are filled here, so their memory is already written to before the first timed
    // copy.
    std::vector<std::vector<float>> from(kChannels, std::vector<float>(kPoints, 1.0f));
    std::vector<std::vector<float>> to(kChannels, std::vector<float>(kPoints, 0.0f));
    g_from = &from;
    g_to = &to;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The printed ratio rests on these nine runs of each, not on the five iterations of the
    // benchmarks above.
    const double copy = bench::bestMs(copyAll, 9);
    const double pass = bench::bestMs(drawPass, 9);
    std::printf("memcpy of %d x %d floats (%.0f MB):        %8.2f ms\n"
                "one drawing pass of %d channels x %d points: %8.2f ms  ratio %5.2fx\n",
                kChannels, kPoints, double(kChannels) * kPoints * sizeof(float) / 1e6, copy, kChannels, kPoints, pass,
                copy > 0 ? pass / copy : 0.0);
    benchmark::Shutdown();
    // Run mode ends and the block is destroyed while its owner window and the application still
    // exist; g_scope must not be used after that.
    SendMessage(g_scope->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    host.blocks.clear();
    server.setClock(FluxClock::RealTime);
    return 0;
}
