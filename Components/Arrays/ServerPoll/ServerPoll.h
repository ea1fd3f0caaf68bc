#pragma once
// The poll list of a module whose blocks keep their own data-server control
// alive: one entry per block, one worker thread for the whole module that runs
// a pass over the list every 20 ms of steady time (so a stepped clock drives it
// in tests). The list, the start of the thread and every pass are kept under
// one lock, so an entry that is removed is never used by a later pass. The
// thread runs while the list holds an entry; the block that empties the list
// stops and joins it, and the next block to be added starts a new one.
#include <CDFlux.h>

#include <kuv/systemclock.h>

#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

struct PollEntry {
    HWND owner = 0;
    CDFlux* flux = nullptr;      // the owner's wrapper; used only during passes, under the lock
    bool enabled = true;
};

class ModulePollList {
public:
    // One pass over the entries (under the lock); state starts as tickCount64()
    // when the thread starts and belongs to the passes of that thread.
    using Pass = void (*)(const std::vector<PollEntry>& entries, std::uint64_t& state);
    static constexpr std::uint64_t kPeriodMs = 20;

    // name: the thread's name (at most 15 characters), for tools and tests.
    ModulePollList(const char* name, Pass pass) : m_name(name), m_pass(pass) {}
    ~ModulePollList();
    ModulePollList(const ModulePollList&) = delete;
    ModulePollList& operator=(const ModulePollList&) = delete;

    // Appends an entry; starts the thread when the list was empty. The entry's position.
    std::size_t add(HWND owner, CDFlux* flux);
    // Removes the owner's entries. When no enabled entry is left, the list is
    // emptied and the thread stopped and joined before this returns.
    void remove(HWND owner);
    std::size_t size() const;

private:
    void run();
    const char* m_name;
    Pass m_pass;
    mutable std::mutex m_mutex;
    std::vector<PollEntry> m_entries;
    std::thread m_thread;
    SteadySleeper m_sleeper;
};

} // namespace kuv
