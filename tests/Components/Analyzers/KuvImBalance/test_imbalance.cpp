// The imbalance meter through the test host on the stepped data server and the
// stepped steady clock: a synthetic rotor (one tachometer pulse a revolution, a
// cosine acceleration) gives its speed, the displacement amplitude a / w^2 and
// the phase; no or one pulse gives zeros; the unit "g"; the properties; bounds
// refused at start; a read failure stops the measurement without closing the
// component until the channel list changes. The rotor's reference values come
// from make_rotor_reference.py (numpy's rfft of the averaged revolution).
#include "../analyzer_rig.h"
#include "rotor_reference.h"

#include <kuv/protocol.h>

#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ImBalance.1");
enum : DISPID { TIME_AVERAGE = 1, FREQ_BALANCE = 2, ACTIVATE = 3, MULTI_FACTOR = 4, DEGRE_FACTOR = 5 };
// The rate of both channels. At 200 revolutions a second a turn takes exactly 125 samples.
constexpr double kRate = 25000.0;
constexpr double kPi = 3.14159265358979323846;
// Probe inputs: speed, imbalance, angle of the maximum, angle of the minimum.
constexpr std::int32_t kSpeed = 2, kImbalance = 4, kAngleMax = 6, kAngleMin = 8;

// The unit matters for the accelerometer: with "g" the meter multiplies by 9.807, and with the
// empty default it takes the values as they are.
flux::FluxChannelConfig channel(const char* name, std::function<double(double)> fn, const char* unit = "") {
    flux::FluxChannelConfig c = fluxChannel(QString::fromUtf8(name), kRate, flux::makeFunction(std::move(fn)));
    c.unit = QString::fromUtf8(unit);
    return c;
}

// Ten samples high at the start of every revolution of `hz`.
std::function<double(double)> tachometer(double hz) {
    return [hz](double t) {
        // Works from the sample number, rounded from the time, so that small errors in t cannot
        // move a pulse to the next sample.
        const double turns = std::llround(t * kRate) * hz / kRate;
        // At 200 Hz ten samples are 10 * 200 / 25000 = 0.08 of a turn. Samples 0 to 9 are high;
        // sample 10 lies right on 0.08, and the small margin keeps it low whichever way the
        // division rounds.
        return turns - std::floor(turns) < 10.0 * hz / kRate - 1e-9 ? 5.0 : 0.0;
    };
}
// Uses the same rounded sample number as tachometer(), so the phase is exact relative to the pulse
// at the start of a turn. The values are captured by copy because the function outlives this call.
std::function<double(double)> acceleration(double hz, double amplitude, double phaseDeg) {
    return [=](double t) {
        const double n = double(std::llround(t * kRate));
        return amplitude * std::cos(2 * kPi * hz * n / kRate + phaseDeg * kPi / 180.0);
    };
}

// `sent` tells a measured result of zeros from no result at all, which the test without pulses
// depends on.
struct Result {
    float speed = 0, imbalance = 0, angleMax = 0, angleMin = 0;
    bool sent = false;
};

// Two clocks are stepped by hand: the server's time brings the data, the steady time fires the
// component's timer. run() moves both.
class ImBalance : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvImBalance"));
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        // The component stops while the server it reads from is still there; the steady clock is
        // given back last.
        host.stop();
        releaseServer();
        setSteppedSteadyTime(false);
    }
    // The meter on the two channels, with MultiFactor 1 and DegreFactor 0 (the
    // imbalance is the displacement amplitude x 1000); not yet running.
    Rig make(std::vector<flux::FluxChannelConfig> channels) {
        // The server starts with one second behind it, so the times in the tests count from 1.0 s.
        steppedServer(channels, 1.0);
        Rig r = makeRig(host, kProgId, {{4, kSpeed}, {5, kImbalance}, {6, kAngleMax}, {7, kAngleMin}});
        host.pushServerChannels(*r.block);
        // The defaults are 0.00013 and 3.5; replacing them with 1 and 0 leaves the raw amplitude
        // and angle to compare.
        host.put(*r.block, MULTI_FACTOR, Variant(1.0f));
        host.put(*r.block, DEGRE_FACTOR, Variant(0.0f));
        // The order of `channels` is fixed: the tachometer first, the accelerometer second.
        host.sendText(*r.block, 1, channels[0].name);
        host.sendText(*r.block, 2, channels[1].name);
        return r;
    }
    // Steps of 0.1 s of server time, each followed by one tick of the 20 ms timer.
    static void run(int steps) {
        // The usual 13 steps are 1.3 s: enough for one average of a second and too short for two.
        for (int i = 0; i < steps; ++i) {
            fluxServer().advance(0.1);
            advanceSteadyTime(20);
            processPending();
        }
    }
    // The first result the probe received (each output once per average).
    static Result first(const Rig& r) {
        Result out;
        const auto s = floatsOn(*r.sink, kSpeed), i = floatsOn(*r.sink, kImbalance),
                   mx = floatsOn(*r.sink, kAngleMax), mn = floatsOn(*r.sink, kAngleMin);
        // A result counts when all four outputs have sent; otherwise the defaults go back with
        // `sent` false.
        if (s.empty() || i.empty() || mx.empty() || mn.empty()) return out;
        return Result{s[0], i[0], mx[0], mn[0], true};
    }
    TestHost host;
};

