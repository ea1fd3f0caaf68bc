/*
 * Runs the threaded channel reader against an in-process simulated server whose clock moves only
 * when a test advances it. The reader fills one block per slot and passes it to a job; when the
 * job returns 0 for the last slot, the owner window gets a message for that second and answers
 * through the reader's data event. Tests must therefore pump messages while they wait, and must
 * create the reader, bind and schedule its slots and set its time before resuming it. The last
 * test puts the real signal stage and the STA/LTA detector in place of the recording job.
 */
#include <SensorReader.h>
#include <SensorSignalStage.h>

#include <CDFlux.h>
#include <Flux.h>
#include <FluxCtrl.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv::seismo {
namespace {

using namespace kuv::flux;

// Values copied out of a block during the job call, so that the checks do not depend on the slot's
// buffer, which later reads fill again.
struct Seen {
    int slot;
    double time;
    int result;
    float first, last;
    bool allNan;
};

// Answers each handed-over second by setting the reader's data event.
class Owner : public Window {
public:
    // Not owned. A test clears it before a reader that may still have messages queued goes out of
    // scope.
    CThreadFluxmultiSelf* reader = nullptr;
    int seconds = 0, ends = 0;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_KUV_SENSOR_SECOND) {
            ++seconds;
            if (reader && reader->DataEvent())
                reader->DataEvent()->Set();
            return 0;
        }
        if (msg == WM_KUV_FLUX_END) {
            ++ends;
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    // Destroyed here rather than in the base destructor, because messages sent during destruction
    // can reach this windowProc only while the derived object still exists.
    ~Owner() override { destroy(); }
};

// Pumps window messages until the condition holds or ten seconds of real time pass. A timeout is
// not reported, so callers have to check the outcome themselves.
void pumpUntil(const std::function<bool()>& done)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        processPending(2);
}

// The signal is a function of server time, so a test can work out the expected sample from a
// block's time. The id is separate from the channel's position in the list.
FluxChannelConfig channel(const char* name, double rate, std::function<double(double)> fn, int id)
{
    FluxChannelConfig c;
    c.name = QString::fromUtf8(name);
    c.unit = QStringLiteral("m/s2");
    c.frequency = rate;
    c.id = id;
    c.maxLevel = 1000;
    c.minLevel = -1000;
    c.source = makeFunction(std::move(fn));
    return c;
}

// Readers are locals of the tests, so they are gone before TearDown destroys the control and
// before the members used by the recording job are destroyed.
class SensorReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFluxControl();
        FluxConfig config;
        config.bufferLength = 20000;
        config.channels = {channel("X", 100, [](double t) { return t; }, 101),
                           channel("Y", 100, [](double t) { return 2 * t; }, 102),
                           channel("Z", 100, [](double t) { return std::sin(t); }, 103),
                           channel("slow", 40, [](double t) { return t; }, 104)};
        // The server is a single shared instance, so faults and settings left by an earlier test
        // have to be replaced.
        server().clearFaults();
        server().configure(config);
        server().setClock(FluxClock::Stepped);
        server().setServerTime(10.0);
        owner.create(0, QRect(0, 0, 10, 10), 0, 0, QStringLiteral("sensor"));
        ASSERT_TRUE(flux.Create(QString(), WS_CHILD, QRect(), owner.hwnd(), 1700));
        ASSERT_EQ(flux.Connect(), 0);
    }
    void TearDown() override
    {
        flux.DestroyControl();
        server().clearFaults();
        server().setGone(false);
        processPending();
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // The job: records every block; the last slot completes the second.
    CThreadFluxmultiSelf::SensorJob recorder(int lastSlot)
    {
        return [this, lastSlot](const ReadBlock& b) {
            // The flag starts as true and is only ever cleared, so an empty block also counts as
            // all NaN.
            Seen s{b.slotNumber, b.slot->schedule.time, b.slot->result, 0, 0, true};
            const unsigned n = b.slot->count;
            if (n) {
                s.first = b.slot->buffer[0];
                s.last = b.slot->buffer[n - 1];
                for (unsigned i = 0; i < n; ++i)
                    s.allNan = s.allNan && std::isnan(b.slot->buffer[i]);
            }
            // The job runs on the reader's thread while the test reads the list through
            // snapshot().
            std::lock_guard<std::mutex> g(mutex);
            seen.push_back(s);
            return b.slotNumber == lastSlot ? 0 : kResultNothing;
        };
    }
    void bindXyz(CThreadFluxmultiSelf& r)
    {
        // SetChannel binds whichever slot m_currentSlot names, so that has to be set first for
        // each axis. The time is set once, after all three slots have their schedules. A failed
        // ASSERT here leaves only this helper, not the calling test.
        for (int k = 0; k < 3; ++k) {
            r.m_currentSlot = k;
            ASSERT_TRUE(r.SetChannel(k));
            r.Slot(k)->SetSchedule(0);
        }
        r.m_currentSlot = 0;
        r.SetTime(0);
    }
    std::vector<Seen> snapshot()
    {
        std::lock_guard<std::mutex> g(mutex);
        return seen;
    }

    Owner owner;
    CDFlux flux;
    std::mutex mutex;
    std::vector<Seen> seen;
};

