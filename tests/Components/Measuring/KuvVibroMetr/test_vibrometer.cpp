// The vibrometer through the test host: its setting events, the settling time
// counted in ticks of the module's thread on the stepped steady clock, the
// three outputs, and the thread that starts with the first vibrometer and is
// joined with the last.
#include <component_rig.h>

#include <kuv/persist.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>

#include <test_threads.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.VibroMetr.1");
// The ids count up from 1, so ID_ACTIVATE is 4 and ID_MOTION is 8. A name inserted in the middle
// would shift all that follow and make the tests address other properties.
enum : DISPID { ID_AVERAGE = 1, ID_MEASURE, ID_REACTION, ID_ACTIVATE, ID_FIR, ID_DATA, ID_VELOCITY, ID_MOTION };

// Threads of the process with the tick thread's name.
int tickThreads() { return namedThreadCount("kuv-vibro-ticks"); }

// Each test drives a vibrometer by hand: make() wires and names it, tick() lets the module's
// thread do one pass, and deliver() feeds a result in and reports which probe inputs it reached.
// Results pass only while the host runs, a channel is chosen and the settling ticks are over.
class Vibrometer : public ::testing::Test {
protected:
    // The clock is made stepped before a vibrometer can start the thread, because tick() counts
    // sleeps on that clock.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVibroMetr"));
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        // Some tests destroy their components themselves, so entries whose window is already gone
        // are skipped. This happens while the clock is still stepped.
        for (auto& c : host.components)
            if (c && c->wnd && IsWindow(c->wnd)) host.destroy(*c);
        setSteppedSteadyTime(false);
    }
    // A vibrometer on a probe (contacts 3, 4, 5 into probe inputs 2, 4, 6), measuring a channel.
    Rig make() {
        Rig r = makeRig(host, kProgId, {{3, 2}, {4, 4}, {5, 6}});
        // The list has to be there before the text, which selects a channel by looking its name up
        // in it.
        host.pushChannels(*r.block, {{QStringLiteral("Вибро"), 0x10101}});
        host.sendText(*r.block, 1, QStringLiteral("Вибро"));
        return r;
    }
    // One second of steady time: the thread's pass posts one tick to every vibrometer.
    void tick() {
        // The thread must be asleep before the time moves, so that this step is what ends its
        // sleep.
        ASSERT_TRUE(waitForSteadySleepers(1));
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(1000);
        // A further sleep begun means the pass is over and its ticks are posted. Without this wait
        // processPending() could run too early and find no tick in the queue.
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
        processPending();
    }
    // Pins of the values a result put out.
    std::vector<std::int32_t> deliver(Rig& r, float a = 1, float v = 2, float s = 3) {
        // Clearing first limits the returned pins to what this one result put out.
        r.sink->clear();
        host.call(*r.block, ID_DATA, {Variant(a), Variant(v), Variant(s)});
        std::vector<std::int32_t> pins;
        for (const Received& x : r.sink->received) pins.push_back(x.pin);
        return pins;
    }
    TestHost host;
};

TEST_F(Vibrometer, ResultsWaitForTheReactionTimeInTicks) {
    struct Case {
        float reaction;
        int ticksDropped;   // ticks after the run start whose results are still dropped
    };
    // With 2.5 the results after ticks 1 and 2 are dropped and the one after tick 3 passes. With
    // 1.0 the first tick is enough, and even 0 needs that one tick.
    const Case cases[] = {{0.0f, 0}, {2.5f, 2}, {1.0f, 0}};
    for (const Case& k : cases) {
        Rig r = make();
        host.put(*r.block, ID_REACTION, k.reaction);
        host.start();
        EXPECT_TRUE(deliver(r).empty()) << k.reaction << ": before the first tick";
        for (int t = 0; t < k.ticksDropped; ++t) {
            tick();
            EXPECT_TRUE(deliver(r).empty()) << k.reaction << " tick " << t + 1;
        }
        tick();
        EXPECT_EQ(deliver(r), (std::vector<std::int32_t>{2})) << k.reaction;
        // A switch-on and a channel-list change while running start the wait again.
        host.sendLong(*r.block, 2, 1);
        EXPECT_TRUE(deliver(r).empty()) << k.reaction;
        tick();
        host.call(*r.block, DISPID_KUV_APPLYCHANNELS, {});
        // With 1.0 the tick just before would have let the result through, so its absence comes
        // from the channel-list call. For 0 the outcome is left unchecked.
        if (k.reaction > 0) EXPECT_TRUE(deliver(r).empty()) << k.reaction;
        host.stop();
        host.destroy(*r.block);
        host.destroy(*r.sinkComponent);
    }
}

