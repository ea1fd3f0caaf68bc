// The example examples/sensornet.kvx: a thermocouple thermometer of the sensor
// network. The S14 block finds its device through the device server (its
// data-server channel and parameter set), writes its own settings to it once, and
// sends the temperature to a digital
// indicator, the channel name, serial number and node to the information
// fields. The test starts the simulated device server in the process with the
// device that examples/sensornet-server.json gives kuvsensornetd, opens the
// example, runs it on stepped steady time, checks what the indicators show and
// writes the page as sensornet-page.png into the build folder. With
// KUV_WRITE_EXAMPLES=<folder> the example is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <Flux.h>
#include <SensorNetSim.h>

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvS14", "KuvLabelText", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/sensornet.kvx"); }

const QRect kTitle(20, 10, 620, 30), kHow(20, 44, 620, 54), kTempBox(20, 126, 220, 50), kNodeBox(260, 126, 120, 50),
    kNameBox(20, 208, 300, 30), kSerialBox(340, 208, 300, 30);
// Captions of the indicators, just above them.
QRect above(const QRect& r) { return {r.left(), r.top() - 22, r.width(), 20}; }

// What examples/sensornet-server.json and sensornet-flux.json give a user.
constexpr std::uint64_t kNetSerial = 1, kSerial = 0xC0FFEE;
constexpr std::int32_t kNode = 7;

class SensorNetPage : public ExampleTest {
public:
    void SetUp() override {
        setSteppedSteadyTime(true);
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }
    void TearDown() override {
        AppTest::TearDown();
        sim.stop();
        setSteppedSteadyTime(false);
    }
    void startServer() {
        sim.addNetDevice(kNetSerial);
        sensornet::sim::SimSensor s;
        s.type = 10;
        s.serial = kSerial;
        s.netIndex = 0;
        s.nodeIndex = kNode;
        sensornet::sim::SimChannel c;
        c.name = "TC-1";
        c.frequency = 4;
        c.value = 21.5;
        s.channels = {c};
        sim.addSensor(s);
        // The device's own settings: type 9 at 4 Hz, ADC correction 1.01 and offset 0.002.
        namespace wire = sensornet::sim::wire;
        sensornet::sim::ParamEntry tc = sensornet::sim::ParamEntry::make(wire::kTypeThermocouple, 8);
        tc.setI32(0, 9);
        tc.setF32(4, 4.0f);
        sensornet::sim::ParamEntry adc = sensornet::sim::ParamEntry::make(wire::kTypeAdcCalibration, 20);
        adc.setF32(12, 1.01f);
        adc.setF32(16, 0.002f);
        sim.setParamSet(0, sensornet::sim::makeParamSet(10, kSerial, kNode, {"TC-1"}, {tc, adc}));
        ASSERT_TRUE(sim.start());
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Термометр S14"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 660, 250};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "Сеть датчиков: термометр термопары S14 (пуск F5)", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Как запустить", kHow,
              "Сервер устройств: kuvsensornetd examples/sensornet-server.json; каналы сервера данных: "
              "examples/sensornet-flux.json как ~/.config/kuvview/flux.json; затем kuvview sensornet.kvx.",
              9);
        const std::int32_t s14 = block("Kuv.S14.1", "Термометр S14", {40, 80});
        const std::int32_t temp = shown("Kuv.TableCtrl.1", "Температура, °C", {180, 20}, kTempBox);
        const std::int32_t node = shown("Kuv.TableCtrl.1", "Нода", {180, 100}, kNodeBox);
        const std::int32_t name = shown("Kuv.LabelText.1", "Канал", {180, 180}, kNameBox);
        const std::int32_t serial = shown("Kuv.LabelText.1", "Серийный номер", {180, 260}, kSerialBox);
        set(temp, QStringLiteral("Digits"), Variant(QStringLiteral("0.01")));
        set(node, QStringLiteral("Digits"), Variant(QStringLiteral("1")));
        label("Подпись температуры", above(kTempBox), "Температура, °C", 10);
        label("Подпись ноды", above(kNodeBox), "Нода", 10);
        label("Подпись канала", {20, 186, 300, 20}, "Канал сервера данных:", 9);
        label("Подпись номера", {340, 186, 300, 20}, "Серийный номер датчика:", 9);
        link(s14, 5, temp, 1);
        link(s14, 10, node, 1);
        link(s14, 6, name, 1);
        link(s14, 7, serial, 1);
    }
    // Steady time in 10 ms steps until done (at most maxMs of it); the workers' values are handled meanwhile.
    bool stepUntil(const std::function<bool()>& done, std::uint64_t maxMs) {
        for (std::uint64_t t = 0; t < maxMs; t += 10) {
            if (done()) return true;
            advanceSteadyTime(10);
            waitHandlingSent([] { return false; }, 1);
            pump(1);
        }
        return done();
    }

    sensornet::sim::SensorNetSim sim;
};

} // namespace

TEST_F(SensorNetPage, Write) {
    if (!writeExample("sensornet.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(SensorNetPage, TheThermometerShowsItsTemperatureAndDevice) {
    startServer();
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    ASSERT_TRUE(stepUntil([&] { return shownProperty("Температура, °C", 2).toFloat() != 0.0f; }, 10000));
    EXPECT_FLOAT_EQ(shownProperty("Температура, °C", 2).toFloat(), 21.5f);
    ASSERT_TRUE(stepUntil([&] { return shownProperty("Нода", 2).toFloat() != 0.0f; }, 5000));
    EXPECT_FLOAT_EQ(shownProperty("Нода", 2).toFloat(), float(kNode));
    EXPECT_EQ(shownProperty("Канал", 5).toString(), QStringLiteral("TC-1"));
    EXPECT_EQ(shownProperty("Серийный номер", 5).toString(), QStringLiteral("c0ffee"));
    // The block's own settings ("Напряжение", 1 Гц, correction 1, offset 0) went to the device once.
    ASSERT_TRUE(stepUntil([&] { return !sim.writes(0).empty(); }, 5000));
    stepUntil([] { return false; }, 2000);
    const std::vector<sensornet::sim::ParamSet> writes = sim.writes(0);
    ASSERT_EQ(writes.size(), 1u);
    const sensornet::sim::ParamEntry* written = writes[0].findEntry(sensornet::sim::wire::kTypeThermocouple);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->i32(0).value_or(-1), 0);
    EXPECT_EQ(written->f32(4).value_or(-1), 1.0f);
    const sensornet::sim::ParamEntry* calibration = writes[0].findEntry(sensornet::sim::wire::kTypeAdcCalibration);
    ASSERT_NE(calibration, nullptr);
    EXPECT_EQ(calibration->f32(12).value_or(-1), 1.0f);
    EXPECT_EQ(calibration->f32(16).value_or(-1), 0.0f);

    frame->widget()->resize(760, 480);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("sensornet-page.png"))));
    EXPECT_GE(colours(page, kTempBox), 2);

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
}
