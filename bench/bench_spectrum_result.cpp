// The narrow-band spectrum's result path: one result of 4 x 125,000 floats
// delivered by the host through MultiSpectrUzkData (the four arrays copied into
// the component's output buffers and sent to four linked probes, each of which
// copies what it gets, as partners keep copies), against a memcpy of the same
// 2,000,000 bytes. Prints ours, the memcpy's and the ratio.
#include "bench_host.h"
#include "bench_timing.h"

#include <UnitRecord.h>

#include <kuv/dispatch_table.h>
#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

using namespace kuv;

namespace {

constexpr std::int32_t kBins = 125000;
constexpr std::int32_t kCount = 4 * kBins;

// A partner that keeps a copy of every float array it receives.
class Probe : public Control {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t RefreshData2(std::int32_t, std::int32_t, const QString&, Address data, std::int32_t count,
                              std::int32_t) {
        if (data && count > 0) copy.assign(data.as<float>(), data.as<float>() + count);
        ++received;
        return 0;
    }
    std::vector<float> copy;
    long received = 0;
};

const DispatchTable& Probe::staticDispatchTable() {
    static const DispatchTable t(nullptr, QStringLiteral("_DProbe"), {
        method<&Probe::RefreshData2>(DISPID_KUV_REFRESHDATA2, "RefreshData2"),
    });
    return t;
}

Control* g_spectrum = nullptr;
std::vector<float>* g_values = nullptr;
std::vector<float>* g_target = nullptr;
unit::ArrayDescriptor g_descriptor;

void deliver() {
    Variant r;
    callMethod(g_spectrum, 15, &r, kCount, Address(&g_descriptor));
}
void copy() { std::memcpy(g_target->data(), g_values->data(), g_values->size() * sizeof(float)); }

void BM_Deliver(benchmark::State& state) {
    for (auto _ : state) deliver();
}
void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        copy();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Deliver);
BENCHMARK(BM_Memcpy);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvMultiUzSpectr"))) return 1;

    Window page;
    page.create(0, QRect(0, 0, 400, 400), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.SpectrMultiUz.1"), page.hwnd())) return 1;
    g_spectrum = host.blocks.back().get();
    std::vector<ComPtr<Probe>> probes;
    const std::int32_t outputs[4] = {4, 5, 6, 7};
    for (std::int32_t k = 0; k < 4; ++k) {
        ComPtr<Probe> p = makeObject<Probe>();
        if (!p->createControl(page.hwnd(), QRect(0, 0, 10, 10), WS_CHILD, 35000 + k)) return 1;
        host.blocks.push_back(ComPtr<Control>(p.get()));
        probes.push_back(p);
        Variant r;
        callMethod(g_spectrum, DISPID_KUV_CONNECTIONINFO, &r, std::int32_t(g_spectrum->hwnd()), outputs[k],
                   std::int32_t(p->hwnd()), std::int32_t(1));
    }
    SendMessage(g_spectrum->hwnd(), WM_KUV_RUN_MODE, 1, 1);

    std::vector<float> values(kCount), target(kCount);
    std::iota(values.begin(), values.end(), 0.0f);
    g_values = &values;
    g_target = &target;
    g_descriptor.word1 = kCount;
    g_descriptor.data = values.data();
    deliver();
    for (std::int32_t k = 0; k < 4; ++k) {
        // { Спектр } (4) gets the instant spectrum, { Ряд } (5) the frequency series, and so on.
        const std::int32_t first = (outputs[k] == 4 ? 1 : outputs[k] == 5 ? 0 : outputs[k] - 4) * kBins;
        if (probes[std::size_t(k)]->copy.size() != std::size_t(kBins) ||
            probes[std::size_t(k)]->copy.front() != float(first)) {
            std::fprintf(stderr, "probe %d did not get its array\n", int(k));
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = bench::bestMicrosPerCall(deliver, 5);
    const double base = bench::bestMicrosPerCall(copy, 5);
    std::printf("one result of 4 x %d floats to four linked probes: %9.2f us | memcpy of the %zu bytes %9.2f us, "
                "ratio %6.2fx\n",
                int(kBins), ours, values.size() * sizeof(float), base, base > 0 ? ours / base : 0.0);
    benchmark::Shutdown();
    SendMessage(g_spectrum->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    for (auto& b : host.blocks) DestroyWindow(b->hwnd());
    return 0;
}
