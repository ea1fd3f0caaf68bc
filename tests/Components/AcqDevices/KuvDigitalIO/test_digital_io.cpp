// The digital port against the data server's simulated ports: the device and
// its pin count, outputs written from inputs and methods (only on change), pin
// changes reported while running (all pins the first time, pins 1-14 only),
// the direction mask kept on the port, and a close while pin messages wait.
#include <component_rig.h>

#include <Flux.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxConfig;
using kuv::flux::FluxDigitalPort;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.DigitalIO.1");
enum : DISPID { ID_SETIND = 1, ID_SETALL, ID_RESETALL, ID_INVERT, ID_DEVICE, ID_MASK };
constexpr int kPassesPerRead = 26;

class DigitalPort : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvDigitalIO"));
        setSteppedSteadyTime(true);
        FluxConfig cfg;
        cfg.digitalPorts = {FluxDigitalPort{1, 8, 0}, FluxDigitalPort{2, 20, 0}};
        server().configure(cfg);
        server().clearCommandLog();
    }
    void TearDown() override { setSteppedSteadyTime(false); }
    static FluxServer& server() { return FluxServer::instance(); }

    // The design-view port on device d, with a probe on its outputs 15-28.
    TestHost::Component& make(std::int32_t device) {
        TestHost::Component& c = host.create(kProgId, false);
        EXPECT_EQ(host.put(c, ID_DEVICE, Variant(device)), S_OK);
        RigLinks links;
        for (std::int32_t n = 1; n <= 14; ++n) links.push_back({14 + n, n});
        rig = withProbe(host, c, links);
        EXPECT_TRUE(waitForSteadySleepers(1));
        return c;
    }
    // One worker pass per step of 20 ms; each step waits for the pass to end.
    void passes(int n) {
        for (int i = 0; i < n; ++i) {
            const std::uint64_t begun = steadySleepsBegun();
            advanceSteadyTime(20);
            ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
            ++m_steps;
        }
    }
    // Up to and through the worker's next read of the port; its messages handled.
    void nextRead() {
        passes(kPassesPerRead - m_steps % kPassesPerRead);
        processPending();
    }
    std::vector<QString> outputWrites() {
        std::vector<QString> out;
        for (const QString& s : server().commandLog())
            if (s.startsWith(QLatin1String("SetDigitalOutput"))) out.push_back(s);
        server().clearCommandLog();
        return out;
    }
    // (pin, level) pairs the probe received, in order.
    std::vector<std::pair<std::int32_t, std::int32_t>> reported() {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const Received& r : rig.sink->received)
            if (r.member == DISPID_KUV_REFRESHDATA) out.push_back({r.pin, r.value});
        rig.sink->clear();
        return out;
    }

    TestHost host;
    Rig rig;
    int m_steps = 0;
};

} // namespace

TEST_F(DigitalPort, RegistersWithFourteenInputsFourteenOutputsAndTheManager) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Цифровой порт"));
    const auto& pins = announced(host, host.create(kProgId, false));
    ASSERT_EQ(pins.size(), 29u);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Вход 3"));
    EXPECT_EQ(pins.at(3).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(17).name, QStringLiteral("Выход 3"));
    EXPECT_EQ(pins.at(17).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(29).kind, CONTACT_MANAGER);
}

TEST_F(DigitalPort, DeviceWithoutPortFallsBackToZero) {
    TestHost::Component& c = make(1);
    EXPECT_EQ(host.get(c, ID_DEVICE).toInt(), 1);
    EXPECT_EQ(host.put(c, ID_DEVICE, Variant(std::int32_t(7))), S_OK);
    EXPECT_EQ(host.get(c, ID_DEVICE).toInt(), 0);
    // The operate-view instance has no port: its device is always 0 and it writes nothing.
    TestHost::Component& shown = host.create(kProgId, true);
    EXPECT_EQ(host.put(shown, ID_DEVICE, Variant(std::int32_t(1))), S_OK);
    EXPECT_EQ(host.get(shown, ID_DEVICE).toInt(), 0);
    outputWrites();
    host.call(shown, ID_SETALL, {});
    EXPECT_TRUE(outputWrites().empty());
}

