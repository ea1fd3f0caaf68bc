// The command queues of the sensor network's shared memory against the
// simulated device server: the slot layout byte by byte, a queue filling up and
// freed by the server, the writer's checks (network index, address, segment),
// the sensor lookup, and the server's log and node memory.
#include <CommandQueues.h>
#include <SensorCommands.h>
#include <SensorNetSim.h>

#include <gtest/gtest.h>

using namespace kuv::sensornet;
using namespace kuv::sensornet::sim;

namespace {

// The two halves differ, so a slot holding 0x55667788 can come only from the low half of the
// serial.
constexpr std::uint64_t kNetSerial = 0x1122334455667788ull;

// Starts a simulator with two network devices and one sensor on the second, then opens the
// client's view of the same data segment. Tests write through mem and check the result through
// sim, so client and server code are compared on shared bytes.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        // This index is overwritten by the next call. The device takes index 0 so that the
        // sensor's queue is queue 1, and a writer that ignored the network index would be seen in
        // queue 0.
        net = sim.addNetDevice(0x100);
        net = sim.addNetDevice(kNetSerial);   // index 1
        sensor = addSensor(17, 0xABCD, net, 5);
        // The segment exists once start() has run, so open() has to follow it. A fatal failure
        // here makes gtest skip the test body.
        ASSERT_TRUE(sim.start(o));
        ASSERT_TRUE(mem.open());
    }
    // Returns the index in the sensor table, which is what writeSensorCommand() takes. Tests also
    // call it on the running simulator.
    int addSensor(std::int32_t type, std::uint64_t serial, std::int32_t netIndex, std::int32_t node) {
        SimSensor s;
        s.type = type;
        s.serial = serial;
        s.netIndex = netIndex;
        s.nodeIndex = node;
        return sim.addSensor(s);
    }
    // Address of slot k of queue n in the simulator's own view, so the bytes are checked without
    // the client's decoding.
    const std::uint8_t* slotBytes(int n, int k) const { return sim.dataSegment() + commandSlotOffset(n, k); }

    // Declared before mem, so the client's view is destroyed first and the simulator after it.
    SensorNetSim sim;
    SensorNetMemory mem;
    int net = -1, sensor = -1;
};

} // namespace

