// The synchronizer through the test host on the stepped data server and steady
// clock: fronts out of the band with their interpolated times, the front types,
// the dead time after an impulse, absolute values, band width by property and by
// contact, switching on and off, the clock going back, the impulse method, the
// decade menu and what it registers.
#include "../analyzer_rig.h"

#include <kuv/commdlg.h>
#include <kuv/protocol.h>

#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Synchro.1");
enum : DISPID {
    SYNCHRO_IMPULSE = 1, LEVEL = 2, LEVEL_WIDTH = 3, FRONT_TYPE = 4, ACTIVE = 5, MODULE = 6, UNSENSETIVITY = 7,
    UNSENSETIVITY_TIME = 8
};
// At this rate one sample is one millisecond: sample n stands at n / 1000 s, and a pass of 0.1 s
// brings 100 samples.
constexpr double kRate = 1000.0;
constexpr std::int32_t kPulse = 2, kTime = 4;   // probe inputs

// A 1000 Hz channel whose sample n is fn(n).
flux::FluxChannelConfig bySample(const char* name, std::function<double(std::int64_t)> fn) {
    // t * kRate can land just under a whole number, so the index is rounded; truncation could hand
    // fn the sample before.
    return fluxChannel(QString::fromUtf8(name), kRate,
                       flux::makeFunction([fn](double t) { return fn(std::llround(t * kRate)); }));
}

// Server time and steady time are separate clocks here, and both move by steps from the test.
// Fronts and their times depend on the first, the dead time after an impulse on the second.
class Synchro : public ::testing::Test {
protected:
    // The steady clock is switched to steps before any block exists, so no block begins its timing
    // on the real one.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvCompare"));
        setSteppedSteadyTime(true);
    }
    // The host stops first, while the server its blocks read from is still there. The menu
    // answerer and the steady clock do not belong to the fixture and would carry over into the
    // next test.
    void TearDown() override {
        host.stop();
        releaseServer();
        setPopupMenuAnswerer(nullptr);
        setSteppedSteadyTime(false);
    }
    // The block on a running project watching `channel` (given by name); the
    // server stands at 1 s, where the block's first pass begins.
    Rig make(std::vector<flux::FluxChannelConfig> channels, const char* channel) {
        steppedServer(channels, 1.0);
        Rig r = makeRig(host, kProgId, {{5, kPulse}, {6, kTime}});
        // The channels are pushed before the name is sent, because the block has to find the name
        // among them. Start comes last, so the first pass begins at 1 s with a channel already
        // chosen.
        host.pushServerChannels(*r.block);
        host.sendText(*r.block, 1, QString::fromUtf8(channel));
        host.start();
        return r;
    }
    // The server gains `seconds`, then the block has its poll tick.
    static void pass(const Rig& r, double seconds) {
        fluxServer().advance(seconds);
        // SendMessage returns after the window has handled the tick, so the probe already holds
        // the results of the pass. The tick carries the handle of the window it is meant for; with
        // another handle the block ignores it.
        SendMessage(r.block->wnd, WM_KUV_POLL_TICK, WPARAM(r.block->wnd), 0);
    }
    static std::vector<std::int32_t> pulses(const Rig& r) {
        std::vector<std::int32_t> out;
        for (const auto& [v, type] : wordsOn(*r.sink, kPulse)) {
            // The type is checked here so that each test that reads pulses also proves they go out
            // as longs.
            EXPECT_EQ(type, VT_KUV_LONG);
            out.push_back(v);
        }
        return out;
    }
    // The time of sample i of a pass from `from` over `span` seconds of `count` samples.
    static float at(double from, double span, int i, int count) { return float(from + span * double(i) / double(count)); }
    TestHost host;
};

// -1 for 20 samples, +1 for 20, and so on: rising at 1020, 1060, 1100, falling at 1040, 1080 ...
double square(std::int64_t n) { return (n / 20) % 2 ? 1.0 : -1.0; }

} // namespace

// By default the band is ±0.05 around 0. The ramp (n - 1050) / 50 gives 0.04 at 1052 and 0.06 at
// 1053, so 1053 is the first sample above.
TEST_F(Synchro, ARiseThroughTheBandGivesOneFrontAtItsFirstSampleAbove) {
    Rig r = make({bySample("Рампа", [](std::int64_t n) { return double(n - 1050) / 50.0; })}, "Рампа");
    pass(r, 0.1);   // samples 1001 .. 1100; the first above 0.05 is 1053
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1});
    // Sample 1053 is index 52 of the pass, so its time is 1.0 + 0.1 * 52 / 100 = 1.052 s. The
    // floats are compared exactly, which needs the block to form the time in the same way as at().
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(1.0, 0.1, 52, 100)});
    // Contact 5 before contact 6.
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].pin, kPulse);
    // Samples 1101 .. 1200 all lie above the band; another rising front would need the signal to
    // go below it first.
    pass(r, 0.1);
    EXPECT_EQ(r.sink->received.size(), 2u) << "above the band: nothing more";
}

