#pragma once
// What the tests of the meters that attach their own unit share: a stepped data
// server with named channels whose time is also the unit service's clock, steps
// of both clocks (the programs measure, the window timers come due), the calls a
// meter made to its program, and the values its probe received.
#include <component_rig.h>

#include <Flux.h>
#include <SelectivePrograms.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kuv::test {

inline flux::FluxServer& meterServer() { return flux::FluxServer::instance(); }

// The identifier of the served channel of that name; -1 when there is none.
inline std::int32_t servedChannelId(const QString& name) {
    const std::int32_t i = meterServer().indexOf(name);
    return i < 0 ? -1 : meterServer().channel(i)->config.id;
}

inline flux::FluxChannelConfig meterChannel(const QString& name, double rate,
                                            std::shared_ptr<flux::FluxSource> source = nullptr,
                                            const QString& unit = QStringLiteral("В")) {
    flux::FluxChannelConfig c;
    c.name = name;
    c.frequency = rate;
    c.unit = unit;
    c.source = std::move(source);
    return c;
}

// One call as the tests write it: the op, a name in quotes, a parameter's number and value.
inline QString describeCall(const unit::Call& c) {
    QString s = c.op;
    if (!c.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(c.text);
    if (c.op.startsWith(QLatin1String("SetParam")) || c.op == QLatin1String("Run"))
        s += QStringLiteral(" %1 %2").arg(c.index).arg(c.value);
    return s;
}

// The calls made to one program, in order.
inline std::vector<QString> describeCalls(const std::vector<unit::UnitService::JournalEntry>& journal,
                                          const QString& program) {
    std::vector<QString> out;
    for (const auto& e : journal)
        if (e.program.compare(program, Qt::CaseInsensitive) == 0) out.push_back(describeCall(e.call));
    return out;
}

inline std::vector<QString> texts(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

// The floats and (word, type, text) triples a probe received on one contact.
inline std::vector<float> floatsAt(const Probe& p, std::int32_t pin) {
    std::vector<float> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATA && r.pin == pin) out.push_back(r.asFloat());
    return out;
}

struct Announcement {
    QString text;
    std::int32_t value = 0;
    std::int32_t type = 0;
    bool operator==(const Announcement&) const = default;
};
inline std::vector<Announcement> announcementsAt(const Probe& p, std::int32_t pin) {
    std::vector<Announcement> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATA && r.pin == pin) out.push_back({r.text, r.value, r.type});
    return out;
}

class UnitMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        host.reset();
        units().reset();
        meterServer().clearFaults();
        meterServer().setClock(flux::FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }

    // The data server with these channels, stepped, `at` seconds into its time;
    // the unit service runs on the server's clock.
    void serve(const std::vector<flux::FluxChannelConfig>& channels, double at = 20.0) {
        flux::FluxConfig cfg;
        cfg.channels = channels;
        meterServer().setClock(flux::FluxClock::Stepped);
        meterServer().configure(cfg);
        meterServer().advance(at);
        units().setClock([] { return flux::FluxServer::instance().serverTime(); });
    }
    TestHost& h() {
        if (!host) host = std::make_unique<TestHost>();
        return *host;
    }
    // A meter with the server's channel list pushed, and a probe on its outputs.
    Rig meter(const QString& progId, const RigLinks& links) {
        Rig r = makeRig(h(), progId, links);
        h().pushServerChannels(*r.block);
        settle(1100);
        return r;
    }
    // Steps the steady clock (window timers) and pumps.
    void settle(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 50) {
            advanceSteadyTime(50);
            processPending(5);
        }
    }
    // Server time goes on in steps of `step`; the programs measure at each.
    void measureFor(double seconds, double step = 0.1) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            meterServer().advance(step);
            units().pollAll();
            advanceSteadyTime(std::uint64_t(std::llround(step * 1000)));
            processPending(5);
        }
    }
    std::vector<QString> calls(const char* program) {
        processPending(5);
        std::vector<QString> out = describeCalls(units().journal(), QString::fromLatin1(program));
        units().clearJournal();
        return out;
    }
    template <class P>
    std::shared_ptr<P> program(const char* name) {
        return units().program<P>(QString::fromLatin1(name));
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(h().put(c, id, v), S_OK); }

    std::unique_ptr<TestHost> host;
};

// The start sequence: the attach, the parameters in order, then "Run 0 0" when run.
inline std::vector<QString> startCalls(const char* program, std::initializer_list<const char*> params, bool run) {
    std::vector<QString> out{QStringLiteral("Attach \"%1\"").arg(QString::fromLatin1(program))};
    for (const char* p : params) out.push_back(QStringLiteral("SetParam %1").arg(QString::fromUtf8(p)));
    if (run) out.push_back(QStringLiteral("Run 0 0"));
    return out;
}

} // namespace kuv::test
