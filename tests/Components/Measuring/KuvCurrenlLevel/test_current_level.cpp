// The current level block through the test host, on the stepped data-server
// and steady clocks: ticks only when the server time has moved on by more than
// 0.1 s, the level of a sine against its RMS, output only while running, the
// channel chosen by name, and one module thread for all instances that ends
// with the last.
#include "../level_test_support.h"

#include <FluxCtrl.h>

#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KuvCurrenlLevelCtrl.1");
constexpr std::int32_t kOut = 8;   // probe contact that takes anything
const char* kThread = "kuv-levelpoll";

class CurrentLevel : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvCurrenlLevel"));
        setSteppedSteadyTime(true);
        // 0.1 s of the 10 Hz sine is one whole period: its RMS is amplitude / sqrt(2).
        steppedServer({fluxChannel(QStringLiteral("Шум"), 1000, flux::makeNoise(1.0)),
                       fluxChannel(QStringLiteral("Синус"), 1000, flux::makeSine(10, 2.0)),
                       fluxChannel(QStringLiteral("Постоянный"), 500, flux::makeConstant(-3.0))},
                      50.0);
    }
    void TearDown() override {
        releaseServer();
        setSteppedSteadyTime(false);
    }

    Rig make(const QString& channel) {
        Rig r = makeRig(host, kProgId, 2, kOut);
        host.pushServerChannels(*r.block);
        host.sendText(*r.block, 1, channel);
        return r;
    }
    // One pass of the module thread (100 ms of steady time) and the ticks it posted.
    void pass() { stepSteady(100, 1); }

    TestHost host;
};

} // namespace

TEST_F(CurrentLevel, TicksFollowTheServerTimeInStepsAboveATenth) {
    Rig r = make(QStringLiteral("Синус;"));
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.start();
    pass();
    EXPECT_TRUE(r.sink->received.empty()) << "the server time has not moved since creation";

    struct Step {
        double advance;   // server seconds before the pass
        std::size_t outputs;   // outputs so far
    };
    const Step steps[] = {
        {0.04, 0}, {0.04, 0},   // 0.08 in all
        {0.03, 1},              // 0.11
        {0.09, 1},              // 0.09 after the last tick
        {0.02, 2}, {0.0, 2}, {2.0, 3},   // one tick per pass however far the time went
    };
    for (const Step& s : steps) {
        fluxServer().advance(s.advance);
        pass();
        EXPECT_EQ(r.sink->received.size(), s.outputs) << s.advance;
    }
    for (const auto& [value, type] : wordsOn(*r.sink, kOut)) {
        EXPECT_EQ(type, VT_KUV_FLOAT);
        EXPECT_NEAR(bitsFloat(value), 2.0 / std::sqrt(2.0), 1e-3);
    }

    // Backwards: silent until the time passes the last tick by more than a tenth.
    const double last = fluxServer().serverTime();
    fluxServer().setServerTime(last - 5.0);
    pass();
    fluxServer().setServerTime(last + 0.05);
    pass();
    EXPECT_EQ(r.sink->received.size(), 3u);
    fluxServer().setServerTime(last + 0.2);
    pass();
    EXPECT_EQ(r.sink->received.size(), 4u);
}

TEST_F(CurrentLevel, OutputOnlyWhileRunningAndWithoutChannelZeroOfTypeSeven) {
    Rig r = make(QStringLiteral("Постоянный;"));
    ASSERT_TRUE(waitForSteadySleepers(1));
    fluxServer().advance(0.2);
    pass();
    EXPECT_TRUE(r.sink->received.empty()) << "ticks in design mode send nothing";
    host.start();
    fluxServer().advance(0.2);
    pass();
    ASSERT_EQ(wordsOn(*r.sink, kOut).size(), 1u);
    EXPECT_NEAR(r.sink->received.back().asFloat(), 3.0, 1e-4);

    struct Case {
        const char* text;
        bool channel;
    };
    const Case cases[] = {
        {"", false},
        {"Нет такого;", false},
        {"СИНУС;", true},            // letter case does not count
        {"Синус;Шум;", true},        // the first name counts
    };
    for (const Case& c : cases) {
        r.sink->clear();
        host.sendText(*r.block, 1, QString::fromUtf8(c.text));
        fluxServer().advance(0.2);
        pass();
        ASSERT_EQ(r.sink->received.size(), 1u) << c.text;
        if (c.channel) {
            EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT) << c.text;
            EXPECT_NEAR(r.sink->received[0].asFloat(), std::sqrt(2.0), 1e-3) << c.text;
        } else {
            EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT_BAD) << c.text;
            EXPECT_EQ(r.sink->received[0].value, 0) << c.text;
        }
    }
    host.stop();
    r.sink->clear();
    fluxServer().advance(0.2);
    pass();
    EXPECT_TRUE(r.sink->received.empty());
}

