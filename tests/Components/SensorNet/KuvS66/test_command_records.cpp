// The command-record device components (S66, Sx3, Sx8, S88) against the
// simulated device server: the whole block on first sight, one record per
// change within a timer period, the change test, the device types and
// addresses of each module, a full queue tried again, loss and return of the
// device, the design view's copy silent, a missing server.
#include <CommandQueues.h>
#include <SensorNetSim.h>
#include <component_rig.h>
#include <test_host.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::sensornet;
using namespace kuv::sensornet::sim;

namespace {

// The records carry only the low 32 bits of this serial, so kNetLow has to stay its low half:
// 0x0000000A12345678 gives 0x12345678.
constexpr std::uint64_t kNetSerial = 0x0000000A12345678ull;
constexpr std::uint32_t kNetLow = 0x12345678u;
constexpr std::uint64_t kSerial = 0x1a2b;
// Property ids for host.put and host.get on the generator, not contact numbers. In the contact
// messages below the same values sit one lower: PHASE is property 10 but contact 9, LEVEL_A is
// property 3 but contact 2.
enum : DISPID { SERIAL = 1, FREQ_A = 2, LEVEL_A = 3, SHIFT_A = 4, STATUS_A = 5, FREQ_B = 6, PHASE = 10 };

// Fixture joining a simulated server, its command queues and a component host under stepped time.
// A test lists sensors, starts the server, creates blocks, starts the host and then calls tick()
// to move the clock and collect what the components wrote. Starting the server late, or not at
// all, is itself a case in some tests.
class CommandRecords : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvS66", "KuvSx3", "KuvSx8", "KuvS88"}) registerComponentModule(QString::fromLatin1(m));
        // With stepped time the clock moves through advanceSteadyTime, so a test decides exactly
        // how many timer periods pass.
        setSteppedSteadyTime(true);
        // The returned index goes into each sensor's netIndex and selects the queue that jam()
        // blocks.
        net = sim.addNetDevice(kNetSerial);
    }
    void TearDown() override {
        // The order matters: the components stop before the queues and the segment they write to
        // go away, and the queue server goes before the simulator it was built on. Real time comes
        // back last, for the tests that follow.
        host.stop();
        queues.reset();
        sim.stop();
        setSteppedSteadyTime(false);
    }
    int addSensor(std::int32_t type, std::uint64_t serial = kSerial, std::int32_t node = 4) {
        SimSensor s;
        s.type = type;
        s.serial = serial;
        s.netIndex = net;
        s.nodeIndex = node;
        return sim.addSensor(s);
    }
    // An ASSERT in a helper leaves just the helper. If the simulator fails to start, queues stays
    // null and the calling test still goes on.
    void startServer() {
        SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        ASSERT_TRUE(sim.start(o));
        queues = std::make_unique<CommandQueueServer>(sim, false);
    }
    // Every slot of the device's queue taken by others, and freed again.
    void jam() {
        // The queue is marked stuck before it is filled, and unjam() frees it before lifting the
        // mark, so the takeAll() in tick() cannot drain the filled slots in between.
        queues->setStuck(net, true);
        queues->fillQueue(net);
    }
    void unjam() {
        queues->freeQueue(net);
        queues->setStuck(net, false);
    }
    // Every block made here gets the serial 1a2b, the hex text of kSerial, so two blocks in one
    // test compete for the same device. With operate false the component is the design view's
    // instance, with true the operator twin.
    TestHost::Component& block(const char* progId, bool operate = false) {
        TestHost::Component& c = host.create(QString::fromLatin1(progId), operate);
        host.put(c, SERIAL, QStringLiteral("1a2b"));
        return c;
    }
    // Timer passes of 100 ms; what the server took meanwhile.
    std::vector<TakenCommand> tick(int passes = 1) {
        // Each pass advances one timer period and lets the pending work run. The queue is emptied
        // once after the last pass, so tick(3) returns the records of all three periods together,
        // and clearing the list keeps them out of the next call. tick(0) just collects what is
        // already queued. Needs a running server, since queues is used unchecked.
        for (int i = 0; i < passes; ++i) {
            advanceSteadyTime(100);
            processPending();
        }
        queues->takeAll();
        std::vector<TakenCommand> t = queues->taken();
        queues->clearTaken();
        return t;
    }

    // Members are destroyed in reverse order, so the simulator outlives both the queue server that
    // refers to it and the host's components.
    SensorNetSim sim;
    std::unique_ptr<CommandQueueServer> queues;
    TestHost host;
    int net = -1;
};

