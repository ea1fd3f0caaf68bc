// The peak finder through the test host on the stepped data server: extremes of
// a window and their times (earliest of equal ones), a window cut at the channel
// time, the detection mask and its order, the window parameters by property and
// by contact, the decade menu, failed reads, the bound on one read, the channel
// by name and the module's poll thread.
#include "../analyzer_rig.h"

#include <kuv/commdlg.h>
#include <kuv/protocol.h>

#include <pane_lines.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Peak.1");
// Property numbers and contact numbers are separate series: MAXIMUM is property 1 while contact 1
// takes the channel name. DELAY and INTERVAL happen to be 3 and 4 in both.
enum : DISPID { MAXIMUM = 1, MINIMUM = 2, DELAY = 3, INTERVAL = 4 };
// At 1000 samples a second a sample's index equals its time in milliseconds, which is how the
// spike positions below are to be read.
constexpr double kRate = 1000.0;
// Probe inputs: minimum, its time, maximum, its time.
constexpr std::int32_t kMin = 2, kMinTime = 4, kMax = 6, kMaxTime = 8;

// Zero everywhere except the samples given.
std::shared_ptr<flux::FluxSource> spikes(std::vector<std::pair<std::int64_t, double>> at) {
    // The list is captured by copy because the source outlives this call's argument.
    return flux::makeFunction([at](double t) {
        // The time is a double that may fall slightly beside n / kRate, so it is rounded to the
        // nearest index; truncation could move a spike to the neighbouring sample or lose it.
        const std::int64_t n = std::llround(t * kRate);
        for (const auto& [k, v] : at)
            if (k == n) return v;
        return 0.0;
    });
}

// The time the component gives sample i of a block of n samples over span seconds from start.
float sampleTime(double start, std::int32_t i, float span, std::int32_t n) {
    // The tests compare this result with exact equality, so the order and types of the arithmetic
    // matter: product and quotient in float, the sum in double, one narrowing at the end. Sample
    // 299 of 500 over 0.5 s from 2.0 gives 2.0 + 0.299 = 2.299.
    return float(start + double(float(i) * span / float(n)));
}

class Peak : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPeak"));
        setSteppedSteadyTime(true);
        // The buffer is far larger than the 10000 samples that 10 s produce, so early windows such
        // as 2.0 s can still be read. The tests about lost samples configure 1000 instead.
        configure(524288);
    }
    void TearDown() override {
        releaseServer();
        // The menu test installs a lambda that refers to one of its local variables, so the
        // answerer must not stay installed after that test.
        setPopupMenuAnswerer(nullptr);
        setSteppedSteadyTime(false);
    }
    // Defines four channels, restarts the server and moves it to 10 s, so the channel time is 10.0
    // after each call. The spikes serve different windows: 2300 to 2400 for the ordinary one, 9950
    // and 9990 for the one cut at the channel time, 3000 and 6500 outside both.
    static void configure(std::int32_t bufferLength) {
        flux::FluxConfig cfg;
        cfg.bufferLength = bufferLength;
        cfg.channels = {fluxChannel(QStringLiteral("Пики"), kRate,
                                    spikes({{2300, 5.0}, {2350, -3.0}, {2400, 5.0}, {3000, 9.0}, {6500, 4.0},
                                            {9950, 7.0}, {9990, -2.0}})),
                        fluxChannel(QStringLiteral("Ровный"), kRate, flux::makeConstant(1.5)),
                        // The peaks' channel with NaN samples, the first of the 2.0 s window among them.
                        fluxChannel(QStringLiteral("С пропусками"), kRate,
                                    flux::makeFunction([](double t) {
                                        const std::int64_t n = std::llround(t * kRate);
                                        // The NaN samples stand at the window's start, before the
                                        // maximum and after the minimum. The first one matters
                                        // most: comparisons with NaN are false, so a search that
                                        // took it as its starting extreme would not leave it
                                        // again.
                                        if (n == 2001 || n == 2200 || n == 2450) return double(std::nanf(""));
                                        return n == 2300 ? 5.0 : n == 2350 ? -3.0 : 0.0;
                                    })),
                        fluxChannel(QStringLiteral("Пусто"), kRate, flux::makeConstant(std::nan("")))};
        // With a stepped clock the channel time moves by advance() and not with real time, so the
        // window limits are the same on each run.
        fluxServer().setClock(flux::FluxClock::Stepped);
        fluxServer().configure(cfg);
        fluxServer().restart(1.7e9);
        fluxServer().advance(10.0);
    }
    Rig make() {
        // The pairs are component output, then probe input. Outputs 5 and 7 are the minimum and
        // its time, 6 and 8 the maximum and its time, so the wiring order differs from the contact
        // numbers.
        Rig r = makeRig(host, kProgId, {{5, kMin}, {7, kMinTime}, {6, kMax}, {8, kMaxTime}});
        host.pushServerChannels(*r.block);
        return r;
    }
    // Contact 2 carries the time and starts a search. Contacts 3 and 4 only set parameters, and
    // the tests that count single results rely on those two sending nothing.
    static void ask(const Rig& r, float t) { sendWord(*r.block, 2, floatBits(t), VT_KUV_FLOAT); }
    static void sendFloat(const Rig& r, std::int32_t pin, float v) { sendWord(*r.block, pin, floatBits(v), VT_KUV_FLOAT); }
    // Keeps the order of arrival and repeats, so a comparison with a list checks what was sent,
    // how often and in which sequence.
    static std::vector<std::int32_t> pins(const Probe& p) {
        std::vector<std::int32_t> out;
        for (const Received& got : p.received)
            if (got.member == DISPID_KUV_REFRESHDATA) out.push_back(got.pin);
        return out;
    }
    TestHost host;
};

} // namespace

