// The sensor-network shared-memory client against the simulated device server.
#include <SensorNet.h>
#include <SensorNetSim.h>

#include "channel_id_vectors.h"

#include <kuv/systemclock.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace kuv::sensornet;
using namespace kuv::sensornet::sim;

namespace {

// A client-side set as a device answers it: a device entry and one channel entry
// per name, each in both lists.
SensorParamSet clientParamSet(std::int32_t type, std::uint64_t serial, std::int32_t node,
                              const std::vector<std::string>& names) {
    // Builds the set in the same form parse() yields, with the fields beside the entries filled in
    // to match them. deviceIndex is left at its default, so a caller that wants to write the set
    // must assign it first.
    SensorParamSet set;
    SensorParamEntry dev = SensorParamEntry::make(kDeviceEntry, 24);
    // Device data is 24 bytes: type at 0, the 64-bit serial at 4 and the node address at 20. With
    // the 8-byte header the entry takes 32 bytes.
    dev.setI32(0, type);
    dev.setU64(4, serial);
    dev.setI32(20, node);
    set.params.push_back(dev);
    set.values.push_back(dev);
    for (const std::string& name : names) {
        SensorParamEntry ch = SensorParamEntry::make(kChannelEntry, 48);
        ch.setF32(4, 1.0f);
        ch.setChannelName(name);
        set.params.push_back(ch);
        set.values.push_back(ch);
    }
    // The serial is split into its low and high halves: 0xABCDEF0123 gives 0xCDEF0123 and 0xAB.
    set.info = {type, std::int32_t(serial), std::int32_t(serial >> 32)};
    set.nodeAddress = node;
    set.channelCount = std::int32_t(names.size());
    return set;
}

// Entry bytes: header (size, type), extra, then data.
void putEntry(std::vector<std::uint8_t>& area, std::uint32_t type, std::uint32_t size, std::uint32_t extra,
              std::vector<std::uint8_t> data = {}) {
    // The size is stored as given and not derived from the data, so tests can build entries that
    // claim more or less than they hold. The offset is kept instead of a pointer because resize()
    // may move the buffer.
    const std::size_t at = area.size();
    area.resize(at + 8);
    storeLE<std::uint32_t>(area.data() + at, SensorParamEntry::makeWord(type, size));
    storeLE<std::uint32_t>(area.data() + at + 4, extra);
    area.insert(area.end(), data.begin(), data.end());
}

// Same layout as the device entry in clientParamSet(), as raw bytes for putEntry(); with the
// header it makes a size of 32.
std::vector<std::uint8_t> deviceData(std::int32_t type, std::uint64_t serial, std::int32_t node) {
    std::vector<std::uint8_t> d(24, 0);
    storeLE<std::int32_t>(d.data(), type);
    storeLE<std::uint64_t>(d.data() + 4, serial);
    storeLE<std::int32_t>(d.data() + 20, node);
    return d;
}

// Runs f on a thread while the stepped steady clock moves on in steps of stepMs
// whenever a sleeper waits; returns f's result, the stepped time used and the
// number of sleeps f began. After a step the next one waits until f sleeps
// again (or settleMs of real time, for a step that does not end f's sleep).
template <class F>
auto drive(F f, std::uint64_t stepMs, std::uint64_t* usedMs = nullptr, std::uint64_t* sleeps = nullptr,
           int settleMs = 2000) {
    // Taken before f starts, so that the difference at the end covers f's first sleep too.
    const std::uint64_t before = kuv::steadySleepsBegun();
    // f blocks on a clock that this function moves, so it needs a thread of its own.
    auto fut = std::async(std::launch::async, std::move(f));
    std::uint64_t used = 0;
    while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        // The clock is stepped only while somebody sleeps on it. Without a sleeper the loop goes
        // back to look at the future, so a function that is busy or has returned uses up no
        // stepped time.
        if (kuv::waitForSteadySleepers(1, 20)) {
            // Read before the step: a sleep that f begins right after it then counts as new. Read
            // afterwards, it could already include that sleep, and the loop below would wait for
            // one more.
            const std::uint64_t begun = kuv::steadySleepsBegun();
            kuv::advanceSteadyTime(stepMs);
            used += stepMs;
            // Gives f real time to wake and go to sleep again. Without this the next step could
            // come while f is still waking, and usedMs would count time that f did not wait for.
            for (int waited = 0; waited < settleMs; waited += 5)
                if (kuv::waitForSteadySleepsBegun(begun + 1, 5) ||
                    fut.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                    break;
        }
    }
    // The sum of the steps, so it can exceed the time f asked for by part of a step. The outputs
    // are written before get(), which would rethrow an exception from f.
    if (usedMs) *usedMs = used;
    if (sleeps) *sleeps = kuv::steadySleepsBegun() - before;
    return fut.get();
}

// Puts steady time under the test's control, so that waits of many seconds take little real time.
// gtest runs TearDown after a failed assertion too, so the following tests get real time back.
class SteppedClock : public ::testing::Test {
protected:
    void SetUp() override { kuv::setSteppedSteadyTime(true); }
    void TearDown() override { kuv::setSteppedSteadyTime(false); }
};

} // namespace

// ---- names, ids, types -------------------------------------------------------------------------

