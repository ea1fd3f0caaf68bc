// The example examples/panel.kvx: a panel of knobs, selectors, buttons, lists,
// text fields, a calendar, a bit mask and block frames, each wired to what shows
// its value, with a sound alarm and a speech output behind the buttons. The test
// opens it, runs it, works the controls with the platform's messages and checks
// that their partners show the values (and that the alarm and the speech were
// heard); the page is written as panel-page-<n>.png into the build folder.
// With KUV_WRITE_EXAMPLES=<folder> the example is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <test_host.h>

#include <kuv/commctrl.h>
#include <kuv/control.h>
#include <kuv/protocol.h>
#include <kuv/sound.h>
#include <kuv/speech.h>
#include <kuv/window.h>

#include <QDate>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {
    "KuvInfinitySelector", "KuvSelector",   "KuvLineSelector", "KuvKnob",        "KuvStdNewPush", "KuvIconicPush",
    "KuvComboBox",         "KuvListBox",    "KuvTextField",    "KuvCheckBox",    "KuvDateTime",   "KuvBitMask",
    "KuvSound",            "KuvTextToSpeech", "KuvTableLCD",   "KuvTable",       "KuvLampInd",    "KuvLabelText",
    "KuvStdLabelText",     "KuvIncrement", "KuvDivisionRem",  "KuvEqual"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/panel.kvx"); }

// Places on the operator page.
const QRect kTitle(20, 4, 960, 36);
const QRect kSetFrame(10, 44, 480, 300);
const QRect kEndless(24, 64, 150, 150), kEndlessDigits(190, 74, 220, 60);
const QRect kNumeric(190, 140, 160, 50), kNumericDigits(360, 145, 110, 40);
const QRect kLine(24, 236, 456, 60), kLineDigits(24, 300, 100, 36);
const QRect kKnob(500, 50, 150, 150), kKnobDigits(660, 100, 110, 40);
const QRect kPush(500, 220, 130, 36), kPushLamp(640, 214, 46, 46), kPushCount(500, 268, 130, 40);
const QRect kIconic(700, 210, 56, 56);
const QRect kCheck(800, 50, 180, 28), kCheckLamp(940, 84, 40, 40);
const QRect kCombo(790, 130, 190, 26), kComboText(790, 160, 190, 28);
const QRect kList(790, 196, 190, 110);
const QRect kTextFrame(10, 352, 480, 150), kTextField(24, 376, 300, 110), kTextEcho(340, 376, 140, 40);
const QRect kDate(500, 320, 200, 28), kDateText(710, 320, 270, 28);
const QRect kMask(500, 380, 480, 64), kMaskDigits(500, 452, 120, 40);

class PanelPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    // A component of both views: its block at `block` in the design view, its face at r on the operator page.
    std::int32_t shown(const char* progId, const char* caption, QPoint block, const QRect& r) {
        const std::int32_t d = drop(progId, QString::fromUtf8(caption), block.x(), block.y(), Views::Both);
        place(d, r.x(), r.y(), r.width(), r.height());
        return d;
    }
    std::int32_t frameOf(const char* caption, const QRect& r, const char* text) {
        const std::int32_t f = shown("KUV.BlockCtrl.1", caption, {900, 40 + 70 * frames++}, r);
        set(f, QStringLiteral("Text"), Variant(QString::fromUtf8(text)));
        // The caption sits at the middle of the right edge, where the frame holds nothing.
        set(f, QStringLiteral("Alignment"), Variant(QStringLiteral("По правому краю")));
        return f;
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Панель"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 620};
        c.m_pages.front().startVisibility = true;

        const std::int32_t title = shown("Kuv.StdLabelText.1", "Заголовок", {40, 20}, kTitle);
        set(title, QStringLiteral("String"), Variant(QStringLiteral("Панель задатчиков и кнопок")));
        set(title, QStringLiteral("TextSize"), Variant(std::int16_t(20)));
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        frameOf("Рамка задатчиков", kSetFrame, "Задатчики");
        frameOf("Рамка текста", kTextFrame, "Текст");

        const std::int32_t endless = shown("Kuv.InfinitySelectorCtrl.1", "Селектор", {40, 100}, kEndless);
        const std::int32_t endlessDigits = shown("Kuv.TableLCDCtrl.1", "Селектор (цифры)", {220, 100}, kEndlessDigits);
        set(endlessDigits, QStringLiteral("TextSize"), Variant(24.0f));
        link(endless, 1, endlessDigits, 1);

        const std::int32_t numeric = shown("Kuv.Selector.1", "Число", {40, 180}, kNumeric);
        const std::int32_t numericDigits = shown("Kuv.TableCtrl.1", "Число (цифры)", {220, 180}, kNumericDigits);
        link(numeric, 1, numericDigits, 1);

        const std::int32_t line = shown("Kuv.LineSelector.1", "Шкала", {40, 260}, kLine);
        const std::int32_t lineDigits = shown("Kuv.TableCtrl.1", "Шкала (цифры)", {220, 260}, kLineDigits);
        link(line, 1, lineDigits, 1);

        const std::int32_t knob = shown("Kuv.Knob.1", "Ручка", {40, 340}, kKnob);
        set(knob, QStringLiteral("Max"), Variant(std::int32_t(100)));
        const std::int32_t knobDigits = shown("Kuv.TableCtrl.1", "Ручка (цифры)", {220, 340}, kKnobDigits);
        link(knob, 1, knobDigits, 1);

        // The push button's pulse (1, then 0 in the same call) is counted: the count is shown and
        // each press switches the lamp on or off (lit at an odd count); it sounds the alarm too.
        // The picture button speaks the text field.
        const std::int32_t push = shown("Kuv.StdPush.1", "Сигнал", {400, 100}, kPush);
        const std::int32_t presses = drop("Kuv.Increment.1", QStringLiteral("Нажатия"), 400, 180);
        const std::int32_t pushCount = shown("Kuv.TableCtrl.1", "Нажатия (число)", {580, 20}, kPushCount);
        set(pushCount, QStringLiteral("Digits"), Variant(QStringLiteral("1")));
        const std::int32_t parity = drop("Kuv.DivisionRem.1", QStringLiteral("Чётность нажатий"), 580, 180);
        set(parity, QStringLiteral("Second"), Variant(2.0f));
        const std::int32_t odd = drop("Kuv.Equal.1", QStringLiteral("Нечётное нажатие"), 580, 260);
        set(odd, QStringLiteral("Second"), Variant(1.0f));
        const std::int32_t pushLamp = shown("Kuv.LampInd.1", "Лампа сигнала", {580, 100}, kPushLamp);
        const std::int32_t alarm = drop("KUV.Sound.1", QStringLiteral("Сирена"), 400, 580);
        set(pushLamp, QStringLiteral("currentStatus"), Variant(false));   // dark until the first press
        link(push, 1, presses, 2);
        link(presses, 3, pushCount, 1);
        link(presses, 3, parity, 1);
        link(parity, 3, odd, 1);
        link(odd, 3, pushLamp, 1);
        link(push, 1, alarm, 1);

        const std::int32_t check = shown("KUV.CheckBox.1", "Флажок", {400, 260}, kCheck);
        set(check, QStringLiteral("Name"), Variant(QStringLiteral("Насос в работе")));
        const std::int32_t checkLamp = shown("Kuv.LampInd.1", "Лампа флажка", {580, 260}, kCheckLamp);
        set(checkLamp, QStringLiteral("currentStatus"), Variant(false));
        link(check, 1, checkLamp, 1);

        const std::int32_t combo = shown("KUV.KuvComboBox.1", "Режим", {400, 340}, kCombo);
        set(combo, QStringLiteral("Data"), Variant(QStringLiteral("Ручной;Автомат;Наладка")));
        const std::int32_t comboText = shown("Kuv.LabelText.1", "Режим (метка)", {580, 340}, kComboText);
        link(combo, 1, comboText, 1);
        const std::int32_t list = shown("KUV.ListBox.1", "Список", {400, 420}, kList);
        set(list, QStringLiteral("Данные списка"), Variant(QStringLiteral("Насос 1;Насос 2;Задвижка;Клапан")));

        const std::int32_t text = shown("KUV.TextField.1", "Сообщение", {40, 420}, kTextField);
        set(text, QStringLiteral("Text"), Variant(QStringLiteral("Насос включён")));
        const std::int32_t echo = shown("Kuv.LabelText.1", "Сообщение (метка)", {220, 420}, kTextEcho);
        const std::int32_t speech = drop("KUV.TextToSpeech.1", QStringLiteral("Голос"), 220, 500);
        const std::int32_t iconic = shown("Kuv.IconicPush.1", "Сказать", {40, 500}, kIconic);
        link(text, 1, echo, 1);
        link(text, 1, speech, 1);
        link(iconic, 1, text, 2);

        const std::int32_t date = shown("KUV.DateTimeCtrl.1", "Дата", {760, 100}, kDate);
        const std::int32_t dateText = shown("Kuv.LabelText.1", "Дата (метка)", {760, 180}, kDateText);
        link(date, 1, dateText, 1);

        const std::int32_t mask = shown("KUV.BitMask.1", "Маска", {760, 260}, kMask);
        set(mask, QStringLiteral("BitQuantity"), Variant(std::int32_t(8)));
        const std::int32_t maskDigits = shown("Kuv.TableCtrl.1", "Маска (число)", {760, 340}, kMaskDigits);
        link(push, 1, mask, 1);
        link(mask, 2, maskDigits, 1);
    }

    void mouse(HWND h, UINT msg, QPoint p) {
        SendMessage(h, msg, msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
    }
    void click(HWND h, QPoint p) {
        mouse(h, WM_MOUSEMOVE, p);
        mouse(h, WM_LBUTTONDOWN, p);
        mouse(h, WM_LBUTTONUP, p);
        pump(30);
    }
    void key(HWND h, UINT vk, int times = 1) {
        for (int i = 0; i < times; ++i) {
            SendMessage(h, WM_KEYDOWN, vk, 1);
            SendMessage(h, WM_KEYUP, vk, 1);
        }
        pump(30);
    }

    int frames = 0;
};

} // namespace