TEST_F(Peak, PropertiesAndTheDetectionMask) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_TRUE(host.get(c, MAXIMUM).toBool());
    EXPECT_TRUE(host.get(c, MINIMUM).toBool());
    EXPECT_FLOAT_EQ(host.get(c, INTERVAL).toFloat(), 0.1f);
    EXPECT_FLOAT_EQ(host.get(c, DELAY).toFloat(), 0.0f);

    struct Step {
        DISPID id;
        bool on;
        bool maximum, minimum;
    };
    // The steps go round the four flag combinations in one direction and then back, so each of the
    // eight single-flag changes occurs once. Both flags are read after each step, which shows that
    // setting one leaves the other alone.
    const Step steps[] = {
        {MAXIMUM, false, false, true}, {MINIMUM, false, false, false}, {MAXIMUM, true, true, false},
        {MINIMUM, true, true, true},   {MINIMUM, false, true, false},  {MAXIMUM, false, false, false},
        {MINIMUM, true, false, true},  {MAXIMUM, true, true, true},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(host.put(c, s.id, Variant(s.on)), S_OK);
        EXPECT_EQ(host.get(c, MAXIMUM).toBool(), s.maximum) << s.id << s.on;
        EXPECT_EQ(host.get(c, MINIMUM).toBool(), s.minimum) << s.id << s.on;
    }
    struct Clamp {
        DISPID id;
        float set, kept;
    };
    // Set as properties, the delay is limited to zero or less and the interval to zero or more:
    // 0.5 becomes 0 for the delay, -1 becomes 0 for the interval, and values already in range are
    // kept.
    const Clamp clamps[] = {{DELAY, 0.5f, 0.0f}, {DELAY, -0.25f, -0.25f}, {INTERVAL, -1.0f, 0.0f},
                            {INTERVAL, 0.75f, 0.75f}};
    for (const Clamp& k : clamps) {
        host.put(c, k.id, Variant(k.set));
        EXPECT_FLOAT_EQ(host.get(c, k.id).toFloat(), k.kept) << k.id << " " << k.set;
    }
}

