// The pipeline pressure detector through the test host on simulated pressure
// channels (kPa and MPa, slow drift, small noise, drops at known seconds) and
// the stepped clocks: contacts and the sensor count, drops detected per sensor
// and by the combined detector, the event worker's queue draining, a channel
// that vanishes, pause and resume, closing while the thread collects.
#include <component_rig.h>

#include <Flux.h>
#include <KuvStructure.h>
#include <LdsStructures.h>

#include <kuv/eventlog.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.SOUPressureDetector.1");
enum : DISPID {
    ID_ACTIVATE = 1, ID_SENS_ID, ID_DEBUG, ID_DTU, ID_COPY, ID_TYPE, ID_PRE, ID_STA, ID_LTA, ID_THRESHOLD, ID_MIN_DURATION,
    ID_FACTOR, ID_QUANTITY
};
constexpr std::uint32_t kSensId = 40;

// Copies the structures it receives while the call lasts.
class StructReader : public Probe {
public:
    struct Got {
        std::int32_t pin;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Got> got;
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* s = static_cast<const std::uint8_t*>(r->payload.pointer);
            std::uint32_t size = 0;
            std::memcpy(&size, s, 4);
            got.push_back({pin, std::vector<std::uint8_t>(s, s + size)});
        }
        return Probe::RefreshDataU(w, pin, h, record);
    }
    template <class S>
    std::vector<S> all(std::int32_t pin) const {
        std::vector<S> out;
        for (const Got& g : got) {
            if (g.pin != pin) continue;
            const auto* h = reinterpret_cast<const KuvHeader*>(g.bytes.data());
            if (const S* s = lds::ldsStructureAs<S>(h)) out.push_back(*s);
        }
        return out;
    }
};

double timeOf(const KuvHeader& h) {
    double d = 0;
    ktGetStructureTimeLocal(&h, &d);
    return d;
}

// Deterministic noise in [-0.5, 0.5] per sample index.
double noise(double t) {
    const double k = std::floor(t * 100 + 0.5);
    const double s = std::sin(k * 12.9898 + 78.233) * 43758.5453;
    return s - std::floor(s) - 0.5;
}

// A pressure line: level, slow drift, noise, and drops (each a fall of depth over one second).
struct Line {
    double level = 5.0;        // MPa
    double scale = 1.0;        // 1000 for kPa
    double drift = 1e-4;       // MPa/s
    double noiseLevel = 0.002; // MPa
    struct Drop {
        double time, depth, ramp;
    };
    std::vector<Drop> drops;
    double operator()(double t) const {
        double p = level + drift * t + noiseLevel * noise(t);
        for (const Drop& d : drops)
            if (t >= d.time) p -= d.depth * std::min(1.0, (t - d.time) / d.ramp);
        return p * scale;
    }
};

FluxChannelConfig channel(const QString& name, std::int32_t id, const Line& line, const QString& unit) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = unit;
    c.frequency = 100;
    c.id = id;
    c.maxLevel = 10000;
    c.minLevel = 0;
    c.source = flux::makeFunction([line](double t) { return line(t); });
    return c;
}

