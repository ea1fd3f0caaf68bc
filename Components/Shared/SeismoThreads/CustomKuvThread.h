#pragma once
// CCustomKuvThread: a worker thread that runs one job per resume, posts the
// job's result to an owner window and then waits for the next resume.
//
// Resumes are counted: a resume that arrives while the job still runs (or
// before the thread has reached its wait) is kept, and the thread runs the job
// once more for it. Stopping is cooperative: Stop clears the run flag and
// releases the wait; jobs that loop look at StopRequested()/PauseRequested().
// Waits on the owner's side are bounded in steady time. No thread is ever
// killed: the destructor stops and joins. Posted messages carry numbers only.
#include "ThreadEvents.h"

#include <kuv/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kuv {

// Posted to the owner after each job: wParam = the job's result (as a signed
// value), lParam = the thread's number (ThreadNumber()).
constexpr UINT WM_KUV_JOB_FAILED = 0x0400 + 505; // result < 0
constexpr UINT WM_KUV_JOB_DONE = 0x0400 + 506;   // result >= 0

class CCustomKuvThread {
public:
    using Job = std::function<int(std::uintptr_t)>;

    CCustomKuvThread();
    virtual ~CCustomKuvThread();
    CCustomKuvThread(const CCustomKuvThread&) = delete;
    CCustomKuvThread& operator=(const CCustomKuvThread&) = delete;

    // Stores the four values (no thread is started here); whether a job was given.
    virtual bool Create(const std::string& name, HWND owner, Job job, std::uintptr_t jobArg);
    // 1: no thread runs (ended or never started); 0: stop requested.
    virtual int Stop();
    // 1: no thread ran; 0: it ended (and was joined) within m_stopTimeout; -1: time-out
    // (the thread keeps its stop request and is joined later, never killed).
    virtual int StopAndWait();
    // -1: no thread runs; 1: it waits for a resume; 0: pause requested.
    virtual int RequestPause();
    virtual int Pause() { return PauseAndWait(true); }
    // As RequestPause; with wait, then waits up to m_stopTimeout for the thread to
    // reach its wait: 0 when it did, -2 when not.
    int PauseAndWait(bool wait);
    // Owner's resume: clears the pause request and lets the job run once more.
    // False when no thread runs.
    bool Resume();

    // Stops, then waits for the thread's end without a bound and joins it.
    // Derived classes that run their own loop call it first in their destructor.
    void StopAndJoin();

    bool IsRunning() const; // a thread was started and has not ended
    bool IsSuspended() const { return m_bSuspended.load(); }
    bool StopRequested() const { return !m_bRun.load(); }
    bool PauseRequested() const { return m_bPauseRequest.load(); }
    int JobsRun() const { return m_jobsRun.load(); }
    const std::string& Name() const { return m_name; }
    HWND Owner() const { return m_hOwner; }
    // A process-wide number of this thread object (lParam of the job messages).
    unsigned ThreadNumber() const { return m_threadId; }

    int m_stopTimeout = 3000; // ms, StopAndWait and PauseAndWait
    int m_waitTimeout = 500;  // ms, waits of derived job loops
    int m_pollStep = 20;      // ms, between passes of derived job loops

protected:
    // Starts the thread; it first waits for a resume. False when one runs already
    // or no job is set.
    bool StartThread();
    // The thread's body: one job per resume until stopped. Derived readers may
    // run their own loop and use WaitForResume/PostResult.
    virtual void ThreadMain();
    // Marks the thread waiting and waits for a resume or a stop; true to go on.
    bool WaitForResume();
    // Posts the job message for result to the owner (when there is one).
    void PostResult(int result) const;
    // Sleeps up to ms of steady time; ends early on a stop request (false) or a pause request.
    bool SleepUnlessStopped(int ms);

    void* m_pExtension = nullptr;

private:
    void threadEntry();

    std::atomic<bool> m_bRun{true};
    std::atomic<bool> m_bPauseRequest{false};
    std::atomic<bool> m_bSuspended{true};
    std::atomic<bool> m_bEnded{false};
    std::atomic<int> m_jobsRun{0};
    std::thread m_thread;
    HWND m_hOwner = 0;
    std::string m_name;
    unsigned m_threadId = 0;
    Job m_job;
    std::uintptr_t m_jobArg = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv; // resumes, stops, suspension and end
    int m_resumes = 0;            // resumes not yet taken by the thread
    std::mutex m_joinMutex;
};

// The plain form: Create starts the thread (waiting for the first resume).
class CThreadCalc : public CCustomKuvThread {
public:
    ~CThreadCalc() override;
    // Starts the thread only when a job is given; whether it runs.
    bool Create(const std::string& name, HWND owner, Job job, std::uintptr_t jobArg) override;
};

} // namespace kuv