TEST(CommandSlot, LayoutOfTheQueuesAndOfOneSlot) {
    EXPECT_EQ(commandSlotOffset(0, 0), 69108u);
    EXPECT_EQ(commandSlotOffset(0, 1), 69108u + 220);
    EXPECT_EQ(commandSlotOffset(1, 0), 69108u + 20 * 220);
    // Slot k of queue n starts at 69108 + n * 4400 + k * 220. For queue 26 and slot 19 that is
    // 187688, and 220 more bytes reach 187908, the exact end of the segment.
    EXPECT_EQ(commandSlotOffset(26, 19) + 220, kDataSegmentSize);

    SensorCommandSlot s;
    s.slotState = 1;
    s.nodeIndex = 7;
    s.paramAddress = 312;
    s.netSerialLow = 0xDEADBEEF;
    // Floats travel as their bit patterns in 32-bit words, so one word list can mix floats and
    // integers.
    const std::int32_t words[] = {floatWordBits(1.0f), floatWordBits(1000.0f), -1};
    s.setWords(words);
    std::uint8_t b[220];
    // The filler shows that the zeros after the data are written by toBytes() and were not there
    // before.
    std::memset(b, 0x55, sizeof b);
    s.toBytes(b);
    EXPECT_EQ(loadLE<std::int32_t>(b + 0), 1);
    EXPECT_EQ(loadLE<std::int32_t>(b + 4), 7);
    EXPECT_EQ(loadLE<std::int32_t>(b + 8), 312);
    // setWords() derived this byte count: 3 words of 4 bytes.
    EXPECT_EQ(loadLE<std::int32_t>(b + 12), 12);
    EXPECT_EQ(loadLE<std::uint32_t>(b + 16), 0xDEADBEEFu);
    EXPECT_EQ(loadLE<float>(b + 20), 1.0f);
    EXPECT_EQ(loadLE<float>(b + 24), 1000.0f);
    EXPECT_EQ(loadLE<std::int32_t>(b + 28), -1);
    // 20 header bytes and 12 data bytes end at 32; the rest of the 220 must be cleared.
    for (int i = 32; i < 220; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;

    const SensorCommandSlot back = SensorCommandSlot::fromBytes(b);
    EXPECT_EQ(back.wordCount(), 3);
    EXPECT_EQ(back.floatWord(1), 1000.0f);
    EXPECT_EQ(back.longWord(2), -1);
    EXPECT_EQ(back.longWord(50), 0) << "beyond the data";

    // More words than a slot holds are cut at 50; a short buffer reads as zeros beyond it.
    std::vector<std::int32_t> many(60, 9);
    s.setWords(many);
    // 50 words of 4 bytes fill the 200 bytes that the 20-byte header leaves in a slot.
    EXPECT_EQ(s.dataBytes, 200);
    // Four bytes cover the slot state alone. The buffer still holds node 7 at byte 4, so a result
    // of 0 proves that the length was respected.
    const SensorCommandSlot shortRead = SensorCommandSlot::fromBytes(b, 4);
    EXPECT_EQ(shortRead.nodeIndex, 0);
    EXPECT_EQ(shortRead.slotState, 1);
}

TEST_F(Commands, TheWriterFillsTheSensorsQueueUntilFullAndTheServerFreesIt) {
    // With false, slots stay filled until takeAll() is called, so the queue can be filled without
    // a race.
    CommandQueueServer server(sim, false);
    const std::int32_t words[] = {1, 2, 3};
    for (int k = 0; k < kCommandSlotsPerQueue; ++k) {
        int slot = -1;
        ASSERT_EQ(writeSensorCommand(mem, sensor, 208, words, &slot), CommandWrite::Written);
        // The first free slot is used, so the k-th write into an empty queue lands in slot k.
        EXPECT_EQ(slot, k);
    }
    const std::uint8_t* b = slotBytes(net, 0);
    EXPECT_EQ(loadLE<std::int32_t>(b + kSlotState), 1);
    EXPECT_EQ(loadLE<std::int32_t>(b + kSlotNodeIndex), 5);
    EXPECT_EQ(loadLE<std::int32_t>(b + kSlotParamAddress), 208);
    EXPECT_EQ(loadLE<std::int32_t>(b + kSlotDataBytes), 12);
    EXPECT_EQ(loadLE<std::uint32_t>(b + kSlotNetSerialLow), 0x55667788u) << "the low half of the network serial";
    EXPECT_EQ(loadLE<std::int32_t>(slotBytes(0, 0)), 0) << "other queues untouched";

    EXPECT_EQ(writeSensorCommand(mem, sensor, 208, words), CommandWrite::QueueFull);
    EXPECT_EQ(server.filledSlots(net), 20);

    EXPECT_EQ(server.takeAll(), 20);
    EXPECT_EQ(server.filledSlots(net), 0);
    const std::vector<TakenCommand> log = server.taken(net);
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log.front().slot, 0);
    // Sequence numbers start at 1, slot numbers at 0.
    EXPECT_EQ(log.back().sequence, 20u);
    EXPECT_EQ(log.front().record.longWord(2), 3);
    // Words 1, 2 and 3 go to addresses 208, 212 and 216, so the second is read back at 212. Node
    // memory is found by the low half of the network serial and the node index.
    EXPECT_EQ(server.nodeLong(0x55667788u, 5, 208 + 4), 2) << "the words land at the address";
    EXPECT_EQ(writeSensorCommand(mem, sensor, 208, words), CommandWrite::Written);
}

TEST_F(Commands, RecordsThatCannotBeWrittenLeaveEveryQueueAlone) {
    // The indexes -1 and 27 lie just outside the valid range 0 to 26, and 26 is its upper end.
    const int badNetLow = addSensor(52, 0x51, -1, 1);
    const int badNetHigh = addSensor(52, 0x52, 27, 1);
    const int lastNet = addSensor(52, 0x53, 26, 1);
    const std::int32_t words[] = {1};
    struct Case {
        const char* what;
        int sensor;
        std::int32_t address;
        CommandWrite expected;
    } cases[] = {
        {"network index -1", badNetLow, 208, CommandWrite::BadNetIndex},
        {"network index 27", badNetHigh, 208, CommandWrite::BadNetIndex},
        {"no address for the type", sensor, -1, CommandWrite::NoAddress},
        {"sensor index beyond the table", 1000, 208, CommandWrite::NoSensor},
        {"negative sensor index", -1, 208, CommandWrite::NoSensor},
    };
    for (const Case& c : cases) EXPECT_EQ(writeSensorCommand(mem, c.sensor, c.address, words), c.expected) << c.what;
    // Nothing has been written successfully in this test yet, so one filled slot in whichever
    // queue means that a refused write left a trace.
    for (int n = 0; n < kNetRecordCount; ++n)
        for (int k = 0; k < kCommandSlotsPerQueue; ++k) ASSERT_EQ(loadLE<std::int32_t>(slotBytes(n, k)), 0);

    // The last queue is a queue like the others.
    EXPECT_EQ(writeSensorCommand(mem, lastNet, 208, words), CommandWrite::Written);
    EXPECT_EQ(loadLE<std::int32_t>(slotBytes(26, 0)), 1);

    SensorNetMemory closed;
    EXPECT_EQ(writeSensorCommand(closed, sensor, 208, words), CommandWrite::NoSegment);
    SensorNetMemory readOnly;
    ASSERT_TRUE(readOnly.openReadOnly());
    EXPECT_EQ(writeSensorCommand(readOnly, sensor, 208, words), CommandWrite::NoSegment) << "never through a read-only view";
}

