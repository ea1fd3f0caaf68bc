// The horizontal slider through the test host, driven by synthetic mouse messages.
#include <SliderMath.h>
#include <component_rig.h>
#include "../control_threads.h"

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.HorSliderCtrl.1");

// The ids run on by position from 1, so a name put in the middle shifts those behind it. ID_BACKUP
// comes out as 15 and ID_SCALE as 25, the same numbers the name test checks for backColorUp and
// Scale.
enum : DISPID {
    ID_TEXTSIZE = 1, ID_TEXTSTYLE, ID_VALUE, ID_FROM, ID_TO, ID_STEP, ID_ACCURACY, ID_GAP, ID_MARKS, ID_UNDERLINE,
    ID_CURSORWIDTH, ID_SIDEWIDTH, ID_VALUEVISIBLE, ID_TEXTCOLOR, ID_BACKUP, ID_BACKDOWN, ID_SIDEUP, ID_SIDEDOWN,
    ID_CURSORUP, ID_CURSORDOWN, ID_FORM, ID_LINEARVISIBLE, ID_ORIENTATION, ID_ENABLED, ID_SCALE
};

// Geometry of the default 500 x 45 slider: the track from y 22 to 40, the scale from x 27 to 471.
constexpr int kTrackY = 30;
// Both lie outside the scale (27 to 471), so a press there meets a side button and not the track
// or the cursor.
constexpr int kLeftButtonX = 10, kRightButtonX = 490;

