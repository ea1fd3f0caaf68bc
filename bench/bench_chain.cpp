// A chain of 1,000 sum blocks, output linked to input, against a plain C++ loop
// doing the same additions. Prints link hops per second for both and the ratio
// (aim: the chain within 20x of the plain loop).
#include "bench_host.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace kuv;

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
    constexpr int kBlocks = 1000;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    for (int i = 0; i < kBlocks; ++i)
        if (!host.add(QStringLiteral("Kuv.Sum.1"), page.hwnd())) return 1;
    // Each block's output learns the next block's input.
    for (int i = 0; i + 1 < kBlocks; ++i) bench::connect(host.blocks[i].get(), 3, host.blocks[i + 1].get(), 1);
    using clock = std::chrono::steady_clock;
    constexpr int kPushes = 2000;
    auto t0 = clock::now();
    for (int n = 0; n < kPushes; ++n) {
        Variant r;
        callMethod(host.blocks[0].get(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(1), std::int32_t(1), QString(),
                   floatBits(float(n)), std::int32_t(VT_KUV_FLOAT));
    }
    auto t1 = clock::now();
    // The same additions in a plain loop: each block adds its second operand (1.0).
    volatile float sink = 0;
    std::vector<float> second(kBlocks, 1.0f);
    auto t2 = clock::now();
    for (int n = 0; n < kPushes * 50; ++n) {
        float v = float(n);
        for (int i = 0; i < kBlocks; ++i) v += second[std::size_t(i)];
        sink = v;
    }
    auto t3 = clock::now();
    (void)sink;
    const double hops = double(kPushes) * kBlocks;
    const double chainRate = hops / std::chrono::duration<double>(t1 - t0).count();
    const double loopRate = hops * 50 / std::chrono::duration<double>(t3 - t2).count();
    std::printf("chain of %d KuvSum blocks: %.3g link hops/s\nplain C++ loop:             %.3g additions/s\n"
                "ratio:                      %.0fx (aim: within 20x)\n",
                kBlocks, chainRate, loopRate, loopRate / chainRate);
    host.blocks.clear();
    return 0;
}
