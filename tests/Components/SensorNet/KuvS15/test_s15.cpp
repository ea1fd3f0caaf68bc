// The resistance thermometer against the simulated device server: a device that
// becomes present is read once and its settings become the component's (and go
// back once, the last sent values being the defaults); a change on a contact is
// written; the value, NaN for a sample that cannot be read, and the information
// texts; the automatic search; a serial with a zero half; loss and return.
#include "../sensor_device_rig.h"

#include <kuv/codepage.h>
#include <kuv/registry.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.S15.1");
constexpr int kWorkers = 1;
// These are property numbers, not contact numbers: the correction is property 3 here but contact 1
// when a value is sent to it.
enum : DISPID { TERMO = 1, FREQ = 2, CALIBR = 3, OFFSET = 4, SERIAL = 5, MODEL = 6, AUTOFIND = 7 };

constexpr std::uint64_t kHub = 0x0000000100000002ull;
// If the low half 0xF0E1D2C3 were widened as a signed number, it would fill the high half with
// ones, and neither the lookup nor the serial text would match.
constexpr std::uint64_t kSerial = 0x12345678F0E1D2C3ull;   // bit 31 of the low half set

// The device's set: Cu50 (8), 50 Hz, correction 0.98, offset -0.25, node 12.
sim::ParamSet rtdSet(std::uint64_t serial) {
    // The pairs are byte offset and value, whole numbers first, then floats: the resistance entry
    // has its type code at byte 0 and its frequency at byte 4, the calibration entry its
    // correction at 12 and its offset at 16. Tests read written sets back by the same offsets.
    return makeSet({deviceEntry(4, serial, 1600000000u, 1500000000u, 12),
                    wordsEntry(kRtdEntry, 8, {{0, 8}}, {{4, 50.0f}}),
                    wordsEntry(kAdcCalibrationEntry, 20, {}, {{12, 0.98f}, {16, -0.25f}}),
                    channelEntry(toAnsi(QStringLiteral("Вода")).toStdString(), 50.0f)});
}

// A test adds its sensors, starts the server, then calls block(). Counts of reads and writes are
// kept by the index that addRtd() returns.
class S15 : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS15"));
        // The hub is added before any sensor because addRtd() refers to it as net index 0.
        sim.addNetDevice(kHub);
    }
    // Only the sensor's type changes with the argument; the parameter set is always the one from
    // rtdSet(). The returned index is the handle for readsOf(), writesTo() and removeSensor().
    std::int32_t addRtd(std::uint64_t serial, std::int32_t type = 4, double value = 108.5) {
        sim::SimSensor s;
        s.type = type;
        s.serial = serial;
        s.netIndex = 0;
        s.nodeIndex = 12;
        s.channels = {sim::SimChannel{}};
        s.channels[0].value = value;
        const std::int32_t i = sim.addSensor(s);
        sim.setParamSet(i, rtdSet(serial), 3);
        return i;
    }
    // The pairs are component contact and probe pin. On values, pin 2 gets the measured value, pin
    // 6 the channel name and pin 8 the serial; on info, pin 4 gets the node number. The two probes
    // reuse pin numbers, so a pin means nothing without its probe.
    TestHost::Component& block(const QString& serial, bool operate = false) {
        TestHost::Component& c = make(kProgId, kWorkers, operate);
        host.put(c, SERIAL, Variant(serial));
        Rig a = withProbe(host, c, {{3, 2}, {4, 6}, {5, 8}});
        Rig b = withProbe(host, c, {{6, 6}, {7, 8}, {8, 4}});
        values = a.sink;
        info = b.sink;
        return c;
    }
    // Both pointers are null until block() runs, and a second call would move them to the newer
    // component's probes.
    Probe* values = nullptr;
    Probe* info = nullptr;
};

} // namespace

