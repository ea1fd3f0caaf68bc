// The channel interval reader: one time value on its contact 2 reads 500,000
// samples of a channel through its own data-server control and sends them (Y
// alone, then Y with their times X), against a memcpy of the same 2,000,000
// bytes (and of twice that with X). And the number array maker's cost per value
// with a sliding window of 500,000 elements (one block move of the window)
// against a ring buffer plus the memcpy that hands the window out in order.
// Prints ours, the baseline's and the ratio.
#include "bench_host.h"

#include <CDFlux.h>
#include <ChannelPush.h>
#include <Flux.h>
#include <FluxCtrl.h>

#include <kuv/window.h>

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
constexpr double kRate = 25'000;
Control* g_reader = nullptr;          // Y linked
Control* g_readerXY = nullptr;        // Y and X linked
Control* g_maker = nullptr;
std::vector<float> g_source(kSamples, 1.0f), g_target(kSamples), g_target2(kSamples);
std::vector<float> g_ring(kSamples);
std::size_t g_ringPos = 0;
float g_value = 0;

void sendWord(Control* c, std::int32_t pin, std::int32_t word, std::int32_t type, const QString& text = {}) {
    Variant r;
    callMethod(c, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), pin, text, word, type);
}

void readBlock(Control* c) { sendWord(c, 2, floatBits(30.0f), VT_KUV_FLOAT); }
void copyBlock() { std::memcpy(g_target.data(), g_source.data(), kSamples * sizeof(float)); }
void copyBlocks() {
    copyBlock();
    std::memcpy(g_target2.data(), g_source.data(), kSamples * sizeof(float));
}

void makerValue() {
    g_value += 1.0f;
    sendWord(g_maker, 1, floatBits(g_value), VT_KUV_FLOAT);
}
// The baseline window: the value into a ring, then the ring in order into a linear array.
void ringValue() {
    g_value += 1.0f;
    g_ring[g_ringPos] = g_value;
    g_ringPos = (g_ringPos + 1) % g_ring.size();
    const std::size_t tail = g_ring.size() - g_ringPos;
    std::memcpy(g_target.data(), g_ring.data() + g_ringPos, tail * sizeof(float));
    std::memcpy(g_target.data() + tail, g_ring.data(), g_ringPos * sizeof(float));
}

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copyBlock();
        benchmark::ClobberMemory();
    }
}
void BM_ReaderY(benchmark::State& state) {
    for (auto _ : state) readBlock(g_reader);
}
void BM_ReaderYX(benchmark::State& state) {
    for (auto _ : state) readBlock(g_readerXY);
}
void BM_RingAndMemcpy(benchmark::State& state) {
    for (auto _ : state) {
        ringValue();
        benchmark::ClobberMemory();
    }
}
void BM_MakerValue(benchmark::State& state) {
    for (auto _ : state) makerValue();
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ReaderY);
BENCHMARK(BM_ReaderYX);
BENCHMARK(BM_RingAndMemcpy);
BENCHMARK(BM_MakerValue);

template <class F>
double microsPer(int n, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        f();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    registerFluxControl();
    if (!bench::registerModule(QStringLiteral("KuvTimeArray")) || !bench::registerModule(QStringLiteral("KuvArrayMaker")))
        return 1;

    // One 25 kHz sine on the stepped clock standing at 30 s: every read of the 20 s
    // ending then is a copy out of the server's ring buffer.
    FluxConfig cfg;
    FluxChannelConfig ch;
    ch.name = QStringLiteral("Сигнал");
    ch.frequency = kRate;
    ch.source = makeSine(50, 1);
    cfg.channels = {ch};
    FluxServer& server = FluxServer::instance();
    server.configure(cfg);
    server.setClock(FluxClock::Stepped);
    server.advance(30.0);

    Window page;
    page.create(0, QRect(0, 0, 400, 400), 0);
    bench::Host host;
    for (int i = 0; i < 3; ++i)
        if (!host.add(QStringLiteral("Kuv.TimeArray.1"), page.hwnd())) return 1;
    if (!host.add(QStringLiteral("Kuv.ArrayMaker.1"), page.hwnd())) return 1;
    g_reader = host.blocks[0].get();
    g_readerXY = host.blocks[1].get();
    Control* sink = host.blocks[2].get();   // its contact 3 takes the arrays and keeps nothing
    g_maker = host.blocks[3].get();
    bench::link(g_reader, 4, sink, 3);
    bench::link(g_readerXY, 4, sink, 3);
    bench::link(g_readerXY, 5, sink, 3);

    CDFlux flux;
    flux.Create(QString(), WS_CHILD, QRect(), page.hwnd(), 1);
    for (Control* r : {g_reader, g_readerXY}) {
        PushChannelList(r, flux);
        sendWord(r, 1, 0, VT_KUV_TEXT2, QStringLiteral("Сигнал;"));
        putProperty(r, 1, 20.0f);   // 20 s at 25 kHz: 500,000 samples
        SendMessage(r->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    }
    putProperty(g_maker, 2, false);
    putProperty(g_maker, 3, kSamples);
    for (int i = 0; i < 3; ++i) {
        readBlock(g_reader);
        readBlock(g_readerXY);
    }
    // The blocks read are whole: the array notices report their counts.
    struct Notices : IEventSink {
        bench::Host* host = nullptr;
        std::vector<std::int32_t> counts;
        void OnEvent(std::int32_t id, DISPID event, DispParams& p) override {
            if (event == EVENT_KUV_CONTACT_VALUE_ARRAY) counts.push_back(p[2].toInt());
            host->OnEvent(id, event, p);
        }
    } notices;
    notices.host = &host;
    const std::int32_t sourceId = g_readerXY->eventSourceId();
    g_readerXY->Advise(&notices, sourceId);
    SendMessage(g_readerXY->hwnd(), WM_KUV_VALUE_EVENTS, 0, 1);
    readBlock(g_readerXY);
    SendMessage(g_readerXY->hwnd(), WM_KUV_VALUE_EVENTS, 0, 0);
    g_readerXY->Advise(&host, sourceId);
    if (notices.counts != std::vector<std::int32_t>{kSamples, kSamples}) {
        std::fprintf(stderr, "the reader did not send two blocks of %d samples\n", kSamples);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    constexpr int n = 200;
    const double copy = microsPer(n, copyBlock);
    const double copy2 = microsPer(n, copyBlocks);
    const double readY = microsPer(n, [] { readBlock(g_reader); });
    const double readYX = microsPer(n, [] { readBlock(g_readerXY); });
    const double ring = microsPer(n, ringValue);
    const double maker = microsPer(n, makerValue);
    std::printf("memcpy of 500,000 floats:                    %9.1f us\n"
                "interval reader, 500,000 samples (Y):        %9.1f us   ratio %5.2fx\n"
                "memcpy of 2 x 500,000 floats:                %9.1f us\n"
                "interval reader, 500,000 samples (Y and X):  %9.1f us   ratio %5.2fx\n"
                "ring buffer + memcpy, per value (500,000):   %9.1f us\n"
                "number array maker, per value (500,000):     %9.1f us   ratio %5.2fx\n",
                copy, readY, copy > 0 ? readY / copy : 0.0, copy2, readYX, copy2 > 0 ? readYX / copy2 : 0.0, ring,
                maker, ring > 0 ? maker / ring : 0.0);
    benchmark::Shutdown();
    flux.DestroyControl();
    for (auto& b : host.blocks) DestroyWindow(b->hwnd());
    server.setClock(FluxClock::RealTime);
    return 0;
}
