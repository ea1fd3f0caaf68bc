// The computer's clock as components read it, and the stepped clock of tests.
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace kuv;

// NaN takes the step off again: after setSteppedSystemTime(nan) the readings follow the computer
// once more. Both comparisons use the one value of real read at the start, so the 5 s tolerance
// also has to cover the run time of the test.
TEST(SystemClock, FollowsTheComputerUntilATestStepsIt) {
    using namespace std::chrono;
    const double real = double(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    EXPECT_FALSE(systemTimeStepped());
    EXPECT_NEAR(systemTimeNow(), real, 5.0);

    setSteppedSystemTime(1711785600.5);
    EXPECT_TRUE(systemTimeStepped());
    EXPECT_EQ(systemTimeNow(), 1711785600.5);
    EXPECT_EQ(systemTimeNow(), 1711785600.5) << "a stepped clock stands still";
    setSteppedSystemTime(std::nan(""));
    EXPECT_FALSE(systemTimeStepped());
    EXPECT_NEAR(systemTimeNow(), real, 5.0);
}

// A wait is cut to a slice: 0 ms once the time has passed, otherwise the time left, capped at 1000
// ms or at the limit given. An hour ahead gives 1000, or 250 with that limit.
TEST(SystemClock, WaitSlices) {
    const double now = systemTimeNow();
    EXPECT_EQ(systemTimeWaitMs(now - 1), 0);
    EXPECT_EQ(systemTimeWaitMs(now + 3600), 1000) << "long waits look at the clock every second";
    EXPECT_EQ(systemTimeWaitMs(now + 3600, 250), 250);
    // 0.1 s is 100 ms, and some of it has gone by since now was read; 101 leaves room for rounding
    // up.
    const int shortWait = systemTimeWaitMs(now + 0.1);
    EXPECT_GT(shortWait, 0);
    EXPECT_LE(shortWait, 101);

    setSteppedSystemTime(1000.0);
    EXPECT_EQ(systemTimeWaitMs(1000.0), 0);
    EXPECT_LE(systemTimeWaitMs(5000.0), 5) << "a stepped clock is looked at every few ms";
    EXPECT_GT(systemTimeWaitMs(5000.0), 0);
    setSteppedSystemTime(std::nan(""));
}

// ---- sleeps of worker threads on steady time ----------------------------------------------------

#include <kuv/oletime.h>

#include <atomic>
#include <thread>

// Steps of 60 and 40 end the first 100 ms sleep at 100. The second is due at 200, but the step of
// 250 lands on 350, which is what the worker records.
TEST(SteadySleeper, ASteppedClockDrivesAWorkersSleeps) {
    setSteppedSteadyTime(true);
    const std::uint64_t start = tickCount64();
    SteadySleeper sleeper;
    std::atomic<int> wakeUps{0};
    std::vector<std::uint64_t> at;     // steady time at each wake-up, read after the join
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            if (!sleeper.sleepFor(100)) break;
            at.push_back(tickCount64() - start);
            ++wakeUps;
        }
    });
    // The worker must be asleep before time moves. A sleep begun after the step of 60 would be due
    // at 160, and the next 40 would not end it.
    ASSERT_TRUE(waitForSteadySleepers(1));
    advanceSteadyTime(60);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(wakeUps.load(), 0) << "not due yet";
    advanceSteadyTime(40);
    // Polls in real time for at most about a second, since the worker needs a moment to run after
    // the step.
    for (int i = 0; i < 500 && wakeUps.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(wakeUps.load(), 1);
    ASSERT_TRUE(waitForSteadySleepers(1));
    advanceSteadyTime(250);     // one step far past the due time ends one sleep
    for (int i = 0; i < 500 && wakeUps.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(waitForSteadySleepers(1));
    EXPECT_EQ(wakeUps.load(), 2);
    // stop() makes sleepFor return false, so the loop breaks before it records a time or raises
    // wakeUps.
    sleeper.stop();             // the third sleep ends at once, without time passing
    worker.join();
    EXPECT_EQ(wakeUps.load(), 2);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{100, 350}));
    EXPECT_FALSE(sleeper.sleepFor(0)) << "a stopped sleeper does not sleep, even for 0 ms";
    sleeper.reset();
    EXPECT_TRUE(sleeper.sleepFor(0));
    EXPECT_EQ(steadySleepersWaiting(), 0);
    setSteppedSteadyTime(false);
}

TEST(SteadySleeper, WakeEndsOnlyTheSleepUnderWayAndRealTimeSleepsPass) {
    setSteppedSteadyTime(true);
    SteadySleeper sleeper;
    std::vector<bool> results;
    std::atomic<int> first{0};
    std::thread worker([&] {
        results.push_back(sleeper.sleepFor(1000));
        ++first;
        results.push_back(sleeper.sleepFor(10));
    });
    ASSERT_TRUE(waitForSteadySleepers(1));
    sleeper.wake();
    // Waits until the first sleep is over. Otherwise the sleeper count of 1 could still mean the
    // 1000 ms sleep, and the step of 10 would come too early.
    for (int i = 0; i < 1000 && !first.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(waitForSteadySleepers(1));
    advanceSteadyTime(10);
    worker.join();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    setSteppedSteadyTime(false);

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleeper.sleepFor(20));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(19));
}

TEST(SteadySleeper, CountOfSleepsBegunTellsAStepWasTakenUp) {
    setSteppedSteadyTime(true);
    SteadySleeper sleeper;
    // A plain int is enough because the test reads it only after the count of begun sleeps has
    // gone up, when the worker has finished its increment.
    int ticks = 0;   // written by the worker before each sleep, read once the next sleep has begun
    std::thread worker([&] {
        while (sleeper.sleepFor(10)) ++ticks;
    });
    ASSERT_TRUE(waitForSteadySleepers(1));
    for (int i = 1; i <= 5; ++i) {
        // Read before the step; read afterwards, it might already include the new sleep, and the
        // wait for begun + 1 would fail.
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(10);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
        EXPECT_EQ(ticks, i);
    }
    EXPECT_FALSE(waitForSteadySleepsBegun(steadySleepsBegun() + 1, 50)) << "no step, no new sleep";
    sleeper.stop();
    worker.join();
    setSteppedSteadyTime(false);
}
