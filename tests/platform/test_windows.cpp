/*
 * Exercises the window layer through its functions: message delivery within and between threads,
 * timers on real and stepped time, the window tree, Qt input and painting as messages, hosted
 * controls, and widgets made on demand. The tests build on a window that logs what arrives and
 * lets a hook answer in its place. A send on the window's own thread runs straight through, while
 * posts and timers wait until that thread pumps, by processPending, pumpUntil or a GetMessage
 * loop. A send from another thread needs the receiver to pump or to wait in a way that handles
 * sends. The stepped clock is shared by the threads, so a test that turns it on has to turn it off
 * again.
 */
#include <kuv/commctrl.h>
#include <kuv/control.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <future>
#include <set>
#include <thread>

using namespace kuv;

namespace {

// All three lie above WM_USER, so a Recorder logs them by default. WM_C is the one with an answer
// of its own, twice its wParam.
constexpr UINT WM_A = WM_USER + 1, WM_B = WM_USER + 2, WM_C = WM_USER + 3;

// Records what it receives.
class Recorder : public Window {
public:
    // Message and wParam in order of arrival; lParam is not kept, as it may point to data of the
    // sender.
    std::vector<std::pair<UINT, WPARAM>> log;
    std::vector<UINT> only;   // messages to record (empty: WM_USER and above)
    // Runs after the logging and before the default handling. A result other than kDefault becomes
    // the answer and ends the handling there.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> hook;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // WM_TIMER is below WM_USER and therefore named separately. Once the list has entries, it
        // alone decides, and even WM_USER messages are logged just when listed.
        bool record = only.empty() ? msg >= WM_USER || msg == WM_TIMER
                                   : std::find(only.begin(), only.end(), msg) != only.end();
        if (record) log.emplace_back(msg, w);
        if (hook) {
            // The number compared below has to stay equal to kDefault, which is defined after the
            // class.
            LRESULT r = hook(msg, w, l);
            if (r != LRESULT(-12345)) return r;
        }
        // Reached when there is no hook or the hook declined: a wParam of 21 answers 42.
        if (msg == WM_C) return LRESULT(w * 2);
        return Window::windowProc(msg, w, l);
    }
    // Destroying here keeps the log, the hook and this windowProc in place for the messages of the
    // destruction, such as WM_DESTROY.
    ~Recorder() override { destroy(); }
};

// Stands for "not handled" in a hook. A hook cannot give this number as a real answer.
constexpr LRESULT kDefault = -12345;

// Tests the condition before pumping and gives up silently after maxMs, so callers check the
// outcome themselves. The limit is taken from the standard clock and thus still ends the wait
// while the stepped clock stands still.
void pumpUntil(const std::function<bool()>& done, int maxMs = 5000) {
    auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(maxMs)) processPending(5);
}

} // namespace

TEST(Windows, SentMessagesRunAtOncePostedOnesInOrderLater) {
    Recorder w;
    ASSERT_TRUE(w.create(0, QRect(0, 0, 50, 50), 0));
    EXPECT_TRUE(PostMessage(w.hwnd(), WM_A, 1));
    EXPECT_TRUE(PostMessage(w.hwnd(), WM_B, 2));
    EXPECT_EQ(SendMessage(w.hwnd(), WM_C, 21), 42);
    // Both posts came first and still wait; the log holds the send alone.
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].first, WM_C);
    processPending();
    std::vector<std::pair<UINT, WPARAM>> expected = {{WM_C, 21}, {WM_A, 1}, {WM_B, 2}};
    EXPECT_EQ(w.log, expected);

    // From another thread: the send is answered first, the posts keep their order.
    w.log.clear();
    // The worker writes these two, so they are atomic. The log needs no lock, as the window
    // handles its messages on this thread.
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> posted{false};
    std::thread t([&] {
        PostMessage(w.hwnd(), WM_A, 10);
        posted = true;
        answer = SendMessage(w.hwnd(), WM_C, 5);     // blocks until the window's thread has handled it
        PostMessage(w.hwnd(), WM_B, 11);
    });
    // The send is handled while the post before it still waits in the queue.
    ASSERT_TRUE(waitHandlingSent([&] { return posted && !w.log.empty(); }, 5000));
    // Waiting for three entries covers the last post too, which the worker makes after its send
    // has returned.
    pumpUntil([&] { return w.log.size() >= 3; });
    t.join();
    // WM_C doubles the 5 it was sent. The join before this makes sure the answer has been stored.
    EXPECT_EQ(answer.load(), 10);
    expected = {{WM_C, 5}, {WM_A, 10}, {WM_B, 11}};
    EXPECT_EQ(w.log, expected);
}

