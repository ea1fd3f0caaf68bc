// The virtual channel's block write: one tick of its block timer writes a block
// of its output channel through its own data-server control (the clock read,
// the block, PutChannelData into the server's ring and decades), against a
// memcpy of the same bytes, and against the data server's own write of the
// same block (its ring and decades, no control, no component), which shows what
// the component adds. Blocks of 100,000 samples (1 MHz) and of 1,000 (10 kHz).
// Prints ours, the baselines' and the ratios.
#include "bench_host.h"
#include "bench_timing.h"

#include <Flux.h>
#include <FluxCtrl.h>

#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kuv;
using namespace kuv::flux;

namespace {

struct Channel {
    Control* control = nullptr;
    float frequency = 0;
    std::int32_t block = 0;        // samples per block
    double duration = 0.1;         // s per block
    std::vector<float> source, target;
    std::shared_ptr<FluxServer::Client> direct;   // a client of the server writing the same blocks itself
    double directTime = 10.0;
};
Channel g_channels[2];

void sendWord(Control* c, std::int32_t pin, std::int32_t word, std::int32_t type, const QString& text = {}) {
    Variant r;
    callMethod(c, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), pin, text, word, type);
}

// One block: the server's clock moves on by a block, the block timer ticks.
void tick(Channel& ch) {
    FluxServer::instance().advance(ch.duration);
    SendMessage(ch.control->hwnd(), WM_TIMER, 2, 0);
}
void write(Channel& ch) {
    ch.directTime += ch.duration;
    FluxServer::instance().putData(*ch.direct, 0, ch.directTime, ch.block, ch.source.data());
}
void copy(Channel& ch) { std::memcpy(ch.target.data(), ch.source.data(), ch.source.size() * sizeof(float)); }

void BM_Tick(benchmark::State& state) {
    Channel& ch = g_channels[state.range(0)];
    for (auto _ : state) tick(ch);
}
void BM_Memcpy(benchmark::State& state) {
    Channel& ch = g_channels[state.range(0)];
    for (auto _ : state) {
        copy(ch);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    registerFluxControl();
    if (!bench::registerModule(QStringLiteral("KuvVirtualChannel"))) return 1;

    FluxConfig cfg;
    FluxChannelConfig master;
    master.name = QStringLiteral("Мастер");
    master.frequency = 1000;
    master.source = makeConstant(0);
    cfg.channels = {master};
    FluxServer& server = FluxServer::instance();
    server.configure(cfg);
    server.setClock(FluxClock::Stepped);
    server.setServerTime(0.5);

    Window page;
    page.create(0, QRect(0, 0, 400, 400), 0);
    bench::Host host;
    const float rates[2] = {1e6f, 1e4f};
    for (int i = 0; i < 2; ++i) {
        if (!host.add(QStringLiteral("Kuv.VirtualChannel.1"), page.hwnd())) return 1;
        Channel& ch = g_channels[i];
        ch.control = host.blocks.back().get();
        ch.frequency = rates[i];
        ch.block = std::int32_t(rates[i] * 0.1f);
        ch.source.assign(std::size_t(ch.block), 1.5f);
        ch.target.resize(std::size_t(ch.block));
        ch.direct = server.attach(nullptr);
        server.reserveOutputs(*ch.direct, 1);
        server.createOutput(*ch.direct, 0, QStringLiteral("Прямой %1").arg(i + 1), QString(), ch.frequency, 1, -1, 1);
        putProperty(ch.control, 1, QStringLiteral("Виртуальный %1").arg(i + 1));
        putProperty(ch.control, 7, std::int32_t(-1));    // the server's clock
        putProperty(ch.control, 3, ch.frequency);
    }
    processPending();
    // A block's worth of values, then the first block on the next whole second.
    for (Channel& ch : g_channels) {
        std::vector<float> values(std::size_t(ch.block));
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = float(k);
        for (float v : values) sendWord(ch.control, 1, floatBits(v), VT_KUV_FLOAT);
    }
    server.setServerTime(1.0);
    server.advance(0.0);
    for (Channel& ch : g_channels) SendMessage(ch.control->hwnd(), WM_TIMER, 2, 0);
    // Each tick writes its block: the channel's time moves one block on.
    for (int i = 0; i < 2; ++i) {
        Channel& ch = g_channels[i];
        const std::int32_t index = server.indexOf(QStringLiteral("Виртуальный %1").arg(i + 1));
        const double before = server.channelTime(index);
        for (int k = 0; k < 3; ++k) tick(ch);
        const double after = server.channelTime(index);
        std::vector<float> back(std::size_t(ch.block));
        server.readData(index, 0, after, ch.block, back.data());
        if (!(std::fabs(after - before - 3 * ch.duration) < 1e-6) || back.back() != float(ch.block - 1)) {
            std::fprintf(stderr, "the virtual channel at %g Hz did not write its blocks (%g -> %g)\n",
                         double(ch.frequency), before, after);
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    for (Channel& ch : g_channels) {
        const double ours = bench::bestMicrosPerCall([&] { tick(ch); }, 5);
        const double base = bench::bestMicrosPerCall([&] { copy(ch); }, 5);
        const double direct = bench::bestMicrosPerCall([&] { write(ch); }, 5);
        std::printf("block of %7d samples: virtual channel tick %9.2f us | memcpy %9.2f us, ratio %6.2fx | "
                    "server's own write %9.2f us, ratio %5.2fx\n",
                    ch.block, ours, base, base > 0 ? ours / base : 0.0, direct, direct > 0 ? ours / direct : 0.0);
    }
    benchmark::Shutdown();
    for (Channel& ch : g_channels) server.detach(ch.direct);
    for (auto& b : host.blocks) DestroyWindow(b->hwnd());
    server.setClock(FluxClock::RealTime);
    return 0;
}