TEST_F(S15, RegistersWithContactsAndPropertyTexts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Термометр термосопротивления"));
    TestHost::Component& c = make(kProgId, kWorkers, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 9u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Калиб. поп-ка"));
    EXPECT_EQ(pins.at(3).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(8).contactType, OUT_STRING);

    struct Case { DISPID id; QString set, read; };
    // The order matters, because a refused text must be told apart from one that leaves the old
    // value. After "50 Гц", "20 Гц" reads back as "10 Гц", so the property falls to its default.
    // The 50M case with the Cyrillic letter U+041C is refused, while the Latin M is accepted; the
    // model name is case sensitive.
    const Case cases[] = {
        {TERMO, QStringLiteral("Pt100(0,00385)"), QStringLiteral("Pt100(0,00385)")},
        {TERMO, QStringLiteral("50") + QChar(0x041C) + QStringLiteral("(0,00428)"), QStringLiteral("Резистор")},
        {TERMO, QStringLiteral("50M(0,00428)"), QStringLiteral("50M(0,00428)")},
        {FREQ, QStringLiteral("50 Гц"), QStringLiteral("50 Гц")},
        {FREQ, QStringLiteral("20 Гц"), QStringLiteral("10 Гц")},
        {MODEL, QStringLiteral("KuvS25"), QStringLiteral("KuvS25")},
        {MODEL, QStringLiteral("kuvs25"), QStringLiteral("KuvS15")},
    };
    for (const Case& k : cases) {
        host.put(c, k.id, Variant(k.set));
        EXPECT_EQ(host.get(c, k.id).toString(), k.read) << k.set.toStdString();
    }
    // No serial was put, so the number is zero, shown with all sixteen digits.
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("0x0000000000000000"));
}

TEST_F(S15, PresentDeviceIsReadOnceAndItsSettingsBecomeTheComponents) {
    const std::int32_t d = addRtd(kSerial);
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QStringLiteral("0x12345678f0e1d2c3"));
    ASSERT_TRUE(runUntil([&] { return !floatsOn(*values, 2).empty(); }, 2000));
    ASSERT_TRUE(runUntil([&] { return writesTo(d) >= 1; }, 2000));
    // The extra time lets a repeated read or write show up; without it the exact counts below
    // would only prove that one had happened so far.
    run(500);
    EXPECT_EQ(readsOf(d), 1u);
    // The device's settings differ from the defaults that count as last sent, so taking them over
    // makes one write due.
    EXPECT_EQ(writesTo(d), 1u);
    EXPECT_EQ(sim.writes(d)[0].paramTag, -1);
    EXPECT_EQ(host.get(c, TERMO).toString(), QStringLiteral("Cu50(0,00426)"));
    EXPECT_EQ(host.get(c, FREQ).toString(), QStringLiteral("50 Гц"));
    EXPECT_EQ(host.get(c, CALIBR).toFloat(), 0.98f);
    EXPECT_EQ(host.get(c, OFFSET).toFloat(), -0.25f);
    EXPECT_EQ(floatsOn(*values, 2).back(), 108.5f);
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("Вода"));
    EXPECT_EQ(textsOn(*values, 8).back(), QStringLiteral("12345678f0e1d2c3"));
    EXPECT_EQ(textsOn(*info, 4).back(), QStringLiteral("12"));

    // A correction on contact 1 goes to the device in one write.
    host.sendFloat(c, 1, 1.05f);
    ASSERT_TRUE(runUntil([&] { return writesTo(d) >= 2; }, 1000));
    run(500);
    EXPECT_EQ(writesTo(d), 2u);
    // A write carries the other settings too: the type code is still the 8 that came from the
    // device, although only the correction changed.
    const sim::ParamSet w = sim.writes(d)[1];
    EXPECT_EQ(w.findEntry(kAdcCalibrationEntry)->f32(12).value_or(0), 1.05f);
    EXPECT_EQ(w.findEntry(kRtdEntry)->i32(0).value_or(-1), 8);
    EXPECT_EQ(readsOf(d), 1u);   // present all along: not read again
}

TEST_F(S15, FailedSampleIsSentAsNaN) {
    addRtd(kSerial);
    ASSERT_TRUE(sim.start());
    // The serial is given without the 0x prefix here and must still find the device.
    block(QStringLiteral("12345678f0e1d2c3"));
    ASSERT_TRUE(runUntil([&] { return !floatsOn(*values, 2).empty(); }, 2000));
    fluxServer().injectReadErrors(-1);
    // Clearing after the errors begin keeps earlier good samples out of the check, and looking at
    // the last value allows for one still on its way.
    values->clear();
    run(100);
    ASSERT_FALSE(floatsOn(*values, 2).empty());
    EXPECT_TRUE(std::isnan(floatsOn(*values, 2).back()));
}

TEST_F(S15, AutomaticSearchTakesTheLastOfTheModel) {
    addRtd(0x0000000A0000000Bull);
    // This one lies between two devices of the wanted model, so the search has to pass over it and
    // go on. All three serials have both halves nonzero, since a zero half counts as absent.
    addRtd(0x0000000C0000000Dull, 41);   // an S25
    const std::int32_t last = addRtd(0x0000000E0000000Full);
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QString());
    host.put(c, AUTOFIND, Variant(true));
    // The write shows that the device was found, read and its settings adopted, so the serial can
    // be checked after it.
    ASSERT_TRUE(runUntil([&] { return writesTo(last) >= 1; }, 2000));
    run(300);
    // The high half 0xE is printed without leading zeros and the low half 0xF with all eight
    // digits, which gives e followed by 0000000f.
    EXPECT_EQ(host.get(c, SERIAL).toString(), QStringLiteral("0xe0000000f"));
    ASSERT_FALSE(textsOn(*values, 8).empty());
    EXPECT_EQ(textsOn(*values, 8).back(), QStringLiteral("e0000000f"));
}

