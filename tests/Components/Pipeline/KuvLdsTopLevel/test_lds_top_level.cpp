// The leak-detection top level through the test host, on the data server's
// stepped clock: probes act as the stations and send event, fault,
// stationarity and start-mode records; a synthetic leak at a known place is
// located from its arrival times; events are merged, expired and masked;
// operator intervals and commands; a configuration that cannot be taken
// leaves the component idle; stop and close while the timers run.
#include <component_rig.h>

#include <Flux.h>
#include <KuvTime.h>
#include <LdsStructures.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <string>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::lds;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.LdsTopLevel.1");
enum : DISPID {
    ID_ACTIVATE = 1, ID_XML, ID_DEBUG, ID_MAXPAUSE, ID_PRELIMINARY, ID_DECISION, ID_LIFETIME, ID_SRMC_BEFORE,
    ID_SRMC_AFTER
};

constexpr double kSpeed = 1.05;   // km/s
// Commands on the stations' contact.
constexpr std::int32_t kNewThresholds = 2, kPumpStop = 5, kPumpStart = 6;

struct Station {
    std::string id;
    double mileage;
    std::string name;
    bool hdrOn = true;
    bool prsOn = true;
};

// A line of stations; the top-level times are short so that a run takes few ticks.
std::string config(const std::vector<Station>& stations, bool wave = true, bool profile = true) {
    std::string s = R"(<?xml version="1.0" encoding="UTF-8"?>
<Pipe><ID Value="1"/><bOnOff Value="1"/>
<ParamLine><ID Value="1"/><bOnOff Value="1"/><NumberSensorsSystem Value=")" +
                    std::to_string(stations.size()) + R"("/>
<ConstLine><SoundSpeed Value_km_c="1.05" Uncertainty_km_c="0.15" bTable="0"/></ConstLine>
<ParamTopLevel>
<ParamTimeFiltr LifeTime_sec="1800" MaxPause_sec="10" MinDuration_sec="60" TimerResultFast_sec="1" )"
                    R"(TimerResultSlow_sec="1" TimeSRMC_before_sec="2" TimeSRMC_after_sec="100"/>
<ParamAcst bOnOff="1"/><ParamProf bOnOff=")" + std::string(profile ? "1" : "0") +
                    R"("/><ParamWave bOnOff=")" + std::string(wave ? "1" : "0") + R"("/>
</ParamTopLevel>
)";
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Station& st = stations[i];
        const std::string tag = "ParamSS_" + std::to_string(i);
        s += "<" + tag + R"(><ID Value=")" + st.id + R"("/><bOnOff Value="1"/><Mileage Value_km=")" +
             std::to_string(st.mileage) + R"("/><NameFlux Value=")" + st.name + R"("/><ParamHdr><bOnOff Value=")" +
             (st.hdrOn ? "1" : "0") + R"("/></ParamHdr><ParamPrs><bOnOff Value=")" + (st.prsOn ? "1" : "0") + R"("/></ParamPrs></)" + tag + ">\n";
    }
    return s + "</ParamLine></Pipe>\n";
}

const std::vector<Station> kTwo = {{"0x11", 10.0, "КП1"}, {"0x85", 20.0, "КП2"}};

LdsHdrEvent hdrEvent(std::uint8_t sensor, std::int32_t state, double start, double end = 0, float intensity = 1,
                     float average = 0.5f) {
    LdsHdrEvent e;
    initLdsRecord(&e);
    e.identity = {sensor, 2, 1, 1};
    e.event.state = state;
    e.event.start = start;
    e.event.end = end;
    e.event.intensity = intensity;
    e.event.average = average;
    e.firstMaximum = 1;
    e.minimum = -1;
    e.secondMaximum = 1;
    return e;
}

LdsSensorEvent prsEvent(std::uint8_t sensor, std::int32_t state, double start) {
    LdsSensorEvent e;
    initLdsRecord(&e);
    e.identity = {sensor, 1, 1, 1};
    e.event.state = state;
    e.event.start = start;
    return e;
}

template <class R>
R valueRecord(std::uint8_t sensor, std::uint8_t kind, std::int32_t value) {
    R r;
    initLdsRecord(&r);
    r.identity = {sensor, kind, 1, 1};
    r.value = value;
    return r;
}

