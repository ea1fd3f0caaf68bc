// The seismic station through the test host. Sender probes stand in for the
// sensors' detectors and send their event, fault and per-second records on
// contact 1; readers on contacts 4, 5 and 6 copy what the station sends while
// the call lasts. Shown: sensor states and the station fault on 0 <-> n
// sensors, the station second from two sensors, detection by the percent of
// working sensors in the window and the picked events, classifiers rejecting a
// 25x spread, the station event's fields against the hand formulas, nothing in
// work modes 2 and 3, the external trigger's per-second results, the
// configurations to the logger by the timer, and the properties.
#include <component_rig.h>

#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <RegionStructures.h>
#include <SensorStructures.h>

#include <kuv/codepage.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace kuv;
using namespace kuv::test;
using kuv::seismo::Ssm_res_Algr_Custom;
using kuv::seismo::Ssm_str_EventParam;
using kuv::seismo::Ssm_str_FaultParam;
using kuv::seismo::Ssm_str_PeakAccel;
using kuv::algorithm::dsp::seismo::Ssm_str_EventStation;

namespace {

const QString kProgId = QStringLiteral("Kuv.SeismoStation.1");
constexpr std::uint32_t kFault = 0x1001A, kSecond = 0x1003B, kEvent = 0x10019, kStationEvent = 0x1002D;
constexpr std::uint32_t kAlgrResult = 0x10045;
constexpr double kDay0 = 46000.5;   // a local date (days)
double at(double seconds) { return kDay0 + seconds / 86400.0; }
double secondsOf(const KuvHeader& h) {
    double t = 0;
    ktGetStructureTimeLocal(&h, &t);
    return (t - kDay0) * 86400.0;
}

enum : DISPID {
    ID_STATION = 1, ID_NAME = 2, ID_LAT = 3, ID_LON = 4, ID_ALT = 5, ID_MILEAGE = 6, ID_SEC_LOGGER = 7,
    ID_DEBUG = 8, ID_MODE = 9, ID_VELP = 20, ID_RATIO = 21, ID_A = 22, ID_B = 23, ID_C = 24, ID_THRESHOLD = 25,
    ID_LIVE_SEC = 26, ID_DTCT_TYPE = 40, ID_DTCT_PERCENT = 41, ID_DTCT_LIVE = 42, ID_DTCT_WINDOW = 43,
    ID_ACCEL_ON = 50, ID_ACCEL_THR = 51, ID_VEL_ON = 52, ID_VEL_THR = 53, ID_MOTION_ON = 54, ID_MOTION_THR = 55,
};

struct Got {
    int pin;   // the station's contact
    std::vector<std::uint8_t> bytes;
    std::uint32_t type() const {
        std::uint32_t t = 0;
        std::memcpy(&t, bytes.data() + 4, 4);
        return t;
    }
    template <class T>
    T as() const {
        T t{};
        std::memcpy(static_cast<void*>(&t), bytes.data(), std::min(bytes.size(), sizeof t));
        return t;
    }
};

// Copies every structure it receives; its inputs 2, 4, 6 hang on the station's 4, 5, 6.
class StructReader : public Probe {
public:
    std::vector<Got> got;
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* s = static_cast<const std::uint8_t*>(r->payload.pointer);
            std::uint32_t size = 0;
            std::memcpy(&size, s, 4);
            EXPECT_EQ(ktIsStructureValidN(s, size), 0);
            got.push_back({pin / 2 + 3, std::vector<std::uint8_t>(s, s + size)});
        }
        return Probe::RefreshDataU(w, pin, h, record);
    }
    std::vector<Got> of(std::uint32_t type, int pin = 0) const {
        std::vector<Got> out;
        for (const Got& g : got)
            if (g.type() == type && (pin == 0 || g.pin == pin)) out.push_back(g);
        return out;
    }
};

Ssm_str_PeakAccel second(std::uint32_t sensor, double seconds, float accelA, float accelX = 0) {
    Ssm_str_PeakAccel r{};
    ktOpenStructure(&r.header, kSecond, sizeof r);
    r.objectID = sensor;
    r.peakAccelA = accelA;
    r.peakAccelX = accelX;
    r.peakVelocityA = accelA / 10;
    ktSetStructureTimeLocal(&r.header, at(seconds));
    ktCloseStructure(&r.header);
    return r;
}