TEST(SensorNetIds, CrcAndChannelIdsMatchTheReference) {
    // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits.
    EXPECT_EQ(crc16Modbus("123456789", 9), 0x4B37);
    for (const auto& v : kSerialCrcVectors) EXPECT_EQ(serialCrc(v.serial), v.crc) << std::hex << v.serial;
    // An id is the serial's CRC shifted left by 16, plus (type + 20) shifted left by 8, plus k.
    // For serial 0x1A2B, type 10 and k 3 that is 0x61B80000 + 0x1E00 + 3 = 0x61B81E03, or
    // 1639456259. A CRC with its top bit set makes the signed id negative.
    for (const auto& v : kChannelIdVectors)
        EXPECT_EQ(sensorChannelId(v.serial, v.type, v.k), v.id) << std::hex << v.serial << " " << v.type;

    // Type 10: 30 in bits 8-15; type 240 carries into bit 16; k 256 reaches the next type.
    const std::int32_t base = sensorChannelId(0x1A2B, 10, 0);
    EXPECT_EQ((std::uint32_t(base) >> 8) & 0xFF, 30u);
    // 240 + 20 is 260, or 0x104, which no longer fits in eight bits. The parts are added, not
    // masked, so the upper half becomes 0x61B9.
    EXPECT_EQ(std::uint32_t(sensorChannelId(0x1A2B, 240, 0)) >> 16, (0x61B8u + 1u) & 0xFFFFu);
    EXPECT_EQ(sensorChannelId(0x1A2B, 10, 256), sensorChannelId(0x1A2B, 11, 0));

    // A sensor owns the four ids from its base on, k 0 to 3. The id one below the base and the one
    // 256 above it, which is the base of the next type, are refused.
    struct { std::int32_t id; bool belongs; } cases[] = {
        {base, true}, {base + 3, true}, {base + 4, false}, {base - 1, false}, {base + 256, false}};
    for (const auto& c : cases) EXPECT_EQ(channelOfSensor(c.id, base), c.belongs) << c.id - base;
}

TEST(SensorNetIds, TypeNamesAndSerialTexts) {
    EXPECT_EQ(sensorShortName(7), "S74M");
    EXPECT_EQ(sensorShortName(0), "UNKNOWN");
    EXPECT_EQ(sensorShortName(27), "Q58");
    EXPECT_EQ(sensorShortName(19), "SIMPLE_UART");
    EXPECT_EQ(sensorShortName(2), "");
    EXPECT_EQ(sensorShortName(76), "");
    EXPECT_EQ(sensorTypeFromShortName("S74M"), 7);
    EXPECT_EQ(sensorTypeFromShortName("LOADER"), -1);   // codes below 3 are never chosen
    EXPECT_EQ(sensorTypeFromShortName(""), -1);

    EXPECT_EQ(formatSerial(0x1A2B), "1a2b");
    EXPECT_EQ(formatSerial(0), "0");
    // Text is read as hex with or without 0x, in either case, after leading blanks. Reading stops
    // at the first character that is no hex digit, so "12zz" gives 0x12; no digit at all, or more
    // than 64 bits, gives no value.
    struct { const char* text; std::optional<std::uint64_t> v; } parses[] = {
        {"1A2B", 0x1A2B}, {"1a2b", 0x1A2B}, {"0x1a2b", 0x1A2B}, {" ffffffffffffffff", ~0ULL},
        {"12zz", 0x12}, {"", std::nullopt}, {"zz", std::nullopt}, {"1ffffffffffffffff", std::nullopt}};
    for (const auto& p : parses) EXPECT_EQ(parseSerial(p.text), p.v) << p.text;

    // The prefix decides which segments the other tests of this process open, so it is saved here
    // and put back at the end.
    const QByteArray saved = qgetenv(kPrefixVariable);
    qputenv(kPrefixVariable, "pfx-");
    // The name is a slash, the prefix and the base name. The variable is read at each call, as the
    // next check without a prefix shows.
    EXPECT_EQ(segmentName(kDataSegmentBase), "/pfx-MyDataS00");
    qunsetenv(kPrefixVariable);
    EXPECT_EQ(segmentName(kEventSegmentBase), "/MyEventChannelsS00");
    qputenv(kPrefixVariable, saved);
}

// ---- parameter sets ------------------------------------------------------------------------------

