// The XML-configured pressure sensor through the test host on simulated
// pressure channels and the stepped clocks, with a configuration file the test
// writes: the band is learnt over 300 blocks, a 0.05 MPa drop of known time
// gives its start / 10 / 20 / end reports with the onset near the drop, the
// detection on/off crossings are sent once, restart commands by their
// addressing, a refused configuration starts nothing, stop and close join.
#include <component_rig.h>

#include <Flux.h>
#include <LdsSensorCommands.h>
#include <LdsStructures.h>

#include <kuv/oletime.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::lds;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.LdsPressureOne.1");
enum : DISPID { ID_ACTIVATE = 1, ID_XML, ID_SENSOR, ID_DEBUG, ID_SENSORS_OK, ID_CUTOFF, ID_DELTA };

constexpr double kDropStart = 360.3, kDropEnd = 385.3, kDrop = 0.05;
constexpr double kSpike = 400.5;

// 2 MPa with a slow swing, a 0.05 MPa drop from 360.3 s to 385.3 s and one
// sample above the 4 MPa limit at 400.5 s.
double leakLine(double t) {
    constexpr double pi = 3.14159265358979323846;
    double v = 2.0 + 0.001 * std::sin(2 * pi * 0.037 * t) + 0.0005 * std::sin(2 * pi * 7.0 * t);
    if (t >= kDropStart && t < kDropEnd) v -= kDrop;
    if (std::fabs(t - kSpike) < 0.01) v = 5.0;
    return v;
}

// The second station: the pumps stop (0.3 MPa, below the stop pressure) and start again.
double pumpLine(double t) {
    if (t >= 320 && t < 325) return 0.7;
    if (t >= 325 && t < 340) return 0.3;
    if (t >= 340 && t < 345) return 0.7;
    return 2.0 + 0.001 * std::sin(0.3 * t);
}

FluxChannelConfig channel(const QString& name, std::int32_t id, double (*fn)(double)) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = QStringLiteral("МПа");
    c.frequency = 50;
    c.id = id;
    c.maxLevel = 10;
    c.minLevel = 0;
    c.source = flux::makeFunction(fn);
    return c;
}

std::string station(int n, const char* name, const char* on = "1") {
    return "<ParamSS_" + std::to_string(n) + "><ID Value=\"" + std::to_string(n + 1) + "\"/><bOnOff Value=\"" + on +
           "\"/><Mileage Value_km=\"" + std::to_string(10 * n) + "\"/><NameFlux Value=\"" + name +
           "\"/><ParamPrs><bOnOff Value=\"1\"/>"
           "<Press bOnOff=\"1\" FreqFiltr_Hz=\"5\" DeltaPress_MPa=\"0\" FactorCalibrLine=\"-1300\"/></ParamPrs></ParamSS_" +
           std::to_string(n) + ">";
}

std::string configText(const std::string& count = "2") {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Pipe><ID Value="0x305"/><bOnOff Value="1"/>
<ParamLine><ID Value="7"/><bOnOff Value="1"/><NumberSensorsSystem Value=")") +
           count + R"("/>
<ConstLine><SoundSpeed Value_km_c="1.05" Uncertainty_km_c="0.15" bTable="1"/><MaxPressure Value_MPa="4"/>
<MaxTrans Value_m3_h="100"/><DensityOil Value_kg_m3="840"/><InnerDiameter Value_m="0.15"/>
<MinDeltaFreqPump Value_Hz="0.05"/><PressureForDetect Value_Start_MPa="1.0" Value_Stop_MPa="0.5"/></ConstLine>
)" + station(0, "ST1") + station(1, "ST2") + "</ParamLine></Pipe>\n";
}

// Copies the record a value record points at while the call lasts.
class RecordProbe : public Probe {
public:
    struct Got {
        std::int32_t pin;
        std::vector<std::uint8_t> bytes;
        double stamp;
        std::uint32_t kind;
    };
    std::vector<Got> records;
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        Got g{pin, {}, r ? r->stamp : 0.0, r ? r->type : 0u};
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* p = static_cast<const std::uint8_t*>(r->payload.pointer);
            std::uint32_t size = 0;
            std::memcpy(&size, p, 4);
            if (size >= 8 && size <= 128) g.bytes.assign(p, p + size);
        }
        records.push_back(std::move(g));
        return Probe::RefreshDataU(w, pin, h, record);
    }
    template <class R>
    std::vector<R> of(std::int32_t pin) const {
        std::vector<R> out;
        for (const Got& g : records)
            if (g.pin == pin)
                if (const R* r = ldsRecordAs<R>(g.bytes.data())) out.push_back(*r);
        return out;
    }
    std::vector<std::int32_t> values(std::int32_t pin) const {
        std::vector<std::int32_t> out;
        for (const Got& g : records)
            if (g.pin == pin && g.bytes.size() == LdsSensorValue::kSize) {
                std::int32_t v = 0;
                std::memcpy(&v, g.bytes.data() + 20, 4);
                out.push_back(v);
            }
        return out;
    }
};

