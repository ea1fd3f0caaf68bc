// The sound-source locator through the test host: arrival times of a known
// source found back near it, the sensors taken, the time spread limit, the
// searches that do not run, and the inputs that give nothing.
#include "../../Arrays/array_test_helpers.h"

#include <component_rig.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kLocator = QStringLiteral("Kuv.SoundSourceDetector.1");
enum : DISPID { MaxDeltaT = 1, Velocity };

struct Sensors {
    std::vector<float> x, y, t;
};

// Arrival times at speed v of an event at (sx, sy) at time t0.
Sensors arrivals(const std::vector<std::pair<float, float>>& at, double sx, double sy, double v, double t0 = 0.5) {
    Sensors s;
    for (const auto& [x, y] : at) {
        s.x.push_back(x);
        s.y.push_back(y);
        s.t.push_back(float(t0 + std::hypot(x - sx, y - sy) / v));
    }
    return s;
}

class Locator : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvSoundSourceDetector")); }
    // X on probe contact 1, Y on 2, Z on 3.
    Rig rig() { return makeRig(host, kLocator, {{5, 1}, {6, 2}, {7, 3}}); }
    static void send(const Rig& r, std::int32_t pin, const std::vector<float>& v) {
        sendArray(*r.block, pin, v.data(), std::int32_t(v.size()), ARRAY_FLOAT);
    }
    // The (x, y) sent by the last fit, or none.
    static std::optional<std::pair<float, float>> result(const Rig& r) {
        const auto& got = r.sink->received;
        if (got.size() < 2) return std::nullopt;
        const Received& a = got[got.size() - 2];
        const Received& b = got.back();
        EXPECT_EQ(a.pin, 1);
        EXPECT_EQ(b.pin, 2);
        EXPECT_EQ(a.type, VT_KUV_FLOAT);
        return std::make_pair(a.asFloat(), b.asFloat());
    }
    TestHost host;
};

const std::vector<std::pair<float, float>> kSquare = {{0, 0}, {20, 0}, {0, 20}, {20, 20}, {10, -6}};

} // namespace

TEST_F(Locator, FindsAKnownSourceNearItsPosition) {
    struct Case {
        double x, y, v;
    };
    const Case cases[] = {{6, 8, 343}, {14, 5, 343}, {10, 10, 1000}, {3, 17, 1500}};
    for (const Case& c : cases) {
        Rig r = rig();
        host.put(*r.block, Velocity, Variant(float(c.v)));
        const Sensors s = arrivals(kSquare, c.x, c.y, c.v);
        send(r, 1, s.x);
        send(r, 2, s.y);
        EXPECT_TRUE(r.sink->received.empty()) << "only the times start a fit";
        send(r, 4, s.t);
        const auto got = result(r);
        ASSERT_TRUE(got) << c.x << "," << c.y;
        EXPECT_NEAR(got->first, c.x, 0.5) << c.x << "," << c.y;
        EXPECT_NEAR(got->second, c.y, 0.5) << c.x << "," << c.y;
        EXPECT_EQ(r.sink->received.size(), 2u) << "contact 7 carries nothing";
    }
}

TEST_F(Locator, SensorsTakenAndSearchesThatDoNotRun) {
    // Only a Z array: X and Y are zero, no spacing, no search: 0, 0.
    {
        Rig r = rig();
        send(r, 3, {1, 2, 3});
        send(r, 4, {0.1f, 0.2f, 0.3f});
        EXPECT_EQ(result(r), std::make_pair(0.0f, 0.0f));
    }
    // Sensors 0.2 m apart on average (step 0.05, not above 0.1): the earliest sensor.
    {
        Rig r = rig();
        send(r, 1, {0.0f, 0.2f, 0.0f});
        send(r, 2, {0.0f, 0.0f, 0.15f});
        send(r, 4, {0.003f, 0.001f, 0.002f});
        EXPECT_EQ(result(r), std::make_pair(0.2f, 0.0f));
    }
    // The shortest present array limits the sensors: the fifth sensor's
    // wrong time is not used.
    {
        Rig r = rig();
        host.put(*r.block, Velocity, Variant(343.0f));
        Sensors s = arrivals(kSquare, 6, 8, 343);
        s.t[4] += 0.5f;
        send(r, 1, std::vector<float>(s.x.begin(), s.x.begin() + 4));
        send(r, 2, s.y);
        send(r, 4, s.t);
        const auto got = result(r);
        ASSERT_TRUE(got);
        EXPECT_NEAR(got->first, 6, 0.5);
        EXPECT_NEAR(got->second, 8, 0.5);
        // Arrays of one value are not present: the X array of one value leaves X zero.
        r.sink->received.clear();
        send(r, 1, {5.0f});
        send(r, 4, s.t);
        ASSERT_TRUE(result(r));
    }
    // Two sensors 8 m apart: one pair, first step 2 m, a point on the line of the two.
    {
        Rig r = rig();
        send(r, 1, {0, 8});
        send(r, 2, {0, 0});
        send(r, 4, {0.002f, 0.006f});
        const auto got = result(r);
        ASSERT_TRUE(got);
        EXPECT_TRUE(std::isfinite(got->first) && std::isfinite(got->second));
    }
}