TEST(Windows, CrossThreadSendToAClosingWindowReturns) {
    auto w = std::make_unique<Recorder>();
    ASSERT_TRUE(w->create(0, QRect(0, 0, 10, 10), 0));
    // Copied out because the worker and the checks at the end still use the handle once the window
    // is gone.
    HWND h = w->hwnd();
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    // Declared before the hook that joins it and started after the hook is set, so WM_DESTROY
    // finds a running thread.
    std::thread worker;
    // The window's destroy handler joins the worker, which keeps sending to it.
    w->hook = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_DESTROY) {
            stop = true;
            // This thread does not pump while it joins. A send the worker is blocked in must
            // therefore return by itself, or neither thread would go on.
            worker.join();
        }
        return kDefault;
    };
    worker = std::thread([&] {
        while (!stop) {
            SendMessage(h, WM_A, 0);
            ++sends;
        }
        SendMessage(h, WM_B, 0);   // the window is closing: returns at once
    });
    // More than three finished sends show that the worker is in the middle of its loop when the
    // window closes.
    pumpUntil([&] { return sends.load() > 3; });
    w->destroy();                   // must not deadlock
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_C, 1), 0) << "a dead window answers 0";
    EXPECT_FALSE(PostMessage(h, WM_A, 0));
}

TEST(Windows, SendTimeoutAndMutualSendsDoNotDeadlock) {
    Recorder ui;
    ASSERT_TRUE(ui.create(0, QRect(), 0));
    // A worker thread with a window of its own and a message loop.
    std::promise<HWND> workerWindow;
    std::thread worker([&] {
        Recorder w;
        w.create(0, QRect(), 0, 0, {}, true);
        w.hook = [&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            // With wParam 4 the UI window answers 8, and the worker returns 8 + 1 = 9. The UI
            // thread is itself blocked in a send at that moment, so it must handle incoming sends
            // while waiting.
            if (msg == WM_A) return SendMessage(ui.hwnd(), WM_C, wp) + 1;   // sends back while the UI waits
            return kDefault;
        };
        // Handed over after the hook is set, so that the first WM_A cannot arrive before it.
        workerWindow.set_value(w.hwnd());
        Msg m;
        while (GetMessage(&m) > 0) DispatchMessage(m);
    });
    HWND wh = workerWindow.get_future().get();
    EXPECT_EQ(SendMessage(wh, WM_A, 4), 9) << "the UI handled the worker's send while waiting for its own";
    LRESULT r = 0;
    EXPECT_TRUE(SendMessageTimeout(wh, WM_C, 3, 0, 1000, &r));
    EXPECT_EQ(r, 6);
    // WM_QUIT makes GetMessage return 0. The thread's function then ends, and its local window is
    // destroyed with it.
    PostThreadMessage(GetWindowThreadId(wh), WM_QUIT, 0, 0);
    worker.join();
    EXPECT_FALSE(IsWindow(wh)) << "the worker's window went with its object";
    // The return value tells failure apart from an answer of 0: the window is gone, so the call
    // reports false.
    EXPECT_FALSE(SendMessageTimeout(wh, WM_C, 3, 0, 100, &r));
}

TEST(Windows, TimersFireWithTheirIdsAndDieInTheirOwnHandler) {
    Recorder w;
    ASSERT_TRUE(w.create(0, QRect(), 0));
    w.only = {WM_TIMER};
    int fives = 0, sevens = 0;
    w.hook = [&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && id == 5) {
            ++fives;
            // Killed by the id from within its own WM_TIMER, so the timer must bear being removed
            // while it is being handled.
            KillTimer(w.hwnd(), 5);          // a one-shot
        }
        if (msg == WM_TIMER && id == 7) ++sevens;
        return kDefault;
    };
    ASSERT_TRUE(SetTimer(w.hwnd(), 5, 20));
    ASSERT_TRUE(SetTimer(w.hwnd(), 7, 0));   // clamped to 10 ms, not a spin
    // Five firings at 10 ms take about 50 ms, by which time the 20 ms timer is due as well.
    pumpUntil([&] { return sevens >= 5; });
    // Gives the killed timer 60 ms more, three of its periods, in which a second firing would
    // show.
    processPending(60);
    EXPECT_EQ(fives, 1);
    EXPECT_GE(sevens, 5);
    // About 110 ms at 10 ms each make some 11 firings. The limit of 200 leaves wide room for a
    // slow machine and still catches a timer without a pause.
    EXPECT_LT(sevens, 200) << "a 0 ms timer must not spin";
    EXPECT_TRUE(KillTimer(w.hwnd(), 7));
    // The second call finds no timer with this id and says so.
    EXPECT_FALSE(KillTimer(w.hwnd(), 7));
    int before = sevens;
    processPending(50);
    EXPECT_EQ(sevens, before);

    // Setting an id again restarts it instead of adding a second timer.
    ASSERT_TRUE(SetTimer(w.hwnd(), 9, 30));
    // The same id and window as just before, so this replaces the running timer.
    ASSERT_TRUE(SetTimer(w.hwnd(), 9, 30));
    int nines = 0;
    w.hook = [&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && id == 9) {
            ++nines;
            KillTimer(w.hwnd(), 9);
        }
        return kDefault;
    };
    // 120 ms are four periods of 30 ms, enough for a leftover first timer to show itself as a
    // second firing.
    processPending(120);
    EXPECT_EQ(nines, 1);
}