// One sensor: its records on a record probe (event 2, fault 4, stationarity 6,
// start mode 8), its values on a probe (mean 2, has-event 4, deviation on 6).
struct Sensor {
    TestHost::Component* c = nullptr;
    RecordProbe* records = nullptr;
    Probe* values = nullptr;
    std::vector<float> means() const {
        std::vector<float> out;
        for (const Received& r : values->received)
            if (r.pin == 2) out.push_back(r.asFloat());
        return out;
    }
    std::vector<float> deviations() const {
        std::vector<float> out;
        for (const Received& r : values->received)
            if (r.pin == 6) out.push_back(r.asFloat());
        return out;
    }
    std::vector<std::int32_t> flags() const {
        std::vector<std::int32_t> out;
        for (const Received& r : values->received)
            if (r.pin == 4) out.push_back(r.value);
        return out;
    }
    std::size_t seen() const { return values->received.size() + records->records.size(); }
};

class LdsPressureOne : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLdsPressureOne"));
        setSteppedSteadyTime(true);
        server().clearFaults();
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        cfg.channels = {channel(QStringLiteral("ST1-1S"), 0x301, leakLine), channel(QStringLiteral("ST2-1S"), 0x302, pumpLine),
                        channel(QStringLiteral("ST1-1D"), 0x303, leakLine)};
        server().configure(cfg);
        server().setServerTime(0.5);
        ASSERT_TRUE(dir.isValid());
        path = write(configText());
    }
    void TearDown() override {
        server().setGone(false);
        server().clearFaults();
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    QString write(const std::string& text, const char* name = "lds.xml") {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        return p;
    }

    Sensor make(std::int32_t sensorId, const QString& file) {
        Sensor s;
        s.c = &host.create(kProgId, true);
        processPending();
        host.put(*s.c, ID_XML, Variant(file));
        host.put(*s.c, ID_SENSOR, Variant(sensorId));
        TestHost::Component* rc = nullptr;
        s.records = &host.createLocal<RecordProbe>(QStringLiteral("Kuv.TestLdsRecords.1"), true, 0, &rc);
        host.link(*s.c, 3, *rc, 2);
        host.link(*s.c, 4, *rc, 4);
        host.link(*s.c, 5, *rc, 6);
        host.link(*s.c, 6, *rc, 8);
        TestHost::Component* vc = nullptr;
        s.values = &host.createProbe(true, 0, &vc);
        host.link(*s.c, 7, *vc, 2);
        host.link(*s.c, 9, *vc, 4);
        host.link(*s.c, 8, *vc, 6);
        return s;
    }

    // Steady time for the readers' passes and the window's timers until every
    // sensor sent something new (bounded in real time).
    void settle(const std::vector<Sensor*>& sensors, int maxMs = 400) {
        std::vector<std::size_t> before;
        for (const Sensor* s : sensors) before.push_back(s->seen());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < deadline) {
            advanceSteadyTime(20);
            processPending(1);
            bool all = true;
            for (std::size_t i = 0; i < sensors.size(); ++i) all = all && sensors[i]->seen() > before[i];
            if (all) return;
        }
    }
    // The server's clock to t, one second at a time, each second handled.
    void runTo(double t, const std::vector<Sensor*>& sensors) {
        while (server().serverTime() < t - 1e-9) {
            server().advance(1.0);
            settle(sensors);
        }
    }

    QTemporaryDir dir;
    QString path;
    TestHost host;
};

} // namespace

