// The sensor channel value against channels the simulated device server
// publishes in the data server: the identifier from type, serial and channel,
// the pause from the channel's rate, NaN while no channel matches, nothing
// before run and after stop, and a worker that ends with the window.
#include "../sensor_device_rig.h"

#include <test_threads.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvS00ChannelValue.1");
enum : DISPID { TERMO_TYPE = 1, SERIAL = 2, CHANNEL = 3 };

class ChannelValue : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS00ChannelValue"));
    }
    int addSensor(std::int32_t type, std::uint64_t serial, std::vector<std::pair<double, double>> channels) {
        sim::SimSensor s;
        s.type = type;
        s.serial = serial;
        for (const auto& [rate, value] : channels) {
            sim::SimChannel c;
            c.frequency = rate;
            c.value = value;
            s.channels.push_back(c);
        }
        return sim.addSensor(s);
    }
    void startServer() {
        sim::SimOptions o;
        o.createEvents = false;
        ASSERT_TRUE(sim.start(o));
    }
    Rig value(const char* type, const char* serial, std::uint32_t channel) {
        Rig r = withProbe(host, make(kProgId, 1), {{1, 2}});
        host.put(*r.block, TERMO_TYPE, QString::fromUtf8(type));
        host.put(*r.block, SERIAL, QString::fromUtf8(serial));
        host.put(*r.block, CHANNEL, channel);
        return r;
    }
    // Values sent in ms of steady time (in steps), from a clean start.
    std::vector<float> sentIn(const Rig& r, std::uint64_t ms, std::uint64_t step = 10) {
        r.sink->clear();
        run(ms, step);
        return floatsOn(*r.sink, 2);
    }
};

} // namespace

TEST_F(ChannelValue, ReadsTheChannelAtThePaceOfItsRate) {
    addSensor(10, 0x1A2B, {{1.0, 21.5}, {1000.0, 7.0}, {2000.0, -3.0}});
    startServer();
    Rig r = value("S14", "1A2B", 1);
    EXPECT_TRUE(sentIn(r, 2000, 100).empty()) << "nothing before run";

    host.start();
    run(10);   // the sleep under way ends; passes from here on
    struct Case {
        std::uint32_t channel;
        std::uint64_t ms;
        std::size_t sends;
        float value;
        std::uint64_t step;
    } cases[] = {
        {1, 100, 10, 7.0f, 10},      // 1000 Hz: every 10 ms
        {2, 100, 10, -3.0f, 10},     // 2000 Hz: still 10 ms
        {0, 3000, 3, 21.5f, 100},    // 1 Hz: every second
    };
    for (const Case& c : cases) {
        host.put(*r.block, CHANNEL, c.channel);   // ends the pause under way
        run(10);
        const std::vector<float> got = sentIn(r, c.ms, c.step);
        EXPECT_EQ(got.size(), c.sends) << c.channel;
        for (float v : got) EXPECT_EQ(v, c.value) << c.channel;
    }

    host.stop();
    EXPECT_TRUE(sentIn(r, 2000, 100).empty()) << "nothing after stop";
}

TEST_F(ChannelValue, NaNEveryTenthWhileNoChannelMatches) {
    addSensor(10, 0x1A2B, {{1000.0, 1.0}});
    addSensor(8, 0x1A2B, {{1000.0, 8.0}});
    addSensor(11, 0x1A2B, {{1000.0, 11.0}});
    startServer();
    Rig r = value("S14", "1a2b", 4);   // channel 4 of the sensor: none
    host.start();
    run(10);
    std::vector<float> got = sentIn(r, 300);
    ASSERT_EQ(got.size(), 3u);
    for (float v : got) EXPECT_TRUE(std::isnan(v));

    struct Case {
        const char* type;
        const char* serial;
        std::uint32_t channel;
        const char* typeBack;
        float value;   // NaN: no channel
    } cases[] = {
        {"S38", "1A2B", 0, "S38", 8.0f},       // the last equal row: code 8, not 1
        {"s38", "1A2B", 0, "UNKNOWN", NAN},    // case counts: code 0
        {"S14", "1a2b", 256, "S14", 11.0f},    // channel 256 is channel 0 of the next type code
        {"S14", "0x1A2B", 0, "S14", 1.0f},
        {"S14", "1A2C", 0, "S14", NAN},
        {"", "1A2B", 0, "UNKNOWN", NAN},
    };
    for (const Case& c : cases) {
        host.put(*r.block, TERMO_TYPE, QString::fromUtf8(c.type));
        host.put(*r.block, SERIAL, QString::fromUtf8(c.serial));
        host.put(*r.block, CHANNEL, c.channel);
        EXPECT_EQ(host.get(*r.block, TERMO_TYPE).toString(), QString::fromUtf8(c.typeBack)) << c.type;
        run(100);
        got = sentIn(r, 100);
        ASSERT_FALSE(got.empty()) << c.type << " " << c.serial;
        EXPECT_TRUE(sameFloat(got.back(), c.value)) << c.type << " " << c.serial << " " << got.back();
    }
    EXPECT_EQ(host.get(*r.block, SERIAL).toString(), QStringLiteral("1a2b"));
}

TEST_F(ChannelValue, AVanishedDataServerLeavesNaNAndCloseJoinsTheWorker) {
    addSensor(10, 0x42, {{1000.0, 5.0}});
    startServer();
    const int before = namedThreadCount("kuv-s00value");
    Rig r = value("S14", "42", 0);
    EXPECT_EQ(namedThreadCount("kuv-s00value"), before + 1);
    host.start();
    // The server publishes its channels on its own time: the value comes once it has.
    r.sink->clear();
    ASSERT_TRUE(runUntil([&] {
        const std::vector<float> v = floatsOn(*r.sink, 2);
        return !v.empty() && v.back() == 5.0f;
    }, 5000));
    fluxServer().setGone(true);
    run(200);
    const std::vector<float> got = sentIn(r, 200);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::isnan(got.back()));
    fluxServer().setGone(false);

    destroy(*r.block, 1);
    EXPECT_EQ(namedThreadCount("kuv-s00value"), before);
}