// The square wave rises at 1020, 1060 and 1100 and falls at 1040 and 1080, which are indexes 19,
// 59, 99 and 39, 79 of the pass. An unknown word selects the rising type, and the getter then
// gives that type's word, not the text that was put.
TEST_F(Synchro, FrontTypesAndTheirWords) {
    struct Case {
        const char* word;
        const char* read;
        std::vector<std::int32_t> pulses;
        std::vector<int> samples;   // positions in the pass
    };
    const Case cases[] = {
        {"Восходящий", "Восходящий", {1, 1, 1}, {19, 59, 99}},
        {"Нисходящий", "Нисходящий", {0, 0}, {39, 79}},
        {"Оба", "Оба", {1, 0, 1, 0, 1}, {19, 39, 59, 79, 99}},
        {"что-то", "Восходящий", {1, 1, 1}, {19, 59, 99}},
    };
    for (const Case& c : cases) {
        // Each case puts the server back to 1 s and makes a new block, so the same sample
        // positions hold for all the cases.
        Rig r = make({bySample("Меандр", square)}, "Меандр");
        ASSERT_EQ(host.put(*r.block, FRONT_TYPE, Variant(QString::fromUtf8(c.word))), S_OK);
        EXPECT_EQ(host.get(*r.block, FRONT_TYPE).toString(), QString::fromUtf8(c.read));
        pass(r, 0.1);
        EXPECT_EQ(pulses(r), c.pulses) << c.word;
        std::vector<float> times;
        for (int i : c.samples) times.push_back(at(1.0, 0.1, i, 100));
        EXPECT_EQ(floatsOn(*r.sink, kTime), times) << c.word;
        host.stop();
        host.destroy(*r.block);
    }
}

// The dead time runs on the steady clock, which passes do not move. However much channel time goes
// by, it ends after 400 + 100 ms of stepping.
TEST_F(Synchro, TheDeadTimeHoldsBackFrontsButTheBandFollows) {
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    host.put(*r.block, FRONT_TYPE, Variant(QStringLiteral("Оба")));
    host.put(*r.block, UNSENSETIVITY, Variant(true));
    host.put(*r.block, UNSENSETIVITY_TIME, Variant(0.5f));
    EXPECT_TRUE(host.get(*r.block, UNSENSETIVITY).toBool());
    pass(r, 0.1);
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1}) << "only the first front of the pass";
    advanceSteadyTime(400);
    processPending();
    pass(r, 0.1);
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1}) << "0.4 s later: still insensitive";
    advanceSteadyTime(100);
    processPending();
    // Samples 1201 .. 1300: the band state followed the hidden fronts, so the first
    // front now is the falling one at 1240 (1200 .. 1219 are low, 1220 .. 1239 high).
    pass(r, 0.1);
    ASSERT_GE(pulses(r).size(), 2u);
    // Samples 1201 .. 1219 are low and 1220 rises, index 19 of a pass that starts at 1.2 s. Had
    // the band state stayed high since the first front, sample 1201 would have counted as a fall
    // and a 0 would stand here.
    EXPECT_EQ(pulses(r)[1], 1);
    EXPECT_EQ(floatsOn(*r.sink, kTime)[1], at(1.2, 0.1, 19, 100));

    // Off again: every front is sent.
    host.put(*r.block, UNSENSETIVITY, Variant(false));
    r.sink->clear();
    pass(r, 0.1);
    // The pass 1301 .. 1400 starts high: it falls at 1320, 1360 and 1400 and rises at 1340 and
    // 1380.
    EXPECT_EQ(pulses(r), (std::vector<std::int32_t>{0, 1, 0, 1, 0}));

    // The dead time of the last impulse sent with the option on still runs out.
    advanceSteadyTime(500);
    processPending();
    // A dead time of 0 (or a negative one) ends at once.
    host.put(*r.block, UNSENSETIVITY, Variant(true));
    // Each pass of 20 samples holds one front, at first the rise at 1420 and the fall at 1440. Two
    // passes therefore give two pulses, unless a dead time still holds the second one back.
    for (float t : {0.0f, -3.0f}) {
        host.put(*r.block, UNSENSETIVITY_TIME, Variant(t));
        processPending();
        r.sink->clear();
        pass(r, 0.02);
        processPending();
        pass(r, 0.02);
        EXPECT_EQ(pulses(r).size(), 2u) << t;
    }
}