TEST(SensorParamSetParse, MatchingSizeZeroAndUnmatchedEntries) {
    std::vector<std::uint8_t> p, v;
    putEntry(p, kDeviceEntry, 32, 0x11, deviceData(10, 0xC0FFEE, 7));
    // A size of 0 stands for an entry without data; the walk has to move on by the 8 header bytes
    // or it would stay on this entry.
    putEntry(p, 0x055, 0, 0x22);                  // header only: 8 bytes
    putEntry(p, kChannelEntry, 56, 0x33, std::vector<std::uint8_t>(48, 1));
    putEntry(p, kChannelEntry, 56, 0x44, std::vector<std::uint8_t>(48, 2));
    putEntry(p, 0x077, 12, 0, {9, 9, 9, 9});      // after the last value entry: not parsed
    putEntry(v, kDeviceEntry, 32, 0x99, deviceData(10, 0xC0FFEE, 7));
    putEntry(v, kChannelEntry, 56, 0, std::vector<std::uint8_t>(48, 3));   // waits past 0x055
    putEntry(v, 0x066, 8, 0);                    // no param entry of this type follows: ends the walk

    SensorParamSet set;
    // The walk steps through the param entries while one value entry waits for its type. The
    // device entries match; at 0x055 the channel value stays waiting and matches the next param
    // entry. Then 0x066 waits through the second channel and 0x077 without a match. All five param
    // entries are kept, but only two value entries.
    EXPECT_EQ(set.parse(p.data(), std::int64_t(p.size()), v.data(), std::int64_t(v.size())), ParseStatus::Ok);
    // Param walk: device, 0x055, channel(matched), channel (value 0x066 differs), 0x077 (differs).
    ASSERT_EQ(set.params.size(), 5u);
    EXPECT_EQ(set.params[1].totalSize(), 8u);
    EXPECT_TRUE(set.params[1].data.empty());
    // Param and value entries keep their own extra words: 0x11 here and 0x99 in the value entry of
    // the same device.
    EXPECT_EQ(set.params[0].extra, 0x11u);
    ASSERT_EQ(set.values.size(), 2u);
    EXPECT_EQ(set.values[0].extra, 0x99u);
    // A channel counts when its value entry was found, so the second channel entry in params does
    // not add to this.
    EXPECT_EQ(set.channelCount, 1);
    EXPECT_EQ(set.info[0], 10);
    EXPECT_EQ(set.info[1], 0xC0FFEE);
    EXPECT_EQ(set.nodeAddress, 7);

    // ValueBytes consumed after the device entry: later param entries are not read.
    SensorParamSet shortSet;
    // 32 value bytes hold just the device entry. Once they are used up the walk ends, and the four
    // param entries behind it stay unread.
    EXPECT_EQ(shortSet.parse(p.data(), std::int64_t(p.size()), v.data(), 32), ParseStatus::Ok);
    EXPECT_EQ(shortSet.params.size(), 1u);
    EXPECT_EQ(shortSet.values.size(), 1u);
}

TEST(SensorParamSetParse, SizesPastTheAreaAreRejected) {
    std::vector<std::uint8_t> good;
    putEntry(good, kDeviceEntry, 32, 0, deviceData(4, 1, 1));
    // The last field is the number of param entries left in the set: lengths that are refused
    // outright leave none, while a bad entry keeps those parsed before it.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> param;
        std::int64_t paramBytes, valueBytes;
        ParseStatus status;
        std::size_t params;
    };
    std::vector<std::uint8_t> overrun = good;
    putEntry(overrun, kChannelEntry, 4000, 0, std::vector<std::uint8_t>(10, 0));   // claims 4000, has 18
    std::vector<std::uint8_t> small = good;
    putEntry(small, kChannelEntry, 5, 0);                                          // size below the header
    std::vector<std::uint8_t> cut = good;
    cut.insert(cut.end(), {1, 2, 3});                                                // half a header
    const Case cases[] = {
        {"negative", good, -1, 32, ParseStatus::BadSizes, 0},
        {"param beyond area", good, std::int64_t(kParamAreaSize) + 1, 32, ParseStatus::BadSizes, 0},
        {"value beyond area", good, 32, std::int64_t(kValueAreaSize) + 1, ParseStatus::BadSizes, 0},
        {"entry overruns", overrun, std::int64_t(overrun.size()), 10000, ParseStatus::Truncated, 1},
        {"size below header", small, std::int64_t(small.size()), 10000, ParseStatus::Truncated, 1},
        {"half header", cut, std::int64_t(cut.size()), 10000, ParseStatus::Truncated, 1},
    };
    // A value area that repeats the device entry, then matching-type garbage sizes.
    std::vector<std::uint8_t> value;
    // Lets the first param entry find its value, so the walk gets as far as the bad entry behind
    // it. The zeros that fill the rest of the value area keep the value side from running out
    // first.
    putEntry(value, kDeviceEntry, 32, 0, deviceData(4, 1, 1));
    for (const Case& c : cases) {
        // Exact-size copies: a read past them is a sanitizer error.
        std::vector<std::uint8_t> p(c.param);
        // The clamp limits the buffer to the area size for the case that claims one byte more.
        std::vector<std::uint8_t> v(std::size_t(std::clamp<std::int64_t>(c.valueBytes, 0, kValueAreaSize)), 0);
        std::copy(value.begin(), value.begin() + std::min(value.size(), v.size()), v.begin());
        SensorParamSet set;
        const std::int64_t pb = std::min<std::int64_t>(c.paramBytes, std::int64_t(p.size()));
        // The BadSizes cases pass lengths larger than the buffers, or negative ones. That works
        // because parse() must refuse the lengths before it reads a byte; the other cases pass the
        // real buffer sizes.
        const ParseStatus st = set.parse(p.data(), c.status == ParseStatus::BadSizes ? c.paramBytes : pb, v.data(),
                                         c.status == ParseStatus::BadSizes ? c.valueBytes : std::int64_t(v.size()));
        EXPECT_EQ(st, c.status) << c.name;
        EXPECT_EQ(set.params.size(), c.params) << c.name;
    }
}