TEST_F(S15, SerialWithAZeroHalfIsAbsent) {
    // The simulated device really has this serial, so the absence seen below comes from the
    // component's rule about the zero high half and not from a failed match.
    const std::int32_t d = addRtd(0x00000000F0E1D2C3ull);
    ASSERT_TRUE(sim.start());
    block(QStringLiteral("0xF0E1D2C3"));
    run(500);
    EXPECT_EQ(readsOf(d), 0u);
    EXPECT_TRUE(floatsOn(*values, 2).empty());
    ASSERT_FALSE(textsOn(*info, 4).empty());
    EXPECT_EQ(textsOn(*info, 4).back(), QStringLiteral("---"));
}

TEST_F(S15, DeviceLostAndBackIsReadAgain) {
    const std::int32_t d = addRtd(kSerial);
    ASSERT_TRUE(sim.start());
    block(QStringLiteral("0x12345678F0E1D2C3"));
    ASSERT_TRUE(runUntil([&] { return writesTo(d) >= 1; }, 2000));
    sim.removeSensor(d);
    // This gives the component time to notice the loss, so that values->clear() also drops the
    // last samples sent before it.
    run(100);
    values->clear();
    run(200);
    EXPECT_TRUE(floatsOn(*values, 2).empty());
    ASSERT_FALSE(textsOn(*values, 6).empty());
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("---"));
    sim.restoreSensor(d);
    // The first read belongs to the first appearance, so a count of two proves a new read after
    // the return.
    ASSERT_TRUE(runUntil([&] { return readsOf(d) >= 2; }, 2000));
    ASSERT_TRUE(runUntil([&] { return !floatsOn(*values, 2).empty(); }, 500));
}

TEST_F(S15, MissingSegmentLeavesItQuiet) {
    addRtd(kSerial);
    // The server is never started, so the component has no segment to open and must show the same
    // dashes as for an absent device.
    TestHost::Component& c = block(QStringLiteral("0x12345678F0E1D2C3"));
    run(500);
    EXPECT_TRUE(floatsOn(*values, 2).empty());
    ASSERT_FALSE(textsOn(*values, 6).empty());
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("---"));
    // Destroying the component here checks that its worker ends even though it never reached a
    // server.
    destroy(c, kWorkers);
}

TEST_F(S15, ValuesOutsideTheTablesGoToTheDeviceAsTheTablesAllow) {
    // The sensor is built by hand because addRtd() would give it the valid set from rtdSet().
    sim::SimSensor s;
    s.type = 4;
    s.serial = kSerial;
    s.nodeIndex = 12;
    s.channels = {sim::SimChannel{}};
    const std::int32_t d = sim.addSensor(s);
    // Type 14 and 49.9 Hz: no code and no rate of the tables.
    sim.setParamSet(d, makeSet({deviceEntry(4, kSerial, 0, 0, 12), wordsEntry(kRtdEntry, 8, {{0, 14}}, {{4, 49.9f}}),
                                wordsEntry(kAdcCalibrationEntry, 20, {}, {{12, 1.0f}, {16, 0.0f}})}));
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block(QStringLiteral("0x12345678f0e1d2c3"));
    ASSERT_TRUE(runUntil([&] { return writesTo(d) >= 1; }, 2000));
    run(300);
    EXPECT_EQ(host.get(c, TERMO).toString(), QStringLiteral("Резистор"));
    // The difference is 0.1 Hz, about 0.2 % of 50, so the rate is taken as 50 Hz.
    EXPECT_EQ(host.get(c, FREQ).toString(), QStringLiteral("50 Гц"));   // 49.9 is within 0.25 %
    const sim::ParamSet w = sim.writes(d).at(0);
    // What goes back is the table's value and not the device's own: code 14 becomes 0 and 49.9
    // becomes 50. The fallback of -1 makes a missing word fail the check.
    EXPECT_EQ(w.findEntry(kRtdEntry)->i32(0).value_or(-1), 0);
    EXPECT_EQ(w.findEntry(kRtdEntry)->f32(4).value_or(-1), 50.0f);
}