// Contact 1 of the slider is linked to contact 2 of a probe, so each value the slider sends out
// ends up in probe->received. The tests act through messages or properties and then read that
// list. Properties show the state, the probe shows what the partners were told.
class HorSlider : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvHorSlider"));
        slider = &host.create(kProgId, true, 0, QRect(10, 10, 500, 45));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(*slider, 1, *pc, 2);
    }
    // The test pointer and the stepped clock are set through free functions, not through the host,
    // so they would outlast the fixture and reach the next test.
    void TearDown() override {
        setCursorPosForTest(nullptr);
        setSteppedSteadyTime(false);
    }

    // A failed ASSERT leaves only put() itself. The calling test goes on, so look at the first
    // failure in the output and not at the ones that follow from it.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*slider, id, v), S_OK) << id; }
    // Setting the value sends it to the probe as well. Clearing afterwards means that sent() holds
    // only what the next action causes. Events recorded by the host stay and need
    // host.clearEvents().
    void setValue(float v) {
        put(ID_VALUE, Variant(v));
        probe->clear();
    }
    float value() { return host.get(*slider, ID_VALUE).toFloat(); }
    std::vector<float> sent() const { return floatsOf(*probe); }

    // Coordinates are client pixels. A move carries no button flag, even in the middle of a drag.
    // A negative x such as -50 travels as a signed 16-bit low word.
    LRESULT mouse(UINT msg, int x, int y) {
        return SendMessage(slider->wnd, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // The pointer comes to the place first, as a real one does (the hover tracking sees it there).
    void press(int x, int y = kTrackY) {
        mouse(WM_MOUSEMOVE, x, y);
        // Lets whatever the move has queued run before the button goes down.
        processPending();
        mouse(WM_LBUTTONDOWN, x, y);
    }
    void release(int x, int y = kTrackY) { mouse(WM_LBUTTONUP, x, y); }
    void move(int x, int y = kTrackY) { mouse(WM_MOUSEMOVE, x, y); }
    // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages, hence the
    // conversion. The notches travel in the high word, 120 to a notch.
    void wheel(int delta, QPoint client = QPoint(200, kTrackY)) {
        const QPoint s = ClientToScreen(slider->wnd, client);
        SendMessage(slider->wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(s.x(), s.y()));
    }
    void focus() { SendMessage(slider->wnd, WM_SETFOCUS, 0, 0); }
    // The pixel of a value on the default scale (27 + 444 (v - from) / (to - from)).
    static int pixel(float v, float from = 0, float to = 10) { return int(27 + 444 * (v - from) / (to - from)); }

    // Call this before the press whose repeat is to be timed, so that the waiting counts from a
    // clock that advance() moves.
    void stepped() { setSteppedSteadyTime(true); }
    // Moving the clock alone fires nothing; the pending work has to be pumped for a timer that
    // came due to run.
    void advance(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    // Steps the clock by `grain` up to `total` ms and notes the time of each value sent.
    std::vector<std::pair<std::uint64_t, float>> timeline(std::uint64_t total, std::uint64_t grain = 5) {
        // Times count from this call, not from the press, and are rounded up to the next multiple
        // of grain, so expected times must be multiples of it. Values received before the call are
        // skipped by starting at the present size; the probe must not be cleared while this runs.
        // A remainder of total smaller than grain is not stepped.
        std::vector<std::pair<std::uint64_t, float>> out;
        std::size_t seen = probe->received.size();
        for (std::uint64_t t = grain; t <= total; t += grain) {
            advance(grain);
            for (; seen < probe->received.size(); ++seen) out.push_back({t, probe->received[seen].asFloat()});
        }
        return out;
    }

    // The slider sits at (10, 10) in the host, so it is drawn into a larger image and cut out
    // again; the result then uses the slider's client coordinates. The opaque black fill makes
    // places that were not painted read as 0.
    QImage face() {
        QImage img(520, 65, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(*slider, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 500, 45);
    }

    TestHost host;
    // Both pointers refer to objects made by the host. After host.destroy(*slider) the pointer
    // must not be used again, so a test that needs the window handle copies it first.
    TestHost::Component* slider = nullptr;
    Probe* probe = nullptr;
};

} // namespace

TEST_F(HorSlider, CreationContactsAndNames) {
    EXPECT_EQ(host.get(*slider, DISPID_KUV_WIDTH).toInt(), 500);
    EXPECT_EQ(host.get(*slider, DISPID_KUV_HEIGHT).toInt(), 45);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Значение"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_EQ(pins.at(1).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(pins.at(1).x, 1.0f);
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Горизонтальная прокрутка"));

    // The first seven members: Russian map names, English type-library names.
    struct Name { DISPID id; const char* map; const char* lib; };
    // Each row is checked in both directions: the map name must resolve to the id, and the id must
    // give back the library name. Ids 15 and 25 are samples from further down the list, where a
    // shifted numbering would show.
    const Name names[] = {{1, "Размер текста надписей", "TextSize"}, {2, "Стиль текста надписей", "TextStyle"},
                          {3, "Текущее значение", "CurrentValue"},   {4, "Начальное значение", "DigitFrom"},
                          {5, "Конечное значение", "DigitTo"},       {6, "Шаг курсора", "ScrollStep"},
                          {7, "Точность", "Accuracy"},               {8, "LinearGap", "LinearGap"},
                          {15, "backColorUp", "backColorUp"},        {25, "Scale", "Scale"}};
    const TypeInfo* info = slider->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvHorSlider"));
    for (const Name& n : names) {
        DISPID id = 0;
        EXPECT_EQ(slider->dispatch()->GetIDsOfNames(QString::fromUtf8(n.map), &id), S_OK) << n.map;
        EXPECT_EQ(id, n.id);
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(n.id, &name, &doc), S_OK);
        EXPECT_EQ(name, QString::fromUtf8(n.lib));
    }
}

// Input that does not fit is corrected and not refused: put() still expects S_OK, and the getter
// shows the replacement. Words must match exactly, case included, so "down" falls back to "Up" and
// an unknown form to "Стрелка".
TEST_F(HorSlider, PropertyNormalisation) {
    struct Case { DISPID id; Variant in; Variant out; };
    const Case cases[] = {
        {ID_TEXTSIZE, Variant(std::int16_t(3)), Variant(std::int16_t(5))},
        {ID_TEXTSIZE, Variant(std::int16_t(12)), Variant(std::int16_t(12))},
        {ID_FORM, Variant(QStringLiteral("Эллипс")), Variant(QStringLiteral("Эллипс"))},
        {ID_FORM, Variant(QStringLiteral("Круг")), Variant(QStringLiteral("Стрелка"))},
        {ID_ORIENTATION, Variant(QStringLiteral("Down")), Variant(QStringLiteral("Down"))},
        {ID_ORIENTATION, Variant(QStringLiteral("down")), Variant(QStringLiteral("Up"))},
        {ID_ACCURACY, Variant(QStringLiteral("0.01")), Variant(QStringLiteral("0.01"))},
        {ID_ACCURACY, Variant(QStringLiteral("abc")), Variant(QStringLiteral("0.1"))},
        {ID_SCALE, Variant(QStringLiteral("Степенной")), Variant(QStringLiteral("Линейный"))},
        {ID_STEP, Variant(-0.5f), Variant(0.5f)},
        {ID_STEP, Variant(0.0f), Variant(0.0f)},
    };
    // The rows run in order on one slider, and comparing as text keeps the number type out of it.
    // The last row leaves ScrollStep at 0.
    for (const Case& c : cases) {
        put(c.id, c.in);
        EXPECT_EQ(host.get(*slider, c.id).toString(), c.out.toString()) << c.id << " " << c.in.toString().toStdString();
    }
    // A billionth of 5000000 is 0.005. Of the tenfolds of 0.00001, the first to reach that is
    // 0.01.
    put(ID_TO, Variant(5000000.0f));
    put(ID_STEP, Variant(0.00001f));
    EXPECT_NEAR(host.get(*slider, ID_STEP).toFloat(), 0.01f, 1e-7f) << "grown to a billionth of the range";
    put(ID_TO, Variant(10.0f));
    put(ID_STEP, Variant(0.0f));

    // Switching to the logarithmic scale lifts ends of 0 or less.
    put(ID_SCALE, Variant(QStringLiteral("Логарифмический")));
    EXPECT_FLOAT_EQ(host.get(*slider, ID_FROM).toFloat(), 0.001f);
    EXPECT_EQ(host.get(*slider, ID_SCALE).toString(), QStringLiteral("Логарифмический"));
    // The lifting also applies to an end that is set while the scale is already logarithmic: -4
    // becomes 0.001.
    put(ID_TO, Variant(-4.0f));
    EXPECT_FLOAT_EQ(host.get(*slider, ID_TO).toFloat(), 0.001f);
}

TEST_F(HorSlider, CurrentValueIsClampedAndAlwaysSent) {
    struct Case { float from, to, in, out; };
    // Clamping goes by the smaller and the larger end, not by from and to: on 10 to 0, the input
    // 20 still gives 10 and -1 gives 0. The repeated row with 5 shows that setting an unchanged
    // value sends it again.
    const Case cases[] = {{0, 10, 20, 10}, {0, 10, -1, 0}, {0, 10, 5, 5}, {0, 10, 5, 5},
                          {10, 0, 20, 10}, {10, 0, -1, 0}, {-5, 5, -7, -5}};
    for (const Case& c : cases) {
        put(ID_FROM, Variant(c.from));
        put(ID_TO, Variant(c.to));
        // Setting the ends may itself send a value, as when a range comes to hold one asked for
        // earlier, so the list is emptied only after both are in place.
        probe->clear();
        put(ID_VALUE, Variant(c.in));
        EXPECT_EQ(sent(), std::vector<float>{c.out}) << c.from << ".." << c.to << " set " << c.in;
        EXPECT_FLOAT_EQ(value(), c.out);
        ASSERT_NE(probe->last(), nullptr);
        EXPECT_EQ(probe->last()->type, VT_KUV_FLOAT);
    }
    // Not a number: nothing changes and nothing goes out.
    probe->clear();
    put(ID_VALUE, Variant(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(sent().empty());
    // The -5 is what the last row of the table left behind.
    EXPECT_FLOAT_EQ(value(), -5);
}

TEST_F(HorSlider, AValueRestoredBeforeItsRangeIsSetAgainOnceTheRangeHoldsIt) {
    // A project restores the value first, then the ends: 50 meets the default 0..10.
    put(ID_VALUE, Variant(50.0f));
    EXPECT_FLOAT_EQ(value(), 10);
    // In between, the range is 10 to 10 and cannot hold 50 yet. The value stays 10 and nothing is
    // sent, which is why only two values are expected below.
    put(ID_FROM, Variant(10.0f));
    put(ID_TO, Variant(400.0f));
    EXPECT_FLOAT_EQ(value(), 50);
    EXPECT_EQ(sent(), (std::vector<float>{10, 50})) << "the partners get the value set again";

    // A value the operator moved since is not replaced by the one asked before.
    put(ID_VALUE, Variant(500.0f));
    EXPECT_FLOAT_EQ(value(), 400);
    press(kLeftButtonX);
    release(kLeftButtonX);
    const float moved = value();
    EXPECT_LT(moved, 400);
    put(ID_TO, Variant(1000.0f));
    EXPECT_FLOAT_EQ(value(), moved);

    // A value that fitted its range stays where a change of the range leaves it.
    setValue(300);
    put(ID_TO, Variant(200.0f));
    put(ID_TO, Variant(1000.0f));
    EXPECT_FLOAT_EQ(value(), 300);
    EXPECT_TRUE(sent().empty());
}

TEST_F(HorSlider, ArrowButtonsStepAtOnce) {
    struct Case { float from, to, start; int x; float out; };
    // The left button moves toward DigitFrom, so on the reversed range 10 to 0 it raises 5 to 6.
    // Steps shrink with the value: 500 goes to 400, 5 to 4, but 1 to 0.9. At the end, 10 stays 10
    // and is still sent.
    const Case cases[] = {
        {0, 10, 5, kLeftButtonX, 4},   {0, 10, 5, kRightButtonX, 6},   {0, 10, 10, kRightButtonX, 10},
        {0, 10, 1, kLeftButtonX, 0.9f}, {0, 10, 0, kRightButtonX, 1},  {10, 0, 5, kLeftButtonX, 6},
        {0, 1000, 500, kLeftButtonX, 400},
    };
    for (const Case& c : cases) {
        put(ID_FROM, Variant(c.from));
        put(ID_TO, Variant(c.to));
        setValue(c.start);
        press(c.x);
        release(c.x);
        // Exactly one value for press and release together: the step comes with the press, and the
        // release adds nothing.
        ASSERT_EQ(sent().size(), 1u) << c.start;
        EXPECT_NEAR(sent()[0], c.out, 1e-5f) << c.from << ".." << c.to << " from " << c.start << " at " << c.x;
    }
}

TEST_F(HorSlider, HeldArrowRepeatsOnTheSteppedClock) {
    stepped();
    setValue(5);
    press(kLeftButtonX);
    EXPECT_EQ(sent(), std::vector<float>{4}) << "4 at once";
    // The run stops on the very time of the fourth repeat. The fifth would come at 1200.
    const auto t = timeline(1060);
    // 500 ms, then a step every 140 ms: 3, 2, 1, then the finer steps below 1.
    const std::pair<std::uint64_t, float> expected[] = {{640, 3}, {780, 2}, {920, 1}, {1060, 0.9f}};
    ASSERT_EQ(t.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].first, expected[i].first) << i;
        EXPECT_NEAR(t[i].second, expected[i].second, 1e-5f) << i;
    }
    release(kLeftButtonX);
    EXPECT_TRUE(timeline(1000).empty()) << "the release ends the repeat";
}

// The interval grows by half each time: 140, 210, 315. Ten repeats come at the first pace, which
// makes nine gaps (0 to 8), then nine gaps of 210 (9 to 17), then 315. The twentieth repeat falls
// at 640 + 9 x 140 + 9 x 210 + 315 = 4105 ms, just inside the 4200 that are run.
TEST_F(HorSlider, RepeatSlowsDownAfterTenAndThenNineSteps) {
    stepped();
    // The wide range gives the value room to fall, so that the repeat does not end at DigitFrom
    // before the slower paces are reached.
    put(ID_TO, Variant(1000.0f));
    setValue(500);
    press(kLeftButtonX);
    const auto t = timeline(4200);
    ASSERT_GE(t.size(), 20u);
    std::vector<std::uint64_t> gaps;
    for (std::size_t i = 1; i < 20; ++i) gaps.push_back(t[i].first - t[i - 1].first);
    EXPECT_EQ(t[0].first, 640u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(gaps[i], 140u) << i;
    for (std::size_t i = 9; i < 18; ++i) EXPECT_EQ(gaps[i], 210u) << i;
    EXPECT_EQ(gaps[18], 315u);
    // The slow-down rounds to one significant digit: every value here has one.
    for (const auto& [when, v] : t) EXPECT_NEAR(v, kuv::slider::RoundToSignificant(v, 1), 1e-3f) << when;
    release(kLeftButtonX);
}

TEST_F(HorSlider, RepeatPausesOffTheButtonAndEndsAtTheScaleEnds) {
    stepped();
    setValue(5);
    press(kRightButtonX);
    EXPECT_EQ(sent(), std::vector<float>{6});
    move(300);                          // off the button: the repeat waits
    EXPECT_TRUE(timeline(1000).empty());
    move(kRightButtonX);                // back on it: the steps go on
    // One step within 200 ms shows that the first wait of 500 ms is not served again after the
    // pause.
    const auto back = timeline(200);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].second, 7);
    // Up to the end: 8, 9, 10 and no more.
    const auto rest = timeline(2000);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_FLOAT_EQ(rest.back().second, 10);
    release(kRightButtonX);

    // Down to the start with ScrollStep 0: the end sends DigitFrom once more.
    probe->clear();
    setValue(0.35f);
    press(kLeftButtonX);
    const auto down = timeline(3000);
    // Must stay an ASSERT: back() on an empty list is undefined, so the test has to stop here if
    // nothing came.
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(sent().back(), 0.0f);
    EXPECT_TRUE(timeline(1000).empty());
    release(kLeftButtonX);

    // A leaving pointer ends the repeat.
    setValue(5);
    press(kLeftButtonX);
    SendMessage(slider->wnd, WM_MOUSELEAVE, 0, 0);
    probe->clear();
    EXPECT_TRUE(timeline(2000).empty());
}