class SouPressure : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSOUPressureDetector"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
    }
    void TearDown() override {
        for (auto it = host.components.rbegin(); it != host.components.rend(); ++it) host.destroy(**it);
        processPending();
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    void configure(const std::vector<Line>& lines) {
        FluxConfig cfg;
        for (std::size_t i = 0; i < lines.size(); ++i)
            cfg.channels.push_back(channel(QStringLiteral("P%1").arg(i + 1), 0x401 + std::int32_t(i), lines[i],
                                           i % 2 ? QStringLiteral("кПа") : QStringLiteral("МПа")));
        server().configure(cfg);
        server().restart(1.7e9);
        server().setServerTime(1.0);
    }

    // A detector on n sensors wired to the first n channels, its outputs on a reader.
    TestHost::Component& make(int n, const QString& type = QStringLiteral("Gradient"), float lta = 30) {
        TestHost::Component& c = host.create(kProgId, true);
        processPending();
        host.put(c, ID_SENS_ID, Variant(std::int32_t(kSensId)));
        host.put(c, ID_TYPE, Variant(type));
        host.put(c, ID_LTA, Variant(lta));
        host.put(c, ID_QUANTITY, Variant(std::int32_t(n)));
        host.pushServerChannels(c);
        processPending();
        for (int i = 0; i < n; ++i) host.sendValue(c, i == 0 ? 1 : 7 + i, 0x401 + i, VT_KUV_TEXT2);
        TestHost::Component* rc = nullptr;
        reader = &host.createLocal<StructReader>(QStringLiteral("Kuv.TestSouReader.1"), true, 0, &rc);
        host.link(c, 3, *rc, 8);
        host.link(c, 6, *rc, 8);
        return c;
    }

    // Per-second records of one object identifier.
    std::vector<lds::Lds_res_Detector_Pressure> seconds(std::uint32_t id) const {
        std::vector<lds::Lds_res_Detector_Pressure> out;
        for (const auto& s : reader->all<lds::Lds_res_Detector_Pressure>(8))
            if (s.objectID == id) out.push_back(s);
        return out;
    }
    std::vector<lds::Lds_res_Detector_Event> events() const { return reader->all<lds::Lds_res_Detector_Event>(8); }

    // Moves the server on by whole seconds; after each, pumps until every one of
    // the ids has its record of that second (bounded in real time).
    void run(int secondsToRun, const std::vector<std::uint32_t>& ids) {
        for (int s = 0; s < secondsToRun; ++s) {
            server().advance(1.0);
            std::map<std::uint32_t, std::size_t> want;
            for (std::uint32_t id : ids) want[id] = seconds(id).size() + 1;
            pumpUntil([&] {
                for (auto [id, n] : want)
                    if (seconds(id).size() < n) return false;
                return true;
            });
        }
    }
    bool pumpUntil(const std::function<bool()>& done, int realSeconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            advanceSteadyTime(20);
            processPending(2);
        }
        return true;
    }
    // A few pumps without waiting for anything.
    void settle(int rounds = 20) {
        for (int i = 0; i < rounds; ++i) {
            advanceSteadyTime(20);
            processPending(2);
            std::this_thread::yield();
        }
    }

    TestHost host;
    StructReader* reader = nullptr;
};

} // namespace

// Seconds of the day of a structure's date (the server's start date is whole days away).
double secondOf(const KuvHeader& h) {
    const double d = timeOf(h);
    return std::round((d - std::floor(d)) * 86400 * 10) / 10;
}

