// The computer's clock as components read it, and the stepped clock of tests.
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace kuv;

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

TEST(SystemClock, WaitSlices) {
    const double now = systemTimeNow();
    EXPECT_EQ(systemTimeWaitMs(now - 1), 0);
    EXPECT_EQ(systemTimeWaitMs(now + 3600), 1000) << "long waits look at the clock every second";
    EXPECT_EQ(systemTimeWaitMs(now + 3600, 250), 250);
    const int shortWait = systemTimeWaitMs(now + 0.1);
    EXPECT_GT(shortWait, 0);
    EXPECT_LE(shortWait, 101);

    setSteppedSystemTime(1000.0);
    EXPECT_EQ(systemTimeWaitMs(1000.0), 0);
    EXPECT_LE(systemTimeWaitMs(5000.0), 5) << "a stepped clock is looked at every few ms";
    EXPECT_GT(systemTimeWaitMs(5000.0), 0);
    setSteppedSystemTime(std::nan(""));
}
