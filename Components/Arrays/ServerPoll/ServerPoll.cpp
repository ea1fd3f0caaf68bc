/*
 * Keeps one worker thread for a module's poll entries: adding the first entry starts it, and
 * removing the last enabled one stops and joins it. The mutex guards both the list and the thread
 * handle, and a pass runs under it, so a removed entry is not seen by later passes.
 */
#include "ServerPoll.h"

#include <kuv/oletime.h>

#include <algorithm>

#include <pthread.h>

namespace kuv {

ModulePollList::~ModulePollList() {
    std::thread ending;
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        ending = std::move(m_thread);
    }
    m_sleeper.stop();
    if (ending.joinable()) ending.join();
}

std::size_t ModulePollList::add(HWND owner, CDFlux* flux) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(PollEntry{owner, flux, true});
    const std::size_t position = m_entries.size() - 1;
    if (position == 0 && !m_thread.joinable()) {
        m_sleeper.reset();
        m_thread = std::thread(&ModulePollList::run, this);
        pthread_setname_np(m_thread.native_handle(), m_name);   // named before anyone looks
    }
    return position;
}

void ModulePollList::remove(HWND owner) {
    std::thread ending;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const PollEntry& e) { return e.owner == owner; });
        if (std::none_of(m_entries.begin(), m_entries.end(), [](const PollEntry& e) { return e.enabled; })) {
            m_entries.clear();
            // The handle is moved out under the lock but joined after its release: the worker
            // takes the same lock before each pass, so joining while holding it would deadlock.
            ending = std::move(m_thread);
        }
    }
    if (!ending.joinable()) return;
    m_sleeper.stop();   // the sleep under way ends; the thread then finds the list empty
    ending.join();
}

std::size_t ModulePollList::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void ModulePollList::run() {
    std::uint64_t state = tickCount64();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty()) return;
            m_pass(m_entries, state);
        }
        m_sleeper.sleepFor(kPeriodMs);
    }
}

} // namespace kuv
