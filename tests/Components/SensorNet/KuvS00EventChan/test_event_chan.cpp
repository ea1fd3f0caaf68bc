// The sensor event channel against the simulated device server's event rings:
// each new event sent once (time text, time double, values, activity), the
// earlier events at run start, a wrapped ring, node number by contact and by
// property, contacts by count, window and activity, the signal window from the
// data server, and segments that are missing at creation.
#include "../sensor_device_rig.h"

#include <QRegularExpression>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.S00EC.1");
enum : DISPID { SER_NUMBER = 1, NUM_NODE = 2, QUAN = 3, WIN_SIGNAL = 4, ACTIVITY = 5, NUM_PREV = 6 };
constexpr std::uint64_t kBoard = 0x80000000B0A4DULL;
constexpr std::uint32_t kSeconds = 1700000000;

// Probe contacts: 2 float, 4 long, 6 text, 8 anything.
class EventChan : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS00EventChan"));
        net = sim.addNetDevice(0x1111);
        net = sim.addNetDevice(kBoard);
    }
    void startServer(bool events = true) {
        sim::SimOptions o;
        o.createEvents = events;
        ASSERT_TRUE(sim.start(o));
        if (events) ring = sim.addEventChannel(net, 3, 2);
    }
    // Board kBoard, node 3, two channels; outputs 4-7 on the probe's 8, 8, 8, 8.
    TestHost::Component& events(bool link = true) {
        TestHost::Component& c = make(kProgId, 0);
        host.put(c, SER_NUMBER, QStringLiteral("80000000b0a4d"));
        host.put(c, NUM_NODE, 3.0f);
        host.put(c, QUAN, 2.0f);
        if (link) {
            probe = &host.createProbe(true, 0, &probeComponent);
            for (std::int32_t own : {4, 5, 6, 7}) host.link(c, own, *probeComponent, 8);
        }
        return c;
    }
    void tick(std::uint64_t ms = 20) {
        advanceSteadyTime(ms);
        processPending();
    }
    // The channel values sent, in order (contacts 6 and 7).
    std::vector<float> values() const {
        std::vector<float> out;
        for (const Received& r : probe->received)
            if (r.member == DISPID_KUV_REFRESHDATA) out.push_back(r.asFloat());
        return out;
    }
    std::vector<double> stamps() const {
        std::vector<double> out;
        for (const Received& r : probe->received)
            if (r.member == DISPID_KUV_REFRESHDATA5) out.push_back(r.dvalue);
        return out;
    }
    std::int64_t push(float a, float b, std::int32_t micro = 0) {
        return sim.pushEvent(ring, kSeconds + std::uint32_t(++pushed), micro, {a, b});
    }

    int net = -1, ring = -1, pushed = 0;
    Probe* probe = nullptr;
    TestHost::Component* probeComponent = nullptr;
};

} // namespace

TEST_F(EventChan, EachNewEventGoesOutOnce) {
    startServer();
    push(1, 2);   // before the block: already handled once it finds the ring
    TestHost::Component& c = events();
    host.start();
    tick();
    EXPECT_TRUE(probe->received.empty()) << "the event before the property set was the last handled";

    push(3, 4, 250000);
    push(5, 6);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{3, 4, 5, 6}));
    ASSERT_EQ(stamps().size(), 2u);
    EXPECT_EQ(stamps()[0], double(kSeconds + 2) + 0.25);
    const std::vector<QString> texts = textsOn(*probe, 8);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d 0\\.2500$"))
                    .match(texts[0]).hasMatch())
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral(" 0.0000")));

    // Nothing again on later passes; the next one alone when it comes.
    probe->clear();
    tick();
    tick();
    EXPECT_TRUE(probe->received.empty());
    push(7, 8);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{7, 8}));

    // Stopped: the ring is followed again from where it was at the next run.
    host.stop();
    probe->clear();
    push(9, 10);
    tick();
    EXPECT_TRUE(probe->received.empty());
    host.start();
    tick();
    EXPECT_TRUE(probe->received.empty()) << "NumPrevEvents 0: the run start sends nothing";
    (void)c;
}

TEST_F(EventChan, RunStartSendsTheLastNumPrevEvents) {
    startServer();
    TestHost::Component& c = events();
    host.put(c, NUM_PREV, 3);
    for (int i = 0; i < 10; ++i) push(float(i), -float(i));
    host.start();
    EXPECT_EQ(values(), (std::vector<float>{7, -7, 8, -8, 9, -9}));
    tick();
    EXPECT_EQ(values().size(), 6u);
}

TEST_F(EventChan, AWrappedRingIsFollowed) {
    startServer();
    sim.fastForward(ring, 20000 + 5);
    TestHost::Component& c = events();
    host.start();
    tick();
    EXPECT_TRUE(probe->received.empty());
    pushed = 30000;
    push(1, 2);
    push(3, 4);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(stamps().back(), double(kSeconds + 30002));
    EXPECT_EQ(sim.eventSegment() != nullptr, true);
    (void)c;
}

