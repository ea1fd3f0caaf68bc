// The node address change component against the simulated device server and
// data server: the sensor found through its channels' group name and its
// current address, one name write per channel and the address write with
// their settle times, the progress texts, the converter serial matched as a
// whole number, names cut to the field at a character boundary, nothing done
// when the address is already the one asked for, a silent server, one writer.
#include "../sensor_device_rig.h"

#include <kuv/codepage.h>
#include <kuv/settings.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvSxxChangeNode.1");
enum : DISPID { CURR = 1, SERIAL = 2, NEED = 3, NAME1 = 4, NAME2 = 5, NAME3 = 6, NAME4 = 7 };
constexpr std::uint64_t kConverter = 123;   // decimal in the group name
constexpr std::uint64_t kSensor = 0x5001;
constexpr std::int32_t kProbeText = 6;

const QString kNotFound = QStringLiteral("Устройство не найдено");
const QString kFound = QStringLiteral("Устройство найдено");
const QString kChanging = QStringLiteral("Адрес устройства меняется");

class ChangeNode : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvChangeNode"));
        sim.addNetDevice(kConverter);
    }
    // A sensor on node 7 with n channels of source kind `kind`; its set at mailbox index `device`.
    void addSensor(int channels, std::int32_t device = 0, std::int32_t kind = 6, std::uint64_t serial = kSensor,
                   std::int32_t netIndex = 0) {
        sim::SimSensor s;
        s.type = 10;
        s.serial = serial;
        s.netIndex = netIndex;
        s.nodeIndex = 7;
        std::vector<std::string> names;
        for (int k = 0; k < channels; ++k) {
            sim::SimChannel c;
            c.sourceKind = kind;
            s.channels.push_back(c);
            names.push_back("old " + std::to_string(k));
        }
        sim.addSensor(s);
        if (device >= 0) sim.setParamSet(device, sim::makeParamSet(10, serial, 7, names), 3);
    }
    void startServer() { ASSERT_TRUE(sim.start()); }
    TestHost::Component& block(bool operate = false, std::int32_t need = 9) {
        TestHost::Component& c = make(kProgId, operate ? 1 : 2, operate);
        rig = withProbe(host, c, {{4, kProbeText}});
        host.put(c, CURR, std::int32_t(7));
        host.put(c, SERIAL, std::int32_t(kConverter));
        host.put(c, NEED, need);
        return c;
    }
    std::vector<QString> statuses() const { return textsOn(*rig.sink, kProbeText); }
    // The distinct texts in the order they came.
    std::vector<QString> progress() const {
        std::vector<QString> out;
        for (const QString& t : statuses())
            if (out.empty() || out.back() != t) out.push_back(t);
        return out;
    }
    static std::string nameOf(const sim::ParamSet& s, int k) {
        const sim::ParamEntry* e = s.findEntry(kChannelEntry, k);
        return e ? e->channelName() : std::string("?");
    }

    Rig rig;
};

} // namespace

TEST_F(ChangeNode, TwoChannelsGetTheirNamesAndThenTheSensorItsNewAddress) {
    addSensor(2);
    startServer();
    TestHost::Component& c = block();
    host.put(c, NAME1, QStringLiteral("Печь 1"));
    host.put(c, NAME2, QStringLiteral("Печь 2"));

    // Found; two name writes of 2 s + 10 s each, then the address write of 2 s + 20 s.
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 1; }, 3000, 100));
    const sim::ParamSet first = sim.writes(0)[0];
    EXPECT_EQ(nameOf(first, 0), toAnsi(QStringLiteral("Печь 1")).toStdString());
    EXPECT_EQ(first.paramTag, 3) << "the read's tag goes back";
    run(11500, 100);
    EXPECT_EQ(writesTo(0), 1u) << "12 s between the name writes";
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 2; }, 1000, 100));
    EXPECT_EQ(nameOf(sim.writes(0)[1], 1), toAnsi(QStringLiteral("Печь 2")).toStdString());
    EXPECT_EQ(sim.paramSet(0).nodeAddress, 7) << "the address is written last";
    run(11500, 100);
    EXPECT_EQ(writesTo(0), 2u);
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 3; }, 1000, 100));
    EXPECT_EQ(sim.writes(0)[2].findEntry(kDeviceEntry)->i32(20), 9);
    EXPECT_EQ(sim.paramSet(0).nodeAddress, 9);

    // Taken: the next pass finds no sensor at 7 any more.
    run(30000, 500);
    EXPECT_EQ(writesTo(0), 3u);
    EXPECT_EQ(progress(), (std::vector<QString>{kNotFound, kFound, kChanging, kNotFound}));
}