// A negative delta raises the value, 0.1 a notch: -240 is two notches and gives 5.2, 360 is three
// and gives 4.7. Half a notch (60) leaves 5 unchanged but still sends it. Focus and a pointer
// inside the control are both required.
TEST_F(HorSlider, WheelNotchesOnAFocusedSlider) {
    struct Case { int delta; float out; };
    for (const Case& c : {Case{-120, 5.1f}, Case{120, 4.9f}, Case{60, 5}, Case{-240, 5.2f}, Case{360, 4.7f}}) {
        setValue(5);
        wheel(c.delta);
        EXPECT_TRUE(sent().empty()) << "not focused";
        focus();
        wheel(c.delta);
        ASSERT_EQ(sent().size(), 1u) << c.delta;
        EXPECT_NEAR(sent()[0], c.out, 1e-5f) << c.delta;
        probe->clear();
        wheel(c.delta, QPoint(600, kTrackY));
        EXPECT_TRUE(sent().empty()) << "the pointer outside the control";
        // Takes the focus away again, so that the next round can begin with the check for an
        // unfocused slider.
        SendMessage(slider->wnd, WM_KILLFOCUS, 0, 0);
    }
}

TEST_F(HorSlider, DoubleClickRoundsTheValueUnderThePointer) {
    struct Case { float from, to, at; int x; float out; };
    // On the scale, the value under the pixel is rounded to one digit: 12.5 on 0 to 100 falls on
    // pixel 82, which stands for 12.39 and becomes 10. On a side button the double click acts as a
    // step: from 0 the left one stays at 0, the right one gives 1. The field at is only a label
    // for messages.
    const Case cases[] = {
        {0, 10, 7.3f, pixel(7.3f), 7},
        {0, 100, 12.5f, pixel(12.5f, 0, 100), 10},
        {0, 10, 0, kLeftButtonX, 0},
        {0, 10, 0, kRightButtonX, 1},
    };
    for (const Case& c : cases) {
        put(ID_FROM, Variant(c.from));
        put(ID_TO, Variant(c.to));
        setValue(c.from);
        // Windows sends this message in place of the second button-down, so no press comes before
        // it here.
        mouse(WM_LBUTTONDBLCLK, c.x, kTrackY);
        ASSERT_FALSE(sent().empty()) << c.at;
        EXPECT_FLOAT_EQ(sent().back(), c.out) << c.at;
        release(c.x);
    }
    // Also on a disabled slider.
    put(ID_ENABLED, Variant(false));
    put(ID_TO, Variant(10.0f));
    setValue(0);
    mouse(WM_LBUTTONDBLCLK, pixel(7.3f), kTrackY);
    EXPECT_EQ(sent(), std::vector<float>{7});
}

