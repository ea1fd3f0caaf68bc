// Fixtures written by hand from the layout tables: the client's parser and the
// simulator's decoder each read the same bytes; both encoders give them back.
#include <SensorNet.h>
#include <SensorNetSim.h>

#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace cl = kuv::sensornet;
namespace sim = kuv::sensornet::sim;

using Bytes = std::vector<std::uint8_t>;

// ParamArea of one answer: device, channel, thermocouple, ADC calibration and a
// header-only entry of a type no component knows.
const Bytes kParamArea = {
    // Device entry: word 0x0018C020 (size 32, type 0x18C), extra 0x11223344.
    0x20, 0xC0, 0x18, 0x00, 0x44, 0x33, 0x22, 0x11,
    0x0A, 0x00, 0x00, 0x00,                          // type 10
    0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x00, 0x00, 0x00,  // serial 0xABCDEF0123
    0x01, 0x01, 0x24, 0x20,                          // software date 0x20240101
    0x01, 0x06, 0x23, 0x20,                          // hardware date 0x20230601
    0x07, 0x00, 0x00, 0x00,                          // node address 7
    // Channel entry: word 0x000D0038 (size 56, type 0x0D0), extra 0.
    0x38, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,                          // data 0
    0x00, 0x00, 0x20, 0x41,                          // rate 10.0f
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // data 8..15
    'T',  '1',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // name "T1", 32 bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // Thermocouple entry: word 0x0013D018 (size 24, type 0x13D), extra 5.
    0x18, 0xD0, 0x13, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00,                          // data 0: 3
    0x00, 0x00, 0x20, 0x40,                          // data 4: 2.5f
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F,  // data 8: -1, data 12: 1.0f
    // ADC calibration entry: word 0x000BA010 (size 16, type 0x0BA), extra 0.
    0x10, 0xA0, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xC0, 0x3F,                          // 1.5f
    0x00, 0x00, 0x80, 0xBE,                          // -0.25f
    // Unknown entry: word 0x003FF000 (size 0 = header only, type 0x3FF), extra 0xDEADBEEF.
    0x00, 0xF0, 0x3F, 0x00, 0xEF, 0xBE, 0xAD, 0xDE,
};

// ValueArea: the same entry types in the same order (all matched), other data.
const Bytes kValueArea = {
    0x20, 0xC0, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0A, 0x00, 0x00, 0x00, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x00, 0x00, 0x00,
    0x01, 0x01, 0x24, 0x20, 0x01, 0x06, 0x23, 0x20, 0x07, 0x00, 0x00, 0x00,
    0x38, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x41,  // rate 20.0f
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    'T',  '1',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x18, 0xD0, 0x13, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F,
    0x10, 0xA0, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0xBE,
    0x00, 0xF0, 0x3F, 0x00, 0xEF, 0xBE, 0xAD, 0xDE,
};

// What both readers must make of the fixture, entry by entry.
struct EntryRow {
    std::uint32_t type;
    std::uint32_t bytes;   // in the area
    std::uint32_t extra;
    std::size_t dataSize;
};
const EntryRow kEntries[] = {
    {0x18C, 32, 0x11223344, 24}, {0x0D0, 56, 0, 48}, {0x13D, 24, 5, 16}, {0x0BA, 16, 0, 8}, {0x3FF, 8, 0xDEADBEEF, 0},
};