Ssm_str_FaultParam fault(std::uint32_t sensor, double seconds, std::uint32_t type) {
    Ssm_str_FaultParam f{};
    ktOpenStructure(&f.header, kFault, sizeof f);
    f.objectID = sensor;
    f.typeFault = type;
    ktSetStructureTimeLocal(&f.header, at(seconds));
    ktCloseStructure(&f.header);
    return f;
}

struct EventSpec {
    std::uint32_t sensor;
    double seconds;
    float accelA = 0.1f;
    double dTps = -1;
    float motionA = 0;
    float periodZ = 0;
    std::int32_t typeEvent = 1;
};
Ssm_str_EventParam event(const EventSpec& s) {
    Ssm_str_EventParam e{};
    ktOpenStructure(&e.header, kEvent, sizeof e);
    e.objectID = s.sensor;
    e.typeEvent = s.typeEvent;
    e.peakAccelA = s.accelA;
    e.peakMotionA = s.motionA;
    e.mainPeriodZ = s.periodZ;
    e.dTps = s.dTps;
    ktSetStructureTimeLocal(&e.header, at(s.seconds));
    ktCloseStructure(&e.header);
    return e;
}

// Debug lines of the station (qDebug) while a test runs.
std::vector<QString> g_debugLines;
void captureDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg) g_debugLines.push_back(text);
}

class SeismoStation : public ::testing::Test {
protected:
    void SetUp() override {
        setSteppedSteadyTime(true);
        logger::clearJournal();
        registerComponentModule(QStringLiteral("KuvSeismoStation"));
        c = &host.create(kProgId, true);
        processPending();
        TestHost::Component* rc = nullptr;
        reader = &host.createLocal<StructReader>(QStringLiteral("Kuv.TestStructReader.1"), true, 0, &rc);
        for (int pin : {4, 5, 6}) host.link(*c, pin, *rc, (pin - 3) * 2);
        TestHost::Component* sc = nullptr;
        sender = &host.createProbe(true, 0, &sc);
        host.link(*sc, 7, *c, 1);
    }
    void TearDown() override {
        host.stop();
        setSteppedSteadyTime(false);
    }
    // One record as a sensor's detector sends it (a pointer record on the probe's output).
    void send(const KuvHeader& h) {
        ValueRecord r;
        r.type = RECORD_POINTER;
        ktGetStructureTimeLocal(&h, &r.stamp);
        r.payload.pointer = &h;
        sender->SendRefreshDataU(7, QStringLiteral("Датчик"), &r);
    }
    template <class T>
    void send(const T& s) {
        send(s.header);
    }
    // Sensors 1..n working (one per-second record each at t).
    void working(std::uint32_t n, double t = 90) {
        for (std::uint32_t s = 1; s <= n; ++s) send(second(s, t, 0.01f));
    }
    std::vector<Ssm_str_EventStation> stationEvents() const {
        std::vector<Ssm_str_EventStation> out;
        for (const Got& g : reader->of(kStationEvent, 5)) out.push_back(g.as<Ssm_str_EventStation>());
        return out;
    }
    std::vector<std::vector<std::uint8_t>> logged(std::uint32_t type) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Structure)) {
            std::uint32_t t = 0;
            if (e.bytes.size() >= 8) std::memcpy(&t, e.bytes.constData() + 4, 4);
            if (t == type) out.emplace_back(e.bytes.begin(), e.bytes.end());
        }
        return out;
    }

    TestHost host;
    TestHost::Component* c = nullptr;
    StructReader* reader = nullptr;
    Probe* sender = nullptr;
};

} // namespace