// Brings the difference into -180 to 180, so angles on both sides of the full turn compare as
// close: 359.99 and 0.01 give -0.02, not 359.98.
double angleDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

} // namespace

TEST_F(ImBalance, ARotorAtTheBalancingSpeed) {
    // 200 revolutions a second are 12000 a minute, the default balancing speed.
    const double hz = 200, amplitude = 1000;
    const double omega = 2 * kPi * hz;
    std::vector<float> angles;
    for (const RotorReference& ref : kRotorReference) {
        Rig r = make({channel("ДО", tachometer(hz)), channel("А1", acceleration(hz, amplitude, ref.phase))});
        host.start();
        run(13);
        const Result got = first(r);
        ASSERT_TRUE(got.sent) << ref.phase;
        EXPECT_EQ(floatsOn(*r.sink, kSpeed).size(), 1u) << "one result a second";
        // Marks 125 samples apart; the span counts from one sample before the first.
        EXPECT_NEAR(got.speed, kRate * 60 * ref.revolutions / (125.0 * ref.revolutions + 1), 0.01);
        // Checked twice: closely against the reference calculation (0.05 %), then more loosely
        // against the formula (0.1 %). For a = 1000 and w = 1256.6 the formula gives about 0.633.
        EXPECT_NEAR(got.imbalance, ref.amplitude * 1000.0, 5e-4 * ref.amplitude * 1000.0);
        EXPECT_NEAR(got.imbalance, amplitude / (omega * omega) * 1000.0, 1e-3 * amplitude / (omega * omega) * 1000.0)
            << "a / w^2";
        EXPECT_NEAR(angleDiff(got.angleMax, ref.angleMax), 0.0, 0.02) << got.angleMax;
        EXPECT_NEAR(std::fabs(angleDiff(got.angleMin, got.angleMax)), 180.0, 1e-3);
        // The range excludes 0 and includes 360, so a maximum right at the mark reads 360.
        EXPECT_GT(got.angleMax, 0.0f);
        EXPECT_LE(got.angleMax, 360.0f);
        angles.push_back(got.angleMax);
        host.stop();
        host.destroy(*r.block);
    }
    // Relies on the first two references having phases 90 degrees apart.
    EXPECT_NEAR(angleDiff(angles[0], angles[1]), 90.0, 0.05) << "a phase of 90 degrees turns the maximum back by 90";
}

TEST_F(ImBalance, ARotorOffTheBalancingSpeedIsResampled) {
    // 160 revolutions a second are 9600 a minute and 156.25 samples a turn. That is neither a
    // whole number nor the 125 of the balancing speed, so turns cannot be averaged sample by
    // sample.
    const double hz = 160, amplitude = 500;
    const double omega = 2 * kPi * hz;
    Rig r = make({channel("ДО", tachometer(hz)), channel("А1", acceleration(hz, amplitude, 30.0), "g")});
    host.start();
    run(13);
    const Result got = first(r);
    ASSERT_TRUE(got.sent);
    // The tolerance is wider than at the balancing speed (0.3 %), since pulses begin on whole
    // samples and the turns do not.
    EXPECT_NEAR(got.speed, 9600.0f, 9600.0f * 0.003f);
    // The factor 9.807 turns g into metres per second squared; the tolerance is 1 % of the
    // expected value.
    EXPECT_NEAR(got.imbalance, amplitude / (omega * omega) * 1000.0 * 9.807, 0.01 * amplitude / (omega * omega) * 9807.0)
        << "an accelerometer in g";
}