TEST_F(Peak, ExtremesOfTheWindowAndTheirTimes) {
    Rig r = make();
    host.put(*r.block, INTERVAL, Variant(0.5f));
    // Window 2.0 .. 2.5 s: samples 2001 .. 2500; maxima at 2300 and 2400, minimum at 2350.
    ask(r, 2.0f);
    // The order is part of the contract: the minimum and its time go out before the maximum and
    // its time.
    EXPECT_EQ(pins(*r.sink), (std::vector<std::int32_t>{kMin, kMinTime, kMax, kMaxTime}));
    EXPECT_EQ(floatsOn(*r.sink, kMin), std::vector<float>{-3.0f});
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{5.0f});
    // The block begins with sample 2001, so sample 2300 has index 299 and the time 2.299. The
    // equal peak at 2400 would give 2.399.
    EXPECT_EQ(floatsOn(*r.sink, kMaxTime), std::vector<float>{sampleTime(2.0, 299, 0.5f, 500)}) << "the first of two";
    EXPECT_EQ(floatsOn(*r.sink, kMinTime), std::vector<float>{sampleTime(2.0, 349, 0.5f, 500)});
    // The plain number checks the expectation independently of sampleTime().
    EXPECT_NEAR(floatsOn(*r.sink, kMaxTime)[0], 2.299f, 1e-5f);

    // A window past the channel time (10 s) is read up to it only: 9.8 .. 10.0 s.
    r.sink->clear();
    ask(r, 9.8f);
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{7.0f});
    EXPECT_EQ(floatsOn(*r.sink, kMin), std::vector<float>{-2.0f});
    // The float 9.8 lies slightly above 9.8, so the span is just under 0.2 s and truncates to 199
    // samples, not 200. The times are therefore compared within two sample periods.
    const float span = float(10.0 - double(9.8f));
    const std::int32_t n = std::int32_t(kRate * double(span));
    const float tmax = floatsOn(*r.sink, kMaxTime)[0], tmin = floatsOn(*r.sink, kMinTime)[0];
    EXPECT_NEAR(tmax, 9.95f, 2e-3f);
    EXPECT_NEAR(tmin, 9.99f, 2e-3f);
    EXPECT_LE(tmin, 10.0f);
    EXPECT_GE(n, 199);

    // A flat window: both extremes at the window's start.
    r.sink->clear();
    // No spike lies between 5.0 and 5.5 s, so all the samples are equal and the first one, at
    // index 0, wins for both extremes.
    ask(r, 5.0f);
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{0.0f});
    EXPECT_EQ(floatsOn(*r.sink, kMaxTime), std::vector<float>{5.0f});
    EXPECT_EQ(floatsOn(*r.sink, kMinTime), std::vector<float>{5.0f});
}

TEST_F(Peak, MaskSelectsWhatIsSentAndEmptyWindowsSendNothing) {
    Rig r = make();
    host.put(*r.block, INTERVAL, Variant(0.5f));
    struct Case {
        bool maximum, minimum;
        std::vector<std::int32_t> sent;
    };
    // The last case leaves both extremes switched on, so the silence expected in the loops further
    // down comes from the window and not from the mask.
    const Case cases[] = {
        {true, false, {kMax, kMaxTime}},
        {false, true, {kMin, kMinTime}},
        {false, false, {}},
        {true, true, {kMin, kMinTime, kMax, kMaxTime}},
    };
    for (const Case& c : cases) {
        host.put(*r.block, MAXIMUM, Variant(c.maximum));
        host.put(*r.block, MINIMUM, Variant(c.minimum));
        r.sink->clear();
        ask(r, 2.0f);
        EXPECT_EQ(pins(*r.sink), c.sent) << c.maximum << c.minimum;
    }
    // Interval 0, a window wholly after the channel time, a time that is no number.
    const float nan = std::nanf("");
    for (float interval : {0.0f, 0.5f}) {
        host.put(*r.block, INTERVAL, Variant(interval));
        for (float t : {2.0f, 11.0f, nan}) {
            // An interval of 0.5 s at 2.0 s is the ordinary window that does give results, so it
            // is left out. NaN compares unequal to 2.0 and is therefore still tried with both
            // intervals.
            if (interval > 0 && t == 2.0f) continue;
            r.sink->clear();
            ask(r, t);
            EXPECT_TRUE(r.sink->received.empty()) << interval << " " << t;
        }
    }
}

