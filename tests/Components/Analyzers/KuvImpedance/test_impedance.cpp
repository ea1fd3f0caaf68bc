// The impedance tube through the test host: H12 made from a known surface
// impedance by the tube's own sound field comes back as that impedance, its
// reflection and absorption; the output names, the lengths taken, the failed
// divisions and parameters that allow no calculation.
#include "../../Arrays/array_test_helpers.h"

#include <component_rig.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace kuv;
using namespace kuv::test;

namespace {

using cd = std::complex<double>;
const QString kImpedance = QStringLiteral("Kuv.Impedance.1");

// The defaults describe a tube for which every calculation is defined; tests break one member at a
// time on a copy. The member order differs from the property numbers, see setTube.
struct Tube {
    double s = 0.05, c = 343.0, d = 0.1, x1 = 0.15, rho = 1.2;
};

// A measurement of a sample of impedance z(f) · ρc: the field e^(jkx) + R e^(-jkx),
// x from the sample, at x1 and x1 - s.
struct Measurement {
    // What the component receives is float; r and z stay in double as the reference the outputs
    // are compared with.
    std::vector<float> f, re, im;
    std::vector<cd> r, z;
};

// Works the problem backwards: it picks an impedance, derives the reflection from it, then builds
// the H12 that two microphones in that field would give. At 1000 Hz zn = 2.5 - 0.5j, so R = (1.5 -
// 0.5j) / (3.5 - 0.5j) = 0.44 - 0.08j and the absorption is 1 - 0.2 = 0.8.
Measurement measure(const Tube& t, const std::vector<double>& freqs) {
    Measurement m;
    for (double f : freqs) {
        // Varies with frequency, so a result shifted by one line would show. The real part stays
        // positive for the frequencies used, which keeps zn + 1 away from zero and |R| below 1.
        const cd zn(1.5 + 0.001 * f, -2.0 + 0.0015 * f);
        const cd r = (zn - 1.0) / (zn + 1.0);
        // The negative imaginary part is the loss at the tube wall: e^(jkx) grows with the
        // distance from the sample and e^(-jkx) shrinks. At 100 Hz it is 0.0194 * 10 / (343 *
        // 0.1), about 0.0057 per metre.
        const cd k(2 * M_PI * f / t.c, -0.0194 * std::sqrt(f) / (t.c * t.d));
        const cd j(0, 1);
        auto p = [&](double x) { return std::exp(j * k * x) + r * std::exp(-j * k * x); };
        // The microphone nearer the sample is in the numerator, by default 0.10 m over 0.15 m.
        // Swapping the two would give 1 / H12.
        const cd h = p(t.x1 - t.s) / p(t.x1);
        m.f.push_back(float(f));
        m.re.push_back(float(h.real()));
        m.im.push_back(float(h.imag()));
        m.r.push_back(r);
        m.z.push_back(zn * t.rho * t.c);
    }
    return m;
}

// Includes the start and has n values: range(100, 100, 30) runs from 100 to 3000. That stays below
// 343 / (2 * 0.05) = 3430 Hz, where the microphones are half a wavelength apart and H12 hardly
// depends on the sample.
std::vector<double> range(double from, double step, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(from + step * i);
    return v;
}

class Impedance : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvImpedance")); }
    // Outputs 4..8 on probe contacts 1..5.
    Rig rig(const Tube& t = Tube()) {
        Rig r = makeRig(host, kImpedance, {{4, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}});
        setTube(r, t);
        return r;
    }
    void setTube(const Rig& r, const Tube& t) {
        // Property numbers 1 to 5 in order: spacing, distance to the sample, diameter, sound
        // speed, density. A reordering here would feed the component a different tube without any
        // error from put.
        const double values[] = {t.s, t.x1, t.d, t.c, t.rho};
        for (int id = 1; id <= 5; ++id) host.put(*r.block, id, Variant(float(values[id - 1])));
    }
    static void send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // The frequencies go last, so a block that holds no arrays yet calculates once, at the third
    // send. On a block that already holds all three, each send would give a result of its own.
    static void sendAll(const Rig& r, const Measurement& m) {
        send(r, 1, m.re);
        send(r, 2, m.im);
        send(r, 3, m.f);
    }
    TestHost host;
};

} // namespace