TEST_F(SeismoStation, RegistersWithContactsCaptionAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Сейсмостанция Тремикс"));
    TestHost::Component& design = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, design);
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        std::int32_t kind, type, valueKind;
    };
    const Pin expected[] = {{1, u"Структуры", CONTACT_INPUT, 28, 1}, {2, u"Время", CONTACT_INPUT, 26, 14},
                            {3, u"Сброс", CONTACT_INPUT, IN_BOOL, 0}, {4, u"Структуры", CONTACT_OUTPUT, 27, 1},
                            {5, u"События", CONTACT_OUTPUT, 27, 1}, {6, u"Тренажёр", CONTACT_OUTPUT, 27, 1}};
    ASSERT_EQ(pins.size(), 6u);
    for (const Pin& p : expected) {
        SCOPED_TRACE(p.n);
        ASSERT_TRUE(pins.count(p.n));
        const AnnouncedContact& a = pins.at(p.n);
        EXPECT_EQ(a.name, QString::fromUtf16(p.name));
        EXPECT_EQ(a.kind, p.kind);
        EXPECT_EQ(a.contactType, p.type);
        EXPECT_EQ(a.valueKind, p.valueKind);
    }
    EXPECT_TRUE(host.get(*c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Сейсмостанция Тремикс_")));
    EXPECT_EQ(host.get(*c, ID_STATION).toInt(), 1);
    EXPECT_EQ(host.get(*c, ID_NAME).toString(), QStringLiteral("Station 1"));
    EXPECT_EQ(host.get(*c, ID_MODE).toString(), QStringLiteral("Обнаружение"));
    EXPECT_EQ(host.get(*c, ID_DTCT_TYPE).toString(), QStringLiteral("Событийный"));
    EXPECT_FLOAT_EQ(host.get(*c, ID_DTCT_PERCENT).toFloat(), 49.0f);
    EXPECT_FLOAT_EQ(host.get(*c, ID_ACCEL_THR).toFloat(), 10.0f);
    EXPECT_EQ(host.get(*c, ID_ACCEL_ON).toInt(), -1);   // true as -1
    EXPECT_EQ(host.get(*c, ID_DEBUG).toInt(), 0);
}

TEST_F(SeismoStation, SensorStatesAndStationFault) {
    host.put(*c, ID_STATION, Variant(std::int32_t(17)));
    host.start();
    auto faults = [&] { return reader->of(kFault, 4); };
    send(second(3, 10, 0.1f));   // 0 -> 1 sensor: sensors appeared
    ASSERT_EQ(faults().size(), 1u);
    auto f = faults()[0].as<Ssm_str_FaultParam>();
    EXPECT_EQ(f.objectID, 17u);
    EXPECT_EQ(f.typeFault, 0u);
    EXPECT_NEAR(secondsOf(f.header), 10.0, 1e-3);
    EXPECT_EQ(f.header.id.moduleId, 0x10001u);
    EXPECT_EQ(f.header.id.moduleInstance, 17u);
    send(fault(4, 11, 0));   // a healthy fault record makes a working sensor: 1 -> 2, nothing
    EXPECT_EQ(faults().size(), 1u);
    auto e0 = event({3, 12});
    e0.typeEvent = 0;   // changes the state only
    ktCloseStructure(&e0.header);
    send(fault(3, 12, 1));
    EXPECT_EQ(faults().size(), 1u);   // 2 -> 1
    send(fault(4, 13, 2));            // 1 -> 0: all lost
    ASSERT_EQ(faults().size(), 2u);
    f = faults()[1].as<Ssm_str_FaultParam>();
    EXPECT_EQ(f.typeFault, 1u);
    EXPECT_NEAR(secondsOf(f.header), 13.0, 1e-3);
    send(e0);   // a typeEvent 0 record brings sensor 3 back: 0 -> 1
    ASSERT_EQ(faults().size(), 3u);
    EXPECT_EQ(faults()[2].as<Ssm_str_FaultParam>().typeFault, 0u);
    EXPECT_TRUE(stationEvents().empty());

    // Reset restarts from no sensor: the next record is a 0 -> 1 change again.
    host.sendLong(*c, 3, 1);
    send(second(5, 20, 0.1f));
    ASSERT_EQ(faults().size(), 4u);
    EXPECT_EQ(faults()[3].as<Ssm_str_FaultParam>().typeFault, 0u);

    // A record whose CRC no longer matches, a record on another contact and a
    // record while the project is stopped change nothing.
    auto bad = fault(5, 21, 1);
    bad.typeFault = 1;
    bad.objectID = 5;
    reinterpret_cast<std::uint8_t*>(&bad)[44] ^= 0xFF;
    send(bad);
    ValueRecord r;
    r.type = RECORD_POINTER;
    const auto lost = fault(5, 22, 1);
    r.payload.pointer = &lost.header;
    sendRecord(*c, 2, &r);
    EXPECT_EQ(faults().size(), 4u);
    host.stop();
    send(lost);
    EXPECT_EQ(faults().size(), 4u);
}

TEST_F(SeismoStation, SecondFromTwoSensors) {
    host.put(*c, ID_STATION, Variant(std::int32_t(9)));
    host.put(*c, ID_SEC_LOGGER, Variant(true));
    host.start();
    // Sensor 2 alone: its second at once (negative peaks give 0, values rounded).
    send(second(2, 98, 0.123456f, -2.0f));
    // Sensor 1 joins (1 -> 2 sensors: every queue cleared). A at t and t+1 s, B at
    // t+1 s: the second has time t, takes A(t) and B(t+1) and removes A's head only.
    send(second(1, 100, 0.2f));
    send(second(1, 101, 0.1f));
    EXPECT_EQ(reader->of(kSecond).size(), 1u);   // B's queue is empty
    send(second(2, 101, 0.28f));
    auto seconds = reader->of(kSecond, 4);
    ASSERT_EQ(seconds.size(), 2u);
    const auto first = seconds[0].as<Ssm_str_PeakAccel>();
    EXPECT_FLOAT_EQ(first.peakAccelA, 0.12f);
    EXPECT_FLOAT_EQ(first.peakVelocityA, 0.0123f);
    EXPECT_EQ(first.peakAccelX, 0.0f);
    EXPECT_EQ(first.objectID, 9u);
    EXPECT_EQ(first.intensity, 4u);
    auto s = seconds[1].as<Ssm_str_PeakAccel>();
    EXPECT_NEAR(secondsOf(s.header), 100.0, 1e-3);
    EXPECT_FLOAT_EQ(s.peakAccelA, 0.28f);   // max of A(100) 0.2 and B(101) 0.28
    EXPECT_EQ(s.intensity, 5u);
    // Only A's head (100) left: next A(102) gives the second at 101 from A(101) and B(101).
    send(second(1, 102, 0.05f));
    seconds = reader->of(kSecond, 4);
    ASSERT_EQ(seconds.size(), 3u);
    s = seconds[2].as<Ssm_str_PeakAccel>();
    EXPECT_NEAR(secondsOf(s.header), 101.0, 1e-3);
    EXPECT_FLOAT_EQ(s.peakAccelA, 0.28f);
    // With NeedCopySecStrToLogger the seconds are logged too.
    EXPECT_EQ(logged(kSecond).size(), 3u);

    // One sensor silent for long: the other's queue spans TimeLiveSecStructure (10 s),
    // so when the silent one comes back the second is at most 10 s old.
    for (int t = 103; t < 400; ++t) send(second(1, t, 0.05f));
    send(second(2, 400, 0.05f));
    seconds = reader->of(kSecond, 4);
    ASSERT_EQ(seconds.size(), 4u);
    EXPECT_GE(secondsOf(seconds[3].as<Ssm_str_PeakAccel>().header), 389.0 - 1e-3);
}

TEST_F(SeismoStation, DetectionByPercentOfWorkingSensorsAndPicking) {
    struct Case {
        float percent;
        double window;
        std::vector<EventSpec> events;
        std::size_t stationEvents;
        double time;   // of the last station event
    };
    const Case cases[] = {
        // 1 of 3 (33 %) is below 60; 2 of 3 (67 %) detects at B's event.
        {60, 10, {{1, 98}, {2, 99.5}}, 1, 98.75},
        // The Part's picking case: A at t-2 and t, B at t-0.5 s picks A(t) and B(t-0.5).
        {60, 10, {{1, 98}, {2, 99.5}, {1, 100}}, 2, 99.75},
        // 70 % needs all three sensors.
        {70, 10, {{1, 98}, {2, 99.5}}, 0, 0},
        {70, 10, {{1, 98}, {2, 99.5}, {3, 101}}, 1, (98 + 99.5 + 101) / 3},
        // A 5 s window no longer holds A's event when B's comes 6 s later.
        {60, 5, {{1, 93.5}, {2, 99.5}}, 0, 0},
        // typeEvent 0 never reaches the detector.
        {60, 10, {{1, 98, 0.1f, -1, 0, 0, 0}, {2, 99.5}}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.percent << " " << k.events.size());
        reader->got.clear();
        host.put(*c, ID_DTCT_PERCENT, Variant(k.percent));
        host.put(*c, ID_DTCT_WINDOW, Variant(float(k.window)));
        host.start();
        working(3);
        for (const EventSpec& e : k.events) send(event(e));
        const auto ev = stationEvents();
        ASSERT_EQ(ev.size(), k.stationEvents);
        if (!ev.empty()) {
            EXPECT_NEAR(secondsOf(ev.back().header), k.time, 1e-3);
        }
        host.stop();
    }
}

TEST_F(SeismoStation, ClassifiersRejectA25xSpread) {
    struct Case {
        bool accel, velocity, motion;
        float accelThreshold;
        bool stands;
    };
    const Case cases[] = {
        {true, true, true, 10, false},    // 0.5 / 0.02 = 25 >= 10: a false event
        {true, true, true, 30, true},     // below a threshold of 30
        {false, true, true, 10, true},    // the other two see equal (zero) peaks
        {false, false, false, 10, false}, // no classifier: no test, no station event
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.accel << k.velocity << k.motion << " " << k.accelThreshold);
        reader->got.clear();
        host.put(*c, ID_DTCT_PERCENT, Variant(60.0f));
        host.put(*c, ID_ACCEL_ON, Variant(k.accel));
        host.put(*c, ID_VEL_ON, Variant(k.velocity));
        host.put(*c, ID_MOTION_ON, Variant(k.motion));
        host.put(*c, ID_ACCEL_THR, Variant(k.accelThreshold));
        host.start();
        working(2);
        send(event({1, 100, 0.02f}));
        send(event({2, 100.5, 0.5f}));
        EXPECT_EQ(stationEvents().size(), k.stands ? 1u : 0u);
        host.stop();
    }
    // The switches apply at once, also while running.
    reader->got.clear();
    host.put(*c, ID_ACCEL_ON, Variant(true));
    host.put(*c, ID_VEL_ON, Variant(true));
    host.put(*c, ID_ACCEL_THR, Variant(10.0f));
    host.start();
    working(2);
    host.put(*c, ID_ACCEL_ON, Variant(false));
    send(event({1, 100, 0.02f}));
    send(event({2, 100.5, 0.5f}));
    EXPECT_EQ(stationEvents().size(), 1u);
}

