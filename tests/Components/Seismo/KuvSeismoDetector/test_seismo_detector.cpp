// The seismic detector through the test host on the data server's simulated
// channels (server time stepped, the reader's hand-over pumped): a P/S event
// gives its start, end and full event structures and the per-second peaks;
// fault codes per change; the power supply; properties; the data server going
// away mid-run; closing while reading.
#include <component_rig.h>

#include <Flux.h>
#include <SensorStructures.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::seismo;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.SeismoDetector.1");
constexpr double kPi = 3.14159265358979323846;
// Onsets in seconds of server time. The fixture starts the clock at 10, so 70 s of plain
// background pass before the P wave, and the 6 s between the two onsets is what the event's dTps
// is checked against.
constexpr double kPOnset = 80.0, kSOnset = 86.0;
enum : DISPID {
    ID_ACTIVATE = 1, ID_SENS_ID = 2, ID_SENS_TYPE = 3, ID_DEBUG = 8, ID_DTU = 9, ID_TYPE_DETECTOR = 18,
    ID_PREHISTORY = 20, ID_STA = 21, ID_LTA = 22, ID_THRESHOLD = 23, ID_MIN_DURATION = 24, ID_POLAR_SIGNAL = 70,
    ID_WAVELET_ON = 94, ID_WAVELET_TYPE = 95,
};

// Copies the structures it receives while the call lasts.
class StructReader : public Probe {
public:
    // Raw copies in order of arrival, from all the contacts linked to this reader, so the last
    // entry of a filtered list is the newest one.
    std::vector<std::vector<std::uint8_t>> structures;
    // The sender's memory may go once the call returns, so the bytes are taken here. The first
    // four bytes of a structure give its own length, and that length decides how much is copied.
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* s = static_cast<const std::uint8_t*>(r->payload.pointer);
            std::uint32_t size = 0;
            std::memcpy(&size, s, 4);
            // The lower bound also guarantees that ofType can read the type word at offset 4. The
            // upper bound keeps a wild length from copying far past the structure.
            if (size >= 48 && size <= 4096) structures.emplace_back(s, s + size);
        }
        // The base class still gets the call, and its result is what the sender sees.
        return Probe::RefreshDataU(w, pin, h, record);
    }
    // Picks the structures by the type word at offset 4 and by exact size. One with the right type
    // but another length is skipped without a message, so a layout mismatch shows up as an empty
    // list in the tests, not as garbled fields.
    template <class S>
    std::vector<S> ofType(std::uint32_t type) const {
        std::vector<S> out;
        for (const auto& s : structures) {
            std::uint32_t t = 0;
            std::memcpy(&t, s.data() + 4, 4);
            if (t == type && s.size() == sizeof(S)) {
                S v;
                // The bytes are copied into a real S because a byte vector holds no S object that
                // could be read through a cast pointer.
                std::memcpy(static_cast<void*>(&v), s.data(), sizeof v);
                out.push_back(v);
            }
        }
        return out;
    }
};

// Three sines of 0.001 each, so the background stays within 0.003. The axis number shifts the
// phases, which keeps the three channels from being copies of one another.
double background(double t, int axis) {
    return 0.001 * (std::sin(2 * kPi * 3.1 * t + axis) + std::sin(2 * kPi * 7.3 * t + 2 * axis) +
                    std::sin(2 * kPi * 13.7 * t + 3 * axis));
}

// A P wave on Z strong enough to trigger the detector, then an S wave out of
// step on the three axes.
double quake(double t, int axis) {
    double v = background(t, axis);
    // The sine starts from zero at the onset, so the P wave brings no step. It fades with a 3 s
    // time constant: by the S onset, 6 s later, its amplitude is 0.05 * exp(-2), about 0.007.
    if (t >= kPOnset && axis == 2) v += 0.05 * std::exp(-(t - kPOnset) / 3.0) * std::sin(2 * kPi * 5 * (t - kPOnset));
    if (t >= kSOnset) {
        const double u = t - kSOnset;
        // The first factor lifts the envelope from zero within a few hundredths of a second.
        // Without it the cosine on Y would jump by 0.15 at the onset.
        const double env = (1 - std::exp(-u / 0.05)) * std::exp(-u / 4.0);
        // X and Y share 2 Hz but lie a quarter period apart, and Z runs at 3 Hz, so the axes do
        // not peak together.
        v += axis == 0 ? 0.2 * env * std::sin(2 * kPi * 2 * u)
             : axis == 1 ? 0.15 * env * std::cos(2 * kPi * 2 * u)
                         : 0.1 * env * std::sin(2 * kPi * 3 * u);
    }
    return v;
}

