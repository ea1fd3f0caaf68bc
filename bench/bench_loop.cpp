// A FOR loop block driving 1,000,000 passes through a sum block (its output
// reports each pass back to the loop), against a plain C++ loop doing the same
// work. Prints passes per second for both and the ratio.
#include "bench_host.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace kuv;
using bench::link;

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvSum")) || !bench::registerModule(QStringLiteral("KuvCycleFor")))
        return 1;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    for (const char* progId : {"Kuv.CycleFor.1", "Kuv.Sum.1"})
        if (!host.add(QString::fromLatin1(progId), page.hwnd())) return 1;
    Control* loop = host.blocks[0].get();
    Control* sum = host.blocks[1].get();
    constexpr std::int32_t kPasses = 1000000;
    putProperty(loop, 1, kPasses);          // Quantity
    putProperty(loop, 2, 1.0f);             // Increment
    link(loop, 4, sum, 1);                  // the loop variable into the sum
    link(sum, 3, loop, 2);                  // the sum reports the pass back
    SendMessage(loop->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    SendMessage(sum->hwnd(), WM_KUV_RUN_MODE, 1, 1);

    using clock = std::chrono::steady_clock;
    constexpr int kRuns = 3;
    auto t0 = clock::now();
    for (int run = 0; run < kRuns; ++run) {
        Variant r;
        callMethod(loop, DISPID_KUV_REFRESHDATA, &r, std::int32_t(1), std::int32_t(1), QString(), floatBits(0.0f),
                   std::int32_t(VT_KUV_FLOAT));
    }
    auto t1 = clock::now();

    // The same work in a plain loop: step the variable, add the second operand, count the report.
    volatile float sink = 0;
    volatile std::int32_t reports = 0;
    auto t2 = clock::now();
    for (int run = 0; run < kRuns * 20; ++run) {
        float v = 0.0f, second = 1.0f;
        for (std::int32_t i = 0; i < kPasses; ++i) {
            sink = v + second;
            reports = reports + 1;
            v += 1.0f;
        }
    }
    auto t3 = clock::now();
    const double passes = double(kPasses) * kRuns;
    const double blockRate = passes / std::chrono::duration<double>(t1 - t0).count();
    const double plainRate = passes * 20 / std::chrono::duration<double>(t3 - t2).count();
    std::printf("FOR loop block into a KuvSum block: %.3g passes/s (%d x %d passes)\n"
                "plain C++ loop of the same work:    %.3g passes/s\n"
                "ratio:                              %.0fx\n",
                blockRate, kRuns, kPasses, plainRate, plainRate / blockRate);
    SendMessage(loop->hwnd(), WM_KUV_RUN_MODE, 0, 0);
    SendMessage(sum->hwnd(), WM_KUV_RUN_MODE, 0, 0);
    host.blocks.clear();
    return 0;
}
