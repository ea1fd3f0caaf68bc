// The channel interval reader through the test host: blocks of a simulated
// counter channel on the stepped data-server clock at decades 0 to 2 against the
// channel's formula, their times, the cut at the buffer, read errors injected into
// the server, channel names and pushes, the frequency-range texts, persistence and
// the module's poll thread.
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <Flux.h>

#include <kuv/persist.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

// Feeds a channel interval reader from a simulated data server and checks the samples and times it
// sends. The server is one shared instance, which `SetUp` configures and moves to 100 s on a
// stepped clock, so every block of samples can be computed exactly. `make` builds a block with its
// probe, hands it the channel list, names the counter on contact 1 and starts the run. After that
// each time sent to contact 2 causes one read, whose samples arrive on the probe's contact 8 and
// whose times arrive on contact 4.
const QString kProgId = QStringLiteral("Kuv.TimeArray.1");
enum : DISPID { Interval = 1, FreqRange = 2 };
// Contact numbers on the probe, not on the block: the block's output 4 goes to 8 and its output 5
// goes to 4.
constexpr std::int32_t kYProbe = 8, kXProbe = 4;
const QString kCounter = QStringLiteral("Счётчик");

FluxChannelConfig channel(const QString& name, double rate, std::shared_ptr<flux::FluxSource> source) {
    FluxChannelConfig c;
    c.name = name;
    c.frequency = rate;
    c.source = std::move(source);
    return c;
}

class TimeArray : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvTimeArray"));
        // With the stepped clock, time moves only through `advance`, so the newest sample does not
        // depend on how fast the test runs.
        server().setClock(FluxClock::Stepped);
        // Channel 0 gives the frequency list (2000 Hz); channel 1 counts its decade-0 samples.
        FluxConfig cfg;
        cfg.channels = {channel(QStringLiteral("Опорный"), 2000, flux::makeSine(10, 1)),
                        channel(kCounter, 1000, flux::makeCounter(1))};
        server().configure(cfg);
        server().restart(1.7e9);
        // Gives the counter 100 s of history, or 100000 samples at 1000 Hz, so the times used in
        // the tests lie inside it.
        server().advance(100.0);
    }
    void TearDown() override {
        // The server outlives the fixture. Faults or a stepped clock left behind would reach the
        // next test.
        server().clearFaults();
        server().setClock(FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A reader with its Y and (unless xLinked is false) X outputs on a probe, bound to the counter, running.
    Rig make(bool xLinked = true) {
        RigLinks links = {{4, kYProbe}};
        if (xLinked) links.push_back({5, kXProbe});
        Rig r = makeRig(host, kProgId, links);
        // The block gets the channel list before the name, so there is something to look the name
        // up in.
        host.pushServerChannels(*r.block);
        name(r, kCounter + u';');
        host.start();
        return r;
    }
    static void name(const Rig& r, const QString& text, std::int32_t word = 0) {
        // The text is a list of names, each ended by a semicolon. The word is normally 0; 65535
        // clears the channel instead.
        sendWord(*r.block, 1, word, VT_KUV_TEXT2, text);
    }
    // A contact carries a 32-bit word, so the time travels as the bits of a float and not as a
    // converted integer.
    static void at(const Rig& r, float t) { sendWord(*r.block, 2, floatBits(t), VT_KUV_FLOAT); }
    static std::vector<const Received*> arrays(const Rig& r, std::int32_t pin) {
        std::vector<const Received*> out;
        // The pointers refer to entries in the probe's own list and end with `clear`, so the tests
        // call this again after further reads.
        for (const Received& got : r.sink->received)
            if (got.member == DISPID_KUV_REFRESHDATA2 && got.pin == pin) out.push_back(&got);
        return out;
    }
    // The counter's block of n samples ending at the newest at or before t, at decade d.
    static std::vector<float> counterBlock(double t, int d, std::int32_t n) {
        const double m = std::pow(10.0, d);
        // The small addend keeps a product just below a whole number from being floored one too
        // low. For t = 60.25 and d = 1 the last index is 60.25 * 1000 / 10 = 6025; with n = 200
        // the first is 5826, and the values run from 58260 to 60250 in steps of 10.
        const auto last = std::int64_t(std::floor(t * 1000.0 / m + 1e-9));
        std::vector<float> v;
        for (std::int64_t j = last - n + 1; j <= last; ++j) v.push_back(float(double(j) * m));
        return v;
    }
    TestHost host;
};

} // namespace

