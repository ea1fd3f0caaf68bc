// The server time block through the test host, on the stepped data-server and
// steady clocks: the automatic grid from the whole second at run start, late
// ticks, jumps of the clock either way (the catch-up bounded and the grid started
// again), sync and start pulses with their date texts against Qt's own local
// time, the channel followed by identifier, Frequency's bounds and the module
// thread.
#include "../level_test_support.h"

#include <kuv/eventlog.h>

#include <QDateTime>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ServerTime.1");
// Auto switches between output on a time grid and output on a sync pulse. Frequency is the number
// of grid instants per second, so 10 puts them 0.1 s apart.
enum : DISPID { Auto = 1, Frequency = 2 };
constexpr double kStart = 1.7e9;   // the server's start, s since 1970
// Probe contacts: 2 the float time, 4 the double time, 6 the date text, 8 the server's DATE.
constexpr std::int32_t kFloat = 2, kDouble = 4, kText = 6, kDate = 8;
// The thread is counted by this exact name, so a rename in the module has to be repeated here.
const char* kThread = "kuv-srvtime";

// Rounds to the nearest millisecond before Qt sees the value. A sum such as 1.7e9 + 12.1 has no
// exact double, and cutting it off could print .099 where .100 is meant. Qt then formats in the
// machine's local time zone, so the expected texts hold in any zone.
QString localText(double unixSeconds) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(unixSeconds * 1000.0))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// An OLE date counts days from 30 December 1899, with the time of day as the fraction: 06:00 local
// time adds 0.25. Fractions of a second are dropped by the cast, so callers add the server time
// separately.
double localOleDate(double unixSeconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(std::int64_t(unixSeconds));
    return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Two clocks are stepped by hand here: the data server's, which gives the output times, and the
// steady one, which wakes the module thread. Moving one does not move the other, so a test sets
// the server time first and then calls tick() to let the block notice it.
class ServerTime : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvServerTime"));
        setSteppedSteadyTime(true);
        // The server stands at 12.72 s, between grid instants at 10 Hz and between samples at 4
        // Hz, so a grid time, a sample time and the exact time can be told apart.
        steppedServer({fluxChannel(QStringLiteral("Канал"), 1000, flux::makeCounter(1)),
                       fluxChannel(QStringLiteral("Редкий"), 4, flux::makeCounter(1))},
                      12.72);
    }
    // The stepped steady clock is global to the process, so it is switched back for the tests that
    // follow.
    void TearDown() override {
        releaseServer();
        setSteppedSteadyTime(false);
    }
    // Wires block contacts 3, 6, 7 and 9 to the probe. The channel list goes in before the name,
    // because a name that is not in the list does not change the chosen channel. The check is an
    // EXPECT since a gtest ASSERT cannot be used in a function that returns a value.
    Rig make(const QString& channel, bool autoOn, std::int32_t frequency = 1) {
        Rig r = makeRig(host, kProgId, {{3, kFloat}, {6, kDouble}, {7, kText}, {9, kDate}});
        host.pushServerChannels(*r.block);
        host.sendText(*r.block, 1, channel);
        host.put(*r.block, Auto, Variant(autoOn));
        host.put(*r.block, Frequency, Variant(frequency));
        EXPECT_TRUE(waitForSteadySleepers(1)) << "the module thread sleeps before the clock is stepped";
        return r;
    }
    static void tick() { stepSteady(20, 1); }
    static std::vector<double> doubles(const Probe& p) {
        std::vector<double> out;
        for (const Received& got : p.received)
            if (got.member == DISPID_KUV_REFRESHDATA5 && got.pin == kDouble) out.push_back(got.dvalue);
        return out;
    }
    // Word and type are passed separately, so a test can send the bits of one type under the label
    // of another.
    static void pulse(const Rig& r, std::int32_t pin, std::int32_t word, std::int32_t type) {
        sendWord(*r.block, pin, word, type);
    }
    TestHost host;
};

} // namespace

TEST_F(ServerTime, FrequencyIsBoundedAndAutoIsOffAtFirst) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_FALSE(host.get(c, Auto).toBool());
    EXPECT_EQ(host.get(c, Frequency).toInt(), 1);
    // Values below 1 are raised to 1 and values above 1000 are cut to 1000; both limits themselves
    // are accepted unchanged.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1}, {-5, 1}, {5000, 1000}, {10, 10}, {1000, 1000}};
    for (const auto& [set, kept] : cases) {
        host.put(c, Frequency, Variant(set));
        EXPECT_EQ(host.get(c, Frequency).toInt(), kept) << set;
    }
}