TEST(Windows, SteppedSteadyClockDrivesTickCountAndTimers) {
    setSteppedSteadyTime(true);
    const std::uint64_t start = tickCount64();
    // Real time passes on purpose, to show that it has no effect on the tick count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(tickCount64(), start) << "a stepped clock stands still";
    advanceSteadyTime(250);
    EXPECT_EQ(tickCount64(), start + 250);

    // A timer of the GUI thread fires once the stepped time passed its due time.
    Recorder w;
    ASSERT_TRUE(w.create(0, QRect(), 0));
    w.only = {WM_TIMER};
    // Due 500 ms after the current stepped time, whatever the wall clock says.
    ASSERT_TRUE(SetTimer(w.hwnd(), 3, 500));
    processPending(80);
    EXPECT_TRUE(w.log.empty()) << "wall time does not move a stepped clock";
    struct Step { std::uint64_t by; std::size_t fired; };
    // The sums since the timer was set are 499, 500, 999, 1000 and 6000. It fires at 500 and at
    // 1000, and the jump over ten periods adds a single firing, which makes three.
    const Step steps[] = {{499, 0}, {1, 1}, {499, 1}, {1, 2}, {5000, 3}};   // a long step fires once
    for (const Step& s : steps) {
        advanceSteadyTime(s.by);
        processPending();
        EXPECT_EQ(w.log.size(), s.fired) << tickCount64() - start;
    }
    // Setting the id again restarts it from the stepped now.
    advanceSteadyTime(300);
    // 300 ms of the old period are used up here. After 300 more the old timer would be past its
    // 500, but the new one is due 500 after this call and needs the further 200.
    ASSERT_TRUE(SetTimer(w.hwnd(), 3, 500));
    advanceSteadyTime(300);
    processPending();
    EXPECT_EQ(w.log.size(), 3u);
    advanceSteadyTime(200);
    processPending();
    EXPECT_EQ(w.log.size(), 4u);
    ASSERT_TRUE(KillTimer(w.hwnd(), 3));
    // Twenty periods pass after the kill without another entry.
    advanceSteadyTime(10000);
    processPending();
    EXPECT_EQ(w.log.size(), 4u);

    // A worker thread's own loop follows the same clock.
    std::atomic<int> ticks{0};
    std::promise<DWORD> tid;
    std::thread worker([&] {
        Msg m;
        // Gives the thread its message queue before its id is passed on; posting to a thread
        // without a queue fails.
        PeekMessage(&m, 0, WM_USER, WM_USER, PM_NOREMOVE);
        Recorder own;
        own.create(0, QRect(), 0, 0, {}, true);
        SetTimer(own.hwnd(), 1, 100);
        // Set after the timer, so the clock is not advanced before the 100 ms have begun to count.
        tid.set_value(GetCurrentThreadId());
        while (GetMessage(&m) > 0) {
            if (m.message == WM_TIMER) ++ticks;
            DispatchMessage(m);
        }
    });
    const DWORD id = tid.get_future().get();
    // Longer in real time than the timer's 100 ms, so a loop that followed the wall clock would
    // have ticked.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(ticks.load(), 0);
    advanceSteadyTime(100);
    // The tick is counted on the worker's thread, so this polls for it, for up to about 2 seconds.
    for (int i = 0; i < 400 && ticks.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks.load(), 1);
    PostThreadMessage(id, WM_QUIT);
    worker.join();

    // Back on real time: the steady clock runs and timers fire by themselves.
    setSteppedSteadyTime(false);
    EXPECT_FALSE(steadyTimeStepped());
    const std::uint64_t real = tickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 15 instead of 20 leaves room for the rounding of the tick count.
    EXPECT_GE(tickCount64(), real + 15);
    w.log.clear();
    ASSERT_TRUE(SetTimer(w.hwnd(), 4, 20));
    pumpUntil([&] { return !w.log.empty(); });
    EXPECT_FALSE(w.log.empty());
}

