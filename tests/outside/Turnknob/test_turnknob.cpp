// The rotary-knob stand-in on its own: the pointer's angle and the position under
// it, the operator's turns as event 1 with a 16-bit integer, the journal.
#include <Turnknob.h>

#include <kuv/commctrl.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::turnknob;

namespace {

// Checks the form of every event before keeping its position. A failed ASSERT leaves OnEvent, so
// an event with the wrong id or argument count adds nothing to the list.
class Sink : public IEventSink {
public:
    void OnEvent(std::int32_t, DISPID id, DispParams& p) override {
        ASSERT_EQ(id, TURNKNOB_EVENT_CHANGE);
        ASSERT_EQ(p.count, 1u);
        EXPECT_EQ(p[0].vt(), VT_I2);
        positions.push_back(p[0].toInt());
    }
    std::vector<int> positions;
};

} // namespace

TEST(Turnknob, PositionsAndPointsAreInverseAndTheGapGoesToTheNearerEnd) {
    const QSize size(80, 90);
    // pointFor answers in whole pixels, and that rounding must not push any position over to its
    // neighbour.
    for (int n = -5; n <= 5; ++n)
        EXPECT_EQ(TurnknobCtrl::positionAt(TurnknobCtrl::pointFor(n, size, -5, 5), size, -5, 5), n) << n;
    // Straight up is the middle; in the gap at the bottom, left of centre is the lower limit, right the upper.
    const QPointF c(40, (90 - 15) / 2.0);
    EXPECT_EQ(TurnknobCtrl::positionAt(QPoint(40, 5), size, 0, 10), 5);
    EXPECT_EQ(TurnknobCtrl::positionAt(QPoint(int(c.x()) - 3, 80), size, 0, 10), 0);
    EXPECT_EQ(TurnknobCtrl::positionAt(QPoint(int(c.x()) + 3, 80), size, 0, 10), 10);
    // With equal limits there is no span to divide the angle by, so the one possible position is
    // the answer for any point.
    EXPECT_EQ(TurnknobCtrl::positionAt(QPoint(0, 0), size, 3, 3), 3) << "a knob without a range";
}

TEST(Turnknob, TheOperatorsTurnsAreFiredWithinTheLimitsAndJournalled) {
    registerTurnknobControl();
    Window parent;
    parent.create(0, QRect(0, 0, 200, 200), 0, 0, QStringLiteral("Селектор"));
    Sink sink;
    ComPtr<Control> knob;
    ASSERT_EQ(CreateControl(QString::fromLatin1(kTurnknobProgId), WS_CHILD | WS_VISIBLE, QRect(0, 0, 100, 100),
                            parent.hwnd(), 1001, &sink, &knob),
              S_OK);
    // The journal is static and so shared by all knobs. Clearing it after creation leaves exactly
    // the three puts below.
    TurnknobCtrl::clearJournal();
    ASSERT_EQ(putProperty(knob.get(), TURNKNOB_MIN, std::int16_t(-2)), S_OK);
    ASSERT_EQ(putProperty(knob.get(), TURNKNOB_MAX, std::int16_t(2)), S_OK);
    ASSERT_EQ(putProperty(knob.get(), TURNKNOB_POSITION, std::int32_t(1)), S_OK);
    const std::vector<ControlCall> calls = TurnknobCtrl::journal();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args.at(0).vt(), VT_I2);
    EXPECT_EQ(calls[2].args.at(0).vt(), VT_I4) << "the type as passed";
    EXPECT_TRUE(sink.positions.empty()) << "a position by program is no turn";

    const HWND h = knob->hwnd();
    SendMessage(h, WM_KEYDOWN, VK_UP, 1);
    SendMessage(h, WM_KEYDOWN, VK_UP, 1);   // at the upper limit: nothing
    // Ten notches down from 2 would pass the lower limit; the knob stops at -2 and fires once for
    // the whole message.
    SendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA * 10), 0);
    // The size must equal that of the control, or the points would belong to another knob.
    const QPoint p = TurnknobCtrl::pointFor(0, QSize(100, 100), -2, 2);
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
    const QPoint q = TurnknobCtrl::pointFor(1, QSize(100, 100), -2, 2);
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(q.x(), q.y()));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(q.x(), q.y()));
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));   // no button: no turn
    // The first key gives 2, the wheel -2, the press 0 and the drag 1. The second key, the release
    // and the move without a button add nothing.
    EXPECT_EQ(sink.positions, (std::vector<int>{2, -2, 0, 1}));
    EnableWindow(h, false);
    SendMessage(h, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(sink.positions.size(), 4u) << "a disabled knob is not turned";
    // The knob is released while its parent window and its sink still exist.
    knob.reset();
    parent.destroy();
}