// The run starts at 12.72, so the grid is anchored at 12.0. At 10 Hz the first tick already owes
// the instants 12.1 to 12.7, seven in all; the anchor itself is not sent.
TEST_F(ServerTime, TheGridStartsAtTheWholeSecondOfTheRunStart) {
    Rig r = make(QStringLiteral("Канал;"), true, 10);
    host.start();
    tick();
    const std::vector<float> first = {12.1f, 12.2f, 12.3f, 12.4f, 12.5f, 12.6f, 12.7f};
    EXPECT_EQ(floatsOn(*r.sink, kFloat), first);
    const std::vector<double> times = doubles(*r.sink);
    ASSERT_EQ(times.size(), 7u);
    // The double output is checked far more finely than a float could show.
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 12.1 + 0.1 * double(i), 1e-9);

    // Each text is the start's local time plus the instant; the DATE is the start's plus the server time.
    std::vector<QString> texts;
    std::vector<double> dates;
    for (const Received& got : r.sink->received) {
        if (got.pin == kText) texts.push_back(got.text);
        if (got.pin == kDate) dates.push_back(got.dvalue);
    }
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts.front(), localText(kStart + 12.1));
    EXPECT_EQ(texts.back(), localText(kStart + 12.7));
    ASSERT_EQ(dates.size(), 7u);
    // Unlike the text, the DATE holds the current server time of 12.72 s and not the grid instant.
    // The tolerance of 1e-9 day is about 0.09 ms.
    EXPECT_NEAR(dates.front(), localOleDate(kStart) + 12.72 / 86400.0, 1e-9);

    r.sink->clear();
    // 12.77 has not reached the next instant, 12.8, so the tick must send nothing. The second step
    // to 12.82 passes it once.
    fluxServer().advance(0.05);
    tick();
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().advance(0.05);
    tick();
    EXPECT_EQ(floatsOn(*r.sink, kFloat), std::vector<float>{12.8f});
    fluxServer().advance(0.5);   // a late tick: one output per instant passed
    tick();
    // The probe was not cleared, so 12.8 is still in front. The step to 13.32 adds the five
    // instants 12.9 to 13.3.
    EXPECT_EQ(floatsOn(*r.sink, kFloat), (std::vector<float>{12.8f, 12.9f, 13.0f, 13.1f, 13.2f, 13.3f}));
}

TEST_F(ServerTime, JumpsOfTheClockStartTheGridAgainWithoutABacklog) {
    Rig r = make(QStringLiteral("Канал;"), true, 10);
    host.start();
    tick();
    struct Case {
        const char* what;
        double serverTime;
        std::vector<float> outputs;
    };
    // Each row starts where the previous one ended, so their order matters. The jump to 1012.75
    // restarts at 1012 and sends seven values instead of some ten thousand. Going back to 3.35
    // restarts at 3. The step to 4.25 is under a second, so the grid simply runs on from 3.4.
    const Case cases[] = {
        {"a jump far ahead", 1012.75, {1012.1f, 1012.2f, 1012.3f, 1012.4f, 1012.5f, 1012.6f, 1012.7f}},
        {"back in time", 3.35, {3.1f, 3.2f, 3.3f}},
        {"ahead within a second: every instant", 4.25, {3.4f, 3.5f, 3.6f, 3.7f, 3.8f, 3.9f, 4.0f, 4.1f, 4.2f}},
    };
    for (const Case& c : cases) {
        r.sink->clear();
        fluxServer().setServerTime(c.serverTime);
        tick();
        EXPECT_EQ(floatsOn(*r.sink, kFloat), c.outputs) << c.what;
    }

    // At 1000 Hz a jump of an hour gives at most one second's worth in one tick.
    host.put(*r.block, Frequency, Variant(std::int32_t(1000)));
    r.sink->clear();
    fluxServer().setServerTime(3604.5);
    tick();
    const std::vector<float> out = floatsOn(*r.sink, kFloat);
    // The grid restarts at 3604, and half a second at 1000 Hz makes 500 instants, 3604.001 to
    // 3604.5. Floats near 3604 lie about 0.00024 apart, so neighbouring milliseconds still differ.
    ASSERT_EQ(out.size(), 500u);
    EXPECT_EQ(out.front(), 3604.001f);
    EXPECT_EQ(out.back(), 3604.5f);
}

TEST_F(ServerTime, SyncAndStartPulses) {
    Rig r = make(QStringLiteral("Канал;"), false);
    // A probe of its own on contact 8 keeps the start text apart from the sync outputs.
    Rig start = withProbe(host, *r.block, {{8, kText}});
    pulse(r, 2, 1, VT_KUV_LONG);
    pulse(r, 5, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty() && start.sink->received.empty()) << "not connected outside a run";

    host.start();
    struct Case {
        const char* what;
        std::int32_t word, type;
        std::size_t outputs;
    };
    // Only the integer 1 counts as a sync pulse. Both float rows are refused, whether the value is
    // 1.0 or the raw bits equal 1, so the type is tested as well as the word.
    const Case cases[] = {
        {"integer 1", 1, VT_KUV_LONG, 1},
        {"1.0 as a float", floatBits(1.0f), VT_KUV_FLOAT, 0},
        {"the bits of 1 as a float", 1, VT_KUV_FLOAT, 0},
        {"0", 0, VT_KUV_LONG, 0},
    };
    for (const Case& c : cases) {
        r.sink->clear();
        pulse(r, 2, c.word, c.type);
        EXPECT_EQ(floatsOn(*r.sink, kFloat).size(), c.outputs) << c.what;
        EXPECT_EQ(doubles(*r.sink).size(), c.outputs) << c.what;
    }
    r.sink->clear();
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(floatsOn(*r.sink, kFloat), std::vector<float>{12.72f}) << "the exact channel time";
    // One pulse gives one message on each of the four wired contacts, and the date text comes
    // last.
    ASSERT_EQ(r.sink->received.size(), 4u);
    EXPECT_EQ(r.sink->received[3].pin, kText);
    EXPECT_EQ(r.sink->received[3].text, localText(kStart + 12.72));
    EXPECT_TRUE(start.sink->received.empty());

    // The start pulse: contact 8 only (any type).
    r.sink->clear();
    pulse(r, 5, 1, VT_KUV_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    ASSERT_EQ(start.sink->received.size(), 1u);
    // The start text is the server's start without the 12.72 s that have passed since.
    EXPECT_EQ(start.sink->received[0].text, localText(kStart));

    host.put(*r.block, Auto, Variant(true));
    r.sink->clear();
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty()) << "no sync pulse while Auto is on";
}