TEST_F(Impedance, RoundTripOfAKnownSurfaceImpedance) {
    const Tube t;
    const Measurement m = measure(t, range(100, 100, 30));
    Rig r = rig(t);
    send(r, 1, m.re);
    send(r, 2, m.im);
    EXPECT_TRUE(r.sink->received.empty()) << "two of the three arrays";
    send(r, 3, m.f);
    ASSERT_EQ(r.sink->received.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.sink->received[i].pin, std::int32_t(i + 1)) << "contact order 4 to 8";
        EXPECT_EQ(r.sink->received[i].floats.size(), m.f.size());
        // The default help string has no separators, so all five outputs carry it whole.
        EXPECT_EQ(r.sink->received[i].text, helpOf(host, *r.block));
    }
    const auto& alpha = r.sink->received[0].floats;
    const auto& reR = r.sink->received[1].floats;
    const auto& imR = r.sink->received[2].floats;
    const auto& reZ = r.sink->received[3].floats;
    const auto& imZ = r.sink->received[4].floats;
    for (std::size_t i = 0; i < m.f.size(); ++i) {
        const double a = 1.0 - std::norm(m.r[i]);
        EXPECT_NEAR(alpha[i], a, 2e-4) << m.f[i];
        EXPECT_NEAR(reR[i], m.r[i].real(), 2e-4) << m.f[i];
        EXPECT_NEAR(imR[i], m.r[i].imag(), 2e-4) << m.f[i];
        // Z is compared relative to its size because it is scaled by rho * c = 411.6: at 1000 Hz
        // it is 1029 - 205.8j, where a fixed 2e-4 would be finer than float input allows.
        EXPECT_NEAR(reZ[i], m.z[i].real(), 1e-3 * std::abs(m.z[i])) << m.f[i];
        EXPECT_NEAR(imZ[i], m.z[i].imag(), 1e-3 * std::abs(m.z[i])) << m.f[i];
    }

    // Each new array repeats the calculation with the other two kept; a new
    // axis of another length (here the first 12 lines) is taken whole.
    r.sink->received.clear();
    // Only its frequency axis is sent. Its 12 frequencies equal the first 12 of m, so the kept H12
    // values still belong to them and m.r stays the reference.
    const Measurement shorter = measure(t, range(100, 100, 12));
    send(r, 3, shorter.f);
    ASSERT_EQ(r.sink->received.size(), 5u);
    EXPECT_EQ(r.sink->received[1].floats.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(r.sink->received[1].floats[i], m.r[i].real(), 2e-4);
}

TEST_F(Impedance, OutputNamesFromTheHelpString) {
    const Measurement m = measure(Tube(), range(200, 50, 8));
    Rig r = rig();
    host.put(*r.block, DISPID_KUV_HELPSTRING, Variant(u("первое;;второе")));
    sendAll(r, m);
    ASSERT_EQ(r.sink->received.size(), 5u);
    // The empty field between the two separators is skipped, not used as a blank name, and outputs
    // without a name of their own get the whole string.
    const char* names[] = {"первое", "второе", "первое;;второе", "первое;;второе", "первое;;второе"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.sink->received[i].text, u(names[i])) << i;

    r.sink->received.clear();
    // Six names for five outputs: the sixth goes unused. One array is enough to send again, since
    // the other two are kept.
    host.put(*r.block, DISPID_KUV_HELPSTRING, Variant(u("a;b;c;d;e;f")));
    send(r, 3, m.f);
    ASSERT_EQ(r.sink->received.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.sink->received[i].text, QString(QChar('a' + int(i))));
}