// Builds a simulated channel whose samples come from f, called with the time in seconds. The id is
// the number the tests later send to an input contact to assign the channel.
FluxChannelConfig channel(const QString& name, double rate, std::int32_t id, std::function<double(double)> f,
                          const QString& unit = QStringLiteral("м/с^2")) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = unit;
    c.frequency = rate;
    c.id = id;
    c.maxLevel = 100;
    c.minLevel = -100;
    c.source = flux::makeFunction(std::move(f));
    return c;
}

// The data server is one instance shared by the tests, while host, reader and probes belong to a
// single test. SetUp therefore puts the server into a known state before a component exists, and
// make() then builds the component with its listeners.
class SeismoDetector : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSeismoDetector"));
        FluxConfig cfg;
        cfg.bufferLength = 60000;
        // The Y and P functions capture the fixture and read its window members at each call, so a
        // test may set those members after SetUp and still change the signal.
        cfg.channels = {channel(QStringLiteral("X"), 100, 0x301, [](double t) { return quake(t, 0); }),
                        channel(QStringLiteral("Y"), 100, 0x302,
                                [this](double t) { return t >= yHighFrom && t < yHighTo ? 25.0 : quake(t, 1); }),
                        channel(QStringLiteral("Z"), 100, 0x303, [](double t) { return quake(t, 2); }),
                        channel(QStringLiteral("Z200"), 200, 0x304, [](double t) { return quake(t, 2); }),
                        channel(QStringLiteral("P"), 100, 0x305,
                                [this](double t) { return t >= powerOffFrom && t < powerOffTo ? 500.0 : 3000.0; },
                                QStringLiteral("мВ"))};
        // A test that ended early may have left the server gone or refusing connections, so these
        // are reset before the new channels are configured.
        server().clearFaults();
        server().setGone(false);
        server().setConnectResult(0);
        server().configure(cfg);
        // With the stepped clock the server's time moves when a test advances it, which makes the
        // sample times independent of the machine's speed.
        server().setClock(FluxClock::Stepped);
        server().setServerTime(10.0);
    }
    void TearDown() override {
        server().setGone(false);
        server().setConnectResult(0);
        server().setClock(FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // Creates the detector with one StructReader on its structure outputs and a probe on each
    // per-second peak output. Each call replaces reader and peaks, so faults() and events() speak
    // of the component made last. With assign false the three axes stay without channels.
    TestHost::Component& make(bool assign = true) {
        TestHost::Component& c = host.create(kProgId, true);
        processPending();
        TestHost::Component* rc = nullptr;
        reader = &host.createLocal<StructReader>(QStringLiteral("Kuv.TestStructReader.1"), true, 0, &rc);
        // Contact 11 is left unlinked, so nothing sent there reaches the reader. The other three
        // end in one list and are told apart by structure type.
        for (int pin : {9, 10, 12}) host.link(c, pin, *rc, 8);
        for (int k = 0; k < 3; ++k) {
            TestHost::Component* pc = nullptr;
            peaks[k] = &host.createProbe(true, 0, &pc);
            host.link(c, 6 + k, *pc, 2);
        }
        // Prehistory of 10 s and a long window of 20 s both fit well inside the 70 s of background
        // before the P onset.
        host.put(c, ID_PREHISTORY, Variant(10.0f));
        host.put(c, ID_STA, Variant(1.0f));
        host.put(c, ID_LTA, Variant(20.0f));
        host.put(c, ID_MIN_DURATION, Variant(10.0f));
        host.put(c, ID_POLAR_SIGNAL, Variant(1.0f));
        if (assign)
            for (int k = 0; k < 3; ++k) sendWord(c, k + 1, 0x301 + k, VT_KUV_TEXT2);
        return c;
    }
    // Fault codes in the order they were sent, with 0 meaning that no fault is present. A code
    // sent twice appears twice, which lets the tests check that a lasting fault is reported once.
    std::vector<std::uint32_t> faults() const {
        std::vector<std::uint32_t> out;
        for (const auto& f : reader->ofType<Ssm_str_FaultParam>(SSM_STR_FAULT_PARAM)) out.push_back(f.typeFault);
        return out;
    }
    std::vector<Ssm_str_EventParam> events() const {
        return reader->ofType<Ssm_str_EventParam>(SSM_STR_EVENT_PARAM);
    }
    // Server time on in steps of dt, the hand-over of each second pumped (bounded).
    void runTo(double until, const std::function<bool()>& done = {}, double dt = 1.0) {
        // This limit is real time, not server time. When it passes, the function returns without
        // failing the test, so callers check the outcome themselves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server().serverTime() < until && std::chrono::steady_clock::now() < deadline) {
            server().advance(dt);
            for (int i = 0; i < 20; ++i) processPending(1);
            // The condition is looked at after a step, so one that already holds still moves the
            // server on by dt.
            if (done && done()) return;
        }
    }
    // Waits with the server time standing still, for results that need no more samples: timer
    // checks and calculations still under way. Like runTo it gives up silently, here after 30 s of
    // real time.
    void pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) processPending(2);
    }

    // Windows include their start and exclude their end. 1e9 lies far beyond the server time
    // reached here, so both disturbances are off unless a test sets them. The members stand before
    // host and are therefore destroyed after it.
    double powerOffFrom = 1e9, powerOffTo = 1e9, yHighFrom = 1e9, yHighTo = 1e9;
    TestHost host;
    StructReader* reader = nullptr;
    Probe* peaks[3] = {};
};