// Reads every word as a float, the integer ones too. For the generator, indexes 3 and 7 are status
// words and have to be read with longWord() instead.
std::vector<float> floatWords(const sim::CommandSlot& r) {
    std::vector<float> out;
    for (int k = 0; k < r.wordCount(); ++k) out.push_back(r.floatWord(k));
    return out;
}

} // namespace

// Text is parsed as hex with or without 0x and reads back in lower case without the prefix. A text
// that does not parse leaves the previous serial in place, and the largest 64-bit value survives
// the round trip.
TEST_F(CommandRecords, SerialNumberTextReadsBackAndKeepsItsValueOnAnUnreadableText) {
    startServer();
    TestHost::Component& c = block("Kuv.S66.1");
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("1a2b"));
    host.put(c, SERIAL, QStringLiteral("xyz"));
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("1a2b"));
    host.put(c, SERIAL, QStringLiteral("0xFFFFFFFFFFFFFFFF"));
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("ffffffffffffffff"));
}

// Follows one generator through a run. Type 17 takes nine words, 36 bytes, at address 312: level,
// frequency, offset and status of A, the same for B, then the phase.
TEST_F(CommandRecords, TheGeneratorGetsItsWholeBlockOnFirstSightAndOneRecordPerChange) {
    const int s = addSensor(17);
    startServer();
    TestHost::Component& c = block("Kuv.S66.1");
    host.start();
    std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 1u);
    const sim::CommandSlot& r = t[0].record;
    EXPECT_EQ(t[0].net, net);
    EXPECT_EQ(r.paramAddress, 312);
    EXPECT_EQ(r.dataBytes, 36);
    EXPECT_EQ(r.nodeIndex, 4);
    EXPECT_EQ(r.netSerialLow, kNetLow);
    // Level, frequency, offset, status of A, the same of B, the phase.
    EXPECT_EQ(floatWords(r)[0], 1.0f);
    EXPECT_EQ(floatWords(r)[1], 1000.0f);
    EXPECT_EQ(r.longWord(3), 0);
    EXPECT_EQ(floatWords(r)[4], 1.0f);
    EXPECT_EQ(floatWords(r)[5], 1000.0f);
    EXPECT_EQ(r.longWord(7), 0);
    EXPECT_TRUE(tick(3).empty()) << "nothing while nothing changes";

    // A step of 0.05 from 1000 is dropped altogether: no record goes out and the property still
    // reads 1000. The step to 1001 below passes the test.
    host.put(c, FREQ_A, 1000.05f);
    EXPECT_TRUE(tick().empty()) << "below the change threshold";
    EXPECT_EQ(host.get(c, FREQ_A).toFloat(), 1000.0f);

    // These puts fall into one timer period, so a single record carries the final state of them
    // all, in words 1, 8 and 3.
    host.put(c, FREQ_A, 1001.0f);
    host.put(c, PHASE, 90.0f);
    host.put(c, STATUS_A, true);
    t = tick();
    ASSERT_EQ(t.size(), 1u) << "two changes within one period: one record";
    EXPECT_EQ(t[0].record.floatWord(1), 1001.0f);
    EXPECT_EQ(t[0].record.floatWord(8), 90.0f);
    EXPECT_EQ(t[0].record.longWord(3), -1) << "TRUE as a sign-extended BOOL";
    // Word 1, the frequency, lies four bytes past the block's start, hence 312 + 4.
    EXPECT_EQ(queues->nodeFloat(kNetLow, 4, 312 + 4), 1001.0f);

    // From the contacts: floats under the change test, the status as its raw word.
    sendWord(*host.find(c.wnd), 2, floatBits(2.5f), VT_KUV_FLOAT);
    sendWord(*host.find(c.wnd), 8, 1, VT_KUV_LONG);
    t = tick();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.floatWord(0), 2.5f);
    EXPECT_EQ(t[0].record.longWord(7), 1);

    // The device leaves the table and comes back: the whole block again at once.
    sim.removeSensor(s);
    EXPECT_TRUE(tick(2).empty());
    sim.restoreSensor(s);
    t = tick();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.floatWord(0), 2.5f);
    EXPECT_EQ(t[0].record.dataBytes, 36);
}

