// The thermocouple thermometer against the simulated device server: the device
// found by its channel's group name and model, its own settings written once
// when they differ from the device's and again only for a change above the
// threshold, a write the server never answers left unsent and tried again, the
// temperature and the information texts, loss and return of the device, a
// missing segment, and the close of all three loops while a request hangs.
#include "../sensor_device_rig.h"

#include <NodeModels.h>
#include <pane_lines.h>

#include <kuv/codepage.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.S14.1");
constexpr int kWorkers = 3;
enum : DISPID { TYPE = 1, FREQ = 2, CALIBR = 3, OFFSET = 4, VALUE = 5, MODEL = 6 };

constexpr std::uint64_t kHubSerial = 0x00000000CAFE0001ull;
constexpr std::uint64_t kSerial = 0x80A1B2C3D4E5F607ull;
constexpr std::uint32_t kSoftware = 1600000000u, kHardware = 1500000000u;

QString localText(std::uint32_t t) {
    const LocalTimeFields f = localFieldsFromUnix(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// The device's set: type 9 (K), 4 Hz, correction 1.01, offset 0.002.
sim::ParamSet thermometerSet(std::int32_t model = 10, float channelRate = 4.0f) {
    return makeSet({deviceEntry(model, kSerial, kSoftware, kHardware, 7),
                    wordsEntry(kThermocoupleEntry, 8, {{0, 9}}, {{4, 4.0f}}),
                    wordsEntry(kAdcCalibrationEntry, 20, {}, {{12, 1.01f}, {16, 0.002f}}),
                    channelEntry(toAnsi(QStringLiteral("Печь 1")).toStdString(), channelRate)});
}

struct Written {
    std::int32_t type;
    float rate, correction, offset;
};
Written writtenOf(const sim::ParamSet& s) {
    const sim::ParamEntry* tc = s.findEntry(kThermocoupleEntry);
    const sim::ParamEntry* adc = s.findEntry(kAdcCalibrationEntry);
    return {tc->i32(0).value_or(-1), tc->f32(4).value_or(-1), adc->f32(12).value_or(-1), adc->f32(16).value_or(-1)};
}

class S14 : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvS14"));
    }
    // One network device and one S14 on node 7 with a constant 21.5 °C.
    void addThermometer(std::int32_t model = 10, std::string group = {}) {
        sim.addNetDevice(kHubSerial);
        SimSensorSpec s;
        s.type = model;
        s.serial = kSerial;
        s.netIndex = 0;
        s.nodeIndex = 7;
        s.channels = {sim::SimChannel{}};
        s.channels[0].value = 21.5;
        s.group = std::move(group);
        device = sim.addSensor(s);
        sim.setParamSet(device, thermometerSet(model, channelRate), 5);
        sim.setWriteHook(sim::nodeModelsWriteHook());
    }
    TestHost::Component& block(bool operate = false) {
        TestHost::Component& c = make(kProgId, kWorkers, operate);
        Rig a = withProbe(host, c, {{5, 2}, {6, 6}, {7, 8}});
        Rig b = withProbe(host, c, {{8, 6}, {9, 8}, {10, 2}});
        values = a.sink;
        info = b.sink;
        return c;
    }
    bool found() const { return !floatsOn(*values, 2).empty(); }
    using SimSensorSpec = sim::SimSensor;

    std::int32_t device = -1;
    float channelRate = 4.0f;   // the channel's own rate in the device's set
    Probe* values = nullptr;
    Probe* info = nullptr;
};

} // namespace

