#pragma once
// A module's list of windows and the one worker thread that serves it: the
// first entry added starts the thread, the removal that leaves the list empty
// stops and joins it before it returns, so no pass runs after the last window
// has gone. Passes run under the list's lock every period of steady time (a
// stepped clock drives them in tests); entries removed are never seen by a
// later pass. Adding and removing happen on the windows' thread.
#include <kuv/oletime.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace kuv {

template <class Entry>
class ModuleThread {
public:
    // One pass over the entries, under the lock. state starts as tickCount64()
    // when a thread starts and belongs to the passes of that thread.
    using Pass = std::function<void(std::vector<Entry>& entries, std::uint64_t& state)>;

    // name: the thread's name (at most 15 characters).
    ModuleThread(const char* name, std::uint64_t periodMs, Pass pass)
        : m_name(name), m_periodMs(periodMs), m_pass(std::move(pass)) {}
    ~ModuleThread() { stopAndJoin(); }
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Appends an entry (its position is returned); starts the thread when none runs.
    std::size_t add(Entry entry) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        if (!m_thread.joinable()) {
            m_sleeper.reset();
            m_thread = std::thread(&ModuleThread::run, this);
            pthread_setname_np(m_thread.native_handle(), m_name);
        }
        return m_entries.size() - 1;
    }

    // Removes the entries the predicate picks; when none is left, the thread is
    // stopped and joined before this returns.
    template <class Pred>
    void removeIf(Pred pred) {
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_entries, pred);
            if (m_entries.empty()) ending = std::move(m_thread);
        }
        if (!ending.joinable()) return;
        m_sleeper.stop();
        ending.join();
    }
    // Entries whose member `owner` is the window.
    void remove(HWND owner) { removeIf([owner](const Entry& e) { return e.owner == owner; }); }

    // Work on the entries under the lock (from the windows' thread).
    template <class F>
    decltype(auto) withEntries(F f) {
        std::lock_guard lock(m_mutex);
        return f(m_entries);
    }
    std::size_t size() const { std::lock_guard lock(m_mutex); return m_entries.size(); }
    bool running() const { std::lock_guard lock(m_mutex); return m_thread.joinable(); }
    // Ends the sleep under way so that the next pass comes at once (tests, urgent work).
    void wake() { m_sleeper.wake(); }

private:
    void stopAndJoin() {
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            m_entries.clear();
            ending = std::move(m_thread);
        }
        m_sleeper.stop();
        if (ending.joinable()) ending.join();
    }
    void run() {
        std::uint64_t state = tickCount64();
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_entries.empty()) return;
                m_pass(m_entries, state);
            }
            if (m_sleeper.stopping()) return;
            m_sleeper.sleepFor(m_periodMs);
        }
    }

    const char* m_name;
    std::uint64_t m_periodMs;
    Pass m_pass;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::thread m_thread;
    SteadySleeper m_sleeper;
};

// The module's poll thread: every 20 ms of steady time, when more than 20 ms
// have passed since its last pass, it posts WM_KUV_POLL_TICK to every live
// window of the list, with the window itself as wParam. One per module.
class PollWindowsThread {
public:
    static PollWindowsThread& instance();
    void addWindow(HWND window);
    void removeWindow(HWND window);
    std::size_t size() const { return m_thread.size(); }
    bool running() const { return m_thread.running(); }

private:
    struct Entry { HWND owner = 0; };
    PollWindowsThread();
    ModuleThread<Entry> m_thread;
};

} // namespace kuv
