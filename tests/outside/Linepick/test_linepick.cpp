// The line-picker stand-in: created by its class, its journal, picks by pointer,
// wheel and keys on horizontal, vertical and reversed scales, fixation, its face.
#include <LinepickCtrl.h>

#include <kuv/registry.h>
#include <kuv/window.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::linepick;

namespace {

// Collects what the control fires, keeping the first argument of each event or an empty Variant if
// there is none. The expected source is the id that the fixture passes to CreateControl, so the
// two numbers must change together.
struct Sink : IEventSink {
    std::vector<std::pair<DISPID, Variant>> fired;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        EXPECT_EQ(sourceId, 1001);
        fired.push_back({id, p.count ? p.args[0] : Variant()});
    }
    // Returns the picked values in firing order and checks on the way that each event is a pick
    // carrying a double. Any other event in the list fails the test that calls this. The list is
    // not emptied, so tests clear fired themselves.
    std::vector<double> picks() const {
        std::vector<double> out;
        for (const auto& [id, v] : fired) {
            EXPECT_EQ(id, LINEPICK_EVENT_PICK);
            EXPECT_EQ(v.vt(), VT_R8);
            out.push_back(v.toDouble());
        }
        return out;
    }
};

// Gives each test a fresh control in a visible parent window, with its events going to sink. Tests
// change it through property puts, as a container would, and reach the class itself through pick.
class Linepick : public ::testing::Test {
protected:
    void SetUp() override {
        registerLinepickControl();
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 300), WS_VISIBLE));
        QString error;
        ASSERT_EQ(CreateControl(QString::fromUtf16(LINEPICK_CLSID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 200, 120),
                                parent.hwnd(), 1001, &sink, &control, &error), S_OK)
            << error.toStdString();
        // pick only points at the object behind the window. The reference in control keeps that
        // object alive, so pick must not be used after control is reset.
        pick = LinepickCtrl::fromWindow(control->hwnd());
        ASSERT_NE(pick, nullptr);
    }
    // The control goes before the window it is a child of. A test may already have reset control,
    // and a second reset does nothing.
    void TearDown() override {
        control.reset();
        parent.destroy();
    }
    // The range is cut into mark main divisions of line parts each. With the defaults, 0..10 has
    // 10 * 5 = 50 steps of 0.2. The value itself is not put here, so tests that depend on it put
    // it separately.
    void scale(double min, double max, std::int32_t kind = 1, std::int32_t fix = 0, std::int32_t mark = 10,
               std::int32_t line = 5) {
        putProperty(control.get(), LINEPICK_MIN, min);
        putProperty(control.get(), LINEPICK_MAX, max);
        putProperty(control.get(), LINEPICK_SCALE_KIND, kind);
        putProperty(control.get(), LINEPICK_FIX, fix);
        putProperty(control.get(), LINEPICK_MARK, mark);
        putProperty(control.get(), LINEPICK_LINE, line);
    }
    // Every message but the button-up carries MK_LBUTTON, even a move sent after the release, so
    // the control cannot rely on that flag to know whether it is still being dragged.
    void mouse(UINT msg, QPoint p) { SendMessage(control->hwnd(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x(), p.y())); }
    void key(WPARAM vk) { SendMessage(control->hwnd(), WM_KEYDOWN, vk, 1); }
    // The image starts white, so a spot the control fails to paint cannot pass for its background
    // colour.
    QImage render() {
        QImage img(control->widget()->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        control->widget()->render(&img);
        return img;
    }

    // Members are destroyed in reverse order, so sink outlives control even if TearDown has not
    // released it.
    Window parent;
    Sink sink;
    ComPtr<Control> control;
    LinepickCtrl* pick = nullptr;
};

} // namespace