TEST(SensorParamSetParse, SerialiseRoundTripAndCapacity) {
    SensorParamSet set = clientParamSet(10, 0xABCDEF0123ULL, 3, {"T1", "a name that is far longer than thirty-one bytes"});
    // An entry without data, to check that a bare header survives the round trip.
    set.params.push_back(SensorParamEntry::make(0x123, 0));
    set.values.push_back(SensorParamEntry::make(0x123, 0));
    // The longer name was cut to 31 bytes when it was set, before anything is serialised.
    EXPECT_EQ(set.findEntry(kChannelEntry, 1)->channelName().size(), 31u);

    std::vector<std::uint8_t> p(kParamAreaSize), v(kValueAreaSize);
    std::size_t pu = 0, vu = 0;
    ASSERT_TRUE(set.serialize(p.data(), p.size(), v.data(), v.size(), &pu, &vu));
    // One device entry of 32 bytes, two channels of 8 + 48 and one bare header: 152 bytes.
    EXPECT_EQ(pu, 32u + 2 * 56u + 8u);
    SensorParamSet back;
    EXPECT_EQ(back.parse(p.data(), std::int64_t(pu), v.data(), std::int64_t(vu)), ParseStatus::Ok);
    EXPECT_EQ(back.params.size(), 4u);
    EXPECT_EQ(back.channelCount, 2);
    EXPECT_EQ(back.nodeAddress, 3);
    EXPECT_EQ(back.findEntry(kChannelEntry)->channelName(), "T1");
    EXPECT_EQ(back.findEntry(kDeviceEntry)->u64(4), 0xABCDEF0123ULL);
    // A 64-bit read at offset 20 would need 28 bytes and the entry has 24, so it yields no value
    // instead of part of one.
    EXPECT_FALSE(back.findEntry(kDeviceEntry)->u64(20).has_value());   // past the data

    // Too big for the area: nothing written.
    std::vector<std::uint8_t> tiny(100, 0xEE), tinyV(100, 0xEE);
    // The set needs 152 bytes and each area has 100. The room is checked before the first entry is
    // stored, so the 0xEE filler at the start of both areas survives.
    EXPECT_FALSE(set.serialize(tiny.data(), tiny.size(), tinyV.data(), tinyV.size()));
    EXPECT_EQ(tiny[0], 0xEE);
    EXPECT_EQ(tinyV[0], 0xEE);
}

// ---- segments and tables ---------------------------------------------------------------------------

TEST(SensorNetMemoryOpen, MissingOrShortSegmentIsMissing) {
    SensorNetMemory mem;
    EXPECT_FALSE(mem.open());
    EXPECT_EQ(mem.error(), ENOENT);
    // Lookups on an unopened client answer as if nothing was found, so callers need no check of
    // their own before asking.
    EXPECT_EQ(mem.findNetDevice(1), -1);
    kuv::SteadySleeper sleeper;
    SensorParamSet set;
    EXPECT_EQ(mem.readDeviceParams(0, &set, sleeper), MailboxStatus::NoSegment);

    // A segment of the right name but too short (a server still sizing it, or a stranger).
    const std::string name = segmentName(kDataSegmentBase);
    // O_EXCL makes this fail if a segment of that name already exists, instead of cutting somebody
    // else's down to 4096 bytes.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    EXPECT_FALSE(mem.open());
    // The short segment exists, yet the error is the same as for a missing one, so a caller that
    // retries while the server starts has one case to handle.
    EXPECT_EQ(mem.error(), ENOENT);
    ::shm_unlink(name.c_str());

    SensorEventMemory ev;
    EXPECT_FALSE(ev.open());
    // -1 means no event, since event numbers start at 0.
    EXPECT_EQ(ev.lastEventNumber(0, 1), -1);
    EXPECT_EQ(ev.channelActivity(0, 1, 0), 0);
}

