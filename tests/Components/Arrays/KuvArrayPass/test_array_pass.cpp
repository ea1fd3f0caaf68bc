// The array pass through the test host on the stepped steady clock: every 10 ms
// step is taken up by the worker (its next sleep has begun) before the window
// timer runs, so each output is seen at the tick it belongs to. The timed
// sequence, stops, restarts and new arrays during a pass, the cut of long arrays,
// the names of the two properties, and a worker that is joined on close.
#include <component_rig.h>
#include <test_threads.h>

#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <numeric>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ArrayPass.1");
enum : DISPID { PassDelay = 2, SignalDelay = 3 };
// Probe inputs for the block's outputs 3 (number), 4 (value), 5 (signal), 6 (end).
constexpr std::int32_t kNumber = 2, kValue = 8, kSignal = 4, kEnd = 6;

// One output seen: the tick after the start (0: at once), the block's contact, the value.
struct Seen {
    int tick;
    std::int32_t contact;
    float value;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{" << s.tick << ", " << s.contact << ", " << s.value << "}";
}
using Timeline = std::vector<Seen>;

class ArrayPass : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayPass"));
        setSteppedSteadyTime(true);
    }
    void TearDown() override { setSteppedSteadyTime(false); }

    // A block with a probe on its four outputs, after its first timer tick (the notices of its creation).
    Rig make(float passDelay, float signalDelay) {
        Rig r = makeRig(host, kProgId, {{3, kNumber}, {4, kValue}, {5, kSignal}, {6, kEnd}});
        EXPECT_TRUE(waitForSteadySleepers(++m_workers));
        host.put(*r.block, PassDelay, Variant(passDelay));
        host.put(*r.block, SignalDelay, Variant(signalDelay));
        tick();
        seen(r);
        return r;
    }
    // One 10 ms step: every worker takes it up, then the window timers send.
    void tick() {
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(10);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + std::uint64_t(m_workers)));
        processPending();
        ++m_tick;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    // What the probe got since the last look, at the current tick.
    Timeline seen(const Rig& r) {
        static const std::map<std::int32_t, std::int32_t> contactOf = {{kNumber, 3}, {kValue, 4}, {kSignal, 5}, {kEnd, 6}};
        Timeline out;
        for (const Received& got : r.sink->received) {
            const bool isFloat = got.type == VT_KUV_FLOAT;
            out.push_back({m_tick, contactOf.at(got.pin), isFloat ? got.asFloat() : float(got.value)});
            if (got.pin == kNumber || got.pin == kValue) EXPECT_EQ(got.type, VT_KUV_FLOAT);
            else EXPECT_EQ(got.type, VT_KUV_LONG);
        }
        r.sink->clear();
        return out;
    }
    // Runs n ticks and gathers what came at each.
    Timeline run(const Rig& r, int n) {
        Timeline all;
        for (int i = 0; i < n; ++i) {
            tick();
            for (const Seen& s : seen(r)) all.push_back(s);
        }
        return all;
    }
    void array(const Rig& r, std::vector<float> v) {
        sendArray(*r.block, 2, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    void start(const Rig& r, std::int32_t word = 1, std::int32_t type = VT_KUV_LONG) {
        sendWord(*r.block, 1, word, type);
        m_tick = 0;
    }

    TestHost host;
    int m_tick = 0;
    int m_workers = 0;   // pass blocks alive (each has a worker)
};

} // namespace

TEST_F(ArrayPass, CreationSendsOneOfEachNotice) {
    Rig r = makeRig(host, kProgId, {{3, kNumber}, {4, kValue}, {5, kSignal}, {6, kEnd}});
    ASSERT_TRUE(waitForSteadySleepers(++m_workers));
    m_tick = -1;
    tick();
    EXPECT_EQ(seen(r), (Timeline{{0, 5, 1}, {0, 5, 0}, {0, 3, 0}, {0, 4, 0}, {0, 6, 1}, {0, 6, 0}}));
    EXPECT_TRUE(run(r, 20).empty());
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 2);
}

TEST_F(ArrayPass, TimedSequence) {
    Rig r = make(1.0f, 0.5f);
    array(r, {5, 6, 7});
    start(r);
    EXPECT_EQ(seen(r), (Timeline{{0, 3, 0}, {0, 4, 5}}));
    // A step comes when its tick count exceeds 100, the signal when its count exceeds 50.
    EXPECT_EQ(run(r, 340), (Timeline{{51, 5, 1},  {51, 5, 0},  {101, 3, 1}, {101, 4, 6}, {152, 5, 1},
                                     {152, 5, 0}, {202, 3, 2}, {202, 4, 7}, {253, 5, 1}, {253, 5, 0},
                                     {303, 6, 1}, {303, 6, 0}}));
}