TEST_F(S14, RegistersWithContactsAndPropertyTexts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Термометр термопары"));
    TestHost::Component& c = make(kProgId, kWorkers, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 11u);
    const char* names[] = {"Тип терм.", "Частота", "Калибр. АЦП", "Смещ. АЦП", "Темп.",
                           "Название",  "Сер. номер", "Дата ПО",   "Дата АО",   "Нода"};
    const std::int32_t types[] = {IN_SIGNAL, IN_SIGNAL, IN_SIGNAL, IN_SIGNAL, OUT_SIGNAL,
                                  OUT_STRING, OUT_STRING, OUT_STRING, OUT_STRING, OUT_SIGNAL};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(pins.at(i + 1).name, QString::fromUtf8(names[i])) << i;
        EXPECT_EQ(pins.at(i + 1).contactType, types[i]) << i;
    }

    // Enumerated texts: a known name gives its code, anything else the first.
    struct Case { DISPID id; const char* set; const char* read; };
    const Case cases[] = {
        {TYPE, "Тип K", "Тип K"}, {TYPE, "тип K", "Напряжение"}, {TYPE, "Тип M", "Тип M"},
        {FREQ, "4 Гц", "4 Гц"},   {FREQ, "2 Гц", "1 Гц"},
        {MODEL, "Kuv_S24", "Kuv_S24"}, {MODEL, "S24", "Kuv_S14"},
    };
    for (const Case& k : cases) {
        host.put(c, k.id, Variant(QString::fromUtf8(k.set)));
        EXPECT_EQ(host.get(c, k.id).toString(), QString::fromUtf8(k.read)) << k.set;
    }
    // Out-of-range values on the inputs read back reset.
    host.sendValue(c, 1, 16, VT_KUV_LONG);
    EXPECT_EQ(host.get(c, TYPE).toString(), QStringLiteral("Напряжение"));
    host.sendFloat(c, 2, 2.0f);
    EXPECT_EQ(host.get(c, FREQ).toString(), QStringLiteral("1 Гц"));
    host.sendFloat(c, 2, 4.7f);
    EXPECT_EQ(host.get(c, FREQ).toString(), QStringLiteral("4 Гц"));
}

TEST_F(S14, FoundDeviceGetsOwnSettingsOnceAndSendsValuesAndInfo) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    run(1000);
    // The defaults differ from what the device reports: one write with all four.
    ASSERT_EQ(writesTo(device), 1u);
    Written w = writtenOf(sim.writes(device)[0]);
    EXPECT_EQ(w.type, 0);
    EXPECT_EQ(w.rate, 1.0f);
    EXPECT_EQ(w.correction, 1.0f);
    EXPECT_EQ(w.offset, 0.0f);
    EXPECT_EQ(sim.writes(device)[0].paramTag, 5);   // the read's tag goes back

    ASSERT_FALSE(floatsOn(*values, 2).empty());
    EXPECT_EQ(floatsOn(*values, 2).back(), 21.5f);
    EXPECT_EQ(host.get(c, VALUE).toFloat(), 21.5f);
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("Печь 1"));
    EXPECT_EQ(textsOn(*values, 8).back(), QStringLiteral("80a1b2c3d4e5f607"));
    EXPECT_EQ(textsOn(*info, 6).back(), localText(kSoftware));
    EXPECT_EQ(textsOn(*info, 8).back(), localText(kHardware));
    EXPECT_EQ(floatsOn(*info, 2).back(), 7.0f);
    // The component's own settings stay.
    EXPECT_EQ(host.get(c, TYPE).toString(), QStringLiteral("Напряжение"));

    // Below the threshold nothing goes; above it one write with every setting.
    host.put(c, CALIBR, Variant(1.0004f));
    run(500);
    EXPECT_EQ(writesTo(device), 1u);
    host.put(c, CALIBR, Variant(1.002f));
    host.put(c, TYPE, Variant(QStringLiteral("Тип K")));
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 2; }, 1000));
    run(500);
    ASSERT_EQ(writesTo(device), 2u);
    w = writtenOf(sim.writes(device)[1]);
    EXPECT_EQ(w.type, 9);
    EXPECT_EQ(w.correction, 1.002f);
    EXPECT_EQ(w.rate, 1.0f);

    // A type code the device does not have goes as 0, a rate other than 4 Hz as 1 Hz.
    host.sendValue(c, 1, floatBits(1.0f), VT_KUV_FLOAT);   // 0x3F800000 as a code
    host.sendFloat(c, 2, 4.0f);
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 3; }, 1000));
    w = writtenOf(sim.writes(device)[2]);
    EXPECT_EQ(w.type, 0);
    EXPECT_EQ(w.rate, 4.0f);
    host.sendFloat(c, 2, 2.5f);
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 4; }, 1000));
    EXPECT_EQ(writtenOf(sim.writes(device)[3]).rate, 1.0f);
}