TEST_F(SeismoDetector, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Детектор Тремикс"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    // The size is asserted first because the lookups below use at(). The contacts are keyed by
    // their numbers 1 to 12, not by an index from zero.
    ASSERT_EQ(pins.size(), 12u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Канал X"));
    EXPECT_EQ(pins.at(4).name, QStringLiteral("Канал Р"));
    EXPECT_EQ(pins.at(4).contactType, IN_POLYSIGNAL);
    EXPECT_EQ(pins.at(5).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(6).name, QStringLiteral("Ускорение X"));
    EXPECT_EQ(pins.at(6).contactType, OUT_SIGNAL);
    for (int pin : {9, 10, 11, 12}) {
        EXPECT_EQ(pins.at(pin).contactType, 27) << pin;
        EXPECT_EQ(pins.at(pin).valueKind, 26) << pin;
    }
    EXPECT_EQ(pins.at(12).name, QStringLiteral("Тренажёр"));
}

TEST_F(SeismoDetector, PropertiesClampMapTextsAndShowTheAppliedValueWhileRunning) {
    TestHost::Component& c = host.create(kProgId, true);
    processPending();
    struct Case {
        DISPID id;
        float set, want;
    };
    // Values out of range are moved to the nearest bound instead of being refused: a threshold of
    // 100 reads back as 60, and one of 1 as 2.
    for (const Case& k : {Case{ID_THRESHOLD, 100, 60}, Case{ID_THRESHOLD, 1, 2}, Case{ID_PREHISTORY, 5, 10},
                          Case{ID_LTA, 5000, 4000}}) {
        host.put(c, k.id, Variant(k.set));
        EXPECT_FLOAT_EQ(host.get(c, k.id).toFloat(), k.want) << k.id;
    }
    host.put(c, ID_SENS_ID, Variant(std::int32_t(5)));
    // Unlike the numbers above, a sensor id of zero or below is ignored, and the earlier 5 stays.
    for (std::int32_t bad : {0, -3}) {
        host.put(c, ID_SENS_ID, Variant(bad));
        EXPECT_EQ(host.get(c, ID_SENS_ID).toInt(), 5);
    }
    EXPECT_EQ(host.get(c, ID_SENS_TYPE).toString(), QStringLiteral("Акселерометр"));
    // The text must match exactly. The trailing space makes it unknown, and an unknown sensor type
    // leaves the current one in place.
    host.put(c, ID_SENS_TYPE, Variant(QStringLiteral("Велосиметр ")));
    EXPECT_EQ(host.get(c, ID_SENS_TYPE).toString(), QStringLiteral("Акселерометр"));
    host.put(c, ID_SENS_TYPE, Variant(QStringLiteral("Сейсмоприёмник")));
    EXPECT_EQ(host.get(c, ID_SENS_TYPE).toString(), QStringLiteral("Сейсмоприёмник"));
    host.put(c, ID_TYPE_DETECTOR, Variant(QStringLiteral("По таймеру")));
    EXPECT_EQ(host.get(c, ID_TYPE_DETECTOR).toString(), QStringLiteral("По таймеру"));
    host.put(c, ID_TYPE_DETECTOR, Variant(QStringLiteral("STA/LTA")));
    EXPECT_EQ(host.get(c, ID_TYPE_DETECTOR).toString(), QStringLiteral("STA/LTA"));
    host.put(c, ID_WAVELET_TYPE, Variant(QStringLiteral("sym4")));
    EXPECT_EQ(host.get(c, ID_WAVELET_TYPE).toString(), QStringLiteral("sym4"));
    // An unknown wavelet is treated differently from an unknown sensor type: the property falls
    // back to db2 and does not keep sym4.
    host.put(c, ID_WAVELET_TYPE, Variant(QStringLiteral("coif6")));
    EXPECT_EQ(host.get(c, ID_WAVELET_TYPE).toString(), QStringLiteral("db2"));
    host.put(c, ID_WAVELET_ON, Variant(false));
    EXPECT_FALSE(host.get(c, ID_WAVELET_ON).toBool());
    // The names the host restores by, misspellings included.
    const struct {
        const char* name;
        DISPID id;
    } names[] = {{"Algr_Polar_TimeAver_MaxAxis", 70}, {"Algr_AmplRation_OnOff", 81},
                 {"Sens_bNeedCopySecStrToLogger", 10}, {"Algr_Wavelet_ThresholdNumZero", 97}, {"ChanP_valueMin", 61}};
    // These spellings are a fixed interface. Correcting one would make the lookup fail for
    // settings stored under the old name.
    for (const auto& n : names) {
        DISPID id = 0;
        ASSERT_EQ(c.dispatch()->GetIDsOfNames(QString::fromLatin1(n.name), &id), S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }
    host.destroy(c);
    // While running a getter shows the applied value until the blocks are applied again.
    TestHost::Component& d = make();
    // Three values tell the cases apart: make() set 1, the run starts with 2, and the 3 put during
    // the run is stored but shown only after the stop.
    host.put(d, ID_STA, Variant(2.0f));
    host.start();
    processPending();
    host.put(d, ID_STA, Variant(3.0f));
    EXPECT_FLOAT_EQ(host.get(d, ID_STA).toFloat(), 2.0f);
    host.stop();
    processPending();
    EXPECT_FLOAT_EQ(host.get(d, ID_STA).toFloat(), 3.0f);
}

TEST_F(SeismoDetector, AnEventGivesStartEndAndItsParametersWithPeaksEverySecond) {
    TestHost::Component& c = make();
    host.start();
    processPending();
    // With the three axes assigned, the start of a run reports 0 once.
    EXPECT_EQ(faults(), (std::vector<std::uint32_t>{0}));
    runTo(150, [&] {
        const auto e = events();
        return !e.empty() && (e.back().typeEvent == SSM_EVENT_MINOR || e.back().typeEvent == SSM_EVENT_STRONG ||
                              e.back().typeEvent == SSM_EVENT_FALSE);
    });
    // The classified event may come from a calculation that outlasts the last step, so this waits
    // on without adding samples.
    pumpUntil([&] {
        const auto e = events();
        return !e.empty() && e.back().typeEvent != SSM_EVENT_START && e.back().typeEvent != SSM_EVENT_END;
    });
    // At least a start, an end and the classified event, which comes last.
    const auto e = events();
    ASSERT_GE(e.size(), 3u);
    // Start, end: no peaks, dTps -1.
    EXPECT_EQ(e[0].typeEvent, SSM_EVENT_START);
    bool sawEnd = false;
    for (const auto& s : e)
        if (s.typeEvent == SSM_EVENT_START || s.typeEvent == SSM_EVENT_END) {
            sawEnd = sawEnd || s.typeEvent == SSM_EVENT_END;
            EXPECT_EQ(s.dTps, -1.0);
            EXPECT_EQ(s.peakAccelA, 0.0f);
            EXPECT_EQ(s.objectID, 1u);
        }
    EXPECT_TRUE(sawEnd);
    const Ssm_str_EventParam& full = e.back();
    EXPECT_EQ(full.typeEvent, SSM_EVENT_STRONG);
    EXPECT_NEAR(full.dTps, kSOnset - kPOnset, 0.6);
    // The event's time is the P entry, as a local date of the server's clock.
    const double tP = (full.header.time.GetDateLocal() - 25569.0) * 86400.0 - server().startTime();
    // 25569 is the day number of 1 January 1970 in automation dates, so tP is in seconds since the
    // server's start and compares directly with kPOnset: 79.7 to 80.5 is accepted.
    EXPECT_GT(tP, kPOnset - 0.3);
    EXPECT_LT(tP, kPOnset + 0.5);
    // The duration counts from the P entry, not from the moment the detector triggered. The
    // tolerance leaves room for the rounding of the times to two decimals.
    EXPECT_NEAR(full.durationEvent, full.endEventTimeFlux - tP, 0.02);
    // The source itself stays a little under 0.2: the largest swing on X comes 0.375 s after the S
    // onset, where the envelope is about 0.91, giving roughly 0.18.
    EXPECT_NEAR(full.peakAccelX, 0.2, 0.05);
    EXPECT_GT(full.signalSrcSNR, 5.0f);
    EXPECT_GT(full.durationEvent, 10.0);
    EXPECT_GT(full.endEventTimeFlux, kSOnset);
    // Rounded: two decimals for accelerations, two for the times.
    EXPECT_FLOAT_EQ(full.peakAccelX, std::round(full.peakAccelX * 100) / 100);
    // Rounding again must change nothing. A dTps of 6.004 would come back as 6.00 and fail.
    EXPECT_DOUBLE_EQ(full.dTps, std::round(full.dTps * 100) / 100);
    // Every processed second: the peaks on 6..8 and the structure on 9.
    const auto p = reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL);
    ASSERT_GT(p.size(), 60u);
    // Contact 6 carries one float for each structure on contact 9, so the counts agree.
    EXPECT_EQ(floatsOf(*peaks[0]).size(), p.size());
    float maxX = 0;
    for (const auto& s : p) {
        maxX = std::max(maxX, s.peakAccelX);
        EXPECT_EQ(s.quality, 0);
        // Velocities keep four decimals, two more than the accelerations.
        EXPECT_FLOAT_EQ(s.peakVelocityX, std::round(s.peakVelocityX * 1e4f) / 1e4f);
    }
    // The same S wave seen through the per-second path, independent of the event's own peak above.
    EXPECT_NEAR(maxX, 0.2, 0.05);
    const std::vector<float> x = floatsOf(*peaks[0]);
    EXPECT_FLOAT_EQ(x.back(), p.back().peakAccelX);
    // The STA/LTA detector's diagnostics on 12 every second.
    EXPECT_EQ(reader->ofType<Ssm_res_Detector_STA>(SSM_RES_DETECTOR_STA).size(), p.size());
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, TheTimerDetectorSendsItsAndTheClassifiersResultsInsteadOfEvents) {
    TestHost::Component& c = make();
    host.put(c, ID_TYPE_DETECTOR, Variant(QStringLiteral("По таймеру")));
    host.put(c, 28, Variant(20.0f));
    host.start();
    processPending();
    // Results of the detector and the classifiers share one structure type, so they are counted by
    // the name they carry.
    auto named = [&](const char* name) {
        std::size_t n = 0;
        for (const auto& r : reader->ofType<Ssm_res_Algr_Custom>(SSM_RES_ALGR_CUSTOM))
            if (std::strcmp(r.name, name) == 0) ++n;
        return n;
    };
    // The run ends at server time 80 at the latest, which is the P onset, so these results come
    // from the background and need no earthquake.
    runTo(80, [&] { return named("Detector") >= 2; });
    pumpUntil([&] { return named("Detector") >= 2; });
    EXPECT_GE(named("Detector"), 2u);
    for (const char* name : {"Wavelet", "Polarization", "AmplRatio", "UnipolarClick", "BroadBandNoise", "Correlation"})
        EXPECT_GE(named(name), 2u) << name;
    // Start and end are still allowed, but no classified event. An empty list passes too.
    for (const auto& e : events()) EXPECT_TRUE(e.typeEvent == SSM_EVENT_START || e.typeEvent == SSM_EVENT_END);
    EXPECT_TRUE(reader->ofType<Ssm_res_Detector_STA>(SSM_RES_DETECTOR_STA).empty());
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, SwitchingTheSensorOffStopsReadingAndOnRestartsIt) {
    TestHost::Component& c = make();
    host.put(c, ID_ACTIVATE, Variant(false));
    host.start();
    processPending();
    // Switched off at the run start: fault 1, nothing read.
    EXPECT_EQ(faults(), (std::vector<std::uint32_t>{1}));
    runTo(30);
    EXPECT_TRUE(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).empty());
    EXPECT_FALSE(host.get(c, ID_ACTIVATE).toBool());
    host.put(c, ID_ACTIVATE, Variant(true));
    // This property shows its new value at once during a run, unlike the STA window, which keeps
    // showing the applied value.
    EXPECT_TRUE(host.get(c, ID_ACTIVATE).toBool());
    runTo(60, [&] { return reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size() > 5; });
    const std::size_t on = reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size();
    EXPECT_GT(on, 5u);
    host.put(c, ID_ACTIVATE, Variant(false));
    processPending();
    const std::size_t off = reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size();
    runTo(80);
    // One more second is tolerated, since it may already have been on its way when the sensor was
    // switched off.
    EXPECT_LE(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size(), off + 1);
    // A restart on contact 5 (value 1) while running reads again once switched on; 0 does nothing.
    host.put(c, ID_ACTIVATE, Variant(true));
    sendWord(c, 5, 0, VT_KUV_LONG);
    sendWord(c, 5, 1, VT_KUV_LONG);
    // Counting from off keeps earlier seconds from satisfying the condition: even with the one
    // late second allowed above, at least five new ones are needed.
    runTo(110, [&] { return reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size() > off + 5; });
    EXPECT_GT(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size(), off + 5);
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, FaultCodesOncePerChangeAndRecovery) {
    {
        // No channel assigned: the first missing axis, once however often timer 3 checks.
        TestHost::Component& c = make(false);
        host.start();
        // Enough rounds for the timer to check several times, so a fault repeated at each check
        // would show up in the list.
        for (int i = 0; i < 30; ++i) processPending(5);
        EXPECT_EQ(faults(), (std::vector<std::uint32_t>{0, 13}));
        // Assigned one by one: Y, then Z missing; then timer 3 clears the fault.
        sendWord(c, 1, 0x301, VT_KUV_TEXT2);
        // Read straight after the assignment, without waiting: the next missing axis is reported
        // at once, while the return to 0 below has to wait for the timer. Codes 13, 16 and 19
        // stand for X, Y and Z missing.
        EXPECT_EQ(faults().back(), 16u);
        sendWord(c, 2, 0x302, VT_KUV_TEXT2);
        EXPECT_EQ(faults().back(), 19u);
        sendWord(c, 3, 0x303, VT_KUV_TEXT2);
        pumpUntil([&] { return faults().back() == 0; });
        EXPECT_EQ(faults(), (std::vector<std::uint32_t>{0, 13, 16, 19, 0}));
        // Unequal rates: 2.
        sendWord(c, 3, 0x304, VT_KUV_TEXT2);
        // 0x304 is the Z signal at 200 Hz, while X and Y stay at 100 Hz.
        pumpUntil([&] { return faults().back() == 2; });
        EXPECT_EQ(faults().back(), 2u);
        host.stop();
        processPending();
        host.destroy(c);
    }
    {
        // No data server: 26.
        server().setConnectResult(-1);
        make();
        // make() has already assigned channels and set properties. Whatever that sent is dropped
        // here, so the list below holds just what the run start reports.
        reader->structures.clear();
        host.start();
        processPending();
        EXPECT_EQ(faults(), (std::vector<std::uint32_t>{26}));
        host.stop();
        processPending();
    }
}

