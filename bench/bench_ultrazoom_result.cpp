// One result of the ultra-zoom spectrum: a spectrum record of 4 x 125,000
// floats (125,000 spectrum values, 124,999 averaged values, 125,000 centre
// amplitudes and phase steps) read from the program, split over the four
// array outputs and delivered to four linked probes that copy what they get,
// against a memcpy of the same bytes. Prints both and the ratio.
#include "bench_host.h"
#include "bench_timing.h"

#include <ComponentModule.h>
#include <KuvLoggerClient.h>
#include <MeasurePrograms.h>
#include <UltraZoom.h>

#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

#include <kuv/module.h>

// The benchmark is a module of its own: it serves the probes.
KUV_MODULE_DEFINITION() {
    // A function-local static is built on the first call, so it does not depend on the order in
    // which other static objects are initialised.
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d;
        d.name = QStringLiteral("BenchUltraZoom");
        d.libid = kuv::Guid::parse(QStringLiteral("{74098DC2-469A-4BA2-AA8E-BF9749FFB78E}"));
        return d;
    }();
    return def;
}

using namespace kuv;

namespace {

constexpr std::uint32_t kNs = 124999, kNc = 125000;
// The four arrays together: 125,000 + 124,999 + 125,000 + 125,000 = 499,999 floats.
constexpr std::size_t kFloats = 2 * (kNs + kNc) + 1;

// A partner that copies every array it receives, as a sink of the values would.
class Sink : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Приёмник")) == -1) return -1;
        AddContact(1, QStringLiteral("Массив"), QString(), 0.0f, 0.5f, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, false,
                   false, false);
        // Allocated once here, so that a delivery costs a copy and no allocation. The size must
        // stay equal to the upper limit in RefreshData2.
        copy.resize(500000);
        return 0;
    }
    std::int32_t RefreshData2(std::int32_t, std::int32_t, const QString&, Address data, std::int32_t count,
                              std::int32_t) override {
        // A negative count becomes 0 and a larger one is cut to 500,000, the size of copy, so the
        // memcpy stays inside the buffer.
        const auto n = std::size_t(std::clamp(count, 0, 500000));
        if (data && n) std::memcpy(copy.data(), data.as<float>(), n * sizeof(float));
        // A running total over all deliveries; main compares the sum over the four probes with
        // kFloats after the first one.
        received += n;
        return 0;
    }
    std::vector<float> copy;
    std::size_t received = 0;
};

// Chains to the base class's table and adds no entries of its own.
const DispatchTable& Sink::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DSink"), {});
    return t;
}

std::shared_ptr<unit::UltraZoomProgram> g_program;
unit::Result g_spectrum;
// Plain pointers: host.blocks holds the references that keep the probes alive.
std::vector<Sink*> g_sinks;
// Filling both vectors touches their memory before timing, so the memcpy figure does not include
// first-use page faults.
std::vector<float> g_from(kFloats, 0.25f), g_to(kFloats, 0.0f);

// One timed unit. Clearing the journal keeps entries from piling up over the repeated calls, and
// its cost counts towards the result.
void deliver() {
    g_program->pushResult(g_spectrum);
    logger::clearJournal();
}

void copyAll() { std::memcpy(g_to.data(), g_from.data(), kFloats * sizeof(float)); }

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copyAll();
        // Makes the compiler treat the copied bytes as used, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}

void BM_UltraZoomResult(benchmark::State& state) {
    for (auto _ : state) deliver();
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UltraZoomResult)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last: the directory is removed only after the
    // application and the blocks are gone.
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    unit::registerClasses();
    unit::registerMeasurePrograms(unit::UnitService::instance());
    if (!bench::registerModule(QStringLiteral("KuvUltraZoom"))) return 1;

    Window owner;
    owner.create(0, QRect(0, 0, 800, 400), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.UltraZoom.1"), owner.hwnd())) return 1;
    Control* zoom = host.blocks.front().get();
    // Output contacts 3 to 6 of the zoom block each go to contact 1 of their own probe, with
    // control ids 35000 to 35003.
    for (int i = 0; i < 4; ++i) {
        ComPtr<Sink> s = makeObject<Sink>();
        s->OnResetState();
        s->Advise(&host, 35000 + i);
        if (!s->createControl(owner.hwnd(), QRect(0, 0, 40, 40), WS_CHILD, 35000 + i)) return 1;
        g_sinks.push_back(s.get());
        // This reference outlives s, which ends with the loop pass, and keeps the pointer in
        // g_sinks valid.
        host.blocks.push_back(ComPtr<Control>(s));
        bench::link(zoom, 3 + i, s.get(), 1);
    }
    // Comes before the program is looked up: a null program afterwards is reported as not started.
    SendMessage(zoom->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    g_program = unit::UnitService::instance().program<unit::UltraZoomProgram>(QLatin1String(unit::kUltraZoomProgram));
    if (!g_program) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    // A 72-byte record, zero where nothing is written. The five words fill bytes 0 to 19, then the
    // two floats replace the zero words at bytes 12 and 16, so the floats must be copied second.
    QByteArray info(72, '\0');
    const std::uint32_t words[5] = {72, kNs, kNc, 0, 0};
    std::memcpy(info.data(), words, sizeof words);
    const float f[2] = {50.0f, 0.001f};
    std::memcpy(info.data() + 12, f, sizeof f);
    // Carries the counts kNs and kNc and goes in ahead of the first spectrum, whose length follows
    // from them.
    g_program->pushResult(unit::Result::binary(0, info));
    // Built once and pushed again by each deliver(), so making the 499,999 values is not part of
    // the time.
    g_spectrum = unit::Result::headerArray(13, 2, 0, 0x40E6F800, std::vector<float>(kFloats, 0.5f));
    deliver();
    std::size_t got = 0;
    for (Sink* s : g_sinks) got += s->received;
    // Checked after exactly one delivery, because received keeps growing. A missing link or a
    // shortened array stops the run here instead of giving a time that looks too good.
    if (got != kFloats) {
        std::fprintf(stderr, "the probes received %zu floats, not %zu\n", got, kFloats);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The printed ratio uses the fastest of 15 runs on each side, apart from the figures the
    // benchmark library reports.
    const double copy = bench::bestMs(copyAll, 15);
    const double result = bench::bestMs(deliver, 15);
    std::printf("memcpy of %zu floats (%.1f MB):                 %8.3f ms\n"
                "one ultra-zoom result to four probes (%zu floats): %8.3f ms  ratio %5.2fx\n",
                kFloats, double(kFloats) * sizeof(float) / 1e6, copy, kFloats, result, copy > 0 ? result / copy : 0.0);
    benchmark::Shutdown();
    // Run mode ends while the window and the probes still exist. The plain pointers are dropped
    // before host.blocks releases the objects behind them, and all of this happens while the
    // application is alive.
    SendMessage(zoom->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    g_program.reset();
    g_sinks.clear();
    host.blocks.clear();
    return 0;
}
