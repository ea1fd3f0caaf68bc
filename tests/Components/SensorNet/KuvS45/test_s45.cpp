// The S45 two-relay module against the simulated device server: the whole
// block when the device shows up, then only the tail from the lowest changed
// word, the relay properties and contacts, the serial number halves, a full
// queue tried again, loss and return, one writer per device, a server that
// comes up after the component.
#include "../sensor_device_rig.h"

#include <CommandQueues.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.S45.1");
// The first eight numbers follow the order of the words in the device's block, so a property's
// address is 192 + 4 * (number - 1): TIMER_R2 is 7 and lies at 216. Contacts 1 to 8 follow the
// same order.
enum : DISPID { STATE_R1 = 1, MODE_R1 = 2, TIMER_R1 = 3, PULSES_R1 = 4, STATE_R2 = 5, MODE_R2 = 6, TIMER_R2 = 7,
                PULSES_R2 = 8, SERIAL_H = 9, SERIAL_L = 10 };
constexpr std::uint64_t kNetSerial = 0x0000BEEF00C0FFEEull;
// Command records name the hub by the low half of its serial only, so the tests look up records
// and node memory with this value.
constexpr std::uint32_t kNetLow = 0x00C0FFEEu;

class S45 : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS45"));
        net = sim.addNetDevice(kNetSerial);
    }
    void TearDown() override {
        SensorDeviceTest::TearDown();
        queues.reset();
    }
    // The default serial matches the default halves in relays(), so a test that names neither gets
    // a component that finds its device.
    int addRelays(std::uint64_t serial = 0x4545, std::int32_t node = 3) {
        sim::SimSensor s;
        s.type = 45;
        s.serial = serial;
        s.netIndex = net;
        s.nodeIndex = node;
        return sim.addSensor(s);
    }
    // The queue server exists only after this call, so passes() must not be used before it.
    void startServer() {
        sim::SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        ASSERT_TRUE(sim.start(o));
        queues = std::make_unique<sim::CommandQueueServer>(sim, false);
    }
    TestHost::Component& relays(bool operate = false, std::int32_t high = 0, std::int32_t low = 0x4545) {
        // The operator's instance has no worker, the design view's has one.
        TestHost::Component& c = make(kProgId, operate ? 0 : 1, operate);
        host.put(c, SERIAL_H, high);
        host.put(c, SERIAL_L, low);
        return c;
    }
    // Passes of the worker; the records it put into the queue meanwhile.
    std::vector<sim::TakenCommand> passes(int n = 1) {
        // One pass is taken as 50 units of run(). The taken records are copied and then cleared,
        // so each call returns only what was queued since the previous one.
        run(50 * std::uint64_t(n));
        queues->takeAll();
        std::vector<sim::TakenCommand> t = queues->taken();
        queues->clearTaken();
        return t;
    }

    std::unique_ptr<sim::CommandQueueServer> queues;
    int net = -1;
};

} // namespace

TEST_F(S45, RelayStateAndModeTextsAsTheirChoicesAllow) {
    startServer();
    TestHost::Component& c = relays();
    // A lower case "b" after "A" reads as B, but a lower case "таймер" does not select the timer
    // and reads as "Старт".
    struct Case {
        DISPID id;
        const char* set;
        const char* get;
    } cases[] = {
        {STATE_R1, "B", "B"}, {STATE_R1, "A", "A"}, {STATE_R1, "b", "B"}, {STATE_R1, "", "B"},
        {STATE_R2, "A", "A"}, {MODE_R1, "Таймер", "Таймер"}, {MODE_R1, "Старт", "Старт"},
        {MODE_R1, "таймер", "Старт"}, {MODE_R2, "Таймер", "Таймер"},
    };
    for (const Case& cs : cases) {
        host.put(c, cs.id, QString::fromUtf8(cs.set));
        EXPECT_EQ(host.get(c, cs.id).toString(), QString::fromUtf8(cs.get)) << cs.set;
    }
    host.put(c, TIMER_R1, 2.5f);
    EXPECT_EQ(host.get(c, TIMER_R1).toFloat(), 2.5f);
}