// A module looks at the type of the listed sensor to decide whether it writes and where. The same
// generator block goes to 312 for type 17 and to 244 for type 33, and a type the module does not
// accept gets no record. The sizes are whole 4-byte words: 36, 16 and 12 bytes are nine, four and
// three.
TEST_F(CommandRecords, EachModuleWritesOnlyToItsTypesAtTheirAddresses) {
    struct Case {
        const char* progId;
        std::int32_t type;
        std::int32_t address;     // -1: nothing written
        std::int32_t dataBytes;
    } cases[] = {
        {"Kuv.S66.1", 17, 312, 36}, {"Kuv.S66.1", 33, 244, 36}, {"Kuv.S66.1", 52, -1, 0},
        {"Kuv.Sx3.1", 14, 628, 16}, {"Kuv.Sx3.1", 35, 408, 16}, {"Kuv.Sx3.1", 17, -1, 0},
        {"Kuv.Sx8.1", 31, 240, 16}, {"Kuv.Sx8.1", 14, -1, 0},
        {"Kuv.S88.1", 52, 208, 12}, {"Kuv.S88.1", 49, -1, 0},   // the S44 has no known address
    };
    startServer();
    std::uint64_t serial = 0x100;
    for (const Case& cs : cases) {
        // A fresh serial for each case, from 0x101 up, keeps a component from matching sensors
        // added by earlier cases, which stay in the table.
        ++serial;
        addSensor(cs.type, serial);
        TestHost::Component& c = host.create(QString::fromLatin1(cs.progId), false);
        host.put(c, SERIAL, QString::number(serial, 16));
        // Only this case's component runs while the records are collected, so whatever tick()
        // returns is its own. The second pass would show a block that is sent twice.
        host.runMode(c, true);
        const std::vector<TakenCommand> t = tick(2);
        host.runMode(c, false);
        if (cs.address < 0) {
            EXPECT_TRUE(t.empty()) << cs.progId << " type " << cs.type;
            continue;
        }
        ASSERT_EQ(t.size(), 1u) << cs.progId << " type " << cs.type;
        EXPECT_EQ(t[0].record.paramAddress, cs.address) << cs.progId;
        EXPECT_EQ(t[0].record.dataBytes, cs.dataBytes) << cs.progId;
    }
}

// The same serial is listed twice, first as type 31 and later as type 33. The generator does not
// accept 31, so its search must go on past that match: the record goes to node 9 at type 33's
// address 244.
TEST_F(CommandRecords, ARecordOfAnotherTypeIsPassedOverForAnAcceptedOneFurtherDown) {
    addSensor(31, kSerial, 1);
    addSensor(33, kSerial, 9);
    startServer();
    block("Kuv.S66.1");
    host.start();
    const std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.nodeIndex, 9);
    EXPECT_EQ(t[0].record.paramAddress, 244);
}

// A write that finds no free slot stays due and is tried again on later passes, both for the first
// block and for a change.
TEST_F(CommandRecords, AFullQueueKeepsTheRecordDueUntilASlotIsFree) {
    addSensor(17);
    startServer();
    TestHost::Component& c = block("Kuv.S66.1");
    jam();
    host.start();
    EXPECT_TRUE(tick(3).empty()) << "no slot for the first block";
    unjam();
    std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 1u) << "the first block goes out once a slot is free";

    jam();
    host.put(c, LEVEL_A, 3.0f);
    EXPECT_TRUE(tick(2).empty());
    // This second change arrives while the first is still waiting. One record then carries both,
    // level 3.0 in word 0 and offset 0.5 in word 2, and the two passes after it bring no leftover.
    host.put(c, SHIFT_A, 0.5f);
    unjam();
    t = tick();
    ASSERT_EQ(t.size(), 1u) << "the change is not lost";
    EXPECT_EQ(t[0].record.floatWord(0), 3.0f);
    EXPECT_EQ(t[0].record.floatWord(2), 0.5f);
    EXPECT_TRUE(tick(2).empty());
}

