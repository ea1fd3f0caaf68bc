#pragma once
// What the tests of the filter and formula channels share: the parameter
// events a block fires to the host, a pushed channel, the host's bridge to the
// measuring programs on a hidden parent window, and the data server they read.
#include <component_rig.h>

#include <DeviceUnits.h>
#include <Flux.h>
#include <UnitPrograms.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <ostream>

namespace kuv::test {

// One parameter event: the parameter's number, its value and its text.
struct Declared {
    std::int32_t param;
    float value;
    QString text;
    bool operator==(const Declared&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Declared& d) {
    return o << "(" << d.param << ", " << d.value << ", '" << d.text.toStdString() << "')";
}

inline TestHost::Channel channel(const QString& name, std::int32_t id) {
    TestHost::Channel c;
    c.name = name;
    c.id = id;
    return c;
}

// The events `event` of the component since the last clearEvents, each checked to carry its window.
inline std::vector<Declared> declaredBy(const TestHost& host, DISPID event, const TestHost::Component* c) {
    std::vector<Declared> out;
    for (const FiredEvent* e : host.eventsOf(event, c)) {
        EXPECT_EQ(e->args.at(0).toInt(), std::int32_t(c->wnd));
        out.push_back({e->args.at(1).toInt(), e->args.at(2).toFloat(), e->args.at(3).toString()});
    }
    return out;
}

// The host's bridge to the measuring programs, on a hidden parent window.
struct ProgramBridge {
    Window parent;
    CDeviceUnits bridge;

    ::testing::AssertionResult create() {
        units();
        parent.create(0, QRect(), 0, 0, QStringLiteral("units"), true);
        int failed = 0;
        if (!bridge.Create(parent.hwnd(), nullptr, &failed)) return ::testing::AssertionFailure() << failed;
        return ::testing::AssertionSuccess();
    }
    // Hands each event `event` of the component to the bridge's handler (window, parameter, value, text).
    template <class Handler>
    void forward(const TestHost& host, DISPID event, const TestHost::Component* c, Handler handler) {
        for (const FiredEvent* e : host.eventsOf(event, c))
            (bridge.*handler)(e->args.at(0).toInt(), e->args.at(1).toInt(), e->args.at(2).toFloat(),
                              e->args.at(3).toString());
    }
};

// The data server on its stepped clock with these channels, at `at` seconds of server time.
inline flux::FluxServer& steppedFlux(const std::vector<flux::FluxChannelConfig>& channels, double at) {
    flux::FluxServer& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    flux::FluxConfig cfg;
    cfg.channels = channels;
    server.configure(cfg);
    server.setServerTime(at);
    return server;
}

// Server time goes on by `seconds`, then the programs run once.
inline void runPrograms(double seconds) {
    flux::FluxServer::instance().advance(seconds);
    unit::UnitService::instance().pollAll();
}

} // namespace kuv::test
