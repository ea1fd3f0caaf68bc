// The channel watch through the test host: the lists at run start and after a
// push, the texts for channels and devices that come and go, the watch flags,
// and silence in design.
#include "../kadc_test.h"

#include <Flux.h>

#include <kuv/systemclock.h>

using namespace kuv;
using namespace kuv::test;

namespace {

using Ch = TestHost::Channel;

// Channel lists are pushed into one component, and a probe on each of its contacts 1 to 12 records
// what it sends. Contact 1 carries the texts about what came and went, contact 2 the device list,
// contacts 3 to 11 one list each for the kinds 0 to 8, and contact 12 the channels of all kinds
// together. make() has to run before last() or info(), because it fills the probe map they read.
// The component stays silent until host.start(); after that each push() is judged against the one
// before it.
class ChanWatch : public KadcComponentTest {
protected:
    void SetUp() override {
        KadcComponentTest::SetUp();
        registerComponentModule(QStringLiteral("KuvChanWatch"));
        setSteppedSteadyTime(true);
        // Contact 6 lists these outputs as Генератор 1 to 3 instead of the pushed channel of kind
        // 3, so this count decides the text expected there.
        flux::FluxServer::instance().setDacOutputCount(3);
    }
    void TearDown() override {
        // The host stops while the stepped clock is still in force; the clock mode is then put
        // back so that it does not carry over into later tests.
        host.stop();
        setSteppedSteadyTime(false);
        KadcComponentTest::TearDown();
    }
    TestHost::Component& make() {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.ChanWatch.1"));
        std::vector<std::int32_t> all;
        for (std::int32_t i = 1; i <= 12; ++i) all.push_back(i);
        outs = watch(c, all);
        return c;
    }
    void push(const TestHost::Component& c, const std::vector<Ch>& channels, const std::vector<DeviceRequest>& devices = {}) {
        host.pushChannels(c, channels, devices);
        // Stepped time stands still until it is advanced, and pending events must run before the
        // probes are read.
        advanceSteadyTime(1000);
        processPending();
    }
    QString last(std::int32_t contact) {
        return outs[contact]->received.empty() ? QStringLiteral("<none>") : outs[contact]->received.back().text;
    }
    QStringList info() { return texts(*outs[1]); }

