// The S43-G pulse generator against the simulated device server: the device's
// frequency, duty ratio and enable word taken over at the first read, a change of
// frequency or duty written through the mailbox after the 6 s settle wait, the
// enable word as one command record, a full queue keeping the record due until a
// slot is free, the duty threshold, the design view writing nothing, and a close
// while a write waits.
#include "../sensor_device_rig.h"

#include <CommandQueues.h>

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.S43G.1");
constexpr int kWorkers = 2;
enum : DISPID { FREQUENCY = 1, POROSITY = 2, ENABLE = 3, SERIAL = 4 };
constexpr std::uint32_t kPulseGen = 0x209, kGenEnable = 0x169;
constexpr std::uint64_t kHub = 0x1234567800000009ull;
constexpr std::uint64_t kSerial = 0x00000043000000A1ull;

sim::ParamSet generatorSet(std::int32_t frequency, float duty, std::int32_t enable) {
    return makeSet({deviceEntry(16, kSerial, 0, 0, 4), wordsEntry(kPulseGen, 8, {{0, frequency}}, {{4, duty}}),
                    wordsEntry(kGenEnable, 4, {{0, enable}})});
}
std::pair<std::int32_t, float> pulseOf(const sim::ParamSet& s) {
    const sim::ParamEntry* e = s.findEntry(kPulseGen);
    return {e->i32(0).value_or(-1), e->f32(4).value_or(-1)};
}

class S43G : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS43G"));
        sim.addNetDevice(kHub);
        sim::SimSensor s;
        s.type = 16;
        s.serial = kSerial;
        s.netIndex = 0;
        s.nodeIndex = 4;
        device = sim.addSensor(s);
        sim.setParamSet(device, generatorSet(1000, 0.25f, 0), 0);
    }
    TestHost::Component& block(bool operate = false) {
        TestHost::Component& c = make(kProgId, kWorkers, operate);
        host.put(c, SERIAL, Variant(QStringLiteral("0x43000000a1")));
        return c;
    }
    // Until the first write (the device's own values going back) is through.
    void untilSettled(TestHost::Component& c) {
        ASSERT_TRUE(runUntil([&] { return host.get(c, FREQUENCY).toInt() == 1000; }, 3000));
        ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000, 100));
        run(7500, 100);
    }
    std::int32_t device = -1;
};

} // namespace

TEST_F(S43G, RegistersWithContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Цифровой генератор"));
    TestHost::Component& c = make(kProgId, kWorkers, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(3).contactType, IN_BOOL);
    EXPECT_EQ(host.get(c, FREQUENCY).toInt(), 240);
    EXPECT_FLOAT_EQ(host.get(c, POROSITY).toFloat(), 0.00096f);
    host.sendFloat(c, 1, 1500.5f);
    EXPECT_EQ(host.get(c, FREQUENCY).toInt(), 1500);
    host.sendFloat(c, 1, -7.9f);
    EXPECT_EQ(host.get(c, FREQUENCY).toInt(), -7);
    host.put(c, ENABLE, Variant(true));
    EXPECT_TRUE(host.get(c, ENABLE).toBool());
    host.put(c, SERIAL, Variant(QStringLiteral("abc")));
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("abc"));
}

TEST_F(S43G, DeviceValuesTakenOverThenChangesWritten) {
    sim::CommandQueueServer queues(sim, false);
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    untilSettled(c);
    EXPECT_FLOAT_EQ(host.get(c, POROSITY).toFloat(), 0.25f);
    // The device's own values went back once (the sent ones were the defaults).
    ASSERT_EQ(writesTo(device), 1u);
    EXPECT_EQ(pulseOf(sim.writes(device)[0]), std::make_pair(1000, 0.25f));
    EXPECT_EQ(sim.writes(device)[0].paramTag, 0);
    EXPECT_EQ(queues.takeAll(), 0);

    // A frequency: one write with the duty unchanged.
    host.put(c, FREQUENCY, Variant(std::int32_t(1500)));
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 2; }, 8000, 100));
    run(7500, 100);
    ASSERT_EQ(writesTo(device), 2u);
    EXPECT_EQ(pulseOf(sim.writes(device)[1]), std::make_pair(1500, 0.25f));

    // A duty change below 0.05 % of the sum goes nowhere.
    host.put(c, POROSITY, Variant(0.25002f));
    run(1000, 100);
    EXPECT_EQ(writesTo(device), 2u);

    // The enable word: one command record, nothing through the mailbox.
    host.put(c, ENABLE, Variant(true));
    run(400, 100);
    ASSERT_EQ(queues.takeAll(), 1);
    const sim::CommandSlot got = queues.taken(0).at(0).record;
    EXPECT_EQ(got.paramAddress, 204);
    EXPECT_EQ(got.dataBytes, 4);
    EXPECT_EQ(got.nodeIndex, 4);
    EXPECT_EQ(got.netSerialLow, 9u);
    EXPECT_EQ(got.longWord(0), -1);
    run(1000, 100);
    EXPECT_EQ(queues.takeAll(), 0);
    EXPECT_EQ(writesTo(device), 2u);
}

TEST_F(S43G, FullQueueKeepsTheEnableRecordDue) {
    sim::CommandQueueServer queues(sim, false);
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    untilSettled(c);
    queues.fillQueue(0);
    host.put(c, ENABLE, Variant(true));
    run(1000, 100);
    EXPECT_EQ(queues.filledSlots(0), 20);
    queues.freeQueue(0);
    run(400, 100);
    ASSERT_EQ(queues.takeAll(), 1);
    EXPECT_EQ(queues.taken(0).at(0).record.longWord(0), -1);
    run(1000, 100);
    EXPECT_EQ(queues.takeAll(), 0);
}

TEST_F(S43G, AnOperatorTwinWritesNothing) {
    sim::CommandQueueServer queues(sim, false);
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(true);
    ASSERT_TRUE(runUntil([&] { return host.get(c, FREQUENCY).toInt() == 1000; }, 3000));
    host.put(c, ENABLE, Variant(true));
    host.put(c, FREQUENCY, Variant(std::int32_t(50)));
    run(8000, 100);
    EXPECT_EQ(writesTo(device), 0u);
    EXPECT_EQ(queues.takeAll(), 0);
}

TEST_F(S43G, CloseWhileAWriteWaits) {
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    ASSERT_TRUE(runUntil([&] { return host.get(c, FREQUENCY).toInt() == 1000; }, 3000));
    run(600, 100);   // the write of the device's values is in its 6 s wait
    destroy(c, kWorkers);
    SUCCEED();
}

TEST_F(S43G, MissingSegmentLeavesItQuiet) {
    TestHost::Component& c = block();
    host.put(c, FREQUENCY, Variant(std::int32_t(77)));
    run(1500, 50);
    EXPECT_EQ(host.get(c, FREQUENCY).toInt(), 77);
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(runUntil([&] { return host.get(c, FREQUENCY).toInt() == 1000; }, 3000));
}

TEST_F(S43G, DeviceLostAndBackIsReadAgain) {
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    untilSettled(c);
    const std::size_t reads = readsOf(device);
    sim.removeSensor(device);
    run(1000, 100);
    host.put(c, FREQUENCY, Variant(std::int32_t(2000)));
    run(1000, 100);
    EXPECT_EQ(writesTo(device), 1u);   // not ready: nothing goes
    sim.restoreSensor(device);
    ASSERT_TRUE(runUntil([&] { return readsOf(device) > reads; }, 2000, 100));
    // The device's values are the component's again.
    ASSERT_TRUE(runUntil([&] { return host.get(c, FREQUENCY).toInt() == 1000; }, 1000, 100));
}