TEST_F(HorSlider, DraggingTheCursor) {
    setValue(5);
    // Pixel 249 is the centre of the cursor, so from here on the pointer's x stands directly for
    // the value: 300 gives 273 / 444 x 10, about 6.15. Positions off the scale are held at its
    // ends.
    press(pixel(5));
    struct Move { int x; float out; };
    const Move moves[] = {{pixel(5) + 44, (pixel(5) + 44 - 27) / 444.0f * 10}, {300, (300 - 27) / 444.0f * 10}, {300, (300 - 27) / 444.0f * 10},
                          {600, 10}, {-50, 0}, {27, 0}, {471, 10}};
    for (const Move& m : moves) {
        probe->clear();
        move(m.x);
        ASSERT_EQ(sent().size(), 1u) << "every move sends, also unchanged: " << m.x;
        EXPECT_NEAR(sent()[0], m.out, 1e-4f) << m.x;
    }
    release(400);
    probe->clear();
    move(350);
    EXPECT_TRUE(sent().empty()) << "released";

    // With a step: multiples of it, truncated toward zero.
    put(ID_STEP, Variant(0.5f));
    setValue(5);
    press(pixel(5));
    // Pixels 27 to 468 in steps of 7. The last one stands for 9.93 and is cut to 9.5; only the
    // right end itself yields 10.
    for (int x = 27; x <= 471; x += 7) move(x);
    ASSERT_GT(sent().size(), 50u);
    for (float v : sent()) EXPECT_FLOAT_EQ(std::fmod(v, 0.5f), 0) << v;
    EXPECT_FLOAT_EQ(sent().back(), 9.5f) << "470 truncates to 9.5";
    move(471);
    EXPECT_FLOAT_EQ(sent().back(), 10);
    // Losing the focus ends the drag.
    SendMessage(slider->wnd, WM_KILLFOCUS, 0, 0);
    probe->clear();
    move(200);
    EXPECT_TRUE(sent().empty());
}