TEST_F(ImBalance, NoPulseOrOnePulseGivesZeros) {
    const std::function<double(double)> tachs[] = {
        [](double) { return 0.0; },
        [](double t) {
            // One pulse at samples 30000 to 30009, which is 1.2 s and so inside the run that
            // begins at 1.0 s. A single mark bounds no revolution, so there is no speed to work
            // with.
            const auto n = std::llround(t * kRate);
            return n >= 30000 && n < 30010 ? 5.0 : 0.0;
        },
    };
    for (const auto& tach : tachs) {
        Rig r = make({channel("ДО", tach), channel("А1", acceleration(200, 1000, 0), "G")});
        host.start();
        run(13);
        const Result got = first(r);
        // The zeros must really be sent, so that old readings do not stay on the display as if the
        // rotor still turned.
        ASSERT_TRUE(got.sent);
        EXPECT_EQ(got.speed, 0.0f);
        EXPECT_EQ(got.imbalance, 0.0f);
        EXPECT_EQ(got.angleMax, 0.0f);
        EXPECT_EQ(got.angleMin, 0.0f);
        host.stop();
        host.destroy(*r.block);
    }
}

TEST_F(ImBalance, Properties) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_EQ(host.get(c, TIME_AVERAGE).toString(), QStringLiteral("1.0"));
    struct Text {
        const char* set;
        const char* read;
    };
    // The averaging time takes set values and not any number: 0.05 becomes 0.1 and 0.3 becomes
    // 0.2. Text that is no number gives 0.1; it follows "10" in the table, so this is not just the
    // old value kept.
    const Text texts[] = {{"0.05", "0.1"}, {"1.0", "1.0"}, {"0.3", "0.2"}, {"10", "10.0"}, {"нет", "0.1"},
                          {"2.0", "2.0"}};
    for (const Text& t : texts) {
        ASSERT_EQ(host.put(c, TIME_AVERAGE, Variant(QString::fromUtf8(t.set))), S_OK);
        EXPECT_EQ(host.get(c, TIME_AVERAGE).toString(), QString::fromUtf8(t.read)) << t.set;
    }
    EXPECT_FLOAT_EQ(host.get(c, FREQ_BALANCE).toFloat(), 12000.0f);
    // A speed of zero or less cannot be balanced at, and reads back as 12000.
    for (float v : {0.0f, -60.0f}) {
        host.put(c, FREQ_BALANCE, Variant(v));
        EXPECT_FLOAT_EQ(host.get(c, FREQ_BALANCE).toFloat(), 12000.0f) << v;
    }
    host.put(c, FREQ_BALANCE, Variant(6000.0f));
    EXPECT_FLOAT_EQ(host.get(c, FREQ_BALANCE).toFloat(), 6000.0f);
    EXPECT_EQ(host.get(c, ACTIVATE).toInt(), 1);
    // Any nonzero number is stored as 1.
    host.put(c, ACTIVATE, Variant(std::int32_t(5)));
    EXPECT_EQ(host.get(c, ACTIVATE).toInt(), 1);
    host.put(c, ACTIVATE, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(c, ACTIVATE).toInt(), 0);
    EXPECT_FLOAT_EQ(host.get(c, MULTI_FACTOR).toFloat(), 0.00013f);
    EXPECT_FLOAT_EQ(host.get(c, DEGRE_FACTOR).toFloat(), 3.5f);
}

