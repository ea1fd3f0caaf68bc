// The STA/LTA detector through the test host on simulated channels and the
// stepped clocks: a synthetic event triggers and ends at known times and gives
// its frame; refused starts; a rate whose half-second block does not divide
// 100000; stopping and closing while the frame's worker runs.
#include <component_rig.h>

#include <Flux.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.DetectorSTA_LTA.1");
// The ids count up from 1 in this order, so ID_SIGNAL is 2 and ID_AFTER is 10; a name inserted in
// the middle would shift every property after it.
enum : DISPID { ID_ACTIVATE = 1, ID_SIGNAL, ID_VITALITY, ID_FMIN, ID_FMAX, ID_STA, ID_LTA, ID_THRESHOLD, ID_BEFORE, ID_AFTER };

// Server seconds, shared by the signal and by the checks of the trigger times. The 8 s hold 32
// whole periods of 4 Hz, so the burst starts and ends at zero without a step.
constexpr double kOnset = 40.0, kEventEnd = 48.0;

// Background of three sines, an 8 s burst of 4 Hz from 40 s on.
double quake(double t, double scale) {
    constexpr double pi = 3.14159265358979323846;
    double v = std::sin(2 * pi * 2.3 * t) + 0.7 * std::sin(2 * pi * 3.7 * t + 1) + 0.5 * std::sin(2 * pi * 6.1 * t + 2);
    // The scale acts on the burst alone: the background, at most 1 + 0.7 + 0.5 = 2.2, is the same
    // on every channel, while the burst reaches 15 at scale 1.
    if (t >= kOnset && t < kEventEnd) v += 15 * scale * std::sin(2 * pi * 4 * (t - kOnset));
    return v;
}

FluxChannelConfig channel(const QString& name, double frequency, std::int32_t id, double scale) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = QStringLiteral("мкм/с");
    c.frequency = frequency;
    c.id = id;
    c.maxLevel = 100;
    c.minLevel = -100;
    // The scale is captured by value because the function is kept in the configuration and called
    // after this one has returned.
    c.source = flux::makeFunction([scale](double t) { return quake(t, scale); });
    return c;
}