class LdsTopLevel : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLdsTopLevel"));
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        FluxChannelConfig c;
        c.name = QStringLiteral("КП1-1D");
        c.frequency = 100;
        c.id = 0x301;
        c.source = flux::makeFunction([](double) { return 0.0; });
        cfg.channels = {c};
        server().configure(cfg);
        server().setServerTime(50.0);
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    QString write(const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("lds.xml"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        return path;
    }

    // The top level with a probe on each output and one sending into each of contacts 1 to 7.
    TestHost::Component& make(const std::string& xml) {
        TestHost::Component& c = host.create(kProgId, true);
        processPending();
        host.put(c, ID_XML, Variant(write(xml)));
        for (std::int32_t n = 8; n <= 19; ++n) {
            TestHost::Component* pc = nullptr;
            out[n] = &host.createProbe(true, 0, &pc);
            host.link(c, n, *pc, 8);
        }
        for (std::int32_t n = 1; n <= 7; ++n) in[n] = &sourceProbe(host, c, n, 7);
        block = &c;
        return c;
    }
    void send(std::int32_t contact, const void* record) {
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = record;
        in[contact]->SendRefreshDataU(7, QStringLiteral("КП"), &r);
        processPending();
    }
    void sendLong(std::int32_t contact, std::int32_t v) {
        in[contact]->SendRefreshData(7, QString(), v, VT_KUV_LONG);
        processPending();
    }
    // Detection on: a station reports 2048 on its pressure channel.
    void enableDetection() {
        const auto r = valueRecord<LdsSensorFault>(1, 1, LDS_FAULT_DETECTION_ON);
        send(2, &r);
    }
    // One check of the result timer after the server's clock moved on by dt.
    static void tick(double dt) {
        server().advance(dt);
        advanceSteadyTime(100);
        processPending();
    }
    // Ticks of 1 s until the server time reaches t.
    static void runUntil(double t) {
        while (server().serverTime() < t) tick(1.0);
    }
    std::vector<float> floats(std::int32_t n) const { return floatsOf(*out.at(n)); }
    std::vector<std::int32_t> longs(std::int32_t n) const {
        std::vector<std::int32_t> v;
        for (const Received& r : out.at(n)->received) v.push_back(r.value);
        return v;
    }
    double startDate() { return CKuvTime::FromUnixSeconds(std::trunc(host.flux().GetStartTime())).GetDateLocal(); }

    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* block = nullptr;
    std::map<std::int32_t, Probe*> out, in;
};

} // namespace

TEST_F(LdsTopLevel, RegistersWithItsContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("СОУ-верхний уровень"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 20u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Событие"));
    EXPECT_FLOAT_EQ(pins.at(1).y, 0.125f);
    EXPECT_EQ(pins.at(5).name, QStringLiteral("СДКУ"));
    EXPECT_EQ(pins.at(6).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(9).contactType, OUT_DOUBLE);
    EXPECT_EQ(pins.at(9).valueKind, 14);
    EXPECT_FLOAT_EQ(pins.at(9).y, 2.0f / 13);
    EXPECT_EQ(pins.at(13).description, QStringLiteral("Интенсивность утечки, м^3/час"));
    EXPECT_EQ(pins.at(15).contactType, OUT_STRING);
    EXPECT_EQ(pins.at(19).name, QStringLiteral("Перезапуск"));
    EXPECT_FLOAT_EQ(pins.at(19).y, 12.0f / 13);
    EXPECT_EQ(pins.at(20).kind, CONTACT_MANAGER);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("СОУ - верхний уровень")));
    // Nothing loaded: the time properties read 0 and take nothing.
    host.put(c, ID_LIFETIME, Variant(100.0));
    EXPECT_EQ(host.get(c, ID_LIFETIME).toDouble(), 0.0);
    EXPECT_TRUE(host.get(c, ID_XML).toString().endsWith(QStringLiteral("lds.xml")));
}