TEST_F(ServerTime, TheChannelIsFollowedByIdentifier) {
    Rig r = make(QStringLiteral("Редкий;"), false);
    host.start();
    pulse(r, 2, 1, VT_KUV_LONG);
    // At 4 Hz, 12.72 s lies in sample 50, and 50 / 4 = 12.5.
    EXPECT_EQ(floatsOn(*r.sink, kFloat), std::vector<float>{12.5f}) << "4 Hz: the sample at 12.5 s";

    // Inserting at position 0 moves the followed channel from position 1 to 2. A block that kept
    // the position would now read the 1000 Hz channel and send 12.72.
    fluxServer().addChannel(fluxChannel(QStringLiteral("Новый"), 100, nullptr), 0);
    processPending();
    r.sink->clear();
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(floatsOn(*r.sink, kFloat), std::vector<float>{12.5f}) << "moved to position 2";

    fluxServer().removeChannel(2);
    processPending();
    r.sink->clear();
    pulse(r, 2, 1, VT_KUV_LONG);
    host.put(*r.block, Auto, Variant(true));
    // Two seconds pass grid instants even at 1 Hz, so silence here comes from the missing channel
    // and not from an early tick.
    fluxServer().advance(2.0);
    tick();
    EXPECT_TRUE(r.sink->received.empty()) << "the channel has gone: only polls";

    // An empty text leaves no channel; a name the list lacks keeps it.
    host.stop();
    host.pushServerChannels(*r.block);
    host.sendText(*r.block, 1, QStringLiteral("Канал;"));
    host.sendText(*r.block, 1, QStringLiteral("Нет такого;"));
    host.put(*r.block, Auto, Variant(false));
    host.start();
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(floatsOn(*r.sink, kFloat).size(), 1u);
    // The empty text takes effect during the run, without a restart.
    host.sendText(*r.block, 1, QString());
    r.sink->clear();
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
}

// The thread comes with the first block, is shared by the second and ends when the last block is
// destroyed.
TEST_F(ServerTime, OneThreadForTheModule) {
    EXPECT_EQ(threadsNamed(kThread), 0);
    Rig a = make(QStringLiteral("Канал;"), true, 10);
    Rig b = make(QStringLiteral("Канал;"), true, 10);
    EXPECT_EQ(threadsNamed(kThread), 1);
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.start();
    tick();
    EXPECT_EQ(floatsOn(*a.sink, kFloat).size(), 7u);
    host.destroy(*a.block);
    fluxServer().advance(0.1);
    tick();
    // Seven instants from the first tick and 12.8 from the second: destroying one block in the
    // middle of a run leaves the other's grid intact.
    EXPECT_EQ(floatsOn(*b.sink, kFloat).size(), 8u);
    EXPECT_EQ(threadsNamed(kThread), 1);
    host.destroy(*b.block);
    EXPECT_EQ(threadsNamed(kThread), 0);
}

TEST_F(ServerTime, ARunWithoutAConnectionStaysSilentAndIsLogged) {
    Rig r = make(QStringLiteral("Канал;"), true, 10);
    clearEventLog();
    fluxServer().setConnectResult(flux::FLUX_GONE);
    host.start();
    // The server accepts connections again straight after the start, so the silence below shows
    // that a failed connection is not retried within the run.
    fluxServer().setConnectResult(flux::FLUX_OK);
    fluxServer().advance(1.0);
    tick();
    pulse(r, 5, 1, VT_KUV_LONG);
    // Sync pulses are ignored while Auto is on, so it is switched off to make the missing
    // connection the only reason for silence.
    host.put(*r.block, Auto, Variant(false));
    pulse(r, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_FALSE(eventLogRecords(QStringLiteral("KUV")).empty());

    // The next run connects.
    host.stop();
    host.start();
    pulse(r, 2, 1, VT_KUV_LONG);
    // The server went on from 12.72 by 1.0 s during the silent run.
    EXPECT_EQ(floatsOn(*r.sink, kFloat), std::vector<float>{13.72f});
}