// Both views have the same serial, but just the design instance writes, so word 5 holds its 50 and
// not the twin's 70. Property values set before the run are part of the first block and cause no
// second record.
TEST_F(CommandRecords, DesignModeValuesGoOutWithTheFirstBlockAndTheOperatorTwinStaysSilent) {
    addSensor(17);
    startServer();
    TestHost::Component& design = block("Kuv.S66.1", false);
    TestHost::Component& operate = block("Kuv.S66.1", true);
    host.put(design, FREQ_B, 50.0f);
    host.put(operate, FREQ_B, 70.0f);
    host.start();
    std::vector<TakenCommand> t = tick(3);
    ASSERT_EQ(t.size(), 1u) << "one writer per device";
    EXPECT_EQ(t[0].record.floatWord(5), 50.0f);

    // Values that came through contacts before the run still mark a change.
    host.stop();
    // Unlike a property put in design mode, a contact value marks a change even while stopped. The
    // first block already holds the phase 45, and the mark then sends a second record on the next
    // pass.
    sendWord(design, 9, floatBits(45.0f), VT_KUV_FLOAT);
    host.start();
    t = tick(2);
    ASSERT_EQ(t.size(), 2u) << "the first block, then the change the contact left due";
    EXPECT_EQ(t[0].record.floatWord(8), 45.0f);
}

// A reset is cleared by the change record that carries it, not by the first block. A reset set
// before the run therefore appears as 1 in two records, the first block and the change after it,
// and as 0 from then on.
TEST_F(CommandRecords, TheIndicatorTruncatesLedModesAndSendsAResetOnce) {
    addSensor(31);
    startServer();
    TestHost::Component& c = block("Kuv.Sx8.1");
    sendWord(c, 4, 1, VT_KUV_LONG);   // a reset before the run
    host.start();
    std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.longWord(1), 1) << "the first block leaves the reset as it is";
    t = tick();
    ASSERT_EQ(t.size(), 1u) << "the reset's change";
    EXPECT_EQ(t[0].record.longWord(1), 1);

    // The LED modes arrive as floats and are cut towards zero: 2.9 becomes 2 and -1.5 becomes -1,
    // where rounding down would give -2.
    sendWord(c, 2, floatBits(2.9f), VT_KUV_FLOAT);
    sendWord(c, 3, floatBits(-1.5f), VT_KUV_FLOAT);
    sendWord(c, 1, floatBits(12.5f), VT_KUV_FLOAT);
    sendWord(c, 4, 0, VT_KUV_LONG);   // a 0 does nothing
    t = tick();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.floatWord(0), 12.5f);
    EXPECT_EQ(t[0].record.longWord(1), 0) << "cleared after the record that carried it";
    EXPECT_EQ(t[0].record.longWord(2), 2);
    EXPECT_EQ(t[0].record.longWord(3), -1);
}

// Contact n fills word n - 1 with the integer as sent, so -1 stays -1 and contact 3 of the port
// lands in word 2. Contact 5 is past the port's four words and changes nothing.
TEST_F(CommandRecords, PortAndRelayWordsAreTheRawContactValues) {
    addSensor(14, 0x31);
    addSensor(52, 0x32);
    startServer();
    TestHost::Component& port = host.create(QStringLiteral("Kuv.Sx3.1"), false);
    host.put(port, SERIAL, QStringLiteral("31"));
    TestHost::Component& relays = host.create(QStringLiteral("Kuv.S88.1"), false);
    host.put(relays, SERIAL, QStringLiteral("32"));
    host.start();
    EXPECT_EQ(tick().size(), 2u);
    sendWord(port, 3, -1, VT_KUV_LONG);
    sendWord(port, 5, 7, VT_KUV_LONG);   // no such channel
    sendWord(relays, 2, 1, VT_KUV_LONG);
    std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 2u);
    // The two components may write in either order, so each record is recognised by its address:
    // 628 for the port, 208 for the relays.
    for (const TakenCommand& r : t) {
        if (r.record.paramAddress == 628) {
            EXPECT_EQ(r.record.longWord(2), -1);
            EXPECT_EQ(r.record.longWord(3), 0);
        } else {
            EXPECT_EQ(r.record.paramAddress, 208);
            EXPECT_EQ(r.record.longWord(1), 1);
        }
    }
    sendWord(relays, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(tick().empty()) << "an equal value is no change";
}

// The server is looked for when a run starts. One that appears during a run is found by the next
// run, after a stop and a start.
TEST_F(CommandRecords, WithoutTheServerARunStaysSilentAndTheNextRunFindsIt) {
    addSensor(17);
    TestHost::Component& c = block("Kuv.S66.1");
    host.start();
    // The clock is moved by hand because tick() uses queues, which is still null here.
    advanceSteadyTime(300);
    processPending();
    startServer();
    EXPECT_TRUE(tick(3).empty()) << "not looked for again within the run";
    host.stop();
    host.start();
    EXPECT_EQ(tick().size(), 1u);
    (void)c;
}