TEST_F(PanelPage, Write) {
    if (!writeExample("panel.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(PanelPage, WorkedByTheOperatorTheControlsDriveWhatThePageShows) {
    SoundRecorder sounds;
    SpeechRecorder voice({SpeechVoice{QStringLiteral("ru"), QStringLiteral("Russian")}}, 200);
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    frame->widget()->resize(1100, 780);
    frame->widget()->show();
    pump(300);
    const QImage first = shot();
    ASSERT_FALSE(first.isNull());
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("panel-page-1.png"))));
    for (const QRect& r : {kEndless, kNumeric, kLine, kKnob, kPush, kIconic, kCheck, kCombo, kList, kTextField, kDate,
                           kMask, kSetFrame, kTextFrame, kPushCount})
        EXPECT_GE(colours(first, r), 2) << "a face at " << r.x() << "," << r.y();
    // The date label shows the calendar's date from the run start on.
    EXPECT_EQ(shownProperty("Дата (метка)", 5).toString(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    // The endless selector turned half a turn clockwise from its cursor straight up.
    const HWND endless = windowOf("Селектор");
    ASSERT_TRUE(endless);
    mouse(endless, WM_MOUSEMOVE, {75, 38});
    mouse(endless, WM_LBUTTONDOWN, {75, 38});
    for (int i = 1; i <= 60; ++i) {
        const double a = -M_PI / 2 + M_PI * i / 60;
        mouse(endless, WM_MOUSEMOVE, {int(std::lround(75 + 37 * std::cos(a))), int(std::lround(75 + 37 * std::sin(a)))});
    }
    mouse(endless, WM_LBUTTONUP, {75, 112});
    // The digit display, the scale and the knob stepped up by keys on their hosted controls.
    for (const char* caption : {"Число", "Шкала", "Ручка"}) {
        const HWND h = windowOf(caption);
        ASSERT_TRUE(h) << caption;
        const HWND inner = GetDlgItem(h, 1001);
        ASSERT_TRUE(inner) << caption;
        key(inner, VK_UP, 3);
        key(inner, VK_RIGHT, 3);
    }
    // The check box and the push button clicked, the mode chosen in the combo box.
    const HWND check = windowOf("Флажок");
    ASSERT_TRUE(check);
    click(GetDlgItem(check, 1), {3, 3});
    // Each press of the momentary button is counted; its lamp is lit after an odd number of presses.
    EXPECT_FALSE(shownProperty("Лампа сигнала", 2).toBool());
    for (int press = 1; press <= 3; ++press) {
        click(windowOf("Сигнал"), {60, 18});
        EXPECT_EQ(shownValue("Нажатия (число)"), float(press));
        EXPECT_EQ(shownProperty("Лампа сигнала", 2).toBool(), press % 2 == 1) << press;
    }
    const HWND combo = windowOf("Режим");
    ASSERT_TRUE(combo);
    key(GetDlgItem(combo, 1), VK_DOWN);
    // The picture button makes the text field send its text: to the label and to the voice.
    click(windowOf("Сказать"), {28, 28});
    pump(800);
    const QImage later = shot();
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("panel-page-2.png"))));

    struct Moved {
        const char* what;
        QRect place;
    };
    const Moved moved[] = {{"endless selector", kEndless}, {"its digits", kEndlessDigits},
                           {"numeric digits", kNumericDigits}, {"scale digits", kLineDigits},
                           {"knob", kKnob},                 {"knob digits", kKnobDigits},
                           {"check lamp", kCheckLamp},      {"press count", kPushCount},
                           {"push lamp", kPushLamp},
                           {"combo text", kComboText},      {"text echo", kTextEcho},
                           {"mask digits", kMaskDigits}};
    for (const Moved& m : moved) EXPECT_GT(changedPixels(first, later, m.place), 0) << m.what << " did not change";
    // The push button's pulses sounded the alarm.
    EXPECT_FALSE(sounds.events().empty()) << "the alarm sounded";
    EXPECT_FALSE(voice.spoken().empty()) << "the text was spoken";
    frame->OnCommand(ID_RUN_STOP);
}