TEST(SensorNetMemoryTables, LookupsAgainstTheSimulator) {
    SensorNetSim sim;
    const int a = sim.addNetDevice(0x1111);
    // Read as a signed 32-bit value the low half is negative; joining the halves with sign
    // extension would spoil the high half and the lookup would miss.
    const int b = sim.addNetDevice(0x00000005'80000000ULL, 2);   // top bit of the low half set
    // Both sensors sit at node 4 but on different networks, so findSensorByNode() has to compare
    // the network as well as the node.
    sim.addSensor({10, 0xAA, b, 4, {}, {}});
    sim.addSensor({4, 0xBB, a, 4, {}, {}});
    ASSERT_TRUE(sim.start({.publishChannels = false}));

    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());
    EXPECT_EQ(mem.findNetDevice(0x1111), a);
    EXPECT_EQ(mem.findNetDevice(0x00000005'80000000ULL), b);
    // The low half alone is not a match: the lookup compares all 64 bits.
    EXPECT_EQ(mem.findNetDevice(0x80000000ULL), -1);
    EXPECT_EQ(mem.findNetDevice(0), -1);   // empty records hold serial 0
    EXPECT_EQ(mem.netDevice(b).state, 2);
    EXPECT_EQ(mem.sensorDevice(1).serialNumber, 0xBBu);
    EXPECT_EQ(mem.sensorDevice(1).type, 4);
    EXPECT_EQ(mem.findSensorByNode(0x1111, 4), 1);
    EXPECT_EQ(mem.findSensorByNode(0x1111, 5), -1);
    // An index outside the table, below or above, reads as an empty record.
    EXPECT_EQ(mem.sensorDevice(-1).serialNumber, 0u);
    EXPECT_EQ(mem.sensorDevice(1000).serialNumber, 0u);
    // Record 26 overlaps the sensor table: the simulator never fills it.
    for (int i = 2; i < 26; ++i) EXPECT_EQ(sim.addNetDevice(0x100 + std::uint64_t(i)), i);
    // With a and b the loop has filled records 0 to 25, so this device finds no room and gets -1.
    EXPECT_EQ(sim.addNetDevice(0x999), -1);
    EXPECT_EQ(mem.netDevice(26).serialNumber, 0u);
    // 0x119 is 0x100 + 25, the serial the loop gave to the last usable record.
    EXPECT_EQ(mem.findNetDevice(0x119), 25);

    ASSERT_TRUE(mem.setRequestedState(a, 1));
    EXPECT_EQ(sim.requestedState(a), 1);
    EXPECT_FALSE(mem.setRequestedState(27, 1));

    // A sensor that goes away is cleared from the table.
    sim.removeSensor(1);
    // The record is emptied in place and restored under the same index, so indexes held by clients
    // do not shift when a sensor goes away.
    EXPECT_EQ(mem.sensorDevice(1).serialNumber, 0u);
    sim.restoreSensor(1);
    EXPECT_EQ(mem.sensorDevice(1).serialNumber, 0xBBu);
}

// ---- mailbox -------------------------------------------------------------------------------------

TEST(SensorMailbox, ReadAndWriteAgainstTheSimulator) {
    SensorNetSim sim;
    sim.addSensor({10, 0xC0FFEE, 0, 1, {}, {}});
    // The tag 42 is stored with the set. It comes back with the read and goes out again with the
    // write, so the server can tell which state of the set was edited.
    sim.setParamSet(0, makeParamSet(10, 0xC0FFEE, 1, {"A", "B"}), 42);
    ASSERT_TRUE(sim.start({.publishChannels = false}));

    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());
    kuv::SteadySleeper sleeper;
    SensorParamSet set;
    ASSERT_EQ(mem.readDeviceParams(0, &set, sleeper), MailboxStatus::Done);
    EXPECT_EQ(set.deviceIndex, 0);
    EXPECT_EQ(set.paramTag, 42);
    EXPECT_EQ(set.channelCount, 2);
    EXPECT_EQ(set.findEntry(kChannelEntry, 1)->channelName(), "B");

    set.findEntry(kChannelEntry, 0)->setChannelName("Новое");   // UTF-8 bytes pass unchanged
    // The node address is held twice, in this field and at offset 20 of the device entry, so both
    // are changed to keep the set consistent.
    set.nodeAddress = 9;
    set.findEntry(kDeviceEntry)->setI32(20, 9);
    SensorParamSet answer;
    // The last argument receives the set as the server answers it after the write, which shows
    // what was really stored.
    ASSERT_EQ(mem.writeDeviceParams(set, sleeper, kWriteWait, &answer), MailboxStatus::Done);
    const auto writes = sim.writes(0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].paramTag, 42);
    EXPECT_EQ(writes[0].nodeAddress, 9);
    EXPECT_EQ(writes[0].findEntry(kChannelEntry)->channelName(), "Новое");
    EXPECT_EQ(answer.nodeAddress, 9);
    EXPECT_EQ(sim.paramSet(0).nodeAddress, 9);

    const auto log = sim.mailboxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].request, kRequestRead);
    // A read does not know the tag yet and posts -1; the server fills it in.
    EXPECT_EQ(log[0].paramTag, -1);
    EXPECT_EQ(log[0].spare, -1);
    EXPECT_EQ(log[1].request, kRequestWrite);
    // The request word is idle again after both exchanges, which leaves the mailbox free for the
    // next request.
    EXPECT_EQ(mem.mailboxRequest(), kRequestIdle);

    // Outside the table, and a set that does not fit: nothing is posted.
    EXPECT_EQ(mem.readDeviceParams(-1, &set, sleeper), MailboxStatus::BadIndex);
    SensorParamSet huge = set;
    // Ten entries of 4000 data bytes and 8 header bytes need 40080 bytes, more than the param area
    // holds.
    huge.params.assign(10, SensorParamEntry::make(0x1, 4000));
    EXPECT_EQ(mem.writeDeviceParams(huge, sleeper), MailboxStatus::BadSet);
    SensorParamSet none;
    // A default set has no device index, so it is refused like an index outside the table.
    EXPECT_EQ(mem.writeDeviceParams(none, sleeper), MailboxStatus::BadIndex);
    // Still the two requests from above: all three refusals came before the mailbox was touched.
    EXPECT_EQ(sim.mailboxLog().size(), 2u);

    // The table refresh uses DeviceIndex -1.
    EXPECT_EQ(mem.refreshNetTable(sleeper), MailboxStatus::Done);
    EXPECT_EQ(sim.mailboxLog().back().deviceIndex, -1);
}

