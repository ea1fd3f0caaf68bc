// The charge amplifier against the simulated device server: the device server's
// order of sensors as the mailbox index, the amplifier's settings taken over and
// written back as codes, the tolerance of the gain and frequency texts, a write
// that gets no answer losing the set until the next read, a table record that
// names no network device, and a missing segment.
#include "../sensor_device_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvQ70.1");
constexpr int kWorkers = 2;
enum : DISPID { SERIAL = 1, GAIN = 2, FILTER = 3 };

sim::ParamSet amplifierSet(std::int32_t gainCode, std::int32_t filterCode) {
    return makeSet({deviceEntry(38, 0, 0, 0, 1), wordsEntry(kAmplifierEntry, 8, {{0, gainCode}, {4, filterCode}})});
}
std::pair<std::int32_t, std::int32_t> codesOf(const sim::ParamSet& s) {
    const sim::ParamEntry* e = s.findEntry(kAmplifierEntry);
    return {e->i32(0).value_or(-1), e->i32(4).value_or(-1)};
}

class Q70 : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvQ70"));
    }
    std::int32_t addSensor(std::int32_t type, std::uint64_t serial, std::int32_t net, std::int32_t node) {
        sim::SimSensor s;
        s.type = type;
        s.serial = serial;
        s.netIndex = net;
        s.nodeIndex = node;
        return sim.addSensor(s);
    }
    // Network devices with first words 9 and 5; two amplifiers on the first (nodes
    // 5 and 2), two other sensors on the second: the server's order puts the
    // second network device's sensors first, so the amplifiers are devices 3 and 2.
    void addNetwork() {
        sim.addNetDevice(0xABCD000000000009ull);
        sim.addNetDevice(0x0000000500000005ull);
        addSensor(38, 0x80000000000000A5ull, 0, 5);
        addSensor(38, 0x00000000800000B2ull, 0, 2);
        addSensor(10, 0x11, 1, 1);
        addSensor(10, 0x13, 1, 3);
        sim.setParamSet(3, amplifierSet(2, 1), 44);
        sim.setParamSet(2, amplifierSet(0, 0), 45);
    }
    TestHost::Component& block(const QString& serial, bool operate = false) {
        TestHost::Component& c = make(kProgId, kWorkers, operate);
        host.put(c, SERIAL, Variant(serial));
        return c;
    }
};

} // namespace

TEST_F(Q70, PropertyTextsAndTolerances) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Усилитель заряда KuvQ70"));
    TestHost::Component& c = make(kProgId, kWorkers, false);
    EXPECT_EQ(announced(host, c).size(), 3u);
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("0x0000000000000000"));

    struct Case { DISPID id; const char* set; const char* read; };
    const Case texts[] = {{GAIN, "x10", "x10"}, {GAIN, "X10", "x1"}, {GAIN, "x100", "x100"},
                          {FILTER, "10 Гц", "10 Гц"}, {FILTER, "10Гц", "0,1 Гц"}};
    for (const Case& k : texts) {
        host.put(c, k.id, Variant(QString::fromUtf8(k.set)));
        EXPECT_EQ(host.get(c, k.id).toString(), QString::fromUtf8(k.read)) << k.set;
    }
    // Values on the contacts: matched with the tolerances, reset when none matches.
    struct Value { std::int32_t pin; float v; const char* read; };
    const Value values[] = {{1, 40.0f, "x100"}, {1, 10.4f, "x10"}, {1, 5.0f, "x1"},
                            {2, 1.004f, "1 Гц"}, {2, 5.0f, "0,1 Гц"}};
    for (const Value& k : values) {
        host.sendFloat(c, k.pin, k.v);
        EXPECT_EQ(host.get(c, k.pin == 1 ? GAIN : FILTER).toString(), QString::fromUtf8(k.read)) << k.v;
    }
}

