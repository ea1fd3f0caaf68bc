// Hover and leave tracking, pointer confinement and top-most pop-ups.
#include <kuv/commctrl.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

using namespace kuv;

namespace {

// A window that notes the messages of interest and then passes them on, so the normal handling in
// Window still takes place.
class Recorder : public Window {
public:
    // In order of arrival. The second value is the lParam, which for mouse and hover messages
    // packs the client position, x in the low word and y in the high one.
    std::vector<std::pair<UINT, LPARAM>> seen;     // mouse, hover, leave and timer messages
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE || msg == WM_TIMER || msg == WM_MOUSEMOVE ||
            msg == WM_LBUTTONDOWN)
            seen.emplace_back(msg, l);
        return Window::windowProc(msg, w, l);
    }
    // Destroys the window while this is still a Recorder. By the time the base destructor runs,
    // the list is gone and virtual calls no longer reach the override above.
    ~Recorder() override { destroy(); }
    int count(UINT msg) const {
        int n = 0;
        for (auto& s : seen) n += s.first == msg;
        return n;
    }
};

// Gives each test a visible top-level window and a steady clock that the test moves by hand, so
// hover times are exact and need no real waiting.
struct Pointer : ::testing::Test {
    Recorder top;
    void SetUp() override {
        setSteppedSteadyTime(true);
        ASSERT_TRUE(top.create(0, QRect(0, 0, 300, 200), WS_VISIBLE));
    }
    // The clip rectangle and the stepped clock belong to the whole process, not to the fixture.
    // They are reset here and not at the end of a test because a failed ASSERT leaves the test
    // early, while TearDown still runs.
    void TearDown() override {
        ClipCursor(nullptr);
        setSteppedSteadyTime(false);
    }
    // The clock has to move first: timers that fall due through it are then delivered by
    // processPending before this returns.
    void step(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    // Sends the message straight to the window, past Qt and the clip rectangle. The position is in
    // client coordinates.
    void move(HWND h, int x, int y) { SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
};

// Returns what TrackMouseEvent says, so tests can also check that a request is refused.
bool track(HWND h, DWORD flags, DWORD hoverMs = HOVER_DEFAULT) {
    TRACKMOUSEEVENT t;
    t.dwFlags = flags;
    t.hwndTrack = h;
    t.dwHoverTime = hoverMs;
    return TrackMouseEvent(&t);
}

} // namespace

TEST_F(Pointer, HoverComesOnceAfterRestingAndMovingStartsTheTimeAgain) {
    Recorder w;
    ASSERT_TRUE(w.create(top.hwnd(), QRect(10, 10, 100, 50), WS_CHILD | WS_VISIBLE));
    move(w.hwnd(), 20, 20);
    ASSERT_TRUE(track(w.hwnd(), TME_HOVER | TME_LEAVE));
    // A query fills in the structure instead of starting anything. The request was made with
    // HOVER_DEFAULT, and what comes back is the actual time in milliseconds.
    TRACKMOUSEEVENT q;
    q.dwFlags = TME_QUERY;
    q.hwndTrack = w.hwnd();
    ASSERT_TRUE(TrackMouseEvent(&q));
    EXPECT_EQ(q.dwFlags, DWORD(TME_HOVER | TME_LEAVE));
    EXPECT_EQ(q.dwHoverTime, GetMouseHoverTime());
    step(300);
    move(w.hwnd(), 21, 22);                // within the hover rectangle: the time runs on
    // 300 + 100 ms since the request: the small move in between did not start the time again. The
    // hover reports 20, 20, where the rest began, and not the later 21, 22.
    step(100);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 1);
    EXPECT_EQ(w.seen.back(), (std::pair<UINT, LPARAM>{WM_MOUSEHOVER, MAKELPARAM(20, 20)}));
    step(1000);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 1) << "one hover per request";
    EXPECT_EQ(w.count(WM_TIMER), 0) << "the hover timer is the platform's own";

    ASSERT_TRUE(track(w.hwnd(), TME_HOVER, 50));
    step(30);
    move(w.hwnd(), 40, 30);                // off the rectangle: 50 ms from here
    // 60 ms after the request but only 30 ms after the move, so the 50 ms are not over. The 20 ms
    // that follow complete them, and the hover reports the new place.
    step(30);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 1);
    step(20);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 2);
    EXPECT_EQ(w.seen.back().second, MAKELPARAM(40, 30));

    // A leave ends hover tracking too; TME_CANCEL ends it without a message.
    ASSERT_TRUE(track(w.hwnd(), TME_HOVER | TME_LEAVE, 50));
    SendMessage(w.hwnd(), WM_MOUSELEAVE);
    // Twice the requested 50 ms, so a hover that was still armed would have come by now.
    step(100);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 2);
    // Brings the pointer back into the window after the leave, before hover tracking is asked for
    // again.
    move(w.hwnd(), 20, 20);
    ASSERT_TRUE(track(w.hwnd(), TME_HOVER, 50));
    TRACKMOUSEEVENT c;
    // TME_CANCEL goes together with the kind of tracking it should end.
    c.dwFlags = TME_CANCEL | TME_HOVER;
    c.hwndTrack = w.hwnd();
    ASSERT_TRUE(TrackMouseEvent(&c));
    step(100);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 2);
}

