// A chain of 1,000 sum blocks, output linked to input, against a plain C++ loop
// doing the same additions. Prints link hops per second for both and the ratio
// (aim: the chain within 20x of the plain loop).
#include <kuv/control.h>
#include <kuv/module.h>
#include <kuv/protocol.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace kuv;

namespace {

// Just enough host: answers the view and partner questions.
struct Host : IEventSink {
    std::vector<ComPtr<Control>> blocks;
    void OnEvent(std::int32_t, DISPID id, DispParams& p) override {
        if (id == EVENT_KUV_DEFINE_VIEW) p[0].assignThroughRef(Variant(std::int32_t(1)));
        if (id == EVENT_KUV_GET_DISPATCH) {
            for (auto& b : blocks)
                if (std::int32_t(b->hwnd()) == p[0].toInt()) p[1].assignThroughRef(Variant(static_cast<IDispatch*>(b.get())));
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString module = QCoreApplication::applicationDirPath() + QStringLiteral("/../components/KuvSum.so");
    std::shared_ptr<Module> m;
    QString error;
    if (FAILED(Module::load(module, &m, &error)) || FAILED(m->registerServer())) {
        std::fprintf(stderr, "cannot register %s: %s\n", qPrintable(module), qPrintable(error));
        return 1;
    }
    constexpr int kBlocks = 1000;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    Host host;
    for (int i = 0; i < kBlocks; ++i) {
        ComPtr<Control> c;
        if (FAILED(CreateControl(QStringLiteral("Kuv.Sum.1"), WS_CHILD, QRect(), page.hwnd(), 34000 + i, &host, &c, &error))) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        host.blocks.push_back(c);
    }
    for (int i = 0; i + 1 < kBlocks; ++i) {
        Variant r;
        callMethod(host.blocks[i].get(), DISPID_KUV_CONNECTIONINFO, &r, std::int32_t(host.blocks[i]->hwnd()),
                   std::int32_t(3), std::int32_t(host.blocks[i + 1]->hwnd()), std::int32_t(1));
    }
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