TEST_F(CurrentLevel, TheFirstNameCountsAndAnIdentifierZeroChannelIsNoFallBack) {
    Rig r = makeRig(host, kProgId, 2, kOut);
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.start();
    // A text before any channel list selects nothing.
    host.sendText(*r.block, 1, QStringLiteral("Синус;"));
    fluxServer().advance(0.2);
    pass();
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT_BAD);

    // B before A in the list; a channel of identifier 0 is there too.
    auto channel = [](const char* name, std::int32_t id) {
        TestHost::Channel c;
        c.name = QString::fromUtf8(name);
        c.id = id;
        return c;
    };
    host.pushChannels(*r.block, {channel("Нулевой", 0), channel("Шум", 7), channel("Синус", 9)});
    struct Case {
        const char* text;
        std::int32_t type;
    };
    const Case cases[] = {
        {"Синус;Шум;", VT_KUV_FLOAT},    // position 2 of this list: the constant channel of the server
        {"Неизвестный;", VT_KUV_FLOAT_BAD},
    };
    for (const Case& c : cases) {
        r.sink->clear();
        host.sendText(*r.block, 1, QString::fromUtf8(c.text));
        fluxServer().advance(0.2);
        pass();
        ASSERT_EQ(r.sink->received.size(), 1u) << c.text;
        EXPECT_EQ(r.sink->received[0].type, c.type) << c.text;
    }
    host.sendText(*r.block, 1, QStringLiteral("Синус;Шум;"));
    r.sink->clear();
    fluxServer().advance(0.2);
    pass();
    EXPECT_NEAR(r.sink->received.at(0).asFloat(), 3.0, 1e-4);
}

TEST_F(CurrentLevel, OneThreadForAllInstancesEndingWithTheLast) {
    EXPECT_EQ(threadsNamed(kThread), 0);
    Rig a = make(QStringLiteral("Синус;"));
    Rig b = make(QStringLiteral("Постоянный;"));
    EXPECT_EQ(threadsNamed(kThread), 1);
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.start();
    fluxServer().advance(0.2);
    pass();
    EXPECT_EQ(a.sink->received.size(), 1u);
    EXPECT_EQ(b.sink->received.size(), 1u);

    // A tick already posted to a closing instance is not handled; the other keeps ticking.
    fluxServer().advance(0.2);
    const std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(100);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    host.destroy(*a.block);
    EXPECT_EQ(threadsNamed(kThread), 1);
    processPending();
    EXPECT_EQ(a.sink->received.size(), 1u);
    EXPECT_EQ(b.sink->received.size(), 2u);
    fluxServer().advance(0.2);
    pass();
    EXPECT_EQ(b.sink->received.size(), 3u);

    host.destroy(*b.block);
    EXPECT_EQ(threadsNamed(kThread), 0) << "the last close joins the thread";
    Rig c = make(QStringLiteral("Синус;"));
    EXPECT_EQ(threadsNamed(kThread), 1) << "a new first instance starts a new one";
    host.destroy(*c.block);
    EXPECT_EQ(threadsNamed(kThread), 0);
}

TEST_F(CurrentLevel, WithoutADataServerControlNothingGoesOutAndTheLogSaysWhy) {
    clearEventLog();
    CoRevokeClassObject(flux::FluxCtrl::classId());
    Rig r = make(QStringLiteral("Синус;"));
    flux::registerFluxControl();
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.start();
    fluxServer().advance(0.2);
    pass();
    EXPECT_TRUE(r.sink->received.empty()) << "the thread skips an instance without a control";
    // A tick that comes all the same sends no -101 as a level.
    PostMessage(r.block->wnd, WM_KUV_THREAD_TICK, 0, 0);
    processPending();
    EXPECT_TRUE(r.sink->received.empty());
    const auto records = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records[0].strings[0].endsWith(QStringLiteral("Невозможно создать экземпляр компонента Server")))
        << records[0].strings[0].toStdString();
}
