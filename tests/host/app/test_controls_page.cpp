// The example examples/controls.kvx: an operator's desk of sliders, a toggle
// switch, a push button and the widget-based indicators, each control wired to
// indicators that show what it sends. The test opens it, runs it, works the
// controls with pointer messages and checks that their partners show the values;
// the page is written as controls-page-<n>.png into the build folder for a look.
// With KUV_WRITE_EXAMPLES=<folder> the example is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvHorSlider",  "KuvVertSlider",     "KuvSwitchUpDown", "KuvPush",
                                "KuvStdLabelText", "KuvLabelText",    "KuvTooltipText",  "KuvProcessIndicator",
                                "KuvFloatToStr", "KuvTable",          "KuvLampInd",      "KuvVertProcessInd",
                                "KuvEncoderS43E", "KuvTableLCD",      "KuvTextSplitter", "KuvStrViewer",
                                "KuvMessage"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/controls.kvx"); }

// Places on the operator page.
const QRect kTitle(150, 8, 500, 40);
const QRect kLevel(20, 60, 55, 500), kLevelBar(85, 60, 40, 500);
const QRect kSetpoint(150, 60, 500, 45), kSetpointDigits(670, 62, 160, 40), kSetpointText(670, 110, 200, 30);
const QRect kSetpointTip(150, 115, 300, 30);
const QRect kSwitch(150, 170, 70, 70), kSwitchLamp(240, 180, 50, 50), kProcess(150, 260, 300, 25);
const QRect kPush(330, 175, 100, 30), kPushLamp(450, 170, 50, 50);
const QRect kKnob(560, 160, 150, 150), kKnobDigits(730, 170, 220, 70);
const QRect kTable(560, 340, 420, 200), kMessage(150, 330, 380, 210);

class ControlsPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Пульт"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 620};
        c.m_pages.front().startVisibility = true;

        const std::int32_t title = shown("Kuv.StdLabelText.1", "Заголовок", {40, 40}, kTitle);
        set(title, QStringLiteral("String"), Variant(QStringLiteral("Пульт оператора")));
        set(title, QStringLiteral("TextSize"), Variant(std::int16_t(22)));
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));

        const std::int32_t level = shown("Kuv.VertSliderCtrl.1", "Уровень", {40, 120}, kLevel);
        set(level, QStringLiteral("Конечное значение"), Variant(100.0f));
        const std::int32_t levelBar = shown("Kuv.VertProcessInCtrl.1", "Уровень (индикатор)", {220, 120}, kLevelBar);
        set(levelBar, QStringLiteral("maxValue"), Variant(100.0f));
        link(level, 1, levelBar, 1);

        const std::int32_t setpoint = shown("Kuv.HorSliderCtrl.1", "Уставка", {40, 200}, kSetpoint);
        set(setpoint, QStringLiteral("Конечное значение"), Variant(100.0f));
        const std::int32_t digits = shown("Kuv.TableCtrl.1", "Уставка (цифры)", {220, 200}, kSetpointDigits);
        const std::int32_t toText = drop("Kuv.FloatToStr.1", QStringLiteral("Уставка (текст)"), 220, 280);
        set(toText, QStringLiteral("Precision"), Variant(std::int32_t(1)));
        const std::int32_t text = shown("Kuv.LabelText.1", "Уставка (метка)", {400, 240}, kSetpointText);
        const std::int32_t tip = shown("Kuv.KuvTooltipTextCtrl.1", "Подсказка", {400, 320}, kSetpointTip);
        link(setpoint, 1, digits, 1);
        link(setpoint, 1, toText, 1);
        link(toText, 2, text, 1);
        link(toText, 2, tip, 1);

        const std::int32_t sw = shown("Kuv.SwitchUpDown.1", "Тумблер", {600, 40}, kSwitch);
        const std::int32_t swLamp = shown("Kuv.LampInd.1", "Лампа тумблера", {780, 40}, kSwitchLamp);
        const std::int32_t process = shown("Kuv.ProcessIndicator.1", "Процесс", {780, 120}, kProcess);
        link(sw, 1, swLamp, 1);
        link(sw, 1, process, 1);

        const std::int32_t push = shown("Kuv.Push.1", "Кнопка", {600, 200}, kPush);
        const std::int32_t pushLamp = shown("Kuv.LampInd.1", "Лампа кнопки", {780, 200}, kPushLamp);
        link(push, 1, pushLamp, 1);
        // The push button raises the operator's message.
        const std::int32_t message = shown("Kuv.MessageCtrl.1", "Сообщение", {780, 280}, kMessage);
        set(message, QStringLiteral("String"), Variant(QStringLiteral("Насос включён")));
        link(push, 1, message, 1);

        const std::int32_t knob = shown("Kuv.KuvEncoderS43ECtrl.1", "Энкодер", {40, 480}, kKnob);
        const std::int32_t knobDigits = shown("Kuv.TableLCDCtrl.1", "Энкодер (цифры)", {220, 480}, kKnobDigits);
        set(knobDigits, QStringLiteral("TextSize"), Variant(30.0f));
        link(knob, 2, knobDigits, 1);

        // The set point's text cut at spaces: one column of the table, headed by the array's name.
        const std::int32_t words = drop("Kuv.TextSplitter.1", QStringLiteral("Уставка (массив)"), 400, 400);
        set(words, QStringLiteral("Delimiter"), Variant(QStringLiteral(" ")));
        set(words, QStringLiteral("sHelpString"), Variant(QStringLiteral("Уставка")));
        const std::int32_t table = shown("Kuv.StrViewer.1", "Таблица", {580, 400}, kTable);
        link(toText, 2, words, 1);
        link(words, 2, table, 1);
    }

    // A pointer press, moves and release in the control's client coordinates, as a user's.
    void drag(HWND h, QPoint from, QPoint to) {
        SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(from.x(), from.y()));
        SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x(), from.y()));
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        }
        SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(to.x(), to.y()));
        pump(50);
    }
    void click(HWND h, QPoint p) { drag(h, p, p); }
};

} // namespace