TEST_F(S14, AnOperatorTwinWritesNothing) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    block(true);
    ASSERT_TRUE(runUntil([&] { return found(); }, 3000));
    run(1000);
    EXPECT_EQ(writesTo(device), 0u);
    EXPECT_GE(readsOf(device), 1u);
}

namespace {
struct ModelCase {
    const char* what;
    std::int32_t deviceModel;   // what the device's set reports
    const char* group;          // empty: the simulator's ("kuvs38 ...")
    const char* componentModel;
};
void PrintTo(const ModelCase& k, std::ostream* os) { *os << k.what; }
class S14Model : public S14, public ::testing::WithParamInterface<ModelCase> {};
} // namespace

TEST_P(S14Model, FoundOnlyWhenTheModelMatches) {
    const ModelCase& k = GetParam();
    addThermometer(k.deviceModel, k.group);
    TestHost::Component& c = block();
    host.put(c, MODEL, Variant(QString::fromUtf8(k.componentModel)));
    ASSERT_TRUE(sim.start());
    run(2000, 20);
    EXPECT_FALSE(found());
    EXPECT_EQ(writesTo(device), 0u);
    ASSERT_FALSE(textsOn(*values, 6).empty());
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("---"));
    EXPECT_EQ(floatsOn(*info, 2).back(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, S14Model, ::testing::Values(
    ModelCase{"SetReportsS24", 5, "", "Kuv_S14"},
    ModelCase{"GroupOfTheOtherModel", 10, "", "Kuv_S24"},
    ModelCase{"WordInCapitals", 10, "KUVS38 1 80a1b2c3d4e5f607", "Kuv_S14"}),
    [](const ::testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.what); });

TEST_F(S14, UnansweredWriteStaysDueAndIsMadeAgain) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    block();
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    TestHost::Component& c = *made.front();
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    host.put(c, OFFSET, Variant(0.5f));
    // The request is lost halfway through the 500 polls of 100 ms; after them the
    // write is made again.
    run(25000, 100);
    dropPendingRequest();
    run(27000, 100);
    sim.setMailboxFault(sim::MailboxFault::None);
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 2; }, 2000));
    EXPECT_EQ(writtenOf(sim.writes(device)[1]).offset, 0.5f);
}

TEST_F(S14, DeviceLostAndBack) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    block();
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    // No network device in use: not found.
    sim.setNetDevice(0, 0, 0);
    run(1000);
    values->clear();
    info->clear();
    run(500);
    EXPECT_TRUE(floatsOn(*values, 2).empty());
    ASSERT_FALSE(textsOn(*values, 8).empty());
    EXPECT_EQ(textsOn(*values, 8).back(), QStringLiteral("---"));
    EXPECT_EQ(floatsOn(*info, 2).back(), 0.0f);
    // Back: found again; the device holds the settings written, so nothing more is written.
    sim.setNetDevice(0, kHubSerial, 1);
    ASSERT_TRUE(runUntil([&] { return found(); }, 3000));
    run(500);
    EXPECT_EQ(writesTo(device), 1u);
    EXPECT_EQ(textsOn(*values, 8).back(), QStringLiteral("80a1b2c3d4e5f607"));
}

