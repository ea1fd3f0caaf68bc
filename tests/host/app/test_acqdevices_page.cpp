// The example examples/acqdevices.kvx: the D24 device read through the KADC
// library. A timer asks the device once a second; four indicators show its
// voltages, one its temperature and one the GPS synchronisation flag. The test
// loads the simulated library's demo devices (what KUV_KADC_DEMO gives a user),
// opens the example, runs it on the data server's stepped clock, checks the
// readings and writes the page as acqdevices-page.png into the build folder.
// With KUV_WRITE_EXAMPLES=<folder> the example is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <Flux.h>
#include <KadcSim.h>

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// Registered in SetUp before the frame exists, so the classes are known both when build() drops
// the parts and when the finished project is opened.
const char* const kModules[] = {"KuvD24", "KuvTimer", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/acqdevices.kvx"); }

// Rectangles are x, y, width, height on the operator page and must stay inside the 660 by 260 page
// that build() sets: the lowest ends at 204 + 44 = 248. The captions from above() need 22 pixels
// over each indicator; for the voltages at 116 they start at 94, below the end of kHow at 84.
const QRect kTitle(20, 10, 620, 30), kHow(20, 44, 620, 40);
const QRect kU[4] = {{20, 116, 140, 44}, {170, 116, 140, 44}, {320, 116, 140, 44}, {470, 116, 140, 44}};
const QRect kTemp(20, 204, 200, 44), kGps(240, 204, 300, 44);
// Captions of the indicators, just above them.
QRect above(const QRect& r) { return {r.left(), r.top() - 22, r.width(), 20}; }
// These captions are also the keys shownValue() looks up, so they must match the ones stored in
// the example file.
const char* const kUNames[4] = {"U1, В", "U2, В", "U3, В", "U4, В"};

class AcqDevicesPage : public ExampleTest {
public:
    void SetUp() override {
        kadcsim::reset();
        kadcsim::loadDemoDevices();
        // The variable names the simulated library, so it is set before the base set-up, the
        // modules and the frame get a chance to load one.
        qputenv("KUV_KADC_LIBRARY", QByteArray::fromStdString(kadcsim::libraryPath()));
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }
    void TearDown() override {
        // The base tear-down goes first so that its own closing is counted too, and the balance is
        // read before reset() touches the simulator.
        AppTest::TearDown();
        // Every read closed what it opened.
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
        kadcsim::reset();
    }

    // Returns void because ASSERT_TRUE needs that; a failed assertion leaves only build(), not its
    // caller.
    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Устройство D24"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 660, 260};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "D24: напряжения, температура и GPS раз в секунду (пуск F5)", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Как запустить", kHow,
              "Без прибора: KUV_KADC_DEMO=1 kuvview acqdevices.kvx (устройство 6 демо-набора: Kuv-D24 № 2401). "
              "Другое устройство: настройки блока Kuv D24 в режиме разработки.",
              9);
        const std::int32_t timer = block("Kuv.Timer.1", "Таймер", {20, 80});
        // Put by dispatch id straight on the control. The timer is a block of the design view
        // only, so there is no twin to keep equal, which is what set() would do.
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t d24 = block("Kuv.KuvD24.1", "Прибор D24", {120, 80});
        set(d24, QStringLiteral("Device"), Variant(QStringLiteral("6")));
        link(timer, 2, d24, 1);
        // Voltage i comes from contact 2 + i, so U1 to U4 use contacts 2 to 5; the temperature
        // follows on 6 and the GPS flag on 8.
        for (int i = 0; i < 4; ++i) {
            const std::int32_t u = shown("Kuv.TableCtrl.1", kUNames[i], {240, 20 + 70 * i}, kU[i]);
            set(u, QStringLiteral("Digits"), Variant(QStringLiteral("0.01")));
            link(d24, 2 + i, u, 1);
            // label() takes plain char pointers. The temporary byte arrays live until the end of
            // the whole call, so the pointers stay valid inside it.
            label(QStringLiteral("Подпись %1").arg(i + 1).toUtf8().constData(), above(kU[i]),
                  QStringLiteral("Напряжение %1, В").arg(i + 1).toUtf8().constData(), 10);
        }
        const std::int32_t t = shown("Kuv.TableCtrl.1", "Температура, °C", {360, 60}, kTemp);
        set(t, QStringLiteral("Digits"), Variant(QStringLiteral("0.1")));
        link(d24, 6, t, 1);
        label("Подпись температуры", above(kTemp), "Температура, °C", 10);
        const std::int32_t gps = shown("Kuv.TableCtrl.1", "GPS (128: есть)", {360, 160}, kGps);
        set(gps, QStringLiteral("Digits"), Variant(QStringLiteral("1")));
        link(d24, 8, gps, 1);
        label("Подпись GPS", above(kGps), "GPS: 128 - синхронизирован", 10);
    }
};

} // namespace

// Writes into the folder the variable names, while the next test reads examplePath(); a changed
// page is tested only once its file is in the examples folder.
TEST_F(AcqDevicesPage, Write) {
    if (!writeExample("acqdevices.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(AcqDevicesPage, TheTimerReadsTheDemoD24OntoTheIndicators) {
    openCleanly(examplePath());
    flux::FluxServer& server = flux::FluxServer::instance();
    // With the stepped clock, server time moves by advance() and not by waiting, so the timer's
    // ticks do not depend on the speed of the machine.
    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // Taken after the start, so that library calls made while starting do not count as timer
    // reads.
    const std::size_t readsBefore = kadcsim::callLog().size();
    // Three steps of the timer's one-second period; each pump lets the posted messages of that
    // step reach the indicators.
    for (int i = 0; i < 3; ++i) {
        server.advance(1.0);
        pump(60);
    }
    // The readings may arrive later than the steps. Zero stands for "nothing shown yet", which
    // works because the expected temperature is 23.5.
    ASSERT_TRUE(pumpUntil([&] { return shownValue("Температура, °C") != 0.0f; }, 3000));
    EXPECT_GT(kadcsim::callLog().size(), readsBefore);
    // The demo device's values. None has more decimals than its indicator's Digits step (-3.75
    // with 0.01, 23.5 with 0.1), so rounding for display cannot change them.
    const float expected[4] = {1.25f, 2.5f, -3.75f, 5.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(shownValue(kUNames[i]), expected[i]) << kUNames[i];
    EXPECT_FLOAT_EQ(shownValue("Температура, °C"), 23.5f);
    EXPECT_FLOAT_EQ(shownValue("GPS (128: есть)"), 128.0f);

    frame->widget()->resize(760, 480);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("acqdevices-page.png"))));
    // Two colours inside the temperature box show that something is drawn there, not just a flat
    // background.
    EXPECT_GE(colours(page, kTemp), 2);

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
    // The server is one shared instance, so the clock is set back for the tests that run after
    // this one in the same process.
    server.setClock(flux::FluxClock::RealTime);
}