TEST_F(EventChan, NodeByContactTruncatesAndByPropertyRounds) {
    startServer();
    const int ring2 = sim.addEventChannel(net, 2, 2);
    TestHost::Component& c = events();
    host.start();
    // 2.9 on contact 2 selects node 2.
    host.sendFloat(c, 2, 2.9f);
    sim.pushEvent(ring2, kSeconds, 0, {22, 23});
    push(33, 34);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{22, 23}));
    // Num_node 2.9 selects node 3.
    host.put(c, NUM_NODE, 2.9f);
    EXPECT_EQ(host.get(c, NUM_NODE).toFloat(), 3.0f);
    probe->clear();
    push(35, 36);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{35, 36}));
    // A board serial by text record on contact 1; an unknown board is silent.
    QString text = QStringLiteral("1111");
    ValueRecord rec = ValueRecord::text(&text);
    host.sendRecord(c, 1, &rec);
    probe->clear();
    push(37, 38);
    tick();
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(host.get(c, SER_NUMBER).toString(), QStringLiteral("1111"));
}

TEST_F(EventChan, ActivityAndContactsByCountWindowAndActivity) {
    startServer();
    TestHost::Component& c = make(kProgId, 0, false);   // the design view announces its contacts
    auto numbers = [&] {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;   // number, contact type
        for (const auto& [n, a] : announced(host, c))
            if (!a.name.isEmpty() || a.kind != 0) out.emplace_back(n, a.contactType);
        return out;
    };
    using V = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(numbers(), (V{{1, IN_STRING}, {2, IN_SIGNAL}, {3, IN_SIGNAL}, {4, IN_MANAGE}}));
    host.put(c, QUAN, 2.0f);
    host.put(c, ACTIVITY, true);
    EXPECT_EQ(numbers(), (V{{1, IN_STRING}, {2, IN_SIGNAL}, {3, IN_SIGNAL}, {4, OUT_STRING}, {5, OUT_DOUBLE},
                            {6, OUT_SIGNAL}, {7, OUT_BOOL}, {8, OUT_SIGNAL}, {9, OUT_BOOL}, {10, IN_MANAGE}}));
    host.put(c, WIN_SIGNAL, true);
    EXPECT_EQ(numbers().size(), 12u);
    EXPECT_EQ(announced(host, c).at(4).name, QStringLiteral("Время О"));
    EXPECT_EQ(announced(host, c).at(5).contactType, OUT_PARRAY);
    host.put(c, WIN_SIGNAL, false);
    host.put(c, QUAN, 0.0f);
    EXPECT_EQ(numbers(), (V{{1, IN_STRING}, {2, IN_SIGNAL}, {3, IN_SIGNAL}, {4, IN_MANAGE}}));
    host.put(c, QUAN, 100.0f);
    EXPECT_EQ(host.get(c, QUAN).toFloat(), float(kMaxEventChannels)) << "no more channels than a slot holds";
    host.put(c, QUAN, 2.0f);

    // Values on 6 and 8, activity on 7 and 9.
    host.put(c, SER_NUMBER, QStringLiteral("80000000B0A4D"));
    host.put(c, NUM_NODE, 3.0f);
    TestHost::Component* sink = nullptr;
    Probe& p = host.createProbe(true, 0, &sink);
    host.link(c, 6, *sink, 2);
    host.link(c, 7, *sink, 4);
    host.link(c, 8, *sink, 6);
    host.link(c, 9, *sink, 8);
    sim.setActivity(ring, 1, 1);
    host.start();
    push(1.5f, 2.5f);
    tick();
    ASSERT_EQ(p.received.size(), 4u);
    EXPECT_EQ(p.received[0].pin, 2);
    EXPECT_EQ(p.received[0].asFloat(), 1.5f);
    EXPECT_EQ(p.received[1].value, 0);
    EXPECT_EQ(p.received[1].type, VT_KUV_LONG);
    EXPECT_EQ(p.received[3].value, 1);
}

TEST_F(EventChan, SignalWindowOfTheDevice) {
    sim::SimSensor s;
    s.type = 10;
    s.serial = 0x5151;
    s.netIndex = net;
    s.nodeIndex = 2;   // node number 3
    s.channels.resize(2);
    const int sensor = sim.addSensor(s);
    startServer();
    ASSERT_GE(sim.addEventWindow(sensor, 0, 12.25, {1, 2, 3}), 0);   // the first of its channels
    TestHost::Component& c = events(false);
    host.put(c, WIN_SIGNAL, true);
    TestHost::Component* sink = nullptr;
    Probe& p = host.createProbe(true, 0, &sink);
    host.link(c, 4, *sink, 8);
    host.link(c, 5, *sink, 8);
    tick(1000);   // in design mode too
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[0].member, DISPID_KUV_REFRESHDATA2);
    EXPECT_EQ(p.received[0].floats, (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(p.received[1].text.endsWith(QStringLiteral(" 250.0000"))) << p.received[1].text.toStdString();

    // No window on the device's channels (published again, without windows):
    // nothing, rather than the buffer's old samples.
    sim.removeSensor(sensor);
    sim.restoreSensor(sensor);
    p.clear();
    tick(1000);
    EXPECT_TRUE(p.received.empty());
}

TEST_F(EventChan, SegmentsMissingAtCreationAreFoundLater) {
    TestHost::Component& c = events();
    host.start();
    tick();
    tick(1000);
    EXPECT_TRUE(probe->received.empty());
    startServer();
    push(1, 2);
    tick();
    EXPECT_EQ(values(), (std::vector<float>{1, 2})) << "no resynchronisation came: from event 0 on";
    (void)c;
}
