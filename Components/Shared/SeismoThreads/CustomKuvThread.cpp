/*
 * Runs a job repeatedly on a worker thread, one run per Resume, reporting each result to an owner
 * window. The order is Create, StartThread, then Resume; a started thread waits suspended until
 * then. Its run, pause and end flags and the count of pending resumes change under m_mutex, with
 * m_cv waking both sides. m_joinMutex keeps starting and joining apart.
 */
#include "CustomKuvThread.h"

#include <kuv/window.h>

#include <pthread.h>

namespace kuv {

namespace {
std::atomic<unsigned> g_nextThreadNumber{1};
}

CCustomKuvThread::CCustomKuvThread() : m_threadId(g_nextThreadNumber.fetch_add(1)) {}

CCustomKuvThread::~CCustomKuvThread() { StopAndJoin(); }

// Refused while a thread runs, since the worker reads the job and owner without a lock.
bool CCustomKuvThread::Create(const std::string& name, HWND owner, Job job, std::uintptr_t jobArg) {
    if (IsRunning()) return false;
    m_name = name;
    m_hOwner = owner;
    m_job = std::move(job);
    m_jobArg = jobArg;
    return bool(m_job);
}

bool CCustomKuvThread::IsRunning() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_bEnded.load();
}

bool CCustomKuvThread::StartThread() {
    std::lock_guard join(m_joinMutex);
    std::lock_guard lock(m_mutex);
    // An ended thread stays joinable, so it has to be joined before another start.
    if (m_thread.joinable() || !m_job) return false;
    m_bRun = true;
    m_bPauseRequest = false;
    m_bSuspended = true;
    m_bEnded = false;
    m_resumes = 0;
    m_thread = std::thread(&CCustomKuvThread::threadEntry, this);
    // Linux limits thread names to 15 characters plus the terminator and rejects longer ones.
    pthread_setname_np(m_thread.native_handle(), m_name.substr(0, 15).c_str());
    return true;
}

void CCustomKuvThread::threadEntry() {
    ThreadMain();
    {
        // Set under the lock so that a waiter cannot miss the change between its test and its
        // sleep.
        std::lock_guard lock(m_mutex);
        m_bSuspended = false;
        m_bEnded = true;
    }
    m_cv.notify_all();
}

void CCustomKuvThread::ThreadMain() {
    while (WaitForResume()) {
        const int result = m_job(m_jobArg);
        ++m_jobsRun;
        PostResult(result);
    }
}

// Resumes are counted: two calls during a job lead to two more runs. A stop wins over resumes
// still pending.
bool CCustomKuvThread::WaitForResume() {
    std::unique_lock lock(m_mutex);
    m_bSuspended = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_resumes > 0 || !m_bRun.load(); });
    if (!m_bRun.load()) return false;
    --m_resumes;
    m_bSuspended = false;
    return true;
}

void CCustomKuvThread::PostResult(int result) const {
    if (!m_hOwner) return;
    // A negative result selects the failure message; the thread number tells the owner who sent
    // it.
    PostMessage(m_hOwner, result < 0 ? WM_KUV_JOB_FAILED : WM_KUV_JOB_DONE, WPARAM(std::intptr_t(result)),
                LPARAM(m_threadId));
}

bool CCustomKuvThread::SleepUnlessStopped(int ms) {
    std::unique_lock lock(m_mutex);
    // A pause request ends the sleep too, so that a waiting owner never waits out a poll step.
    waitSteady(m_cv, lock, ms < 0 ? 0 : ms, [this] { return !m_bRun.load() || m_bPauseRequest.load(); });
    return m_bRun.load();
}

bool CCustomKuvThread::Resume() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() || m_bEnded.load() || !m_bRun.load()) return false;
        m_bPauseRequest = false;
        ++m_resumes;
    }
    m_cv.notify_all();
    return true;
}

// Only asks: a running job continues until it returns or notices the stop through
// SleepUnlessStopped.
int CCustomKuvThread::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() || m_bEnded.load()) return 1;
        m_bRun = false;
    }
    m_cv.notify_all();
    return 0;
}

int CCustomKuvThread::StopAndWait() {
    if (Stop() == 1) {
        StopAndJoin(); // joins an ended thread at once
        return 1;
    }
    {
        std::unique_lock lock(m_mutex);
        // On timeout the thread is left running and unjoined, and the caller may wait again.
        if (!waitSteady(m_cv, lock, m_stopTimeout, [this] { return m_bEnded.load(); })) return -1;
    }
    StopAndJoin();
    return 0;
}

void CCustomKuvThread::StopAndJoin() {
    std::lock_guard join(m_joinMutex);
    std::thread ending;
    {
        std::lock_guard lock(m_mutex);
        m_bRun = false;
        // Moved out so that the join happens without m_mutex, which the ending thread still needs
        // in threadEntry.
        ending = std::move(m_thread);
    }
    m_cv.notify_all();
    if (ending.joinable()) ending.join();
}

int CCustomKuvThread::RequestPause() { return PauseAndWait(false); }

// Returns 1 if already paused, 0 when requested or reached, -1 without a live thread, -2 on
// timeout. A thread that ends while being waited for also gives 0.
int CCustomKuvThread::PauseAndWait(bool wait) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable() || m_bEnded.load()) return -1;
    // Suspended with no resume still to take: paused already. A resume the
    // thread has not yet taken would let it run on, so that case waits.
    if (m_bSuspended.load() && m_resumes == 0) return 1;
    m_bPauseRequest = true;
    m_cv.notify_all();
    if (!wait) return 0;
    return waitSteady(m_cv, lock, m_stopTimeout,
                      [this] { return (m_bSuspended.load() && m_resumes == 0) || m_bEnded.load(); })
               ? 0
               : -2;
}

CThreadCalc::~CThreadCalc() {
    // A job that does not end in time is waited for: never killed.
    if (StopAndWait() < 0) StopAndJoin();
}

// Starts the thread at once, still suspended; the first job needs a Resume.
bool CThreadCalc::Create(const std::string& name, HWND owner, Job job, std::uintptr_t jobArg) {
    if (!job) return false;
    if (!CCustomKuvThread::Create(name, owner, std::move(job), jobArg)) return false;
    return StartThread();
}

} // namespace kuv
