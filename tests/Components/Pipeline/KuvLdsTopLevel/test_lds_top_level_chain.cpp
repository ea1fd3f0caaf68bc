// The top level wired to a pressure-sensor station as a project wires them,
// both reading one lds.xml: the station's start mode, detection switch,
// stationarity and faults reach the top level's outputs, and the top level's
// pump-start command reaches the station, whose new start mode comes back.
#include <component_rig.h>

#include <Flux.h>
#include <LdsStructures.h>

#include <kuv/protocol.h>
#include <kuv/systemclock.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::lds;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

enum : DISPID { ID_SENSOR_XML = 2, ID_SENSOR_NUMBER = 3 };
enum : DISPID { ID_TOP_XML = 2 };

// 2 MPa with small swings, a 0.05 MPa drop from 360.3 s to 385.3 s, one sample
// above the 4 MPa limit at 400.5 s.
double line(double t) {
    constexpr double pi = 3.14159265358979323846;
    double v = 2.0 + 0.001 * std::sin(2 * pi * 0.037 * t) + 0.0005 * std::sin(2 * pi * 7.0 * t);
    if (t >= 360.3 && t < 385.3) v -= 0.05;
    if (std::fabs(t - 400.5) < 0.01) v = 5.0;
    return v;
}

const char* const kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Pipe><ID Value="1"/><bOnOff Value="1"/>
<ParamLine><ID Value="1"/><bOnOff Value="1"/><NumberSensorsSystem Value="1"/>
<ConstLine><SoundSpeed Value_km_c="1.05" Uncertainty_km_c="0.15" bTable="1"/><MaxPressure Value_MPa="4"/>
<MaxTrans Value_m3_h="100"/><DensityOil Value_kg_m3="840"/><InnerDiameter Value_m="0.15"/>
<MinDeltaFreqPump Value_Hz="0.05"/><PressureForDetect Value_Start_MPa="1.0" Value_Stop_MPa="0.5"/></ConstLine>
<ParamTopLevel>
<ParamTimeFiltr LifeTime_sec="1800" MaxPause_sec="10" MinDuration_sec="60" TimerResultFast_sec="1" TimerResultSlow_sec="1" TimeSRMC_before_sec="2" TimeSRMC_after_sec="100"/>
<ParamAcst bOnOff="1"/><ParamProf bOnOff="1"/><ParamWave bOnOff="1"/>
</ParamTopLevel>
<ParamSS_0><ID Value="1"/><bOnOff Value="1"/><Mileage Value_km="10"/><NameFlux Value="ST1"/>
<ParamHdr><bOnOff Value="0"/></ParamHdr>
<ParamPrs><bOnOff Value="1"/><Press bOnOff="1" FreqFiltr_Hz="5" DeltaPress_MPa="0" FactorCalibrLine="-1300"/></ParamPrs>
</ParamSS_0>
</ParamLine></Pipe>
)";

class LdsTopLevelChain : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLdsTopLevel"));
        registerComponentModule(QStringLiteral("KuvLdsPressureOne"));
        setSteppedSteadyTime(true);
        server().clearFaults();
        server().setClock(FluxClock::Stepped);
        FluxConfig cfg;
        FluxChannelConfig c;
        c.name = QStringLiteral("ST1-1S");
        c.unit = QStringLiteral("МПа");
        c.frequency = 50;
        c.id = 0x301;
        c.maxLevel = 10;
        c.minLevel = 0;
        c.source = flux::makeFunction(line);
        cfg.channels = {c};
        server().configure(cfg);
        server().setServerTime(0.5);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("lds.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kConfig);
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    std::size_t seen() const {
        std::size_t n = 0;
        for (const auto& [pin, p] : out) n += p->received.size();
        return n + values->received.size();
    }
    // The server's clock to t, a second at a time; steady time for the
    // station's reader and both components' timers until the station's block
    // came (bounded in real time).
    void runTo(double t) {
        while (server().serverTime() < t - 1e-9) {
            server().advance(1.0);
            const std::size_t before = values->received.size();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (std::chrono::steady_clock::now() < deadline) {
                advanceSteadyTime(20);
                processPending(1);
                if (values->received.size() > before) break;
            }
            advanceSteadyTime(100);
            processPending(1);
        }
    }
    std::vector<std::int32_t> longs(std::int32_t n) const {
        std::vector<std::int32_t> v;
        for (const Received& r : out.at(n)->received) v.push_back(r.value);
        return v;
    }

    QTemporaryDir dir;
    QString path;
    TestHost host;
    std::map<std::int32_t, Probe*> out;
    Probe* values = nullptr;
};

} // namespace

TEST_F(LdsTopLevelChain, StationRecordsReachTheTopLevelAndCommandsTheStation) {
    TestHost::Component& sensor = host.create(QStringLiteral("Kuv.LdsPressureOne.1"), true);
    TestHost::Component& top = host.create(QStringLiteral("Kuv.LdsTopLevel.1"), true);
    processPending();
    host.put(sensor, ID_SENSOR_XML, Variant(path));
    host.put(sensor, ID_SENSOR_NUMBER, Variant(std::int32_t(1)));
    host.put(top, ID_TOP_XML, Variant(path));
    // Station records into the top level, its commands back to the station.
    for (std::int32_t n = 3; n <= 6; ++n) host.link(sensor, n, top, n - 2);
    host.link(top, 19, sensor, 2);
    TestHost::Component* vc = nullptr;
    values = &host.createProbe(true, 0, &vc);
    host.link(sensor, 7, *vc, 2);   // the station's block means: one per block
    for (std::int32_t n : {8, 15, 16, 17, 18, 19}) {
        TestHost::Component* pc = nullptr;
        out[n] = &host.createProbe(true, 0, &pc);
        host.link(top, n, *pc, 8);
    }
    host.start();
    processPending();
    runTo(420);

    // Start mode: 1 from the top level's start (the station's cold start
    // agrees), 0 once the station has learnt its band.
    EXPECT_EQ(longs(18), (std::vector<std::int32_t>{1, 0}));
    // The station's stationarity: stationary once armed, not while the drop is in its window.
    EXPECT_EQ(longs(17), (std::vector<std::int32_t>{1, 0}));
    // The block above 4 MPa: the faulty channel and the code; the detection switch is no fault.
    ASSERT_EQ(out[15]->received.size(), 1u);
    EXPECT_EQ(out[15]->received[0].text, QStringLiteral("ST1-1S"));
    ASSERT_EQ(out[16]->received.size(), 1u);
    EXPECT_FLOAT_EQ(out[16]->received[0].asFloat(), float(LDS_FAULT_ABOVE_LIMIT));
    // Pressure events take no part in a decision.
    EXPECT_TRUE(out[8]->received.empty());
    EXPECT_TRUE(out[19]->received.empty());

    // The operator's pump start: the stations are told, their warm-up brings start mode back.
    host.sendLong(top, 5, 1);
    processPending();
    runTo(423);
    EXPECT_EQ(longs(19), std::vector<std::int32_t>{6});
    EXPECT_EQ(longs(18), (std::vector<std::int32_t>{1, 0, 1}));

    host.stop();
    processPending();
    host.destroy(top);
    host.destroy(sensor);
    processPending();
}
