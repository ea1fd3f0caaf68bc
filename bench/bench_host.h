#pragma once
// What the benchmarks that run component modules share: their own settings
// folders, the offscreen platform, registering a module and just enough host.
#include <kuv/control.h>
#include <kuv/module.h>
#include <kuv/protocol.h>

#include <QCoreApplication>
#include <QRect>

#include <cstdio>
#include <memory>
#include <vector>

namespace kuv::bench {

// Before the application: the configuration, cache and data folders in folder,
// and no screen needed.
inline void prepareEnvironment(const QString& folder) {
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) qputenv(var, folder.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Registers <name>.so of the build's components folder; false (reported) when that fails.
inline bool registerModule(const QString& name) {
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../components/%1.so").arg(name);
    std::shared_ptr<Module> m;
    QString error;
    if (FAILED(Module::load(path, &m, &error)) || FAILED(m->registerServer())) {
        std::fprintf(stderr, "cannot register %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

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

    // A control of the class on the page under the next control id; false (reported) when that fails.
    bool add(const QString& progId, HWND page) {
        ComPtr<Control> c;
        QString error;
        if (FAILED(CreateControl(progId, WS_CHILD, QRect(), page, 34000 + int(blocks.size()), this, &c, &error))) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        blocks.push_back(c);
        return true;
    }
};

// One end of a link: a's contact ca learns b's contact cb.
inline void connect(Control* a, std::int32_t ca, Control* b, std::int32_t cb) {
    Variant r;
    callMethod(a, DISPID_KUV_CONNECTIONINFO, &r, std::int32_t(a->hwnd()), ca, std::int32_t(b->hwnd()), cb);
}

// Both ends of a link.
inline void link(Control* a, std::int32_t ca, Control* b, std::int32_t cb) {
    connect(a, ca, b, cb);
    connect(b, cb, a, ca);
}

} // namespace kuv::bench