TEST_F(Synchro, AbsoluteValuesAndTheBandWidth) {
    Rig r = make({bySample("Провал", [](std::int64_t n) { return n >= 1050 ? -1.0 : 0.0; })}, "Провал");
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty()) << "a fall below the band is no rising front";
    host.stop();
    host.destroy(*r.block);

    r = make({bySample("Провал", [](std::int64_t n) { return n >= 1050 ? -1.0 : 0.0; })}, "Провал");
    // With absolute values the step from 0 to -1 reads as 0 to 1, so sample 1050, index 49,
    // becomes a rising front.
    ASSERT_EQ(host.put(*r.block, MODULE, Variant(true)), S_OK);
    EXPECT_TRUE(host.get(*r.block, MODULE).toBool());
    pass(r, 0.1);
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1});
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(1.0, 0.1, 49, 100)});
    host.stop();
    host.destroy(*r.block);

    // The ramp 0 .. 1 over the pass: ±0.2 by property, ±0.1 by the contact's 0.2.
    struct Case {
        bool byContact;
        int sample;
    };
    // The property is the distance from the centre to an edge, while the contact carries the whole
    // width and is halved. Sample 1000 + k has the value k / 100: k = 20 lies on the edge of 0.2
    // and not above it, so the front is k = 21, index 20. With 0.1 it is k = 11, index 10.
    for (const Case& c : {Case{false, 20}, Case{true, 10}}) {
        r = make({bySample("Рампа", [](std::int64_t n) { return double(n - 1000) / 100.0; })}, "Рампа");
        if (c.byContact) {
            sendWord(*r.block, 3, floatBits(0.2f), VT_KUV_FLOAT);
            EXPECT_FLOAT_EQ(host.get(*r.block, LEVEL_WIDTH).toFloat(), 0.1f);
        } else {
            host.put(*r.block, LEVEL_WIDTH, Variant(0.2f));
        }
        pass(r, 0.1);
        EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(1.0, 0.1, c.sample, 100)}) << c.byContact;
        host.stop();
        host.destroy(*r.block);
    }
    // A centre by contact.
    r = make({bySample("Рампа", [](std::int64_t n) { return double(n - 1000) / 100.0; })}, "Рампа");
    sendWord(*r.block, 2, floatBits(0.5f), VT_KUV_FLOAT);
    EXPECT_FLOAT_EQ(host.get(*r.block, LEVEL).toFloat(), 0.5f);
    pass(r, 0.1);
    // The upper edge is 0.5 + 0.05. Sample 1055 has the value 0.55 and lies on it, so 1056, index
    // 55, is the first above.
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(1.0, 0.1, 55, 100)});
}

TEST_F(Synchro, SwitchingOffAndTheLinkOfContactFour) {
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    TestHost::Component* switchWnd = nullptr;
    // This probe is the source of a link: contact 1 of its window is joined to contact 4 of the
    // block, so that the link can be taken away later.
    Probe& sw = host.createProbe(true, 0, &switchWnd);
    host.link(*switchWnd, 1, *r.block, 4);
    sendWord(*r.block, 4, 0, VT_KUV_LONG);
    EXPECT_FALSE(host.get(*r.block, ACTIVE).toBool());
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
    // Nothing is sent between the two checks of ACTIVE, so removing the link alone turns the block
    // on again. The 0 received on contact 4 does not outlive its link.
    host.unlink(*switchWnd, 1, *r.block, 4);
    EXPECT_TRUE(host.get(*r.block, ACTIVE).toBool()) << "no link on contact 4: active again";
    pass(r, 0.1);
    EXPECT_FALSE(r.sink->received.empty());
    (void)sw;

    // Off by the property; on again starts from the channel time.
    host.put(*r.block, ACTIVE, Variant(false));
    r.sink->clear();
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
    // These 100 samples go by without a tick. If switching on did not move the start to the
    // channel time, the next pass would reach back over them and bring more fronts.
    fluxServer().advance(0.1);
    host.put(*r.block, ACTIVE, Variant(true));
    pass(r, 0.02);   // only what came after: 1401 .. 1420, one rising front at 1420
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1});
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(1.4, 0.02, 19, 20)});

    // An empty channel text stops detection; an unknown name keeps the channel.
    r.sink->clear();
    // An unknown name leaves the square wave selected, while the empty name sent after it clears
    // the selection, so the two texts have opposite results.
    host.sendText(*r.block, 1, QStringLiteral("Нет такого;"));
    pass(r, 0.1);
    EXPECT_FALSE(r.sink->received.empty());
    r.sink->clear();
    host.sendText(*r.block, 1, QStringLiteral(";"));
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
}

