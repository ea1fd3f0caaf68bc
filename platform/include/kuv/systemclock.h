#pragma once
// The computer's clock as components read it: seconds since 1970 (UTC). A test
// can put a stepped clock in its place; a thread that waits for a moment of
// this clock sleeps for systemTimeWaitMs at a time and looks again, so that it
// follows a step (or a change of the computer's clock) at once.
#include <kuv/types.h>

#include <atomic>

namespace kuv {

// Now, by the computer's clock or the stepped one.
KUV_API double systemTimeNow();
// Tests: the clock stands at `seconds` from now on until the next call; NaN
// gives the computer's clock back.
KUV_API void setSteppedSystemTime(double seconds);
KUV_API bool systemTimeStepped();
// How long to sleep before looking at the clock again while waiting for `due`:
// 0 when due, else the time left capped at maxMs (a few ms on a stepped clock).
KUV_API int systemTimeWaitMs(double due, int maxMs = 1000);

// Steady time (tickCount64) and the window timers of every thread, on real time
// unless a test steps them: one switch for the process. While stepped,
// tickCount64 stands at its value of the moment the switch went on until
// advanceSteadyTime moves it; a timer fires (once, however far the step went)
// when the stepped time has passed its due time and its thread's queue is
// pumped (processPending, the Qt loop, GetMessage). Off again: real time.
KUV_API void setSteppedSteadyTime(bool on);
KUV_API bool steadyTimeStepped();
KUV_API void advanceSteadyTime(std::uint64_t ms);

// The sleeps of worker threads on steady time (tickCount64), so that a stepped
// clock drives them: a sleep ends when steady time reaches its due time (on a
// stepped clock when advanceSteadyTime passes it), or early, with false, when
// the sleeper is stopped or woken from another thread.
class KUV_API SteadySleeper {
public:
    SteadySleeper() = default;
    SteadySleeper(const SteadySleeper&) = delete;
    SteadySleeper& operator=(const SteadySleeper&) = delete;

    // True when the time passed; false when stop() or wake() came first.
    bool sleepFor(std::uint64_t ms);
    bool sleepUntil(std::uint64_t dueTick);
    // Ends the sleep under way and every later one at once, until reset(). Any thread.
    void stop();
    void reset();
    bool stopping() const { return m_stop.load(); }
    // Ends only the sleep under way (false from it); later sleeps run normally.
    void wake();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_wakes{0};
};

// Tests: the number of SteadySleeper sleeps under way in the process, and a wait
// (real time, at most timeoutMs) until at least n are, so that a test steps the
// clock only once a worker sleeps.
KUV_API int steadySleepersWaiting();
KUV_API bool waitForSteadySleepers(int n, int timeoutMs = 5000);
// Tests: the number of SteadySleeper sleeps begun in the process so far, and a
// wait (real time) until it reaches n. A test that steps the clock once a worker
// sleeps and then waits for the next sleep to begin knows the worker has done
// everything it does before that sleep.
KUV_API std::uint64_t steadySleepsBegun();
KUV_API bool waitForSteadySleepsBegun(std::uint64_t n, int timeoutMs = 5000);

} // namespace kuv