TEST_F(SeismoStation, StationEventFieldsAgainstHandFormulas) {
    host.put(*c, ID_STATION, Variant(std::int32_t(42)));
    host.put(*c, ID_NAME, Variant(QStringLiteral("Сейсмо-3")));
    host.put(*c, ID_LAT, Variant(43.25));
    host.put(*c, ID_LON, Variant(76.95));
    host.put(*c, ID_ALT, Variant(850.0));
    host.put(*c, ID_MILEAGE, Variant(123.5));
    host.put(*c, ID_DTCT_PERCENT, Variant(60.0f));
    host.start();
    working(2);
    // S-P delay for 111.135 km: dTps = d (k - 1) / vP; peak motion 0.001 mm at 1 s: M = 2.3.
    const double dTps = 111.135 * (1.74 - 1.0) / 6.8;
    send(event({1, 100, 0.02f, dTps, 0.001f, 1.0f}));
    send(event({2, 102, 0.05f, dTps, 0.0005f, 1.0f}));
    auto ev = stationEvents();
    ASSERT_EQ(ev.size(), 1u);
    Ssm_str_EventStation e = ev[0];
    EXPECT_EQ(e.objectID, 42u);
    EXPECT_EQ(fromAnsi(e.shortName), QStringLiteral("Сейсмо-3"));   // 8-bit, the ANSI code page
    EXPECT_DOUBLE_EQ(e.latitude, 43.25);
    EXPECT_DOUBLE_EQ(e.longitude, 76.95);
    EXPECT_DOUBLE_EQ(e.altitude, 850.0);
    EXPECT_DOUBLE_EQ(e.mileage, 123.5);
    EXPECT_NEAR(e.distance, 111.135f, 1e-3f);
    EXPECT_NEAR(e.magnitude, 2.3f, 1e-4f);
    EXPECT_FLOAT_EQ(e.peakAccelA, 0.05f);
    EXPECT_EQ(e.intensity, 3.0f);    // 0.05 m/s2: MSK-64 point 3
    EXPECT_EQ(e.typeEvent, 2u);      // 0.05 >= ThresholdAccel 0.03: strong
    EXPECT_EQ(e.operationCode, 0u);
    EXPECT_FLOAT_EQ(e.velocityP, 6.8f);
    EXPECT_NEAR(secondsOf(e.header), 101.0, 1e-3);
    EXPECT_EQ(e.header.id.moduleId, 0x10001u);
    EXPECT_EQ(e.header.id.moduleInstance, 42u);
    // The station event also goes to the logger.
    ASSERT_EQ(logged(kStationEvent).size(), 1u);
    host.stop();

    // Other coefficients and a weak event, in simulation mode.
    reader->got.clear();
    host.put(*c, ID_MODE, Variant(QStringLiteral("Моделирование")));
    host.put(*c, ID_VELP, Variant(6.0f));
    host.put(*c, ID_RATIO, Variant(1.8f));
    host.put(*c, ID_B, Variant(2.5f));
    host.put(*c, ID_C, Variant(0.5f));
    host.put(*c, ID_THRESHOLD, Variant(0.1f));
    host.start();
    working(2);
    send(event({1, 200, 0.02f, 4.0, 0.01f, 0.5f}));
    send(event({2, 201, 0.03f, 6.0, 0.002f, 1.5f}));
    ev = stationEvents();
    ASSERT_EQ(ev.size(), 1u);
    e = ev[0];
    const double d = 5.0 * 6.0 / 0.8;   // mean dTps 5 s
    const double m = 2 * std::log10(d / 111.135) + std::log10(0.01 * 1000 / 1.0) + 2.5 + 0.5;
    EXPECT_NEAR(e.distance, d, 1e-3);
    EXPECT_NEAR(e.magnitude, m, 1e-4);
    EXPECT_EQ(e.typeEvent, 1u);
    EXPECT_EQ(e.intensity, 2.0f);
    EXPECT_EQ(e.operationCode, 1u);
    host.stop();

    // Work modes 2 and 3 send no station event; an unknown mode text gives mode 0.
    for (const char16_t* mode : {u"Проверка датчиков", u"Отключена", u"Неизвестный"}) {
        SCOPED_TRACE(QString::fromUtf16(mode).toStdString());
        reader->got.clear();
        host.put(*c, ID_MODE, Variant(QString::fromUtf16(mode)));
        host.start();
        working(2);
        send(event({1, 300, 0.02f, dTps}));
        send(event({2, 300.5, 0.03f, dTps}));
        const bool unknown = QString::fromUtf16(mode) == QStringLiteral("Неизвестный");
        EXPECT_EQ(host.get(*c, ID_MODE).toString(), unknown ? QStringLiteral("Обнаружение") : QString::fromUtf16(mode));
        EXPECT_EQ(stationEvents().size(), unknown ? 1u : 0u);
        EXPECT_FALSE(reader->of(kSecond, 4).empty());   // the seconds go on in every mode
        host.stop();
    }
}