TEST_F(SensorReader, ReadsTheThreeAxesAtTheSameTimesAndHandsOverEachSecond)
{
    auto r = std::make_unique<CThreadFluxmultiSelf>();
    owner.reader = r.get();
    // A reader with no slots is refused, and the same object can still be created properly
    // afterwards.
    EXPECT_FALSE(r->Create("r", owner.hwnd(), &flux, 0, recorder(2), 0));
    ASSERT_TRUE(r->Create("r", owner.hwnd(), &flux, 3, recorder(2), 0));
    bindXyz(*r);
    // One block holds one second, which is 100 samples at 100 Hz. The first block ends 0.1 s after
    // the server's start time of 10.0.
    EXPECT_EQ(r->Slot(0)->count, 100u);
    EXPECT_EQ(r->Slot(0)->id, 101);
    EXPECT_DOUBLE_EQ(r->Slot(0)->schedule.time, 10.1);
    EXPECT_FALSE(r->SetChannel(99));
    r->m_currentSlot = 0;
    ASSERT_TRUE(r->SetChannel(0));
    r->Slot(0)->SetSchedule(0);
    r->SetTime(0);

    // A failed read on Y's second block.
    server().injectReadErrors(1, FLUX_READ_ERROR, 1);
    ASSERT_TRUE(r->Resume());
    server().advance(3.0); // data up to 13.0: blocks ending 10.1 .. 12.1
    // The next block would end at 13.1, past the available data, so exactly three seconds and nine
    // job calls are expected.
    pumpUntil([&] { return owner.seconds >= 3; });
    EXPECT_EQ(owner.seconds, 3);
    const auto s = snapshot();
    ASSERT_EQ(s.size(), 9u);
    // Each slot reads its blocks in time order; all three at the same times.
    int failed = 0;
    int next[3] = {0, 0, 0};
    for (const auto& b : s) {
        ASSERT_GE(b.slot, 0);
        ASSERT_LT(b.slot, 3);
        const int k = b.slot;
        // Times are checked per slot, so the test does not fix how reads of different slots
        // interleave.
        EXPECT_NEAR(b.time, 10.1 + next[k]++, 1e-9);
        if (b.result < 0) {
            ++failed;
            EXPECT_EQ(k, 1);
            EXPECT_TRUE(b.allNan); // no earlier block shows through
            continue;
        }
        EXPECT_FALSE(b.allNan);
        if (k == 0) {
            // X returns t itself, so its last sample matches the block's end to within one 0.01 s
            // sample. Y returns 2t, which doubles the tolerance.
            EXPECT_NEAR(b.last, b.time, 0.011);
        } else if (k == 1) {
            EXPECT_NEAR(b.last, 2 * b.time, 0.021);
        }
    }
    EXPECT_EQ(next[0], 3);
    EXPECT_EQ(next[1], 3);
    EXPECT_EQ(next[2], 3);
    EXPECT_EQ(failed, 1);

    // The server 61 s on: the read time follows it.
    server().advance(61.0);
    // The server now stands at 74.0. Small further steps let the reader complete a fourth second
    // at its new position.
    for (int i = 0; i < 100 && owner.seconds < 4; ++i) {
        processPending(20);
        server().advance(0.5);
    }
    const auto t = snapshot();
    ASSERT_GE(t.size(), 12u);
    EXPECT_GT(t.back().time, 73.0); // not 13.1: it moved to the server's time

    // The server goes away: the reader says so and ends.
    server().setGone(true);
    // The end message and the thread's finish are separate events, so both are awaited.
    pumpUntil([&] { return owner.ends > 0 && !r->IsRunning(); });
    EXPECT_EQ(owner.ends, 1);
    EXPECT_FALSE(r->IsRunning());
    r.reset();
    owner.reader = nullptr;
}