TEST_F(HorSlider, LogarithmicDragSnapsToOneDigit) {
    put(ID_FROM, Variant(1.0f));
    put(ID_TO, Variant(1000.0f));
    put(ID_SCALE, Variant(QStringLiteral("Логарифмический")));
    setValue(1);
    press(27);
    // The walk runs past both ends, so the first and the last value must be the ends themselves.
    // Three pixels change the value by about 5 % on this scale, close enough together not to jump
    // over a leading digit such as 2, 30 or 400.
    for (int x = 20; x <= 480; x += 3) move(x);
    ASSERT_GT(sent().size(), 100u);
    EXPECT_EQ(sent().front(), 1.0f) << "near the start: exactly DigitFrom";
    EXPECT_EQ(sent().back(), 1000.0f) << "near the end: exactly DigitTo";
    bool seen2 = false, seen30 = false, seen400 = false;
    for (float v : sent()) {
        EXPECT_FLOAT_EQ(v, kuv::slider::RoundToSignificant(v, 1)) << v;
        seen2 |= v == 2.0f;
        seen30 |= v == 30.0f;
        seen400 |= v == 400.0f;
    }
    EXPECT_TRUE(seen2 && seen30 && seen400);
}

TEST_F(HorSlider, PagingWalksTheDecadesTowardThePointer) {
    stepped();
    focus();
    setValue(5);
    // The target comes from the pointer position set here, in screen coordinates, and not from the
    // place of the press. Pixel 28 stands for 1 / 444 x 10, about 0.0225, so the walk goes 5, 1,
    // 0.1 and stops at 0.02, the target rounded to one digit.
    const QPoint pointer = ClientToScreen(slider->wnd, QPoint(28, kTrackY));
    setCursorPosForTest(&pointer);
    press(200);
    EXPECT_TRUE(sent().empty()) << "a press on the track sends nothing itself";
    // The gaps are not even: the first step comes 200 ms after the press, the second 700 ms later,
    // the third after another 200.
    const auto t = timeline(1100, 10);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].first, 200u);
    EXPECT_FLOAT_EQ(t[0].second, 1);
    EXPECT_EQ(t[1].first, 900u);
    EXPECT_FLOAT_EQ(t[1].second, 0.1f);
    EXPECT_EQ(t[2].first, 1100u);
    EXPECT_FLOAT_EQ(t[2].second, 0.02f);
    release(200);
    EXPECT_TRUE(timeline(1000).empty());

    // Upward from 0 on the range 0 to 10: 0.1, 1, 10.
    setValue(0);
    const QPoint right = ClientToScreen(slider->wnd, QPoint(471, kTrackY));
    setCursorPosForTest(&right);
    press(200);
    const auto up = timeline(1300, 10);
    ASSERT_GE(up.size(), 3u);
    EXPECT_FLOAT_EQ(up[0].second, 0.1f);
    EXPECT_FLOAT_EQ(up[1].second, 1);
    EXPECT_FLOAT_EQ(up[2].second, 10);
    release(200);

    // Without the focus a press on the track only presses.
    SendMessage(slider->wnd, WM_KILLFOCUS, 0, 0);
    setValue(5);
    press(200);
    EXPECT_TRUE(timeline(2000).empty());
    release(200);
}