TEST_F(SeismoStation, ExternalTriggerSendsPerSecondResults) {
    host.put(*c, ID_DTCT_TYPE, Variant(QStringLiteral("По внешнему запуску")));
    EXPECT_EQ(host.get(*c, ID_DTCT_TYPE).toString(), QStringLiteral("По внешнему запуску"));
    host.put(*c, ID_VEL_ON, Variant(false));
    host.start();
    send(second(1, 100, 0.01f));
    // Each second: the detector's result, then the two enabled classifiers' results.
    const auto results = reader->of(kAlgrResult, 6);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_STREQ(results[0].as<Ssm_res_Algr_Custom>().name, "Station");
    EXPECT_STREQ(results[1].as<Ssm_res_Algr_Custom>().name, "Accel");
    EXPECT_STREQ(results[2].as<Ssm_res_Algr_Custom>().name, "Motion");
    EXPECT_TRUE(stationEvents().empty());   // no detection: no station event
    // An event: detected when it comes and again each second while it is in the window.
    send(event({1, 100.5}));
    EXPECT_EQ(stationEvents().size(), 1u);
    send(second(1, 101, 0.01f));
    EXPECT_EQ(stationEvents().size(), 2u);
    EXPECT_EQ(reader->of(kAlgrResult, 6).size(), 3u + 2u + 3u);   // the event's classifiers, then a second
    host.stop();
    host.put(*c, ID_DTCT_TYPE, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(*c, ID_DTCT_TYPE).toString(), QStringLiteral("Событийный"));
}