TEST_F(SouPressure, ContactsFollowTheBoundedSensorCount) {
    configure({Line{}});
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Детектор СОУ по датчику давления"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    {
        const auto& pins = announced(host, c);
        ASSERT_EQ(pins.size(), 6u);
        EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал"));
        EXPECT_EQ(pins.at(1).contactType, IN_POLYSIGNAL);
        EXPECT_FLOAT_EQ(pins.at(1).y, 1.0f / 3);
        EXPECT_EQ(pins.at(2).name, QStringLiteral("Перезапуск"));
        EXPECT_FLOAT_EQ(pins.at(2).y, 2.0f / 3);
        for (int n : {3, 4, 5, 6}) {
            EXPECT_EQ(pins.at(n).contactType, 27) << n;
            EXPECT_EQ(pins.at(n).valueKind, RECORD_POINTER) << n;
        }
        EXPECT_EQ(pins.at(6).name, QStringLiteral("Тренажёр"));
    }
    host.put(c, ID_QUANTITY, Variant(std::int32_t(3)));
    processPending();
    {
        const auto& pins = announced(host, c);
        EXPECT_TRUE(pins.count(8) && pins.count(9));
        EXPECT_FALSE(pins.count(7));
        EXPECT_FLOAT_EQ(pins.at(9).y, 3.0f / 5);
        EXPECT_FLOAT_EQ(pins.at(2).y, 4.0f / 5);
    }
    // Above what the host can number: 94 sensors, contacts up to 100, a message-log line.
    clearEventLog();
    host.put(c, ID_QUANTITY, Variant(std::int32_t(201)));
    processPending();
    EXPECT_EQ(host.get(c, ID_QUANTITY).toInt(), 94);
    EXPECT_FALSE(eventLogRecords(QStringLiteral("KuvSOUPressureDetector")).empty());
    EXPECT_EQ(announced(host, c).rbegin()->first, 100);
    host.put(c, ID_QUANTITY, Variant(std::int32_t(5000)));   // the same 94: nothing rebuilt
    EXPECT_EQ(host.get(c, ID_QUANTITY).toInt(), 94);
    // Shrinking withdraws the contacts above the new count.
    host.clearEvents();
    host.put(c, ID_QUANTITY, Variant(std::int32_t(2)));
    processPending();
    std::set<std::int32_t> withdrawn;
    for (auto [number, blank] : pinEvents(host, c))
        if (blank) withdrawn.insert(number);
    EXPECT_EQ(withdrawn.size(), 92u);
    EXPECT_EQ(*withdrawn.begin(), 9);
    EXPECT_EQ(*withdrawn.rbegin(), 100);
    host.put(c, ID_QUANTITY, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(c, ID_QUANTITY).toInt(), 1);
    host.put(c, ID_QUANTITY, Variant(std::int32_t(-4)));
    EXPECT_EQ(host.get(c, ID_QUANTITY).toInt(), 1);

    // Setter rules: clamped, snapped, texts other than the two ignored, identifiers <= 0 ignored.
    host.put(c, ID_TYPE, Variant(QStringLiteral("gradient")));
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Const"));
    host.put(c, ID_TYPE, Variant(QStringLiteral("Gradient")));
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Gradient"));
    host.put(c, ID_THRESHOLD, Variant(100.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_THRESHOLD).toFloat(), 60.0f);
    host.put(c, ID_PRE, Variant(5.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_PRE).toFloat(), 10.0f);
    host.put(c, ID_FACTOR, Variant(2.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_FACTOR).toFloat(), 0.99f);
    host.put(c, ID_SENS_ID, Variant(std::int32_t(17)));
    host.put(c, ID_SENS_ID, Variant(std::int32_t(-3)));
    EXPECT_EQ(host.get(c, ID_SENS_ID).toInt(), 17);
    EXPECT_TRUE(host.get(c, ID_COPY).toBool());
    EXPECT_TRUE(host.get(c, ID_ACTIVATE).toBool());
}

// Three sensors (MPa, kPa, MPa) with drops of different depth at 100 s: every
// sensor sends one record a second, each drop gives one sensor event through
// the event worker after it, and the combined detector starts in the drop's
// second and not before; it sends its own record a second.
TEST_F(SouPressure, DropsAreDetectedPerSensorAndCombined) {
    Line a, b, c;
    a.drops = {{100, 0.2, 10}};
    b.drops = {{100, 0.05, 10}};
    b.scale = 1000;
    c.drops = {{100, 0.1, 10}};
    configure({a, b, c});
    TestHost::Component& comp = make(3);
    host.put(comp, ID_MIN_DURATION, Variant(10.0f));
    host.put(comp, ID_THRESHOLD, Variant(0.1f));
    host.start();
    run(140, {kSensId, kSensId + 1, kSensId + 2, kSensId + 3});
    settle();

    for (std::uint32_t id = kSensId; id <= kSensId + 3; ++id) {
        SCOPED_TRACE(id);
        const auto s = seconds(id);
        ASSERT_GE(s.size(), 140u);
        for (std::size_t i = 1; i < s.size(); ++i) EXPECT_NEAR(secondOf(s[i].header) - secondOf(s[i - 1].header), 1.0, 1e-3);
        for (const auto& r : s) EXPECT_TRUE(std::isfinite(r.peakSignal));
    }
    const double first = secondOf(seconds(kSensId).front().header) - 1;   // the first block ends at 1 s
    std::map<std::uint32_t, std::vector<double>> byId;
    std::vector<std::uint32_t> directions;
    for (const auto& e : events()) {
        byId[e.objectID].push_back(secondOf(e.header) - first);
        if (e.objectID == kSensId + 3) directions.push_back(e.direction);
    }
    for (std::uint32_t id = kSensId; id < kSensId + 3; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(byId[id].size(), 1u);
        EXPECT_GT(byId[id][0], 100.0);
        EXPECT_LT(byId[id][0], 125.0);
    }
    const auto& combined = byId[kSensId + 3];
    ASSERT_FALSE(combined.empty());
    EXPECT_GE(combined.front(), 100.0);
    EXPECT_LE(combined.front(), 103.0);
    EXPECT_EQ(directions.front(), 0u);   // a fall
    host.stop();
}

