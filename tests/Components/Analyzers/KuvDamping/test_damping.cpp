// The damping estimate through the test host: spectra whose half-power
// crossings follow by hand from straight flanks, the pairing of the two arrays,
// the inputs that allow no estimate, the contacts and the registration.
#include "../../Arrays/array_test_helpers.h"

#include <component_rig.h>
#include <pane_lines.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kDamping = QStringLiteral("Kuv.DAMPING.1");
constexpr double kPi = 3.141592653589793;
// The half-power level of a peak of 10 in an amplitude spectrum, and the width of the
// triangle 0, 2, ... 10, ... 2, 0 there.
const double kLevel = 10 / std::sqrt(2.0);
const double kTriangle = 10 - kLevel;

std::vector<float> axis(std::size_t n, float start = 0.0f, float step = 1.0f) {
    std::vector<float> f(n);
    for (std::size_t i = 0; i < n; ++i) f[i] = start + step * float(i);
    return f;
}

class Damping : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvDamping")); }
    // Outputs on probe contacts: decrement 1, frequency 2, period 3, quality 4.
    Rig rig() { return makeRig(host, kDamping, {{3, 1}, {4, 2}, {5, 3}, {6, 4}}); }
    static void send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // One estimate: four values in the order period, frequency, decrement, quality.
    void expectEstimate(const Rig& r, float frequency, double width, const char* what) {
        const Probe& p = *r.sink;
        ASSERT_EQ(p.received.size(), 4u) << what;
        const std::int32_t order[] = {3, 2, 1, 4};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.received[i].pin, order[i]) << what;
            EXPECT_EQ(p.received[i].type, VT_KUV_FLOAT) << what;
            EXPECT_EQ(p.received[i].text, helpOf(host, *r.block)) << what;
        }
        const double delta = width * kPi / frequency;
        EXPECT_FLOAT_EQ(p.received[0].asFloat(), 1.0f / frequency) << what;
        EXPECT_FLOAT_EQ(p.received[1].asFloat(), frequency) << what;
        EXPECT_NEAR(p.received[2].asFloat(), delta, 1e-6 * (1 + std::fabs(delta))) << what;
        if (delta == 0)
            EXPECT_EQ(p.received[3].asFloat(), std::numeric_limits<float>::infinity()) << what;
        else
            EXPECT_NEAR(p.received[3].asFloat(), kPi / delta, 1e-5 * std::fabs(kPi / delta)) << what;
    }
    TestHost host;
};

} // namespace

TEST_F(Damping, HalfPowerWidthOfPeaksWithStraightFlanks) {
    struct Case {
        const char* what;
        std::vector<float> s, f;
        float frequency;
        double width;   // upper crossing minus lower crossing
    };
    // Crossings at kLevel (1/sqrt 2 of a peak of 10) on straight flanks, by hand.
    const Case cases[] = {
        {"triangle: crossings at L/2 and 10 - L/2", {0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0}, axis(11), 5.0f, kTriangle},
        {"the same on 0.5 Hz lines from 100 Hz", {0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0}, axis(11, 100.0f, 0.5f), 102.5f,
         kTriangle / 2},
        {"unequal flanks", {0, 0, 1, 4, 7, 10, 6, 2, 0, 0}, axis(10), 5.0f,
         (6 - (kLevel - 6) / 4) - (4 + (kLevel - 7) / 3)},
        // Nothing below L above the peak: the upper crossing is taken from the last two lines.
        {"no upper crossing", {0, 2, 4, 10, 9, 8}, axis(6, 1.0f), 4.0f, (6 + (8 - kLevel)) - (3 + (kLevel - 4) / 6)},
        {"two equal maxima", {0, 2, 6, 10, 10, 2, 0}, axis(7), 3.0f, (5 - (kLevel - 2) / 8) - (2 + (kLevel - 6) / 4)},
    };
    for (const Case& c : cases) {
        Rig r = rig();
        send(r, 1, c.s);
        EXPECT_TRUE(r.sink->received.empty()) << c.what;
        send(r, 2, c.f);
        expectEstimate(r, c.frequency, c.width, c.what);
    }
}