// The schedule of a skipped channel still moves on in whole seconds, but the job is never called
// for it.
TEST_F(SensorReader, ALowRateChannelIsNotReadWhenLowRatesAreOff)
{
    CThreadFluxmultiSelf r;
    ASSERT_TRUE(r.Create("slow", owner.hwnd(), &flux, 1, recorder(0), 0));
    r.m_bReadLowRate = false;
    ASSERT_TRUE(r.SetChannel(3));
    EXPECT_TRUE(r.Slot(0)->lowRate);
    r.Slot(0)->SetSchedule(0);
    EXPECT_EQ(r.Slot(0)->count, 40u);
    r.SetTime(0);
    const double start = r.Slot(0)->schedule.time;
    ASSERT_TRUE(r.Resume());
    server().advance(5.0);
    // The threshold lies half a step below the expected value, so rounding in the sum cannot end
    // the wait a step early.
    pumpUntil([&] { return r.Slot(0)->schedule.time > start + 4.5; });
    EXPECT_NEAR(r.Slot(0)->schedule.time, start + 5.0, 1e-9);
    EXPECT_TRUE(snapshot().empty());
    ASSERT_EQ(r.StopAndWait(), 0);
}

TEST_F(SensorReader, DestroyingARunningReaderJoinsIt)
{
    // Declared outside the inner block because the job holds a reference to it and must not
    // outlive it.
    int calls = 0;
    {
        CThreadFluxmultiSelf r;
        owner.reader = &r;
        ASSERT_TRUE(r.Create("r", owner.hwnd(), &flux, 3,
                             [&](const ReadBlock&) { ++calls; return kResultNothing; }, 0));
        bindXyz(r);
        ASSERT_TRUE(r.Resume());
        server().advance(20.0);
        pumpUntil([&] { return calls > 0; });
        // Cleared before the reader is destroyed, since messages pumped later would otherwise use
        // a dangling pointer.
        owner.reader = nullptr;
    }
    // If the thread had survived the destructor, the new data below would raise the count further.
    const int after = calls;
    server().advance(5.0);
    processPending(50);
    EXPECT_EQ(calls, after);
    EXPECT_GT(after, 0);
}

TEST_F(SensorReader, RefreshChannelsFollowsAChannelThatMoved)
{
    CThreadFluxmultiSelf r;
    ASSERT_TRUE(r.Create("r", owner.hwnd(), &flux, 3, recorder(2), 0));
    bindXyz(r);
    // Returns true only when a binding changed, so the first call, with the channel list
    // untouched, gives false.
    EXPECT_FALSE(r.RefreshChannels());
    auto removed = server().removeChannel(0); // X goes; Y, Z move down
    ASSERT_TRUE(removed);
    EXPECT_TRUE(r.RefreshChannels());
    // Slots are matched by channel id, not by position: X has no match and becomes invalid, while
    // Y goes from index 1 to 0 and Z from 2 to 1.
    EXPECT_EQ(r.Slot(0)->index, -1);
    EXPECT_FALSE(r.Slot(0)->valid);
    EXPECT_EQ(r.Slot(1)->index, 0);
    EXPECT_EQ(r.Slot(2)->index, 1);
    EXPECT_EQ(CThreadFluxmultiSelf::FindChannelById(&flux, 103), 1);
    EXPECT_EQ(CThreadFluxmultiSelf::FindChannelById(&flux, 101), -1);
    EXPECT_EQ(r.GetBuffer(5), nullptr);
}

// The whole sensor path on the server's simulated channels: quiet motion,
// then a burst from 70 s; the STA/LTA detector's event starts in the second
// that holds the onset (or the next) and ends after the burst.
class BurstOwner : public Window {
public:
    // These pointers are used without a null check, so all three must be set before the first
    // second arrives.
    CThreadFluxmultiSelf* reader = nullptr;
    CDetector_STA_LTA* detector = nullptr;
    SensorJobBlock* job = nullptr;
    int seconds = 0;
    // -1 means not seen yet, so only the first start and the first end are kept.
    double startTime = -1, endTime = -1;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_KUV_SENSOR_SECOND) {
            ++seconds;
            if (detector->State() == STATE_START && startTime < 0)
                startTime = job->lastSecondTime;
            if (detector->State() == STATE_END && endTime < 0)
                endTime = job->lastSecondTime;
            // Set last, so that the detector state and block time are read before the reader gets
            // its answer.
            reader->DataEvent()->Set();
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    ~BurstOwner() override { destroy(); }
};