TEST_F(Pointer, LeaveIsPostedAtOnceWhenThePointerIsElsewhereAndBadRequestsFail) {
    Recorder w;
    ASSERT_TRUE(w.create(top.hwnd(), QRect(10, 10, 100, 50), WS_CHILD | WS_VISIBLE));
    // No mouse move has reached this window yet, so the pointer does not count as being inside and
    // the leave is due immediately.
    ASSERT_TRUE(track(w.hwnd(), TME_LEAVE));
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 0) << "posted, not sent";
    processPending();
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 1);
    move(w.hwnd(), 500, 5);                // a captured move outside the client area
    // The window is 100 wide and the pointer at x = 500. The leave comes, and the hover asked for
    // with it does not, although its 10 ms pass five times over.
    ASSERT_TRUE(track(w.hwnd(), TME_LEAVE | TME_HOVER, 10));
    step(50);
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 2);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 0);
    EXPECT_FALSE(track(0, TME_LEAVE));
    EXPECT_FALSE(TrackMouseEvent(nullptr));
    // A window destroyed while its hover is armed leaves nothing behind.
    auto* gone = new Recorder;
    ASSERT_TRUE(gone->create(top.hwnd(), QRect(0, 0, 10, 10), WS_CHILD | WS_VISIBLE));
    move(gone->hwnd(), 1, 1);
    ASSERT_TRUE(track(gone->hwnd(), TME_HOVER, 10));
    delete gone;
    // There is nothing left to count on. The step goes past the 10 ms, so a hover still armed
    // would now be delivered to a deleted object.
    step(50);
}