// The range texts come from channel 0's 2000 Hz, but they only select the decade; the counter
// itself runs at 1000 Hz divided by 10 to the power of the decade. At decade 1 an interval of 2 s
// therefore holds 2 * 100 = 200 samples, and at decade 2 an interval of 0.25 s holds 2.5, cut to
// 2.
TEST_F(TimeArray, BlocksOfTheCounterAtDecadesZeroToTwo) {
    struct Case {
        const char* range;   // the FreqRange text (of channel 0's 2000 Hz)
        int decade;
        float interval, time;
        std::int32_t count;
    };
    const Case cases[] = {
        {"2000.000", 0, 0.5f, 50.0f, 500},
        {"200.000", 1, 2.0f, 60.25f, 200},
        {"20.000", 2, 10.0f, 80.0f, 100},
        {"20.000", 2, 0.25f, 80.0f, 2},   // 2.5 samples: truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Rig r = make();
        host.put(*r.block, FreqRange, Variant(QString::fromLatin1(c.range)));
        EXPECT_EQ(host.get(*r.block, FreqRange).toString(), QString::fromLatin1(c.range));
        host.put(*r.block, Interval, Variant(c.interval));
        at(r, c.time);
        const auto ys = arrays(r, kYProbe), xs = arrays(r, kXProbe);
        ASSERT_EQ(ys.size(), 1u);
        ASSERT_EQ(xs.size(), 1u);
        EXPECT_EQ(ys[0]->value, c.count);
        EXPECT_EQ(ys[0]->floats, counterBlock(c.time, c.decade, c.count));
        ASSERT_EQ(xs[0]->floats.size(), std::size_t(c.count));
        // Seconds between samples at this decade: 0.001, 0.01 or 0.1. The times start at the
        // requested time minus the interval, so the first case begins at 49.5.
        const double step = std::pow(10.0, c.decade) / 1000.0;
        for (std::int32_t i = 0; i < c.count; ++i)
            EXPECT_NEAR(xs[0]->floats[std::size_t(i)], double(c.time) - double(c.interval) + i * step, 1e-4) << i;
        // `make` starts the host again for the next case, so the run is ended here.
        host.stop();
    }
}

TEST_F(TimeArray, TimesAndIntervalsAtTheEdges) {
    Rig r = make();
    host.put(*r.block, Interval, Variant(1.0f));
    at(r, 500.0f);   // later than the channel's 100 s: the block ending now
    ASSERT_EQ(arrays(r, kYProbe).size(), 1u);
    // The block holds 99001 to 100000, the last 1000 samples of the 100 s, as if 100 had been
    // asked for.
    EXPECT_EQ(arrays(r, kYProbe)[0]->floats, counterBlock(100.0, 0, 1000));
    EXPECT_NEAR(arrays(r, kXProbe)[0]->floats.front(), 99.0, 1e-4);

    // An interval of 0 or below sends empty arrays; contact 3 sets the interval (any type: its bits).
    r.sink->clear();
    // Zero has the same bits as an integer and as a float, and the next send uses the float type;
    // the value is taken from the bits in both cases.
    sendWord(*r.block, 3, floatBits(0.0f), VT_KUV_LONG);
    at(r, 50.0f);
    sendWord(*r.block, 3, floatBits(-2.0f), VT_KUV_FLOAT);
    at(r, 50.0f);
    EXPECT_EQ(host.get(*r.block, Interval).toFloat(), -2.0f);
    for (std::int32_t pin : {kYProbe, kXProbe}) {
        // Two requests gave two arrays on each output, both with a count of 0. An empty interval
        // is thus reported, unlike a failed read, which sends nothing.
        ASSERT_EQ(arrays(r, pin).size(), 2u) << pin;
        for (const Received* got : arrays(r, pin)) EXPECT_EQ(got->value, 0);
    }
}