TEST_F(Commands, SensorLookupBySerialAndType) {
    // Both sensors carry serial 0x77, and the one of the unwanted type comes first in the table,
    // so a lookup that stopped at the first serial would return the wrong index.
    const int otherType = addSensor(31, 0x77, net, 1);
    const int accepted = addSensor(52, 0x77, net, 2);
    const std::int32_t relays[] = {49, 52};
    EXPECT_EQ(findSensorForCommand(mem, 0x77, relays), accepted) << "a record of another type is passed over";
    EXPECT_EQ(findSensorForCommand(mem, 0x77), otherType) << "without types the first serial";
    EXPECT_EQ(findSensorForCommand(mem, 0x78, relays), -1);
    sim.setSensorRecord(999, sim::SensorRecord{0, 0, 0, 0});
    EXPECT_EQ(findSensorForCommand(mem, 0, {}), -1) << "serial 0 is never looked up";
    SensorNetMemory closed;
    EXPECT_EQ(findSensorForCommand(closed, 0x77, relays), -1);
}

TEST_F(Commands, TheServerThreadTakesSlotsAndAStuckQueueFillsUp) {
    CommandQueueServer server(sim, true);
    const std::int32_t words[] = {4, 5};
    ASSERT_EQ(writeSensorCommand(mem, sensor, 100, words), CommandWrite::Written);
    ASSERT_TRUE(server.waitTaken(1));
    EXPECT_EQ(server.taken().front().record.paramAddress, 100);
    EXPECT_EQ(server.slotState(net, 0), 0);

    // A stuck queue is left alone by the server thread, which makes the count of 20 free slots
    // certain while that thread runs.
    server.setStuck(net, true);
    for (int k = 0; k < kCommandSlotsPerQueue; ++k) ASSERT_EQ(writeSensorCommand(mem, sensor, 100, words), CommandWrite::Written);
    EXPECT_EQ(writeSensorCommand(mem, sensor, 100, words), CommandWrite::QueueFull);
    server.setStuck(net, false);
    // The count runs from the server's start: 1 command from before and the 20 just released. The
    // refused write adds nothing.
    ASSERT_TRUE(server.waitTaken(21));

    // A queue filled by others: full until the server frees it.
    server.setStuck(net, true);
    server.fillQueue(net);
    EXPECT_EQ(writeSensorCommand(mem, sensor, 100, words), CommandWrite::QueueFull);
    // The queue is still stuck here, so it is this call and not the thread that makes room for the
    // next write.
    server.freeQueue(net);
    EXPECT_EQ(writeSensorCommand(mem, sensor, 100, words), CommandWrite::Written);
}

TEST(CommandSlot, WordsLandInTheDeviceMemoryWithinItsBounds) {
    SensorCommandSlot s;
    const std::int32_t words[] = {0x11111111, 0x22222222, 0x33333333};
    s.setWords(words);
    struct Case {
        std::int32_t address;
        std::size_t written;
    } cases[] = {{0, 12}, {1012, 12}, {1016, 8}, {1023, 1}, {1024, 0}, {-1, 0}, {0x7FFFFFFF, 0}};
    // The 1024-byte memory cuts the 12 bytes at its end: address 1016 leaves 8, and 1023 leaves 1,
    // a part of a word. Adding 12 to 0x7FFFFFFF would overflow 32 bits, so the bounds check must
    // not depend on that sum.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> m(1024, 0);
        s.paramAddress = c.address;
        EXPECT_EQ(applyCommandWords(s, m.data(), m.size()), c.written) << c.address;
        if (c.written == 12) EXPECT_EQ(loadLE<std::int32_t>(m.data() + c.address + 8), 0x33333333);
    }
    s.paramAddress = 0;
    s.dataBytes = 100000;   // a server-given count beyond the data area
    std::vector<std::uint8_t> m(1024, 0);
    // The copy is limited to the 200 data bytes a slot has, whatever its count claims.
    EXPECT_EQ(applyCommandWords(s, m.data(), m.size()), 200u);
}