TEST(Windows, WorkerThreadLoopWithTimersAndQuit) {
    std::atomic<int> ticks{0};
    // A plain vector is enough, since the worker alone fills it and it is read after the join.
    std::vector<UINT> got;
    std::promise<DWORD> tid;
    std::thread worker([&] {
        Msg m;
        PeekMessage(&m, 0, WM_USER, WM_USER, PM_NOREMOVE);   // creates the queue
        Recorder w;
        w.create(0, QRect(), 0, 0, {}, true);
        SetTimer(w.hwnd(), 1, 15);
        // Passed on when queue, window and timer exist, so the posts that follow have somewhere to
        // go.
        tid.set_value(GetCurrentThreadId());
        while (GetMessage(&m) > 0) {
            // Timer messages come in between the posted ones at no fixed place. Counting them
            // separately leaves a list whose order can be checked.
            if (m.message == WM_TIMER) ++ticks;
            else got.push_back(m.message);
            DispatchMessage(m);
        }
    });
    DWORD id = tid.get_future().get();
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 1000));
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 1001));
    while (ticks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(PostThreadMessage(id, WM_QUIT));
    worker.join();
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1000, WM_USER + 1001}));
    EXPECT_FALSE(PostThreadMessage(id, WM_USER)) << "the thread's queue went with it";
    EXPECT_FALSE(PostThreadMessage(987654, WM_USER)) << "a thread without a queue";
}

TEST(Windows, HandlesAreNeverReused) {
    std::set<HWND> seen;
    HWND first = 0;
    // Each window is gone at the end of its round, so a number given back for reuse would soon
    // turn up again. The last argument alternates to cover both ways of creating a window.
    for (int i = 0; i < 500; ++i) {
        Recorder w;
        ASSERT_TRUE(w.create(0, QRect(), 0, 0, {}, i % 2 == 0));
        HWND h = w.hwnd();
        if (!first) first = h;
        // insert reports false for a handle that was already in the set.
        EXPECT_TRUE(seen.insert(h).second);
        EXPECT_TRUE(IsWindow(h));
    }
    for (HWND h : seen) EXPECT_FALSE(IsWindow(h));
    // Starts as true, so the false expected below must have come from the other thread.
    std::atomic<bool> seenFromThread{true};
    std::thread([&] { seenFromThread = IsWindow(first); }).join();
    EXPECT_FALSE(seenFromThread.load());
}

TEST(Windows, ChildrenGeometryVisibilityAndWindowPosChanging) {
    Recorder parent;
    ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 200), WS_VISIBLE));
    Recorder child;
    child.only = {WM_SIZE, WM_DESTROY};
    // The design-view rule: a window that refuses to be shown.
    child.hook = [&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        // The handler may change the WINDOWPOS it is given. Clearing the flag here stops both the
        // WS_VISIBLE of the creation and the later ShowWindow.
        if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->flags &= ~SWP_SHOWWINDOW;
        return kDefault;
    };
    ASSERT_TRUE(child.create(parent.hwnd(), QRect(10, 20, 60, 40), WS_CHILD | WS_VISIBLE, 34005));
    EXPECT_FALSE(IsWindowVisible(child.hwnd()));
    ShowWindow(child.hwnd(), SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(child.hwnd()));
    // With the hook removed the same call now shows the window, so the refusals before were the
    // hook's doing.
    child.hook = nullptr;
    ShowWindow(child.hwnd(), SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child.hwnd()));
    // Asks about the widget itself relative to its parent, apart from whether the parent is on the
    // screen.
    EXPECT_TRUE(child.widget()->isVisibleTo(parent.widget()));
    ShowWindow(parent.hwnd(), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child.hwnd())) << "a child of a hidden window is not visible";
    ShowWindow(parent.hwnd(), SW_SHOW);

    EXPECT_EQ(GetParent(child.hwnd()), parent.hwnd());
    EXPECT_EQ(GetDlgCtrlID(child.hwnd()), 34005);
    EXPECT_EQ(GetDlgItem(parent.hwnd(), 34005), child.hwnd());
    MoveWindow(child.hwnd(), 5, 6, 70, 80);
    QRect r;
    ASSERT_TRUE(GetClientRect(child.hwnd(), &r));
    // The client rectangle starts at 0, 0 whatever the position; the 5, 6 shows up in the widget's
    // geometry instead.
    EXPECT_EQ(r, QRect(0, 0, 70, 80));
    EXPECT_EQ(child.widget()->geometry(), QRect(5, 6, 70, 80));
    ASSERT_FALSE(child.log.empty());
    EXPECT_EQ(child.log.back().first, UINT(WM_SIZE));

    EXPECT_TRUE(IsWindowEnabled(child.hwnd()));
    EnableWindow(child.hwnd(), false);
    EXPECT_FALSE(IsWindowEnabled(child.hwnd()));
    EXPECT_FALSE(child.widget()->isEnabled());
    // The enabled state is also mirrored in the style bits, and code that reads the style relies
    // on that.
    EXPECT_NE(GetWindowLong(child.hwnd(), GWL_STYLE) & WS_DISABLED, 0);

    Recorder second;
    ASSERT_TRUE(second.create(parent.hwnd(), QRect(0, 0, 10, 10), WS_CHILD | WS_VISIBLE, 34006));
    EXPECT_EQ(GetChildWindows(parent.hwnd()).front(), second.hwnd()) << "the newest child is on top";
    // The zeros for position and size are ignored because of the two flags; the call changes the
    // stacking alone.
    SetWindowPos(child.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetChildWindows(parent.hwnd()).front(), child.hwnd());

    // Destroying the parent destroys the children first handled after it.
    parent.destroy();
    EXPECT_FALSE(IsWindow(child.hwnd()));
    // The Recorder object outlives its window, so its log can still be read. Its widget pointer
    // has become null.
    EXPECT_EQ(child.log.back().first, UINT(WM_DESTROY));
    EXPECT_EQ(child.widget(), nullptr);
}

