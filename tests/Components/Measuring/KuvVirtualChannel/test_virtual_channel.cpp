// The virtual channel through the test host on the stepped clocks: the output
// channel it describes, the blocks it writes (resampled scalars, arrays, zeros),
// their time stamps, the time master and the announcement of its name.
#include <component_rig.h>

#include <Flux.h>

#include <kuv/eventlog.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.VirtualChannel.1");
enum : DISPID { ID_NAME = 1, ID_UNIT, ID_FREQUENCY, ID_MAX, ID_MIN, ID_REFERENCE, ID_MASTER };

FluxChannelConfig channel(const QString& name, double frequency, std::int32_t id, std::int32_t sourceKind = 0) {
    FluxChannelConfig c;
    c.name = name;
    c.frequency = frequency;
    c.id = id;
    c.sourceKind = sourceKind;
    c.source = flux::makeConstant(1);
    return c;
}

class VirtualChannel : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVirtualChannel"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        cfg.channels = {channel(QStringLiteral("Мастер"), 1000, 0x101), channel(QStringLiteral("Расчёт"), 1000, 0x102, 2),
                        channel(QStringLiteral("Медленный"), 100, 0x103)};
        server().configure(cfg);
        server().setServerTime(0.25);
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate);
        processPending();
        return c;
    }
    // The output channel's position in the server's list.
    static std::int32_t output(const QString& name = QStringLiteral("Канал")) { return server().indexOf(name); }
    // One 20 ms tick after the server's clock moved on by dt.
    static void tick(double dt = 0) {
        if (dt > 0) server().advance(dt);
        advanceSteadyTime(20);
        processPending();
    }
    // Ticks until the server time reaches t, one block per tick.
    static void runTo(double t, double step = 0.1) {
        while (server().serverTime() + 1e-9 < t) tick(std::min(step, t - server().serverTime()));
    }
    // count samples of the output channel ending at time t (NaN where none was written).
    static std::vector<float> samples(double t, std::int32_t count, const QString& name = QStringLiteral("Канал")) {
        std::vector<float> out(std::size_t(count), -7.0f);
        const std::int32_t r = server().readData(output(name), 0, t, count, out.data());
        EXPECT_TRUE(r == 0 || r == -14) << r;
        return out;
    }
    std::int32_t sendFloat(const TestHost::Component& c, float v) { return sendWord(c, 1, floatBits(v), VT_KUV_FLOAT); }

    TestHost host;
};

std::vector<float> repeat(std::initializer_list<std::pair<float, int>> runs) {
    std::vector<float> out;
    for (const auto& [v, n] : runs) out.insert(out.end(), std::size_t(n), v);
    return out;
}

} // namespace

TEST_F(VirtualChannel, RegistersAndDescribesItsOutputChannelFromChannelZero) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Виртуальный канал"));
    TestHost::Component& c = make(false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Знач (Yn)"));
    EXPECT_EQ(pins.at(1).contactType, IN_ALL);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Канал"));
    EXPECT_EQ(pins.at(2).contactType, OUT_POLYSIGNAL);
    EXPECT_EQ(pins.at(2).valueKind, 5);
    EXPECT_EQ(pins.at(3).kind, CONTACT_MANAGER);
    EXPECT_EQ(host.get(c, DISPID_KUV_QUEUE).toInt(), 1);

    const std::int32_t out = output();
    ASSERT_GE(out, 3);
    const FluxChannelConfig cfg = server().channel(out)->config;
    EXPECT_EQ(cfg.unit, QStringLiteral("мВ"));
    EXPECT_EQ(cfg.frequency, 1000.0);
    EXPECT_FLOAT_EQ(cfg.maxLevel, 1000.0f);
    EXPECT_FLOAT_EQ(cfg.minLevel, 0.0f);
    EXPECT_FLOAT_EQ(cfg.reference, 0.001f);
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), 0);

    // Every description setter describes the channel again.
    ASSERT_EQ(host.put(c, ID_NAME, Variant(QStringLiteral("Сумма"))), S_OK);
    ASSERT_EQ(host.put(c, ID_UNIT, Variant(QStringLiteral("В"))), S_OK);
    ASSERT_EQ(host.put(c, ID_MAX, Variant(5.0f)), S_OK);
    ASSERT_EQ(host.put(c, ID_MIN, Variant(-5.0f)), S_OK);
    ASSERT_EQ(host.put(c, ID_REFERENCE, Variant(2.0f)), S_OK);
    ASSERT_EQ(host.put(c, ID_FREQUENCY, Variant(-3.0f)), S_OK);   // not a frequency: kept
    const FluxChannelConfig now = server().channel(output(QStringLiteral("Сумма")))->config;
    EXPECT_EQ(now.unit, QStringLiteral("В"));
    EXPECT_EQ(now.frequency, 1000.0);
    EXPECT_FLOAT_EQ(now.maxLevel, 5.0f);
    EXPECT_FLOAT_EQ(now.minLevel, -5.0f);
    EXPECT_FLOAT_EQ(now.reference, 2.0f);
    EXPECT_EQ(host.get(c, ID_FREQUENCY).toFloat(), 1000.0f);

    // Closing releases it.
    host.destroy(c);
    processPending();
    EXPECT_EQ(output(QStringLiteral("Сумма")), -1);
}