TEST_F(ControlsPage, Write) {
    if (!writeExample("controls.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(ControlsPage, WorkedByPointerTheControlsDriveWhatThePageShows) {
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    frame->widget()->resize(1100, 780);
    frame->widget()->show();
    pump(300);
    const QImage first = shot();
    ASSERT_FALSE(first.isNull());
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("controls-page-1.png"))));
    for (const QRect& r : {kTitle, kLevel, kSetpoint, kSwitch, kPush, kSwitchLamp, kPushLamp, kSetpointDigits})
        EXPECT_GE(colours(first, r), 2) << "a face at " << r.x() << "," << r.y();

    // The set point dragged from 0 to three quarters of its scale (track 27..471 of 500).
    const HWND setpoint = windowOf("Уставка");
    ASSERT_TRUE(setpoint);
    drag(setpoint, {27, 30}, {27 + 333, 30});
    // The level slider dragged from its bottom (row 471) up to 40 (rows 27..471 for 100..0).
    const HWND level = windowOf("Уровень");
    ASSERT_TRUE(level);
    drag(level, {45, 471}, {45, 471 - 178});
    // The switch and the push button clicked once each.
    const HWND sw = windowOf("Тумблер");
    const HWND push = windowOf("Кнопка");
    ASSERT_TRUE(sw && push);
    click(sw, {35, 35});
    click(push, {50, 15});
    // The knob turned half a turn clockwise from its cursor straight up (centre 75, 75, radius 37).
    const HWND knob = windowOf("Энкодер");
    ASSERT_TRUE(knob);
    SendMessage(knob, WM_MOUSEMOVE, 0, MAKELPARAM(75, 38));
    SendMessage(knob, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(75, 38));
    for (int i = 1; i <= 60; ++i) {
        const double a = -M_PI / 2 + M_PI * i / 60;
        SendMessage(knob, WM_MOUSEMOVE, MK_LBUTTON,
                    MAKELPARAM(int(std::lround(75 + 37 * std::cos(a))), int(std::lround(75 + 37 * std::sin(a)))));
    }
    SendMessage(knob, WM_LBUTTONUP, 0, MAKELPARAM(75, 112));
    pump(800);   // animations and the marquee run
    const QImage later = shot();
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("controls-page-2.png"))));

    struct Moved {
        const char* what;
        QRect place;
    };
    const Moved moved[] = {{"set point", kSetpoint},        {"its digits", kSetpointDigits}, {"its label", kSetpointText},
                           {"level", kLevel},        {"level bar", kLevelBar},
                           {"switch", kSwitch},              {"switch lamp", kSwitchLamp}, {"process marquee", kProcess},
                           {"push button", kPush},           {"push lamp", kPushLamp},
                           {"knob", kKnob},                  {"knob digits", kKnobDigits}, {"table", kTable},
                           {"message", kMessage}};
    for (const Moved& m : moved) EXPECT_GT(changedPixels(first, later, m.place), 0) << m.what << " did not change";
    // The tooltip's area is invisible while running; its balloon (on hover) holds the set point's text.
    const std::int32_t tip = recordOf(QStringLiteral("Подсказка"), true);
    ASSERT_GE(tip, 0);
    Variant tipText;
    ASSERT_EQ(getProperty(frame->common().m_components[std::size_t(tip)].control.get(), 1, &tipText), S_OK);
    EXPECT_EQ(tipText.toString(), QStringLiteral("75"));
    frame->OnCommand(ID_RUN_STOP);
}
