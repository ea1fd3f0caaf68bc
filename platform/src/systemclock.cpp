/*
 * Supplies wall time in seconds and steady time in milliseconds, each either real or stepped by
 * hand, and lets threads sleep on the steady one. A change to steady time is stored first and then
 * announced to the thread queues and the sleepers. Sleepers share one mutex and condition
 * variable, and on waking each checks its own stop flag, its wake count and the time again.
 * Stepping wall time announces nothing, so those who wait for it must poll with the short waits
 * that systemTimeWaitMs gives.
 */
#include <kuv/systemclock.h>

#include <kuv/oletime.h>

#include "window_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace kuv {

namespace {
// NaN: the computer's clock.
std::atomic<double> g_stepped{std::nan("")};
// Short, because setSteppedSystemTime wakes nobody.
constexpr int kSteppedSliceMs = 2;

// Steady time: the steady clock plus an offset that keeps it from going back
// after a stepped stretch; while stepped, the stepped value.
std::mutex g_steadyMutex;
std::atomic<bool> g_steadyStepped{false};
std::atomic<std::uint64_t> g_steadyNow{0};
std::atomic<std::uint64_t> g_steadyOffset{0};   // written under g_steadyMutex

// Every SteadySleeper waits on this; a step of the clock, a stop or a wake notifies all.
std::mutex g_sleepMutex;
std::condition_variable g_sleepCv;
int g_sleepersWaiting = 0;                      // under g_sleepMutex
std::uint64_t g_sleepsBegun = 0;                // under g_sleepMutex
constexpr std::uint64_t kSteppedRecheckMs = 50;   // a stepped sleep looks again this often (real time)

// A sleeper holds the mutex from its checks until it waits. Passing through the mutex first means
// it either sees the change or is already waiting for the notify; without this the wake could be
// missed for a whole slice.
void notifySleepers() {
    { std::lock_guard lock(g_sleepMutex); }
    g_sleepCv.notify_all();
}

std::uint64_t rawTicks() {
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

std::uint64_t tickCount64() {
    if (g_steadyStepped.load()) return g_steadyNow.load();
    return rawTicks() + g_steadyOffset.load();
}

void setSteppedSteadyTime(bool on) {
    {
        std::lock_guard lock(g_steadyMutex);
        if (on == g_steadyStepped.load()) return;
        if (on) {
            // Stepping starts from the current reading, so the switch makes no jump.
            g_steadyNow.store(rawTicks() + g_steadyOffset.load());
        } else {
            const std::uint64_t raw = rawTicks();
            const std::uint64_t stepped = g_steadyNow.load();
            // Raw 5000 and stepped 9000 give offset 4000, and time runs on from 9000. Had stepping
            // reached only 4800, the offset would stay and time would move on to 5000.
            if (stepped > raw + g_steadyOffset.load()) g_steadyOffset.store(stepped - raw);
        }
        // Switched last, because tickCount64 reads without the lock and must find the new value or
        // offset in place.
        g_steadyStepped.store(on);
    }
    wakeAllThreadQueues();
    notifySleepers();
}

bool steadyTimeStepped() { return g_steadyStepped.load(); }

void advanceSteadyTime(std::uint64_t ms) {
    if (!g_steadyStepped.load()) return;
    g_steadyNow.fetch_add(ms);
    wakeAllThreadQueues();
    notifySleepers();
}

// ---- sleeps of worker threads --------------------------------------------------------------

bool SteadySleeper::sleepFor(std::uint64_t ms) { return sleepUntil(tickCount64() + ms); }

// True once the due time is reached, false when stopped or woken. A due time already past returns
// true at once unless the sleeper is stopped.
bool SteadySleeper::sleepUntil(std::uint64_t due) {
    std::unique_lock lock(g_sleepMutex);
    // Only a wake() after this point counts; an earlier one is not remembered, while stop() holds
    // until reset().
    const std::uint64_t wakes = m_wakes.load();
    ++g_sleepersWaiting;
    ++g_sleepsBegun;
    g_sleepCv.notify_all();     // waitForSteadySleepers, waitForSteadySleepsBegun
    bool passed = false;
    for (;;) {
        if (m_stop.load() || m_wakes.load() != wakes) break;
        const std::uint64_t now = tickCount64();
        if (now >= due) {
            passed = true;
            break;
        }
        // Real sleeps are cut to 1000 ms at most: 2500 ms waits 1000, 1000 and 500.
        const std::uint64_t slice = steadyTimeStepped() ? kSteppedRecheckMs : std::min<std::uint64_t>(due - now, 1000);
        g_sleepCv.wait_for(lock, std::chrono::milliseconds(slice));
    }
    --g_sleepersWaiting;
    return passed;
}

void SteadySleeper::stop() {
    m_stop.store(true);
    notifySleepers();
}

void SteadySleeper::reset() { m_stop.store(false); }

void SteadySleeper::wake() {
    m_wakes.fetch_add(1);
    notifySleepers();
}

int steadySleepersWaiting() {
    std::lock_guard lock(g_sleepMutex);
    return g_sleepersWaiting;
}

bool waitForSteadySleepers(int n, int timeoutMs) {
    std::unique_lock lock(g_sleepMutex);
    return g_sleepCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return g_sleepersWaiting >= n; });
}

std::uint64_t steadySleepsBegun() {
    std::lock_guard lock(g_sleepMutex);
    return g_sleepsBegun;
}

// The count never falls, so a caller can note it, start work and wait for one more, even if that
// sleep has already ended.
bool waitForSteadySleepsBegun(std::uint64_t n, int timeoutMs) {
    std::unique_lock lock(g_sleepMutex);
    return g_sleepCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return g_sleepsBegun >= n; });
}

double systemTimeNow() {
    const double s = g_stepped.load();
    if (!std::isnan(s)) return s;
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

// NaN returns to the computer's clock.
void setSteppedSystemTime(double seconds) { g_stepped.store(seconds); }

bool systemTimeStepped() { return !std::isnan(g_stepped.load()); }

int systemTimeWaitMs(double due, int maxMs) {
    const double left = due - systemTimeNow();
    // Written as a negation so that a NaN due time also gives 0.
    if (!(left > 0)) return 0;
    if (systemTimeStepped()) return std::min(kSteppedSliceMs, maxMs);
    // Rounded up so that 0.4 ms left waits 1 ms instead of returning 0 too early.
    const double ms = std::ceil(left * 1000.0);
    // Compared as double before the cast, since a distant due time would not fit an int.
    return ms < double(maxMs) ? int(ms) : maxMs;
}

} // namespace kuv