TEST_F(Linepick, CreatedByClassAndJournalsEveryPutWithItsType) {
    // The fixture's control is the only one alive at this point, which also shows that earlier
    // tests left none behind.
    EXPECT_EQ(LinepickCtrl::liveCount(), 1);
    struct Put { DISPID id; Variant v; };
    const std::vector<Put> puts = {
        {LINEPICK_STATUS, Variant(std::int32_t(1))},  {LINEPICK_FIX, Variant(std::int32_t(0))},
        {LINEPICK_MAX, Variant(9.0)},                 {LINEPICK_MIN, Variant(0.0)},
        {LINEPICK_VALUE, Variant(1.0)},               {LINEPICK_SCALE_KIND, Variant(std::int32_t(1))},
        {LINEPICK_MARK, Variant(std::int32_t(10))},   {LINEPICK_LINE, Variant(std::int32_t(5))},
        {LINEPICK_POINT, Variant(std::int32_t(1))},   {LINEPICK_UNIT, Variant(QStringLiteral("сек"))},
        {LINEPICK_BACK_COLOR, Variant(std::int32_t(0xF0F0F0))}, {LINEPICK_COLOR, Variant(std::int32_t(0xCCCCCC))},
        {LINEPICK_FONT_NAME, Variant(QStringLiteral("Arial"))}, {LINEPICK_FONT_SIZE, Variant(std::int32_t(14))},
    };
    for (const Put& p : puts) {
        // invokeArgs takes a pointer to arguments it may change, so it gets a copy and the
        // expected list stays as written.
        Variant v = p.v;
        ASSERT_EQ(invokeArgs(control.get(), p.id, DISPATCH_PROPERTYPUT, &v, 1, nullptr), S_OK) << p.id;
    }
    // The journal must hold the puts in call order and with their original types: an integer put
    // must not come back as a double, nor a text as a number.
    const std::vector<JournalEntry> got = pick->journal().puts();
    ASSERT_EQ(got.size(), puts.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, puts[i].id) << i;
        EXPECT_EQ(got[i].value().vt(), puts[i].v.vt()) << i;
        EXPECT_EQ(got[i].value().toString(), puts[i].v.toString()) << i;
    }
    EXPECT_EQ(pick->GetUnit(), QStringLiteral("сек"));
    EXPECT_EQ(pick->GetMax(), 9.0);
    Variant none;
    // No property has the id 10, so the put is refused as an unknown member.
    EXPECT_EQ(invokeArgs(control.get(), 10, DISPATCH_PROPERTYPUT, &none, 1, nullptr), DISP_E_MEMBERNOTFOUND);
    control.reset();
    EXPECT_EQ(LinepickCtrl::liveCount(), 0);
}