TEST_F(Damping, EachEstimateNeedsBothArraysOfOneLength) {
    const std::vector<float> s = {0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0};
    Rig r = rig();
    // The axis first works as well as the spectrum first.
    send(r, 2, axis(11));
    send(r, 1, s);
    expectEstimate(r, 5.0f, kTriangle, "axis first");

    // Both were consumed: a new spectrum alone gives nothing.
    r.sink->received.clear();
    send(r, 1, s);
    EXPECT_TRUE(r.sink->received.empty());
    // An axis of another length waits; the right one completes the pair.
    send(r, 2, axis(10));
    EXPECT_TRUE(r.sink->received.empty());
    send(r, 2, axis(11, 1.0f));
    expectEstimate(r, 6.0f, kTriangle, "after an axis of another length");

    // An empty or null array empties its side.
    r.sink->received.clear();
    send(r, 1, s);
    sendArray(*r.block, 1, s.data(), 0, ARRAY_FLOAT);
    send(r, 2, axis(11));
    EXPECT_TRUE(r.sink->received.empty());
    sendArray(*r.block, 1, nullptr, 1 << 30, ARRAY_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    // Other contacts are not inputs; an array of texts changes nothing.
    send(r, 3, s);
    const QString texts[] = {u("1"), u("2")};
    sendArray(*r.block, 2, texts, 2, ARRAY_STRING);
    EXPECT_TRUE(r.sink->received.empty());
    // The axis waited all along.
    send(r, 1, s);
    expectEstimate(r, 5.0f, kTriangle, "axis kept");
}

TEST_F(Damping, InputsWithoutAPeakWidthGiveNothing) {
    const std::vector<std::vector<float>> spectra = {
        {5.0f},
        {-1.0f, -2.0f, -3.0f},
        {0.0f, 0.0f, 0.0f},
        {std::nanf(""), 1.0f, 2.0f},
        {10.0f, 8.0f, 2.0f, 0.0f},   // the peak on the first line: no lower flank
        {2.0f, 10.0f},               // both crossings on one segment: no width
    };
    for (const std::vector<float>& s : spectra) {
        Rig r = rig();
        send(r, 1, s);
        send(r, 2, axis(s.size(), 1.0f));
        EXPECT_TRUE(r.sink->received.empty()) << s.size();
        // The pair was used up: a good pair afterwards is estimated on its own.
        send(r, 1, {0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0});
        EXPECT_TRUE(r.sink->received.empty());
        send(r, 2, axis(11));
        expectEstimate(r, 5.0f, kTriangle, "after a pair without estimate");
    }
}

TEST_F(Damping, ContactsCaptionAndRegistration) {
    TestHost::Component& design = host.create(kDamping, false);
    EXPECT_EQ(helpOf(host, design), u("Декремент затухания колебаний_1"));
    struct Pin {
        std::int32_t number;
        const char* name;
        const char* description;
        float x, y;
        std::int32_t kind, type, value;
        bool flag1, flag2;
    };
    const Pin pins[] = {
        {1, "Спектр", "Спектр", 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, true, false},
        {2, "Ряд", "Частотный ряд", 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, true, false},
        {3, "Декремент", "Логарифмический декремент затухания", 1.0f, 0.6f, CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true},
        {4, "Частота", "Собственная частота", 1.0f, 0.4f, CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true},
        {5, "Период", "Основной период собственных колебаний", 1.0f, 0.2f, CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true},
        {6, "Добротность", "Добротность колебаний", 1.0f, 0.8f, CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true},
        {7, "", "Контакт связи с менеджером свойств", 0.5f, 1.0f, CONTACT_MANAGER, IN_MANAGE, 3, true, true},
    };
    const auto& got = announced(host, design);
    ASSERT_EQ(got.size(), std::size(pins));
    for (const Pin& p : pins) {
        const AnnouncedContact& c = got.at(p.number);
        EXPECT_EQ(c.name, u(p.name)) << p.number;
        EXPECT_EQ(c.description, u(p.description)) << p.number;
        EXPECT_FLOAT_EQ(c.x, p.x) << p.number;
        EXPECT_FLOAT_EQ(c.y, p.y) << p.number;
        EXPECT_EQ(c.kind, p.kind) << p.number;
        EXPECT_EQ(c.contactType, p.type) << p.number;
        EXPECT_EQ(c.valueKind, p.value) << p.number;
        if (p.number != 7) {
            EXPECT_EQ(c.flag1, p.flag1) << p.number;
            EXPECT_EQ(c.flag2, p.flag2) << p.number;
        }
    }

    QString listed;
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(u("Kuv.DAMPING.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u("KuvDamping.so\tДекремент затухания и собственная частота\t1\t0")))
        << listed.toStdString();
}

// The amplitude spectrum of a single-degree-of-freedom resonance, |H| = 1 / sqrt((1 - r²)² +
// (2 zeta r)²), r = f / 100 Hz, on 0.05 Hz lines: delta = 2 pi zeta and Q = 1 / (2 zeta) within
// 0.5 % (the half-power width; at half height it reads sqrt 3 times too high).
class RightNumbers : public Damping {};

TEST_F(RightNumbers, DampingOfAResonance) {
    for (const double zeta : {0.01, 0.02, 0.03}) {
        SCOPED_TRACE(zeta);
        std::vector<float> s, f;
        for (int i = 0; i <= 4000; ++i) {
            const double fi = 0.05 * i, r = fi / 100;
            f.push_back(float(fi));
            s.push_back(float(1 / std::sqrt((1 - r * r) * (1 - r * r) + (2 * zeta * r) * (2 * zeta * r))));
        }
        Rig r = rig();
        send(r, 1, s);
        send(r, 2, f);
        ASSERT_EQ(r.sink->received.size(), 4u);
        EXPECT_NEAR(r.sink->received[1].asFloat(), 100.0f, 0.1f);
        EXPECT_NEAR(r.sink->received[2].asFloat(), 2 * kPi * zeta, 2 * kPi * zeta * 5e-3);
        EXPECT_NEAR(r.sink->received[3].asFloat(), 1 / (2 * zeta), 5e-3 / (2 * zeta));
    }
}

// A peak on the first line has no lower flank: no result (not T = inf and NaN), one pane line;
// one more when an estimate comes again.
TEST_F(RightNumbers, DampingPeakOnTheFirstLineIsRefusedOnce) {
    PaneLines pane;
    Rig r = rig();
    for (int i = 0; i < 3; ++i) {
        send(r, 1, {10, 8, 2, 0});
        send(r, 2, axis(4));
    }
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_EQ(pane.matching(u("результат не выдан")).size(), 1) << pane.lines().join(u'\n').toStdString();
    send(r, 1, {0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0});
    send(r, 2, axis(11));
    expectEstimate(r, 5.0f, kTriangle, "after the refusals");
    EXPECT_EQ(pane.matching(u("результаты снова выдаются")).size(), 1);
    EXPECT_EQ(pane.lines().size(), 2);
}