TEST_F(VirtualChannel, ScalarsCollectedDuringABlockAreResampledToIt) {
    // Values within one block of 100 samples -> the block's samples.
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<float> block;
    };
    std::vector<float> hundred(100), many(250);
    std::iota(hundred.begin(), hundred.end(), 0.0f);
    std::iota(many.begin(), many.end(), 0.0f);
    std::vector<float> manyBlock(100);
    for (int i = 0; i < 100; ++i) manyBlock[std::size_t(i)] = float(int(float(i) * (250.0f / 101.0f)));
    const std::vector<Case> cases = {
        {"three values", {1, 2, 3}, repeat({{1, 34}, {2, 34}, {3, 32}})},
        {"one value", {7}, repeat({{7, 100}})},
        {"a whole block", hundred, hundred},
        {"more than a block", many, manyBlock},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHost h;
        TestHost::Component& c = h.create(kProgId);
        processPending();
        const double start = server().serverTime();
        for (float v : k.values) sendFloat(c, v);
        // The first block is stamped on the next whole second of the master's clock.
        const double first = std::trunc(start) + 1;
        runTo(first);
        EXPECT_EQ(samples(first, 100), k.block);
        // No value during the next block: the previous one is written again.
        runTo(first + 0.1);
        EXPECT_EQ(samples(first + 0.1, 100), k.block);
        h.destroy(c);
        processPending();
    }
}

TEST_F(VirtualChannel, BlocksFollowOneAnotherWithoutGapsOnTheMastersClock) {
    TestHost::Component& c = make();
    sendFloat(c, 1);
    runTo(1.0);
    for (int k = 2; k <= 5; ++k) {
        sendFloat(c, float(k));
        runTo(1.0 + 0.1 * (k - 1));
    }
    // Five blocks of 100 samples, stamped 1.0, 1.1, ... 1.4, side by side.
    EXPECT_EQ(samples(1.4, 500), repeat({{1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}}));
    // A channel that lags catches up one block per tick.
    server().advance(0.5);
    tick();
    EXPECT_EQ(server().channelTime(output()), 1.5);
    tick();
    EXPECT_EQ(server().channelTime(output()), 1.6);
}

TEST_F(VirtualChannel, BlockLengthAndDurationFollowTheFrequency) {
    struct Case {
        float frequency;
        double duration;
        std::int32_t length;
    };
    for (const Case& k : {Case{5.0f, 1.0, 5}, Case{0.5f, 10.0, 5}, Case{50.0f, 0.1, 5}, Case{2000.0f, 0.1, 200}}) {
        SCOPED_TRACE(k.frequency);
        TestHost h;
        TestHost::Component& c = h.create(kProgId);
        processPending();
        ASSERT_EQ(h.put(c, ID_FREQUENCY, Variant(k.frequency)), S_OK);
        processPending();    // the server's notice of the changed channel
        EXPECT_EQ(server().channel(output())->config.frequency, double(k.frequency));
        sendFloat(c, 3);
        const double first = std::trunc(server().serverTime()) + 1;
        runTo(first, k.duration);
        sendFloat(c, 4);
        runTo(first + k.duration, k.duration);
        // Two blocks of the length, the second stamped one duration after the first (a stamp
        // off the sample grid, as at 0.5 Hz, goes to the nearest sample).
        EXPECT_EQ(samples(first + k.duration + 0.5 / k.frequency, 2 * k.length),
                  repeat({{3, k.length}, {4, k.length}}));
        h.destroy(c);
        processPending();
    }
}