TEST_F(SeismoStation, ConfigurationsReachTheLoggerOnceADataTimeIsKnown) {
    host.put(*c, ID_ACCEL_THR, Variant(20.0f));
    host.start();
    const std::set<std::uint32_t> configTypes{0x10024, 0x10032, 0x10027, 0x10028, 0x10029};
    auto configs = [&] {
        std::map<std::uint32_t, std::vector<std::uint8_t>> m;
        for (std::uint32_t t : configTypes)
            for (auto& b : logged(t)) m[t] = b;
        return m;
    };
    advanceSteadyTime(1000);
    processPending();
    EXPECT_TRUE(configs().empty());   // no data time yet
    send(second(1, 50, 0.01f));
    EXPECT_TRUE(configs().empty());
    advanceSteadyTime(1000);
    processPending();
    auto m = configs();
    ASSERT_EQ(m.size(), 5u);
    for (const auto& [type, bytes] : m) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ktIsStructureValidN(bytes.data(), bytes.size()), 0);
        KuvHeader h{};
        std::memcpy(&h, bytes.data(), sizeof h);
        EXPECT_NEAR(secondsOf(h), 50.0, 1e-3);
        EXPECT_EQ(h.id.moduleId, 0x10001u);
    }
    float threshold = 0;
    std::memcpy(&threshold, m[0x10027].data() + 40, 4);
    EXPECT_FLOAT_EQ(threshold, 20.0f);
    // Once only: the timer is gone.
    advanceSteadyTime(3000);
    processPending();
    EXPECT_EQ(logged(0x10024).size(), 1u);
    // The definitions of the module's records were registered at the run start.
    std::set<std::uint32_t> defs;
    for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Definition)) {
        std::uint32_t t = 0;
        if (e.bytes.size() >= 8) std::memcpy(&t, e.bytes.constData() + 4, 4);
        defs.insert(t);
    }
    for (std::uint32_t t : {0x80010024u, 0x80010032u, 0x80010027u, 0x80010028u, 0x80010029u, 0x8001002Du})
        EXPECT_TRUE(defs.count(t)) << std::hex << t;
}