TEST_F(SteppedClock, StolenMailboxIsReadAgainAfter300ms) {
    SensorNetSim sim;
    sim.setParamSet(2, makeParamSet(4, 0x22, 2, {"mine"}), 7);
    sim.setParamSet(5, makeParamSet(4, 0x55, 5, {"theirs"}), 8);
    // One request is hit: the mailbox then holds device 5's set in place of the one asked for. The
    // client notices by the device index in the answer.
    sim.setMailboxFault(MailboxFault::Steal, 1, 0, 5);
    ASSERT_TRUE(sim.start({.publishChannels = false}));
    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());

    kuv::SteadySleeper sleeper;
    std::uint64_t used = 0;
    // The settle time is cut to 10 ms because most steps of 20 ms do not end the 300 ms wait. With
    // the default of 2000 ms, about 15 such steps would cost half a minute of real time.
    auto [status, set] = drive(
        [&] {
            SensorParamSet s;
            const MailboxStatus st = mem.readDeviceParams(2, &s, sleeper);
            return std::make_pair(st, s);
        },
        20, &used, nullptr, 10);
    ASSERT_EQ(status, MailboxStatus::Done);
    EXPECT_EQ(set.deviceIndex, 2);
    EXPECT_EQ(set.findEntry(kChannelEntry)->channelName(), "mine");
    // A lower bound, since the polls of both requests are added to the 300 ms pause.
    EXPECT_GE(used, 300u);
    const auto log = sim.mailboxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].deviceIndex, 5);
    EXPECT_EQ(log[1].deviceIndex, 2);
}

TEST_F(SteppedClock, SilentServerIsBoundedAndInterruptible) {
    SensorNetSim sim;
    sim.setParamSet(0, makeParamSet(4, 0x22, 2, {"x"}));
    sim.setMailboxFault(MailboxFault::NoAnswer);
    ASSERT_TRUE(sim.start({.publishChannels = false}));
    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());

    // maxPolls polls of pollMs, then give up (reads by default: 500 of 20 ms).
    kuv::SteadySleeper sleeper;
    std::uint64_t used = 0, sleeps = 0;
    SensorParamSet set;
    // A marker to show that a read without an answer leaves the caller's set as it was.
    set.paramTag = 99;
    const MailboxStatus st =
        drive([&] { return mem.readDeviceParams(0, &set, sleeper, MailboxWait{0, 20, 50, 0}); }, 20, &used, &sleeps);
    EXPECT_EQ(st, MailboxStatus::NoAnswer);
    // One sleep per poll and none ahead of them, because the first wait is 0.
    EXPECT_EQ(sleeps, 50u);
    // The step equals the poll interval, so each step ends exactly one sleep and the sum is
    // exactly 1000 ms.
    EXPECT_EQ(used, 50u * 20u);
    EXPECT_EQ(set.paramTag, 99);   // untouched

    // The write's wait: a first unpolled wait, then polls of 100 ms.
    set = clientParamSet(4, 0x22, 2, {"x"});
    set.deviceIndex = 0;
    // The wait of 600 ms takes six steps of 100 and the three polls take one each, about 900 ms in
    // all. Most steps of the first wait do not end its sleep, hence the short settle time.
    const MailboxStatus wst = drive([&] { return mem.writeDeviceParams(set, sleeper, MailboxWait{600, 100, 3, 0}); },
                                    100, &used, &sleeps, 10);
    EXPECT_EQ(wst, MailboxStatus::NoAnswer);
    EXPECT_EQ(sleeps, 1u + 3u);
    EXPECT_GE(used, 600u + 300u);

    // Stopping the sleeper ends a wait at once.
    auto fut = std::async(std::launch::async, [&] { return mem.readDeviceParams(0, &set, sleeper); });
    // Makes sure the read is inside a wait before it is stopped. Nobody moves the stepped clock
    // here, so the read cannot time out and the stop is the one thing that can end it.
    ASSERT_TRUE(kuv::waitForSteadySleepers(1));
    sleeper.stop();
    EXPECT_EQ(fut.get(), MailboxStatus::Interrupted);
    // The next read uses the same sleeper, so the stop has to be cleared first.
    sleeper.reset();

    // A late answer arrives once its time has passed.
    sim.setMailboxFault(MailboxFault::LateAnswer, 1, 200);
    const MailboxStatus late = drive([&] { return mem.readDeviceParams(0, &set, sleeper); }, 20, &used);
    EXPECT_EQ(late, MailboxStatus::Done);
    // The answer is held back for 200 ms, which is ten polls of 20 ms, so the client must go on
    // polling past the first ones.
    EXPECT_GE(used, 200u);
    EXPECT_EQ(set.findEntry(kChannelEntry)->channelName(), "x");
}