TEST_F(VirtualChannel, ArraysGoOutBlockByBlockThenZeros) {
    // Arrays of various lengths against blocks of 100: what the next three blocks carry.
    struct Case {
        const char* what;
        std::int32_t length;
    };
    for (const Case& k : {Case{"longer than two blocks", 250}, Case{"shorter than a block", 30},
                          Case{"exactly a block", 100}, Case{"empty", 0}}) {
        SCOPED_TRACE(k.what);
        TestHost h;
        TestHost::Component& c = h.create(kProgId);
        processPending();
        sendFloat(c, 9);    // the first scalar starts the writing
        std::vector<float> array(std::size_t(k.length));
        std::iota(array.begin(), array.end(), 100.0f);
        EXPECT_EQ(sendArray(c, 1, array.data(), k.length, ARRAY_FLOAT), 0);
        array.assign(array.size(), -1.0f);    // the component keeps its own copy
        const double first = std::trunc(server().serverTime()) + 1;
        runTo(first + 0.3);
        std::vector<float> expected(400, 0.0f);
        std::iota(expected.begin(), expected.begin() + k.length, 100.0f);
        EXPECT_EQ(samples(first + 0.3, 400), expected);
        h.destroy(c);
        processPending();
    }
}

TEST_F(VirtualChannel, BadArraysAreReportedAndChangeNothing) {
    TestHost::Component& c = make();
    sendFloat(c, 2);
    std::vector<float> array(150, 5.0f);
    sendArray(c, 1, array.data(), 150, ARRAY_FLOAT);
    clearEventLog();
    EXPECT_EQ(sendArray(c, 1, nullptr, 10, ARRAY_FLOAT), 0);
    EXPECT_EQ(sendArray(c, 1, array.data(), -4, ARRAY_FLOAT), 0);
    const auto log = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].strings.join(QString()).contains(QStringLiteral("without data"))) << log[0].strings.join("|").toStdString();
    // An array of another kind keeps the stored one.
    const QString texts[2] = {QStringLiteral("a"), QStringLiteral("b")};
    sendArray(c, 1, texts, 2, ARRAY_STRING);
    const double first = std::trunc(server().serverTime()) + 1;
    runTo(first + 0.1);
    EXPECT_EQ(samples(first + 0.1, 200), repeat({{5, 150}, {0, 50}}));
}

TEST_F(VirtualChannel, ArraysBeforeTheFirstScalarWaitForIt) {
    TestHost::Component& c = make();
    const double empty = server().channelTime(output());
    std::vector<float> array(100, 6.0f);
    sendArray(c, 1, array.data(), 100, ARRAY_FLOAT);
    runTo(2.0);
    EXPECT_EQ(server().channelTime(output()), empty);    // nothing written
    // A text on contact 1 is no value either.
    sendWord(c, 1, 0, VT_KUV_TEXT2, QStringLiteral("Мастер;"));
    runTo(3.0);
    EXPECT_EQ(server().channelTime(output()), empty);
    // The first scalar starts the writing, and in scalar mode.
    sendFloat(c, 1);
    runTo(4.0);
    EXPECT_EQ(samples(4.0, 100), repeat({{1, 100}}));
}

TEST_F(VirtualChannel, TheTimeMasterIsARealChannelFollowedByIdentifier) {
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), 0);
    // Not a master: a channel of another source kind, one past the list, a negative index.
    for (std::int32_t v : {1, 17, -3}) {
        ASSERT_EQ(host.put(c, ID_MASTER, Variant(std::int32_t(0))), S_OK);
        ASSERT_EQ(host.put(c, ID_MASTER, Variant(v)), S_OK);
        EXPECT_EQ(host.get(c, ID_MASTER).toInt(), -1) << v;
    }
    ASSERT_EQ(host.put(c, ID_MASTER, Variant(std::int32_t(2))), S_OK);
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), 2);

    // A channel put in front moves the master one place on.
    server().addChannel(channel(QStringLiteral("Новый"), 1000, 0x104), 0);
    processPending();
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), 3);
    SendMessage(c.wnd, WM_KUV_CHANNEL_ADDED, 0, 0);
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), 3);
    // A master that leaves the list gives the clock back to the server.
    server().removeChannel(3);
    processPending();
    EXPECT_EQ(host.get(c, ID_MASTER).toInt(), -1);
}

TEST_F(VirtualChannel, TheServerClockStampsBlocksWithoutAMaster) {
    TestHost::Component& c = make();
    ASSERT_EQ(host.put(c, ID_MASTER, Variant(std::int32_t(-1))), S_OK);
    // The slow channel's clock would be 0.01 s behind; the server's is exact.
    server().advance(0.355);
    sendFloat(c, 4);
    runTo(1.0, 0.1);
    EXPECT_EQ(server().channelTime(output()), 1.0);
    EXPECT_EQ(samples(1.0, 100), repeat({{4, 100}}));
}