TEST_F(S45, TheWholeBlockOnFirstSightThenTheChangedTail) {
    addRelays();
    startServer();
    TestHost::Component& c = relays();
    // Set before the first pass, this value must travel inside the first whole block, as word 3.
    host.put(c, PULSES_R1, -1.0f);
    std::vector<sim::TakenCommand> t = passes();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.paramAddress, 192);
    // Eight words of four bytes each.
    EXPECT_EQ(t[0].record.dataBytes, 32);
    EXPECT_EQ(t[0].record.nodeIndex, 3);
    EXPECT_EQ(t[0].record.netSerialLow, kNetLow);
    EXPECT_EQ(t[0].record.floatWord(3), -1.0f);
    EXPECT_TRUE(passes(4).empty()) << "nothing while nothing changes";

    host.put(c, TIMER_R2, 30.0f);
    t = passes();
    ASSERT_EQ(t.size(), 1u);
    // TIMER_R2 is word 6, so the tail starts at 192 + 24 and holds words 6 and 7. Inside the
    // record the numbering starts again at 0, which puts PULSES_R2 in word 1.
    EXPECT_EQ(t[0].record.paramAddress, 216);
    EXPECT_EQ(t[0].record.dataBytes, 8);
    EXPECT_EQ(t[0].record.floatWord(0), 30.0f);
    EXPECT_EQ(t[0].record.floatWord(1), 0.0f);
    EXPECT_EQ(queues->nodeFloat(kNetLow, 3, 216), 30.0f);

    host.put(c, STATE_R1, QStringLiteral("B"));
    host.put(c, PULSES_R2, 5.0f);
    t = passes();
    ASSERT_EQ(t.size(), 1u) << "two changes in one pass: one record from the lowest";
    // STATE_R1 is word 0, so the tail from the lowest change is the whole block, and the unchanged
    // 30 in word 6 goes along with the new 5 in word 7.
    EXPECT_EQ(t[0].record.paramAddress, 192);
    EXPECT_EQ(t[0].record.dataBytes, 32);
    EXPECT_EQ(t[0].record.longWord(0), 1);
    EXPECT_EQ(t[0].record.floatWord(6), 30.0f);
    EXPECT_EQ(t[0].record.floatWord(7), 5.0f);

    // The difference is 0.01 and the limit is 0.0005 * (30 + 30.01), about 0.03, so the change is
    // not sent.
    host.put(c, TIMER_R2, 30.01f);
    EXPECT_TRUE(passes().empty()) << "below 0.05 % of the sum";
}

TEST_F(S45, ContactsGiveWholeStatesAndModesAndFloatsAsTheyCome) {
    addRelays();
    startServer();
    TestHost::Component& c = relays();
    // The first pass gets the whole block out of the way, so each case below changes a single
    // word.
    passes();
    struct Case {
        std::int32_t contact;
        float value;
        int word;
        bool isLong;
        // States are cut to whole numbers and any other than 0 here gives 1: 1.7 and 5.0 become 1,
        // 0.4 becomes 0. A mode is the timer only for 1, so 3.0 gives 0 and 1.9 gives 1.
        float expected;
    } cases[] = {
        {1, 1.7f, 0, true, 1}, {1, 0.4f, 0, true, 0}, {1, 5.0f, 0, true, 1},   // states A or B only
        {2, 1.0f, 1, true, 1}, {2, 3.0f, 1, true, 0},                          // modes start or timer only
        {3, 0.125f, 2, false, 0.125f}, {4, -1.0f, 3, false, -1.0f}, {5, 1.0f, 4, true, 1},
        {6, 1.9f, 5, true, 1}, {7, 7.5f, 6, false, 7.5f}, {8, 2.0f, 7, false, 2.0f},
    };
    for (const Case& cs : cases) {
        sendWord(c, cs.contact, floatBits(cs.value), VT_KUV_FLOAT);
        passes();
        // Reading the node's memory instead of the record keeps the check independent of where the
        // sent tail began.
        const std::vector<std::uint8_t> m = queues->nodeMemory(kNetLow, 3);
        const std::size_t at = 192 + 4 * std::size_t(cs.word);
        const float got = cs.isLong ? float(loadLE<std::int32_t>(m.data() + at)) : loadLE<float>(m.data() + at);
        EXPECT_EQ(got, cs.expected) << "contact " << cs.contact << " value " << cs.value;
    }
}