// A file that cannot be taken: fault 256 once, then nothing acts on any input
// or on the timers; a good file in the next run works.
TEST_F(LdsTopLevel, ConfigurationThatCannotBeTakenStartsNothing) {
    std::string truncated = config(kTwo);
    truncated.resize(truncated.size() / 2);
    std::string huge = config(kTwo);
    huge.replace(huge.find("NumberSensorsSystem Value=\"2\""), 29, "NumberSensorsSystem Value=\"100000\"");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", truncated}, {"huge station count", huge}, {"not XML", "\x01\x02garbage"}};
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        TestHost::Component& c = make(text);
        host.start();
        processPending();
        ASSERT_EQ(floats(16), std::vector<float>{256.0f});
        enableDetection();
        const auto stationary = valueRecord<LdsSensorStationarity>(1, 1, 1);
        send(3, &stationary);
        const auto e1 = hdrEvent(1, 1, 60), e2 = hdrEvent(2, 1, 62);
        send(1, &e1);
        send(1, &e2);
        sendLong(5, 1);
        sendLong(7, 1);
        runUntil(500);
        for (std::int32_t n : {8, 9, 11, 13, 15, 17, 18, 19}) EXPECT_TRUE(out[n]->received.empty()) << n;
        EXPECT_EQ(host.get(c, ID_PRELIMINARY).toDouble(), 0.0);
        host.stop();
        processPending();
        // The same component with a good file.
        host.put(c, ID_XML, Variant(write(config(kTwo))));
        host.start();
        processPending();
        EXPECT_EQ(longs(18), std::vector<std::int32_t>{1});
        EXPECT_EQ(host.get(c, ID_PRELIMINARY).toDouble(), 60.0);
        EXPECT_EQ(host.get(c, ID_DECISION).toDouble(), 300.0);
        host.stop();
        host.destroy(c);
        processPending();
        server().setServerTime(50.0);
    }
}