TEST_F(S14, MissingSegmentLeavesItQuietUntilTheServerComes) {
    addThermometer();
    TestHost::Component& c = block();
    run(1500, 50);
    EXPECT_FALSE(found());
    ASSERT_FALSE(textsOn(*values, 6).empty());
    EXPECT_EQ(textsOn(*values, 6).back(), QStringLiteral("---"));
    EXPECT_EQ(host.get(c, TYPE).toString(), QStringLiteral("Напряжение"));
    // The server starts: the component maps the segment and finds the device.
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(runUntil([&] { return found(); }, 3000));
}

TEST_F(S14, CloseEndsTheLoopsWhileARequestHangs) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    TestHost::Component& c = block();
    run(200);   // the presence loop waits for an answer
    ASSERT_EQ(sim.servedCount(), 0u);
    destroy(c, kWorkers);   // joins all three loops without further steps of time
    SUCCEED();
}

TEST_F(S14, ServerGoneLeavesItQuiet) {
    addThermometer();
    ASSERT_TRUE(sim.start());
    block();
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    // The server ends: its channels leave the data server, the mapping stays without an answer.
    sim.stop();
    EXPECT_EQ(fluxServer().channelCount(), 0);
    const bool quiet =
        runUntil([&] { return !textsOn(*values, 6).empty() && textsOn(*values, 6).back() == "---"; }, 15000, 20);
    ASSERT_TRUE(quiet);
    values->clear();
    run(500);
    EXPECT_TRUE(floatsOn(*values, 2).empty());
}

// The writes as a project has them: the design view's instance, alone or with an
// operator twin, writes once when it first sees a device with other settings and
// not again while the device's answer holds them, also when the device keeps its
// channel's rate apart from the thermocouple rate.
class SensorNetWrites : public S14, public ::testing::WithParamInterface<bool> {};

TEST_P(SensorNetWrites, S14WritesOnceOnFirstSight) {
    channelRate = 1.0f;
    addThermometer();
    ASSERT_TRUE(sim.start());
    if (GetParam()) block(true);
    TestHost::Component& c = block(false);
    host.put(c, FREQ, Variant(QStringLiteral("4 Гц")));
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    run(3000);
    ASSERT_EQ(writesTo(device), 1u);
    const Written w = writtenOf(sim.writes(device)[0]);
    EXPECT_EQ(w.type, 0);
    EXPECT_EQ(w.rate, 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Views, SensorNetWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "DesignAndOperatorTwin" : "DesignOnly");
                         });

// A device that answers a write with its own type: said once, not written again
// until the component's setting changes; a later write it takes is said too.
TEST_F(S14, ADeviceThatKeepsItsOwnSettingsIsSaidOnceAndNotWrittenAgain) {
    addThermometer();
    sim.setWriteHook([](std::int32_t, sim::ParamSet& set) {
        if (sim::ParamEntry* tc = set.findEntry(kThermocoupleEntry)) tc->setI32(0, 9);
    });
    PaneLines pane;
    ASSERT_TRUE(sim.start());
    TestHost::Component& c = block();
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 1; }, 3000));
    run(3000);
    EXPECT_EQ(writesTo(device), 1u);
    EXPECT_EQ(pane.matching(QStringLiteral("не приняло настройки")).size(), 1) << pane.lines().join(u'\n').toStdString();
    EXPECT_TRUE(pane.lines().front().startsWith(host.get(c, DISPID_KUV_CAPTION).toString() + QStringLiteral(": ")));

    sim.setWriteHook(sim::nodeModelsWriteHook());
    host.put(c, TYPE, Variant(QStringLiteral("Тип M")));
    ASSERT_TRUE(runUntil([&] { return writesTo(device) >= 2; }, 3000));
    const std::int32_t typeM = writtenOf(sim.writes(device)[1]).type;
    EXPECT_NE(typeM, 9);
    EXPECT_NE(typeM, 0);
    EXPECT_TRUE(runUntil([&] { return !pane.matching(QStringLiteral("принимает настройки")).isEmpty(); }, 2000));
}