// One component goes through the states in turn, and each step builds on the one before. The two
// refusals are each undone before the next check, so that one cause is tested at a time.
TEST_F(ImBalance, SwitchingAndStartsThatAreRefused) {
    Rig r = make({channel("ДО", tachometer(200)), channel("А1", acceleration(200, 1000, 0))});
    sendWord(*r.block, 3, 1, VT_KUV_LONG);
    run(13);
    EXPECT_TRUE(r.sink->received.empty()) << "contact 3 in design mode does nothing";

    // With ACTIVATE at 0 the run begins without measuring; contact 3 can still switch it on later,
    // as the next step does.
    host.put(*r.block, ACTIVATE, Variant(std::int32_t(0)));
    host.start();
    run(13);
    EXPECT_TRUE(r.sink->received.empty()) << "not activated";
    sendWord(*r.block, 3, 1, VT_KUV_LONG);
    run(13);
    EXPECT_FALSE(r.sink->received.empty());
    sendWord(*r.block, 3, 0, VT_KUV_LONG);
    // Cleared after switching off, so that results from the active time do not count.
    r.sink->clear();
    run(13);
    EXPECT_TRUE(r.sink->received.empty()) << "switched off";

    // Fewer than 4 points a revolution, or an accelerometer name that is not in the list.
    host.put(*r.block, FREQ_BALANCE, Variant(600000.0f));
    // 600000 a minute are 10000 turns a second, which leaves 2.5 samples a turn, below the four
    // needed.
    sendWord(*r.block, 3, 1, VT_KUV_LONG);
    run(13);
    EXPECT_TRUE(r.sink->received.empty()) << "25000 Hz / 10000 Hz";
    // The speed is made valid again first, so that the missing name is the one reason left for the
    // refusal.
    host.put(*r.block, FREQ_BALANCE, Variant(12000.0f));
    host.sendText(*r.block, 2, QStringLiteral("Нет такого"));
    sendWord(*r.block, 3, 1, VT_KUV_LONG);
    run(13);
    EXPECT_TRUE(r.sink->received.empty()) << "one channel only";
    host.sendText(*r.block, 2, QStringLiteral("А1"));
    sendWord(*r.block, 3, 1, VT_KUV_LONG);
    run(13);
    EXPECT_FALSE(r.sink->received.empty());
}

TEST_F(ImBalance, AReadFailureStopsWithoutClosing) {
    Rig r = make({channel("ДО", tachometer(200)), channel("А1", acceleration(200, 1000, 0))});
    host.start();
    // 0.3 s is shorter than one average, so no result can have been sent before the failure.
    run(3);
    fluxServer().injectReadErrors(-1);
    // Two seconds would have been time for two results.
    run(20);
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_TRUE(IsWindow(r.block->wnd)) << "the component stays";
    // The main window must not be asked to close either.
    for (const Msg& m : host.mainFrameMessages()) EXPECT_NE(m.message, UINT(WM_CLOSE));
    fluxServer().clearFaults();
    run(20);
    // Working reads alone are not enough: the measurement stays stopped until something starts it.
    EXPECT_TRUE(r.sink->received.empty()) << "no restart by itself";
    // A change of the channel list starts it again.
    fluxServer().addChannel(fluxChannel(QStringLiteral("Ещё"), 1000));
    processPending();
    // The added channel is not one of the two measured; the change of the list itself brings the
    // restart.
    run(13);
    EXPECT_FALSE(r.sink->received.empty());
}

TEST_F(ImBalance, TheServerTimeSetBackMovesTheReadTime) {
    Rig r = make({channel("ДО", tachometer(200)), channel("А1", acceleration(200, 1000, 0))});
    host.start();
    // Takes the server from 1.0 s to 2.3 s, and reading has followed it.
    run(13);
    ASSERT_EQ(floatsOn(*r.sink, kSpeed).size(), 1u);
    // Set back to 0.5 s: reading goes on from there (it would wait for 2.3 s otherwise).
    fluxServer().setServerTime(0.5);
    processPending();
    // 1.1 s from 0.5 s ends at 1.6 s, still before the old read position of 2.3 s. A second result
    // can come only if reading moved back with the server.
    run(11);
    // The probe was not cleared, so the count includes the result from before the change.
    EXPECT_EQ(floatsOn(*r.sink, kSpeed).size(), 2u);
}

TEST_F(ImBalance, ContactsCaptionAndRegistration) {
    TestHost::Component& c = host.create(kProgId, false);
    // The caption carries a number after the name, 1 for the first component.
    EXPECT_EQ(helpOf(host, c), QStringLiteral("Параметры дисбаланса_1"));
    // Three inputs on the left at quarters of the height, four outputs on the right at fifths;
    // unlike the histogram, every output is a single value.
    const PinSpec pins[] = {
        {1, "Канал ДО", "Имя канала датчика оборотов", 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Канал А1", "Имя канала акселерометра №1", 0.0f, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {3, "Вкл/выкл", "Включение/Выключение", 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {4, "Скорость", "Скорость вращения, об/мин", 1.0f, 0.2f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {5, "Дисбаланс", "Величина дисбаланса, г*см", 1.0f, 0.4f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {6, "Угол Max", "Угол максимума, град. от 0 до 360", 1.0f, 0.6f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {7, "Угол Min", "Угол минимума, град. от 0 до 360", 1.0f, 0.8f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    expectContacts(host, c, pins);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.ImBalance.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvImBalance.so\tДисбаланс\t1\t0"))) << listed.toStdString();
}
