/*
 * Exercises a worker thread that lives only while its list has entries, and the polling thread
 * that sends ticks to windows. Time is stepped by hand: a test notes how many sleeps have begun,
 * advances the clock and waits for the next sleep to begin, which shows that the pass in between
 * has ended. Each test switches stepped time on before the first entry is added and off after the
 * last is removed.
 */
#include <ModuleThread.h>

#include <kuv/protocol.h>

#include "../../../support/test_threads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kuv {
namespace {

struct Entry { HWND owner = 0; };

TEST(ModuleThread, FirstStartsLastJoinsAndNoPassAfterwards) {
    setSteppedSteadyTime(true);
    // Atomic because the callback writes them on the worker thread while the test reads them here.
    std::atomic<int> passes{0};
    std::atomic<std::size_t> seen{0};
    ModuleThread<Entry> list("kuv-test", 20, [&](std::vector<Entry>& e, std::uint64_t&) {
        seen = e.size();
        ++passes;
    });
    const int before = test::threadCount();
    list.add(Entry{HWND(1)});
    list.add(Entry{HWND(2)});
    EXPECT_TRUE(list.running());
    EXPECT_EQ(test::threadCount(), before + 1);          // one thread for the module
    ASSERT_TRUE(waitForSteadySleepers(1));
    // Must be read before the clock moves, or the new sleep could be counted already and the wait
    // would last for one more.
    const std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(20);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    // One pass before the first sleep and one after the step.
    EXPECT_GE(passes.load(), 2);
    EXPECT_EQ(seen.load(), 2u);

    list.remove(HWND(1));                                // the other stays served
    EXPECT_TRUE(list.running());
    const std::uint64_t begun2 = steadySleepsBegun();
    advanceSteadyTime(20);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun2 + 1));
    EXPECT_EQ(seen.load(), 1u);

    list.remove(HWND(2));                                // joined before remove returns
    EXPECT_FALSE(list.running());
    EXPECT_EQ(test::threadCount(), before);
    const int after = passes.load();
    // Five periods of 20 go by; a surviving thread would have run again.
    advanceSteadyTime(100);
    EXPECT_EQ(passes.load(), after);

    list.add(Entry{HWND(3)});                            // a new first entry starts a new thread
    EXPECT_TRUE(list.running());
    list.remove(HWND(3));
    EXPECT_FALSE(list.running());
    setSteppedSteadyTime(false);
}

class Receiver : public Window {
public:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_KUV_POLL_TICK) {
            ++ticks;
            lastTarget = HWND(wParam);
            return 0;
        }
        // Whatever is not a tick keeps its normal handling.
        return Window::windowProc(msg, wParam, lParam);
    }
    int ticks = 0;
    HWND lastTarget = 0;
};

TEST(PollWindowsThread, TicksCarryTheirWindowAndStopWithTheLast) {
    setSteppedSteadyTime(true);
    Receiver a, b;
    ASSERT_TRUE(a.create(0, QRect(0, 0, 10, 10), 0, 0, {}, true));
    ASSERT_TRUE(b.create(0, QRect(0, 0, 10, 10), 0, 0, {}, true));
    PollWindowsThread& poll = PollWindowsThread::instance();
    poll.addWindow(a.hwnd());
    poll.addWindow(b.hwnd());
    ASSERT_TRUE(waitForSteadySleepers(1));
    const std::uint64_t begun = steadySleepsBegun();
    advanceSteadyTime(21);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    // The ticks are messages and are counted once this thread processes them.
    processPending();
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(a.lastTarget, a.hwnd());
    EXPECT_EQ(b.lastTarget, b.hwnd());

    poll.removeWindow(a.hwnd());
    const std::uint64_t begun2 = steadySleepsBegun();
    advanceSteadyTime(21);
    ASSERT_TRUE(waitForSteadySleepsBegun(begun2 + 1));
    processPending();
    EXPECT_EQ(a.ticks, 1);
    // Only the window that is still registered gets the second tick.
    EXPECT_EQ(b.ticks, 2);
    poll.removeWindow(b.hwnd());
    EXPECT_FALSE(poll.running());
    a.destroy();
    b.destroy();
    setSteppedSteadyTime(false);
}

} // namespace
} // namespace kuv