TEST_F(Linepick, PicksAreHeldOnTheScaleAndSnappedWithFixation) {
    struct Case {
        double min, max;
        std::int32_t fix, mark, line;
        double asked, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With 50 steps of 0.2, 4.53 is 22.65 steps and goes to 23, or 4.6, while 4.49 is 22.45 steps
    // and goes to 22, or 4.4. Without fixation the value is only held between the ends. Unbounded
    // counts would make the steps so fine that 4.53 stayed 4.53. Equal ends leave one possible
    // value, and a value that is not a number ends at 0.
    const Case cases[] = {
        {0, 10, 1, 10, 5, 4.53, 4.6},      {0, 10, 1, 10, 5, 4.49, 4.4},
        {0, 10, 0, 10, 5, 4.53, 4.53},     {0, 10, 0, 10, 5, 12, 10},
        {0, 10, 0, 10, 5, -1, 0},          {10, 0, 1, 10, 5, 3.05, 3.0},     // reversed scale
        {10, 0, 0, 10, 5, 11, 10},         {0, 10, 1, 1000000000, -3, 4.53, 4.5},   // counts bounded
        {5, 5, 1, 10, 5, 7, 5},            {0, 10, 0, 10, 5, nan, 0},
    };
    for (const Case& c : cases) {
        scale(c.min, c.max, 1, c.fix, c.mark, c.line);
        // 99 equals none of the expected results, so the first pick has to change the value and
        // fire. The list is cleared after the put to leave only the events of the pick.
        putProperty(control.get(), LINEPICK_VALUE, 99.0);
        sink.fired.clear();
        EXPECT_TRUE(pick->pick(c.asked)) << c.min << ".." << c.max << " " << c.asked;
        ASSERT_EQ(sink.picks().size(), 1u);
        EXPECT_NEAR(sink.picks()[0], c.expected, 1e-9) << c.min << ".." << c.max << " " << c.asked;
        EXPECT_FALSE(pick->pick(c.asked)) << "the same pick again changes nothing";
    }
}

TEST_F(Linepick, PressAndDragPickAlongHorizontalVerticalAndReversedScales) {
    struct Case {
        double min, max;
        std::int32_t kind;
    };
    // Kind 1 is horizontal and kind 2 vertical. The third case runs from 10 down to -10, so its
    // minimum is the larger number but still lies at the left.
    for (const Case& c : {Case{0, 10, 1}, Case{0, 10, 2}, Case{10, -10, 1}, Case{-3, 3, 2}}) {
        scale(c.min, c.max, c.kind);
        // The value starts near the middle, away from the minimum, so the press at the start
        // counts as a change.
        putProperty(control.get(), LINEPICK_VALUE, (c.min + c.max) / 2 + 0.01);
        sink.fired.clear();
        const QPoint start = pick->pointOf(c.min), end = pick->pointOf(c.max);
        if (c.kind == 2) EXPECT_GT(start.y(), end.y()) << "the vertical scale starts at the bottom";
        else EXPECT_LT(start.x(), end.x()) << "the horizontal scale starts at the left";
        mouse(WM_LBUTTONDOWN, start);
        mouse(WM_MOUSEMOVE, (start + end) / 2);
        mouse(WM_MOUSEMOVE, end + (end - start));       // beyond the end: held at the limit
        mouse(WM_LBUTTONUP, end);
        mouse(WM_MOUSEMOVE, start);                     // no longer pressed
        const std::vector<double> got = sink.picks();
        // The press, the move to the middle and the move past the end each give one pick. The
        // release adds none because the value already stands at the limit, and the last move comes
        // after the release.
        ASSERT_EQ(got.size(), 3u) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(got[0], c.min);
        // The middle falls on a whole pixel, which need not match the exact value, so one percent
        // of the range is allowed. The ends must be exact.
        EXPECT_NEAR(got[1], (c.min + c.max) / 2, std::fabs(c.max - c.min) / 100);
        EXPECT_DOUBLE_EQ(got[2], c.max);
        EXPECT_DOUBLE_EQ(pick->GetValue(), c.max);
    }
    // The Qt face passes presses on as well.
    scale(0, 10);
    // The last drag ended at 3, so a press at 0 is a change and must fire.
    sink.fired.clear();
    const QPoint p = pick->pointOf(0);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(control->widget()->mapToGlobal(p)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the pick is already in the sink on the
    // next line.
    QApplication::sendEvent(control->widget(), &down);
    EXPECT_EQ(sink.picks(), std::vector<double>{0});
}

TEST_F(Linepick, WheelAndKeysStepByDivisionsAndNothingIsPickedWhileOffOrDisabled) {
    scale(0, 10);
    putProperty(control.get(), LINEPICK_VALUE, 5.0);
    const QPoint at = pick->pointOf(5);
    QWheelEvent up(QPointF(at), QPointF(control->widget()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control->widget(), &up);
    key(VK_RIGHT);
    key(VK_DOWN);
    key(VK_PRIOR);
    key(VK_HOME);
    key(VK_END);
    key(VK_NEXT);
    // One wheel notch and the arrow keys move by a small step of 0.2, the page keys by a main
    // division of 1, and Home and End go to the ends: 5 + 0.2 = 5.2, right 5.4, down 5.2, page up
    // 6.2, then 0, 10 and page down 9.
    const std::vector<double> expected = {5.2, 5.4, 5.2, 6.2, 0, 10, 9};
    const std::vector<double> got = sink.picks();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;

    sink.fired.clear();
    // Both the press at 1 and Home would move the value away from 9 if they were accepted. Status
    // is put back to 1 before the window is disabled, so each of the two conditions is tested
    // alone.
    putProperty(control.get(), LINEPICK_STATUS, std::int32_t(0));
    mouse(WM_LBUTTONDOWN, pick->pointOf(1));
    key(VK_HOME);
    putProperty(control.get(), LINEPICK_STATUS, std::int32_t(1));
    EnableWindow(control->hwnd(), false);
    mouse(WM_LBUTTONDOWN, pick->pointOf(1));
    key(VK_HOME);
    EXPECT_TRUE(sink.fired.empty());
    EXPECT_DOUBLE_EQ(pick->GetValue(), 9);
}

TEST_F(Linepick, FaceShowsTheBackgroundScaleAndMarker) {
    // These colours keep red in the lowest byte and blue in the third, the reverse of the usual
    // RRGGBB notation.
    putProperty(control.get(), LINEPICK_BACK_COLOR, std::int32_t(0x00FF0000));   // blue
    putProperty(control.get(), LINEPICK_COLOR, std::int32_t(0x000000FF));        // red
    putProperty(control.get(), LINEPICK_POINT, std::int32_t(1));
    putProperty(control.get(), LINEPICK_UNIT, QStringLiteral("сек"));
    for (std::int32_t kind : {1, 2}) {
        scale(0, 10, kind);
        putProperty(control.get(), LINEPICK_VALUE, 3.0);
        const QImage img = render();
        // The bottom right corner lies clear of scale, marker and unit text, so it shows the plain
        // background.
        EXPECT_EQ(QColor(img.pixel(img.width() - 1, img.height() - 1)), QColor(0, 0, 255)) << kind;
        // The marker sits on the other side of the line than the marks, at the value.
        const QPoint m = pick->pointOf(3);
        // Five pixels to the left of a vertical scale, or above a horizontal one, lie inside the
        // marker.
        const QPoint inMarker = kind == 2 ? m + QPoint(-5, 0) : m + QPoint(0, -5);
        const QColor c(img.pixel(inMarker));
        // Limits instead of an exact colour accept pixels that are blended with the background.
        EXPECT_GT(c.red(), 200) << kind;
        EXPECT_LT(c.blue(), 100) << kind;
        // The line and its first main mark.
        const QPoint s = pick->pointOf(0);
        const QPoint onMark = kind == 2 ? s + QPoint(4, 0) : s + QPoint(0, 4);
        EXPECT_GT(QColor(img.pixel(onMark)).red(), 150) << kind;
        // Nothing red far from the scale on the marker's side at the scale's start.
        const QPoint away = kind == 2 ? s + QPoint(-12, 0) : s + QPoint(0, -12);
        // The marker stands at 3, so its side of the line must be empty at 0.
        EXPECT_EQ(QColor(img.pixel(away)), QColor(0, 0, 255)) << kind;
    }
}