TEST_F(SensorReader, ABurstOfKnownOnsetIsDetectedThroughTheReader)
{
    // Three sines of amplitude 0.001 keep the background within 0.003, well under the burst's
    // 0.05. The axis number shifts the phases so that the axes differ.
    auto quiet = [](double t, int k) {
        return 0.001 * (std::sin(2 * M_PI * 3.1 * t + k) + std::sin(2 * M_PI * 7.3 * t + 2 * k) +
                        std::sin(2 * M_PI * 13.7 * t + 3 * k));
    };
    // The inner function captures by value because the server calls it after this one has
    // returned.
    auto axis = [quiet](int k) {
        return [quiet, k](double t) { return quiet(t, k) + (t >= 70 && t < 82 ? 0.05 * std::sin(2 * M_PI * 5 * t + k) : 0.0); };
    };
    FluxConfig config;
    config.bufferLength = 20000;
    config.channels = {channel("X", 100, axis(0), 201), channel("Y", 100, axis(1), 202),
                       channel("Z", 100, axis(2), 203)};
    server().configure(config);
    server().setClock(FluxClock::Stepped);
    server().setServerTime(10.0);

    // The job block holds plain pointers to the control, ratings and detector. All of them are
    // declared outside the reader's scope and so outlive its thread.
    SensorJobBlock job;
    job.cfg.maxValueXYZ = 10;
    job.owner = 0;
    job.flux = &flux;
    SensorChannelRating ratings[3];
    for (int k = 0; k < 3; ++k)
        job.channels[std::size_t(k)].rating = &ratings[k];
    const QString units[3] = {QStringLiteral("m/s2"), QStringLiteral("m/s2"), QStringLiteral("m/s2")};
    ASSERT_TRUE(SetupChannelFilters(job, units));
    CDetector_STA_LTA detector;
    auto cfg = DefaultDetectorConfig();
    // The 60 s of quiet before the onset cover the 20 s long window three times over, and the 12 s
    // burst exceeds the 5 s minimum duration.
    cfg.timeSTA = 1;
    cfg.timeLTA = 20;
    cfg.timePreHistory = 5;
    cfg.minDurationEventSTA_LTA = 5;
    ASSERT_TRUE(detector.Setup(cfg));
    job.detector = &detector;

    BurstOwner bo;
    bo.create(0, QRect(0, 0, 10, 10), 0, 0, QStringLiteral("burst"));
    bo.detector = &detector;
    bo.job = &job;
    {
        CThreadFluxmultiSelf r;
        bo.reader = &r;
        ASSERT_TRUE(r.Create("sensor", bo.hwnd(), &flux, 3,
                             [&job](const ReadBlock& b) { return FunctionFirst(b, job); }, 0));
        bindXyz(r);
        ASSERT_TRUE(r.Resume());
        for (int step = 0; step < 50; ++step) {
            server().advance(2.0);
            // Keeps the server from running far ahead, which would make the reader jump forward
            // and skip data. At the last step 100 s have passed and 87 handed-over seconds are
            // awaited, two fewer than the 89 that remain after the first 11.
            const int want = 2 * (step + 1) - 13; // the first 11 complete seconds hand nothing over
            pumpUntil([&] { return bo.seconds >= want; });
        }
        // The thread is stopped before the ratings and peaks it writes are checked.
        ASSERT_EQ(r.StopAndWait(), 0);
    }
    EXPECT_GE(bo.seconds, 80);
    ASSERT_GT(bo.startTime, 0);
    // Block times are block ends (x.1 s): the onset at 70 s is in the block ending 70.1.
    EXPECT_GE(bo.startTime, 70.0);
    // Allows the blocks ending at 70.1 and 71.1. The first holds only 0.1 s of the burst, so
    // detection may fall in the second.
    EXPECT_LE(bo.startTime, 71.2);
    EXPECT_GT(bo.endTime, 82.0);
    EXPECT_TRUE(ratings[0].good && ratings[1].good && ratings[2].good);
    EXPECT_GT(job.peak.peakAccelA, 0.0f);
}

} // namespace
} // namespace kuv::seismo