TEST_F(LdsPressureOne, RegistersWithItsContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("СОУ - датчик давления"));
    TestHost::Component& c = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 11u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(pins.at(2).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Событие"));
    EXPECT_EQ(pins.at(7).description, QStringLiteral("Выдача абс. значения  давления"));
    EXPECT_EQ(pins.at(9).contactType, OUT_BOOL);
    EXPECT_EQ(pins.at(10).description, QStringLiteral("Контакт связи с менеджером свойств"));
    EXPECT_EQ(pins.at(11).name, QStringLiteral("Канал Flux"));
    EXPECT_EQ(pins.at(11).contactType, IN_POLYSIGNAL);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("СОУ - датчик давления_")));

    EXPECT_TRUE(host.get(c, ID_ACTIVATE).toBool());
    EXPECT_TRUE(host.get(c, ID_XML).toString().endsWith(QStringLiteral("lds.xml")));
    // Sensor numbers: 0 and below ignored, above 255 the low byte.
    struct Case { std::int32_t set, got; } cases[] = {{5, 5}, {0, 5}, {-3, 5}, {258, 2}, {255, 255}};
    for (const Case& k : cases) {
        host.put(c, ID_SENSOR, Variant(k.set));
        EXPECT_EQ(host.get(c, ID_SENSOR).toInt(), k.got) << k.set;
    }
    // Nothing loaded: the station's values read as defaults and are not set.
    EXPECT_TRUE(host.get(c, ID_SENSORS_OK).toBool());
    host.put(c, ID_CUTOFF, Variant(2.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_CUTOFF).toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_DELTA).toFloat(), 0.0f);
    host.put(c, ID_XML, Variant(path));
    EXPECT_EQ(host.get(c, ID_XML).toString(), path);
}

TEST_F(LdsPressureOne, DropIsDetectedAndReportedToTheTopLevel) {
    Sensor a = make(1, path);
    Sensor b = make(2, path);
    host.start();
    processPending();
    // Cold start: start mode 1 on both.
    EXPECT_EQ(a.records->values(8), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(b.records->values(8), (std::vector<std::int32_t>{1}));
    runTo(420, {&a, &b});

    // Contact 7: one mean per block but the first, about 2 MPa; contact 8 NaN
    // for the 300 blocks that fill the window.
    const std::vector<float> means = a.means(), dev = a.deviations();
    ASSERT_GE(means.size(), 400u);
    EXPECT_EQ(means.size(), dev.size());
    // The first block (the filter's start from a zero delay line) is discarded: the first mean is settled.
    EXPECT_NEAR(means[0], 2.0f, 0.002f);
    EXPECT_NEAR(means[5], 2.0f, 0.002f);
    int nan = 0;
    while (nan < int(dev.size()) && std::isnan(dev[std::size_t(nan)])) ++nan;
    EXPECT_EQ(nan, 300);
    for (std::size_t i = std::size_t(nan); i < dev.size(); ++i) EXPECT_FALSE(std::isnan(dev[i])) << i;
    // The thresholds end the start mode.
    EXPECT_EQ(a.records->values(8), (std::vector<std::int32_t>{1, 0}));

    // The drop: reported at its start, at 10 and 20 accumulated blocks, and at its end.
    const std::vector<LdsSensorEvent> ev = a.records->of<LdsSensorEvent>(2);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].event.state, 1);
    EXPECT_EQ(ev[1].event.state, 2);
    EXPECT_EQ(ev[2].event.state, 2);
    EXPECT_EQ(ev[3].event.state, 3);
    EXPECT_EQ(ev[0].event.blocks, 1u);
    EXPECT_EQ(ev[1].event.blocks, 10u);
    EXPECT_EQ(ev[2].event.blocks, 20u);
    EXPECT_EQ(ev[3].event.blocks, 0u);
    // The onset from the denoised history (within the level-4 wavelet's support
    // before the drop), not the fallback of half a block before the block's end.
    EXPECT_LE(ev[0].event.start, kDropStart);
    EXPECT_GE(ev[0].event.start, kDropStart - 1.0);
    EXPECT_NEAR(ev[3].event.end, 386.0, 1.01);
    for (const LdsSensorEvent& e : ev) {
        EXPECT_EQ(e.identity.sensor, 1);
        EXPECT_EQ(e.identity.kind, 1);
        EXPECT_EQ(e.identity.line, 7);
        EXPECT_EQ(e.identity.pipe, 5);
        EXPECT_EQ(e.event.statisticsMode, -1);
    }
    EXPECT_NEAR(ev[2].event.average, -kDrop, 0.005);
    EXPECT_NEAR(ev[2].event.peak, -kDrop, 0.005);
    EXPECT_NEAR(ev[2].event.intensity, -1300.0f * ev[2].event.average, 1e-3);
    // The record's date: the server's start date plus the block time.
    const double startDate = oleDateFromUnix(server().startTime());
    EXPECT_NEAR((ev[0].time - startDate) * 86400.0, 361.0, 1e-3);
    for (const RecordProbe::Got& g : a.records->records) {
        EXPECT_EQ(g.kind, RECORD_POINTER);
        EXPECT_DOUBLE_EQ(g.stamp, -1.0);
    }
    // Contact 9: 1 at the start, 0 at the end.
    EXPECT_EQ(a.flags(), (std::vector<std::int32_t>{1, 0}));

    // Faults of sensor 1: detection on once (the mean above 1 MPa), the block above 4 MPa.
    EXPECT_EQ(a.records->values(4), (std::vector<std::int32_t>{LDS_FAULT_DETECTION_ON, LDS_FAULT_ABOVE_LIMIT}));
    // Stationarity: stationary once armed, not while the drop is in the window.
    EXPECT_EQ(a.records->values(6), (std::vector<std::int32_t>{1, -1}));

    // Sensor 2 (ParamSS_1): on, off below 0.5 MPa, on again: each crossing once.
    EXPECT_EQ(b.records->values(4),
              (std::vector<std::int32_t>{LDS_FAULT_DETECTION_ON, LDS_FAULT_DETECTION_OFF, LDS_FAULT_DETECTION_ON}));
    for (const auto& r : b.records->of<LdsSensorFault>(4)) EXPECT_EQ(r.identity.sensor, 2);

    host.stop();
    processPending();
}