TEST_F(SeismoStation, PropertiesRunningValuesLimitsAndRefusals) {
    // Numbers clamp to the blocks' limits.
    host.put(*c, ID_VELP, Variant(10.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_VELP).toFloat(), 7.5f);
    host.put(*c, ID_DTCT_WINDOW, Variant(0.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_DTCT_WINDOW).toFloat(), 1.0f);
    host.put(*c, ID_MOTION_THR, Variant(500.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_MOTION_THR).toFloat(), 100.0f);
    host.put(*c, ID_LIVE_SEC, Variant(1.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_LIVE_SEC).toFloat(), 5.0f);
    host.put(*c, ID_DTCT_LIVE, Variant(120.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_DTCT_LIVE).toFloat(), 120.0f);
    // 31 characters fit the name; 32, or a character the ANSI code page lacks, are
    // refused with an error and the old name stays.
    const QString longest(31, QChar(0x0416));
    EXPECT_EQ(host.put(*c, ID_NAME, Variant(longest)), S_OK);
    EXPECT_EQ(host.get(*c, ID_NAME).toString(), longest);
    EXPECT_NE(host.put(*c, ID_NAME, Variant(QString(32, QLatin1Char('a')))), S_OK);
    EXPECT_NE(host.put(*c, ID_NAME, Variant(QStringLiteral("Станция \u6771"))), S_OK);
    EXPECT_EQ(host.get(*c, ID_NAME).toString(), longest);

    // While running the getters give the running configuration; a change waits for
    // the reset contact (or the next run start).
    host.put(*c, ID_LAT, Variant(10.0));
    host.put(*c, ID_DEBUG, Variant(true));
    host.start();
    host.put(*c, ID_LAT, Variant(20.0));
    host.put(*c, ID_DEBUG, Variant(false));
    EXPECT_DOUBLE_EQ(host.get(*c, ID_LAT).toDouble(), 10.0);
    EXPECT_EQ(host.get(*c, ID_DEBUG).toInt(), -1);
    host.sendLong(*c, 3, 0);   // only 1 resets
    EXPECT_DOUBLE_EQ(host.get(*c, ID_LAT).toDouble(), 10.0);
    host.sendLong(*c, 3, 1);
    EXPECT_DOUBLE_EQ(host.get(*c, ID_LAT).toDouble(), 20.0);
    EXPECT_EQ(host.get(*c, ID_DEBUG).toInt(), 0);
    host.stop();
    EXPECT_DOUBLE_EQ(host.get(*c, ID_LAT).toDouble(), 20.0);
}