TEST_F(Impedance, LengthIsThatOfTheShortestInput) {
    const Tube t;
    const Measurement m = measure(t, range(100, 100, 20));
    Rig r = rig(t);
    send(r, 3, m.f);
    send(r, 2, m.im);
    // A real part of 7 values: only 7 frequencies, nothing read past it.
    send(r, 1, std::vector<float>(m.re.begin(), m.re.begin() + 7));
    ASSERT_EQ(r.sink->received.size(), 5u);
    for (const Received& got : r.sink->received) EXPECT_EQ(got.floats.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(r.sink->received[1].floats[i], m.r[i].real(), 2e-4);
}

TEST_F(Impedance, NothingIsSentWithoutAValidCalculation) {
    const Tube t;
    const Measurement m = measure(t, range(100, 100, 10));
    struct Case {
        const char* what;
        void (*spoil)(Tube&);
    };
    // Zero, negative and infinite values are all covered; infinity matters because it would pass a
    // plain "greater than zero" check.
    const Case parameters[] = {
        {"all zero (a new control)", [](Tube& x) { x = Tube{0, 0, 0, 0, 0}; }},
        {"no microphone spacing", [](Tube& x) { x.s = 0; }},
        {"negative sound speed", [](Tube& x) { x.c = -343; }},
        {"no diameter", [](Tube& x) { x.d = 0; }},
        {"no distance to the sample", [](Tube& x) { x.x1 = 0; }},
        {"no air density", [](Tube& x) { x.rho = 0; }},
        {"infinite spacing", [](Tube& x) { x.s = INFINITY; }},
    };
    for (const Case& c : parameters) {
        Tube spoilt = t;
        c.spoil(spoilt);
        Rig r = rig(spoilt);
        sendAll(r, m);
        EXPECT_TRUE(r.sink->received.empty()) << c.what;
        // Repaired, the kept arrays give the result at the next array.
        setTube(r, t);
        // The count of exactly 5 also shows that the puts in setTube sent nothing themselves.
        send(r, 3, m.f);
        EXPECT_EQ(r.sink->received.size(), 5u) << c.what;
    }

    // At 0 Hz HI = HR = 1: H12 = 1 there makes HR - H12 zero; the division fails.
    {
        Rig r = rig(t);
        Measurement z = m;
        // One bad line out of ten withholds the whole result, not just that line.
        z.f[3] = 0.0f;
        z.re[3] = 1.0f;
        z.im[3] = 0.0f;
        sendAll(r, z);
        EXPECT_TRUE(r.sink->received.empty()) << "division by zero";
        send(r, 3, m.f);
        EXPECT_EQ(r.sink->received.size(), 5u);
    }

    // An empty, a null or an oversized null array empties its input: no calculation.
    Rig r = rig(t);
    sendAll(r, m);
    r.sink->received.clear();
    sendArray(*r.block, 1, m.re.data(), 0, ARRAY_FLOAT);
    send(r, 3, m.f);
    sendArray(*r.block, 2, nullptr, 1 << 30, ARRAY_FLOAT);
    // The real part is back, but the null array has emptied the imaginary part meanwhile, so the
    // one check below covers all three sends. The next send fills the last gap.
    send(r, 1, m.re);
    EXPECT_TRUE(r.sink->received.empty());
    send(r, 2, m.im);
    EXPECT_EQ(r.sink->received.size(), 5u);
    // An array of texts changes nothing and starts nothing.
    r.sink->received.clear();
    const QString texts[] = {u("1"), u("2")};
    sendArray(*r.block, 3, texts, 2, ARRAY_STRING);
    EXPECT_TRUE(r.sink->received.empty());
    send(r, 2, m.im);
    ASSERT_EQ(r.sink->received.size(), 5u);
    // Ten values, not two: the frequencies from before the text array are still in place.
    EXPECT_EQ(r.sink->received[0].floats.size(), m.f.size());
}

TEST_F(Impedance, PropertiesContactsAndRegistration) {
    TestHost::Component& design = host.create(kImpedance, false);
    EXPECT_EQ(helpOf(host, design), u("Расчет импеданса_1"));
    for (int id = 1; id <= 5; ++id) {
        // A new control starts with zeros, the first case in the list of parameters that allow no
        // calculation.
        EXPECT_EQ(host.get(design, id).toFloat(), 0.0f) << id;
        host.put(design, id, Variant(float(id) * 0.5f));
    }
    for (int id = 1; id <= 5; ++id) EXPECT_EQ(host.get(design, id).toFloat(), float(id) * 0.5f) << id;

    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 9u);
    const char* names[] = {"Re H12", "Im H12", "Частота", "α", "Re R", "Im R", "Re Z", "Im Z"};
    // Contacts are spread evenly over the height of their side: three inputs at n / 4, five
    // outputs at n / 6.
    const float ys[] = {0.25f, 0.5f, 0.75f, 1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6};
    for (std::int32_t n = 1; n <= 8; ++n) {
        const AnnouncedContact& c = pins.at(n);
        EXPECT_EQ(c.name, u(names[n - 1])) << n;
        EXPECT_FLOAT_EQ(c.y, ys[n - 1]) << n;
        EXPECT_EQ(c.kind, n <= 3 ? CONTACT_INPUT : CONTACT_OUTPUT) << n;
        EXPECT_EQ(c.contactType, n <= 3 ? IN_PARRAY : OUT_PARRAY) << n;
        EXPECT_EQ(c.valueKind, ARRAY_FLOAT) << n;
        EXPECT_EQ(c.flag1, n > 3) << n;
        EXPECT_EQ(c.flag2, n > 3) << n;
    }
    EXPECT_EQ(pins.at(9).contactType, IN_MANAGE);

    QString listed;
    // A fatal assertion inside the helper returns only from the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(u("Kuv.Impedance.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u("KuvImpedance.so\tРасчет импеданса\t1\t0"))) << listed.toStdString();
}