TEST_F(Vibrometer, OutputsFollowTheNeedFlagsAndAnEmptyChannelSendsZeros) {
    Rig r = make();
    host.start();
    tick();
    EXPECT_EQ(deliver(r), (std::vector<std::int32_t>{2}));
    host.put(*r.block, ID_VELOCITY, true);
    EXPECT_EQ(deliver(r), (std::vector<std::int32_t>{2, 4}));
    host.put(*r.block, ID_MOTION, true);
    EXPECT_EQ(deliver(r, 1.5f, 2.5f, 3.5f), (std::vector<std::int32_t>{2, 4, 6}));
    EXPECT_EQ(r.sink->received[2].asFloat(), 3.5f);
    // Both flags go off before the empty text, so the three zeros show that it reaches every
    // output regardless of them.
    host.put(*r.block, ID_VELOCITY, false);
    host.put(*r.block, ID_MOTION, false);
    r.sink->clear();
    host.sendText(*r.block, 1, QString());
    ASSERT_EQ(r.sink->received.size(), 3u);
    for (const Received& x : r.sink->received) EXPECT_EQ(x.asFloat(), 0.0f);
    EXPECT_TRUE(deliver(r).empty()) << "no channel";
    // Contact 2 keeps the word as it comes; 0 switches off.
    host.sendText(*r.block, 1, QStringLiteral("Вибро"));
    host.sendLong(*r.block, 2, 5);
    EXPECT_TRUE(host.get(*r.block, ID_ACTIVATE).toBool());
    // Switching on restarts the settling wait, so a result needs a tick first.
    tick();
    EXPECT_EQ(deliver(r), (std::vector<std::int32_t>{2}));
    host.sendLong(*r.block, 2, 0);
    EXPECT_FALSE(host.get(*r.block, ID_ACTIVATE).toBool());
    EXPECT_TRUE(deliver(r).empty());
}

TEST_F(Vibrometer, SettingsFireTheirEvents) {
    TestHost::Component& v = host.create(kProgId);
    EXPECT_EQ(host.eventsOf(168, &v).size(), 1u);
    EXPECT_EQ(host.get(v, DISPID_KUV_QUEUE).toInt(), 10);
    struct Case {
        DISPID property;
        const char* text;
        DISPID event;
        std::int32_t index;
        const char* readBack;
    };
    // Texts are matched exactly, case included: "скз" is not "СКЗ" and falls back to index 0, as
    // the unknown filter "5 Гц" does.
    const Case cases[] = {
        {ID_MEASURE, "СКЗ", 171, 1, "СКЗ"},           {ID_MEASURE, "Пик", 171, 0, "Пик"},
        {ID_MEASURE, "Амплитуда", 171, 2, "Амплитуда"}, {ID_MEASURE, "скз", 171, 0, "Пик"},
        {ID_FIR, "3 - 10000 Гц", 172, 2, "3 - 10000 Гц"}, {ID_FIR, "1 - 10 Гц", 172, 3, "1 - 10 Гц"},
        {ID_FIR, "5 Гц", 172, 0, "0.5 - 200 Гц"},       {ID_AVERAGE, "1 сек", 169, 1, "1 сек"},
    };
    for (const Case& k : cases) {
        host.clearEvents();
        host.put(v, k.property, QString::fromUtf8(k.text));
        const auto e = host.eventsOf(k.event, &v);
        ASSERT_EQ(e.size(), 1u) << k.text;
        EXPECT_EQ(e[0]->args[0].toInt(), std::int32_t(v.wnd));
        EXPECT_EQ(e[0]->args[1].toInt(), 0);
        EXPECT_EQ(e[0]->args[2].toInt(), k.index) << k.text;
        EXPECT_EQ(host.get(v, k.property).toString(), QString::fromUtf8(k.readBack)) << k.text;
    }
    host.pushChannels(v, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
    host.clearEvents();
    // Unlike the setting texts, channel names ignore case: "b" finds "B" at index 1.
    host.sendText(v, 1, QStringLiteral("b"));
    ASSERT_EQ(host.eventsOf(170, &v).size(), 1u);
    EXPECT_EQ(host.eventsOf(170, &v)[0]->args[2].toInt(), 1);
    // The stored form: the old throw-away value is written as 0.
    host.put(v, ID_REACTION, 4.5f);
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(v.dispatch())->Save(bag), S_OK);
    const Variant* dropped = bag.find(QStringLiteral("Минимальное время сервера в секундах для работы виброметра"));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->toFloat(), 0.0f);
    ASSERT_TRUE(bag.find(QStringLiteral("Минимальное время сервера для работы")));
    EXPECT_EQ(bag.find(QStringLiteral("Минимальное время сервера для работы"))->toFloat(), 4.5f);
    // The last filter text set above was "5 Гц", which fell back to index 0, and that index is
    // what is stored.
    EXPECT_EQ(bag.find(QStringLiteral("Фильтрация:0.5 - 200 Гц;10 - 1000 Гц;3 - 10000 Гц;1 - 10 Гц;"))->toInt(), 0);
}

TEST_F(Vibrometer, TheTickThreadStartsWithTheFirstAndIsJoinedWithTheLast) {
    EXPECT_EQ(tickThreads(), 0);
    TestHost::Component& a = host.create(kProgId);
    TestHost::Component& b = host.create(kProgId, false);
    EXPECT_EQ(tickThreads(), 1);
    host.destroy(a);
    // The second vibrometer still needs the shared thread, so destroying the first must leave it
    // running.
    EXPECT_EQ(tickThreads(), 1);
    host.destroy(b);
    EXPECT_EQ(tickThreads(), 0) << "joined before the last window went";
    // A vibrometer made after the join has to start a thread again. The tick and the result below
    // show that this thread works and not merely exists.
    Rig r = make();
    EXPECT_EQ(tickThreads(), 1);
    host.start();
    tick();
    EXPECT_EQ(deliver(r), (std::vector<std::int32_t>{2})) << "the new thread ticks";
}

} // namespace