TEST_F(HorSlider, PagingKeepsTheValueInTheRange) {
    stepped();
    focus();
    // The next decade above 5 is 10, which this range no longer holds, so the step has to be cut
    // to the end, 9.6. The 300 ms run below covers the first step, due after 200.
    put(ID_TO, Variant(9.6f));
    setValue(5);
    const QPoint right = ClientToScreen(slider->wnd, QPoint(471, kTrackY));
    setCursorPosForTest(&right);
    press(300);
    timeline(300, 10);
    ASSERT_FALSE(sent().empty());
    EXPECT_FLOAT_EQ(sent().front(), 9.6f) << "the rounded 10 is above the range";
    release(300);
}

TEST_F(HorSlider, DisabledSliderTakesNoPressButTheWheel) {
    put(ID_ENABLED, Variant(false));
    setValue(5);
    press(kLeftButtonX);
    press(pixel(5));
    move(400);
    EXPECT_TRUE(sent().empty());
    focus();
    // Being disabled blocks the mouse buttons only; with the focus, one notch still changes and
    // sends the value.
    wheel(-120);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(HorSlider, EveryValueReachesPartnersAndHostInStepOrder) {
    stepped();
    host.valueEvents(*slider, true);
    host.clearEvents();
    setValue(5);
    // setValue() empties only the probe. The host has recorded the 5 as an event too, and the two
    // lists must start level to be compared as a whole.
    host.clearEvents();
    press(pixel(5));
    // 7 and 445 have no common divisor, so the thousand moves jump about and still touch each
    // pixel from 27 to 471.
    for (int i = 0; i < 1000; ++i) move(27 + (i * 7) % 445);
    release(0);
    put(ID_TO, Variant(1000.0f));
    put(ID_VALUE, Variant(800.0f));
    press(kLeftButtonX);
    timeline(3000);
    release(kLeftButtonX);
    std::vector<float> events;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, slider)) events.push_back(e->args.at(2).toFloat());
    const std::vector<float> partner = sent();
    ASSERT_GT(partner.size(), 1010u);
    // Equality of the whole lists checks three things at once: nothing lost, nothing doubled, and
    // the same order on both ways.
    EXPECT_EQ(events, partner);
    // The repeat's values fall step by step.
    const std::size_t repeatStart = 1001 + 1;   // the drag, then the 800 set
    // Begins beyond the drag, whose values jump up and down. LE and not LT, as the end of the
    // range may be sent twice.
    for (std::size_t i = repeatStart + 1; i < partner.size(); ++i) EXPECT_LE(partner[i], partner[i - 1]) << i;
}