TEST_F(Synchro, TheClockGoingBackStartsAgainAtZero) {
    Rig r = make({bySample("Импульс", [](std::int64_t n) { return n >= 20 && n < 30 ? 1.0 : 0.0; })}, "Импульс");
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
    // The server falls from 1.1 s to 0.05 s, behind the point the last pass reached. The tick is
    // then sent directly, because pass() would also advance the server.
    fluxServer().setServerTime(0.05);
    SendMessage(r.block->wnd, WM_KUV_POLL_TICK, WPARAM(r.block->wnd), 0);
    // From 0 to 0.05 s: samples 1 .. 50, the rise at sample 20.
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1});
    // Fifty samples cover the 0.05 s, so index 19 gives 0.05 * 19 / 50 = 0.019 s.
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{at(0.0, 0.05, 19, 50)});
}

TEST_F(Synchro, FailedReadsAndTicksForOtherWindowsFindNothing) {
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    // One read fails, and its 100 samples are lost, not read again: the fronts at 1020, 1060 and
    // 1100 do not turn up later.
    fluxServer().injectReadErrors(1);
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().advance(0.1);
    // The handle in this tick is not that of the block's window, so the waiting samples stay
    // unread.
    SendMessage(r.block->wnd, WM_KUV_POLL_TICK, WPARAM(1234), 0);
    EXPECT_TRUE(r.sink->received.empty());
    // No time is added; this is a tick for the right window over the 0.1 s already waiting.
    pass(r, 0.0);
    // The failed block is skipped; the next pass reads up to 1200 (rising at 1140 and 1180):
    // 1.2 - 1.1 s make 99.99... samples, truncated to 99 (1102 .. 1200).
    const std::vector<float> times = floatsOn(*r.sink, kTime);
    ASSERT_EQ(times.size(), 2u);
    // Counted from 1102, sample 1140 is index 38 and 1180 is index 78, and the span is divided by
    // the 99 samples read.
    EXPECT_NEAR(times[0], 1.1 + 0.1 * 38 / 99, 1e-6);
    EXPECT_NEAR(times[1], 1.1 + 0.1 * 78 / 99, 1e-6);
    // Stopped: no passes.
    host.stop();
    r.sink->clear();
    pass(r, 0.1);
    EXPECT_TRUE(r.sink->received.empty());
}

// The method works while the block is switched off and between passes. It sends a 1 with the
// server's present time, 1.25 s, which a float holds exactly.
TEST_F(Synchro, TheImpulseMethodSendsTheChannelTime) {
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    host.put(*r.block, ACTIVE, Variant(false));
    fluxServer().advance(0.25);
    ASSERT_EQ(host.call(*r.block, SYNCHRO_IMPULSE, {}), S_OK);
    EXPECT_EQ(pulses(r), std::vector<std::int32_t>{1});
    EXPECT_EQ(floatsOn(*r.sink, kTime), std::vector<float>{1.25f});
}

TEST_F(Synchro, DecadeMenuWithItsUnitWords) {
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    clearPopupMenuLog();
    // The third item has the command 1002, and the answer 0 closes the menu without a choice. The
    // first menu therefore still shows the default check, and the second one shows the item picked
    // before.
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(1002); });
    EXPECT_EQ(SendMessage(r.block->wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
    processPending();
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(0); });
    SendMessage(r.block->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    const auto log = popupMenuLog();
    ASSERT_EQ(log.size(), 2u);
    const char* texts[] = {"  1.0 кГц", " 0.10 кГц", " 10.0 Гц", " 1.00 Гц", "0.100 Гц"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log[1].menu.items[std::size_t(i)].text, QString::fromUtf8(texts[i]));
        EXPECT_EQ(log[0].menu.items[std::size_t(i)].checked, i == 0);
        EXPECT_EQ(log[1].menu.items[std::size_t(i)].checked, i == 2);
    }
}