TEST_F(ChangeNode, WhatIsSearchedAndWhatIsLeftAlone) {
    // A sensor of source kind 7 comes first in the data server but does not count.
    sim.addNetDevice(1234);
    addSensor(1, -1, 7, 0x7007, 1);
    addSensor(6);
    startServer();
    TestHost::Component& c = block(false, 7);
    host.put(c, NAME1, QStringLiteral("first"));
    run(4000, 500);
    EXPECT_EQ(readsOf(0), 0u) << "the address asked for is the current one: nothing to do";
    EXPECT_EQ(writesTo(0), 0u);

    host.put(c, SERIAL, std::int32_t(12));
    host.put(c, NEED, std::int32_t(9));
    run(4000, 500);
    EXPECT_EQ(readsOf(0), 0u) << "12 is not the converter 123";
    EXPECT_EQ(statuses().back(), kNotFound);

    host.put(c, SERIAL, std::int32_t(0));
    run(4000, 500);
    EXPECT_EQ(readsOf(0), 0u) << "a number 0: nothing searched";

    // Six channels: six name writes, the sixth with the first name.
    host.put(c, SERIAL, std::int32_t(kConverter));
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 6; }, 80000, 500));
    EXPECT_EQ(readsOf(1), 0u);
    const sim::ParamSet sixth = sim.writes(0)[5];
    EXPECT_EQ(nameOf(sixth, 0), "first");
    EXPECT_EQ(nameOf(sixth, 1), "Channel_2");
    EXPECT_EQ(nameOf(sixth, 3), "Channel_4");
    EXPECT_EQ(nameOf(sixth, 4), "first");
    EXPECT_EQ(nameOf(sixth, 5), "first");
}

TEST_F(ChangeNode, LongNamesAreCutToTheFieldAtACharacterBoundary) {
    addSensor(2);
    startServer();
    TestHost::Component& c = block();
    host.put(c, NAME1, QString(40, QChar(u'Ж')));
    host.put(c, NAME2, QString(40, QChar(u'Ж')));
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 1; }, 5000, 100));
    EXPECT_EQ(nameOf(sim.writes(0)[0], 0).size(), 31u) << "31 bytes of CP1251";

    // In a code page of two bytes per letter the cut leaves no half letter.
    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("AnsiCodePage"),
                                     QStringLiteral("65001"));
    ASSERT_TRUE(runUntil([&] { return writesTo(0) >= 2; }, 15000, 100));
    const std::string second = nameOf(sim.writes(0)[1], 1);
    EXPECT_EQ(second.size(), 30u);
    EXPECT_EQ(QString::fromUtf8(second.c_str()), QString(15, QChar(u'Ж')));
    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("AnsiCodePage"),
                                     QStringLiteral("CP1251"));
}

TEST_F(ChangeNode, ASilentServerKeepsTheLastStateAndTheComponentClosesPromptly) {
    addSensor(1);
    startServer();
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    TestHost::Component& c = block();
    run(3000, 100);
    EXPECT_EQ(writesTo(0), 0u);
    EXPECT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().back(), kNotFound);
    destroy(c, 2);
    EXPECT_EQ(steadySleepersWaiting(), 0);
}

TEST_F(ChangeNode, AnOperatorTwinOnlyReportsAndTheStatusComesEveryHalfSecond) {
    addSensor(1);
    startServer();
    block(true);
    run(2000, 100);
    EXPECT_EQ(readsOf(0), 0u) << "one writer per device: the design view's";
    const std::size_t n = statuses().size();
    EXPECT_GE(n, 4u);
    EXPECT_LE(n, 5u);
    for (const QString& t : statuses()) EXPECT_EQ(t, kNotFound);
}