TEST_F(HorSlider, ClosingDuringARepeatLeavesNothingRunning) {
    stepped();
    // Qt starts threads of its own on the first paint and pump: count after those.
    face();
    timeline(50);
    const int threads = threadsButPooled();
    setValue(5);
    press(kLeftButtonX);
    // The run holds a single repeat, at 640 ms; the next is due at 780. With the step of the press
    // that makes two values.
    timeline(700);
    EXPECT_EQ(threadsButPooled(), threads) << "the repeat runs on the window's timer, no thread";
    EXPECT_EQ(sent().size(), 2u);
    // Copied now, because slider is no longer valid once the host has destroyed it.
    const HWND wnd = slider->wnd;
    SendMessage(wnd, WM_CLOSE, 0, 0);
    host.destroy(*slider);
    EXPECT_FALSE(IsWindow(wnd));
    probe->clear();
    // The probe outlives the slider, so a timer that was still running would show up here as a
    // value.
    EXPECT_TRUE(timeline(5000).empty());
    EXPECT_EQ(threadsButPooled(), threads);
}

TEST_F(HorSlider, PressConfinesThePointerUntilReleaseOrClose) {
    QRect free, now, window;
    // The free area is read before the first press; both ways out, release and destruction, are
    // compared with it.
    GetClipCursor(&free);
    ASSERT_TRUE(GetWindowRect(slider->wnd, &window));
    press(kLeftButtonX);
    GetClipCursor(&now);
    EXPECT_EQ(now, window);
    release(kLeftButtonX);
    GetClipCursor(&now);
    EXPECT_EQ(now, free);
    press(pixel(0));
    host.destroy(*slider);
    GetClipCursor(&now);
    EXPECT_EQ(now, free) << "closing while pressed frees the pointer";
}

