// The IIR array filter through the test host: the band filter and the
// integrations against scipy references, delay lines carried from array to
// array and started again by a re-design, re-sends on property changes, bad input.
#include "../../Shared/Iir/iir_filter_fixtures.h"
#include "../array_test_helpers.h"

#include <IirFiltr.h>
#include <component_rig.h>

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

constexpr std::int32_t kProbeArray = 8;
constexpr int kLength = int(std::size(kSignal));
const int kLast = kBlocks[std::size(kBlocks) - 1];
const float* const kLastBlock = kSignal + kLength - kLast;

enum : DISPID { FMAX = 1, FMIN = 2, FREQUENCY = 3, FILTER_TYPE = 4 };

// Within 2e-6 of the reference's peak.
void expectNear(const std::vector<float>& got, const float* ref, int n, const char* what) {
    ASSERT_EQ(int(got.size()), n) << what;
    float peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(ref[i]));
    int bad = 0;
    for (int i = 0; i < n && bad < 5; ++i)
        if (!(std::fabs(got[std::size_t(i)] - ref[i]) <= 2e-6f * peak)) {
            ADD_FAILURE() << what << " [" << i << "]: " << got[std::size_t(i)] << " against " << ref[i];
            ++bad;
        }
}

class ArrayIirFilter : public ::testing::Test {
public:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvArrayAnalyzerInv"));
        r = makeRig(host, QStringLiteral("Kuv.ArrayAnalyzerLPF.1"), 2, kProbeArray);
    }
    // The block at 1000 Hz with a band, started.
    void setUpBand(float fMin, float fMax, const char* type = "линейный") {
        host.put(*r.block, FREQUENCY, Variant(1000.0f));
        host.put(*r.block, FMIN, Variant(fMin));
        host.put(*r.block, FMAX, Variant(fMax));
        host.put(*r.block, FILTER_TYPE, Variant(u(type)));
        host.start();
    }
    void send(const float* x, int n) { sendArray(*r.block, 1, x, n, ARRAY_FLOAT); }
    // The signal block by block; the arrays that came out, joined.
    std::vector<float> sendBlocks() {
        r.sink->clear();
        int pos = 0;
        for (int m : kBlocks) {
            send(kSignal + pos, m);
            pos += m;
        }
        std::vector<float> all;
        for (const Received& got : r.sink->received) all.insert(all.end(), got.floats.begin(), got.floats.end());
        EXPECT_EQ(r.sink->received.size(), std::size(kBlocks)) << "one array out per array in";
        return all;
    }
    // The one array received since the last clear.
    std::vector<float> onlyArray() {
        EXPECT_EQ(r.sink->received.size(), 1u);
        return r.sink->received.empty() ? std::vector<float>() : r.sink->received.back().floats;
    }
    TestHost host;
    Rig r;
};

} // namespace

TEST_F(ArrayIirFilter, IdentityContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.ArrayAnalyzerLPF.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, u("Фильтрация массива"));
    auto& c = host.create(QStringLiteral("Kuv.ArrayAnalyzerLPF.1"), false);   // the design view
    EXPECT_EQ(host.get(c, DISPID_KUV_CAPTION).toString(), u("Фильтрация массива_1"));
    struct Pin {
        std::int32_t number;
        const char* name;
        const char* description;
        std::int32_t type;
        float x, y;
    } pins[] = {{1, "{ Y }", "Входной массив для фильтрации", IN_PARRAY, 0.0f, 0.5f},
                {2, "F{ Y }", "Отфильтрованный массив", OUT_PARRAY, 1.0f, 0.5f},
                {3, "", "Контакт связи с менеджером свойств", IN_MANAGE, 0.5f, 1.0f}};
    const auto& announcedPins = announced(host, c);
    for (const Pin& p : pins) {
        auto it = announcedPins.find(p.number);
        ASSERT_NE(it, announcedPins.end()) << p.number;
        EXPECT_EQ(it->second.name, u(p.name));
        EXPECT_EQ(it->second.description, u(p.description));
        EXPECT_EQ(it->second.contactType, p.type);
        EXPECT_FLOAT_EQ(it->second.x, p.x);
        EXPECT_FLOAT_EQ(it->second.y, p.y);
    }
    EXPECT_EQ(host.get(c, FMAX).toFloat(), 100.0f);
    EXPECT_EQ(host.get(c, FMIN).toFloat(), 10.0f);
    EXPECT_EQ(host.get(c, FREQUENCY).toFloat(), 25000.0f);
    EXPECT_EQ(host.get(c, FILTER_TYPE).toString(), u("линейный"));
    // Only the base's properties and the version word go into the control's own exchange.
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30002);
    for (const char* own : {"fMax", "fMin", "frequency", "filterType"}) EXPECT_FALSE(bag.contains(u(own))) << own;
}

