// A chain of 1,000 sum blocks, output linked to input, against a plain C++ loop
// doing the same additions, and against the same chain as a Node-RED 4 flow of
// function nodes when that peer is installed (bench/peers/nodered/install).
// Prints link hops per second for each and the ratios (aims: the chain within 25x
// of the plain loop, 1000x faster than the Node-RED flow).
#include "bench_host.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace kuv;

namespace {

// The Node-RED flow's hops per second, or 0 (with the reason printed) when the peer cannot run.
double nodeRedHops(int blocks) {
    const QString cache = qEnvironmentVariableIsSet("KUV_PEER_CACHE")
                              ? qEnvironmentVariable("KUV_PEER_CACHE")
                              : QDir::homePath() + QStringLiteral("/.cache/kuvview-peers");
    const QString modules = cache + QStringLiteral("/nodered/node_modules");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(modules + QStringLiteral("/node-red"))) {
        std::printf("Node-RED peer:              not installed (bench/peers/nodered/install puts it in %s)\n",
                    qPrintable(cache));
        return 0;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), modules);
    p.setProcessEnvironment(env);
    p.start(node, {QStringLiteral(KUV_SOURCE_DIR "/bench/peers/nodered/chain.js"), QString::number(blocks),
                   QStringLiteral("200")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("Node-RED peer:              failed: %s\n", p.readAll().constData());
        return 0;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("hops/s: ([0-9.e+]+)")).match(out);
    std::printf("%s", qPrintable(out.section(u'\n', 0, 0) + u'\n'));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
    constexpr int kBlocks = 1000;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    using clock = std::chrono::steady_clock;
    // Link hops per second through a chain of `blocks` blocks, pushed `pushes` times.
    auto chainHops = [&](int blocks, int pushes) -> double {
        bench::Host host;
        for (int i = 0; i < blocks; ++i)
            if (!host.add(QStringLiteral("Kuv.Sum.1"), page.hwnd())) return 0;
        // Each block's output learns the next block's input.
        for (int i = 0; i + 1 < blocks; ++i) bench::connect(host.blocks[i].get(), 3, host.blocks[i + 1].get(), 1);
        auto t0 = clock::now();
        for (int n = 0; n < pushes; ++n) {
            Variant r;
            callMethod(host.blocks[0].get(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(1), std::int32_t(1), QString(),
                       floatBits(float(n)), std::int32_t(VT_KUV_FLOAT));
        }
        auto t1 = clock::now();
        const double rate = double(pushes) * blocks / std::chrono::duration<double>(t1 - t0).count();
        host.blocks.clear();
        return rate;
    };
    constexpr int kPushes = 2000;
    const double chainRate = chainHops(kBlocks, kPushes);
    if (chainRate <= 0) return 1;
    // A short chain: the same hops without the 1000-deep nesting of calls (a value runs
    // depth-first through the whole chain within one call; the processor's return
    // prediction covers only a few dozen nested returns).
    const double smallRate = chainHops(10, kPushes * 100);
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
    const double loopRate = double(kPushes) * kBlocks * 50 / std::chrono::duration<double>(t3 - t2).count();
    std::printf("chain of %d KuvSum blocks: %.3g link hops/s\nplain C++ loop:             %.3g additions/s\n"
                "ratio:                      %.0fx (aim: within 25x)\n"
                "chain of %d blocks:          %.3g link hops/s, %.0fx the loop (the same hop without the deep nesting)\n",
                kBlocks, chainRate, loopRate, loopRate / chainRate, 10, smallRate, loopRate / smallRate);
    if (const double peer = nodeRedHops(kBlocks); peer > 0)
        std::printf("Node-RED 4 flow:            %.3g hops/s\nours against Node-RED:      %.0fx faster (aim: 1000x)\n",
                    peer, chainRate / peer);
    return 0;
}