TEST_F(Q70, AmplifierFoundByServerOrderTakesOverAndWritesCodes) {
    addNetwork();
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QStringLiteral("80000000000000a5"));
    ASSERT_TRUE(runUntil([&] { return writesTo(3) >= 1; }, 3000));
    run(1000, 50);
    EXPECT_EQ(readsOf(3), 1u);
    EXPECT_EQ(readsOf(2), 0u);
    // The amplifier's settings are the component's now, and go back once as codes.
    EXPECT_EQ(host.get(c, GAIN).toString(), QStringLiteral("x100"));
    EXPECT_EQ(host.get(c, FILTER).toString(), QStringLiteral("1 Гц"));
    ASSERT_EQ(writesTo(3), 1u);
    EXPECT_EQ(codesOf(sim.writes(3)[0]), std::make_pair(2, 1));
    EXPECT_EQ(sim.writes(3)[0].paramTag, 0);   // the NetIndex of the amplifier's record

    host.put(c, GAIN, Variant(QStringLiteral("x10")));
    ASSERT_TRUE(runUntil([&] { return writesTo(3) >= 2; }, 1000));
    run(500, 50);   // the answer is taken over before the next change
    EXPECT_EQ(codesOf(sim.writes(3)[1]), std::make_pair(1, 1));
    host.sendFloat(c, 2, 5.0f);   // matches no frequency: code 0
    ASSERT_TRUE(runUntil([&] { return writesTo(3) >= 3; }, 1000));
    EXPECT_EQ(codesOf(sim.writes(3)[2]), std::make_pair(1, 0));
    // The amplifier answers 0.1 Hz for code 0: taken over, it differs from the 5 Hz
    // sent, so it goes once more; then both agree.
    run(1500, 50);
    EXPECT_EQ(writesTo(3), 4u);
    EXPECT_EQ(codesOf(sim.writes(3)[3]), std::make_pair(1, 0));
    EXPECT_EQ(host.get(c, FILTER).toString(), QStringLiteral("0,1 Гц"));
}

TEST_F(Q70, SerialZeroTakesTheFirstAmplifierWithAPlaceInTheOrder) {
    // A first record naming no network device is passed over.
    addSensor(38, 0x77, 30, 1);
    addNetwork();
    ASSERT_TRUE(sim.start());
    block(QStringLiteral("0x0000000000000000"));
    ASSERT_TRUE(runUntil([&] { return readsOf(3) >= 1; }, 3000));
    EXPECT_EQ(readsOf(2), 0u);
}

TEST_F(Q70, AnOperatorTwinWritesNothing) {
    addNetwork();
    ASSERT_TRUE(sim.start());
    block(QStringLiteral("0x80000000000000A5"), true);
    ASSERT_TRUE(runUntil([&] { return readsOf(3) >= 1; }, 3000));
    run(1000, 50);
    EXPECT_EQ(writesTo(3), 0u);
}

TEST_F(Q70, UnansweredWriteLosesTheSetUntilTheNextRead) {
    addNetwork();
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QStringLiteral("80000000000000a5"));
    ASSERT_TRUE(runUntil([&] { return writesTo(3) >= 1; }, 3000));
    run(500, 50);
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    host.put(c, GAIN, Variant(QStringLiteral("x1")));
    run(51000, 100);
    dropPendingRequest();
    sim.setMailboxFault(sim::MailboxFault::None);
    // The presence loop reads the amplifier again.
    // (its read made while the server was silent waits out 500 polls of 20 ms first)
    ASSERT_TRUE(runUntil([&] { return readsOf(3) >= 2; }, 20000, 20));
}

TEST_F(Q70, MissingSegmentLeavesItQuietUntilTheServerComes) {
    addNetwork();
    TestHost::Component& c = block(QStringLiteral("0x80000000000000A5"));
    run(1500, 50);
    EXPECT_EQ(host.get(c, GAIN).toString(), QStringLiteral("x1"));
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(runUntil([&] { return readsOf(3) >= 1; }, 3000));
}

TEST_F(Q70, CloseEndsBothLoopsWhileARequestHangs) {
    addNetwork();
    ASSERT_TRUE(sim.start());
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    TestHost::Component& c = block(QStringLiteral("0x80000000000000A5"));
    run(600, 50);
    destroy(c, kWorkers);
    EXPECT_EQ(sim.servedCount(), 0u);
}

TEST_F(Q70, AmplifierLostAndBackIsReadAgain) {
    addNetwork();
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QStringLiteral("0x80000000000000A5"));
    ASSERT_TRUE(runUntil([&] { return writesTo(3) >= 1; }, 3000));
    run(500, 50);
    sim.removeSensor(0);
    run(1000, 50);
    // Lost: a change goes nowhere.
    host.put(c, GAIN, Variant(QStringLiteral("x10")));
    run(1000, 50);
    EXPECT_EQ(writesTo(3), 1u);
    // Back: read again, its settings taken over (the change made meanwhile gives way to them).
    sim.restoreSensor(0);
    ASSERT_TRUE(runUntil([&] { return readsOf(3) >= 2; }, 2000, 50));
    run(1000, 50);
    EXPECT_EQ(host.get(c, GAIN).toString(), QStringLiteral("x100"));
}