// The checks, written once for both kinds of set (same member names).
template <class Set>
void expectFixture(const Set& set, const char* who) {
    SCOPED_TRACE(who);
    ASSERT_EQ(set.params.size(), 5u);
    ASSERT_EQ(set.values.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(set.params[i].type(), kEntries[i].type) << i;
        EXPECT_EQ(set.params[i].data.size(), kEntries[i].dataSize) << i;
        EXPECT_EQ(set.values[i].type(), kEntries[i].type) << i;
    }
    EXPECT_EQ(set.params[0].extra, 0x11223344u);
    EXPECT_EQ(set.params[2].extra, 5u);
    EXPECT_EQ(set.params[4].extra, 0xDEADBEEFu);
    EXPECT_EQ(set.values[0].extra, 0u);
    // Device entry.
    EXPECT_EQ(set.params[0].i32(0), 10);
    EXPECT_EQ(set.params[0].u64(4), 0xABCDEF0123ULL);
    EXPECT_EQ(set.params[0].u32(12), 0x20240101u);
    EXPECT_EQ(set.params[0].u32(16), 0x20230601u);
    EXPECT_EQ(set.params[0].i32(20), 7);
    EXPECT_EQ(set.info[0], 10);
    EXPECT_EQ(set.info[1], std::int32_t(0xCDEF0123u));
    EXPECT_EQ(set.info[2], 0xAB);
    EXPECT_EQ(set.nodeAddress, 7);
    EXPECT_EQ(set.channelCount, 1);
    // Channel entry: rate in each list, the name.
    EXPECT_EQ(set.params[1].f32(4), 10.0f);
    EXPECT_EQ(set.values[1].f32(4), 20.0f);
    EXPECT_EQ(set.params[1].channelName(), "T1");
    // Thermocouple and ADC calibration entries.
    EXPECT_EQ(set.params[2].i32(0), 3);
    EXPECT_EQ(set.params[2].f32(4), 2.5f);
    EXPECT_EQ(set.params[2].i32(8), -1);
    EXPECT_EQ(set.params[2].f32(12), 1.0f);
    EXPECT_EQ(set.params[3].f32(0), 1.5f);
    EXPECT_EQ(set.params[3].f32(4), -0.25f);
}

TEST(SensorNetWrites, MailboxAnswerFromTheTables) {
    ASSERT_EQ(kParamArea.size(), 136u);
    ASSERT_EQ(kValueArea.size(), 136u);

    // The client's parser on the bytes.
    cl::SensorParamSet client;
    ASSERT_EQ(client.parse(kParamArea.data(), std::int64_t(kParamArea.size()), kValueArea.data(),
                           std::int64_t(kValueArea.size())),
              cl::ParseStatus::Ok);
    expectFixture(client, "client parser");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(client.params[i].totalSize(), kEntries[i].bytes) << i;

    // The simulator's decoder on the same bytes.
    sim::ParamSet server;
    ASSERT_TRUE(server.decode(kParamArea.data(), std::int64_t(kParamArea.size()), kValueArea.data(),
                              std::int64_t(kValueArea.size())));
    expectFixture(server, "simulator decoder");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(server.params[i].size(), kEntries[i].bytes) << i;

    // Each encoder gives the table bytes back.
    Bytes p(cl::kParamAreaSize, 0xCC), v(cl::kValueAreaSize, 0xCC);
    std::size_t pu = 0, vu = 0;
    ASSERT_TRUE(client.serialize(p.data(), p.size(), v.data(), v.size(), &pu, &vu));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + std::ptrdiff_t(pu)), kParamArea) << "client serialize";
    EXPECT_EQ(Bytes(v.begin(), v.begin() + std::ptrdiff_t(vu)), kValueArea) << "client serialize";
    std::fill(p.begin(), p.end(), 0xCC);
    std::fill(v.begin(), v.end(), 0xCC);
    ASSERT_TRUE(server.encode(p.data(), p.size(), v.data(), v.size(), &pu, &vu));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + std::ptrdiff_t(pu)), kParamArea) << "simulator encode";
    EXPECT_EQ(Bytes(v.begin(), v.begin() + std::ptrdiff_t(vu)), kValueArea) << "simulator encode";
}

// Mailbox fields read at the offsets of the table, not through either side's constants.
std::int32_t field(const std::uint8_t* seg, std::size_t at) {
    return std::int32_t(std::uint32_t(seg[at]) | std::uint32_t(seg[at + 1]) << 8 | std::uint32_t(seg[at + 2]) << 16 |
                        std::uint32_t(seg[at + 3]) << 24);
}