// Two clocks are stepped by hand: the server's, which decides what data exists, and the steady
// one, which drives the timers. A test calls make(), starts the host, then calls tick() until the
// signal has reached the wanted second. The frame's worker is not bound to either clock, so its
// results have to be waited for in real time.
class DetectorStaLta : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvDetectorSTA_LTA"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        cfg.channels = {channel(QStringLiteral("X"), 100, 0x201, 1.0), channel(QStringLiteral("Y"), 100, 0x202, 0.8),
                        channel(QStringLiteral("Z"), 100, 0x203, 0.5), channel(QStringLiteral("Медленный"), 40, 0x204, 1),
                        channel(QStringLiteral("Y60"), 60, 0x205, 1), channel(QStringLiteral("F300"), 300, 0x206, 1)};
        server().configure(cfg);
        // Starting at 1 s leaves 39 s of background before the burst, more than the 10 s long
        // window that make() sets.
        server().setServerTime(1.0);
    }
    // The server is one instance for the whole process, so the clocks are put back for whatever
    // runs next. The host is a member and is destroyed only after this.
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A detector with short windows, its outputs on probes.
    TestHost::Component& make(const std::vector<QString>& names) {
        TestHost::Component& c = host.create(kProgId, true);
        processPending();
        host.pushServerChannels(c);
        processPending();
        host.put(c, ID_STA, Variant(1.0f));
        host.put(c, ID_LTA, Variant(10.0f));
        // One name means a scalar detector; with three names the signal type keeps its default,
        // the three-component vector. A single name left in vector mode would lack its Y and Z
        // channels.
        if (names.size() == 1) host.put(c, ID_SIGNAL, Variant(QStringLiteral("Скалярный")));
        // Input contacts count from 1, so names[0] goes to contact 1; each name is sent with a
        // closing semicolon.
        for (std::size_t i = 0; i < names.size(); ++i) host.sendText(c, std::int32_t(i) + 1, names[i] + QStringLiteral(";"));
        vitality = &host.createProbe(true, 0, &vitalityC);
        host.link(c, 6, *vitalityC, 2);
        flag = &host.createProbe(true, 0, &flagC);
        host.link(c, 8, *flagC, 4);
        time = &host.createProbe(true, 0, &timeC);
        host.link(c, 9, *timeC, 6);
        ident = &host.createProbe(true, 0, &identC);
        host.link(c, 14, *identC, 4);
        // Contacts 10 to 13 land in data[0] to data[3]: the X, Y and Z frames, then the amplitude.
        for (int k = 0; k < 4; ++k) {
            data[k] = &host.createProbe(true, 0, &dataC[k]);
            host.link(c, 10 + k, *dataC[k], 8);
        }
        return c;
    }
    // One 20 ms tick after the server's clock moved on by dt.
    static void tick(double dt) {
        // The server moves first, so that a timer fired by the steady step already finds the new
        // data. The steady step stays 20 ms whatever dt is: with dt = 0.5, one second of data
        // costs 40 ms of steady time.
        server().advance(dt);
        advanceSteadyTime(20);
        processPending();
    }
    // The worker runs on its own thread: handle messages until the time text came (bounded).
    bool waitForTime() {
        // The deadline uses the real clock, since the stepped one stands still in this loop and
        // would never run out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            processPending(5);
            // Empty texts are passed over because they carry no result. The whole list is
            // searched, so a text that came before the call counts too.
            for (const Received& r : time->received)
                if (!r.text.isEmpty()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    std::vector<float> vitalityValues() const { return floatsOf(*vitality); }

    TestHost host;
    // These point to the probes of the latest make(); a second call redirects them, and the
    // helpers then no longer see the earlier detector.
    Probe *vitality = nullptr, *flag = nullptr, *time = nullptr, *ident = nullptr, *data[4] = {};
    TestHost::Component *vitalityC = nullptr, *flagC = nullptr, *timeC = nullptr, *identC = nullptr, *dataC[4] = {};
};

} // namespace

TEST_F(DetectorStaLta, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Детектор STA/LTA"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 14u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал X"));
    EXPECT_EQ(pins.at(8).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(9).name, QStringLiteral("Time"));
    EXPECT_EQ(pins.at(13).contactType, OUT_PARRAY);
    EXPECT_EQ(pins.at(13).valueKind, 101);
    EXPECT_EQ(pins.at(14).name, QStringLiteral("Канал амплитуды"));
    // Setter rules.
    EXPECT_EQ(host.get(c, ID_SIGNAL).toString(), QStringLiteral("Векторный 3D"));
    host.put(c, ID_THRESHOLD, Variant(1.2f));
    EXPECT_FLOAT_EQ(host.get(c, ID_THRESHOLD).toFloat(), 3.0f);
    host.put(c, ID_FMAX, Variant(60.0f));   // above half the default 100 Hz
    EXPECT_FLOAT_EQ(host.get(c, ID_FMAX).toFloat(), 10.0f);
    // This relies on the refusal just above: with Fmax still 10, a lower limit of 12 is out of
    // range, whereas an accepted 60 would have made it valid.
    host.put(c, ID_FMIN, Variant(12.0f));   // above Fmax
    EXPECT_FLOAT_EQ(host.get(c, ID_FMIN).toFloat(), 0.5f);
    host.put(c, ID_SIGNAL, Variant(QStringLiteral("Скалярный")));
    EXPECT_EQ(host.get(c, ID_SIGNAL).toString(), QStringLiteral("Скалярный"));
}