TEST_F(Pointer, QtMouseEventsArriveInsideTheClipRectangle) {
    Recorder w;
    ASSERT_TRUE(w.create(top.hwnd(), QRect(10, 10, 100, 50), WS_CHILD | WS_VISIBLE));
    QWidget* face = w.widget();
    ASSERT_TRUE(face);
    const QPoint origin = face->mapToGlobal(QPoint(0, 0));
    // Exactly the child's area in global coordinates, which is what ClipCursor takes, so clipped
    // positions can be read off as client positions.
    const QRect clip(origin, QSize(100, 50));
    ASSERT_TRUE(ClipCursor(&clip));
    QRect got;
    ASSERT_TRUE(GetClipCursor(&got));
    EXPECT_EQ(got, clip);
    // Captures the mouse, as for a drag that goes on outside the window. The 0 says that no window
    // held the capture before.
    EXPECT_EQ(SetCapture(w.hwnd()), 0u);
    struct Case { QPoint local; QPoint delivered; };
    // The right and bottom edges are exclusive: in an area of 100 by 50 the last point is 99, 49.
    // Each coordinate is limited by itself, so 150, 20 becomes 99, 20.
    const Case cases[] = {
        {{50, 20}, {50, 20}},      // inside: as it is
        {{150, 20}, {99, 20}},     // right of it: at the right edge
        {{-30, -40}, {0, 0}},      // above left: the corner
        {{20, 90}, {20, 49}},
    };
    for (const Case& c : cases) {
        w.seen.clear();
        QMouseEvent e(QEvent::MouseMove, QPointF(c.local), QPointF(face->mapToGlobal(c.local)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the message is already in the list on the next
        // line.
        QCoreApplication::sendEvent(face, &e);
        ASSERT_EQ(w.seen.size(), 1u);
        EXPECT_EQ(w.seen[0].second, MAKELPARAM(c.delivered.x(), c.delivered.y())) << c.local.x() << "," << c.local.y();
    }
    w.seen.clear();
    const QPoint out(300, 5);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(out), QPointF(face->mapToGlobal(out)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Button presses are confined like moves: x = 300 becomes 99, and y = 5 is inside and stays.
    QCoreApplication::sendEvent(face, &press);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0], (std::pair<UINT, LPARAM>{WM_LBUTTONDOWN, MAKELPARAM(99, 5)}));
    const QPoint far(-1000, -1000);
    // Stands in for the real pointer position. GetCursorPos has to limit it too, here to the top
    // left corner, since the point lies beyond both edges.
    setCursorPosForTest(&far);
    EXPECT_EQ(GetCursorPos(), clip.topLeft());
    setCursorPosForTest(nullptr);
    ReleaseCapture();
    ASSERT_TRUE(ClipCursor(nullptr));
    ASSERT_TRUE(GetClipCursor(&got));
    EXPECT_NE(got, clip);
    w.seen.clear();
    // The same point that was moved to 99, 20 above, now with neither clip nor capture, has to
    // arrive unchanged.
    QMouseEvent free(QEvent::MouseMove, QPointF(150, 20), QPointF(face->mapToGlobal(QPoint(150, 20))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(face, &free);
    EXPECT_EQ(w.seen.at(0).second, MAKELPARAM(150, 20));
}

TEST_F(Pointer, TopMostPopupsStayOnTopAndKeepTheirVisibility) {
    HWND popup = 0;
    // Window classes are registered for the whole process, so a class that is already there is
    // accepted as well.
    ASSERT_TRUE(RegisterWindowClass("KuvTestPopup", [] { return new Window; }) || IsWindowClassRegistered("KuvTestPopup"));
    // Created without WS_VISIBLE, so the pop-up starts hidden and its visibility depends on the
    // ShowWindow below.
    popup = CreateWindowEx(WS_EX_TOPMOST, "KuvTestPopup", "", WS_POPUP, QRect(50, 50, 120, 80), top.hwnd(), 0);
    ASSERT_TRUE(popup);
    QWidget* face = windowFromHandle(popup)->widget();
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->isWindow());
    EXPECT_TRUE(face->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(face->windowFlags() & Qt::FramelessWindowHint) << "a pop-up without a caption";
    ShowWindow(popup, SW_SHOW);
    ASSERT_TRUE(face->isVisible());
    // Taken off the top and put back while shown: it stays shown, the style bit follows.
    SetWindowPos(popup, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(face->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(GetWindowLong(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Qt hides a widget when setWindowFlags changes its flags, so visibility is checked after each
    // change of the top-most state.
    EXPECT_TRUE(face->isVisible());
    SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(face->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(GetWindowLong(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(face->isVisible());
    // The style word has to agree with the widget: the pop-up is still marked visible after both
    // changes.
    EXPECT_EQ(GetWindowLong(popup, GWL_STYLE) & WS_VISIBLE, long(WS_VISIBLE));
    // With a caption it keeps its frame.
    HWND framed = CreateWindowEx(0, "KuvTestPopup", "t", WS_POPUP | WS_CAPTION, QRect(0, 0, 50, 50), 0, 0);
    ASSERT_TRUE(framed);
    // The same class and WS_POPUP as before; the caption alone makes the difference to the frame,
    // and the missing WS_EX_TOPMOST that to the stacking.
    EXPECT_FALSE(windowFromHandle(framed)->widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(windowFromHandle(framed)->widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    DestroyWindow(framed);
    DestroyWindow(popup);
}