// The stacking order of a window's children through moves and destructions, read top first.
TEST(Windows, ChildStackingOrderFollowsMovesAndDestructions) {
    Recorder parent;
    ASSERT_TRUE(parent.create(0, QRect(0, 0, 100, 100), 0));
    std::vector<std::unique_ptr<Recorder>> kids;
    for (int i = 0; i < 5; ++i) {
        kids.push_back(std::make_unique<Recorder>());
        // The ids 100 to 104 follow the index, which lets the loop below look up each child again.
        ASSERT_TRUE(kids.back()->create(parent.hwnd(), QRect(0, 0, 5, 5), WS_CHILD, 100 + i));
    }
    // Writes the children as letters from the top down, A being the first one created. A destroyed
    // child is no longer listed and drops out of the string.
    auto order = [&] {
        std::string s;
        for (HWND h : GetChildWindows(parent.hwnd()))
            for (std::size_t i = 0; i < kids.size(); ++i)
                if (kids[i]->hwnd() == h) s += char('A' + i);
        return s;
    };
    ASSERT_EQ(order(), "EDCBA") << "the newest child is on top";
    // Negative, so that they cannot be mistaken for a child's number, which runs from 0 to 4.
    constexpr int kTop = -1, kBottom = -2, kSelf = -3, kDestroy = -4, kForeign = -5;
    struct Step {
        int child;
        int after;      // a child's number or one of the above
        const char* expected;
    };
    // The table is one sequence, each row starting from the order of the row before. In DCBEA, {2,
    // 0} puts C directly below A and gives DBEAC. A window placed after itself or after one that
    // is no sibling goes to the top: EACBD becomes AECBD, then BAECD. Rows that repeat a move
    // check that nothing changes.
    const Step steps[] = {
        {0, kTop, "AEDCB"},      {0, kTop, "AEDCB"},    {4, kBottom, "ADCBE"}, {4, kBottom, "ADCBE"},
        {0, kBottom, "DCBEA"},   {2, 0, "DBEAC"},       {1, 2, "DEACB"},       {3, 1, "EACBD"},
        {0, kSelf, "AECBD"},     {1, kForeign, "BAECD"}, {2, kDestroy, "BAED"}, {1, kDestroy, "AED"},
        {0, kDestroy, "ED"},     {3, kTop, "DE"},    {4, kDestroy, "D"},    {3, kTop, "D"},
        {3, kDestroy, ""},
    };
    // A window with no parent, and so no sibling of the children.
    Recorder stranger;
    ASSERT_TRUE(stranger.create(0, QRect(0, 0, 5, 5), 0));
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "child " << char('A' + st.child) << " after " << st.after);
        Recorder& w = *kids[std::size_t(st.child)];
        if (st.after == kDestroy) {
            w.destroy();
        } else {
            const HWND after = st.after == kTop      ? HWND_TOP
                               : st.after == kBottom ? HWND_BOTTOM
                               : st.after == kSelf   ? w.hwnd()
                               : st.after == kForeign ? stranger.hwnd()
                                                      : kids[std::size_t(st.after)]->hwnd();
            ASSERT_TRUE(SetWindowPos(w.hwnd(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
        }
        EXPECT_EQ(order(), st.expected);
        // Looks up every living child by its id after each step, so a move that lost or mixed up
        // an entry shows even if the order still reads right.
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (IsWindow(kids[i]->hwnd())) EXPECT_EQ(GetDlgItem(parent.hwnd(), 100 + int(i)), kids[i]->hwnd());
    }
    Recorder late;
    ASSERT_TRUE(late.create(parent.hwnd(), QRect(0, 0, 5, 5), WS_CHILD, 200));
    EXPECT_EQ(GetChildWindows(parent.hwnd()), std::vector<HWND>{late.hwnd()}) << "a list emptied takes new children";
}

TEST(Windows, QtInputAndPaintBecomeMessages) {
    Recorder w;
    w.only = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_ERASEBKGND, WM_PAINT};
    bool painterDuringPaint = false;
    w.hook = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        // The painter exists during WM_PAINT; after the update it is null again, as checked below.
        if (msg == WM_PAINT) painterDuringPaint = w.paintPainter() != nullptr;
        return kDefault;
    };
    ASSERT_TRUE(w.create(0, QRect(0, 0, 100, 100), WS_VISIBLE));
    // Delivers the paint of the first showing, so that it does not get into the log of the mouse
    // events.
    processPending();
    w.log.clear();
    QWidget* face = w.widget();
    QPointF p(12, 34);
    // The shift modifier and the pressed left button are what the message's wParam has to combine.
    QMouseEvent down(QEvent::MouseButtonPress, p, face->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, p, face->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(face, &down);
    QCoreApplication::sendEvent(face, &up);
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0].first, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(w.log[0].second, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(w.log[1].first, UINT(WM_LBUTTONUP));

    w.log.clear();
    InvalidateRect(w.hwnd(), nullptr, true);
    // Paints at once; without it the two messages would wait for the next pumping.
    UpdateWindow(w.hwnd());
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0].first, UINT(WM_ERASEBKGND));
    EXPECT_EQ(w.log[1].first, UINT(WM_PAINT));
    EXPECT_TRUE(painterDuringPaint);
    EXPECT_EQ(w.paintPainter(), nullptr);
    w.log.clear();
    // The last argument decides whether the background is erased, so this time WM_PAINT comes
    // alone.
    InvalidateRect(w.hwnd(), nullptr, false);
    UpdateWindow(w.hwnd());
    ASSERT_EQ(w.log.size(), 1u) << "no erase when not asked for";
}

