#pragma once
// Small synchronisation pieces of the seismic and pipeline worker threads.
// Every wait is bounded and measured in steady time (tickCount64), so a test's
// stepped clock decides when a time-out comes; the waiter looks again at least
// every 20 ms of real time.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kuv {

// Waits on cv under lock until pred() holds or timeoutMs of steady time have
// passed (timeoutMs < 0: no bound). Returns pred().
template <class Pred>
bool waitSteady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Pred pred);

// Set/Reset/Wait event. Auto-reset: a successful Wait takes the signal, so each
// Set releases one wait (a Set before the wait is kept). Manual-reset: the
// signal stays until Reset.
class ThreadEvent {
public:
    ThreadEvent(bool manualReset, bool signalled) : m_manual(manualReset), m_signalled(signalled) {}
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;

    void Set();
    void Reset();
    // True when signalled within timeoutMs (< 0: no bound; 0: a look only).
    bool Wait(int timeoutMs);
    bool IsSignalled() const;
    bool IsManualReset() const { return m_manual; }

private:
    const bool m_manual;
    bool m_signalled;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};

class AutoResetEvent : public ThreadEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : ThreadEvent(false, signalled) {}
};
class ManualResetEvent : public ThreadEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : ThreadEvent(true, signalled) {}
};

} // namespace kuv

#include <kuv/oletime.h>

#include <chrono>

namespace kuv {

template <class Pred>
bool waitSteady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Pred pred) {
    const std::uint64_t due = timeoutMs < 0 ? 0 : tickCount64() + std::uint64_t(timeoutMs);
    while (!pred()) {
        if (timeoutMs >= 0 && tickCount64() >= due) return false;
        cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace kuv
