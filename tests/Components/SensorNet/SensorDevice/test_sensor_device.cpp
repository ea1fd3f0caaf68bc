// The family code of the sensor-network device components: the single-precision
// change and match tests against numpy's float32 results (make_vectors.py), the
// device server's order of sensors, serial texts, the information texts of a
// set with short entries, and a worker that stops at once.
#include "change_vectors.h"

#include <SensorDevice.h>

#include <kuv/oletime.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace kuv;
using namespace kuv::sensornet;

TEST(SensorDevice, ChangeAndMatchTestsAgreeWithFloat32) {
    for (const FloatTestRow& r : kChangedRows)
        EXPECT_EQ(relChanged(r.a, r.b, r.k), r.result) << r.a << " vs " << r.b << " k " << r.k;
    for (const FloatTestRow& r : kNearRows)
        EXPECT_EQ(nearNominal(r.a, r.b, r.k), r.result) << r.a << " near " << r.b << " t " << r.k;
}

TEST(SensorDevice, SerialTexts) {
    struct Case { const char* text; std::uint64_t serial; };
    const Case cases[] = {{"0x1A2B", 0x1a2b},           {"1a2b", 0x1a2b},  {"", 0},   {"zz", 0},
                          {"0x0000000000000000", 0},    {" 0xffffffffffffffff", ~0ull},
                          {"12g4", 0x12},               {"0x", 0}};
    for (const Case& k : cases) EXPECT_EQ(serialFromText(QString::fromLatin1(k.text)), k.serial) << k.text;
    EXPECT_EQ(serialText(0x80A1B2C3D4E5F607ull), QStringLiteral("80a1b2c3d4e5f607"));
    EXPECT_EQ(serialText(0), QStringLiteral("0"));
}

namespace {
TableSnapshot table(std::initializer_list<SensorDeviceRecord> sensors, std::initializer_list<std::int32_t> words) {
    TableSnapshot t;
    t.sensors = sensors;
    std::size_t i = 0;
    for (std::int32_t w : words) t.netWords[i++] = w;
    return t;
}
} // namespace

TEST(SensorDevice, ServerOrderOfSensors) {
    // Network devices 0 and 1 with first words 9 and 5: the sensors of 1 come first.
    const TableSnapshot t = table({{16, 1, 0, 3},    // 0: on 9, node 3
                                   {16, 2, 1, 2},    // 1: on 5, node 2
                                   {10, 3, 1, 1},    // 2: on 5, node 1
                                   {38, 4, 0, 5},    // 3: on 9, node 5
                                   {38, 5, 0, 0},    // 4: node 0: no place of its own, counts for none
                                   {38, 6, 30, 1},   // 5: no such network device
                                   {38, 7, 2, 1},    // 6: on a network device with first word 0
                                   {38, 8, 3, 1}},   // 7: first word negative (bit 31 set)
                                  {9, 5, 0, std::int32_t(0x80000001u)});
    struct Case { int record; int place; };
    const Case cases[] = {{0, 2}, {1, 1}, {2, 0}, {3, 3}, {5, -1}, {6, 0}, {7, 0}, {8, -1}, {-1, -1}};
    for (const Case& k : cases) EXPECT_EQ(sensorRank(t, k.record), k.place) << k.record;
}

TEST(SensorDevice, InformationTextsFromShortEntries) {
    DeviceInfo info;
    info.setAbsent();
    SensorParamSet set;
    // A device entry that ends after the serial, a channel entry without its name field.
    SensorParamEntry dev = SensorParamEntry::make(kDeviceEntry, 12);
    dev.setU64(4, 0xABCDEFull);
    set.params = {dev, SensorParamEntry::make(kChannelEntry, 20)};
    loadDeviceInfo(set, info);
    EXPECT_EQ(info.serial, QStringLiteral("abcdef"));
    EXPECT_EQ(info.name, QStringLiteral("---"));
    EXPECT_EQ(info.softwareDate, QStringLiteral("---"));
    EXPECT_FALSE(info.hasNode);

    SensorParamEntry full = SensorParamEntry::make(kDeviceEntry, 24);
    full.setU32(12, 0);
    full.setU32(20, 0xFFFFFFFFu);
    SensorParamEntry ch = SensorParamEntry::make(kChannelEntry, 48);
    std::uint8_t name[32];
    std::memset(name, 'A', sizeof name);   // no zero byte: the text stops at the field's end
    ch.write(16, name, sizeof name);
    set.params = {full, ch};
    loadDeviceInfo(set, info);
    EXPECT_EQ(info.name, QString(32, QLatin1Char('A')));
    const LocalTimeFields epoch = localFieldsFromUnix(0);
    EXPECT_EQ(info.softwareDate, QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", epoch.year, epoch.month,
                                                   epoch.day, epoch.hour, epoch.minute, epoch.second));
    EXPECT_TRUE(info.hasNode);
    EXPECT_EQ(info.node, 0xFFFFFFFFu);
}

TEST(SensorDevice, WorkerStopsWhileItSleeps) {
    setSteppedSteadyTime(true);
    DeviceWorker w;
    std::atomic<int> passes{0};
    w.start("kuv-test", [&] {
        do ++passes;
        while (w.sleep(100000));
    });
    ASSERT_TRUE(waitForSteadySleepers(1));
    w.stop();   // no step of the clock: the sleep ends at once
    EXPECT_FALSE(w.running());
    EXPECT_EQ(passes.load(), 1);
    EXPECT_FALSE(w.sleep(10));
    setSteppedSteadyTime(false);
}
