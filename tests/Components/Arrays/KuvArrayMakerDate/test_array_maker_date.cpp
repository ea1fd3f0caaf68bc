// The date array maker through the test host: moments from the stepped computer
// clock, the stepped data-server clock and a channel's clock in several time
// zones, the sliding window, pulses and sizes, skipped reads, and the module's
// poll thread that ends with the last block.
#include "../array_test_helpers.h"

#include <component_rig.h>
#include <test_threads.h>

#include <Flux.h>

#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.ArrayMakerDate.1");
// ArrayAutoSize, ArraySize and TimeSource are put and read as properties; ClearArray is called as
// a method.
enum : DISPID { ArrayAutoSize = 1, ArraySize = 2, ClearArray = 3, TimeSource = 4 };
constexpr std::int32_t kProbe = 8;
const QString kComputer = QStringLiteral("Компьютер");
const QString kServer = QStringLiteral("Kuv-сервер");
const QString kChannel = QStringLiteral("Измерительный канал");
// 2023-07-14 22:13:20 UTC: summer time where there is one, far from a change.
constexpr std::int64_t kStart = 1689372800;

// The server is one shared instance, so SetUp gives each test the same start: zone UTC, stepped
// server clock at kStart, two channels. TearDown ends the stepped clocks and the faults, which
// would otherwise reach the next test.
class ArrayMakerDate : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayMakerDate"));
        setZone("UTC");
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        FluxChannelConfig a, b;
        a.name = QStringLiteral("Давление");
        a.frequency = 1000;
        b.name = QStringLiteral("Температура");
        b.frequency = 10;
        // The order gives the positions: 0 is the 1000 Hz channel, 1 the 10 Hz one.
        // ReadsThatFailSkipThePulse removes position 0 twice and depends on it.
        cfg.channels = {a, b};
        server().configure(cfg);
        server().restart(double(kStart));
    }
    void TearDown() override {
        setSteppedSystemTime(std::nan(""));
        server().clearFaults();
        server().setClock(FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }
    // The C library keeps the zone it has read, so a change of TZ counts only after tzset().
    static void setZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    Rig make(const QString& source = QStringLiteral("Компьютер")) {
        Rig r = makeRig(host, kProgId, 2, kProbe);
        host.put(*r.block, TimeSource, Variant(source));
        return r;
    }
    // Contact 1 takes the integer 1 as a pulse; SlidingWindowAndPulses shows which other words are
    // not one.
    static void pulse(const TestHost::Component& c) { sendWord(c, 1, 1, VT_KUV_LONG); }
    // The moments sent, as the integers in the element slots.
    static std::vector<std::vector<std::int32_t>> moments(const Rig& r) {
        std::vector<std::vector<std::int32_t>> out;
        for (const Received& got : r.sink->received) {
            if (got.member != DISPID_KUV_REFRESHDATA2) continue;
            // The array is announced as floats although its slots hold integers.
            EXPECT_EQ(got.type, ARRAY_FLOAT);
            std::vector<std::int32_t> m(got.floats.size());
            // The bits are copied, not converted: near 1.69e9 neighbouring floats lie 128 apart,
            // so a float value could not hold single seconds. The empty check keeps a null data
            // pointer away from memcpy.
            if (!m.empty()) std::memcpy(m.data(), got.floats.data(), m.size() * sizeof(std::int32_t));
            out.push_back(m);
        }
        return out;
    }
    TestHost host;
};

using Moments = std::vector<std::vector<std::int32_t>>;
constexpr std::int32_t T = std::int32_t(kStart);

} // namespace