TEST_F(VirtualChannel, AnnouncesItsNameAfterALinkAndAtEachRunAndStop) {
    TestHost::Component& c = make();
    TestHost::Component* pc = nullptr;
    Probe& probe = host.createProbe(true, 0, &pc);
    host.link(c, 2, *pc, 6);
    EXPECT_TRUE(probe.received.empty());
    advanceSteadyTime(1499);
    processPending();
    EXPECT_TRUE(probe.received.empty());
    advanceSteadyTime(1);
    processPending();
    ASSERT_EQ(probe.received.size(), 1u);
    EXPECT_EQ(probe.received[0].text, QStringLiteral("Канал;"));
    EXPECT_EQ(probe.received[0].type, VT_KUV_TEXT2);
    EXPECT_EQ(probe.received[0].value, 0);
    advanceSteadyTime(5000);
    processPending();
    EXPECT_EQ(probe.received.size(), 1u);    // once

    ASSERT_EQ(host.put(c, ID_NAME, Variant(QStringLiteral("Вирт"))), S_OK);
    host.valueEvents(c, true);
    host.clearEvents();
    host.start();
    host.stop();
    ASSERT_EQ(probe.received.size(), 3u);
    EXPECT_EQ(probe.received[2].text, QStringLiteral("Вирт;"));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, &c).size(), 2u);
}

TEST_F(VirtualChannel, LoadedFrequencyAndLevelsDescribeTheChannel) {
    PropertyBag bag;
    {
        TestHost::Component& c = make();
        ASSERT_EQ(host.put(c, ID_FREQUENCY, Variant(5.0f)), S_OK);
        ASSERT_EQ(host.put(c, ID_MAX, Variant(20.0f)), S_OK);
        ASSERT_EQ(persist(c)->Save(bag), S_OK);
        host.destroy(c);
        processPending();
    }
    TestHost::Component& d = make();
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    processPending();
    EXPECT_EQ(host.get(d, ID_FREQUENCY).toFloat(), 5.0f);
    const FluxChannelConfig cfg = server().channel(output())->config;
    EXPECT_EQ(cfg.frequency, 5.0);
    EXPECT_FLOAT_EQ(cfg.maxLevel, 20.0f);
    // The block follows the loaded frequency: 5 samples a second.
    sendFloat(d, 8);
    const double first = std::trunc(server().serverTime()) + 1;
    runTo(first, 1.0);
    EXPECT_EQ(samples(first, 5), repeat({{8, 5}}));
    EXPECT_EQ(server().channelTime(output()), first);
}

TEST_F(VirtualChannel, WithoutADataServerItReportsAndStaysQuiet) {
    server().setConnectResult(-2);
    clearEventLog();
    TestHost::Component& c = make();
    EXPECT_FALSE(eventLogRecords(QStringLiteral("KUV")).empty());
    server().setConnectResult(0);
    server().setGone(true);
    TestHost::Component& d = make();
    sendFloat(d, 1);
    std::vector<float> array(10, 1.0f);
    sendArray(d, 1, array.data(), 10, ARRAY_FLOAT);
    runTo(2.0);
    EXPECT_EQ(host.get(d, ID_MASTER).toInt(), -1);
    server().setGone(false);
    host.destroy(d);
    host.destroy(c);
    processPending();
}

TEST_F(VirtualChannel, ScalarsWaitingForABlockAreBounded) {
    TestHost::Component& c = make();
    server().setClock(FluxClock::Stepped);
    clearEventLog();
    // More values than are kept before one block: the newest are dropped, once reported.
    for (int i = 0; i < 500'000; ++i) sendFloat(c, 1.0f);
    EXPECT_TRUE(eventLogRecords(QStringLiteral("KUV")).empty());
    for (int i = 0; i < 10; ++i) sendFloat(c, 2.0f);
    const auto log = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].strings.join(QString()).contains(QStringLiteral("500000"))) << log[0].strings.join("|").toStdString();
    runTo(1.0);
    EXPECT_EQ(samples(1.0, 100), repeat({{1, 100}}));
    // After the block the values start again.
    sendFloat(c, 3.0f);
    runTo(1.1);
    EXPECT_EQ(samples(1.1, 100), repeat({{3, 100}}));
}