TEST_F(Peak, WindowParametersByContactAreTakenAsTheyCome) {
    Rig r = make();
    // Contact 3 bypasses the limit the property has: 0.5 set as a property would become 0.
    sendFloat(r, 3, 0.5f);     // kept positive: the window starts after the time
    sendFloat(r, 4, 0.1f);
    ask(r, 1.85f);             // 2.35 .. 2.45 s
    // Without the delay the window would be 1.85 to 1.95 s, where the channel is zero. With it the
    // peak at 2300 lies before the window, so the 5.0 found is the one at 2400, reported as 2.399.
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{5.0f});
    EXPECT_NEAR(floatsOn(*r.sink, kMaxTime)[0], 2.399f, 1e-4f);
    EXPECT_FLOAT_EQ(host.get(*r.block, DELAY).toFloat(), 0.5f);
    sendFloat(r, 4, -1.0f);
    r.sink->clear();
    ask(r, 1.85f);
    EXPECT_TRUE(r.sink->received.empty()) << "a negative interval reads nothing";
}

TEST_F(Peak, DecadeMenuChoosesTheDecimation) {
    Rig r = make();
    clearPopupMenuLog();
    UINT answer = 1003;
    // The answer is captured by reference, so assigning it later changes what the next menu
    // returns without installing a new answerer.
    setPopupMenuAnswerer([&answer](const PopupMenuRequest&) { return answer; });
    EXPECT_EQ(SendMessage(r.block->wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
    processPending();
    auto log = popupMenuLog();
    ASSERT_EQ(log.size(), 1u);
    const Menu& menu = log[0].menu;
    ASSERT_EQ(menu.items.size(), 5u);
    // Item i offers the channel rate divided by 10 to the power i: 1000 Hz, 100 Hz, 10 Hz, 1 Hz
    // and 0.1 Hz. The leading spaces are part of the text.
    const char* texts[] = {"  1.0 кГц", " 0.10 кГц", " 10.0 Гц", " 1.00 Гц", "0.100 Гц"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menu.items[std::size_t(i)].id, UINT(1000 + i));
        EXPECT_EQ(menu.items[std::size_t(i)].text, QString::fromUtf8(texts[i]));
        // The request is logged before its answer takes effect, so the first item is still checked
        // although the fourth was chosen.
        EXPECT_EQ(menu.items[std::size_t(i)].checked, i == 0);
    }
    EXPECT_EQ(log[0].owner, r.block->wnd);

    // Decade 3: one sample a second; 0.5 s holds none, 5 s hold five.
    host.put(*r.block, INTERVAL, Variant(0.5f));
    ask(r, 2.0f);
    EXPECT_TRUE(r.sink->received.empty());
    host.put(*r.block, INTERVAL, Variant(5.0f));
    ask(r, 2.0f);
    EXPECT_EQ(pins(*r.sink).size(), 4u);

    // The menu shows the new choice; identifiers beyond the five items change nothing.
    clearPopupMenuLog();
    answer = 0;
    SendMessage(r.block->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    log = popupMenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].menu.items[3].checked);
    // The valid identifiers are 1000 to 1004; 999 and 1005 lie directly beside that range.
    for (WPARAM id : {WPARAM(999), WPARAM(1005), WPARAM(1060)}) SendMessage(r.block->wnd, WM_COMMAND, id, 0);
    clearPopupMenuLog();
    SendMessage(r.block->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    log = popupMenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].menu.items[3].checked);
}