namespace {

class Probe : public Control {
    KUV_DECLARE_DISPATCH()
public:
    DWORD lastThread = 0;
    // Returns the id of the thread it runs on, which tells a caller whether the call was carried
    // over to the control's thread.
    std::int32_t Where() {
        lastThread = GetCurrentThreadId();
        return std::int32_t(lastThread);
    }
    void Announce() { fireEvent(1, std::int32_t(controlId())); }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // Fires while the window is still being created, so the sink must already be connected for
        // this event to arrive.
        if (msg == WM_CREATE) fireEvent(2, std::int32_t(controlId()));
        return Control::windowProc(msg, w, l);
    }
};

// Built once, on the first call. Methods and events are numbered separately: method 1 is Where,
// while event 1 is what Announce fires.
const DispatchTable& Probe::staticDispatchTable() {
    static const DispatchTable t(nullptr, QStringLiteral("_DProbe"), {
        method<&Probe::Where>(1, "Where"),
        method<&Probe::Announce>(2, "Announce"),
    }, {
        event(1, "Announced", {VT_I4}),
        event(2, "Created", {VT_I4}),
    });
    return t;
}

class ProbeFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        *out = makeObject<Probe>();
        return S_OK;
    }
};

// An object of the same size as a Probe that is no control.
class NotAControl : public Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    // Brings the object up to the size of a Probe, so that it fits the memory a Probe has just
    // given back. The array needs Probe to be larger than Dispatchable.
    char pad[sizeof(Probe) - sizeof(Dispatchable)] = {};
};

const DispatchTable& NotAControl::staticDispatchTable() {
    static const DispatchTable t(nullptr, QStringLiteral("_DNotAControl"), {}, {});
    return t;
}

// Makes a control first (kept or let go at once), then answers with an object that is
// none; let go, the control's place is most often the object's.
class ControlThenOtherFactory : public IClassFactory {
public:
    bool keep = false;
    // A second reference that keeps the first control alive after the local one is let go.
    ComPtr<Probe> kept;
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        ComPtr<Probe> p = makeObject<Probe>();
        if (keep) kept = p;
        // Has to come before the next makeObject. Without keep this frees the control, and its
        // memory can then be taken by the other object.
        p.reset();
        ComPtr<NotAControl> o = makeObject<NotAControl>();
        *out = o;
        return S_OK;
    }
};

struct Container : IEventSink {
    // Control id, event id, the event's first argument and the thread on which it was delivered.
    std::vector<std::tuple<std::int32_t, DISPID, std::int32_t, DWORD>> events;
    // Reads the first argument as a 32-bit integer, which fits both events of Probe as they are
    // declared.
    void OnEvent(std::int32_t id, DISPID ev, DispParams& p) override {
        events.emplace_back(id, ev, p[0].i4(), GetCurrentThreadId());
    }
};

} // namespace