TEST_F(DetectorStaLta, SyntheticEventTriggersEndsAndGivesItsFrame) {
    TestHost::Component& c = make({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    host.start();
    processPending();
    ASSERT_FALSE(ident->received.empty());   // both output channels made
    // Contact 14 gives the channel's id, not its position; readData() and channel() need the
    // index, which is negative when the id is unknown.
    const std::int32_t amplitude = server().indexOfId(ident->received.back().value);
    ASSERT_GE(amplitude, 0);
    double on = -1, off = -1;
    // Kept across ticks so that each message is looked at once and dated with the tick it came in;
    // the times are therefore exact to 0.5 s.
    std::size_t seen = 0;
    while (server().serverTime() < 70) {
        tick(0.5);
        for (; seen < flag->received.size(); ++seen) {
            const std::int32_t v = flag->received[seen].value;
            if (v == 1 && on < 0) on = server().serverTime();
            // A 0 sent before the first trigger is not an end, hence the test of `on`.
            if (v == 0 && on > 0 && off < 0) off = server().serverTime();
        }
    }
    EXPECT_GE(on, kOnset);
    EXPECT_LE(on, kOnset + 1.5);
    EXPECT_GE(off, kEventEnd);
    EXPECT_LE(off, kEventEnd + 12);
    // The data contacts are checked below without another wait, so the frame must have been
    // delivered by the time this text is seen.
    ASSERT_TRUE(waitForTime());
    // The computer's time, "dd.MM.yyyy hh:mm:ss.zz" at 100 Hz.
    const QString text = time->received.back().text;
    // Ten characters of date, a space, eight of time, then a point and two decimals for the 0.01 s
    // sample period: 22.
    EXPECT_EQ(text.size(), 22) << text.toStdString();
    EXPECT_EQ(text.mid(2, 1), QStringLiteral("."));

    // The frame: the same length on every contact; the noise before the onset denoised away.
    std::size_t n = 0;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(data[k]->received.size(), 1u) << k;
        const std::vector<float>& a = data[k]->received.front().floats;
        if (k == 0) n = a.size();
        EXPECT_EQ(a.size(), n);
    }
    // Ten seconds at 100 Hz. This also keeps the fixed 300-sample loop below inside the array.
    ASSERT_GE(n, 1000u);
    const std::vector<float>& x = data[0]->received.front().floats;
    const std::vector<float>& amp = data[3]->received.front().floats;
    float quiet = 0, loud = 0, ampLoud = 0;
    // The first 3 s of the frame lie before the onset, so they hold background only.
    for (std::size_t i = 0; i < 300; ++i) quiet = std::max(quiet, std::fabs(x[i]));
    for (std::size_t i = 0; i < n; ++i) {
        loud = std::max(loud, std::fabs(x[i]));
        ampLoud = std::max(ampLoud, amp[i]);
        EXPECT_GE(amp[i], 0.0f);
    }
    EXPECT_GT(loud, 8.0f);
    // The bursts are in phase with scales 1, 0.8 and 0.5, so the vector's length is about
    // sqrt(1.89) = 1.37 times X alone.
    EXPECT_GT(ampLoud, loud);
    EXPECT_LT(quiet, 0.2f * loud);

    // The amplitude and the ratio went to the output channels.
    std::vector<float> out(50, -7.0f);
    ASSERT_EQ(server().readData(amplitude, 0, 45.0, 50, out.data()), 0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 5.0f);
    const QString caption = host.get(c, DISPID_KUV_CAPTION).toString();
    // Only the amplitude channel's id comes on a contact, so the ratio channel is found by its
    // name, built from the component's caption.
    const std::int32_t ratio = server().indexOf(caption + QStringLiteral(" - STA_LTA"));
    ASSERT_GE(ratio, 0) << caption.toStdString() << " / " << server().channel(amplitude)->config.name.toStdString();
    EXPECT_EQ(server().channel(amplitude)->config.unit, QStringLiteral("мкм/с"));
    EXPECT_EQ(server().channel(ratio)->config.unit, QStringLiteral("ед."));
    ASSERT_EQ(server().readData(ratio, 0, 45.0, 50, out.data()), 0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 3.0f);
    // The liveness value (the latest ratio) once a second of steady time: 140 ticks of 20 ms.
    const std::vector<float> live = vitalityValues();
    EXPECT_GE(live.size(), 3u);
    for (float v : live) EXPECT_TRUE(std::isfinite(v));
    host.stop();
}

TEST_F(DetectorStaLta, RefusedStartsSendMinusOne) {
    struct Case {
        const char* what;
        std::vector<QString> names;
        float fmax;
    };
    const Case cases[] = {
        {"40 Hz", {QStringLiteral("Медленный")}, 10},
        {"Y at another rate", {QStringLiteral("X"), QStringLiteral("Y60"), QStringLiteral("Z")}, 10},
        {"Fmax above f/2", {QStringLiteral("Y60")}, 40},
        {"no channel", {QStringLiteral("Нет")}, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHost::Component& c = make(k.names);
        // For the 60 Hz case 40 has to get past the setter, whose limit is 50 at the default 100
        // Hz; only the start can refuse it, against 60 / 2 = 30.
        host.put(c, ID_FMAX, Variant(k.fmax));
        host.start();
        processPending();
        const std::vector<float> v = vitalityValues();
        ASSERT_FALSE(v.empty());
        EXPECT_FLOAT_EQ(v.back(), -1.0f);
        // No id was sent, so the start was refused before any output channel was announced.
        EXPECT_TRUE(ident->received.empty());
        for (int i = 0; i < 10; ++i) tick(0.5);
        EXPECT_FLOAT_EQ(vitalityValues().back(), -1.0f);   // no timers run
        host.stop();
        // Without this the refused detector would still be in the host when the next case starts
        // it.
        host.destroy(c);
        processPending();
    }
}

TEST_F(DetectorStaLta, BlockOf150At300HzDividesTheHistory) {
    TestHost::Component& c = make({QStringLiteral("F300")});
    host.start();
    processPending();
    ASSERT_FALSE(ident->received.empty());
    // From 1 s to 16 s, so the read at 10 s below finds written samples; the burst has not begun
    // and only the background is expected.
    for (int i = 0; i < 30; ++i) tick(0.5);
    const std::vector<float> v = vitalityValues();
    ASSERT_FALSE(v.empty());
    EXPECT_NE(v.back(), -1.0f);
    const std::int32_t amplitude = server().indexOfId(ident->received.back().value);
    std::vector<float> out(150, -7.0f);
    ASSERT_EQ(server().readData(amplitude, 0, 10.0, 150, out.data()), 0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.5f);
    host.stop();
    host.destroy(c);
}

TEST_F(DetectorStaLta, WindowsFittedIntoTheHistory) {
    TestHost::Component& c = make({QStringLiteral("F300")});
    host.put(c, ID_STA, Variant(30.0f));
    host.put(c, ID_LTA, Variant(500.0f));
    host.put(c, ID_AFTER, Variant(400.0f));
    host.start();
    processPending();
    // History 99900 at 300 Hz: h = 94905; STA = min(0.05 h, 9000) samples, LTA shrunk until 3 STA + LTA <= h.
    const double h = 0.95 * 99900, s = std::floor(std::min(0.05 * h, 30.0 * 300));
    EXPECT_NEAR(host.get(c, ID_STA).toFloat(), s / 300, 1e-4);
    const double lta = host.get(c, ID_LTA).toFloat() * 300.0;
    EXPECT_LE(3 * s + lta, h);
    // The lower bound, 40335 samples, catches an LTA cut down much further than the history
    // requires.
    EXPECT_GT(lta, 0.5 * (h - 3 * s));
    EXPECT_LE(host.get(c, ID_AFTER).toFloat() * 300.0, h - 3 * s + 1);
    // The lead before the trigger counts as the longer of the pre-history and three short windows.
    // The extra sample allows for rounding when seconds are turned back into samples.
    EXPECT_LE(std::max(host.get(c, ID_BEFORE).toFloat() * 300.0, 3 * s) + host.get(c, ID_AFTER).toFloat() * 300.0, h + 1);
    ASSERT_FALSE(vitalityValues().empty());
    EXPECT_NE(vitalityValues().back(), -1.0f);
    host.stop();
}

TEST_F(DetectorStaLta, ServerTimeJumpResynchronises) {
    make({QStringLiteral("X")});
    host.start();
    processPending();
    ASSERT_FALSE(ident->received.empty());
    const std::int32_t amplitude = server().indexOfId(ident->received.back().value);
    for (int i = 0; i < 10; ++i) tick(0.5);
    server().setServerTime(300.0);   // event 4: the reading time follows the jump
    processPending();
    // Three seconds past the jump, to 303 s, so that the half second read from 302 s has been
    // written. A detector still reading near 6 s would have put nothing there.
    for (int i = 0; i < 6; ++i) tick(0.5);
    std::vector<float> out(50, -7.0f);
    ASSERT_EQ(server().readData(amplitude, 0, 302.0, 50, out.data()), 0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);
    host.stop();
}

TEST_F(DetectorStaLta, FrameLongerThanTheHistoryGivesNoData) {
    TestHost::Component& c = make({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    host.start();
    processPending();
    // Set after the start because the start itself shortens this time to fit the history, as the
    // test of the fitted windows shows.
    host.put(c, ID_AFTER, Variant(2000.0f));   // while running: 200000 samples, twice the history
    bool sawOn = false;
    while (server().serverTime() < 60) {
        // Marks where this tick's messages begin, so the 0 looked for after a 1 must come in the
        // same tick and not in a later one.
        const std::size_t before = flag->received.size();
        tick(0.5);
        for (std::size_t i = before; i < flag->received.size(); ++i)
            if (flag->received[i].value == 1) {
                sawOn = true;
                ASSERT_GT(flag->received.size(), i + 1);   // back to 0 in the same tick
                EXPECT_EQ(flag->received[i + 1].value, 0);
            }
    }
    EXPECT_TRUE(sawOn);
    // Gives a frame sent by mistake real time to arrive before the probes are declared empty.
    for (int i = 0; i < 10; ++i) processPending(2);
    for (Probe* p : data) EXPECT_TRUE(p->received.empty());
    for (const Received& r : time->received) EXPECT_TRUE(r.text.isEmpty());
    host.stop();
}

TEST_F(DetectorStaLta, ScalarEventSendsXAndAmplitudeOnly) {
    make({QStringLiteral("X")});
    host.start();
    processPending();
    while (server().serverTime() < 60) tick(0.5);
    ASSERT_TRUE(waitForTime());
    EXPECT_EQ(data[0]->received.size(), 1u);
    EXPECT_TRUE(data[1]->received.empty());
    EXPECT_TRUE(data[2]->received.empty());
    ASSERT_EQ(data[3]->received.size(), 1u);
    // One component: the amplitude is |x| of the frame before denoising.
    for (float v : data[3]->received.front().floats) EXPECT_GE(v, 0.0f);
    host.stop();
}

TEST_F(DetectorStaLta, StopAndCloseJoinTheWorkerAndSendNothingAfter) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        // The second pass would otherwise begin at 52 s, after the burst, and never trigger.
        server().setServerTime(1.0);
        TestHost::Component& c = make({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
        host.start();
        processPending();
        // Up to the frame's end: the worker has just been started.
        while (server().serverTime() < 52) tick(0.5);
        ASSERT_FALSE(flag->received.empty());
        if (close) host.destroy(c);
        else host.stop();
        // Clearing after the stop or close drops what was delivered up to then, so the checks
        // below see only messages that came later.
        time->clear();
        for (Probe* p : data) p->clear();
        for (int i = 0; i < 20; ++i) processPending(5);
        for (const Received& r : time->received) EXPECT_TRUE(r.text.isEmpty());
        for (Probe* p : data) EXPECT_TRUE(p->received.empty());
        // The closed detector is already gone; the stopped one is removed here so that the next
        // pass starts with its own detector alone.
        if (!close) host.destroy(c);
        processPending();
    }
}