// The expected seconds are the same in each zone, so a shift by local time would fail here.
TEST_F(ArrayMakerDate, EachSourceAddsItsMoment) {
    for (const char* zone : {"UTC", "Europe/Moscow", "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        setZone(zone);
        // Each zone needs the server back at kStart, because the advances below add up: 2.5, then
        // 12.5, then 20.46 s.
        server().restart(double(kStart));
        {
            SCOPED_TRACE("computer");
            Rig r = make(kComputer);
            // Fractions are dropped, not rounded: T + 0.75 gives T and T + 3.2 gives T + 3.
            setSteppedSystemTime(double(T) + 0.75);
            pulse(*r.block);
            pulse(*r.block);
            setSteppedSystemTime(double(T) + 3.2);
            pulse(*r.block);
            EXPECT_EQ(moments(r), (Moments{{T}, {T, T}, {T, T, T + 3}}));
        }
        {
            SCOPED_TRACE("data server");
            Rig r = make(kServer);
            server().advance(2.5);
            pulse(*r.block);
            server().advance(10.0);
            pulse(*r.block);
            EXPECT_EQ(moments(r), (Moments{{T + 2}, {T + 2, T + 12}}));
        }
        {
            SCOPED_TRACE("measuring channel");
            Rig r = make(kChannel);
            host.pushServerChannels(*r.block);
            // Contact 6 takes the channel's name as text closed by a semicolon.
            sendWord(*r.block, 6, 0, VT_KUV_TEXT2, QStringLiteral("Температура;"));
            server().advance(7.96);   // 20.46 s: the channel of 10 Hz has its newest sample at 20.4 s
            pulse(*r.block);
            sendWord(*r.block, 6, 0, VT_KUV_TEXT2, QStringLiteral("давление;"));   // letter case ignored
            // At 1000 Hz the newest sample is within a millisecond or so of 20.46 s, so the whole
            // second is 20 again.
            pulse(*r.block);
            EXPECT_EQ(moments(r), (Moments{{T + 20}, {T + 20, T + 20}}));
        }
    }
}

TEST_F(ArrayMakerDate, SlidingWindowAndPulses) {
    Rig r = make(kComputer);
    TestHost::Component& m = *r.block;
    host.put(m, ArrayAutoSize, Variant(false));
    host.put(m, ArraySize, Variant(std::int32_t(3)));
    setSteppedSystemTime(double(T));
    pulse(m);   // the window is filled with consecutive seconds up to now
    setSteppedSystemTime(double(T + 5));
    pulse(m);
    sendWord(m, 1, floatBits(1.0f), VT_KUV_FLOAT);   // no pulse
    sendWord(m, 1, 2, VT_KUV_LONG);                  // no pulse
    sendWord(m, 1, 1, VT_KUV_FLOAT);                 // a pulse is an integer
    // With three slots the first result fits a fill of T - 2, T - 1, T that slides by one for the
    // pulse's own moment, giving T - 1, T, T. The next pulse drops T - 1 and appends T + 5. The
    // three words that are no pulse add no array.
    EXPECT_EQ(moments(r), (Moments{{T - 1, T, T}, {T, T, T + 5}}));

    r.sink->clear();
    sendWord(m, 3, 1, VT_KUV_LONG);   // a reset sends nothing; the next pulse fills the window again
    pulse(m);
    // Contact 4 sets the size from a float and cuts the fraction, so 2.7 becomes 2; 0 and -4 below
    // are raised to 1.
    sendWord(m, 4, floatBits(2.7f), VT_KUV_FLOAT);
    EXPECT_EQ(host.get(m, ArraySize).toInt(), 2);
    pulse(m);
    for (float size : {0.0f, -4.0f}) {
        sendWord(m, 4, floatBits(size), VT_KUV_FLOAT);
        EXPECT_EQ(host.get(m, ArraySize).toInt(), 1);
    }
    pulse(m);
    pulse(m);
    const std::int32_t t = T + 5;
    EXPECT_EQ(moments(r), (Moments{{t - 1, t, t}, {t, t}, {t}, {t}}));

    // Auto size: a reset sends nothing, the count starts again.
    r.sink->clear();
    // Switching to auto size drops the old window: the first pulse sends one moment, not two.
    host.put(m, ArrayAutoSize, Variant(true));
    pulse(m);
    pulse(m);
    sendWord(m, 3, 1, VT_KUV_LONG);
    EXPECT_EQ(host.get(m, ArraySize).toInt(), 0);
    pulse(m);
    // The method does the same as the reset on contact 3: the next array has one moment again.
    host.call(m, ClearArray, {});
    pulse(m);
    EXPECT_EQ(moments(r), (Moments{{t}, {t, t}, {t}, {t}}));

    // A run start clears; neither start nor stop sends.
    pulse(m);
    host.start();
    pulse(m);
    host.stop();
    // The pulse before the stop had added a moment, so a size of 0 shows that the stop empties the
    // array too.
    EXPECT_EQ(host.get(m, ArraySize).toInt(), 0);
    EXPECT_EQ(moments(r).back(), (std::vector<std::int32_t>{t}));
}

TEST_F(ArrayMakerDate, ReadsThatFailSkipThePulse) {
    {
        SCOPED_TRACE("no channel chosen yet");
        Rig r = make(kChannel);
        host.pushServerChannels(*r.block);
        pulse(*r.block);
        sendWord(*r.block, 6, 0, VT_KUV_TEXT2, QStringLiteral("Нет такого;"));   // no channel bears the name
        pulse(*r.block);
        EXPECT_TRUE(moments(r).empty());
        sendWord(*r.block, 6, 0, VT_KUV_TEXT2, QStringLiteral("Давление;"));
        pulse(*r.block);
        sendWord(*r.block, 6, 0, VT_KUV_TEXT2, QStringLiteral("Нет такого;"));   // the channel stays
        pulse(*r.block);
        EXPECT_EQ(moments(r).size(), 2u);
        // The same contact with an integer type is ignored even though a text comes with it, so
        // the choice stays on the first channel.
        sendWord(*r.block, 6, 0, VT_KUV_LONG, QStringLiteral("Температура;"));   // not a name
        server().removeChannel(0);   // the chosen position now holds the other channel
        server().removeChannel(0);   // and then none
        pulse(*r.block);
        EXPECT_EQ(moments(r).size(), 2u);
    }
    {
        SCOPED_TRACE("a gone server");
        Rig r = make(kServer);
        server().setGone(true);
        pulse(*r.block);
        server().setGone(false);
        pulse(*r.block);
        // One moment only: the failed read leaves no gap or placeholder in the array.
        EXPECT_EQ(moments(r), (Moments{{T}}));
    }
}

TEST_F(ArrayMakerDate, TimeSourceTexts) {
    TestHost::Component& m = host.create(kProgId);
    EXPECT_EQ(host.get(m, TimeSource).toString(), kComputer);
    for (const QString& t : {kServer, kChannel, kComputer}) {
        host.put(m, TimeSource, Variant(t));
        EXPECT_EQ(host.get(m, TimeSource).toString(), t);
    }
    // Source texts are compared with letter case, unlike the channel names on contact 6.
    host.put(m, TimeSource, Variant(QStringLiteral("компьютер")));
    EXPECT_EQ(host.get(m, TimeSource).toString(), kServer) << "a text of no choice selects the data server";
    EXPECT_TRUE(host.get(m, ArrayAutoSize).toBool());
    // The size is put while auto size is on and read after it is off; by then 700000 has been cut
    // to the limit.
    host.put(m, ArraySize, Variant(std::int32_t(700000)));
    host.put(m, ArrayAutoSize, Variant(false));
    EXPECT_EQ(host.get(m, ArraySize).toInt(), KUV_MAX_ARRAY);
}

TEST_F(ArrayMakerDate, AutoSizeSlidesAtTheBufferEnd) {
    TestHost::Component& m = host.create(kProgId);
    setSteppedSystemTime(double(T));
    for (std::int32_t i = 0; i < KUV_MAX_ARRAY; ++i) pulse(m);
    // The probe is linked only after the buffer is full. Linked earlier, it would keep an array
    // for each pulse, of 1 up to KUV_MAX_ARRAY elements.
    Rig r = withProbe(host, m, {{2, kProbe}});
    setSteppedSystemTime(double(T + 1));
    pulse(m);   // the 500001st moment
    const Moments got = moments(r);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_EQ(got[0].front(), T);
    EXPECT_EQ(got[0].back(), T + 1);
}

TEST_F(ArrayMakerDate, OnePollThreadWhileBlocksLive) {
    const char* name = "kuv-datepoll";
    EXPECT_EQ(threadsNamed(name), 0);
    TestHost::Component& a = host.create(kProgId);
    // A block in the design view counts for the thread as well as a running one.
    TestHost::Component& b = host.create(kProgId, false);
    EXPECT_EQ(threadsNamed(name), 1);
    host.destroy(a);
    EXPECT_EQ(threadsNamed(name), 1) << "the other block is still polled";
    host.destroy(b);
    EXPECT_EQ(threadsNamed(name), 0) << "joined with the last block";
    TestHost::Component& c = host.create(kProgId);
    EXPECT_EQ(threadsNamed(name), 1);
    host.destroy(c);
    EXPECT_EQ(threadsNamed(name), 0);
}
