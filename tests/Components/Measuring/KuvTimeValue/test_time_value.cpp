// The instantaneous value block through the test host: samples of simulated
// counter channels (sample n of a channel of rate f counts n) at the times asked,
// the bounded wait for a time the server has not reached on the stepped steady
// clock, requests answered in order, TimeWait, channel choice and the module's
// poll thread.
#include "../level_test_support.h"

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.TimeValue.1");
constexpr DISPID kTimeWait = 1;
constexpr std::int32_t kOut = 2;   // the probe's float input

class TimeValue : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvTimeValue"));
        setSteppedSteadyTime(true);
        steppedServer({fluxChannel(QStringLiteral("Счётчик"), 1000, flux::makeCounter(1)),
                       fluxChannel(QStringLiteral("Медленный"), 10, flux::makeCounter(1))},
                      100.0);
    }
    void TearDown() override {
        releaseServer();
        setSteppedSteadyTime(false);
    }
    Rig make() {
        Rig r = makeRig(host, kProgId, 3, kOut);
        host.pushServerChannels(*r.block);
        return r;
    }
    static void ask(const Rig& r, float t) { sendWord(*r.block, 2, floatBits(t), VT_KUV_FLOAT); }
    // Steady time for the window timers.
    static void wait(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    TestHost host;
};

} // namespace

TEST_F(TimeValue, TimesReachedOrTooFarAheadAreAnsweredAtOnce) {
    Rig r = make();
    struct Case {
        const char* what;
        float time;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"the channel's time itself", 100.0f, 100000.0f},
        {"a time passed", 50.5f, 50500.0f},
        {"beyond TimeWait: the newest sample", 100.25f, 100000.0f},
        {"a read that fails keeps the last value", -5.0f, 100000.0f},
        {"a gap below 2 ms: ten tries without a pause", 100.0015f, 0.0f},
        {"within the newest sample's period: that sample", 100.0005f, 100000.0f},
        {"not a number: the newest sample", nan, 100000.0f},
    };
    for (const Case& c : cases) {
        r.sink->clear();
        ask(r, c.time);
        ASSERT_EQ(r.sink->received.size(), 1u) << c.what;
        EXPECT_EQ(r.sink->received[0].asFloat(), c.value) << c.what;
        EXPECT_EQ(r.sink->received[0].type, VT_KUV_FLOAT);
    }
}

TEST_F(TimeValue, ATimeAheadIsTriedTenTimesHalfTheGapApart) {
    Rig r = make();
    ask(r, 100.125f);   // 125 ms ahead: tries every 62 ms
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().advance(0.2);
    wait(61);
    EXPECT_TRUE(r.sink->received.empty()) << "no try before the first pause is over";
    wait(1);
    ASSERT_EQ(floatsOn(*r.sink, kOut), std::vector<float>{100125.0f});

    // The server stands still: ten tries, then 0.
    r.sink->clear();
    ask(r, 100.3125f);
    for (int i = 0; i < 9; ++i) wait(56);
    EXPECT_TRUE(r.sink->received.empty());
    wait(56);
    EXPECT_EQ(floatsOn(*r.sink, kOut), std::vector<float>{0.0f});
    wait(1000);
    EXPECT_EQ(r.sink->received.size(), 1u) << "no further try";
}

TEST_F(TimeValue, RequestsAreAnsweredOnceEachInTheirOrder) {
    Rig r = make();
    ask(r, 100.125f);
    ask(r, 50.0f);
    ask(r, 100.1875f);
    EXPECT_TRUE(r.sink->received.empty()) << "the later ones wait their turn";
    fluxServer().advance(0.15);
    wait(62);
    // The third is 37.5 ms ahead of the server: its own tries, 18 ms apart.
    EXPECT_EQ(floatsOn(*r.sink, kOut), (std::vector<float>{100125.0f, 50000.0f}));
    fluxServer().advance(0.05);
    wait(18);
    EXPECT_EQ(floatsOn(*r.sink, kOut), (std::vector<float>{100125.0f, 50000.0f, 100187.0f}));

    // Far more requests than are kept while one waits: the waiting one is cut short, none is lost.
    r.sink->clear();
    const float ahead = float(fluxServer().serverTime()) + 0.125f;
    for (int i = 0; i < 100; ++i) ask(r, ahead);
    EXPECT_LT(r.sink->received.size(), 100u);
    for (const Received& got : r.sink->received) EXPECT_EQ(got.asFloat(), 0.0f) << "cut short";
    fluxServer().advance(0.2);
    wait(62);
    EXPECT_EQ(r.sink->received.size(), 100u);
}

TEST_F(TimeValue, TimeWaitTakesOnlyPositiveValues) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_FLOAT_EQ(host.get(c, kTimeWait).toFloat(), 0.2f);
    struct Case {
        float set, kept;
    };
    const Case cases[] = {{0.0f, 0.2f}, {-1.0f, 0.2f}, {std::numeric_limits<float>::quiet_NaN(), 0.2f}, {0.5f, 0.5f}};
    for (const Case& k : cases) {
        host.put(c, kTimeWait, Variant(k.set));
        EXPECT_FLOAT_EQ(host.get(c, kTimeWait).toFloat(), k.kept) << k.set;
    }
    // With 0.5 s a time 0.25 s ahead is waited for.
    Rig r = withProbe(host, c, {{3, kOut}});
    host.pushServerChannels(c);
    ask(r, 100.25f);
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().advance(0.25);
    wait(125);
    EXPECT_EQ(floatsOn(*r.sink, kOut), std::vector<float>{100250.0f});
}

TEST_F(TimeValue, TheChannelByNameAndAnUnknownNameKeepsIt) {
    Rig r = make();
    struct Case {
        const char* text;
        float value;   // at 100 s
    };
    const Case cases[] = {
        {"", 100000.0f},                 // the first channel until a name matches
        {"медленный;", 1000.0f},
        {"Нет такого;", 1000.0f},
        {"Счётчик;Медленный;", 100000.0f},
    };
    for (const Case& c : cases) {
        r.sink->clear();
        if (*c.text) host.sendText(*r.block, 1, QString::fromUtf8(c.text));
        ask(r, 100.0f);
        ASSERT_EQ(r.sink->received.size(), 1u) << c.text;
        EXPECT_EQ(r.sink->received[0].asFloat(), c.value) << c.text;
    }
}

TEST_F(TimeValue, ClosingWhileWaitingAndThePollThread) {
    const char* thread = "kuv-pollwnds";
    EXPECT_EQ(threadsNamed(thread), 0);
    Rig a = make();
    Rig b = make();
    EXPECT_EQ(threadsNamed(thread), 1);
    ask(a, 100.125f);
    host.destroy(*a.block);
    fluxServer().advance(1.0);
    wait(100);
    EXPECT_TRUE(a.sink->received.empty());
    EXPECT_EQ(threadsNamed(thread), 1);
    ask(b, 100.5f);
    EXPECT_EQ(floatsOn(*b.sink, kOut), std::vector<float>{100500.0f});
    host.destroy(*b.block);
    EXPECT_EQ(threadsNamed(thread), 0);
}
