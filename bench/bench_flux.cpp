// GetChannelData of 500,000 samples through the CDFlux wrapper and the
// data-server control, against a memcpy of the same 2,000,000 bytes. Prints
// both and their ratio (aim: the read within 2x of the copy).
#include <CDFlux.h>
#include <FluxCtrl.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv;
using namespace kuv::flux;

namespace {

constexpr std::int32_t kSamples = 500'000;
// Points to a local of main and is set once the control exists; the benchmark functions use it
// without a check.
CDFlux* g_flux = nullptr;
double g_end = 0;
// Both vectors are written when constructed, so their memory is already in place before the first
// timed copy.
std::vector<float> g_source(kSamples, 1.0f), g_target(kSamples);

// Each call asks for the same samples at the same time g_end, so the work doesn't vary between
// calls. The result is a status, compared with FLUX_OK in main.
std::int32_t readBlock() { return g_flux->GetChannelData(0, 0, g_end, kSamples, g_target.data()); }
void copyBlock() { std::memcpy(g_target.data(), g_source.data(), kSamples * sizeof(float)); }

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copyBlock();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSamples * std::int64_t(sizeof(float)));
}

void BM_GetChannelData(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(readBlock());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSamples * std::int64_t(sizeof(float)));
}

// These lines only register the functions; they run from RunSpecifiedBenchmarks, after main has
// set g_flux and g_end.
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_GetChannelData);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Qt picks its platform when the application object is made, so this has to come before it. A
    // value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFluxControl();

    // One 100 kHz sine; the stepped clock stands still, so every read is a copy
    // out of the ring buffer (wrapped, as in a long run).
    FluxConfig c;
    // Must hold at least the kSamples of one read; 524,288 leaves 24,288 to spare.
    c.bufferLength = 524288;
    FluxChannelConfig ch;
    ch.name = QStringLiteral("sine");
    ch.frequency = 100000;
    ch.source = makeSine(1000, 1);
    c.channels = {ch};
    FluxServer& server = FluxServer::instance();
    server.configure(c);
    server.setClock(FluxClock::Stepped);
    // At 100 kHz, 12.345 s make 1,234,500 samples: two buffer lengths plus 185,924. The latest
    // 500,000 therefore run across the end of the ring.
    server.setServerTime(12.345);

    Window owner;
    owner.create(0, QRect(), 0, 0, QStringLiteral("bench"), true);
    CDFlux flux;
    if (!flux.Create(QString(), WS_CHILD, QRect(), owner.hwnd(), 1000)) {
        std::fprintf(stderr, "cannot create the data-server control: %s\n", qPrintable(flux.createError()));
        return 1;
    }
    g_flux = &flux;
    g_end = flux.GetChannelTime(0);
    // One untimed read checks the status here, because the timed loops don't look at it.
    if (readBlock() != FLUX_OK) {
        std::fprintf(stderr, "GetChannelData failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    using clock = std::chrono::steady_clock;
    // 400 rounds move 800 MB on each path, and the loops are alike except for the call measured,
    // so their averages can be divided.
    constexpr int n = 400;
    auto t0 = clock::now();
    for (int i = 0; i < n; ++i) {
        copyBlock();
        benchmark::ClobberMemory();
    }
    auto t1 = clock::now();
    for (int i = 0; i < n; ++i) {
        benchmark::DoNotOptimize(readBlock());
        benchmark::ClobberMemory();
    }
    auto t2 = clock::now();
    const double copy = std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
    const double read = std::chrono::duration<double, std::micro>(t2 - t1).count() / n;
    std::printf("memcpy of %d floats:         %.1f us\nGetChannelData of %d floats: %.1f us\nratio:                        %.2fx (aim: within 2x)\n",
                kSamples, copy, kSamples, read, read / copy);
    benchmark::Shutdown();
    return 0;
}