TEST_F(S45, SerialHalvesMakeOneUnsignedNumberAndZeroIsNeverLookedUp) {
    // With a high half of 0, a low half of -1 must be joined as 0xFFFFFFFF; a sign-extended join
    // would give -1 and miss this device.
    const int found = addRelays(0x00000000FFFFFFFFull);
    startServer();
    TestHost::Component& c = relays(false, 0, 0);
    EXPECT_TRUE(passes(4).empty()) << "serial 0";
    host.put(c, SERIAL_L, std::int32_t(-1));
    std::vector<sim::TakenCommand> t = passes();
    ASSERT_EQ(t.size(), 1u) << "low half -1 with high half 0 is 4294967295";
    (void)found;
    host.put(c, SERIAL_H, std::int32_t(-1));   // a negative serial is not looked up
    EXPECT_TRUE(passes(2).empty());
}

TEST_F(S45, AFullQueueLeavesTheWordsUnsentUntilASlotIsFree) {
    addRelays();
    startServer();
    TestHost::Component& c = relays();
    passes();
    // passes() itself empties the queues through takeAll(), so the queue has to be stuck for the
    // filling to last.
    queues->setStuck(net, true);
    queues->fillQueue(net);
    host.put(c, TIMER_R1, 4.0f);
    EXPECT_TRUE(passes(3).empty());
    queues->freeQueue(net);
    queues->setStuck(net, false);
    std::vector<sim::TakenCommand> t = passes();
    ASSERT_EQ(t.size(), 1u) << "tried again, not counted as sent";
    // TIMER_R1 is word 2, at 192 + 8. The change made while the queue was full is still due and
    // goes out without being put again.
    EXPECT_EQ(t[0].record.paramAddress, 200);
    EXPECT_EQ(t[0].record.floatWord(0), 4.0f);
}

TEST_F(S45, ADeviceThatLeavesAndReturnsGetsTheWholeBlockAgain) {
    const int s = addRelays();
    startServer();
    relays();
    EXPECT_EQ(passes().size(), 1u);
    sim.removeSensor(s);
    // These passes let the component notice the loss; a quicker return could go unseen and bring
    // no new block.
    EXPECT_TRUE(passes(3).empty());
    sim.restoreSensor(s);
    std::vector<sim::TakenCommand> t = passes();
    ASSERT_EQ(t.size(), 1u);
    // No property changed, so the full length shows that a loss makes the component forget what it
    // had sent.
    EXPECT_EQ(t[0].record.dataBytes, 32);
}

TEST_F(S45, OnlyTheDesignViewWritesAndALateServerIsFound) {
    addRelays();
    TestHost::Component& design = relays(false);
    TestHost::Component& operate = relays(true);
    host.put(operate, TIMER_R1, 9.0f);
    // The component looks for the server in vain during this time. run() is used directly because
    // there is no queue server yet.
    run(200);
    startServer();
    // The many passes leave time for the next look for the server, and would also reveal a second
    // record.
    std::vector<sim::TakenCommand> t = passes(25);
    ASSERT_EQ(t.size(), 1u) << "the server is looked for again, and only one instance writes";
    // Word 2 is TIMER_R1, where the operator's instance holds 9; a 9 here would mean that its
    // values had reached the device.
    EXPECT_EQ(t[0].record.floatWord(2), 0.0f) << "the design view's own values";
    (void)design;
}

// As a project has it: the design view's instance, alone or with an operator twin,
// sends the whole block once on first sight of the device and nothing more while
// nothing changes.
class SensorNetWrites : public S45, public ::testing::WithParamInterface<bool> {};

TEST_P(SensorNetWrites, S45WritesOnceOnFirstSight) {
    addRelays();
    startServer();
    // The twin is made first, so being the older instance must not make it the writer.
    if (GetParam()) relays(true);
    TestHost::Component& c = relays(false);
    // Put before the first pass, the value goes out in the whole block and needs no record of its
    // own.
    host.put(c, TIMER_R1, 9.0f);
    std::vector<sim::TakenCommand> t = passes(3);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.paramAddress, 192);
    EXPECT_EQ(t[0].record.dataBytes, 32);
    EXPECT_EQ(t[0].record.floatWord(2), 9.0f);
    EXPECT_TRUE(passes(10).empty());
}

INSTANTIATE_TEST_SUITE_P(Views, SensorNetWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // GoogleTest builds the test names from these texts, so they must be
                             // unique and contain no spaces or punctuation.
                             return std::string(i.param ? "DesignAndOperatorTwin" : "DesignOnly");
                         });