TEST(SensorMailbox, MalformedAnswerIsCutAtTheArea) {
    SensorNetSim sim;
    std::vector<std::uint8_t> p, v;
    putEntry(p, kDeviceEntry, 32, 0, deviceData(4, 1, 6));
    putEntry(v, kDeviceEntry, 32, 0, deviceData(4, 1, 6));
    // The entry claims 4095 bytes, but only its 8-byte header is there: the area ends at 32 + 8 =
    // 40.
    putEntry(p, kChannelEntry, 0xFFF, 0);   // runs past ParamBytes
    putEntry(v, kChannelEntry, 0xFFF, 0);
    sim.setRawAreas(3, p, v, std::int32_t(p.size()), std::int32_t(v.size()), 1);
    sim.setRawAreas(4, p, v, 0x7FFFFFFF, 16, 1);   // lengths beyond the areas
    ASSERT_TRUE(sim.start({.publishChannels = false}));
    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());
    kuv::SteadySleeper sleeper;

    SensorParamSet set;
    // Done tells that the server answered, not that the content was whole. The entries before the
    // damage are kept, and parseMailbox() tells what was wrong.
    ASSERT_EQ(mem.readDeviceParams(3, &set, sleeper), MailboxStatus::Done);
    EXPECT_EQ(set.params.size(), 1u);
    EXPECT_EQ(set.nodeAddress, 6);
    // The answer still lies in the mailbox, so it can be parsed once more; with a null set just
    // the status is returned.
    EXPECT_EQ(mem.parseMailbox(nullptr), ParseStatus::Truncated);

    ASSERT_EQ(mem.readDeviceParams(4, &set, sleeper), MailboxStatus::Done);
    // Lengths beyond the areas yield an empty set, and nothing of device 3's earlier answer is
    // left in it.
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(mem.parseMailbox(nullptr), ParseStatus::BadSizes);
}

// ---- event rings -----------------------------------------------------------------------------------

TEST(SensorEventRing, ReadsUnwrappedAndWrappedRings) {
    SensorNetSim sim;
    ASSERT_TRUE(sim.start({.publishChannels = false}));
    // Network 3, node 2, with two channels; the returned number is the record's place in the event
    // segment.
    const int r = sim.addEventChannel(3, 2, 2);
    const int big = sim.addEventChannel(4, 1, 100);   // more channels than a slot holds
    ASSERT_GE(r, 0);
    sim.setActivity(r, 1, 1);
    SensorEventMemory ev;
    ASSERT_TRUE(ev.open());

    EXPECT_EQ(ev.lastEventNumber(3, 2), -1);
    EXPECT_EQ(ev.findEventChannel(3, 0), -1);   // node 0 never matches
    sim.pushEvent(r, 1700000000, 250000, {1.5f, -2.0f});
    sim.pushEvent(r, 1700000001, 0, {3.0f, 4.0f});
    EXPECT_EQ(ev.lastEventNumber(3, 2), 1);
    EventCopy e;
    EXPECT_EQ(ev.readEvent(3, 2, 0, &e), 0);
    // 10 bytes stand before the values, then 4 per channel: 10 + 2 * 4 = 18.
    EXPECT_EQ(e.length, 18);
    EXPECT_EQ(e.seconds(), 1700000000u);
    EXPECT_EQ(e.microseconds(), 250000);
    EXPECT_EQ(e.value(1), -2.0f);
    // Two events were pushed, numbered 0 and 1, so 2 is the first number not yet there.
    EXPECT_EQ(ev.readEvent(3, 2, 2, &e), -1);   // not yet written
    EXPECT_EQ(ev.channelActivity(3, 2, 1), 1);
    EXPECT_EQ(ev.channelActivity(3, 2, 20), 0);
    EXPECT_EQ(ev.channelActivity(3, 2, -1), 0);

    sim.pushEvent(big, 1, 0, std::vector<float>(30, 1.0f));
    EXPECT_EQ(ev.readEvent(4, 1, 0, &e), 0);
    // The record claims 100 channels, but the length is limited to the channels a slot can hold,
    // so a copy does not run into the next slot.
    EXPECT_EQ(e.length, 4 * kMaxEventChannels + 10);

    // Wrapped: 20000 + 1234 events; W = 1234, the newest in slot W - 1.
    sim.fastForward(r, 21234, 100);
    const EventChannelHeader h = ev.header(r);
    EXPECT_EQ(h.wrapPos, 1234);
    EXPECT_EQ(ev.lastEventNumber(3, 2), 21233);
    // Event n lies in slot n modulo 20000: 21233 in 1233, and 20000 in 0. Number 1234 is the
    // oldest one left; 1233 was overwritten by 21233, and 21234 is yet to come.
    struct { std::int64_t n; int slot; } cases[] = {
        {21233, 1233}, {20000, 0}, {19999, 19999}, {1234, 1234}, {1233, -1}, {21234, -1}};
    const std::uint8_t* rec = ev.base() + std::size_t(r) * kEventRecordSize;
    for (const auto& c : cases) {
        EXPECT_EQ(eventSlotOf(rec, kEventRecordSize, c.n), c.slot) << c.n;
        if (c.slot >= 0) {
            EXPECT_EQ(ev.readEvent(3, 2, c.n, &e), c.n);
            // The simulator gave event n the time 100 + n, so the time proves that the right slot
            // was copied and not just the right number returned.
            EXPECT_EQ(e.seconds(), 100u + std::uint32_t(c.n));
        }
    }
}