TEST_F(ArrayIirFilter, DefaultsAreABandPassOfOrderTwoSections) {
    host.start();
    // 10 .. 100 Hz at 25000 Hz: the same as the classes give for those edges.
    float rate = 25000;
    CIirFiltrBand band(&rate);
    ASSERT_TRUE(band.SetBand(10, 100));
    EXPECT_EQ(band.HighPass()->GetOrder(), 2);
    EXPECT_EQ(band.LowPass()->GetOrder(), 2);
    std::vector<float> want(static_cast<std::size_t>(kLength));
    ASSERT_TRUE(band.Filter(kSignal, want.data(), kLength));
    send(kSignal, kLength);
    EXPECT_EQ(onlyArray(), want);
    EXPECT_EQ(r.sink->received[0].text, helpOf(host, *r.block));
}

TEST_F(ArrayIirFilter, ArraysAreFilteredAsOneContinuousSignal) {
    struct Case {
        const char* name;
        float fMin, fMax;
        const char* type;
        const float* expected;
    } cases[] = {
        {"series 20..100", 20, 100, "линейный", kBandSeries},
        {"parallel (fMax below fMin)", 100, 20, "линейный", kBandParallel},
        {"low-pass only", 0, 100, "линейный", kBandLowOnly},
        {"high-pass only", 20, -1, "линейный", kBandHighOnly},
        {"neither", 0, 0, "линейный", kSignal},
        {"one integration", 20, 100, "интегрирующий", kBandIntegrated},
        {"two integrations", 20, 100, "интегрирующий 2", kBandIntegrated2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.stop();
        setUpBand(c.fMin, c.fMax, c.type);
        expectNear(sendBlocks(), c.expected, kLength, c.name);
    }
}

TEST_F(ArrayIirFilter, PropertyChangesWhileRunningResendFromFreshDelayLines) {
    setUpBand(20, 100);
    sendBlocks();
    // The same fMin again: both sections designed again, the kept array filtered from zero.
    r.sink->clear();
    host.put(*r.block, FMIN, Variant(20.0f));
    expectNear(onlyArray(), kBandSeriesLastFresh, kLast, "fMin");
    r.sink->clear();
    host.put(*r.block, FMAX, Variant(150.0f));
    expectNear(onlyArray(), kBand150LastFresh, kLast, "fMax");
    r.sink->clear();
    host.put(*r.block, FMAX, Variant(100.0f));
    host.put(*r.block, FREQUENCY, Variant(1000.0f));
    ASSERT_EQ(r.sink->received.size(), 2u);
    std::vector<float> last = r.sink->received[1].floats;
    expectNear(last, kBandSeriesLastFresh, kLast, "frequency");
    // A new filter type: the chain is built; the band goes on from its delay lines.
    r.sink->clear();
    host.put(*r.block, FILTER_TYPE, Variant(u("интегрирующий")));
    ASSERT_EQ(onlyArray().size(), std::size_t(kLast));
    // Run start forgets the kept array: nothing is re-sent until an array arrives.
    host.stop();
    host.start();
    r.sink->clear();
    host.put(*r.block, FMIN, Variant(20.0f));
    host.put(*r.block, FREQUENCY, Variant(1000.0f));
    EXPECT_TRUE(r.sink->received.empty());
    // In the design view setters only store.
    host.stop();
    send(kSignal, 10);
    r.sink->clear();
    host.put(*r.block, FMIN, Variant(30.0f));
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_EQ(host.get(*r.block, FMIN).toFloat(), 30.0f);
}

TEST_F(ArrayIirFilter, TheKeptArrayIsACopy) {
    setUpBand(20, 100);
    std::vector<float> mine(kLastBlock, kLastBlock + kLast);
    send(mine.data(), kLast);
    EXPECT_TRUE(std::equal(mine.begin(), mine.end(), kLastBlock)) << "the input is never modified";
    std::fill(mine.begin(), mine.end(), 1e6f);   // the sender reuses its buffer
    r.sink->clear();
    host.put(*r.block, FMIN, Variant(20.0f));
    expectNear(onlyArray(), kBandSeriesLastFresh, kLast, "re-sent");
}

TEST_F(ArrayIirFilter, ARateChangeDesignsEverySectionForTheNewRate) {
    // Low-pass only, then a new rate: the low-pass follows it (the kept array from zero).
    setUpBand(0, 100);
    host.put(*r.block, FREQUENCY, Variant(2000.0f));
    send(kLastBlock, kLast);
    r.sink->clear();
    host.put(*r.block, FREQUENCY, Variant(1000.0f));
    float rate = 1000;
    CIirFiltrBand band(&rate);
    ASSERT_TRUE(band.SetBand(0, 100));
    std::vector<float> want(static_cast<std::size_t>(kLast));
    ASSERT_TRUE(band.Filter(kLastBlock, want.data(), kLast));
    EXPECT_EQ(onlyArray(), want);
    // A rate not above 0 leaves the filter unusable: nothing is sent rather than an older result.
    r.sink->clear();
    host.put(*r.block, FREQUENCY, Variant(0.0f));
    send(kSignal, 50);
    host.put(*r.block, FREQUENCY, Variant(-10.0f));
    EXPECT_TRUE(r.sink->received.empty());
    // A valid rate again makes it work again.
    host.put(*r.block, FMIN, Variant(20.0f));
    host.put(*r.block, FREQUENCY, Variant(1000.0f));
    expectNear(onlyArray(), kBandSeries, 50, "after the rate came back");
}

TEST_F(ArrayIirFilter, AnUnknownFilterTypeIsLinear) {
    setUpBand(20, 100, "интегрирующий");
    r.sink->clear();
    host.put(*r.block, FILTER_TYPE, Variant(u("нечто")));
    EXPECT_EQ(host.get(*r.block, FILTER_TYPE).toString(), u("нечто")) << "stored until an array is filtered";
    expectNear(sendBlocks(), kBandSeries, kLength, "unknown type");
    EXPECT_EQ(host.get(*r.block, FILTER_TYPE).toString(), u("линейный"));
    // At run start an unknown text is replaced at once.
    host.stop();
    host.put(*r.block, FILTER_TYPE, Variant(u("другое")));
    host.start();
    EXPECT_EQ(host.get(*r.block, FILTER_TYPE).toString(), u("линейный"));
}

TEST_F(ArrayIirFilter, BadArraysSendNothingAndLongOnesAreCut) {
    setUpBand(20, 100);
    const float three[] = {1, 2, 3};
    send(nullptr, 5);
    send(three, 0);
    send(three, -2);
    sendArray(*r.block, 2, three, 3, ARRAY_FLOAT);   // not the input
    EXPECT_TRUE(r.sink->received.empty());
    std::vector<float> big(std::size_t(KUV_MAX_ARRAY) + 11, 0.5f);
    send(big.data(), std::int32_t(big.size()));
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].floats.size(), std::size_t(KUV_MAX_ARRAY));
    EXPECT_TRUE(std::isfinite(r.sink->received[0].floats.back()));
}

TEST_F(ArrayIirFilter, ArrayNoticesCarryTheArraysOwnCount) {
    setUpBand(20, 100);
    host.valueEvents(*r.block, true);
    host.clearEvents();
    send(kSignal, 30);
    std::vector<std::pair<std::int32_t, std::int32_t>> notices;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, r.block))
        notices.emplace_back(e->args[1].toInt(), e->args[2].toInt());
    // The result on contact 2 first, then the arriving array on contact 1.
    const std::vector<std::pair<std::int32_t, std::int32_t>> want = {{2, 30}, {1, 30}};
    EXPECT_EQ(notices, want);
}