TEST_F(CommandRecords, ASensorWhoseNetworkIndexHasNoQueueGetsNothing) {
    const int s = addSensor(17);
    startServer();
    // Network index 27 has no queue. The component must drop the record instead of computing a
    // slot from that index, and the loop over all queues shows that nothing landed in another one.
    sim.setSensorRecord(s, sim::SensorRecord{17, kSerial, 27, 4});
    block("Kuv.S66.1");
    host.start();
    EXPECT_TRUE(tick(3).empty());
    for (int n = 0; n < sim::wire::kNets; ++n) ASSERT_EQ(queues->filledSlots(n), 0);
}

TEST_F(CommandRecords, AServerThatGoesAwayLeavesTheComponentQuietUntilTheNextRun) {
    addSensor(17);
    startServer();
    TestHost::Component& c = block("Kuv.S66.1");
    host.start();
    EXPECT_EQ(tick().size(), 1u);
    // From here until startServer() queues is null, so the passes are again made without tick().
    queues.reset();
    sim.stop();
    host.put(c, LEVEL_A, 2.0f);
    advanceSteadyTime(500);
    processPending();   // writes into the old mapping, which nobody reads: no fault
    startServer();
    EXPECT_TRUE(tick(2).empty()) << "the new server is not looked for within the run";
    host.stop();
    host.start();
    const std::vector<TakenCommand> t = tick();
    ASSERT_EQ(t.size(), 1u);
    // The level was set while no server was there, yet the property kept it, so the next run's
    // first block brings 2.0.
    EXPECT_EQ(t[0].record.floatWord(0), 2.0f);
}

// As a project has it: the design view's instance, alone or with an operator twin,
// sends the generator's whole block once on first sight of the device and nothing
// more while nothing changes.
class SensorNetWrites : public CommandRecords, public ::testing::WithParamInterface<bool> {};

// Runs with and without an operator twin on the same serial. The twin is created first and keeps
// its own frequency B, so the 50 in word 5 shows that the record came from the design instance.
TEST_P(SensorNetWrites, S66WritesOnceOnFirstSight) {
    addSensor(17);
    startServer();
    if (GetParam()) block("Kuv.S66.1", true);
    TestHost::Component& c = block("Kuv.S66.1", false);
    host.put(c, FREQ_B, 50.0f);
    host.start();
    std::vector<TakenCommand> t = tick(3);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].record.paramAddress, 312);
    EXPECT_EQ(t[0].record.dataBytes, 36);
    EXPECT_EQ(floatWords(t[0].record)[5], 50.0f);
    EXPECT_TRUE(tick(10).empty());
}

// The generated names end in the view setup instead of the bare parameter value.
INSTANTIATE_TEST_SUITE_P(Views, SensorNetWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "DesignAndOperatorTwin" : "DesignOnly");
                         });

// ---- slots as the tables lay them out ------------------------------------------------------------