TEST_F(Locator, InputsThatGiveNothing) {
    const Sensors s = arrivals(kSquare, 6, 8, 1000);
    Rig r = rig();
    // Spread of the times equal to MaxDeltaT: no fit; below it: a fit.
    host.put(*r.block, MaxDeltaT, Variant(0.25f));
    send(r, 1, s.x);
    send(r, 2, s.y);
    send(r, 4, {0.5f, 0.75f, 0.6f, 0.7f, 0.55f});
    EXPECT_TRUE(r.sink->received.empty()) << "spread equal to the limit";
    send(r, 4, {0.5f, 0.74f, 0.6f, 0.7f, 0.55f});
    EXPECT_EQ(r.sink->received.size(), 2u);
    r.sink->received.clear();
    host.put(*r.block, MaxDeltaT, Variant(-3.0f));
    EXPECT_EQ(host.get(*r.block, MaxDeltaT).toFloat(), 0.0f);
    send(r, 4, s.t);
    EXPECT_TRUE(r.sink->received.empty()) << "no spread is below 0";
    host.put(*r.block, MaxDeltaT, Variant(1.0f));

    // One time, no times, null or string arrays: nothing.
    send(r, 4, {0.5f});
    sendArray(*r.block, 4, nullptr, 1 << 30, ARRAY_FLOAT);
    const QString texts[] = {u("1"), u("2"), u("3"), u("4"), u("5")};
    sendArray(*r.block, 4, texts, 5, ARRAY_STRING);
    sendArray(*r.block, 1, texts, 5, ARRAY_STRING);
    EXPECT_TRUE(r.sink->received.empty());
    // No coordinate array of two values or more: nothing.
    Rig bare = rig();
    send(bare, 4, s.t);
    send(bare, 1, {1.0f});
    send(bare, 4, s.t);
    EXPECT_TRUE(bare.sink->received.empty());
    // The stored arrays survive a run start and stop.
    host.runMode(*r.block, true);
    host.runMode(*r.block, false);
    send(r, 4, s.t);
    EXPECT_EQ(r.sink->received.size(), 2u);
}

TEST_F(Locator, AHugeSensorCountIsBoundedBeforeTheFit) {
    // 200,000 sensors on a circle would make 2·10^10 pairs; the fit takes the first 256.
    std::vector<std::pair<float, float>> ring;
    for (int i = 0; i < 200000; ++i) {
        const double a = 2 * M_PI * i / 256.0;
        ring.emplace_back(float(20 * std::cos(a)), float(20 * std::sin(a)));
    }
    const Sensors s = arrivals(ring, 3, 4, 1000);
    Rig r = rig();
    send(r, 1, s.x);
    send(r, 2, s.y);
    send(r, 4, s.t);
    const auto got = result(r);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->first, 3, 0.5);
    EXPECT_NEAR(got->second, 4, 0.5);
}

TEST_F(Locator, PropertiesContactsAndRegistration) {
    TestHost::Component& design = host.create(kLocator, false);
    EXPECT_EQ(helpOf(host, design), u("Определитель источника звука_1"));
    EXPECT_EQ(host.get(design, MaxDeltaT).toFloat(), 1.0f);
    EXPECT_EQ(host.get(design, Velocity).toFloat(), 1000.0f);
    host.put(design, Velocity, Variant(-5.0f));
    EXPECT_EQ(host.get(design, Velocity).toFloat(), -5.0f) << "kept as it is";
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 8u);
    const char* names[] = {"{ X }", "{ Y }", "{ Z }", "{ T }", "X", "Y", "Z"};
    for (std::int32_t n = 1; n <= 7; ++n) {
        EXPECT_EQ(pins.at(n).name, u(names[n - 1])) << n;
        EXPECT_EQ(pins.at(n).contactType, n <= 4 ? IN_PARRAY : OUT_SIGNAL) << n;
        EXPECT_EQ(pins.at(n).flag1, n > 4) << n;
    }
    EXPECT_EQ(pins.at(8).contactType, IN_MANAGE);

    QString listed;
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(u("Kuv.SoundSourceDetector.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u("KuvSoundSourceDetector.so\tОпределитель источника звука\t1\t0")))
        << listed.toStdString();
}