// The default (Const) variant on one sensor: every figure finite once filled,
// three drops give three sensor events (the worker's queue drains), and no
// combined record or event exists.
TEST_F(SouPressure, OneConstSensorDrainsItsEventQueue) {
    Line a;
    a.drops = {{80, 0.2, 10}, {160, 0.2, 10}, {240, 0.2, 10}};
    configure({a});
    TestHost::Component& comp = make(1, QStringLiteral("Const"), 10);
    host.put(comp, ID_MIN_DURATION, Variant(10.0f));
    host.start();
    run(280, {kSensId});
    settle();
    const auto s = seconds(kSensId);
    ASSERT_GE(s.size(), 280u);
    int filled = 0;
    for (const auto& r : s) {
        EXPECT_TRUE(std::isfinite(r.peakSignal));
        EXPECT_TRUE(std::isfinite(r.peakStDev));
        if (r.peakStDev > 0) ++filled;
    }
    EXPECT_GT(filled, 200);
    EXPECT_TRUE(seconds(kSensId + 1).empty());
    std::vector<double> at;
    for (const auto& e : events()) {
        EXPECT_EQ(e.objectID, kSensId);
        EXPECT_EQ(e.direction, 0u);
        at.push_back(secondOf(e.header));
    }
    ASSERT_EQ(at.size(), 3u);
    const double first = secondOf(s.front().header) - 1;   // the first block ends at 1 s
    const double drops[] = {80, 160, 240};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(at[std::size_t(k)] - first, drops[k]) << k;
        EXPECT_LT(at[std::size_t(k)] - first, drops[k] + 40) << k;
    }
    host.stop();
}

// A channel that vanishes from the server: its sensor's records stop after the
// channel check, the other two go on and the combined detector keeps running
// over the two that are left.
TEST_F(SouPressure, AVanishedChannelLeavesTheOthersRunning) {
    configure({Line{}, Line{}, Line{}});
    make(3);
    host.start();
    run(30, {kSensId, kSensId + 1, kSensId + 2, kSensId + 3});
    ASSERT_TRUE(server().removeChannel(2).has_value());
    settle(80);   // the channel check a second after the change
    const std::size_t gone = seconds(kSensId + 2).size();
    const std::size_t combined = seconds(kSensId + 3).size();
    run(20, {kSensId, kSensId + 1, kSensId + 3});
    EXPECT_LE(seconds(kSensId + 2).size(), gone + 1);
    EXPECT_GE(seconds(kSensId + 3).size(), combined + 19);
    EXPECT_GE(seconds(kSensId).size(), 50u);
    host.stop();
}

// Sens_Activate off in run mode stops the collection (nothing more comes), on
// restarts it; a restart input of 1 rebuilds the detectors; the component is
// closed while its thread catches up a minute of data, and the host stops
// without waiting for anything.
TEST_F(SouPressure, PausesResumesAndClosesWhileCollecting) {
    configure({Line{}, Line{}});
    TestHost::Component& c = make(2);
    host.start();
    run(10, {kSensId, kSensId + 1});
    host.put(c, ID_ACTIVATE, Variant(false));
    settle();
    const std::size_t paused = seconds(kSensId).size();
    for (int i = 0; i < 10; ++i) {
        server().advance(1.0);
        settle(5);
    }
    EXPECT_EQ(seconds(kSensId).size(), paused);
    EXPECT_FALSE(host.get(c, ID_ACTIVATE).toBool());
    host.put(c, ID_ACTIVATE, Variant(true));
    run(5, {kSensId, kSensId + 1});
    EXPECT_GE(seconds(kSensId).size(), paused + 5);
    // Detector settings changed while running show only after a restart.
    host.put(c, ID_TYPE, Variant(QStringLiteral("Const")));
    host.put(c, ID_LTA, Variant(12.0f));
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Gradient"));
    EXPECT_FLOAT_EQ(host.get(c, ID_LTA).toFloat(), 30.0f);
    host.sendLong(c, 2, 1);   // restart
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Const"));
    EXPECT_FLOAT_EQ(host.get(c, ID_LTA).toFloat(), 12.0f);
    run(3, {kSensId, kSensId + 1});
    // The sensor count changed while the thread reads: the remaining sensors go on.
    host.put(c, ID_QUANTITY, Variant(std::int32_t(3)));
    run(2, {kSensId, kSensId + 1});
    host.put(c, ID_QUANTITY, Variant(std::int32_t(1)));
    const std::size_t second = seconds(kSensId + 1).size();
    run(3, {kSensId});
    EXPECT_LE(seconds(kSensId + 1).size(), second + 1);
    host.put(c, ID_QUANTITY, Variant(std::int32_t(2)));
    host.sendValue(c, 8, 0x402, VT_KUV_TEXT2);
    run(2, {kSensId, kSensId + 1});

    server().advance(60.0);
    for (int i = 0; i < 3; ++i) {
        advanceSteadyTime(20);
        processPending(1);
    }
    host.destroy(c);   // joins the thread that is reading
    processPending();
    host.stop();
    SUCCEED();
}