namespace {

// One contact message. The value is the raw 32-bit word, so floats pass through bitsOf() and type
// tells the component how to read it.
struct Word {
    std::int32_t contact;
    std::int32_t value;
    std::int32_t type;
};

struct SlotCase {
    const char* progId;
    std::int32_t sensorType;
    std::vector<Word> contacts;
    std::vector<std::uint8_t> head;   // the slot's first bytes; the rest of the 220 are zero
};

// Copying the bytes keeps the float's bit pattern without an aliasing violation: 2.5f gives
// 0x40200000, stored in the slot as 00 00 20 40.
std::int32_t bitsOf(float f) {
    std::int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

// Compares the raw slot bytes, so a wrong offset or word order shows up even if the simulator's
// reader shared the mistake. In the generator, contact 1 is the frequency and contact 2 the level,
// while the slot has the level first. Being a TEST_F on the parameterised fixture, it runs once
// and must not call GetParam().
TEST_F(SensorNetWrites, CommandSlotOfEachComponentFromTheTables) {
    // Each slot: SlotState 1, NodeIndex 4, ParamAddress, DataBytes, NetSerialLow
    // 0x12345678, then the words in the order of the family table.
    const SlotCase cases[] = {
        {"Kuv.S66.1", 17,
         {{1, bitsOf(2000.0f), VT_KUV_FLOAT}, {2, bitsOf(2.5f), VT_KUV_FLOAT}, {3, bitsOf(-0.5f), VT_KUV_FLOAT},
          {4, 1, VT_KUV_LONG}, {5, bitsOf(500.0f), VT_KUV_FLOAT}, {6, bitsOf(0.25f), VT_KUV_FLOAT},
          {7, bitsOf(1.0f), VT_KUV_FLOAT}, {8, -1, VT_KUV_LONG}, {9, bitsOf(90.0f), VT_KUV_FLOAT}},
         {0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x38, 0x01, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,
          0x78, 0x56, 0x34, 0x12,
          0x00, 0x00, 0x20, 0x40,    // level A 2.5
          0x00, 0x00, 0xFA, 0x44,    // frequency A 2000
          0x00, 0x00, 0x00, 0xBF,    // offset A -0.5
          0x01, 0x00, 0x00, 0x00,    // status A
          0x00, 0x00, 0x80, 0x3E,    // level B 0.25
          0x00, 0x00, 0xFA, 0x43,    // frequency B 500
          0x00, 0x00, 0x80, 0x3F,    // offset B 1.0
          0xFF, 0xFF, 0xFF, 0xFF,    // status B
          0x00, 0x00, 0xB4, 0x42}},  // phase 90
        {"Kuv.Sx3.1", 35,
         {{1, 1, VT_KUV_LONG}, {3, -1, VT_KUV_LONG}, {4, 5, VT_KUV_LONG}},
         {0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x98, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
          0x78, 0x56, 0x34, 0x12,
          0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00}},
        {"Kuv.Sx8.1", 31,
         {{1, bitsOf(12.5f), VT_KUV_FLOAT}, {2, bitsOf(2.9f), VT_KUV_FLOAT}, {3, bitsOf(3.0f), VT_KUV_FLOAT},
          {4, 1, VT_KUV_LONG}},
         {0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
          0x78, 0x56, 0x34, 0x12,
          0x00, 0x00, 0x48, 0x41,    // value 12.5
          0x01, 0x00, 0x00, 0x00,    // reset
          0x02, 0x00, 0x00, 0x00,    // red LED mode
          0x03, 0x00, 0x00, 0x00}},  // green LED mode
        {"Kuv.S88.1", 52,
         {{1, 1, VT_KUV_LONG}, {2, -1, VT_KUV_LONG}, {3, 7, VT_KUV_LONG}},
         {0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
          0x78, 0x56, 0x34, 0x12,
          0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00}},
    };
    // The fixed offset below points into queue 0, so it holds only if the network device has index
    // 0.
    ASSERT_EQ(net, 0);
    const int s = addSensor(0);
    startServer();
    for (const SlotCase& k : cases) {
        SCOPED_TRACE(k.progId);
        // One table entry is rewritten for each case, so the same serial takes the type that the
        // case's module accepts.
        sim.setSensorRecord(s, sim::SensorRecord{k.sensorType, kSerial, net, 4});
        TestHost::Component& c = block(k.progId);
        host.start();
        // Taking the first block frees slot 0 again, so the record with the contact values lands
        // where the bytes are read.
        ASSERT_EQ(tick().size(), 1u) << "the first block";
        for (const Word& w : k.contacts) sendWord(c, w.contact, w.value, w.type);
        // One pass without tick(), which would take the record out of the slot before its bytes
        // are compared.
        advanceSteadyTime(100);
        processPending();

        // Queue 0, slot 0 (the first free one) at 69108 in the segment.
        const std::uint8_t* slot = sim.dataSegment() + 69108;
        std::vector<std::uint8_t> want = k.head;
        // Padding to the full 220 bytes also demands zeros behind the data. The four-word port
        // record must show nothing of the nine-word generator record from the case before.
        want.resize(220, 0);
        EXPECT_EQ(std::vector<std::uint8_t>(slot, slot + 220), want);
        EXPECT_EQ(slot[220], 0) << "slot 1 stays free";

        // The simulator's reading of the same slot.
        std::vector<TakenCommand> t = tick(0);
        ASSERT_EQ(t.size(), 1u);
        const sim::CommandSlot& r = t[0].record;
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.nodeIndex, 4);
        EXPECT_EQ(r.netSerialLow, kNetLow);
        // The data area begins after five 4-byte header fields, at byte 20.
        EXPECT_EQ(std::vector<std::uint8_t>(r.data.begin(), r.data.end()),
                  std::vector<std::uint8_t>(want.begin() + 20, want.end()));
        // The component is removed before the next case, which uses the same serial and expects
        // exactly one first block.
        host.stop();
        host.destroy(c);
    }
}