TEST_F(Synchro, ContactsCaptionAndRegistration) {
    TestHost::Component& c = host.create(kProgId, false);
    EXPECT_EQ(helpOf(host, c), QStringLiteral("Синхронизатор_1"));
    const PinSpec pins[] = {
        {1, "Канал", "Имя канала", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Ц.полосы", "Центральное значение полосы", 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {3, "Ш.полосы", "Ширина полосы", 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {4, "Вкл/выкл", "Включение синхронизатора", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {5, "Синхро", "Импульс синхронизации", 1.0f, 1.0f / 3.0f, CONTACT_OUTPUT, OUT_BOOL, 0, true, true},
        {6, "Время", "Время импульса синхронизации, с", 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    expectContacts(host, c, pins);
    // The ramp tests rely on this default when they expect an edge 0.05 from the centre.
    EXPECT_FLOAT_EQ(host.get(c, LEVEL_WIDTH).toFloat(), 0.05f);
    EXPECT_TRUE(host.get(c, ACTIVE).toBool());
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Synchro.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvCompare.so\tСинхронизатор\t1\t0"))) << listed.toStdString();
}

// No tick is sent by hand here; the thread sends it as steady time is stepped. The server stands
// still at 1.1 s after the advance, so a second tick finds nothing new and the three rises come
// once, whichever step brings them.
TEST_F(Synchro, ThePollThreadDrivesThePasses) {
    const char* thread = "kuv-pollwnds";
    Rig r = make({bySample("Меандр", square)}, "Меандр");
    EXPECT_EQ(threadsNamed(thread), 1);
    fluxServer().advance(0.1);
    // Two steps: the thread may have begun its first sleep only after the first.
    stepSteady(25, 1);
    stepSteady(25, 1);
    EXPECT_EQ(pulses(r), (std::vector<std::int32_t>{1, 1, 1}));
    host.stop();
    host.destroy(*r.block);
    EXPECT_EQ(threadsNamed(thread), 0);
}

TEST_F(Synchro, WhatItPersistsByVersion) {
    TestHost::Component& a = host.create(kProgId);
    host.put(a, LEVEL, Variant(0.5f));
    host.put(a, LEVEL_WIDTH, Variant(0.25f));
    host.put(a, ACTIVE, Variant(false));
    host.put(a, MODULE, Variant(true));
    host.put(a, UNSENSETIVITY, Variant(true));
    host.put(a, UNSENSETIVITY_TIME, Variant(1.5f));
    // The menu command goes straight to the window, which sets the decade without opening the
    // menu.
    SendMessage(a.wnd, WM_COMMAND, 1002, 0);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Центральное значение полосы"))->toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Ширина полосы"))->toFloat(), 0.25f);
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 0);
    EXPECT_NE(bag.find(QStringLiteral("Обработка данных по модулю"))->toInt(), 0);
    EXPECT_NE(bag.find(QStringLiteral(
                           "Отсутствие чувствительности в течение определенного времени после срабатывания"))->toInt(),
              0);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Время нечувствительности после срабатывания"))->toFloat(), 1.5f);
    EXPECT_EQ(bag.find(QStringLiteral("Декада"))->toInt(), 2);

    // What a bag of each version gives: level and state from 0x10000 on, the options from 0x10001
    // on, the decade with 0x30000, and nothing with 0xFFFF.
    struct Case {
        std::int32_t version;
        bool level, options, decade;
    };
    const Case cases[] = {
        {0x30000, true, true, true},
        {0x10001, true, true, false},
        {0x10000, true, false, false},
        {0xFFFF, false, false, false},
    };
    for (const Case& c : cases) {
        // The bag holds all the values in each round and differs in the version alone. A property
        // left at its default was thus skipped because of the version, not because it was absent.
        bag.set(QStringLiteral("_Version"), Variant(c.version));
        TestHost::Component& b = host.create(kProgId);
        ASSERT_EQ(persist(b)->Load(bag), S_OK);
        EXPECT_FLOAT_EQ(host.get(b, LEVEL).toFloat(), c.level ? 0.5f : 0.0f) << c.version;
        // false was saved and true is the default, so a state that was not read shows as active.
        EXPECT_EQ(host.get(b, ACTIVE).toBool(), !c.level) << c.version;
        EXPECT_EQ(host.get(b, MODULE).toBool(), c.options) << c.version;
        EXPECT_FLOAT_EQ(host.get(b, UNSENSETIVITY_TIME).toFloat(), c.options ? 1.5f : 0.0f) << c.version;
        clearPopupMenuLog();
        setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(0); });
        SendMessage(b.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
        ASSERT_EQ(popupMenuLog().size(), 1u);
        EXPECT_EQ(popupMenuLog()[0].menu.items[2].checked, c.decade) << c.version;
        host.destroy(b);
    }
}
