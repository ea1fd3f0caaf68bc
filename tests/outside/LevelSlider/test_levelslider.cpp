// The level-slider stand-in: created by its class, its journal, moves held in
// the range and snapped to the step, by the test hook, the pointer, the wheel
// and the keys; nothing while disabled; its face.
#include <LevelSliderCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::levelslider;

namespace {

// Collects the values of the change events. Each event must come from control 1001 with a single
// double; the ASSERT leaves OnEvent before args[0] is read when the count is wrong.
struct Sink : IEventSink {
    std::vector<double> moves;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        EXPECT_EQ(sourceId, 1001);
        EXPECT_EQ(id, LEVELSLIDER_EVENT_CHANGE);
        ASSERT_EQ(p.count, 1);
        EXPECT_EQ(p.args[0].vt(), VT_R8);
        moves.push_back(p.args[0].toDouble());
    }
};

// Gives each test a control of its own in a parent window. The sink is declared before the
// control, so it outlives it when the members are destroyed in reverse order.
class LevelSlider : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes first, since CreateControl finds the class by its id string.
        registerLevelSliderControl();
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 400, 100), WS_VISIBLE));
        QString error;
        ASSERT_EQ(CreateControl(QString::fromUtf16(LEVELSLIDER_CLSID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 216, 24),
                                parent.hwnd(), 1001, &sink, &control, &error), S_OK)
            << error.toStdString();
        // A plain pointer to the object behind the window, valid as long as control holds it.
        slider = LevelSliderCtrl::fromWindow(control->hwnd());
        ASSERT_NE(slider, nullptr);
    }
    void TearDown() override {
        // The control is released before the parent window it sits in is destroyed.
        control.reset();
        parent.destroy();
    }
    // Puts in the pages' order: minimum, maximum, value, step.
    void range(double min, double max, double value, double step) {
        putProperty(control.get(), LEVELSLIDER_MIN, min);
        putProperty(control.get(), LEVELSLIDER_MAX, max);
        putProperty(control.get(), LEVELSLIDER_VALUE, value);
        putProperty(control.get(), LEVELSLIDER_STEP, step);
        // Drops what was recorded so far, so that a test counts the moves made after the range was
        // set.
        sink.moves.clear();
    }
    // The press and the moves carry the left button flag and the release carries none. The y of 12
    // is the middle of the 24-pixel control.
    void mouse(UINT msg, int x) { SendMessage(control->hwnd(), msg, msg == WM_LBUTTONUP ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(x, 12)); }
    void key(WPARAM vk) { SendMessage(control->hwnd(), WM_KEYDOWN, vk, 1); }

    Window parent;
    Sink sink;
    ComPtr<Control> control;
    LevelSliderCtrl* slider = nullptr;
};

} // namespace