// A leak at x at t0: each station's front arrives at t0 + |x - L|/v. The
// stations report the start and then its continuation each second; after the
// preliminary time the event type is 7, after the decision time 4 with the
// leak's date, place and intensity, and every station is told to take new
// thresholds.
TEST_F(LdsTopLevel, SyntheticLeakIsLocated) {
    struct Case {
        const char* what;
        double l1, l2, x, t0;
    };
    const Case cases[] = {
        {"nearer the smaller mileage", 10, 20, 12.9, 97.238},
        {"nearer the larger mileage", 10, 20, 17.3, 120.0},
        {"stations listed from the larger mileage", 35, 5, 11.75, 80.0},
        {"in the middle", 0, 42, 21.0, 70.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHost::Component& c = make(config({{"0x11", k.l1, "КП1"}, {"0x85", k.l2, "КП2"}}));
        host.start();
        processPending();
        enableDetection();
        const double t1 = k.t0 + std::fabs(k.x - k.l1) / kSpeed, t2 = k.t0 + std::fabs(k.x - k.l2) / kSpeed;
        runUntil(std::floor(std::max(t1, t2)) + 1);
        auto a = hdrEvent(1, 1, t1, 0, 3.5f), b = hdrEvent(2, 1, t2, 0, 7.25f);
        send(1, &a);
        send(1, &b);
        a.event.state = b.event.state = 2;
        while (longs(19).empty() && server().serverTime() < std::min(t1, t2) + 400) {
            send(1, &a);
            send(1, &b);
            tick(1.0);
        }
        ASSERT_EQ(floats(8), (std::vector<float>{7, 4}));
        ASSERT_EQ(floats(11).size(), 1u);
        EXPECT_NEAR(floats(11)[0], k.x, 0.005) << "km";
        ASSERT_EQ(out[9]->received.size(), 1u);
        EXPECT_EQ(out[9]->received[0].type, VT_KUV_DOUBLE);
        EXPECT_NEAR((out[9]->received[0].dvalue - startDate()) * 86400.0, k.t0, 0.01) << "s";
        EXPECT_EQ(floats(13), std::vector<float>{7.25f});
        EXPECT_EQ(longs(19), std::vector<std::int32_t>{kNewThresholds});
        // The decision cleared the stations: no further event.
        tick(1.0);
        tick(1.0);
        EXPECT_EQ(floats(8), (std::vector<float>{7, 4, 0}));
        host.stop();
        host.destroy(c);
        processPending();
        server().setServerTime(50.0);
    }
}

// The two-station example: starts 100 s and 104 s at 10 km and 20 km. By the
// wave: 97.238 s at 12.9 km; with neither the wave nor the profile: the first
// start at the middle; with the profile alone no leak is decided. After a
// decision the stations start afresh: the next check gives 0.
TEST_F(LdsTopLevel, SolutionMethods) {
    struct Case {
        const char* what;
        bool wave, profile;
        std::vector<float> types;
        double time, coordinate;
    };
    const Case cases[] = {
        {"wave", true, true, {7, 4, 0}, 97.238, 12.9},
        {"simple", false, false, {7, 4, 0}, 100.0, 15.0},
        {"profile only", false, true, {7, 0}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHost::Component& c = make(config(kTwo, k.wave, k.profile));
        host.start();
        processPending();
        enableDetection();
        runUntil(105);
        auto a = hdrEvent(1, 2, 100.0), b = hdrEvent(2, 2, 104.0);
        send(1, &a);
        send(1, &b);
        runUntil(420);
        EXPECT_EQ(floats(8), k.types);
        EXPECT_EQ(longs(19), std::vector<std::int32_t>{kNewThresholds});
        if (k.types[1] == 4) {
            ASSERT_EQ(out[9]->received.size(), 1u);
            EXPECT_NEAR((out[9]->received[0].dvalue - startDate()) * 86400.0, k.time, 0.001);
            EXPECT_NEAR(floats(11).at(0), k.coordinate, 1e-4);
        } else {
            EXPECT_TRUE(out[9]->received.empty());
        }
        host.stop();
        host.destroy(c);
        processPending();
        server().setServerTime(50.0);
    }
}

// Three stations: the two earliest starts give the place, the earliest the time.
TEST_F(LdsTopLevel, ThreeStationsTakeTheTwoEarliest) {
    make(config({{"1", 0, "A"}, {"2", 10, "B"}, {"3", 30, "C"}}));
    host.start();
    processPending();
    enableDetection();
    runUntil(110);
    const auto a = hdrEvent(1, 2, 105.0), b = hdrEvent(2, 2, 100.0), c = hdrEvent(3, 2, 101.0);
    send(1, &a);
    send(1, &b);
    send(1, &c);
    runUntil(420);
    EXPECT_EQ(floats(8), (std::vector<float>{7, 4, 0}));
    EXPECT_FLOAT_EQ(floats(11).at(0), 20.0f);
    EXPECT_NEAR((out[9]->received.at(0).dvalue - startDate()) * 86400.0, 100.0, 0.001);
}

// An ended event and a record within MaxPause: one event from the first start.
// After a longer gap the new record replaces it. One station: the leak is at
// its mileage at the stored start.
TEST_F(LdsTopLevel, EventsAreMergedOrReplaced) {
    const struct Case {
        const char* what;
        double secondStart, leakTime;
    } cases[] = {{"continued", 118.0, 100.0}, {"replaced", 125.0, 125.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHost::Component& c = make(config(kTwo));
        host.start();
        processPending();
        enableDetection();
        runUntil(130);
        const auto first = hdrEvent(1, 1, 100.0), ended = hdrEvent(1, 3, 100.0, 110.0);
        const auto again = hdrEvent(1, 2, k.secondStart);
        send(1, &first);
        send(1, &ended);
        send(1, &again);
        runUntil(500);
        ASSERT_EQ(floats(8), (std::vector<float>{7, 4, 0}));
        EXPECT_NEAR((out[9]->received.at(0).dvalue - startDate()) * 86400.0, k.leakTime, 0.001);
        EXPECT_FLOAT_EQ(floats(11).at(0), 10.0f);
        host.stop();
        host.destroy(c);
        processPending();
        server().setServerTime(50.0);
    }
}

// Open events older than LifeTime are closed with a command to their station
// (station IDs of 128 and more included); no leak comes of them. Pressure
// events merge as Hdr events do: an ended one continued within MaxPause is
// open from its first start (station 2) and expires; one replaced after a
// longer gap has only started (station 3) and stays.
TEST_F(LdsTopLevel, OldEventsExpire) {
    TestHost::Component& c = make(config({{"0x11", 10.0, "КП1"}, {"0x85", 20.0, "КП2"}, {"0x22", 30.0, "КП3"}}));
    host.start();
    processPending();
    host.put(c, ID_LIFETIME, Variant(200.0));
    host.put(c, ID_DECISION, Variant(1000.0));
    EXPECT_EQ(host.get(c, ID_LIFETIME).toDouble(), 200.0);
    enableDetection();
    runUntil(130);
    const auto hdr = hdrEvent(2, 2, 100.0);
    const auto prs = prsEvent(1, 2, 100.0);
    send(1, &hdr);
    send(1, &prs);
    for (std::uint8_t station : {2, 3}) {
        auto p = prsEvent(station, 1, 100.0);
        send(1, &p);
        p.event.state = 3;
        p.event.end = 110.0;
        send(1, &p);
        p = prsEvent(station, 1, station == 2 ? 115.0 : 125.0);
        send(1, &p);
    }
    runUntil(299);
    EXPECT_TRUE(longs(19).empty());
    runUntil(305);
    EXPECT_EQ(longs(19), (std::vector<std::int32_t>{std::int32_t(0x11010002u), std::int32_t(0x85010002u),
                                                    std::int32_t(0x85020002u)}));
    runUntil(400);
    EXPECT_EQ(longs(19).size(), 3u) << "closed once";
    EXPECT_EQ(floats(8), (std::vector<float>{7, 0}));
}

// Operator commands: pump start and stop go to the stations, and an Hdr event
// that began inside the interval they open takes no part; restart commands.
TEST_F(LdsTopLevel, OperatorCommands) {
    TestHost::Component& c = make(config(kTwo));
    host.start();
    processPending();
    enableDetection();
    runUntil(100);
    sendLong(5, 1);   // pump start: interval [98, 200]
    sendLong(5, 0);   // no command
    in[5]->SendRefreshData(7, QString(), floatBits(2.2f), VT_KUV_FLOAT);   // pump stop
    processPending();
    EXPECT_EQ(longs(19), (std::vector<std::int32_t>{kPumpStart, kPumpStop}));
    const auto a = hdrEvent(1, 2, 150.0), b = hdrEvent(2, 2, 154.0);
    send(1, &a);
    send(1, &b);
    runUntil(600);
    EXPECT_TRUE(floats(8).empty()) << "no preliminary, no leak";
    EXPECT_EQ(longs(19).size(), 2u);

    out[18]->clear();
    out[19]->clear();
    sendLong(7, 3);
    EXPECT_TRUE(longs(19).empty());
    sendLong(7, 0x10001);   // the lower 16 bits: 1
    sendLong(7, 2);
    sendLong(7, 4);
    EXPECT_EQ(longs(19), (std::vector<std::int32_t>{1, 2, 1, 4}));
    EXPECT_EQ(longs(18), std::vector<std::int32_t>{1});
    EXPECT_EQ(host.get(c, ID_SRMC_AFTER).toDouble(), 100.0);
}

// Masking suppresses the events and the leak outputs, not the faults.
TEST_F(LdsTopLevel, MaskingSuppressesEvents) {
    make(config(kTwo));
    host.start();
    processPending();
    enableDetection();
    sendLong(6, 1);
    runUntil(105);
    const auto a = hdrEvent(1, 2, 100.0), b = hdrEvent(2, 2, 104.0);
    send(1, &a);
    send(1, &b);
    runUntil(420);
    EXPECT_TRUE(floats(8).empty());
    EXPECT_TRUE(out[11]->received.empty());
    const auto fault = valueRecord<LdsSensorFault>(2, 2, 0x10);
    send(2, &fault);
    EXPECT_EQ(floats(16), std::vector<float>{16.0f});
    ASSERT_EQ(out[15]->received.size(), 1u);
    EXPECT_EQ(out[15]->received[0].text, QStringLiteral("КП2-1D"));
}

// Events count only while detection is on: 2048 sets it, 1024 clears it, each
// only from a station whose pressure channel is on. Neither is a fault code.
TEST_F(LdsTopLevel, DetectionFlag) {
    make(config({{"1", 10, "A"}, {"2", 20, "B", true, false}}));
    host.start();
    processPending();
    const auto on1 = valueRecord<LdsSensorFault>(1, 1, LDS_FAULT_DETECTION_ON);
    const auto on2 = valueRecord<LdsSensorFault>(2, 1, LDS_FAULT_DETECTION_ON);
    const auto off1 = valueRecord<LdsSensorFault>(1, 1, LDS_FAULT_DETECTION_OFF);
    const auto off2 = valueRecord<LdsSensorFault>(2, 1, LDS_FAULT_DETECTION_OFF);
    // Each phase: events at start t, run until t + 320; the event types seen.
    const auto phase = [&](double t) {
        out[8]->clear();
        runUntil(t + 1);
        const auto a = hdrEvent(1, 2, t), b = hdrEvent(2, 2, t + 4);
        send(1, &a);
        send(1, &b);
        runUntil(t + 320);
        return floats(8);
    };
    EXPECT_TRUE(phase(100).empty()) << "off after creation";
    send(2, &on2);
    EXPECT_TRUE(phase(500).empty()) << "station 2 has no pressure channel";
    send(2, &on1);
    send(2, &off2);
    EXPECT_EQ(phase(900), (std::vector<float>{7, 4, 0}));
    send(2, &off1);
    EXPECT_TRUE(phase(1300).empty());
    EXPECT_TRUE(floats(16).empty());
}

// A line without stations: start mode 1 at the start and nothing else.
TEST_F(LdsTopLevel, NoStations) {
    make(config({}));
    host.start();
    processPending();
    enableDetection();
    const auto m = valueRecord<LdsSensorStartMode>(1, 1, 0);
    const auto st = valueRecord<LdsSensorStationarity>(1, 1, 1);
    send(4, &m);
    send(3, &st);
    runUntil(400);
    EXPECT_EQ(longs(18), std::vector<std::int32_t>{1});
    EXPECT_TRUE(out[17]->received.empty());
    EXPECT_TRUE(out[8]->received.empty());
    EXPECT_TRUE(out[19]->received.empty());
}

// Stationarity and start mode of the line, and records of another size or type.
TEST_F(LdsTopLevel, StationarityStartModeAndForeignRecords) {
    make(config(kTwo));
    host.start();
    processPending();
    EXPECT_EQ(longs(18), std::vector<std::int32_t>{1});
    const auto s1 = valueRecord<LdsSensorStationarity>(1, 1, 1), s2 = valueRecord<LdsSensorStationarity>(2, 1, 1);
    const auto s2off = valueRecord<LdsSensorStationarity>(2, 1, -1);
    send(3, &s1);
    EXPECT_TRUE(longs(17).empty());
    send(3, &s2);
    send(3, &s2);
    send(3, &s2off);
    EXPECT_EQ(longs(17), (std::vector<std::int32_t>{1, 0}));

    // Start mode ends on station 1's pressure channel: the line leaves it.
    const auto m = valueRecord<LdsSensorStartMode>(1, 1, 0);
    send(4, &m);
    EXPECT_EQ(longs(18), (std::vector<std::int32_t>{1, 0}));

    // Wrong contact, size, type or sensor number: nothing.
    auto wrongType = valueRecord<LdsSensorStationarity>(1, 1, 1);
    wrongType.type = kTypeSensorFault + 0x100;
    auto wrongSize = valueRecord<LdsSensorFault>(1, 1, 32);
    wrongSize.size = 88;
    const auto noStation = valueRecord<LdsSensorFault>(3, 1, 32), zero = valueRecord<LdsSensorFault>(0, 1, 32);
    auto hdrAsPrs = hdrEvent(1, 2, 100);
    hdrAsPrs.size = 72;
    send(2, &wrongType);
    send(2, &wrongSize);
    send(2, &noStation);
    send(2, &zero);
    send(3, &noStation);
    send(4, &s1);
    send(1, &hdrAsPrs);
    ValueRecord empty;
    empty.type = RECORD_POINTER;
    in[2]->SendRefreshDataU(7, QString(), &empty);
    processPending();
    EXPECT_TRUE(floats(16).empty());
    EXPECT_EQ(longs(18).size(), 2u);
    EXPECT_EQ(longs(17).size(), 2u);

    // Activate while running starts afresh: start mode 1 out, stationarity out 0
    // (not sent), so the next stationary line is sent again.
    host.put(*block, ID_ACTIVATE, Variant(true));
    EXPECT_EQ(longs(18), (std::vector<std::int32_t>{1, 0, 1}));
    send(3, &s2);
    EXPECT_EQ(longs(17), (std::vector<std::int32_t>{1, 0, 1}));
    host.put(*block, ID_ACTIVATE, Variant(true));
    EXPECT_EQ(longs(18).size(), 3u) << "no change, no start";
}

// Stop and close while the timers run and events are open; the component
// closes with its data-server control and leaves nothing behind.
TEST_F(LdsTopLevel, StopAndCloseWhileRunning) {
    TestHost::Component& c = make(config(kTwo));
    host.put(c, ID_DEBUG, Variant(true));
    host.start();
    processPending();
    enableDetection();
    runUntil(105);
    const auto a = hdrEvent(1, 2, 100.0);
    send(1, &a);
    tick(1.0);
    host.stop();
    processPending();
    // Stopped: inputs are not taken, the timers still evaluate what is open.
    const auto b = hdrEvent(2, 2, 104.0);
    send(1, &b);
    runUntil(420);
    EXPECT_EQ(floats(8), (std::vector<float>{7, 4, 0}));
    EXPECT_FLOAT_EQ(floats(11).at(0), 10.0f) << "one station only";
    host.destroy(c);
    processPending();
    tick(1.0);
    tick(1.0);
}