TEST_F(HorSlider, PointerOverTheControlLightsTheColours) {
    put(ID_VALUE, Variant(5.0f));
    // Paints afresh on each call, so it shows the hover state of that moment.
    auto cursorBlue = [&] { return qBlue(face().pixel(pixel(5), kTrackY)); };
    EXPECT_EQ(cursorBlue(), 204) << "darkened by a fifth";
    // Pixel 100 is far from the cursor at 249: the pointer need only be over the control for the
    // cursor to light up. Darkened, its blue is 255 x 0.8 = 204.
    move(100);
    EXPECT_EQ(cursorBlue(), 255);
    SendMessage(slider->wnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(cursorBlue(), 204);
}

TEST_F(HorSlider, FaceShowsTheCursorAtItsValue) {
    auto blueAt = [&](int x) { return qBlue(face().pixel(x, kTrackY)); };
    put(ID_VALUE, Variant(0.0f));
    const int atStart = blueAt(pixel(0) + 3), farAway = blueAt(pixel(5));
    EXPECT_GT(atStart, 150) << "the blue cursor";
    EXPECT_LT(farAway, 150) << "the grey track";
    put(ID_VALUE, Variant(5.0f));
    EXPECT_GT(blueAt(pixel(5) + 3), 150);
    put(ID_ENABLED, Variant(false));
    const QRgb grey = face().pixel(pixel(5) + 3, kTrackY);
    // In a grey the red and blue parts are nearly equal, whereas the enabled cursor is clearly
    // blue.
    EXPECT_LT(std::abs(qRed(grey) - qBlue(grey)), 12) << "disabled: grey";
    // Ends that are not numbers still draw (no ruler), also on the logarithmic scale.
    put(ID_TO, Variant(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(face().isNull());
    put(ID_SCALE, Variant(QStringLiteral("Логарифмический")));
    EXPECT_FALSE(face().isNull());
    put(ID_TO, Variant(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(face().isNull());
    // A width that leaves no scale draws too.
    put(ID_SIDEWIDTH, Variant(std::int16_t(300)));
    EXPECT_FALSE(face().isNull());
}
