// The random number through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

enum { ACTIVATE = 1, MINIMUM = 2, MAXIMUM = 3 };

// Googletest makes a new fixture object for each test, so the host, the generator and the probe
// behind sink start fresh every time. gen and sink point at what makeRig returned for this host
// and are null until SetUp has run.
class RandomFloat : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvRandomFloat"));
        const Rig r = makeRig(host, QStringLiteral("Kuv.RandomFloat.1"), 2, 2);
        gen = r.block;
        sink = r.sink;
    }
    // Clears the probe first, so the result holds only what these n pulses produced. A pulse that
    // draws nothing simply leaves the vector shorter; the tests for bounds that are not numbers
    // rely on getting an empty one.
    std::vector<float> draw(int n) {
        sink->clear();
        for (int i = 0; i < n; ++i) host.sendLong(*gen, 1, 1);
        return floatsOf(*sink);
    }
    TestHost host;
    TestHost::Component* gen = nullptr;
    Probe* sink = nullptr;
};

} // namespace

TEST_F(RandomFloat, IdentityContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.RandomFloat.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Случайное число"));
    auto& d = host.create(QStringLiteral("Kuv.RandomFloat.1"), false);
    // Announced contacts are looked up by the window handle cast to 32 bits.
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).description, QStringLiteral("Импульс для генерации нового числа"));
    EXPECT_EQ(c.at(2).contactType, OUT_SIGNAL);
    EXPECT_EQ(host.get(*gen, MINIMUM).toFloat(), -1.0f);
    EXPECT_EQ(host.get(*gen, MAXIMUM).toFloat(), 1.0f);
    EXPECT_EQ(host.get(*gen, ACTIVATE).boolVal(), 0);
    host.put(*gen, ACTIVATE, Variant(true));
    // VARIANT_TRUE is -1, so a comparison with a plain 1 would fail here.
    EXPECT_EQ(host.get(*gen, ACTIVATE).boolVal(), VARIANT_TRUE);
}

TEST_F(RandomFloat, EveryPulseOfOneSendsANumberWithinTheBounds) {
    const std::vector<float> v = draw(500);
    ASSERT_EQ(v.size(), 500u);
    std::set<float> distinct(v.begin(), v.end());
    // Two draws may give the same float, so up to 49 repeats among the 500 are tolerated.
    EXPECT_GT(distinct.size(), 450u);
    for (float x : v) {
        EXPECT_GE(x, -1.0f);
        // The interval is half open: the lower bound may be drawn, the upper one may not.
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_EQ(sink->received[0].type, VT_KUV_FLOAT);
    // Both halves are reached.
    EXPECT_LT(*std::min_element(v.begin(), v.end()), -0.5f);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.5f);

    // Pulses other than the integer 1 draw nothing.
    sink->clear();
    host.sendLong(*gen, 1, 0);
    host.sendLong(*gen, 1, 2);
    // The value is right but the type is not: a float 1 is no pulse, and neither is a long 1 on
    // contact 2.
    host.sendFloat(*gen, 1, 1.0f);
    host.sendLong(*gen, 2, 1);
    EXPECT_TRUE(sink->received.empty());
}

TEST_F(RandomFloat, BoundsTakeEffectAtTheNextPulseAndDegenerateOnesAnswer) {
    host.start();
    host.put(*gen, MINIMUM, Variant(10.0f));
    EXPECT_EQ(host.get(*gen, MINIMUM).toFloat(), 10.0f) << "stored as given";
    // Minimum above maximum: drawn between them the other way round.
    for (float x : draw(50)) {
        // Maximum still has its default of 1, so with Minimum at 10 the draw runs over [1, 10).
        EXPECT_GE(x, 1.0f);
        EXPECT_LT(x, 10.0f);
    }
    host.put(*gen, MAXIMUM, Variant(20.0f));
    for (float x : draw(50)) {
        EXPECT_GE(x, 10.0f);
        EXPECT_LT(x, 20.0f);
    }
    // Equal bounds: that value, at once.
    host.put(*gen, MAXIMUM, Variant(10.0f));
    EXPECT_EQ(draw(3), (std::vector<float>{10, 10, 10}));
    // A span wider than a float can hold.
    host.put(*gen, MINIMUM, Variant(-3e38f));
    // The difference is 6e38, while the largest float is about 3.4e38; a span computed in float
    // would become infinite.
    host.put(*gen, MAXIMUM, Variant(3e38f));
    for (float x : draw(50)) {
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_LT(x, 3e38f);
    }
    // Bounds that are not numbers give no number.
    host.put(*gen, MINIMUM, Variant(std::nanf("")));
    EXPECT_TRUE(draw(3).empty());
    // Minimum gets a finite value again, so the infinite Maximum alone accounts for the empty
    // result.
    host.put(*gen, MINIMUM, Variant(0.0f));
    host.put(*gen, MAXIMUM, Variant(INFINITY));
    EXPECT_TRUE(draw(3).empty());
}

TEST_F(RandomFloat, APullAsksTheInput) {
    TestHost::Component* srcC = nullptr;
    Probe& src = host.createProbe(true, 0, &srcC);
    host.link(*srcC, 3, *gen, 1);
    host.start();
    // Both probes are cleared after the start, which keeps anything the start itself caused out of
    // the counts below.
    src.clear();
    sink->clear();
    Variant r;
    callMethod(gen->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(0), std::int32_t(2), std::int32_t(2));
    EXPECT_EQ(src.pullsAnswered.size(), 1u);
    EXPECT_TRUE(sink->received.empty()) << "nothing is re-sent";
}