// Started with Sens_Activate off, nothing is read (not even by the reader a
// design-mode count change started); switched on, it reads.
TEST_F(SouPressure, StartedSwitchedOffReadsNothing) {
    configure({Line{}, Line{}});
    TestHost::Component& c = make(2);
    host.put(c, ID_ACTIVATE, Variant(false));
    host.put(c, ID_QUANTITY, Variant(std::int32_t(3)));   // restarts the reader, in design mode too
    for (int i = 0; i < 3; ++i) {
        server().advance(1.0);
        settle(5);
    }
    host.start();
    settle();
    const std::size_t before = seconds(kSensId).size();
    for (int i = 0; i < 10; ++i) {
        server().advance(1.0);
        settle(5);
    }
    EXPECT_EQ(seconds(kSensId).size(), before);
    host.put(c, ID_ACTIVATE, Variant(true));
    run(3, {kSensId, kSensId + 1});
    EXPECT_GE(seconds(kSensId).size(), before + 3);
    host.stop();
}

// A sensor's channel changes its rate: the channel check restarts the
// detectors (they fill again, so the deviations are 0 for a while), and the
// sensors go on, that one at the new rate.
TEST_F(SouPressure, ARateChangeRestartsTheDetectors) {
    configure({Line{}, Line{}});
    make(2);
    host.start();
    run(60, {kSensId, kSensId + 1});
    ASSERT_GT(seconds(kSensId).back().peakStDev, 0.0f);
    flux::FluxChannelConfig p1 = server().channel(0)->config;
    p1.frequency = 200;
    ASSERT_TRUE(server().updateChannel(0, p1));
    settle(80);   // the channel check a second after the change
    run(10, {kSensId, kSensId + 1});
    EXPECT_EQ(seconds(kSensId).back().peakStDev, 0.0f);   // filling again
    EXPECT_EQ(seconds(kSensId + 1).back().peakStDev, 0.0f);
    run(60, {kSensId, kSensId + 1});
    EXPECT_GT(seconds(kSensId).back().peakStDev, 0.0f);
    EXPECT_GT(seconds(kSensId + 1).back().peakStDev, 0.0f);
    host.stop();
}

// A long catch-up while the window thread is busy elsewhere: the thread reads
// ahead only as far as the window thread can take, and no second is lost.
TEST_F(SouPressure, ACatchUpLosesNoSecond) {
    configure({Line{}});
    make(1);
    host.start();
    run(5, {kSensId});
    const std::size_t before = seconds(kSensId).size();
    server().advance(150.0);
    for (int i = 0; i < 12; ++i) {   // the reader's passes go on; nothing is handled
        advanceSteadyTime(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(pumpUntil([&] { return seconds(kSensId).size() >= before + 150; }));
    const auto s = seconds(kSensId);
    ASSERT_GE(s.size(), before + 150);
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_NEAR(secondOf(s[i].header) - secondOf(s[i - 1].header), 1.0, 1e-3) << i;
    host.stop();
}