TEST_F(SeismoStation, DebugLinesOnlyWithNeedDebug) {
    for (bool on : {false, true}) {
        g_debugLines.clear();
        host.put(*c, ID_DEBUG, Variant(on));
        host.put(*c, ID_STATION, Variant(std::int32_t(5)));
        host.start();
        const QtMessageHandler old = qInstallMessageHandler(captureDebug);
        send(fault(7, 10, 1));
        send(event({8, 11}));
        qInstallMessageHandler(old);
        host.stop();
        if (!on) {
            EXPECT_TRUE(g_debugLines.empty());
            continue;
        }
        ASSERT_GE(g_debugLines.size(), 4u);
        EXPECT_TRUE(g_debugLines[0].startsWith(QStringLiteral("SS 5, RefreshDataU, FaultParam from sensor 7, typeFault = 1 time = ")))
            << g_debugLines[0].toStdString();
        EXPECT_TRUE(g_debugLines[1].startsWith(QStringLiteral("SS 5, RefreshDataU, EventParam from sensor 8, typeEvent = 1")));
        EXPECT_EQ(g_debugLines[2], QStringLiteral("SS 5, m_EventDetector.Calculation = 1"));
        EXPECT_EQ(g_debugLines[3], QStringLiteral("SS 5, Classification, bTrueEvent = 1, bFalseEvent = 0, bEvent = 1"));
    }
}

TEST_F(SeismoStation, SensorsBeyondTheMapsRoomAreRefused) {
    host.start();
    // 4096 distinct faulty sensors fill the map; a further sensor is refused.
    for (std::uint32_t s = 1; s <= 4096; ++s) send(fault(s, 10, 1));
    send(second(5000, 11, 0.1f));
    EXPECT_TRUE(reader->of(kFault, 4).empty());
    EXPECT_TRUE(reader->of(kSecond, 4).empty());
    // A known sensor still works.
    send(second(4096, 12, 0.1f));
    ASSERT_EQ(reader->of(kFault, 4).size(), 1u);
    EXPECT_EQ(reader->of(kSecond, 4).size(), 1u);
}

TEST_F(SeismoStation, Msk64PointsOfPeaksOnTheBounds) {
    // A sensor's peak rounded to 0.15 is on the bound (as a float 0.150000006): point 4.
    struct Case {
        float peak;
        std::uint32_t points;
    };
    const Case cases[] = {{0.0099f, 0}, {0.01f, 1}, {0.02f, 1}, {0.03f, 2}, {0.15f, 4}, {0.16f, 5},
                          {0.3f, 5},    {0.6f, 6},  {1.2f, 7},  {9.6f, 10}, {19.2f, 11}, {19.21f, 12}};
    host.put(*c, ID_DTCT_PERCENT, Variant(60.0f));
    host.start();
    double t = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.peak);
        reader->got.clear();
        send(second(1, t, k.peak));
        const auto seconds = reader->of(kSecond, 4);
        ASSERT_EQ(seconds.size(), 1u);
        EXPECT_EQ(seconds[0].as<Ssm_str_PeakAccel>().intensity, k.points);
        t += 100;   // the next event well outside the window
        send(event({1, t, k.peak}));
        const auto ev = stationEvents();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].intensity, float(k.points));
    }
}