TEST_F(LdsPressureOne, RestartCommandsByTheirAddressing) {
    Sensor a = make(1, path);
    host.start();
    processPending();
    runTo(305, {&a});
    ASSERT_EQ(a.records->values(8), (std::vector<std::int32_t>{1, 0}));
    auto send = [&](std::int32_t word, std::int32_t type = VT_KUV_LONG) {
        sendWord(*a.c, 2, word, type);
        runTo(server().serverTime() + 2, {&a});   // a block after the command is handled
    };
    // Not for this sensor: a float, another station, the Hdr channel kind.
    send(floatBits(6.0f), VT_KUV_FLOAT);
    send(ldsPackCommand(LDS_CMD_PUMP_STARTED, kLdsAddressPressure, 9));
    send(ldsPackCommand(LDS_CMD_PUMP_STARTED, kLdsAddressHdr, 1));
    EXPECT_EQ(a.records->values(8).size(), 2u);
    // For it: the pump started (start mode 1), once.
    send(ldsPackCommand(LDS_CMD_PUMP_STARTED, kLdsAddressPressure, 1));
    send(ldsPackCommand(LDS_CMD_PUMP_STARTED));
    EXPECT_EQ(a.records->values(8), (std::vector<std::int32_t>{1, 0, 1}));
    // A recompute during the warm-up does not end it.
    send(LDS_CMD_RECOMPUTE);
    EXPECT_EQ(a.records->values(8).size(), 3u);
    // Pump stopped to every sensor (station byte 0), then a recompute posts the thresholds.
    send(0x00010005);
    send(ldsPackCommand(LDS_CMD_RECOMPUTE, kLdsAddressPressure, 0));
    EXPECT_EQ(a.records->values(8), (std::vector<std::int32_t>{1, 0, 1, 0}));
    // A hot restart: the band is learnt again, the deviation is NaN.
    send(ldsPackCommand(LDS_CMD_HOT_RESTART));
    runTo(server().serverTime() + 3, {&a});
    const std::vector<float> dev = a.deviations();
    ASSERT_FALSE(dev.empty());
    EXPECT_TRUE(std::isnan(dev.back()));

    // Contact 1 off pauses the reader; on again is a cold start (start mode 1).
    sendWord(*a.c, 1, 0, VT_KUV_LONG);
    EXPECT_FALSE(host.get(*a.c, ID_ACTIVATE).toBool());
    runTo(server().serverTime() + 2, {&a});
    const std::size_t paused = a.means().size();
    runTo(server().serverTime() + 5, {&a});
    EXPECT_EQ(a.means().size(), paused);
    sendWord(*a.c, 1, 1, VT_KUV_LONG);
    runTo(server().serverTime() + 5, {&a});
    EXPECT_GT(a.means().size(), paused + 2);
    EXPECT_EQ(a.records->values(8), (std::vector<std::int32_t>{1, 0, 1, 0, 1}));

    // Stop, start again, close while running: the reader is joined each time.
    host.stop();
    processPending();
    host.start();
    runTo(server().serverTime() + 3, {&a});
    EXPECT_GT(a.means().size(), paused + 4);
    host.destroy(*a.c);
    processPending();
}

