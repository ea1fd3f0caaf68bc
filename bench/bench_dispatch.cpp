// A five-argument method call through Invoke against the same call as a direct
// virtual call. Prints both and their ratio; the aim is dispatch within 8x.
#include <kuv/dispatch_table.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

class Receiver : public kuv::Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    // The shape of RefreshData: source, contact, text, value, type.
    // Not inlined, so that the direct path is a real virtual call as between modules.
    __attribute__((noinline)) virtual std::int32_t RefreshData(std::int32_t source, std::int32_t pin, const QString& help,
                                     std::int32_t value, std::int32_t type) {
        m_last = source + pin + value + type + std::int32_t(help.size());
        return m_last;
    }
    std::int32_t m_last = 0;
};

const kuv::DispatchTable& Receiver::staticDispatchTable() {
    static const kuv::DispatchTable t(nullptr, QStringLiteral("_DReceiver"), {
        kuv::method<&Receiver::RefreshData>(227, "RefreshData"),
    });
    return t;
}

Receiver* g_receiver = nullptr;
const QString g_text = QStringLiteral("значение");

void BM_DirectVirtual(benchmark::State& state) {
    Receiver* r = g_receiver;
    std::int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->RefreshData(1001, 2, g_text, i++, 1));
        benchmark::ClobberMemory();
    }
}

void BM_Invoke(benchmark::State& state) {
    kuv::IDispatch* d = g_receiver;
    std::int32_t i = 0;
    kuv::Variant result;
    for (auto _ : state) {
        kuv::Variant args[] = {kuv::Variant(std::int32_t(1001)), kuv::Variant(std::int32_t(2)), kuv::Variant(g_text),
                               kuv::Variant(i++), kuv::Variant(std::int32_t(1))};
        kuv::DispParams p{args, 5};
        d->Invoke(227, kuv::DISPATCH_METHOD, p, &result);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DirectVirtual);
BENCHMARK(BM_Invoke);


} // namespace

int main(int argc, char** argv) {
    kuv::ComPtr<Receiver> receiver = kuv::makeObject<Receiver>();
    g_receiver = receiver.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio, measured the same way for both paths.
    using clock = std::chrono::steady_clock;
    constexpr int n = 5'000'000;
    auto t0 = clock::now();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(g_receiver->RefreshData(1001, 2, g_text, i, 1));
    auto t1 = clock::now();
    kuv::Variant result;
    for (int i = 0; i < n; ++i) {
        kuv::Variant args[] = {kuv::Variant(std::int32_t(1001)), kuv::Variant(std::int32_t(2)), kuv::Variant(g_text),
                               kuv::Variant(std::int32_t(i)), kuv::Variant(std::int32_t(1))};
        kuv::DispParams p{args, 5};
        g_receiver->Invoke(227, kuv::DISPATCH_METHOD, p, &result);
        benchmark::DoNotOptimize(result);
    }
    auto t2 = clock::now();
    double direct = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    double invoke = std::chrono::duration<double, std::nano>(t2 - t1).count() / n;
    std::printf("direct virtual call: %.2f ns\nInvoke:              %.2f ns\nratio:               %.1fx (aim: within 8x)\n",
                direct, invoke, invoke / direct);
    benchmark::Shutdown();
    return 0;
}