TEST(Controls, AnObjectThatIsNoControlIsRefusedWhateverControlsWereMadeBefore) {
    Recorder page;
    ASSERT_TRUE(page.create(0, QRect(0, 0, 100, 100), 0));
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "the control made before is alive" : "the control made before is gone");
        // A new class id for each round, so the second does not meet the first one's registration.
        CLSID clsid = Guid::create();
        auto factory = makeObject<ControlThenOtherFactory>();
        factory->keep = keep;
        CoRegisterClassObject(clsid, factory.get());
        Container sink;
        ComPtr<Control> c;
        QString error;
        EXPECT_EQ(CreateControl(clsid, WS_CHILD, QRect(0, 0, 10, 10), page.hwnd(), 1, &sink, &c, &error),
                  E_NOINTERFACE);
        EXPECT_FALSE(c);
        EXPECT_TRUE(error.contains(u"is not a control")) << error.toStdString();
        // Registered classes outlast the local factory pointer, so each round takes its own back.
        CoRevokeClassObject(clsid);
    }
}

TEST(Controls, CreatedByProgIdAsChildWithIdAndEventsOnTheirThread) {
    CLSID clsid = Guid::create();
    auto factory = makeObject<ProbeFactory>();
    // Supplies the factory under the class id; the record below is what links the name to that
    // same id.
    CoRegisterClassObject(clsid, factory.get());
    ClassRecord rec;
    rec.clsid = clsid;
    rec.progId = QStringLiteral("Kuv.Probe.1");
    rec.modulePath = QStringLiteral("(in process)");
    ASSERT_EQ(ClassRegistry::instance().registerClass(rec), S_OK);

    Recorder page;
    ASSERT_TRUE(page.create(0, QRect(0, 0, 400, 300), 0));
    Container sink;
    ComPtr<Control> c;
    QString error;
    // The name differs from the registered one in case, so the lookup must ignore case.
    ASSERT_EQ(CreateControl(QStringLiteral("kuv.probe.1"), WS_CHILD | WS_VISIBLE, QRect(10, 10, 62, 52), page.hwnd(),
                            34002, &sink, &c, &error), S_OK) << error.toStdString();
    EXPECT_EQ(GetParent(c->hwnd()), page.hwnd());
    EXPECT_EQ(GetDlgCtrlID(c->hwnd()), 34002);
    ASSERT_EQ(sink.events.size(), 1u) << "events fired during creation reach the container";
    EXPECT_EQ(std::get<0>(sink.events[0]), 34002);
    EXPECT_EQ(std::get<1>(sink.events[0]), 2);

    // A call from another thread runs on the control's thread; so does an event it fires there.
    DWORD ui = GetCurrentThreadId();
    std::atomic<std::int32_t> answer{0};
    // Both calls block until the control's thread has run them. That thread must therefore handle
    // sends while it waits, and cannot go straight to the join.
    std::thread t([&] {
        Variant r;
        callMethod(c.get(), 1, &r);
        answer = r.i4();
        callMethod(c.get(), 2, &r);
    });
    waitHandlingSent([&] { return sink.events.size() == 2; }, 5000);
    t.join();
    // Where() reported the UI thread although the worker called it.
    EXPECT_EQ(DWORD(answer.load()), ui);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(std::get<3>(sink.events[1]), ui);

    CLSID got;
    ASSERT_EQ(c->GetClassID(&got), E_NOTIMPL) << "an in-process factory sets no class";

    ComPtr<Control> none;
    // An unknown name gives the error code for an unregistered class, an empty pointer and a text
    // that names what was asked for.
    EXPECT_EQ(CreateControl(QStringLiteral("Kuv.NoSuch.1"), WS_CHILD, QRect(), page.hwnd(), 1, &sink, &none, &error),
              REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(error.contains(u"Kuv.NoSuch.1"));

    // Saved first, since the handle cannot be asked for once the object is released.
    HWND h = c->hwnd();
    c.reset();
    EXPECT_FALSE(IsWindow(h)) << "the last reference takes the window down";
    CoRevokeClassObject(clsid);
}

namespace {

class OnDemand : public Recorder {
public:
    // Called in the constructor, before create(), so that the window comes into being without a
    // widget.
    OnDemand() { makeFaceOnDemand(); }
};

// One page of windows built and driven through the window functions alone.
struct Page {
    std::unique_ptr<Recorder> top;
    std::vector<std::unique_ptr<Recorder>> kids;   // shown, shown with the parent, hidden for good, disabled and scrolled
    // Runs the same calls for both kinds of window, so that any difference between two pages comes
    // from when the widgets are made.
    explicit Page(bool onDemand) {
        auto make = [&]() -> std::unique_ptr<Recorder> {
            // Both branches need one common type, hence the explicit unique_ptr to the base class.
            auto r = onDemand ? std::unique_ptr<Recorder>(new OnDemand) : std::make_unique<Recorder>();
            // The messages about size, place, visibility and enabling are logged and later
            // compared between the pages.
            r->only = {WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ENABLE};
            return r;
        };
        top = make();
        // Created without WS_VISIBLE, so that nothing is on the screen until the test shows it.
        EXPECT_TRUE(top->create(0, QRect(40, 30, 300, 200), WS_CAPTION));
        const DWORD styles[] = {WS_CHILD | WS_VISIBLE, WS_CHILD, WS_CHILD | WS_VISIBLE, WS_CHILD | WS_VISIBLE | WS_VSCROLL};
        for (int i = 0; i < 4; ++i) {
            kids.push_back(make());
            EXPECT_TRUE(kids.back()->create(top->hwnd(), QRect(10 * i, 5 * i, 50, 40), styles[i], 100 + i));
        }
        kids[2]->hideFace();
        HWND d = kids[3]->hwnd();
        EnableWindow(d, false);
        MoveWindow(d, 7, 9, 120, 90);
        SetWindowText(d, "text");
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE;
        si.nMin = 0;
        si.nMax = 500;
        si.nPage = 50;
        SetScrollInfo(d, SB_VERT, &si, true);
        // Raises the first child above the later ones, so that the order to be matched is not
        // simply that of creation.
        SetWindowPos(kids[0]->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // What the window functions say of each child.
    std::vector<std::string> kept() const {
        std::vector<std::string> out;
        for (const auto& k : kids) {
            QRect c;
            GetClientRect(k->hwnd(), &c);
            // An inner point rather than the corner; its screen position depends on the place of
            // both the child and the parent.
            const QPoint s = ClientToScreen(k->hwnd(), QPoint(1, 2));
            out.push_back(QString("%1,%2 %3x%4 @%5,%6 v%7 e%8").arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height())
                              .arg(s.x()).arg(s.y()).arg(IsWindowVisible(k->hwnd())).arg(IsWindowEnabled(k->hwnd()))
                              .toStdString());
        }
        return out;
    }
    // The children Qt shows, bottom first.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (QObject* o : top->widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // children() also returns objects that are not widgets, and the hidden ones do not
            // belong in the list.
            if (!w || !w->isVisible()) continue;
            int which = -1;
            for (std::size_t i = 0; i < kids.size(); ++i)
                if (kids[i]->madeWidget() == w) which = int(i);
            // Widgets that belong to none of the kids are left out. A kid whose widget is not made
            // yet has a null pointer and matches nothing.
            if (which < 0) continue;
            const QRect g = w->geometry();
            out.push_back(QString("#%1 %2,%3 %4x%5 visible %6 enabled %7").arg(which).arg(g.x()).arg(g.y()).arg(g.width())
                              .arg(g.height()).arg(w->isVisible()).arg(w->isEnabled()).toStdString());
        }
        return out;
    }
};

} // namespace