TEST_F(LevelSlider, CreatedByClassAndProgIdAndJournalsEveryPutAsADouble) {
    EXPECT_EQ(LevelSliderCtrl::liveCount(), 1);
    const DISPID ids[] = {LEVELSLIDER_MIN, LEVELSLIDER_MAX, LEVELSLIDER_VALUE, LEVELSLIDER_STEP};
    const double values[] = {-2.5, 7.25, 1.5, 0.0001};
    for (int i = 0; i < 4; ++i) {
        // Goes through the dispatch call with the id, the way a container sets a property, and not
        // through a method of the slider.
        Variant v(values[i]);
        ASSERT_EQ(invokeArgs(control.get(), ids[i], DISPATCH_PROPERTYPUT, &v, 1, nullptr), S_OK) << ids[i];
    }
    // The journal must hold the four puts in the order they were made, with the doubles exact,
    // including the small 0.0001.
    const std::vector<JournalEntry> puts = slider->journal().puts();
    ASSERT_EQ(puts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(puts[std::size_t(i)].id, ids[i]);
        EXPECT_EQ(puts[std::size_t(i)].value().vt(), VT_R8);
        EXPECT_DOUBLE_EQ(puts[std::size_t(i)].value().toDouble(), values[i]);
    }
    for (int i = 0; i < 4; ++i) {
        Variant out;
        ASSERT_EQ(invokeArgs(control.get(), ids[i], DISPATCH_PROPERTYGET, nullptr, 0, &out), S_OK);
        EXPECT_DOUBLE_EQ(out.toDouble(), values[i]) << "kept as put";
    }
    // The id 15 belongs to no property, so the put is refused with the standard code.
    Variant none(1.0);
    EXPECT_EQ(invokeArgs(control.get(), 15, DISPATCH_PROPERTYPUT, &none, 1, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_TRUE(sink.moves.empty()) << "puts fire nothing";

    ComPtr<Control> second;
    // The second control is found by its ProgID instead of its class id, and has no event sink.
    ASSERT_EQ(CreateControl(QString::fromUtf16(LEVELSLIDER_PROGID), WS_CHILD, QRect(0, 30, 100, 20), parent.hwnd(),
                            1002, nullptr, &second), S_OK);
    EXPECT_EQ(LevelSliderCtrl::liveCount(), 2);
    second.reset();
    // Destroys the object that slider points to, so the pointer must not be used from here on. The
    // count proves that nothing else kept it alive.
    control.reset();
    EXPECT_EQ(LevelSliderCtrl::liveCount(), 0);
}

TEST_F(LevelSlider, MovesAreHeldInTheRangeAndSnappedToTheStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double min, max, step, asked, expected;
    };
    // A move is rounded to the nearest step and held between the limits: 123.456 with step 0.1
    // gives 123.5, and 12 with a maximum of 10 gives 10. Steps count from zero and not from the
    // minimum: 2.00004 becomes 2.0, where counting from -2.928932 would give 2.000068.
    const Case cases[] = {
        {0, 10, 0.0001, 2.92893, 2.9289},   {0, 10, 0.0001, 12, 10},     {0, 10, 0.0001, -1, 0},
        {-2.9289, 2.9289, 0.0001, 3, 2.9289},  {-2.928932, 2.928932, 0.0001, 2.00004, 2.0},   // multiples of the step  {0, 0.35, 0.1, 0.34, 0.3},   {0, 0.35, 0.1, 0.35, 0.35},  // the end stays reachable
        {0, 360, 0.1, 123.456, 123.5},      {1, 1993.2, 0.1, 5000, 1993.2},
        {10, 0, 1, 3.4, 3},                 // limits in either order
        {0, 10, 0, 4.321, 4.321},           // no step: no snapping
        {0, 10, -1, 4.321, 4.321},          {0, 10, nan, 4.321, 4.321},
    };
    for (const Case& c : cases) {
        // No case expects 99, so the first move is a change each time and must fire exactly one
        // event.
        range(c.min, c.max, 99.0, c.step);
        EXPECT_TRUE(slider->moveTo(c.asked)) << c.min << ".." << c.max << " step " << c.step << " to " << c.asked;
        ASSERT_EQ(sink.moves.size(), 1u);
        EXPECT_NEAR(sink.moves[0], c.expected, 1e-9) << c.min << ".." << c.max << " to " << c.asked;
        EXPECT_NEAR(slider->GetValue(), c.expected, 1e-9);
        EXPECT_FALSE(slider->moveTo(c.asked)) << "the same move again changes nothing";
        EXPECT_EQ(sink.moves.size(), 1u);
    }
    range(0, 10, 5, 1);
    // Values that are not finite are refused before the limits apply; otherwise an infinity would
    // end up at 10 or 0.
    EXPECT_FALSE(slider->moveTo(nan));
    EXPECT_FALSE(slider->moveTo(inf));
    EXPECT_FALSE(slider->moveTo(-inf));
    // With a NaN for a limit there is no range to hold the value in, so even an ordinary 3 is
    // refused and the 5 stays.
    range(nan, 10, 5, 1);
    EXPECT_FALSE(slider->moveTo(3));
    EXPECT_TRUE(sink.moves.empty());
    EXPECT_EQ(slider->GetValue(), 5);
}

TEST_F(LevelSlider, PointerWheelAndKeysMoveItAndDisabledItDoesNotMove) {
    range(0, 10, 5, 0.5);
    // The pixel positions come from the slider itself, so the test does not depend on the margins
    // of the track.
    const int left = slider->xOf(0), right = slider->xOf(10);
    ASSERT_LT(left, right);
    EXPECT_EQ(slider->xOf(-3), left) << "values outside are drawn at the ends";
    EXPECT_EQ(slider->xOf(42), right);
    // A quarter of the way along is about 2.5. The check below allows one step of 0.5, since the
    // pixel is a whole number.
    mouse(WM_LBUTTONDOWN, left + (right - left) / 4);
    // The drag goes 50 pixels past the end, and the value stops at exactly 10.
    mouse(WM_MOUSEMOVE, right + 50);
    mouse(WM_LBUTTONUP, right + 50);
    // This message still carries the button flag, so it is the release before it that ended the
    // drag.
    mouse(WM_MOUSEMOVE, left);   // not dragging any more
    ASSERT_EQ(sink.moves.size(), 2u);
    EXPECT_NEAR(sink.moves[0], 2.5, 0.5);
    EXPECT_EQ(sink.moves[1], 10.0);

    sink.moves.clear();
    // From 10, Left takes one step to 9.5, Page Down takes 5 to 4.5, Up gives 5.0 and Home 0.0.
    // Page Up then gives 5.0 and End 10.0.
    key(VK_LEFT);
    key(VK_NEXT);
    key(VK_UP);
    key(VK_HOME);
    key(VK_HOME);     // no change: no event
    key(VK_PRIOR);
    key(VK_END);
    // The wheel distance travels in the high word; the cast keeps the bits of -120 for a signed
    // read. A full notch of 120 is one step, and the two halves of 60 add up to one.
    SendMessage(control->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, std::uint16_t(-120)), 0);
    SendMessage(control->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);     // half a notch: kept
    SendMessage(control->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    // Ten messages give eight moves: the second Home and the first half notch are silent.
    // Multiples of 0.5 are exact in a double, so the lists can be compared as they are.
    EXPECT_EQ(sink.moves, (std::vector<double>{9.5, 4.5, 5.0, 0.0, 5.0, 10.0, 9.5, 10.0}));

    range(0, 10, 5, 0.5);
    EnableWindow(control->hwnd(), false);
    // Enabled, each of these would move the value away from 5: the press to 0, End to 10 and the
    // notch to 5.5.
    mouse(WM_LBUTTONDOWN, left);
    key(VK_END);
    SendMessage(control->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_TRUE(sink.moves.empty());
    EXPECT_EQ(slider->GetValue(), 5.0);
}

TEST_F(LevelSlider, TheThumbIsDrawnAtTheValue) {
    // Sets a value, renders the widget and gives the last column of the middle row that has the
    // fill colour.
    auto thumbColumn = [&](double value) {
        range(0, 10, value, 0.1);
        QImage img(control->widget()->size(), QImage::Format_ARGB32);
        control->widget()->render(&img);
        // The filled part of the track ends at the thumb.
        const int y = img.height() / 2;
        // Stays -1 when no pixel has the colour, which the check on low then reports.
        int last = -1;
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == QColor(0x33, 0x7A, 0xCC)) last = x;
        return last;
    };
    const int low = thumbColumn(2), high = thumbColumn(8);
    EXPECT_GT(low, 0);
    // From 2 to 8 is six tenths of the range. On a control 216 pixels wide that is well over 80
    // pixels, whatever the margins take.
    EXPECT_GT(high, low + 80);
    // The thumb covers the end of the fill, so its last visible column lies a little left of the
    // thumb's centre.
    EXPECT_NEAR(high, slider->xOf(8) - 5, 6);
}