    std::map<std::int32_t, Probe*> outs;
    // One channel for each kind; the last number of an entry is the kind, so A1 is kind 0 and F8
    // is kind 8.
    const std::vector<Ch> kinds = {
        {"A1", 0x0F0001, "", 0, 0, 0}, {"D1", 0x0F0002, "", 0, 0, 1}, {"V1", 3, "", 0, 0, 2},
        {"K3", 4, "", 0, 0, 3},        {"X4", 5, "", 0, 0, 4},        {"X5", 6, "", 0, 0, 5},
        {"S6", 7, "", 0, 0, 6},        {"S7", 8, "", 0, 0, 7},        {"F8", 9, "", 0, 0, 8},
    };
};

TEST_F(ChanWatch, ListsGoOutAtRunStartAndAfterEachPush) {
    kadcsim::addDevice(kadcDevice(KADC_TYPE_MXX_U2, 0, "Dev", 7));
    kadcsim::addDevice(kadcDevice(KADC_TYPE_M60, 70, "M60", 9));
    TestHost::Component& c = make();
    push(c, kinds);
    for (const auto& [n, p] : outs) EXPECT_TRUE(p->received.empty()) << n;   // design: nothing

    host.start();
    EXPECT_EQ(last(2), QStringLiteral("Dev №7;M60 №9;"));
    EXPECT_EQ(last(3), QStringLiteral("A1;"));
    EXPECT_EQ(last(4), QStringLiteral("D1;"));
    EXPECT_EQ(last(5), QStringLiteral("V1;"));
    EXPECT_EQ(last(6), QStringLiteral("Генератор 1;Генератор 2;Генератор 3;"));
    EXPECT_EQ(last(7), QStringLiteral("X4;"));
    EXPECT_EQ(last(8), QStringLiteral("X5;"));
    EXPECT_EQ(last(9), QStringLiteral("S6;"));
    EXPECT_EQ(last(10), QStringLiteral("S7;"));
    EXPECT_EQ(last(11), QStringLiteral("F8;"));
    EXPECT_EQ(last(12), QStringLiteral("A1;D1;V1;K3;X4;X5;S6;S7;F8;"));   // kind 3 only here

    kadcsim::removeDevice(KADC_TYPE_M60, 70);
    // No devices are passed here, yet Dev stays in the list and only M60 goes: contact 2 follows
    // the library, not the pushed device requests.
    push(c, {{"A1", 0x0F0001, "", 0, 0, 0}});
    EXPECT_EQ(last(2), QStringLiteral("Dev №7;"));
    EXPECT_EQ(last(4), QString());   // an empty list is sent too
    EXPECT_EQ(last(12), QStringLiteral("A1;"));
}

TEST_F(ChanWatch, ChannelTextsFollowTheWatchFlags) {
    TestHost::Component& c = make();
    push(c, kinds);
    // The nine channels already present give no text at the start, which is why info() below holds
    // only the changes of the next push.
    host.start();
    push(c, {{"A1", 0x0F0001, "", 0, 0, 0}, {"A2", 0x0F0003, "", 0, 0, 0}, {"B2", 0x0F0004, "", 0, 0, 0},
             {"V1", 3, "", 0, 0, 2}, {"S6", 7, "", 0, 0, 6}});
    // Added in list order, then removed; kinds other than 0, 1 and 2 give no text.
    EXPECT_EQ(info(), (QStringList{"A2 - подключен", "B2 - подключен", "D1 - отключен"}));

    // Without the ADC flag an ADC channel that goes gives no text, but the lists change.
    host.put(c, 1, Variant(false));
    outs[1]->received.clear();
    push(c, {{"A1", 0x0F0001, "", 0, 0, 0}, {"V1", 3, "", 0, 0, 2}});
    EXPECT_TRUE(info().isEmpty());
    EXPECT_EQ(last(3), QStringLiteral("A1;"));
    EXPECT_EQ(last(12), QStringLiteral("A1;V1;"));
    host.put(c, 3, Variant(false));
    push(c, {{"A1", 0x0F0001, "", 0, 0, 0}});
    EXPECT_TRUE(info().isEmpty());
    host.put(c, 3, Variant(true));
    // V1 went while the flag was off and is not reported afterwards; only V9, new since the last
    // push, gives a text.
    push(c, {{"A1", 0x0F0001, "", 0, 0, 0}, {"V9", 11, "", 0, 0, 2}});
    EXPECT_EQ(info(), QStringList{"V9 - подключен"});
}

TEST_F(ChanWatch, DeviceTextsNameRemovedDevicesFromWhatWasSeen) {
    kadcsim::addDevice(kadcDevice(KADC_TYPE_MXX_U2, 0, "Dev", 7));
    kadcsim::addDevice(kadcDevice(KADC_TYPE_MXX_U2, 1, "Two", 8));
    TestHost::Component& c = make();
    push(c, kinds);
    host.start();
    // Device texts follow the pushed requests: both devices were in the library at the start
    // without a text.
    push(c, kinds, {{KADC_TYPE_MXX_U2, 0, 0}, {KADC_TYPE_MXX_U2, 1, 0}});
    EXPECT_EQ(info(), (QStringList{"Устройство Dev №7 подключено", "Устройство Two №8 подключено"}));

    // The device is gone from the library: its name comes from the earlier probe.
    kadcsim::removeDevice(KADC_TYPE_MXX_U2, 1);
    outs[1]->received.clear();
    push(c, kinds, {{KADC_TYPE_MXX_U2, 0, 0}});
    EXPECT_EQ(info(), QStringList{"Устройство Two №8 отключено"});

    host.put(c, 4, Variant(false));
    outs[1]->received.clear();
    // Dev leaves the requests here, which would give a text if flag 4 were still on.
    push(c, kinds, {});
    EXPECT_TRUE(info().isEmpty());
}

TEST_F(ChanWatch, NoDeviceGivesAnEmptyDeviceList) {
    make();
    host.start();
    ASSERT_EQ(outs[2]->received.size(), 1u);
    EXPECT_EQ(outs[2]->received[0].text, QString());
    EXPECT_EQ(outs[2]->received[0].record.type, RECORD_TEXT);
}

} // namespace