// 25 s at 25000 Hz would be 625000 samples, more than `KUV_MAX_ARRAY`. The newest ones are kept:
// they end at 30 * 25000 = 750000 and begin at 250001, which is 500000 samples.
TEST_F(TimeArray, ACountBeyondTheBufferIsCut) {
    FluxConfig cfg;
    cfg.channels = {channel(kCounter, 25000, flux::makeCounter(1))};
    // The new configuration has to be in place before `make`, which hands the channel list to the
    // block. The counter is now channel 0.
    server().configure(cfg);
    server().restart(1.7e9);
    server().advance(30.0);
    Rig r = make();
    host.put(*r.block, Interval, Variant(25.0f));
    at(r, 30.0f);
    const auto ys = arrays(r, kYProbe), xs = arrays(r, kXProbe);
    ASSERT_EQ(ys.size(), 1u);
    ASSERT_EQ(ys[0]->floats.size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(ys[0]->floats.front(), 250001.0f);
    EXPECT_EQ(ys[0]->floats.back(), 750000.0f);
    ASSERT_EQ(xs[0]->floats.size(), std::size_t(KUV_MAX_ARRAY));
    // 500000 samples at 25000 Hz cover 20 s, so the times begin at 30 - 20 = 10 and not at 30 - 25
    // = 5.
    EXPECT_NEAR(xs[0]->floats.front(), 10.0, 1e-4) << "the times of the samples read, not of the interval's start";
    EXPECT_NEAR(xs[0]->floats.back(), 30.0 - 1.0 / 25000, 1e-3);
}

TEST_F(TimeArray, FailedReadsSendNothing) {
    Rig r = make();
    host.put(*r.block, Interval, Variant(0.01f));
    // One injected error fails one read. The same request repeated right after succeeds, so a
    // failure leaves the block able to read again.
    server().injectReadErrors(1);
    at(r, 50.0f);
    EXPECT_TRUE(r.sink->received.empty());
    at(r, 50.0f);
    EXPECT_EQ(arrays(r, kYProbe).size(), 1u);
    server().injectReadErrors(1, flux::FLUX_NOT_WORKING);
    at(r, 50.0f);
    at(r, -1.0f);   // before the server's first sample
    EXPECT_EQ(arrays(r, kYProbe).size(), 1u);
    server().setGone(true);
    at(r, 50.0f);
    server().setGone(false);
    EXPECT_EQ(arrays(r, kYProbe).size(), 1u);
    // Both outputs have exactly one array, so none of the failed reads sent times without samples
    // or samples without times.
    EXPECT_EQ(arrays(r, kXProbe).size(), 1u);
}

// The link on contact 5 is made and removed during the run, and the following reads respect it.
// Three reads give three sample arrays but only one array of times.
TEST_F(TimeArray, TimesGoOutOnlyWhenLinked) {
    Rig r = make(false);
    host.put(*r.block, Interval, Variant(0.01f));
    at(r, 50.0f);
    EXPECT_EQ(arrays(r, kYProbe).size(), 1u);
    EXPECT_TRUE(arrays(r, kXProbe).empty());
    host.link(*r.block, 5, *r.sinkComponent, kXProbe);
    at(r, 50.0f);
    EXPECT_EQ(arrays(r, kXProbe).size(), 1u);
    host.unlink(*r.block, 5, *r.sinkComponent, kXProbe);
    processPending();
    at(r, 50.0f);
    EXPECT_EQ(arrays(r, kYProbe).size(), 3u);
    EXPECT_EQ(arrays(r, kXProbe).size(), 1u);
}

TEST_F(TimeArray, ChannelNamesAndPushes) {
    Rig r = make(false);
    // Two milliseconds hold 2 samples of the 1000 Hz counter but 4 of the 2000 Hz channel, so the
    // size of an array tells which channel was read.
    host.put(*r.block, Interval, Variant(0.002f));
    auto sent = [&] { return arrays(r, kYProbe).size(); };
    at(r, 50.0f);
    EXPECT_EQ(sent(), 1u);

    name(r, QStringLiteral("счётчик;"));   // names match with their letter case
    at(r, 50.0f);
    // A name that is not found leaves the block without a channel, rather than reading the one
    // bound before; the count stays at 1.
    name(r, QStringLiteral("Нет такого;"));
    at(r, 50.0f);
    EXPECT_EQ(sent(), 1u);

    name(r, QStringLiteral("Опорный;") + kCounter + u';');   // the first name counts
    at(r, 50.0f);
    ASSERT_EQ(sent(), 2u);
    EXPECT_EQ(arrays(r, kYProbe).back()->floats.size(), 4u) << "2000 Hz for 2 ms";

    // A push re-resolves the name: the counter moved to position 2.
    name(r, kCounter + u';');
    // Inserting at position 0 moves the counter from 1 to 2. Position 1 is then the 2000 Hz
    // channel, so a block that kept its old position would send 4 samples instead of the counter's
    // 2.
    server().addChannel(channel(QStringLiteral("Новый"), 10, nullptr), 0);
    host.pushServerChannels(*r.block);
    at(r, 50.0f);
    ASSERT_EQ(sent(), 3u);
    EXPECT_EQ(arrays(r, kYProbe).back()->floats, counterBlock(50.0, 0, 2));

    // The word 65535 clears the channel, and a later push does not bring it back.
    name(r, kCounter + u';', 0xFFFF);
    at(r, 50.0f);
    host.pushServerChannels(*r.block);
    at(r, 50.0f);
    EXPECT_EQ(sent(), 3u);

    // A name that a push no longer finds keeps the old position.
    name(r, kCounter + u';');
    // The channel at position 2 changes its name but keeps its rate and kind of source, so reading
    // it by the old position still succeeds.
    server().updateChannel(2, channel(QStringLiteral("Другой"), 1000, flux::makeCounter(1)));
    host.pushServerChannels(*r.block);
    at(r, 50.0f);
    EXPECT_EQ(sent(), 4u);
    host.stop();
    at(r, 50.0f);
    EXPECT_EQ(sent(), 4u) << "outside a run nothing is read";
}

TEST_F(TimeArray, FrequencyRangesAndPersistence) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_EQ(host.get(c, Interval).toFloat(), 1.0f);
    EXPECT_EQ(host.get(c, FreqRange).toString(), QStringLiteral("2000.000"));
    // The list is 2000 Hz divided by 10 for each decade, from decade 0 to decade 4, always with
    // three digits after the point.
    const char* texts[] = {"2000.000", "200.000", "20.000", "2.000", "0.200"};
    for (const char* t : texts) {
        host.put(c, FreqRange, Variant(QString::fromLatin1(t)));
        EXPECT_EQ(host.get(c, FreqRange).toString(), QString::fromLatin1(t));
    }
    // The comparison is by text: "2000" equals the first entry as a number but not as a string.
    host.put(c, FreqRange, Variant(QStringLiteral("2000")));
    EXPECT_EQ(host.get(c, FreqRange).toString(), QStringLiteral("2000.000")) << "no such text: decade 0";

    host.put(c, FreqRange, Variant(QStringLiteral("20.000")));
    host.put(c, Interval, Variant(2.5f));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Декада"))->toInt(), 2);
    EXPECT_EQ(bag.find(QStringLiteral("Значение диапазона"))->toFloat(), 2.5f);
    TestHost::Component& other = host.create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, FreqRange).toString(), QStringLiteral("20.000"));
    EXPECT_EQ(host.get(other, Interval).toFloat(), 2.5f);
    // The last decade is 4, so a stored 9 must be limited on the way in or when read; the property
    // then gives the last text.
    bag.set(QStringLiteral("Декада"), Variant(std::int32_t(9)));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    Variant v;
    EXPECT_EQ(getProperty(other.dispatch(), FreqRange, &v), S_OK) << "a stored decade is bounded";
    EXPECT_EQ(v.toString(), QStringLiteral("0.200"));

    EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
}

TEST_F(TimeArray, OnePollThreadWhileBlocksLive) {
    const char* name = "kuv-timepoll";
    // The count covers the whole process, so blocks from earlier tests must be gone by now.
    EXPECT_EQ(threadsNamed(name), 0);
    TestHost::Component& a = host.create(kProgId);
    // The second block is created in the other view mode, and the two still share one thread.
    TestHost::Component& b = host.create(kProgId, false);
    EXPECT_EQ(threadsNamed(name), 1);
    host.destroy(a);
    EXPECT_EQ(threadsNamed(name), 1);
    // The count is read at once, so the thread must have ended by the time the last block's
    // destruction returns.
    host.destroy(b);
    EXPECT_EQ(threadsNamed(name), 0);
    // A new block after the thread has ended must start it again, which a one-time start per
    // process would not do.
    TestHost::Component& c = host.create(kProgId);
    EXPECT_EQ(threadsNamed(name), 1);
    host.destroy(c);
    EXPECT_EQ(threadsNamed(name), 0);
}
