#include <CustomKuvThread.h>
#include <CustomThreadFlux.h>
#include <ThreadEvents.h>

#include <CDFlux.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace kuv {
namespace {

// Records the job messages it receives; may answer a message with a hook.
class Owner : public Window {
public:
    struct Message {
        UINT msg;
        std::intptr_t w;
        LPARAM l;
    };
    std::vector<Message> log;
    std::function<void(const Message&)> hook;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_JOB_DONE || msg == WM_KUV_JOB_FAILED) {
            log.push_back({msg, std::intptr_t(w), l});
            if (hook) hook(log.back());
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    ~Owner() override { destroy(); }
};

void pumpUntil(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) processPending(2);
}

// Runs f on another thread while steady time is stepped on until f returns
// (for the bounded waits that have to time out).
template <class F>
auto whileTimePasses(F f) {
    setSteppedSteadyTime(true);
    auto result = std::async(std::launch::async, f);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) advanceSteadyTime(50);
    setSteppedSteadyTime(false);
    return result.get();
}

// A job the test holds inside until it lets it go.
struct HeldJob {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    int operator()(std::uintptr_t) {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inside = false;
        ++runs;
        return 0;
    }
    void waitInside() const {
        while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// The control table: what Stop, StopAndWait, RequestPause, Pause and Resume
// answer in each state of the thread.
TEST(SeismoThread, ControlTable) {
    {   // never started (the base starts no thread; CThreadCalc without a job)
        CCustomKuvThread base;
        EXPECT_TRUE(base.Create("base", 0, [](std::uintptr_t) { return 0; }, 0));
        CThreadCalc none;
        EXPECT_FALSE(none.Create("none", 0, nullptr, 0));
        for (CCustomKuvThread* t : {static_cast<CCustomKuvThread*>(&base), static_cast<CCustomKuvThread*>(&none)}) {
            EXPECT_EQ(t->RequestPause(), -1);
            EXPECT_EQ(t->Pause(), -1);
            EXPECT_FALSE(t->Resume());
            EXPECT_EQ(t->Stop(), 1);
            EXPECT_EQ(t->StopAndWait(), 1);
            EXPECT_FALSE(t->IsRunning());
        }
    }
    {   // waiting for its first resume
        CThreadCalc t;
        ASSERT_TRUE(t.Create("waiting", 0, [](std::uintptr_t) { return 0; }, 0));
        EXPECT_TRUE(t.IsRunning());
        EXPECT_TRUE(t.IsSuspended());
        EXPECT_EQ(t.RequestPause(), 1);
        EXPECT_FALSE(t.PauseRequested()); // left unchanged
        EXPECT_EQ(t.Pause(), 1);
        EXPECT_EQ(t.StopAndWait(), 0);
        EXPECT_EQ(t.JobsRun(), 0);        // a stop before any resume runs no job
        EXPECT_EQ(t.Stop(), 1);
        EXPECT_EQ(t.StopAndWait(), 1);
        EXPECT_EQ(t.RequestPause(), -1);
        EXPECT_FALSE(t.Resume());
    }
    {   // inside a job
        HeldJob job;
        CThreadCalc t;
        ASSERT_TRUE(t.Create("busy", 0, std::ref(job), 0));
        ASSERT_TRUE(t.Resume());
        job.waitInside();
        EXPECT_FALSE(t.IsSuspended());
        EXPECT_EQ(t.RequestPause(), 0);
        EXPECT_TRUE(t.PauseRequested());
        EXPECT_TRUE(t.Resume());          // a resume clears the request (and counts)
        EXPECT_FALSE(t.PauseRequested());
        EXPECT_EQ(whileTimePasses([&] { return t.Pause(); }), -2); // never reaches its wait
        EXPECT_EQ(whileTimePasses([&] { return t.StopAndWait(); }), -1);
        EXPECT_TRUE(t.StopRequested());
        EXPECT_TRUE(t.IsRunning());       // not killed
        job.release = true;
        while (t.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(job.runs.load(), 1);    // the counted resume ran no job after the stop
        EXPECT_EQ(t.Stop(), 1);
        EXPECT_EQ(t.StopAndWait(), 1);
    }
}

TEST(SeismoThread, OneJobPerResumeAndTheResultsPosted) {
    Owner owner;
    ASSERT_TRUE(owner.create(0, QRect(), 0, 0, {}, true));
    std::atomic<int> calls{0};
    CThreadCalc t;
    ASSERT_TRUE(t.Create("jobs", owner.hwnd(),
                         [&](std::uintptr_t arg) {
                             const int n = ++calls;
                             return n == 2 ? -5 : int(arg) + n;
                         },
                         100));
    // Three resumes at once, before the thread has even looked: three jobs.
    EXPECT_TRUE(t.Resume());
    EXPECT_TRUE(t.Resume());
    EXPECT_TRUE(t.Resume());
    pumpUntil([&] { return owner.log.size() >= 3; });
    processPending();
    ASSERT_EQ(owner.log.size(), 3u);
    EXPECT_EQ(owner.log[0].msg, WM_KUV_JOB_DONE);
    EXPECT_EQ(owner.log[0].w, 101);
    EXPECT_EQ(owner.log[1].msg, WM_KUV_JOB_FAILED);
    EXPECT_EQ(owner.log[1].w, -5);
    EXPECT_EQ(owner.log[2].msg, WM_KUV_JOB_DONE);
    EXPECT_EQ(owner.log[2].w, 103);
    for (const auto& m : owner.log) EXPECT_EQ(m.l, LPARAM(t.ThreadNumber())); // a number, no address
    EXPECT_EQ(t.StopAndWait(), 0);
    EXPECT_EQ(calls.load(), 3);

    // Without an owner the jobs run and nothing is posted.
    std::atomic<int> quiet{0};
    CThreadCalc q;
    ASSERT_TRUE(q.Create("quiet", 0, [&](std::uintptr_t) { return ++quiet; }, 0));
    q.Resume();
    while (q.JobsRun() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    processPending();
    EXPECT_EQ(owner.log.size(), 3u);
}

// The owner resumes as soon as it reads the result, which is often before the
// thread has reached its wait: no resume may be lost.
TEST(SeismoThread, AResumeBeforeTheWaitIsNotLost) {
    Owner owner;
    ASSERT_TRUE(owner.create(0, QRect(), 0, 0, {}, true));
    CThreadCalc t;
    ASSERT_TRUE(t.Create("pingpong", owner.hwnd(), [](std::uintptr_t) { return 0; }, 0));
    constexpr int kRounds = 300;
    owner.hook = [&](const Owner::Message&) {
        if (owner.log.size() < std::size_t(kRounds)) t.Resume();
    };
    t.Resume();
    pumpUntil([&] { return owner.log.size() >= std::size_t(kRounds); });
    EXPECT_EQ(owner.log.size(), std::size_t(kRounds));
    EXPECT_EQ(t.StopAndWait(), 0);
    EXPECT_EQ(t.JobsRun(), kRounds);
}

// A pause asked right after a resume the thread has not yet taken is no pause
// yet: it waits until that job has run and the thread is suspended again, so
// the caller never works beside a running job.
TEST(SeismoThread, APauseRightAfterAResumeWaitsForThatJob) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> inJob{false};
        std::atomic<int> runs{0};
        CThreadCalc t;
        ASSERT_TRUE(t.Create("pause", 0,
                             [&](std::uintptr_t) {
                                 inJob = true;
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                                 ++runs;
                                 inJob = false;
                                 return 0;
                             },
                             0));
        while (!t.IsSuspended()) std::this_thread::yield();
        ASSERT_TRUE(t.Resume());
        const int paused = t.PauseAndWait(true);
        EXPECT_GE(paused, 0);
        EXPECT_FALSE(inJob.load()) << "round " << round;
        EXPECT_EQ(runs.load(), 1) << "round " << round;
        if (inJob.load() || runs.load() != 1) break;
        EXPECT_EQ(t.StopAndWait(), 0);
    }
}

// The destructor stops and joins; a job that ignores the stop for a while is
// waited for past the bound, never killed.
TEST(SeismoThread, DestructionJoinsAndNeverKills) {
    std::atomic<bool> finished{false};
    std::atomic<CCustomKuvThread*> self{nullptr};
    {   // a job that looks at the stop request
        CThreadCalc t;
        self = &t;
        ASSERT_TRUE(t.Create("loop", 0,
                             [&](std::uintptr_t) {
                                 while (!self.load()->StopRequested()) std::this_thread::yield();
                                 finished = true;
                                 return 0;
                             },
                             0));
        t.Resume();
        while (!t.IsRunning() || t.IsSuspended()) std::this_thread::yield();
    }
    EXPECT_TRUE(finished.load());

    HeldJob job;
    std::thread releaser;
    {
        auto t = std::make_unique<CThreadCalc>();
        ASSERT_TRUE(t->Create("stubborn", 0, std::ref(job), 0));
        t->Resume();
        job.waitInside();
        setSteppedSteadyTime(true);
        releaser = std::thread([&] {
            for (int i = 0; i < 100; ++i) {   // past the 3 s bound of the stop, then let go
                advanceSteadyTime(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            job.release = true;
        });
        t.reset();
        EXPECT_TRUE(job.release.load());     // the destructor returned only after the job had ended
        EXPECT_EQ(job.runs.load(), 1);
    }
    releaser.join();
    setSteppedSteadyTime(false);
}

TEST(SeismoThread, EventsKeepASetThatComesFirst) {
    AutoResetEvent a(false);
    a.Set();
    EXPECT_TRUE(a.Wait(0));
    EXPECT_FALSE(a.Wait(0));              // taken by the wait
    ManualResetEvent m(true);
    EXPECT_TRUE(m.Wait(0));
    EXPECT_TRUE(m.Wait(0));               // stays until reset
    m.Reset();
    EXPECT_FALSE(m.Wait(0));
    EXPECT_FALSE(whileTimePasses([&] { return a.Wait(500); })); // bounded
    std::thread setter([&] { a.Set(); });
    EXPECT_TRUE(a.Wait(-1));
    setter.join();
}

// Scripted channel times in place of the data server's.
class ScriptedReader : public CCustomThreadFlux {
public:
    double next = 0;
protected:
    double ReadChannelTime(int) override { return next; }
};

TEST(SeismoThreadFlux, CreateRefusalsAndEvents) {
    CDFlux flux;
    auto job = [](std::uintptr_t) { return 0; };
    CCustomThreadFlux r;
    EXPECT_FALSE(r.Create("r", 0, nullptr, 3, job, 0));
    EXPECT_FALSE(r.Create("r", 0, &flux, 3, nullptr, 0));
    EXPECT_EQ(r.DataEvent(), nullptr);
    ASSERT_TRUE(r.Create("r", 0, &flux, 3, job, 0));
    EXPECT_EQ(r.Flux(), &flux);
    EXPECT_EQ(r.Param(), 3);
    EXPECT_FALSE(r.IsRunning());          // no thread started here
    ASSERT_NE(r.DataEvent(), nullptr);
    ASSERT_NE(r.RunEvent(), nullptr);
    EXPECT_FALSE(r.DataEvent()->IsManualReset());
    EXPECT_TRUE(r.RunEvent()->IsManualReset());
    EXPECT_TRUE(r.DataEvent()->IsSignalled());
    EXPECT_TRUE(r.RunEvent()->IsSignalled());
    EXPECT_EQ(r.GetBuffer(0), nullptr);

    // A control without a window answers -101: the reading time stays.
    r.SetTime(42.5);
    EXPECT_EQ(r.GetRoundedChannelTime(0, 0), CCustomThreadFlux::kNoTime);
    r.UpdateTime(0, 0);
    EXPECT_DOUBLE_EQ(r.Time(), 42.5);
    r.ResetTime();
    EXPECT_EQ(r.Time(), 0);
}

TEST(SeismoThreadFlux, RoundingModesAndOffset) {
    CDFlux flux;
    ScriptedReader r;
    ASSERT_TRUE(r.Create("r", 0, &flux, 1, [](std::uintptr_t) { return 0; }, 0));
    struct Case {
        double t;
        int mode;
        double rounded;
    } cases[] = {
        {12.34, 0, 12.3}, {12.34, 1, 12.0}, {12.34, 2, 10.0}, {12.36, 0, 12.4}, {12.5, 1, 13.0},
        {15.0, 2, 20.0},  {14.9, 2, 10.0},  {12.34, 7, 12.3}, {0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        r.next = c.t;
        EXPECT_DOUBLE_EQ(r.GetRoundedChannelTime(0, c.mode), c.rounded) << c.t << " mode " << c.mode;
        EXPECT_DOUBLE_EQ(r.Time(), c.rounded);
    }
    r.next = 12.34;
    r.UpdateTime(0, 0);
    EXPECT_DOUBLE_EQ(r.Time(), 12.3 + 0.1);
    r.SetTimeOffset(0.5);
    r.UpdateTime(0, 1);
    EXPECT_DOUBLE_EQ(r.Time(), 12.5);
    for (double bad : {-101.0, -0.5}) {   // failed reads keep the time
        r.next = bad;
        r.UpdateTime(0, 0);
        EXPECT_DOUBLE_EQ(r.Time(), 12.5);
    }
}

} // namespace
} // namespace kuv