TEST_F(LdsPressureOne, RefusedConfigurationStartsNothing) {
    struct Case {
        const char* what;
        QString file;
    };
    const Case cases[] = {
        {"not XML", write("<Pipe><ID Value=\"1\"/><bOnOff", "broken.xml")},
        {"a huge station count", write(configText("100000"), "huge.xml")},
        {"no file", dir.filePath(QStringLiteral("missing.xml"))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Sensor s = make(1, k.file);
        host.start();
        processPending();
        EXPECT_EQ(s.records->values(4), (std::vector<std::int32_t>{LDS_FAULT_CONFIG}));
        EXPECT_TRUE(s.records->values(8).empty());
        runTo(server().serverTime() + 5, {&s});
        EXPECT_TRUE(s.means().empty());
        EXPECT_EQ(s.records->records.size(), 1u);
        host.stop();
        host.destroy(*s.c);
        processPending();
    }
}

TEST_F(LdsPressureOne, SensorBeyondTheListAndStationSwitchedOff) {
    // Sensor 3 is beyond the list: the first station's parameters, its own number.
    Sensor a = make(3, path);
    // Sensor 2 is switched off in this file.
    const std::string off = std::string(R"(<?xml version="1.0"?><Pipe><ID Value="1"/><bOnOff Value="1"/>
<ParamLine><ID Value="2"/><bOnOff Value="1"/><NumberSensorsSystem Value="2"/>)") +
                            station(0, "ST1") + station(1, "ST2", "0") + "</ParamLine></Pipe>";
    Sensor b = make(2, write(off, "off.xml"));
    host.start();
    processPending();
    runTo(8, {&a, &b});
    EXPECT_GE(a.means().size(), 5u);
    ASSERT_FALSE(a.records->records.empty());
    for (const auto& r : a.records->of<LdsSensorStartMode>(8)) EXPECT_EQ(r.identity.sensor, 3);
    EXPECT_TRUE(b.means().empty());
    // The selected station's values as properties while running.
    EXPECT_FLOAT_EQ(host.get(*a.c, ID_CUTOFF).toFloat(), 5.0f);
    EXPECT_TRUE(host.get(*a.c, ID_SENSORS_OK).toBool());
    host.stop();
    processPending();
}

TEST_F(LdsPressureOne, DataServerGoneIsReportedAndTheNextStartReadsAgain) {
    Sensor a = make(1, path);
    host.start();
    processPending();
    runTo(6, {&a});
    ASSERT_GE(a.means().size(), 3u);
    server().setGone(true);
    for (int i = 0; i < 50 && a.records->values(4).empty(); ++i) settle({&a}, 100);
    EXPECT_EQ(a.records->values(4), (std::vector<std::int32_t>{LDS_FAULT_SOURCE_STATE}));
    server().setGone(false);
    host.stop();
    processPending();
    const std::size_t before = a.means().size();
    host.start();
    processPending();
    runTo(server().serverTime() + 5, {&a});
    EXPECT_GT(a.means().size(), before + 2);
    host.stop();
    processPending();
}

TEST_F(LdsPressureOne, ChannelListChangeChecksTheSourceOnce) {
    Sensor a = make(1, path);
    host.start();
    processPending();
    runTo(5, {&a});
    auto setKind = [&](std::int32_t kind) {
        FluxChannelConfig c = server().channel(0)->config;
        c.sourceKind = kind;
        ASSERT_TRUE(server().updateChannel(0, c));   // event 1: the check after 500 ms
        for (int i = 0; i < 40; ++i) {
            advanceSteadyTime(20);
            processPending(1);
        }
    };
    setKind(3);
    setKind(3);
    EXPECT_EQ(a.records->values(4), (std::vector<std::int32_t>{LDS_FAULT_SOURCE_STATE}));
    // The reader goes on after the check.
    const std::size_t before = a.means().size();
    runTo(server().serverTime() + 4, {&a});
    EXPECT_GT(a.means().size(), before + 2);
    setKind(5);
    EXPECT_EQ(a.records->values(4), (std::vector<std::int32_t>{LDS_FAULT_SOURCE_STATE, LDS_FAULT_SOURCE_BACK}));
    host.stop();
    processPending();
}

TEST_F(LdsPressureOne, SourcePauseHoldsTheReaderUntilTheSourceRestarts) {
    Sensor a = make(1, path);
    host.start();
    processPending();
    runTo(6, {&a});
    ASSERT_GE(a.means().size(), 3u);
    const std::int32_t state = server().serverState();
    server().setServerState(2);   // event 2: the reader pauses
    settle({&a}, 100);
    const std::size_t paused = a.means().size();
    runTo(server().serverTime() + 4, {&a});
    EXPECT_LE(a.means().size(), paused + 1);
    server().restart(server().startTime() + 100);   // event 3: the time from 0, re-synchronised and read on
    runTo(server().serverTime() + 6, {&a});
    EXPECT_GT(a.means().size(), paused + 3);
    host.stop();
    processPending();
    server().setServerState(state);
}
