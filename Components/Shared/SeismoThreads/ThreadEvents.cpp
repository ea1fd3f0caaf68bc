/*
 * Keeps one flag under a mutex, which Set raises, Reset lowers and Wait takes back for an
 * auto-reset event.
 */
#include "ThreadEvents.h"

namespace kuv {

void ThreadEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_all();
}

void ThreadEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool ThreadEvent::Wait(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (!waitSteady(m_cv, lock, timeoutMs, [this] { return m_signalled; })) return false;
    // Still under the lock, so one Set lets a single waiter through.
    if (!m_manual) m_signalled = false;
    return true;
}

bool ThreadEvent::IsSignalled() const {
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

} // namespace kuv