TEST(Windows, FacesMadeOnDemandActAsFacesMadeAtOnce) {
    Page atOnce(false), onDemand(true);
    EXPECT_EQ(onDemand.top->madeWidget(), nullptr);
    for (const auto& k : onDemand.kids) EXPECT_EQ(k->madeWidget(), nullptr) << "nothing shown, nothing made";
    // Size, position, visibility and enabling must be known without a widget, as none has been
    // made on the second page so far.
    EXPECT_EQ(onDemand.kept(), atOnce.kept());
    for (std::size_t i = 0; i < atOnce.kids.size(); ++i) EXPECT_EQ(onDemand.kids[i]->log, atOnce.kids[i]->log) << i;

    for (Page* p : {&atOnce, &onDemand}) {
        ShowWindow(p->top->hwnd(), SW_SHOW);
        processPending(20);
    }
    EXPECT_EQ(onDemand.kids[2]->madeWidget(), nullptr) << "hidden for good";
    ASSERT_NE(onDemand.kids[1]->madeWidget(), nullptr) << "shown with its parent";
    // Compares stacking, geometry and state as Qt sees them, so changes made before a widget
    // existed must have been applied to it when it was made.
    EXPECT_EQ(onDemand.shown(), atOnce.shown());
    EXPECT_EQ(onDemand.kept(), atOnce.kept());
    for (std::size_t i = 0; i < atOnce.kids.size(); ++i) EXPECT_EQ(onDemand.kids[i]->log, atOnce.kids[i]->log) << i;
    EXPECT_EQ(onDemand.kids[3]->widget()->isEnabled(), false);

    // Moved, hidden and shown again once made.
    for (Page* p : {&atOnce, &onDemand}) {
        MoveWindow(p->kids[1]->hwnd(), 3, 4, 20, 30);
        ShowWindow(p->kids[0]->hwnd(), SW_HIDE);
        // This child's face was hidden with hideFace(); whatever ShowWindow then does has to be
        // the same on both pages.
        ShowWindow(p->kids[2]->hwnd(), SW_SHOW);
        processPending(20);
    }
    EXPECT_EQ(onDemand.shown(), atOnce.shown());
    for (std::size_t i = 0; i < atOnce.kids.size(); ++i) EXPECT_EQ(onDemand.kids[i]->log, atOnce.kids[i]->log) << i;
}
