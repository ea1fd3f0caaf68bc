// The test host's data server: the host events answered through its own
// data-server control, and the channel list pushed from the server.
#include <Flux.h>
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::flux;
using namespace kuv::test;

namespace {

class FluxHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        FluxConfig config;
        auto add = [&](const QString& name, std::int32_t type, std::int32_t number, std::int32_t id) {
            FluxChannelConfig c;
            c.name = name;
            c.unit = QStringLiteral("g");
            c.frequency = 1000;
            c.reference = 1e-6f;
            c.deviceType = type;
            c.deviceNumber = number;
            c.id = id;
            c.source = makeSine(10, 1);
            config.channels.push_back(c);
        };
        // Two channels of one device, one of another, then the first device again.
        add(QStringLiteral("A1"), 1, 5, 0);
        add(QStringLiteral("A2"), 1, 5, 0);
        add(QStringLiteral("B1"), 1, 6, 0);
        add(QStringLiteral("A3"), 1, 5, std::int32_t((7u << 16) | 3u));
        config.dacOutputs = 3;
        server().configure(config);
        server().setClock(FluxClock::Stepped);
        server().setServerTime(5.0);
        processPending();
        host.fluxEvents.clear();
    }
    static FluxServer& server() { return FluxServer::instance(); }
    TestHost host;
};

TEST_F(FluxHostTest, HostAnswersTheDataServerEvents) {
    Probe& probe = host.createProbe();
    std::int32_t dac = 7;
    probe.fireEvent(EVENT_KUV_GET_MAX_QUAN_DAC, &dac);
    EXPECT_EQ(dac, 3);

    float time = 0;
    probe.fireEvent(EVENT_KUV_SERVER_CURRENT_TIME, std::int32_t(1), &time);
    EXPECT_FLOAT_EQ(time, 5.0f);

    // The host reads into the component's buffer when the channel has the time asked for.
    std::vector<float> buffer(100, -1.0f);
    probe.fireEvent(EVENT_KUV_SERVER_GET_DATA, std::int32_t(0), std::int32_t(0), 5.0, std::int32_t(100),
                    Address(buffer.data()));
    EXPECT_NEAR(buffer[99], 0.0f, 1e-5);       // sin(2 pi 10 t) at 5 s
    EXPECT_NEAR(buffer[74], -1.0f, 1e-5);      // a quarter period earlier
    std::fill(buffer.begin(), buffer.end(), -1.0f);
    probe.fireEvent(EVENT_KUV_SERVER_GET_DATA, std::int32_t(0), std::int32_t(0), 6.0, std::int32_t(100),
                    Address(buffer.data()));
    EXPECT_EQ(buffer[99], -1.0f);

    server().clearCommandLog();
    server().setServerState(0);
    probe.fireEvent(EVENT_KUV_SERVER_NUM_FILE_USED, std::int32_t(2));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_SERVER_NUM_FILE_USED).size(), 1u);

    // Without the host's control: 120 leaves the value, 121 answers -101.
    host.flux().DestroyControl();
    dac = 7;
    probe.fireEvent(EVENT_KUV_GET_MAX_QUAN_DAC, &dac);
    EXPECT_EQ(dac, 7);
    probe.fireEvent(EVENT_KUV_SERVER_CURRENT_TIME, std::int32_t(1), &time);
    EXPECT_FLOAT_EQ(time, -101.0f);
}

TEST_F(FluxHostTest, PushesTheServerListWithOneDeviceEntryPerRun) {
    TestHost::Component* c = nullptr;
    Probe& probe = host.createProbe(true, 0, &c);
    host.pushServerChannels(*c);
    const ChannelSetup& s = probe.channelSetup();
    ASSERT_EQ(s.requestedChannels.size(), 4u);
    EXPECT_EQ(s.requestedChannels[0].name, QStringLiteral("A1"));
    EXPECT_EQ(s.requestedChannels[0].id, (5 << 16) | (1 << 8) | 0);
    EXPECT_EQ(s.requestedChannels[1].id, (5 << 16) | (1 << 8) | 1);
    EXPECT_EQ(s.requestedChannels[2].id, (6 << 16) | (1 << 8) | 0);
    EXPECT_EQ(s.requestedChannels[0].unit, QStringLiteral("g"));
    EXPECT_FLOAT_EQ(s.requestedChannels[0].frequency, 1000.0f);
    EXPECT_FLOAT_EQ(s.requestedChannels[0].reference, 1e-6f);
    // The module of a device is the identifier's upper 16 bits.
    const std::vector<DeviceRequest> devices = {{1, 5, 5}, {1, 6, 6}, {1, 5, 7}};
    EXPECT_EQ(s.requestedDevices, devices);

    // A component that asks (event 118) gets the list at once; after a change
    // the host pushes it again to those that subscribed (event 119).
    probe.RemoveAllChannels();
    probe.fireEvent(EVENT_KUV_REQUEST_CHANNELS, std::int32_t(c->wnd));
    EXPECT_EQ(s.requestedChannels.size(), 4u);
    host.channelSubscribers.push_back(c->wnd);
    server().removeChannel(2);
    processPending();
    ASSERT_EQ(host.fluxEvents.size(), 1u);
    EXPECT_EQ(host.fluxEvents[0].id, FLUX_EVENT_CHANNELS);
    EXPECT_EQ(host.fluxEvents[0].args[0].toInt(), 3);
    host.pushServerChannelsToSubscribers();
    EXPECT_EQ(s.requestedChannels.size(), 3u);
    ASSERT_EQ(s.requestedDevices.size(), 2u);

    // No data server: an empty list.
    host.flux().DestroyControl();
    host.pushServerChannels(*c);
    EXPECT_TRUE(s.requestedChannels.empty());
    EXPECT_TRUE(s.requestedDevices.empty());
}

} // namespace
