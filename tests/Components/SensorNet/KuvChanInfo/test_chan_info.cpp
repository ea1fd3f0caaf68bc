// The device information component: serial number and type name of the device
// behind a channel, decoded from an acquisition channel's identifier or looked
// up in the simulated device server's sensor table, as a table of channels.
#include <SensorNet.h>
#include <SensorNetSim.h>
#include <component_rig.h>
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::sensornet;

namespace {

constexpr std::uint64_t kSensorSerial = 0x80A1B2C3D4E5F607ull;

std::int32_t acquisitionId(std::uint32_t device, std::uint32_t type, std::uint32_t channel) {
    return std::int32_t((device << 16) | (type << 8) | channel);
}

class ChanInfo : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvChanInfo"));
        sim.addNetDevice(0x10);
        sim::SimSensor s;
        s.type = 10;
        s.serial = kSensorSerial;
        s.netIndex = 0;
        s.nodeIndex = 7;
        sim.addSensor(s);
        sensorId = sensorChannelId(kSensorSerial, 10, 1);
    }
    void TearDown() override { sim.stop(); }
    void startServer() {
        sim::SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        ASSERT_TRUE(sim.start(o));
    }
    Rig make() {
        Rig r = makeRig(host, QStringLiteral("Kuv.ChanInfo.1"), {{2, 6}, {3, 8}});
        host.pushChannels(*r.block, {
            {QStringLiteral("ADC1"), acquisitionId(18, 10, 3), {}, 1000, 0, 0},
            {QStringLiteral("DAC"), acquisitionId(7, 12, 1), {}, 1000, 0, 1},
            {QStringLiteral("M50"), acquisitionId(3, 14, 0), {}, 1000, 0, 4},
            {QStringLiteral("D24"), acquisitionId(0x8001, 19, 2), {}, 1000, 0, 5},
            {QStringLiteral("D20"), acquisitionId(5, 20, 0), {}, 1000, 0, 0},
            {QStringLiteral("Virtual"), acquisitionId(1, 10, 0), {}, 1000, 0, 2},
            {QStringLiteral("S14 (7) 2"), sensorId, {}, 1, 0, 6},
            {QStringLiteral("S14 without node 2"), sensorId, {}, 1, 0, 7},
            {QStringLiteral("S14 (8) 2"), sensorId, {}, 1, 0, 8},
            {QStringLiteral("Fast (7)"), sensorId + 4, {}, 1, 0, 8},
            {QStringLiteral("Empty (0)"), sensorChannelId(0, 0, 0), {}, 1, 0, 6},
        });
        return r;
    }
    // Sends a channel name; (serial, type) as the outputs gave them.
    std::pair<QString, QString> ask(const Rig& r, const QString& text) {
        r.sink->clear();
        sendWord(*r.block, 1, 0, VT_KUV_TEXT2, text);
        QString serial = QStringLiteral("?"), type = QStringLiteral("?");
        EXPECT_EQ(r.sink->received.size(), 2u) << text.toStdString();
        if (r.sink->received.size() == 2) {
            EXPECT_EQ(r.sink->received[0].pin, 8) << "the type name first";
            type = r.sink->received[0].text;
            serial = r.sink->received[1].text;
            EXPECT_EQ(r.sink->received[1].record.type, RECORD_TEXT);
        }
        return {serial, type};
    }

    sim::SensorNetSim sim;
    TestHost host;
    std::int32_t sensorId = 0;
};

} // namespace

TEST_F(ChanInfo, SerialAndTypeOfTheDeviceBehindAChannel) {
    startServer();
    Rig r = make();
    struct Case {
        const char* input;
        const char* serial;
        const char* type;
    } cases[] = {
        {"ADC1", "18", "KuvD21"},
        {"DAC", "7", ""},                       // type byte 12: no name
        {"M50", "3", "KuvM50-U4/8"},
        {"D24", "-32767", "KuvD24"},            // the identifier's upper half as a signed number
        {"D20", "5", ""},
        {"Virtual", "", ""},                    // source kind 2
        {"S14 (7) 2", "80a1b2c3d4e5f607", ""},
        {"S14 without node 2", "", ""},         // no "(7)" in the name
        {"S14 (8) 2", "", ""},
        {"Fast (7)", "", ""},                   // base + 4 is another sensor's
        {"Empty (0)", "", ""},                  // the table's empty records are no devices
        {"ADC1;M50", "18", "KuvD21"},           // the first name only
        {";;M50;", "3", "KuvM50-U4/8"},
        {"adc1", "", ""},                       // found ignoring case, but the record must match exactly
        {"nothing", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto [serial, type] = ask(r, QString::fromUtf8(c.input));
        EXPECT_EQ(serial, QString::fromUtf8(c.serial)) << c.input;
        EXPECT_EQ(type, QString::fromUtf8(c.type)) << c.input;
    }
}

TEST_F(ChanInfo, WithoutTheServerASensorChannelGivesNoSerial) {
    Rig r = make();
    EXPECT_EQ(ask(r, QStringLiteral("S14 (7) 2")), std::make_pair(QString(), QString()));
    EXPECT_EQ(ask(r, QStringLiteral("ADC1")).first, QStringLiteral("18"));
    startServer();
    EXPECT_EQ(ask(r, QStringLiteral("S14 (7) 2")).first, QStringLiteral("80a1b2c3d4e5f607")) << "looked up at each input";
}