TEST_F(ArrayPass, PassesOfOtherShapes) {
    {
        SCOPED_TRACE("a signal delay longer than a step gives no signal");
        Rig r = make(0.1f, 0.5f);
        array(r, {1, 2});
        start(r);
        seen(r);
        EXPECT_EQ(run(r, 40), (Timeline{{11, 3, 1}, {11, 4, 2}, {22, 6, 1}, {22, 6, 0}}));
    }
    {
        SCOPED_TRACE("an empty array: position 0 only, the end at the first tick");
        Rig r = make(1.0f, 0.5f);
        start(r, floatBits(2.5f), VT_KUV_FLOAT);   // a positive float starts too
        EXPECT_EQ(seen(r), (Timeline{{0, 3, 0}}));
        EXPECT_EQ(run(r, 5), (Timeline{{1, 6, 1}, {1, 6, 0}}));
    }
    {
        SCOPED_TRACE("a step shorter than a tick: one element per tick");
        Rig r = make(0.0f, 0.0f);
        array(r, {4, 5, 6});
        start(r);
        seen(r);
        EXPECT_EQ(run(r, 5), (Timeline{{1, 5, 1}, {1, 5, 0}, {1, 3, 1}, {1, 4, 5}, {2, 5, 1}, {2, 5, 0},
                                       {2, 3, 2}, {2, 4, 6}, {3, 5, 1}, {3, 5, 0}, {3, 6, 1}, {3, 6, 0}}));
    }
}

TEST_F(ArrayPass, StopsRestartsAndNewArraysDuringAPass) {
    Rig r = make(0.1f, 0.05f);
    array(r, {1, 2, 3, 4, 5});
    start(r);
    seen(r);
    run(r, 25);   // at position 3 (element 2 sent at tick 22)
    start(r, 0);  // a stop sends position 0 and the first element again
    EXPECT_EQ(seen(r), (Timeline{{0, 3, 0}, {0, 4, 1}}));
    EXPECT_TRUE(run(r, 30).empty());
    start(r, -5);
    EXPECT_EQ(seen(r).size(), 2u);
    EXPECT_TRUE(run(r, 30).empty()) << "a negative value stops too";

    start(r);
    seen(r);
    run(r, 25);
    start(r);   // a start during a pass begins again at element 0
    EXPECT_EQ(seen(r), (Timeline{{0, 3, 0}, {0, 4, 1}}));
    Timeline again = run(r, 12);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), (Seen{11, 4, 2}));

    run(r, 22);   // now at position 4
    array(r, {8, 9});   // fewer values than the position: the end at the next tick
    EXPECT_EQ(run(r, 3), (Timeline{{35, 6, 1}, {35, 6, 0}}));
}

TEST_F(ArrayPass, LongArraysAreCut) {
    Rig r = make(0.0f, 1.0f);
    std::vector<float> values(150000);
    std::iota(values.begin(), values.end(), 0.0f);
    array(r, values);
    start(r);
    EXPECT_EQ(seen(r), (Timeline{{0, 3, 0}, {0, 4, 0}}));
    // One element per tick: the last one of the pass is the 100000th.
    Timeline last;
    for (int i = 0; i < 100002; ++i) {
        tick();
        Timeline t = seen(r);
        if (!t.empty()) last = t;
    }
    EXPECT_EQ(last, (Timeline{{100000, 6, 1}, {100000, 6, 0}}));
    // The element before the end was 99999.
}

TEST_F(ArrayPass, PropertyNamesAndArrayNotice) {
    TestHost::Component& c = host.create(kProgId, false);
    EXPECT_EQ(host.get(c, PassDelay).toFloat(), 1.0f);
    EXPECT_EQ(host.get(c, SignalDelay).toFloat(), 0.5f);
    DISPID id = 0;
    ASSERT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("PassDelay"), &id), S_OK);
    EXPECT_EQ(id, PassDelay);
    ASSERT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("SignalDelay"), &id), S_OK);
    EXPECT_EQ(id, SignalDelay);
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    ASSERT_EQ(ti->GetIDsOfNames(QStringLiteral("DelayPass"), &id), S_OK);
    EXPECT_EQ(id, PassDelay);
    ASSERT_EQ(ti->GetIDsOfNames(QStringLiteral("DelaySignal"), &id), S_OK);
    EXPECT_EQ(id, SignalDelay);

    host.valueEvents(c, true);
    const float v[] = {1, 2, 3};
    host.sendArray(c, 2, v, 3);
    const auto notices = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, &c);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->args[1].toInt(), 2);
    EXPECT_EQ(notices[0]->args[2].toInt(), 3);
}

TEST_F(ArrayPass, ClosingMidPassJoinsTheWorker) {
    const int before = threadCount();
    {
        Rig r = make(0.1f, 0.05f);
        EXPECT_EQ(threadCount(), before + 1);
        array(r, {1, 2, 3});
        start(r);
        run(r, 15);
        host.destroy(*r.block);
        --m_workers;
        EXPECT_EQ(threadCount(), before) << "the worker was joined";
        r.sink->clear();
        advanceSteadyTime(200);
        processPending();
        EXPECT_TRUE(r.sink->received.empty());
    }
}