TEST(SensorNetWrites, MailboxExchangeAtTheTableOffsets) {
    sim::SensorNetSim server;
    sim::ParamSet set;
    ASSERT_TRUE(set.decode(kParamArea.data(), std::int64_t(kParamArea.size()), kValueArea.data(),
                           std::int64_t(kValueArea.size())));
    server.setParamSet(3, set, 77);
    ASSERT_TRUE(server.start({.autoServe = false, .publishChannels = false}));
    const std::uint8_t* seg = server.dataSegment();

    // A read: the answer stands at 36 / 17420 with its lengths at 28 / 32 and the tag at 20.
    cl::SensorNetMemory mem;
    ASSERT_TRUE(mem.open());
    ASSERT_TRUE(mem.postRequest(3, -1, 1));
    EXPECT_EQ(field(seg, 4), 3);
    EXPECT_EQ(field(seg, 8), 1);
    EXPECT_EQ(field(seg, 16), 0);
    EXPECT_EQ(field(seg, 24), -1);
    ASSERT_TRUE(server.serveOnce());
    EXPECT_EQ(field(seg, 16), 1);
    EXPECT_EQ(field(seg, 8), 0);
    EXPECT_EQ(field(seg, 20), 77);
    EXPECT_EQ(field(seg, 28), 136);
    EXPECT_EQ(field(seg, 32), 136);
    EXPECT_EQ(Bytes(seg + 36, seg + 36 + 136), kParamArea);
    EXPECT_EQ(Bytes(seg + 17420, seg + 17420 + 136), kValueArea);
    cl::SensorParamSet got;
    ASSERT_EQ(mem.parseMailbox(&got), cl::ParseStatus::Ok);
    expectFixture(got, "client after the read");
    EXPECT_EQ(got.paramTag, 77);

    // A write of what was read: the simulator decodes the same entries.
    got.params[2].setF32(4, 4.0f);
    ASSERT_TRUE(mem.serializeToMailbox(got));
    EXPECT_EQ(Bytes(seg + 17420, seg + 17420 + 136), kValueArea);
    ASSERT_TRUE(mem.postRequest(3, 77, -1));
    ASSERT_TRUE(server.serveOnce());
    const auto writes = server.writes(3);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].paramTag, 77);
    ASSERT_EQ(writes[0].params.size(), 5u);
    EXPECT_EQ(writes[0].params[2].f32(4), 4.0f);
    EXPECT_EQ(writes[0].params[4].type(), 0x3FFu);
    EXPECT_EQ(writes[0].params[4].extra, 0xDEADBEEFu);
}

TEST(SensorNetWrites, Crc16ModbusCheckValues) {
    // CRC-16/MODBUS: the standard check value and single bytes worked by hand.
    struct Case { Bytes in; std::uint16_t crc; };
    const Case cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},
        {{}, 0xFFFF},
        {{0x00}, 0x40BF},
        {{0x01}, 0x807E},
        {{0xFF}, 0x00FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cl::crc16Modbus(c.in.data(), c.in.size()), c.crc) << "client, " << c.in.size() << " bytes";
        EXPECT_EQ(sim::crc16Modbus(c.in.data(), c.in.size()), c.crc) << "simulator, " << c.in.size() << " bytes";
    }
    // The channel identifier: (C << 16) + ((type + 20) << 8) + k with C over the serial's 8 bytes.
    const std::uint8_t serial[8] = {0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x00, 0x00, 0x00};
    const std::uint32_t c = cl::crc16Modbus(serial, 8);
    EXPECT_EQ(sim::crc16Modbus(serial, 8), c);
    EXPECT_EQ(std::uint32_t(cl::sensorChannelId(0xABCDEF0123ULL, 10, 2)), (c << 16) | (30u << 8) | 2u);
    EXPECT_EQ(std::uint32_t(sim::channelId(0xABCDEF0123ULL, 10, 2)), (c << 16) | (30u << 8) | 2u);
    EXPECT_EQ(std::uint32_t(sim::channelId(0xABCDEF0123ULL, 240, 0)), (c << 16) + (260u << 8));
}

} // namespace
