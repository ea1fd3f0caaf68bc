// The sensor device list against the simulated device server: the lists after
// a channel push and at run start, one entry per serial, only sensor-network
// channels of the sensor, the device-type texts, and a server that is missing
// at creation and comes later.
#include "../sensor_device_rig.h"

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.SxxDeviceList.1");
constexpr DISPID DEVICE_TYPE = 1;

class DeviceList : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvSxxDeviceList"));
    }
    void startServer() {
        sim::SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        ASSERT_TRUE(sim.start(o));
    }
    // The list block with a probe on both outputs (probe contacts 1 and 3 take texts).
    Rig list() {
        Rig r = withProbe(host, make(kProgId, 0), {{1, 2}, {2, 4}});
        return r;
    }
    // A push of the channel list and the base's timer a second later.
    void push(const Rig& r, const std::vector<TestHost::Channel>& channels) {
        host.pushChannels(*r.block, channels);
        advanceSteadyTime(1000);
        processPending();
    }
    static TestHost::Channel channel(const char* name, std::int32_t id, std::int32_t kind = 6) {
        TestHost::Channel c;
        c.name = QString::fromUtf8(name);
        c.id = id;
        c.sourceKind = kind;
        return c;
    }
    std::pair<QString, QString> last(const Rig& r) const {
        const auto names = textsOn(*r.sink, 2), serials = textsOn(*r.sink, 4);
        return {names.empty() ? QStringLiteral("<none>") : names.back(),
                serials.empty() ? QStringLiteral("<none>") : serials.back()};
    }
};

} // namespace

TEST_F(DeviceList, ListsTheSensorsOfTheTypeWithTheirChannels) {
    const std::int32_t a = sensorChannelId(0x1A2B, 3, 0), b = sensorChannelId(0xC0FFEE, 3, 0);
    sim.addSensor({3, 0x1A2B, 0, 1, {}, {}});
    sim.addSensor({4, 0x5555, 0, 2, {}, {}});     // another type
    sim.addSensor({3, 0x1A2B, 1, 7, {}, {}});     // the same serial again: listed once
    sim.addSensor({3, 0xC0FFEE, 0, 3, {}, {}});
    sim.addSensor({3, 0x9999, 0, 4, {}, {}});     // no channels: in neither text
    startServer();
    Rig r = list();
    push(r, {channel("a0", a), channel("b3", b + 3), channel("a1", a + 1), channel("a4", a + 4),
             channel("below", b - 1), channel("adc", a + 2, 5), channel("fast", a + 2, 8), channel("x", a + 3, 9),
             channel("other", sensorChannelId(0x5555, 4, 0))});
    EXPECT_EQ(last(r), std::make_pair(QStringLiteral("a0;a1;fast;b3;"), QStringLiteral("1a2b;c0ffee;")));

    // At run start again; a push while running as well.
    r.sink->clear();
    host.start();
    EXPECT_EQ(textsOn(*r.sink, 2).size(), 1u);
    push(r, {channel("b0", b)});
    EXPECT_EQ(last(r), std::make_pair(QStringLiteral("b0;"), QStringLiteral("c0ffee;")));

    // A new type while running: at once; the same type again: nothing.
    r.sink->clear();
    ASSERT_EQ(host.put(*r.block, DEVICE_TYPE, QStringLiteral("S15")), S_OK);
    EXPECT_EQ(last(r), std::make_pair(QString(), QString()));   // empty lists go out too
    ASSERT_EQ(host.put(*r.block, DEVICE_TYPE, QStringLiteral("S15")), S_OK);
    EXPECT_EQ(textsOn(*r.sink, 2).size(), 1u);
    host.stop();
    r.sink->clear();
    ASSERT_EQ(host.put(*r.block, DEVICE_TYPE, QStringLiteral("S31")), S_OK);
    EXPECT_TRUE(r.sink->received.empty()) << "in design mode a new type waits for run or a push";
}

TEST_F(DeviceList, DeviceTypeTexts) {
    startServer();
    Rig r = list();
    struct Case {
        const char* set;
        const char* get;
    } cases[] = {
        {"Kuv S74-M", "S74M"}, {"S74-M", "S74M"}, {"s74m", "S74M"}, {"KuvS74M", "S74M"},
        {"Kuv SIMPLE_UART", "SIMPLE_UART"}, {"q58", "Q58"}, {"LOADER", "S31"}, {"UNKNOWN", "S31"},
        {"nonsense", "S31"}, {"", "S31"}, {"Kuv S98", "S98"}, {"x y Kuv S15", "S31"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host.put(*r.block, DEVICE_TYPE, QString::fromUtf8(c.set)), S_OK) << c.set;
        EXPECT_EQ(host.get(*r.block, DEVICE_TYPE).toString(), QString::fromUtf8(c.get)) << c.set;
    }
}

TEST_F(DeviceList, AServerThatComesLaterIsFound) {
    Rig r = list();   // no segment yet: the block comes up without it
    const std::int32_t a = sensorChannelId(0x77, 3, 0);
    push(r, {channel("a0", a)});
    EXPECT_EQ(last(r), std::make_pair(QString(), QString()));
    sim.addSensor({3, 0x77, 0, 1, {}, {}});
    startServer();
    push(r, {channel("a0", a)});
    EXPECT_EQ(last(r), std::make_pair(QStringLiteral("a0;"), QStringLiteral("77;")));
    // The server goes: the mapping stays, the table is what it was left at.
    sim.stop();
    push(r, {channel("a0", a)});
    EXPECT_EQ(textsOn(*r.sink, 2).size(), 3u);
}