TEST_F(DigitalPort, InputsAndMethodsWriteTheOutputWordOnlyOnChange) {
    TestHost::Component& c = make(1);
    struct Case {
        const char* what;
        std::function<std::int32_t()> act;
        std::int32_t word;        // the port's output word afterwards
        bool written;             // whether a SetDigitalOutput went out
    };
    const Case cases[] = {
        {"set all on 8 pins", [&] { return host.call(c, ID_SETALL, {}); }, 0xFF, true},
        {"contact 3 low", [&] { return host.sendLong(c, 3, 0); }, 0xFB, true},
        {"contact 3 low again: the port has it", [&] { return host.sendLong(c, 3, 0); }, 0xFB, false},
        // Any non-zero 32-bit argument is high, also the bits of -0.0.
        {"contact 3 as float -0.0", [&] { return host.sendFloat(c, 3, -0.0f); }, 0xFF, true},
        {"SetInd pin 0 off", [&] { return host.call(c, ID_SETIND, {Variant(std::int32_t(0)), Variant(false)}); }, 0xFE, true},
        {"SetInd past the pins", [&] { return host.call(c, ID_SETIND, {Variant(std::int32_t(8)), Variant(false)}); }, 0xFE, false},
        {"SetInd negative", [&] { return host.call(c, ID_SETIND, {Variant(std::int32_t(-1)), Variant(true)}); }, 0xFE, false},
        {"InvertPin 0", [&] { return host.call(c, ID_INVERT, {Variant(std::int32_t(0))}); }, 0xFF, true},
        {"InvertPin 7", [&] { return host.call(c, ID_INVERT, {Variant(std::int32_t(7))}); }, 0x7F, true},
        {"reset all", [&] { return host.call(c, ID_RESETALL, {}); }, 0x00, true},
        // Reset writes even when nothing changes.
        {"reset all again", [&] { return host.call(c, ID_RESETALL, {}); }, 0x00, true},
    };
    outputWrites();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.act();
        EXPECT_EQ(server().digitalOutput(1), k.word);
        EXPECT_EQ(!outputWrites().empty(), k.written);
    }
    // Contacts outside 1..pin count are refused and write nothing.
    for (std::int32_t pin : {0, 9, 14}) {
        SCOPED_TRACE(pin);
        EXPECT_EQ(host.sendLong(c, pin, 1), -1);
        EXPECT_TRUE(outputWrites().empty());
    }
}

TEST_F(DigitalPort, PinChangesAreReportedWhileRunningAllPinsTheFirstTime) {
    TestHost::Component& c = make(1);
    // All pins inputs (pins set as outputs read back what is written to them).
    EXPECT_EQ(host.put(c, ID_MASK, Variant(std::int32_t(0))), S_OK);
    server().setDigitalInput(1, 0x05);
    nextRead();
    EXPECT_TRUE(reported().empty());       // not running: nothing reported, nothing taken
    host.start();
    rig.sink->clear();
    nextRead();
    // The first read reports every pin, on contacts 15-22 (probe pins 1-8).
    const std::vector<std::pair<std::int32_t, std::int32_t>> all = {{1, 1}, {2, 0}, {3, 1}, {4, 0},
                                                                     {5, 0}, {6, 0}, {7, 0}, {8, 0}};
    EXPECT_EQ(reported(), all);
    nextRead();
    EXPECT_TRUE(reported().empty());       // nothing changed
    server().setDigitalInput(1, 0x84);     // pin 1 falls, pin 8 rises
    nextRead();
    EXPECT_EQ(reported(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {8, 1}}));
    // Changes while stopped are reported by the first read after the next run begins.
    host.stop();
    server().setDigitalInput(1, 0x80);
    nextRead();
    EXPECT_TRUE(reported().empty());
    host.start();
    rig.sink->clear();
    nextRead();
    EXPECT_EQ(reported(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 0}}));
    host.stop();
    (void)c;
}

TEST_F(DigitalPort, PinsPastTheFourteenthAreNotReported) {
    EXPECT_EQ(host.put(make(2), ID_MASK, Variant(std::int32_t(0))), S_OK);
    server().setDigitalInput(2, 0xFFFFF);
    host.start();
    rig.sink->clear();
    nextRead();
    const auto got = reported();
    ASSERT_EQ(got.size(), 14u);
    for (const auto& [pin, level] : got) {
        EXPECT_GE(pin, 1);
        EXPECT_LE(pin, 14);
        EXPECT_EQ(level, 1);
    }
    host.stop();
}

TEST_F(DigitalPort, DirectionMaskIsKeptOnThePort) {
    TestHost::Component& c = make(2);
    EXPECT_EQ(host.put(c, ID_MASK, Variant(std::int32_t(0x00F0))), S_OK);
    EXPECT_EQ(server().digitalDirection(2), 0x00F0);
    // Someone else changes the direction: the next read puts the mask back.
    server().setDigitalDirection(2, 0x000F);
    nextRead();
    EXPECT_EQ(server().digitalDirection(2), 0x00F0);
    EXPECT_EQ(host.get(c, ID_MASK).toInt(), 0x00F0);
}

TEST_F(DigitalPort, ClosingWithPinMessagesWaitingEndsCleanly) {
    TestHost::Component& c = make(1);
    host.start();
    server().setDigitalInput(1, 0xFF);
    // The read posts its messages; the block goes before they are handled.
    passes(kPassesPerRead - m_steps % kPassesPerRead);
    rig.sink->clear();
    host.destroy(c);
    processPending();
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(steadySleepersWaiting(), 0);   // the worker has ended
}