TEST_F(Peak, FailedReadsSendNothingAndKeepTheLastResults) {
    Rig r = make();
    host.put(*r.block, INTERVAL, Variant(0.5f));
    // One error is injected and the first request uses it up. The same request repeated must then
    // succeed, so a failed read leaves nothing behind that blocks the next.
    fluxServer().injectReadErrors(1);
    ask(r, 2.0f);
    EXPECT_TRUE(r.sink->received.empty());
    ask(r, 2.0f);
    EXPECT_EQ(pins(*r.sink).size(), 4u);
    // Samples no longer kept, and a gone server.
    r.sink->clear();
    // At 1000 samples a second a buffer of 1000 holds the last second, 9 to 10 s, so the window at
    // 2.0 s can no longer be read.
    configure(1000);
    host.pushServerChannels(*r.block);
    ask(r, 2.0f);
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().setGone(true);
    // The window at 9.5 s is still in the buffer, so the absent server is the sole reason for the
    // silence.
    ask(r, 9.5f);
    EXPECT_TRUE(r.sink->received.empty());
    fluxServer().setGone(false);
}

TEST_F(Peak, OneReadIsBoundedByTheServersBuffer) {
    configure(1000);
    Rig r = make();
    host.put(*r.block, INTERVAL, Variant(5.0f));
    // 5 .. 10 s would be 5000 samples, more than the server keeps; the newest 1000 (9 .. 10 s) are read.
    ask(r, 5.0f);
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{7.0f});
    // Times are counted from the start actually read, 9.0 s, and not from the 5.0 s asked for.
    // Sample 9950 is index 949 of the block that begins with 9001, which gives 9.949.
    EXPECT_EQ(floatsOn(*r.sink, kMaxTime), std::vector<float>{sampleTime(9.0, 949, 1.0f, 1000)});
}

TEST_F(Peak, ChannelByNameAndThePollThread) {
    const char* thread = "kuv-pollwnds";
    EXPECT_EQ(threadsNamed(thread), 0);
    Rig r = make();
    Rig other = make();
    EXPECT_EQ(threadsNamed(thread), 1) << "one thread for the module";
    host.put(*r.block, INTERVAL, Variant(0.5f));
    struct Case {
        const char* text;
        std::int32_t word;
        float maximum;
    };
    // The cases build on one another. The name is matched without regard to case and ends at the
    // first semicolon; an unknown name, or a word of 0xFFFF with a valid name, leaves the flat
    // channel chosen before, hence 1.5 three times.
    const Case cases[] = {
        {"ровный;", 0, 1.5f},
        {"Нет такого;", 0, 1.5f},
        {"Пики;", 0xFFFF, 1.5f},
        {"Пики;Ровный", 0, 5.0f},
    };
    for (const Case& c : cases) {
        sendWord(*r.block, 1, c.word, VT_KUV_TEXT, QString::fromUtf8(c.text));
        r.sink->clear();
        ask(r, 2.0f);
        EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{c.maximum}) << c.text;
    }
    host.destroy(*r.block);
    EXPECT_EQ(threadsNamed(thread), 1) << "the other instance is still served";
    // Steady time is stepped in this fixture, so it is moved on by hand while one instance is gone
    // and the other still open.
    stepSteady(25, 1);
    host.destroy(*other.block);
    EXPECT_EQ(threadsNamed(thread), 0) << "joined by the last close";
}

