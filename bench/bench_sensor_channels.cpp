// The resistance thermometer's search for its value channel among 1000
// data-server channels through the CDFlux wrapper and the data-server control:
// ours keeps the channel found last and checks its identifier (and the count)
// each time; the plain one walks the list each time, as every pass of the
// thermometer did three times. The sought channel is the last of the list.
// Prints both, from the same run, and the ratio ours/plain.
#include "bench_timing.h"

#include <CDFlux.h>
#include <FluxCtrl.h>
#include <SensorNet.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace kuv;
using namespace kuv::flux;

namespace {

constexpr std::int32_t kChannels = 1000;

std::int32_t walk(CDFlux& flux, std::int32_t id) {
    const std::int32_t n = std::max(flux.GetChannelCount(), 0);
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t got = 0;
        flux.GetChannelId(k, &got);
        if (got == id) return k;
    }
    return -1;
}

std::int32_t cached(CDFlux& flux, std::int32_t id, std::int32_t& last) {
    if (last >= 0) {
        std::int32_t got = 0;
        flux.GetChannelId(last, &got);
        if (got == id && last < flux.GetChannelCount()) return last;
    }
    return last = walk(flux, id);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFluxControl();

    FluxConfig c;
    for (std::int32_t i = 0; i < kChannels; ++i) {
        FluxChannelConfig ch;
        ch.name = QStringLiteral("S15 %1").arg(i);
        ch.frequency = 10;
        ch.id = sensornet::sensorChannelId(0x0000000100000000ull + std::uint64_t(i), 4, 0);
        ch.sourceKind = 6;
        c.channels.push_back(ch);
    }
    FluxServer& server = FluxServer::instance();
    server.configure(c);
    server.setClock(FluxClock::Stepped);

    Window owner;
    owner.create(0, QRect(), 0, 0, QStringLiteral("bench"), true);
    CDFlux flux;
    if (!flux.Create(QString(), WS_CHILD, QRect(), owner.hwnd(), 1000)) {
        std::fprintf(stderr, "cannot create the data-server control: %s\n", qPrintable(flux.createError()));
        return 1;
    }
    const std::int32_t id = sensornet::sensorChannelId(0x0000000100000000ull + std::uint64_t(kChannels - 1), 4, 0);
    std::int32_t last = -1;
    std::int32_t found = 0;
    const double ours = bench::bestMicrosPerCall([&] { found += cached(flux, id, last); }, 5);
    const double plain = bench::bestMicrosPerCall([&] { found += walk(flux, id); }, 5);
    if (last != kChannels - 1) {
        std::fprintf(stderr, "the channel was not found\n");
        return 1;
    }
    std::printf("Value channel search over %d data-server channels (the last one sought)\n", kChannels);
    std::printf("  %-40s %10.3f us\n", "cached channel, identifier checked", ours);
    std::printf("  %-40s %10.3f us\n", "walk of the whole list", plain);
    std::printf("  %-40s %10.4f\n", "ratio ours/plain", ours / plain);
    benchmark::DoNotOptimize(found);
    return 0;
}