TEST_F(SeismoDetector, YDataOutOfRangeForElevenSecondsGiveFault18UntilTheyAreBack) {
    // Y stands at 25 for 20 s. That is inside the channel's own limits of 100, so the range being
    // exceeded is the detector's. Eleven seconds are over at about 51, leaving time to see the
    // fault before the signal returns at 60.
    yHighFrom = 40.0;
    yHighTo = 60.0;
    make();
    host.start();
    processPending();
    runTo(56, [&] { return faults().back() == 18; });
    ASSERT_EQ(faults().back(), 18u);
    // Still out of range: the fault stays, once.
    runTo(59);
    EXPECT_EQ(faults(), (std::vector<std::uint32_t>{0, 18}));
    runTo(80, [&] { return faults().back() == 0; });
    // The whole list is compared, so a repeated 18 or a passing other code would fail.
    EXPECT_EQ(faults(), (std::vector<std::uint32_t>{0, 18, 0}));
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, AnElevenSecondPowerFailureStopsReadingWithFault24) {
    // The supply reads 500 instead of 3000 for 12 s, one second longer than the failure needs, so
    // the fault comes shortly before the power returns.
    powerOffFrom = 40.0;
    powerOffTo = 52.0;
    TestHost::Component& c = make();
    // make() leaves contact 4 without a channel, so the supply has to be assigned here.
    sendWord(c, 4, 0x305, VT_KUV_TEXT2);
    host.start();
    processPending();
    runTo(70, [&] { return !faults().empty() && faults().back() == 24; }, 0.5);
    ASSERT_EQ(faults().back(), 24u);
    // The count at the moment of the fault. Exceeding it at the end shows that reading resumed and
    // not merely that the fault cleared.
    const std::size_t during = reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size();
    // One good second restarts; timer 3 clears the fault.
    runTo(90, [&] { return faults().back() == 0; }, 0.5);
    EXPECT_EQ(faults().back(), 0u);
    runTo(110);
    EXPECT_GT(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size(), during);
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, TheDataServerGoingAwayStopsTheDetectorCleanly) {
    make();
    host.start();
    processPending();
    runTo(40);
    ASSERT_FALSE(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).empty());
    server().setGone(true);
    // The server's time does not move here, so the loss has to be noticed without new samples
    // arriving.
    pumpUntil([&] { return !faults().empty() && faults().back() == 26; });
    EXPECT_EQ(faults().back(), 26u);
    // Taken after the fault has arrived, since the fault is itself a structure. From here on the
    // list must stand still.
    const std::size_t n = reader->structures.size();
    for (int i = 0; i < 50; ++i) processPending(2);
    EXPECT_EQ(reader->structures.size(), n);
    // Back again: a new reader, seconds flow and the fault clears.
    server().setGone(false);
    const std::size_t before = reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size();
    runTo(90, [&] { return reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size() > before + 3; });
    EXPECT_GT(reader->ofType<Ssm_str_PeakAccel>(SSM_STR_PEAK_ACCEL).size(), before + 3);
    // The fault may clear later than the first new seconds arrive, so it gets its own wait.
    pumpUntil([&] { return faults().back() == 0; });
    EXPECT_EQ(faults().back(), 0u);
    host.stop();
    processPending();
}

TEST_F(SeismoDetector, ClosingWhileReadingOrCalculatingJoinsAndSendsNothingMore) {
    TestHost::Component& c = make();
    host.start();
    processPending();
    // Into the event: the event stage may be running when the component goes.
    runTo(130, [&] {
        for (const auto& e : events())
            if (e.typeEvent == SSM_EVENT_END) return true;
        return false;
    });
    // Destroyed without a stop, right after the end event. The count is taken as soon as destroy
    // returns, so work still running must be finished or dropped by then. The reader is a separate
    // component and stays alive to notice late data.
    host.destroy(c);
    const std::size_t n = reader->structures.size();
    // Ten more seconds of samples give a reader left running something to deliver, which would
    // change the count.
    server().advance(10);
    for (int i = 0; i < 50; ++i) processPending(2);
    EXPECT_EQ(reader->structures.size(), n);
}

} // namespace
