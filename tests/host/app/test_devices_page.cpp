// The example examples/devices.kvx: the PSM-2010 power supply driven through
// its measuring program. Two sliders set the voltage and current limits, a push
// button switches the output, and two indicators show what the supply measures
// on its load. The test opens the example, runs it on the unit service's
// stepped clock, switches the output on, checks the current-limited and the
// voltage-limited readings and writes the page as devices-page.png into the
// build folder. With KUV_WRITE_EXAMPLES=<folder> the example is built through
// the frame and written there instead.
#include "app_fixture.h"

#include <Instruments.h>

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvPSM2010", "KuvHorSlider", "KuvPush", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/devices.kvx"); }

const QRect kTitle(20, 10, 560, 30), kVoltage(20, 60, 300, 45), kCurrent(20, 120, 300, 45), kPush(20, 180, 160, 36),
    kShownU(360, 60, 200, 44), kShownI(360, 120, 200, 44);

class DevicesPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        unit::UnitService::instance().setManualClock(0);
        makeFrame();
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Блок питания"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 600, 240};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "PSM-2010: пуск F5, затем U, I и выход", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        const std::int32_t u = slider("Напряжение, В", {40, 220}, kVoltage, 0, 30, 1, 12);
        const std::int32_t i = slider("Ток, А", {40, 300}, kCurrent, 0, 3, 0.1f, 1);
        const std::int32_t push = shown("Kuv.Push.1", "Выход", {40, 380}, kPush);
        set(push, QStringLiteral("Текст во включенном состоянии"), Variant(QStringLiteral("Выход включён")));
        set(push, QStringLiteral("Текст в выключенном состоянии"), Variant(QStringLiteral("Выход выключен")));
        const std::int32_t psu = block("Kuv.PSM2010.1", "Источник питания PSM-2010", {220, 280});
        const std::int32_t shownU = shown("Kuv.TableCtrl.1", "U, В", {400, 240}, kShownU);
        const std::int32_t shownI = shown("Kuv.TableCtrl.1", "I, А", {400, 320}, kShownI);
        link(u, 1, psu, 1);
        link(i, 1, psu, 2);
        link(push, 1, psu, 3);
        link(psu, 4, shownU, 1);
        link(psu, 5, shownI, 1);
    }
    // The unit service's clock and the window timers move on; the program measures.
    void step(double seconds) {
        unit::UnitService::instance().advance(seconds);
        unit::UnitService::instance().pollAll();
        pump(30);
    }
};

} // namespace

TEST_F(DevicesPage, Write) {
    if (!writeExample("devices.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(DevicesPage, TheSupplyMeasuresItsLoadWithinBothLimits) {
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    auto psu = std::dynamic_pointer_cast<unit::Psm2010Program>(
        unit::UnitService::instance().program(QString::fromLatin1(unit::kPsm2010Program)));
    ASSERT_TRUE(psu);
    step(1.0);
    EXPECT_EQ(shownValue("U, В"), 0.0f);   // the output is off

    const HWND push = windowOf("Выход");
    ASSERT_TRUE(push);
    SendMessage(push, WM_MOUSEMOVE, 0, MAKELPARAM(50, 15));
    SendMessage(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 15));
    SendMessage(push, WM_LBUTTONUP, 0, MAKELPARAM(50, 15));
    pump(30);
    step(1.0);
    // 12 V and 1 A on 10 ohms: the current limit holds the voltage at 10 V.
    EXPECT_FLOAT_EQ(shownValue("U, В"), 10.0f);
    EXPECT_FLOAT_EQ(shownValue("I, А"), 1.0f);
    // A smaller load: the voltage limit holds.
    psu->setLoad(20.0);
    step(1.0);
    EXPECT_FLOAT_EQ(shownValue("U, В"), 12.0f);
    EXPECT_FLOAT_EQ(shownValue("I, А"), 0.6f);

    frame->widget()->resize(700, 640);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("devices-page.png"))));

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
}