TEST(SensorEventRing, CorruptRecordsStayInside) {
    // A record whose numbers point outside the ring, and a truncated one.
    std::vector<std::uint8_t> rec(kEventRecordSize, 0);
    // Node 0 marks an unused record, so a node is set for this one to count as a ring.
    storeLE<std::int32_t>(rec.data() + kEvNode, 1);
    storeLE<std::uint64_t>(rec.data() + kEvEventCount, 60000);
    storeLE<std::int32_t>(rec.data() + kEvChannelCount, -5);
    storeLE<std::int64_t>(rec.data() + kEvNumbers, -100);                        // E[0]
    storeLE<std::int64_t>(rec.data() + kEvNumbers + 8 * 19999, 1000000);         // E[19999]
    // The ring starts at number -100, so 50000 would be slot 50100 of 20000. The event count of
    // 60000 alone would have let it pass.
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), 50000), -1);   // beyond the ring
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), 60000), -1);   // not counted yet
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), -1), -1);
    // Numbers far apart: the distance does not overflow.
    storeLE<std::int64_t>(rec.data() + kEvNumbers, std::numeric_limits<std::int64_t>::min());
    // 37 minus the smallest 64-bit number does not fit in a signed 64-bit value, so the distance
    // must not be formed by plain signed subtraction.
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), 37), -1);
    // With a wrap position of 3 the newest event is in slot 2 and the oldest in slot 3. This sends
    // the search through the wrapped case, where the distances to both numbers are as extreme.
    storeLE<std::int32_t>(rec.data() + kEvWrapPos, 3);
    storeLE<std::int64_t>(rec.data() + kEvNumbers + 8 * 2, std::numeric_limits<std::int64_t>::min() + 5);
    storeLE<std::int64_t>(rec.data() + kEvNumbers + 8 * 3, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), 1000), -1);
    storeLE<std::int32_t>(rec.data() + kEvWrapPos, 0);
    EventCopy e;
    storeLE<std::int64_t>(rec.data() + kEvNumbers, 0);
    // The slot is worked out from the number at the start of the ring, but the number found in the
    // slot is what is returned. A caller that asked for 5 and gets 0 can tell that the slot holds
    // another event.
    EXPECT_EQ(readEventFrom(rec.data(), rec.size(), 5, &e), 0);   // slot 5 holds number 0
    EXPECT_EQ(e.length, 10);                                         // negative count clamps to 0
    // A wrap position past the 20000 slots makes the record unusable, whatever number is asked
    // for.
    storeLE<std::int32_t>(rec.data() + kEvWrapPos, 30000);
    EXPECT_EQ(eventSlotOf(rec.data(), rec.size(), 5), -1);
    // The given size is shorter than a record, so the fields further on must not be read.
    EXPECT_EQ(eventSlotOf(rec.data(), 1000, 5), -1);
}

// ---- the simulator as a process of its own ----------------------------------------------------------

TEST(SensorNetDaemon, ServesAnotherProcess) {
    QTemporaryDir dir;
    QFile cfg(dir.filePath("sn.json"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(R"({"nets": [{"serial": "1a2b", "state": 1}],
                 "sensors": [{"type": 10, "serial": "c0ffee", "net": 0, "node": 3}],
                 "params": [{"device": 0, "tag": 5, "type": 10, "serial": "c0ffee", "node": 3,
                             "channels": ["T1"]}],
                 "events": [{"net": 0, "node": 3, "channels": 1, "count": 4}]})");
    // Closing flushes the text to disk before the server process is started to read it.
    cfg.close();
    QProcess proc;
    proc.setProgram(QStringLiteral(KUVSENSORNETD_PATH));
    proc.setArguments({cfg.fileName()});
    // The child inherits the environment and with it the segment name prefix, so both processes
    // use the same names.
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));
    // The server prints this line once its segments are ready; opening them earlier could fail as
    // missing.
    ASSERT_TRUE(proc.waitForReadyRead(10000));
    EXPECT_EQ(proc.readLine().trimmed(), QByteArray("ready"));

    SensorNetMemory mem;
    ASSERT_TRUE(mem.open());
    EXPECT_EQ(mem.findNetDevice(0x1a2b), 0);
    EXPECT_EQ(mem.sensorDevice(0).serialNumber, 0xC0FFEEu);
    kuv::SteadySleeper sleeper;
    SensorParamSet set;
    ASSERT_EQ(mem.readDeviceParams(0, &set, sleeper), MailboxStatus::Done);
    EXPECT_EQ(set.paramTag, 5);
    EXPECT_EQ(set.nodeAddress, 3);
    // A write is shown on the server's output, naming the device.
    ASSERT_EQ(mem.writeDeviceParams(set, sleeper), MailboxStatus::Done);
    QByteArray written;
    // Output may arrive in pieces, so it is gathered until a whole line is there, for at most 100
    // * 100 ms.
    for (int i = 0; i < 100 && !written.contains('\n'); ++i) {
        proc.waitForReadyRead(100);
        written += proc.readAll();
    }
    EXPECT_TRUE(written.startsWith("kuvsensornetd: device 0 written")) << written.toStdString();
    SensorEventMemory ev;
    ASSERT_TRUE(ev.open());
    // The config asks for 4 events, numbered 0 to 3.
    EXPECT_EQ(ev.lastEventNumber(0, 3), 3);

    proc.closeWriteChannel();   // the server ends when its stdin does
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);
    mem.close();
    // The ended server has removed its segment, so opening it by name fails again.
    EXPECT_FALSE(mem.open());
}