TEST_F(Peak, ContactsCaptionAndRegistration) {
    TestHost::Component& c = host.create(kProgId, false);
    EXPECT_EQ(helpOf(host, c), QStringLiteral("Пиковый обнаружитель_1"));
    // Inputs stand at 0.0 and outputs at 1.0. The outputs' heights do not follow their numbers: 5,
    // 7, 6, 8 from 0.2 to 0.8, which puts each time directly after its value.
    const PinSpec pins[] = {
        {1, "Канал", "Имя канала", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Время", "Время сервера", 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {3, "Задержка", "Задержка поиска пикового значения", 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {4, "Интервал", "Интервал поиска пикового значения", 0.0f, 0.8f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {5, "Минимум", "На выходе получаем минимальное пиковое значение", 1.0f, 0.2f, CONTACT_OUTPUT, OUT_SIGNAL, 1,
         true, true},
        {6, "Максимум", "На выходе получаем максимальное пиковое значение", 1.0f, 0.6f, CONTACT_OUTPUT, OUT_SIGNAL, 1,
         true, true},
        {7, "t мин.", "Время минимального пикового значения", 1.0f, 0.4f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {8, "t макс.", "Время максимального пикового значения", 1.0f, 0.8f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    expectContacts(host, c, pins);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Peak.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvPeak.so\tПиковый обнаружитель\t1\t0"))) << listed.toStdString();
}

TEST_F(Peak, WhatItPersists) {
    TestHost::Component& a = host.create(kProgId);
    host.put(a, MAXIMUM, Variant(false));
    host.put(a, DELAY, Variant(-0.25f));
    host.put(a, INTERVAL, Variant(0.75f));
    // The decade is not among the four properties used here, so it is set by sending the menu
    // item's command directly.
    SendMessage(a.wnd, WM_COMMAND, 1003, 0);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Декада"))->toInt(), 3);
    // Both flags are stored as one number; maximum off with minimum on gives 2.
    EXPECT_EQ(bag.find(QStringLiteral("Обнаружение"))->toInt(), 2);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Задержка"))->toFloat(), -0.25f);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Интервал"))->toFloat(), 0.75f);

    TestHost::Component& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(b, MAXIMUM).toBool());
    EXPECT_TRUE(host.get(b, MINIMUM).toBool());
    EXPECT_FLOAT_EQ(host.get(b, DELAY).toFloat(), -0.25f);
    EXPECT_FLOAT_EQ(host.get(b, INTERVAL).toFloat(), 0.75f);
    // The loaded decade is read back through the check mark of the menu, whose answer of 0 chooses
    // nothing.
    clearPopupMenuLog();
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return UINT(0); });
    SendMessage(b.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    ASSERT_EQ(popupMenuLog().size(), 1u);
    EXPECT_TRUE(popupMenuLog()[0].menu.items[3].checked);

    // A project of the first version keeps none of them.
    bag.set(QStringLiteral("_Version"), Variant(std::int32_t(0xFFFF)));
    // The bag still holds the changed values and differs only in its version, so the defaults read
    // below show that the version decides whether they are used.
    TestHost::Component& old = host.create(kProgId);
    ASSERT_EQ(persist(old)->Load(bag), S_OK);
    EXPECT_TRUE(host.get(old, MAXIMUM).toBool());
    EXPECT_FLOAT_EQ(host.get(old, INTERVAL).toFloat(), 0.1f);
}

// NaN samples take no part in the extremes (the rest of the window is searched as it is); a
// window of NaN only gives nothing and one pane line.
class RightNumbers : public Peak {};

TEST_F(RightNumbers, PeakFinderLeavesNanSamplesOut) {
    PaneLines pane;
    Rig r = make();
    host.put(*r.block, INTERVAL, Variant(0.5f));
    sendWord(*r.block, 1, 0, VT_KUV_TEXT, QStringLiteral("С пропусками;"));
    ask(r, 2.0f);
    EXPECT_EQ(floatsOn(*r.sink, kMin), std::vector<float>{-3.0f});
    EXPECT_EQ(floatsOn(*r.sink, kMax), std::vector<float>{5.0f});
    // The expected indexes are the same as without gaps: NaN samples are passed over in the
    // comparison but still counted, otherwise the times after 2001 and 2200 would shift.
    EXPECT_EQ(floatsOn(*r.sink, kMaxTime), std::vector<float>{sampleTime(2.0, 299, 0.5f, 500)});
    EXPECT_EQ(floatsOn(*r.sink, kMinTime), std::vector<float>{sampleTime(2.0, 349, 0.5f, 500)});
    EXPECT_TRUE(pane.lines().isEmpty()) << pane.lines().join(u'\n').toStdString();

    sendWord(*r.block, 1, 0, VT_KUV_TEXT, QStringLiteral("Пусто;"));
    r.sink->clear();
    ask(r, 3.0f);
    // The second request fails in the same way as the first, yet a single pane line is expected
    // for both.
    ask(r, 4.0f);
    EXPECT_TRUE(pins(*r.sink).empty());
    EXPECT_EQ(pane.matching(QStringLiteral("результат не выдан")).size(), 1) << pane.lines().join(u'\n').toStdString();
}
