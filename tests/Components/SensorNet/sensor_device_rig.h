#pragma once
// What the tests of the sensor-network device components with worker threads
// share: a simulated device server, the data server and steady time stepped,
// parameter sets built from entries, and stepping that lets the workers run and
// handles the values they send to the window thread.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <SensorNet.h>
#include <SensorNetSim.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kuv::test::sensors {

using namespace kuv::sensornet;

inline sim::ParamEntry deviceEntry(std::int32_t type, std::uint64_t serial, std::uint32_t softwareDate,
                                    std::uint32_t hardwareDate, std::int32_t node) {
    sim::ParamEntry e = sim::ParamEntry::make(sim::wire::kTypeDevice, 24);
    e.setI32(0, type);
    e.setU64(4, serial);
    e.setU32(12, softwareDate);
    e.setU32(16, hardwareDate);
    e.setI32(20, node);
    return e;
}

inline sim::ParamEntry channelEntry(std::string_view name, float rate) {
    sim::ParamEntry e = sim::ParamEntry::make(sim::wire::kTypeChannel, 48);
    e.setF32(4, rate);
    e.setChannelName(name);
    return e;
}

inline sim::ParamEntry wordsEntry(std::uint32_t type, std::uint32_t dataBytes,
                                   const std::vector<std::pair<std::size_t, std::int32_t>>& longs,
                                   const std::vector<std::pair<std::size_t, float>>& floats = {}) {
    sim::ParamEntry e = sim::ParamEntry::make(type, dataBytes);
    for (const auto& [at, v] : longs) e.setI32(at, v);
    for (const auto& [at, v] : floats) e.setF32(at, v);
    return e;
}

// A set whose every entry stands in both areas (all matched).
inline sim::ParamSet makeSet(const std::vector<sim::ParamEntry>& entries) {
    sim::ParamSet s;
    s.params = entries;
    s.values = entries;
    return s;
}

inline flux::FluxServer& fluxServer() { return flux::FluxServer::instance(); }

class SensorDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSteppedSteadyTime(true);
        fluxServer().setClock(flux::FluxClock::Stepped);
        fluxServer().configure(flux::FluxConfig{});
        fluxServer().advance(1.0);
    }
    void TearDown() override {
        for (TestHost::Component* c : made) host.destroy(*c);
        made.clear();
        sim.stop();
        fluxServer().configure(flux::FluxConfig::builtIn());
        setSteppedSteadyTime(false);
    }

    // A component with `workers` worker threads; waits until they sleep.
    TestHost::Component& make(const QString& progId, int workers, bool operate = true) {
        TestHost::Component& c = host.create(progId, operate);
        made.push_back(&c);
        sleepers += workers;
        settle();
        return c;
    }
    void destroy(TestHost::Component& c, int workers) {
        host.destroy(c);
        std::erase(made, &c);
        sleepers -= workers;
    }

    // The workers run until all sleep again (or, where one waits for another's
    // lock, until no sleep has begun for a few ms); their calls to this thread
    // are handled meanwhile.
    void settle() {
        std::uint64_t begun = steadySleepsBegun();
        int quiet = 0;
        for (int i = 0; i < 500 && quiet < 3; ++i) {
            waitHandlingSent([] { return false; }, 1);
            if (steadySleepersWaiting() >= sleepers && i > 0) return;
            const std::uint64_t now = steadySleepsBegun();
            quiet = now == begun ? quiet + 1 : 0;
            begun = now;
        }
    }
    // ms of steady time in steps.
    void run(std::uint64_t ms, std::uint64_t step = 10) {
        for (std::uint64_t t = 0; t < ms; t += step) {
            advanceSteadyTime(step);
            settle();
        }
    }
    // Steps until pred holds (at most maxMs of steady time); whether it did.
    bool runUntil(const std::function<bool()>& pred, std::uint64_t maxMs, std::uint64_t step = 10) {
        for (std::uint64_t t = 0; t < maxMs; t += step) {
            if (pred()) return true;
            advanceSteadyTime(step);
            settle();
        }
        return pred();
    }

    // Write requests the simulator served for a device.
    std::size_t writesTo(std::int32_t device) const { return sim.writes(device).size(); }
    std::size_t readsOf(std::int32_t device) const {
        std::size_t n = 0;
        for (const sim::MailboxRecord& r : sim.mailboxLog())
            if (r.request == kRequestRead && r.deviceIndex == device) ++n;
        return n;
    }
    // The mailbox's pending request dropped, as a restarted server would.
    void dropPendingRequest() {
        if (std::uint8_t* b = sim.dataSegment())
            std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(b + kMbRequest))
                .store(kRequestIdle, std::memory_order_release);
    }

    sim::SensorNetSim sim;
    TestHost host;
    std::vector<TestHost::Component*> made;
    int sleepers = 0;
};

// The texts a probe received on a contact, in order.
inline std::vector<QString> textsOn(const Probe& p, std::int32_t pin) {
    std::vector<QString> out;
    for (const Received& r : p.received)
        if (r.pin == pin && r.member == DISPID_KUV_REFRESHDATAU) out.push_back(r.text);
    return out;
}
inline std::vector<float> floatsOn(const Probe& p, std::int32_t pin) {
    std::vector<float> out;
    for (const Received& r : p.received)
        if (r.pin == pin && r.member == DISPID_KUV_REFRESHDATA) out.push_back(r.asFloat());
    return out;
}

} // namespace kuv::test::sensors
